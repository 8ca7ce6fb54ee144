/*
 * Tests the letter service's rule-based writer. composer::letterPrompt joins a CV, a job
 * description and the applicant's comments into the prompt the app sends, splitPrompt takes that
 * prompt apart again, and writeLetter(prompt, token budget) turns it into a finished letter. Most
 * tests build a prompt from fixture applications or inline texts and judge the letter only by what
 * it must say, what it must not say, the order of phrases, the greeting, the final line and a word
 * count, so the writer is free to choose its own wording. The comments are read as the applicant's
 * own voice: facts are restated in the first person, while instructions change the letter without
 * being quoted in it. missingInput, tested last, names which inputs are too short to write from.
 */
#include "letter_writer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

#include "application_fixtures.h"
#include "writer/text_scan.h"
#include "writer/writer.h"

namespace {

using letter_service::splitPrompt;
using letter_service::writeLetter;

// Builds prompts the way the app does, so each writer test sees the exact text that splitPrompt
// has to take apart.
std::string prompt(const std::string& cv, const std::string& jd, const std::string& comments) {
    return composer::letterPrompt(cv, jd, comments);
}

// Casts the word count to std::size_t so it compares with the unsigned limits in Expectation and
// in the cases.
std::size_t words(const std::string& text) {
    return static_cast<std::size_t>(composer::wordCount(text));
}

// Each case builds or writes a prompt and expects the three sections back exactly, with newlines
// inside a section kept.
TEST(SplitPrompt, FindsTheThreeSections) {
    // Used for the case that keeps the intro but has no Comments marker, which should give empty
    // comments.
    const std::string intro(composer::kPromptIntro);
    struct Case {
        const char* name;
        std::string prompt;
        std::string cv, jd, comments;
    };
    // The marker case puts a second "\nComments: " inside the job text, giving "...x\nComments:
    // y\nComments: z"; the expected split holds only if the comments start after the last marker.
    // With no markers at all, the whole text counts as the CV.
    const std::vector<Case> cases = {
        {"app prompt", prompt("my cv", "the job", "notes"), "my cv", "the job", "notes"},
        {"all empty", prompt("", "", ""), "", "", ""},
        {"multi-line sections", prompt("a\nb\n", "c\n\nd", "e\nf"), "a\nb\n", "c\n\nd", "e\nf"},
        {"comments marker inside the job", prompt("cv", "x\nComments: y", "z"), "cv",
         "x\nComments: y", "z"},
        {"other instruction", "Write a letter.\nCV: cv\nJob Description: jd\nComments: c", "cv",
         "jd", "c"},
        {"no markers", "just some text", "just some text", "", ""},
        {"no comments", intro + "cv\nJob Description: jd", "cv", "jd", ""},
    };
    for (const auto& c : cases) {
        auto sections = splitPrompt(c.prompt);
        EXPECT_EQ(sections.cv, c.cv) << c.name;
        EXPECT_EQ(sections.jobDescription, c.jd) << c.name;
        EXPECT_EQ(sections.comments, c.comments) << c.name;
    }
}

TEST(LetterPrompt, IsTheFixedInstructionAndTheThreeTextsVerbatim) {
    // Traced: the CV's leading space follows "CV: " to give two spaces. The CV's trailing newline
    // plus the next marker's newline leave a blank line. The empty job description leaves "Job
    // Description: " directly before "\nComments: ". No text is trimmed or escaped, including the
    // quotes and the non-ASCII letter.
    EXPECT_EQ(composer::letterPrompt(" Zoë \"q\"\n", "", "c"),
              "You are an AI assistant tasked with writing a cover letter. Based on the following "
              "CV and job description, generate a cover letter that highlights relevant "
              "experiences and skills for the job.\nCV:  Zoë \"q\"\n\nJob Description: "
              "\nComments: c");
}

// What a letter for each application must do; the wording is the writer's.
struct Expectation {
    // The fixture supplying the CV, job description and comments that are composed into the
    // prompt.
    letter_fixtures::Application application;
    // Must be the letter's first line, followed by a blank line.
    std::string greeting;
    // The role and the employer must both appear in the letter's first body paragraph, the
    // employer right after " at ".
    std::string role;
    std::string employer;
    std::vector<std::string> mustSay;     // skills whole, measured results, facts
    std::vector<std::string> mustNotSay;  // instructions, places or employers as skills
    // Must be the letter's last line, after a newline.
    std::string signature;
    // Word limits default to 180 to 400. The two fixtures whose comments ask for a length (a word
    // limit, or a short letter) narrow them.
    std::size_t fewestWords = 180;
    std::size_t mostWords = 400;
};

std::vector<Expectation> expectations() {
    using namespace letter_fixtures;
    // A copy of one fixture with its CV grown to 3,800 words by added earlier projects. It shares
    // every expectation with the original, so a long CV must not change the greeting, the facts
    // chosen or the letter's length.
    auto longCv = backendEngineer();
    longCv.name = "backend engineer, 3,800-word CV";
    longCv.cv = withEarlierProjects(longCv.cv, 3800);
    // These lists are shared by both versions of the backend application. The forbidden phrases
    // include instruction words from the comments, the contraction the comments use, and the town
    // written with its province.
    const std::vector<std::string> backendSays = {"double-entry ledger", "64 shards", "REST APIs",
                                                  "I am in Toronto and fine with Eastern time"};
    const std::vector<std::string> backendAvoids = {"Lead with", "Mention", "boastful",   "salary",
                                                    "Salary",    "I'm",     "Toronto, ON"};
    // Each entry gives an application, its greeting, role, employer, required and forbidden
    // phrases, and signature; an entry that omits the limits keeps the defaults.
    return {
        {nurse(),
         "Dear Clínica Dermatològica Sant Jordi Hiring Team,",
         "Clinic Nurse – Wound Care",
         "Clínica Dermatològica Sant Jordi",
         {"wound care", "negative pressure wound therapy", "41%", "medication administration",
          "infection control", "I am moving back to Barcelona in March",
          "I can start the week of 10 March"},
         {"apologi", "Please", "Keep it", "with Barcelona", "with Catalan", "Registered nurse,",
          "RN", "BSN", "Wound Care Hiring", "Mention"},
         "Núria Puig Ferrer"},
        {backendEngineer(), "Dear Tallyport Hiring Team,", "Senior Backend Engineer", "Tallyport",
         backendSays, backendAvoids, "Daniel Okafor"},
        {longCv, "Dear Tallyport Hiring Team,", "Senior Backend Engineer", "Tallyport", backendSays,
         backendAvoids, "Daniel Okafor"},
        {teacher(),
         "Dear Customer Insight Hiring Manager,",
         "Data Analyst",
         "Brightline Energy",
         {"Power BI", "18% to 11%", "SQL",
          "I finished the Google Data Analytics certificate in May "
          "2024"},
         {"Address it", "Highlight", "Keep it", "350 words", "Power, BI", "queries"},
         "Sofía Hernández",
         180,
         350},
        {example(),
         "Dear Northwind Freight Labs Hiring Team,",
         "Senior Backend Engineer",
         "Northwind Freight Labs",
         {"PostgreSQL", "900 ms to 120 ms", "I can relocate to Helsinki from April"},
         {"Please", "keep the tone", "mention the latency", "Freight,", "with Helsinki",
          "with Finnish", "Kestrelworks Oy Hiring"},
         "Marta Ilvesköld"},
        {accountant(),
         "Dear Ms. Byrne,",
         "Finance Manager",
         "Clover Bikes",
         {"month-end close", "VAT returns", "I can start in four weeks"},
         {"Keep it", "short.", "Dublin", "experience with ACCA"},
         "Łukasz Wiśniewski",
         120,
         230},
    };
}

TEST(WriteLetter, WritesALetterWorthSendingForEachApplication) {
    for (const auto& e : expectations()) {
        const auto& a = e.application;
        SCOPED_TRACE(a.name);
        // At three words for every four tokens, 750 tokens allow 562 words, which is above every
        // limit here, so the budget never cuts these letters short.
        auto letter = writeLetter(prompt(a.cv, a.jobDescription, a.comments), 750);
        EXPECT_TRUE(letter.starts_with(e.greeting + "\n\n")) << letter;
        // The opening names the role and the employer.
        auto opening = letter.substr(0, letter.find("\n\n", e.greeting.size() + 2));
        EXPECT_NE(opening.find(e.role), std::string::npos) << opening;
        EXPECT_NE(opening.find(" at " + e.employer), std::string::npos) << opening;
        for (const auto& said : e.mustSay) {
            EXPECT_NE(letter.find(said), std::string::npos) << "missing \"" << said << "\"\n"
                                                            << letter;
        }
        for (const auto& unsaid : e.mustNotSay) {
            EXPECT_EQ(letter.find(unsaid), std::string::npos) << "says \"" << unsaid << "\"\n"
                                                              << letter;
        }
        EXPECT_TRUE(letter.ends_with("\n" + e.signature)) << letter;
        // Both bounds are inclusive, so a letter of exactly 180 or 400 words passes by default.
        EXPECT_GE(words(letter), e.fewestWords) << letter;
        EXPECT_LE(words(letter), e.mostWords) << letter;
    }
}

// The fixture's comments ask to lead with the ledger work, so the partitioning phrase must come
// before the other achievements named below.
TEST(WriteLetter, LeadsWithWhatTheCommentsAskToLeadWith) {
    auto a = letter_fixtures::backendEngineer();
    auto letter = writeLetter(prompt(a.cv, a.jobDescription, a.comments), 750);
    auto partitioning = letter.find("partitioning of the double-entry ledger");
    ASSERT_NE(partitioning, std::string::npos) << letter;
    // Before every other achievement.
    for (const char* other : {"month-end close", "merchant payout", "five engineers"}) {
        auto at = letter.find(other);
        // An achievement the letter leaves out passes; one that appears must come after the
        // partitioning.
        EXPECT_TRUE(at == std::string::npos || at > partitioning) << other << "\n" << letter;
    }
    // Without the request, the measured results still come first.
    auto plain = writeLetter(prompt(a.cv, a.jobDescription, ""), 750);
    EXPECT_EQ(plain.find("On the practical side"), std::string::npos);
    EXPECT_TRUE(plain.ends_with("Sincerely,\nDaniel Okafor")) << plain;
}

// Builds one letter per fixture, cuts each into paragraphs at blank lines and compares the bodies
// of different letters for exact equality.
TEST(WriteLetter, TwoApplicationsShareNoParagraph) {
    using namespace letter_fixtures;
    std::vector<std::vector<std::string>> letters;
    for (const auto& a : {nurse(), backendEngineer(), teacher(), example(), accountant()}) {
        auto letter = writeLetter(prompt(a.cv, a.jobDescription, a.comments), 750);
        std::vector<std::string> paragraphs;
        // start moves past each "\n\n". After the last paragraph, end is the letter's size, so
        // start goes past it and the loop stops.
        for (std::size_t start = 0; start < letter.size();) {
            auto end = letter.find("\n\n", start);
            end = end == std::string::npos ? letter.size() : end;
            paragraphs.push_back(letter.substr(start, end - start));
            start = end + 2;
        }
        // The greeting and the sign-off are allowed to repeat; the body is not.
        letters.push_back({paragraphs.begin() + 1, paragraphs.end() - 1});
    }
    // Every body paragraph of letter i is compared with every body paragraph of letter j, with j
    // greater than i, so each pair of letters is checked once.
    for (std::size_t i = 0; i < letters.size(); ++i) {
        for (std::size_t j = i + 1; j < letters.size(); ++j) {
            for (const auto& p : letters[i]) {
                for (const auto& q : letters[j]) {
                    EXPECT_NE(p, q) << i << " and " << j;
                }
            }
        }
    }
}

// Every case uses one fixture and varies only the comments. mustSay holds the first-person
// restatements, mustNotSay holds request wording that must be dropped, and mostWords caps the
// length.
TEST(WriteLetter, ReadsTheCommentsAsTheApplicantsVoice) {
    auto a = letter_fixtures::example();
    struct Case {
        const char* name;
        std::string comments;
        std::vector<std::string> mustSay;
        std::vector<std::string> mustNotSay;
        std::size_t mostWords;
    };
    const std::vector<Case> cases = {
        {"plain facts, woven in",
         "I'm moving back to Finland in March. Available for interviews from 3 March.",
         {"I am moving back to Finland in March.", "I am available for interviews from 3 March."},
         {"I'm"},
         400},
        {"facts inside requests, in the first person",
         "Please mention that I'm fine with on-call weeks. Say I hold a Finnish driving licence.",
         {"I am fine with on-call weeks.", "I hold a Finnish driving licence."},
         {"Please", "mention", "Say I"},
         400},
        {"an addressee and a shorter letter",
         "Address it to the Platform hiring manager. Keep it under 200 words.",
         {"Dear Platform Hiring Manager,"},
         {"Address", "200 words"},
         200},
        {"a formal tone and things to leave out",
         "Use a formal tone. Don't mention Lumo Analytics.",
         {"Yours sincerely,\nMarta Ilvesköld"},
         {"Lumo", "formal", "Don't"},
         400},
        {"a question to the writer is not a fact",
         "Could you make it sound confident? I have a cat.",
         {"I have a cat.", "Best regards,"},
         {"Could you", "confident?"},
         400},
        {"requests in a row, parted by commas",
         "make it confident but not arrogant, lead with the tracing work, mention I can start in "
         "3 weeks and that I'm open to equity",
         {"I can start in 3 weeks and I am open to equity."},
         {"lead with", "mention", "and that"},
         400},
        {"a tie to the job's place is said with why the job",
         "I grew up in Helsinki.",
         {"I grew up in Helsinki.\n"},
         {},
         400},
        {"a sign-off asked for",
         "Sign off with Kind regards.",
         {"\n\nKind regards,\nMarta"},
         {"Sincerely", "Sign off"},
         400},
        {"a sign-off asked for without \"with\"",
         "Sign off Kind regards",
         {"\n\nKind regards,\nMarta"},
         {"Sincerely", "Sign off"},
         400},
        {"a link is given, not drawn attention to",
         "Please mention my portfolio: https://example.com/marta.\nMention www.marta.dev",
         {"My portfolio is at https://example.com/marta.", "More of my work is at www.marta.dev."},
         {"attention to my portfolio", "Please"},
         400},
        {"two links in one line, each with its own sentence",
         "Please mention my portfolio: https://example.com/marta. Mention www.marta.dev",
         {"My portfolio is at https://example.com/marta.", "More of my work is at www.marta.dev."},
         {"attention to my portfolio", "Please", "Mention"},
         400},
        {"a fact with a \"don't\" in it is still a fact; a \"don't\" to the writer is not",
         "I'm a visa holder and don't need sponsorship. Don't exaggerate.",
         {"I am a visa holder and do not need sponsorship."},
         {"xaggerate"},
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto letter = writeLetter(prompt(a.cv, a.jobDescription, c.comments), 750);
        for (const auto& said : c.mustSay) {
            EXPECT_NE(letter.find(said), std::string::npos) << said << "\n" << letter;
        }
        for (const auto& unsaid : c.mustNotSay) {
            EXPECT_EQ(letter.find(unsaid), std::string::npos) << unsaid << "\n" << letter;
        }
        // Every case is checked against its cap: 400 in general, and 200 where the comments asked
        // for it.
        EXPECT_LE(words(letter), c.mostWords) << letter;
    }
}

// The CV body starts with a newline, so each case's text is exactly the CV's first line, and the
// signature must be that line reduced to the name.
TEST(WriteLetter, RestoresANameTypedInCapitalsAndDropsCredentials) {
    const std::string jd =
        "Warehouse Supervisor at Brennan Freight\nLead a shift of 20 pickers and keep stock "
        "counts accurate.";
    const std::string body =
        "\nExperience\nShift Lead, Norfolk Distribution (2018 to present)\n- Led a night shift "
        "of 18 pickers and cut mis-picks by 35%.\n";
    struct Case {
        std::string firstLine;
        std::string signature;
    };
    // Traced: capitals become title case, with particles such as "van" kept lower case.
    // Credentials after a comma or a space are dropped, and a "Name:" label is removed. Fields
    // after "|" or a middle dot, such as places and contact details, are cut off.
    const std::vector<Case> cases = {
        {"DANIEL OKAFOR", "Daniel Okafor"},
        {"ZOË ÅNGSTRÖM-O'BRIEN", "Zoë Ångström-O'Brien"},
        {"Amara Nwosu, RN, BSN", "Amara Nwosu"},
        {"Amara Nwosu RN", "Amara Nwosu"},
        {"Sarah O'Neill MCIPD", "Sarah O'Neill"},
        {"Name: Jan van der Berg", "Jan van der Berg"},
        {"LUDWIG VAN BEETHOVEN | Vienna | ludwig@example.org", "Ludwig van Beethoven"},
        {"Grace O'Neill · +353 1 555 0100 · grace@example.ie", "Grace O'Neill"},
    };
    for (const auto& c : cases) {
        auto letter = writeLetter(prompt(c.firstLine + body, jd, ""), 750);
        EXPECT_TRUE(letter.ends_with("Sincerely,\n" + c.signature)) << c.firstLine << "\n"
                                                                    << letter;
    }
    // No name to be found: the letter ends with the sign-off, never a placeholder.
    auto unsigned_ = writeLetter(prompt("experienced shift lead" + body, jd, ""), 750);
    EXPECT_TRUE(unsigned_.ends_with("Sincerely,")) << unsigned_;
}

TEST(WriteLetter, JoinsTheLinesAPdfBrokeMidSentence) {
    // As text comes out of a PDF: every line of the page is a line of text.
    const std::string cv =
        "Maria Kowalczyk, MEd\n"
        "Secondary mathematics teacher moving into data analysis\n"
        "maria.kowalczyk@example.org | +44 7700 900123 | Leeds\n"
        "Profile\n"
        "Mathematics teacher with 9 years of experience who builds the department's\n"
        "assessment dashboards and now wants to analyse data full time.\n"
        "Experience\n"
        "Head of Mathematics, Roundhay High School, Leeds (2019-present)\n"
        "- Built the department's assessment tracker in SQL and Power BI, used by\n"
        "14 teachers for 1,100 students.\n"
        "- Raised GCSE pass rates from 68% to 81% in three years by targeting\n"
        "interventions with the tracker's data.\n"
        "Skills\n"
        "SQL, Power BI, Excel, Python (pandas), statistics, data visualisation,\n"
        "presenting to non-specialists\n";
    // The job text is broken mid-phrase too, with a two-word name split across lines and a last
    // word on a line of its own.
    const std::string jd =
        "Junior Data Analyst - Customer Insight\nNorthwind Energy\n"
        "Join our Customer Insight team at Northwind Energy. You will build and maintain Power\n"
        "BI dashboards and write SQL queries against our customer data\nwarehouse.\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    // Each phrase spans a line break in the CV, so it appears whole only if those lines were
    // joined.
    for (const char* whole :
         {"builds the department's assessment dashboards",
          "from 68% to 81% in three years by targeting interventions", "used by 14 teachers"}) {
        EXPECT_NE(letter.find(whole), std::string::npos) << whole << "\n" << letter;
    }
    // The same phrases cut at the break and closed with a period, as they would read if each
    // broken line were taken as a sentence of its own.
    for (const char* cut : {"department's.", "by targeting.", "used by."}) {
        EXPECT_EQ(letter.find(cut), std::string::npos) << cut << "\n" << letter;
    }
    // Blank lines, list items and the contact line still end what comes before.
    EXPECT_EQ(letter_writer::unwrapLines("Lead a team of five people\n\nmentoring\n- also "
                                         "this\nand\nwrite to a@b.org\nnow"),
              "Lead a team of five people\n\nmentoring\n- also this\nand\nwrite to "
              "a@b.org\nnow");
}

TEST(WriteLetter, ANounSummaryTakesItsArticleAndAPlaceBesideTheContactIsNoSkill) {
    const std::string cv =
        "TOMASZ NOWAK\nQualified Electrician (18th Edition)\n"
        "Bristol | tomasz.nowak@example.com | 07700 900456\n\nSummary\n"
        "Electrician with 11 years of experience in commercial fit-outs and office "
        "maintenance.\n\nExperience\nSenior Electrician, Avon Electrical Services (2017 to "
        "present)\n- Installed and maintained fire alarm systems in 20 commercial buildings.\n";
    const std::string jd =
        "Maintenance Electrician\nHarbourside Hospital Trust\nHarbourside Hospital Trust runs "
        "two hospitals in Bristol. You will maintain fire alarm systems.\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    EXPECT_NE(letter.find("I am an electrician with 11 years"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("with Bristol"), std::string::npos) << letter;
}

// The comments name the addressee with a title, so the greeting uses only the title and surname.
// The job's title line is split at its dash and comma into role, employer and a town, and the town
// must not appear.
TEST(WriteLetter, GreetsTheNamedPersonAndKeepsTheEmployerOutOfTheRole) {
    const std::string cv =
        "Tomas Reyes\nLeeds | tomas.reyes@example.com\n\nSous chef with 9 years in busy "
        "restaurant kitchens.\n\nExperience\nSous Chef, The Corn Exchange Brasserie, Leeds "
        "(2020 - present)\n- Rewrote the prep and ordering system, cutting food waste by 30%.\n";
    const std::string jd =
        "Head Chef \xE2\x80\x93 Fennel & Fig, Harrogate\n\nFennel & Fig is an independent "
        "70-cover restaurant serving seasonal Yorkshire produce.\n";
    auto letter =
        writeLetter(prompt(cv, jd, "Address it to Dr. Helen Park, the head of recruitment."), 750);
    EXPECT_TRUE(letter.starts_with("Dear Dr. Park,\n")) << letter;
    EXPECT_NE(letter.find("Head Chef role at Fennel & Fig."), std::string::npos) << letter;
    EXPECT_EQ(letter.find("Harrogate"), std::string::npos) << letter;
}

// The job's title line names a network after its dash, but the body sentence saying who is
// recruiting supplies the employer the letter must use. The spelled-out name from the title line
// must not appear.
TEST(WriteLetter, NamesTheRecruitingEmployerAndSaysQualificationsAndWishesInTheirPlace) {
    const std::string cv =
        "Aisha Karim\nManchester | aisha.karim@example.org\n\nCommunity pharmacist with 6 "
        "years of experience.\n\nProfessional experience\n\nPharmacist Manager, Well Street "
        "Pharmacy, Manchester, 2021\xE2\x80\x93present\n"
        "- Manage a team of 11 dispensers, technicians and counter assistants.\n"
        "- Launched a blood pressure check service that screened 1,400 patients.\n"
        "- Reduced dispensing errors reported by 40% by redesigning the accuracy check.\n"
        "- Lead the branch's flu vaccination clinic, giving over 2,000 vaccinations.\n"
        "- Introduced a repeat prescription reminder used by 600 patients.\n\n"
        "Qualifications\nMPharm (Hons), University of Bradford\nIndependent Prescriber, 2023\n";
    const std::string jd =
        "Clinical Pharmacist \xE2\x80\x93 Primary Care Network, Stockport\n\nStockport East PCN "
        "is recruiting a clinical pharmacist to work across our four GP practices.\n\n"
        "Requirements\n- Independent prescriber qualification, or willing to complete it\n";
    auto letter = writeLetter(
        prompt(cv, jd, "I want to move from community pharmacy into primary care."), 750);
    EXPECT_NE(letter.find("Clinical Pharmacist role at Stockport East PCN."), std::string::npos)
        << letter;
    // The posting's requirements name a qualification the CV lists with a year, so the letter
    // claims it with that year in brackets.
    EXPECT_NE(letter.find("I also hold the qualification your posting asks for: Independent "
                          "Prescriber (2023)."),
              std::string::npos)
        << letter;
    // The wish says why this job, beside who the candidate is.
    EXPECT_NE(letter.find("6 years of experience. I want to move from community pharmacy into "
                          "primary care.\n"),
              std::string::npos)
        << letter;
    // The only comment is a wish about the career, so no practical-side paragraph is written.
    EXPECT_EQ(letter.find("On the practical side"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("Primary Care Network"), std::string::npos) << letter;
    // Four results from one role, and never "also" in two sentences running.
    const std::regex alsoTwice(R"(also [^.]*\. [^.]*also )");
    EXPECT_FALSE(std::regex_search(letter, alsoTwice)) << letter;
}

// The position line has a bracket after the title, so the employer is the part after the next
// comma. The comments exclude the second post, and everything under it, including its curriculum
// bullet, must be left out.
TEST(WriteLetter, ReadsABracketInsideAPositionLineAndLeavesOutTheEmployerAskedFor) {
    const std::string cv =
        "James O'Connor\nBristol | james@example.com\n\nExperience\n"
        "Class Teacher (Year 4), St Anne's Primary School, Bristol \xE2\x80\x94 Sept 2021 to "
        "present\n- Raised the share of pupils meeting the expected standard in reading from 62% "
        "to 81%.\n- Set up a lunchtime coding club that now has 30 members.\n"
        "Class Teacher (Year 2), Oakfield Primary, Bath \xE2\x80\x94 2019 to 2021\n"
        "- Planned and taught the Year 2 curriculum for a class of 28 pupils.\n";
    const std::string jd =
        "Key Stage 2 Teacher\nRedland Green Primary School\n\nWe are looking for a KS2 teacher "
        "to join our team.\n";
    auto letter = writeLetter(prompt(cv, jd, "Don't mention Oakfield."), 750);
    EXPECT_NE(letter.find("At St Anne's Primary School, I "), std::string::npos) << letter;
    EXPECT_EQ(letter.find("Oakfield"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("curriculum"), std::string::npos) << letter;
}

// The comments mix a reason, a request to emphasise and a fact, and only the fact is restated. The
// CV has no summary, has a dissertation line, and has a second post whose dates span the
// internship.
TEST(WriteLetter, ReadsAGraduatesCvAndKeepsTheReasonForARequestOutOfTheLetter) {
    const std::string cv =
        "Priya Nair\nLondon, UK | priya.nair@example.com\n\nEducation\nBSc Economics, "
        "University of Nottingham (2021-2024)\nDissertation: \"Remote work and house prices\", "
        "using Python and regression analysis\n\nExperience\nData Intern, Greenfield Insurance "
        "(Summer 2023)\n- Built a dashboard in Power BI tracking weekly claims for 12 teams\n"
        "- Cleaned and merged three years of policy data (1.2 million rows) in SQL\n"
        "2022 - 2024  Student Ambassador, University of Nottingham\n"
        "- Led campus tours for over 300 prospective students\n";
    const std::string jd =
        "Graduate Data Analyst\nHarbour Bank, London\n\nWhat we're looking for\n"
        "- Experience with SQL and Python\n- Familiarity with Power BI\n";
    auto letter = writeLetter(
        prompt(cv, jd,
               "This is my first graduate job so please emphasise the internship. I am available "
               "from September."),
        750);
    EXPECT_EQ(letter.find("first graduate job"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("emphasise"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("draw your attention"), std::string::npos) << letter;
    EXPECT_NE(letter.find("I am available from September."), std::string::npos) << letter;
    // The dissertation is not used unless the comments ask for it.
    EXPECT_EQ(letter.find("Dissertation"), std::string::npos) << letter;
    // Guards against the town in the contact line being taken as who the candidate is.
    EXPECT_EQ(letter.find("I am a london"), std::string::npos) << letter;
    // Held at the same time as the internship (2022 - 2024), so not "before that".
    EXPECT_NE(letter.find("At the University of Nottingham, I led campus tours"), std::string::npos)
        << letter;
    // With no summary or headline, the degree says who the candidate is.
    EXPECT_NE(letter.find(" I hold a BSc in Economics from the University of Nottingham.\n"),
              std::string::npos)
        << letter;
    auto student = writeLetter(
        prompt("Sam Lee\nsam@example.com\n\nEducation\nMSc Data Science, University of Leeds "
               "(expected 2027)\n",
               jd, ""),
        750);
    EXPECT_NE(student.find(" I am completing an MSc in Data Science at the University of Leeds."),
              std::string::npos)
        << student;
    // A degree line whose first part is only a date names no degree.
    auto dated = writeLetter(
        prompt("Sam Lee\nsam@example.com\n\nEducation\nMSc 2024, University of Leeds\n", jd, ""),
        750);
    EXPECT_EQ(dated.find("I hold"), std::string::npos) << dated;
}

// These position lines open with date ranges. The first names a site and then the employer in
// brackets, and the bracketed employer is the one used. "Our team hit" is a shared result, so it
// must be worded as being part of the team.
TEST(WriteLetter, ReadsPositionLinesThatOpenWithDatesAndATeamsResult) {
    const std::string cv =
        "Daniel Kowalski\nLeicester\n07700 900456 / dan@example.com\n\nI have worked in "
        "warehouses for 8 years and I am used to working nights.\n\nWork history\n"
        "2019 - now  Fulfilment centre, Leicester (FastShip Logistics) - Team Leader\n"
        "Run a team of 14 pickers on the night shift. Our team hit 104% of the pick rate target "
        "last year.\n\n2016 - 2019  Midlands Foods, Leicester - Warehouse Operative\n"
        "Loaded and unloaded lorries, picked chilled orders, did stock counts.\n\n"
        "MIDLANDS FOODS LTD \xE2\x80\x94 Warehouse Operative (2014 \xE2\x80\x93 2016)\n"
        "- Picked 300 chilled orders a night with a 99.8% accuracy rate.\n";
    const std::string jd =
        "Night Shift Manager\n\nBrightCart is growing fast. You will lead a team of up to 30 "
        "operatives.\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    EXPECT_NE(letter.find("At FastShip Logistics, I run a team of 14 pickers"), std::string::npos)
        << letter;
    EXPECT_NE(letter.find("part of a team that hit 104% of the pick rate target last year."),
              std::string::npos)
        << letter;
    // Later posts are introduced mid-sentence in lower case. The all-capitals employer line is
    // restored to title case with its legal suffix kept.
    EXPECT_NE(letter.find("at Midlands Foods, I loaded and unloaded lorries"), std::string::npos)
        << letter;
    EXPECT_EQ(letter.find("also was"), std::string::npos) << letter;
    EXPECT_NE(letter.find("at Midlands Foods Ltd, I picked 300 chilled orders"), std::string::npos)
        << letter;
}

// The CV uses Markdown headings, bold text and a middle-dot contact line. The markers must be
// stripped, the credential after the name dropped from the signature, and the heading with a dash
// read as title, employer and dates. A bullet with two clauses joined by a semicolon becomes two
// verbs joined by "and".
TEST(WriteLetter, ReadsACvWrittenInMarkdown) {
    const std::string cv =
        "# Grace Adeyemi, RN\n\n**Registered Nurse (Adult)** \xC2\xB7 Birmingham \xC2\xB7 "
        "grace@example.com\n\n## Experience\n\n### Staff Nurse \xE2\x80\x94 Queen Elizabeth "
        "Hospital Birmingham (NHS), 2021\xE2\x80\x93present\n"
        "- Trained as the ward's tissue viability link nurse; cut pressure ulcer incidents by 35% "
        "in 12 months\n- Mentor student nurses on placement (9 students so far)\n\n"
        "## Education\n- NMC registered (PIN available on request)\n";
    const std::string jd =
        "# Community Staff Nurse\n\n## Essential criteria\n- Current NMC registration\n"
        "- Experience of wound care\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    EXPECT_TRUE(letter.ends_with("\nGrace Adeyemi")) << letter;
    EXPECT_EQ(letter.find('#'), std::string::npos) << letter;
    EXPECT_EQ(letter.find("**"), std::string::npos) << letter;
    EXPECT_NE(letter.find("At Queen Elizabeth Hospital Birmingham (NHS), I trained as the ward's "
                          "tissue viability link nurse and cut pressure ulcer incidents by 35%"),
              std::string::npos)
        << letter;
    // Named only in a qualification line, NMC is no experience to claim.
    EXPECT_EQ(letter.find("experience with NMC"), std::string::npos) << letter;
}

// Each job description names the employer differently: introduced with "We're" or "At", after a
// "Company:" label with the legal suffix dropped, as the subject of "is recruiting", "is a" or "is
// on a mission", or after a dash in the title line with the place and working pattern in brackets.
TEST(WriteLetter, FindsTheEmployerWhereJobDescriptionsNameIt) {
    auto a = letter_fixtures::example();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Product Designer\n\nWe're Lumen Health, a digital clinic for people with diabetes.\n",
         "Dear Lumen Health Hiring Team,"},
        {"Backend Engineer (Go)\nRemote, EU\n\nAt Quillon we build payroll software.\n",
         "Dear Quillon Hiring Team,"},
        {"Senior Backend Engineer\nCompany: Tidewater Systems Ltd.\nWe need Go and Kafka.\n",
         "Dear Tidewater Systems Hiring Team,"},
        {"Clinical Pharmacist\n\nStockport East PCN is recruiting a clinical pharmacist.\n",
         "Dear Stockport East PCN Hiring Team,"},
        {"Controller - Finch Robotics (San Francisco, hybrid)\nFinch Robotics makes warehouse "
         "robots.\n",
         "Dear Finch Robotics Hiring Team,"},
        {"Conveyancing Paralegal\nWetherby, West Yorkshire | Full-time\n\nAshcroft Legal is a "
         "busy residential property practice.\n",
         "Dear Ashcroft Legal Hiring Team,"},
        {"Senior Frontend Engineer (Remote - Europe)\n\nLoomly Health is on a mission to make "
         "physiotherapy accessible to everyone.\n",
         "Dear Loomly Health Hiring Team,"},
        {"Senior HR Business Partner\nKestrel Renewables \xE2\x80\x94 Bristol (hybrid)\n\nAbout "
         "Kestrel\nKestrel Renewables designs and builds solar farms across the UK.\n",
         "Dear Kestrel Renewables Hiring Team,"},
        {"Head Chef\nThe Old Mill, Bath\n\nThe Old Mill is an independent restaurant on the river "
         "in Bath, serving seasonal British food.\n",
         "Dear Hiring Team at The Old Mill,"},
    };
    // A name starting with "The" takes the greeting "Hiring Team at ..." rather than "... Hiring
    // Team". No case may bring the working pattern into the letter.
    for (const auto& [jd, greeting] : cases) {
        auto letter = writeLetter(prompt(a.cv, jd, ""), 750);
        EXPECT_TRUE(letter.starts_with(greeting + "\n")) << letter;
        EXPECT_EQ(letter.find("hybrid"), std::string::npos) << letter;
    }
}

// The ad's account of itself is the employer's words: a letter that copies
// it back ("... is what draws me to this role") reads as flattery.
TEST(WriteLetter, LeavesTheAdsDescriptionOfItselfToTheAd) {
    auto a = letter_fixtures::example();
    const std::string jd =
        "Head Chef\nThe Old Mill\n\nThe Old Mill is an independent restaurant on the river in "
        "Bath, serving seasonal British food. We build menus that change every week.\n";
    auto letter = writeLetter(prompt(a.cv, jd, ""), 750);
    // Each phrase is taken from the ad's sentences about itself.
    for (const char* copied : {"independent restaurant", "serving seasonal", "menus that change"}) {
        EXPECT_EQ(letter.find(copied), std::string::npos) << copied << "\n" << letter;
    }
}

// The portfolio is labelled in the contact line. A prose result followed by a second sentence must
// be joined to it by a semicolon, with the second sentence lowered. A course project becomes "As
// part of" the course rather than a post at an employer.
TEST(WriteLetter, ReadsACareerChangersCvAndLinksThePortfolioItGives) {
    const std::string cv =
        "Sofia Rossi\nLeeds \xC2\xB7 sofia@example.com \xC2\xB7 portfolio: sofiarossi.design\n\n"
        "Projects\nVolunteer UX Designer, FoodShare Leeds (2024)\nI redesigned the volunteer "
        "sign-up flow for a food bank charity. After launch, completed sign-ups rose from 38% to "
        "71%. I ran 8 usability tests with volunteers aged 18 "
        "to 74.\n\nUX Designer (course project), Google UX Design Certificate (2024)\n"
        "Designed a bike-share app from research to high-fidelity prototype in Figma.\n";
    const std::string jd =
        "Junior UX Designer at Bramble Software\n\nYou will:\n- Run usability tests with gym "
        "owners\n\nWe'd love:\n- Experience with usability testing\n";
    auto letter = writeLetter(
        prompt(cv, jd,
               "I'm changing careers from teaching. Link my portfolio. I'd need a parking space "
               "for my car."),
        750);
    for (const char* said :
         {"redesigned the volunteer sign-up flow for a food bank charity; after launch, "
          "completed sign-ups rose from 38% to 71%.",
          "I ran 8 usability tests",
          "As part of the Google UX Design Certificate, I designed a bike-share app",
          "My portfolio is at sofiarossi.design.", "I am changing careers from teaching."}) {
        EXPECT_NE(letter.find(said), std::string::npos) << said << "\n" << letter;
    }
    // "Link my" is a request and must not appear. The career change is stated as a fact, not under
    // the practical side. A skill the posting would merely love is not asked for as experience.
    for (const char* unsaid : {"Link my", "experience with usability testing",
                               "practical side, I am changing", "At Google UX"}) {
        EXPECT_EQ(letter.find(unsaid), std::string::npos) << unsaid << "\n" << letter;
    }
}

// The posting asks for "18th Edition". The CV's qualification line only starts with those words,
// so the letter must name it in full with its year in brackets.
TEST(WriteLetter, HoldsAQualificationNamedByItsOpeningWordsAndSaysAlsoOnce) {
    const std::string cv =
        "Liam Gallagher\nGlasgow | 07700 900321 | liam.gallagher@example.com\n\nQualified "
        "electrician (JIB Gold Card) with 7 years in domestic and commercial "
        "installations.\n\nExperience\nElectrician, Clyde Electrical Services, Glasgow (2019 - "
        "present)\n- Completed full rewires of 40+ tenement flats to BS 7671\n- Installed EV "
        "chargers for 120 homes and 3 commercial car parks\n- Supervise 2 apprentices on "
        "site\n\nApprentice Electrician, Kelvin Contractors, Glasgow (2016 - 2019)\n- Assisted on "
        "commercial fit-outs for offices and retail units\n\nQualifications\nSVQ Level 3 "
        "Electrical Installation, 2019\n18th Edition Wiring Regulations (BS 7671), 2022\n";
    const std::string jd =
        "Electrician - EV Charging Installations\nVoltway, Glasgow\n\nVoltway is growing fast and "
        "we need an experienced electrician to install home and workplace EV chargers across "
        "central Scotland.\n\nWhat you'll do\n- Install and commission EV chargepoints\n- Carry "
        "out testing and inspection to BS 7671\n- Complete paperwork and customer "
        "handovers\n\nWhat you need\n- JIB Gold Card or equivalent\n- 18th Edition\n- Experience "
        "installing EV chargers\n- Full UK driving licence\n";
    auto letter = writeLetter(prompt(cv, jd,
                                     "Keep it short. I have a clean driving licence and my own "
                                     "van. Lead with the EV chargers."),
                              750);
    EXPECT_NE(letter.find("the qualification your posting asks for: 18th Edition Wiring "
                          "Regulations (BS 7671) (2022)."),
              std::string::npos)
        << letter;
    // Not "also" in two sentences running, across a paragraph break too.
    const std::regex alsoTwice(R"(also [^.]*\.\s+[^.]*also )");
    EXPECT_FALSE(std::regex_search(letter, alsoTwice)) << letter;
}

// "Lead with my wound care work" from a CV that never says "wound": the job's
// lines say what wound care is here (leg ulcers), and "care", in half the
// CV's lines, picks nothing out.
TEST(WriteLetter, LeadsWithWhatTheJobMeansByATopicAndKeepsResultsWithoutAVerb) {
    const std::string cv =
        "Amira Haddad\nRegistered Nurse | Sheffield | amira@example.com\n\nExperience\nStaff "
        "Nurse, Sheffield Teaching Hospitals, 2020 - present\n- Led the ward's move to electronic "
        "care plans, training 28 nurses in six weeks.\n- Managed complex leg ulcer dressings for "
        "up to 12 patients a shift.\n- No pressure ulcers acquired on my bays in 18 months.\n\n"
        "Healthcare Assistant, Rotherham General Hospital, 2017 - 2020\n- Provided personal care "
        "to 10 patients a shift on an elderly care ward.\n\nEducation\nNMC registered\n";
    const std::string jd =
        "Tissue Viability Nurse\nBarnsley Community Health\n\nYou will:\n- Assess and treat "
        "complex wounds, including leg ulcers and pressure ulcers\n\nEssential:\n- NMC "
        "registration\n- Experience of wound care\n";
    auto letter = writeLetter(prompt(cv, jd, "Lead with my wound care work."), 750);
    const auto ulcers = letter.find("I managed complex leg ulcer dressings");
    ASSERT_NE(ulcers, std::string::npos) << letter;
    // The leg ulcer result must come before both other results that share the word "care".
    EXPECT_LT(ulcers, letter.find("electronic care plans")) << letter;
    EXPECT_LT(ulcers, letter.find("personal care")) << letter;
    // A result without a verb is introduced by "my results included" and starts in lower case.
    EXPECT_NE(letter.find("my results included no pressure ulcers acquired on my bays in 18 "
                          "months."),
              std::string::npos)
        << letter;
    // A bare registration line that matches an essential criterion is acknowledged as meeting it,
    // rather than claimed as a held qualification.
    EXPECT_NE(letter.find("NMC registered, as your posting asks."), std::string::npos) << letter;
    EXPECT_EQ(letter.find("qualification your posting asks for: NMC"), std::string::npos) << letter;
}

// "... so please focus on that": "that" is what was said before it.
TEST(WriteLetter, AFocusOnThatTakesWhatWasSaidBefore) {
    const std::string cv =
        "Jordan Ellis\nManchester | jordan@example.com\n\nEMPLOYMENT\nCustomer Service Advisor "
        "- Northern Energy, Manchester (2022 - Present)\n* Handle around 60 calls and chats a day "
        "about bills and payment plans\n* Chosen to train new starters on the billing system\n"
        "* Helped cut average handling time by 15% by writing clearer call scripts\n";
    const std::string jd =
        "Customer Support Team Leader\nBrightwave Broadband\n\nWhat you'll do\n- Monitor KPIs "
        "such as average handling time\n- Coach a team of 10 advisors\n";
    // Both comments state a fact and then point back to it with "that" or "this". Either way, the
    // training result must come before the other results.
    for (const char* comments :
         {"I haven't been a team leader before but I've trained new starters so please focus on "
          "that.",
          "I've trained new starters. Please highlight this."}) {
        SCOPED_TRACE(comments);
        auto letter = writeLetter(prompt(cv, jd, comments), 750);
        const auto trained = letter.find("I was chosen to train new starters");
        ASSERT_NE(trained, std::string::npos) << letter;
        EXPECT_LT(trained, letter.find("average handling time by 15%")) << letter;
        EXPECT_LT(trained, letter.find("60 calls")) << letter;
    }
}

// "Mention my GitHub" asks for its address, which the CV gives; a summary
// that opens with the job's title reads it in lower case.
TEST(WriteLetter, GivesTheAddressOfAProfileMentionedByName) {
    const std::string cv =
        "Priya Shah\nLondon \xC2\xB7 priya@example.com \xC2\xB7 github.com/priyashah\n\nData "
        "Analyst with 4 years of experience turning messy operational data into decisions.\n\n"
        "EXPERIENCE\nData Analyst, Citymapper Logistics, London \xE2\x80\x94 2022 to present\n"
        "\xE2\x80\xA2 Built a Power BI dashboard used daily by 40 depot managers\n";
    const std::string jd =
        "Senior Data Analyst\nTransport for the North West\n\nEssential\n\xE2\x80\xA2 Experience "
        "with Power BI or Tableau\n";
    // The bare name and a request to highlight the profile both lead to the address in the contact
    // line, stated as a fact.
    for (const char* comments : {"Mention my GitHub.", "Please highlight my GitHub profile."}) {
        SCOPED_TRACE(comments);
        auto letter = writeLetter(prompt(cv, jd, comments), 750);
        EXPECT_NE(letter.find("My GitHub profile is at github.com/priyashah."), std::string::npos)
            << letter;
        EXPECT_EQ(letter.find("attention to my GitHub"), std::string::npos) << letter;
        EXPECT_NE(letter.find("I am a data analyst with 4 years"), std::string::npos) << letter;
    }
}

// "Please mention my dissertation, it's relevant": the why is the writer's,
// and the CV names the dissertation.
TEST(WriteLetter, NamesWhatIsMentionedAsTheCvTitlesItAndLeavesTheWhy) {
    const std::string cv =
        "Ben Carter\nben.carter@example.com | Leeds\n\nEducation\nBA (Hons) History, University "
        "of Leeds, 2022 - 2025, 2:1\nDissertation: Rail and the growth of Victorian Leeds\n\nWork "
        "experience\nBookseller, Waterstones, Leeds, 2023 - 2025\n- Organised three author events "
        "with up to 80 guests\n";
    const std::string jd =
        "Graduate Marketing Assistant\nNorthern Heritage Trust, York\n\nYou'll need:\n- "
        "Excellent writing skills\n- An interest in history and heritage\n";
    auto letter =
        writeLetter(prompt(cv, jd, "Please mention my dissertation, it's relevant."), 750);
    // The CV's "Dissertation:" line supplies the title, in quotes. Compare the graduate test,
    // where an unrequested dissertation is left out.
    EXPECT_NE(letter.find("my dissertation, \"Rail and the growth of Victorian Leeds\"."),
              std::string::npos)
        << letter;
    // "it's relevant" is the reason for the request, so it must not be copied.
    EXPECT_EQ(letter.find("relevant"), std::string::npos) << letter;
}

// "As Senior HRBP you'll partner ...": the duty, without who does it.
TEST(WriteLetter, AsksForADutyWrittenAfterTheRolesName) {
    auto a = letter_fixtures::example();
    // Two duty sentences: one after "As <title> you'll", one after "In this role, you will".
    const std::string jd =
        "Senior Backend Engineer\nNorthwind Freight Labs\n\nThe role\nAs Senior Engineer you'll "
        "scale our PostgreSQL data layer and mentor two engineers.\nIn this role, you will own "
        "the REST API for fleet customers.\n";
    auto letter = writeLetter(prompt(a.cv, jd, ""), 750);
    // The letter must restate a duty as what the employer needs, with "our" turned into "your".
    // The pattern accepts either phrasing and either duty.
    const std::regex asked(R"(someone (to|who can) (scale|own) your (PostgreSQL|REST))");
    EXPECT_TRUE(std::regex_search(letter, asked)) << letter;
    EXPECT_EQ(letter.find("you'll"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("you will"), std::string::npos) << letter;
}

// "Link my website" when the CV gives its address unlabelled at its head;
// "Bricolo (home improvement e-commerce)" is Bricolo.
TEST(WriteLetter, LinksAnUnlabelledWebsiteAndNamesTheEmployerWithoutItsDescription) {
    // The website appears unlabelled among the contact fields, and the employer in the position
    // line carries a bracketed description.
    const std::string cv =
        "Lucas Moreau\nFrontend Developer | React, Node.js\nLyon | lucas@example.com | "
        "lucasmoreau.dev\n\nEXPERIENCE\nFrontend Developer \xE2\x80\x94 Bricolo (home "
        "improvement e-commerce), Lyon | 2021 \xE2\x80\x93 Present\n- Rebuilt the product "
        "listing pages in React, cutting load time from 4.1 s to 1.6 s\n";
    const std::string jd =
        "Senior Frontend Engineer\nLoomly Health\n\nRequirements:\n- Experience with React\n";
    auto letter = writeLetter(prompt(cv, jd, "Link my website."), 750);
    EXPECT_NE(letter.find("My website is at lucasmoreau.dev."), std::string::npos) << letter;
    EXPECT_NE(letter.find("At Bricolo, I rebuilt"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("e-commerce)"), std::string::npos) << letter;
}

// A CV written in paragraphs, a place after the title's dash, and a
// request typed without its apostrophe.
TEST(WriteLetter, ReadsResultsInAParagraphAndTheTitlesPlace) {
    // The results are sentences in one paragraph. Each must be stated on its own, and the one
    // starting "Zero" must be lowered rather than left after the previous period. The exclusion
    // request is typed without its apostrophe.
    const std::string cv =
        "Mohammed Al-Rashid\nBirmingham \xC2\xB7 m.alrashid@example.com\n\nWork History\nShift "
        "Supervisor \xE2\x80\x94 DPD Hub, Birmingham (2020 to date)\nSupervise up to 25 operatives "
        "on nights. Improved pick accuracy from 97.1% to 99.6%. Zero reportable accidents on my "
        "shift in 2023 and 2024. Drove forklifts to load 40 lorries a night.\n";
    const std::string jd =
        "Warehouse Manager - Coventry\n\nWe are Halden Distribution, a logistics company. We are "
        "looking for a Warehouse Manager to run our Coventry site of 60 staff.\n";
    auto letter = writeLetter(prompt(cv, jd, "dont mention forklifts"), 750);
    EXPECT_NE(letter.find("the Warehouse Manager role at Halden Distribution."), std::string::npos)
        << letter;
    EXPECT_NE(letter.find("I improved pick accuracy from 97.1% to 99.6%."), std::string::npos)
        << letter;
    EXPECT_NE(letter.find("zero reportable accidents on my shift in 2023 and 2024."),
              std::string::npos)
        << letter;
    EXPECT_EQ(letter.find("99.6%. Zero"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("forklift"), std::string::npos) << letter;
    // After a comma, "dont" still opens a request of its own.
    auto shorter = writeLetter(prompt(cv, jd, "keep it short, dont mention forklifts"), 750);
    EXPECT_EQ(shorter.find("forklift"), std::string::npos) << shorter;
}

// "Kafka a plus" is welcome, not asked for.
TEST(WriteLetter, AsksOnlyForWhatIsRequired) {
    auto a = letter_fixtures::example();
    // The requirements mark optional skills with "a plus" and "desirable"; the required skill is
    // still named.
    const std::string jd =
        "Senior Backend Engineer\nNorthwind Freight Labs\n\nRequirements:\n- Scaling PostgreSQL "
        "data layers; Kafka a plus\n- Designing REST APIs for customers, OpenAPI desirable\n";
    auto letter = writeLetter(prompt(a.cv, jd, ""), 750);
    EXPECT_NE(letter.find("PostgreSQL"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("a plus"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("desirable"), std::string::npos) << letter;
}

// "Keep it to one page" measures the letter: the CV's "1,400 pages" is not
// a figure the comments contradict, and what is said of each post stays
// with its post.
TEST(WriteLetter, ALengthAskedForIsNoFigureAgainstTheCv) {
    // Each post has its own bullets under a "|"-separated line. The second post's result must
    // follow the sentence that names that post.
    const std::string cv =
        "Maria Gonzalez\n\nExperience\nChildren's Librarian | Columbus Metropolitan Library | "
        "2020-Present\n- Manage a $12,000 annual collection budget\n- Launched a bilingual "
        "storytime that tripled family visits\nLibrary Associate | Ohio State University "
        "Libraries | 2018-2020\n- Digitized 1,400 pages of the student newspaper archive\n- "
        "Staffed the circulation and reference desks\n";
    const std::string jd =
        "Youth Services Manager\nWesterville Public Library\n\nQualifications:\nExperience in "
        "youth services.\n";
    // "one page" is a length request, so the CV's page count is kept unchanged.
    auto letter = writeLetter(prompt(cv, jd, "Please keep it to one page."), 750);
    EXPECT_NE(letter.find("1,400 pages"), std::string::npos) << letter;
    auto digitised = letter.find("digitized");
    auto staffed = letter.find("staffed");
    ASSERT_NE(staffed, std::string::npos) << letter;
    // Said of the post before, after the line that moved the letter there.
    EXPECT_LT(letter.find("Ohio State University Libraries"), staffed) << letter;
    EXPECT_NE(digitised, std::string::npos) << letter;
}

// A career changer's years in another field are not years in the new one.
TEST(WriteLetter, GivesNoYearsOfAnotherFieldToTheHeadline) {
    // The headline states a new role, while the summary's years are in another field. Neither the
    // years nor the old employer may be attached to the new title.
    const std::string cv =
        "Priya Ramasamy - Junior Software Developer\nLeeds | priya@example.com\n\nCareer "
        "changer: 6 years in retail management, now building web and mobile apps.\n\n"
        "Experience\nStore Manager, Harrogate Home Stores (2018 - 2024)\n- Introduced digital "
        "rotas; overtime costs down 18%\n";
    const std::string jd =
        "Junior Mobile Developer\nBrightwater Digital\n\nRequirements\n- TypeScript\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    EXPECT_EQ(letter.find("developer with 6 years"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("developer, with experience at Harrogate"), std::string::npos) << letter;
}

// "Don't mention how long I've worked": the post without its years.
TEST(WriteLetter, LeavesOutHowLongWhenAsked) {
    const std::string cv =
        "Aisha Rahman\nLiverpool | aisha@example.com\n\nEmployment\nSenior Sales Assistant, "
        "Harbour Fashion, Liverpool (2022 - present)\n- Trained 6 new starters on the till\n";
    const std::string jd =
        "Assistant Store Manager\nNorthway Home & Living\n\nWhat you'll need\n- Retail "
        "experience\n";
    auto plain = writeLetter(prompt(cv, jd, ""), 750);
    // Without the request, the post's start year appears as "since 2022"; checking this first
    // means the next letter's missing year comes from the request.
    ASSERT_NE(plain.find("since 2022"), std::string::npos) << plain;
    auto letter = writeLetter(prompt(cv, jd, "Don't mention my age or how long I've worked."), 750);
    // When asked to leave out how long, the letter must drop the year but keep the employer.
    EXPECT_EQ(letter.find("2022"), std::string::npos) << letter;
    EXPECT_NE(letter.find("Harbour Fashion"), std::string::npos) << letter;
}

// Initials in a headline stay initials where the CV also writes the word in
// lower case ("IT" and "it").
TEST(WriteLetter, KeepsInitialsInTheHeadline) {
    const std::string cv =
        "Sam Patel\nIT Support Technician\nsam@example.com\n\nExperience\nIT Technician, "
        "Brightside Schools, Leeds (2021 - present)\n- Resolved 40 tickets a week and kept it "
        "running for 600 staff\n";
    const std::string jd =
        "IT Support Analyst\nNorthgate Council\n\nYou will:\n- Resolve "
        "first-line tickets\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    // The headline is lowered except for "IT", which stays capitalised even though the bullet uses
    // "it" as a word. The current employer follows "currently at".
    EXPECT_NE(letter.find("I am an IT support technician, currently at Brightside Schools."),
              std::string::npos)
        << letter;
}

// A summary opening with a compound adjective ("HCPC-registered") is who the
// candidate is, not a result.
TEST(WriteLetter, ReadsASummaryOpeningWithACompoundAdjective) {
    const std::string cv =
        "Chloe Bennett\nParamedic | Sheffield | chloe@example.com\n\nProfile\nHCPC-registered "
        "paramedic with 5 years on frontline emergency ambulances.\n\nExperience\nParamedic, "
        "Yorkshire Ambulance Service, Sheffield (2020 - present)\n- Mentored 6 student "
        "paramedics through their placements\n";
    const std::string jd =
        "Specialist Paramedic\nSheffield Urgent Treatment Centre\n\nEssential:"
        "\n- Experience of mentoring\n";
    auto letter = writeLetter(prompt(cv, jd, ""), 750);
    // A summary starting with a hyphenated adjective is read as the candidate's description and
    // takes "an".
    EXPECT_NE(letter.find("I am an HCPC-registered paramedic with 5 years on frontline emergency "
                          "ambulances."),
              std::string::npos)
        << letter;
}

TEST(WriteLetter, StaysWellFormedWithEmptySections) {
    // An empty CV and job description, with comments of only whitespace.
    auto letter = writeLetter(prompt("", "", "  \n "), 750);
    // With nothing to name, the greeting and opening fall back to generic wording. With no name,
    // the letter ends at the sign-off.
    EXPECT_TRUE(
        letter.starts_with("Dear Hiring Manager,\n\nI am writing to apply for the "
                           "position you advertised."))
        << letter;
    EXPECT_TRUE(letter.ends_with("\n\nSincerely,")) << letter;
}

TEST(WriteLetter, IsDeterministicAndKeepsTheTokenBudget) {
    auto a = letter_fixtures::nurse();
    auto p = prompt(a.cv, a.jobDescription, a.comments);
    // The same prompt and budget must give the same letter.
    EXPECT_EQ(writeLetter(p, 750), writeLetter(p, 750));
    // Three words for every four tokens, at least one word.
    EXPECT_EQ(writeLetter(p, 4), "Dear Clínica Dermatològica");
    EXPECT_EQ(writeLetter(p, 1), "Dear");
    EXPECT_EQ(writeLetter(p, 0), "Dear");
}

TEST(WriteLetter, TakesAnOpeningSentenceForNoTitle) {
    // A job description that is a single sentence has no title line, so the generic opening is
    // used, still naming the employer.
    auto letter = writeLetter(prompt("Ada Quill\nC++ engineer with 4 years of experience.",
                                     "Acme seeks a C++ engineer.", ""),
                              750);
    EXPECT_NE(letter.find("I am writing to apply for the position you advertised at Acme."),
              std::string::npos)
        << letter;
    // When the job description's first line is a title, that line becomes the role.
    auto titled = writeLetter(
        prompt("Ada Quill\nC++ engineer.", "Senior C++ Engineer\nAcme builds robots.", ""), 750);
    EXPECT_NE(titled.find("the Senior C++ Engineer"), std::string::npos) << titled;
}

TEST(MissingInput, NamesWhatALetterLacks) {
    using letter_writer::missingInput;
    // Exactly five words, the minimum accepted.
    const std::string five = "Nurse with five years' experience";
    struct Case {
        std::string cv, jd;
        std::optional<std::string> message;
    };
    // Whitespace alone counts as empty. A short text reports its word count, with "word" singular
    // for one. When both texts fail, the two descriptions are joined by " and " before the shared
    // requirement.
    const std::vector<Case> cases = {
        {five, five, std::nullopt},
        {"", five,
         "The CV is empty: a letter needs a CV and a job description of at least 5 words "
         "each."},
        {five, " \n\t",
         "The job description is empty: a letter needs a CV and a job description of at least "
         "5 words each."},
        {"", "",
         "The CV is empty and the job description is empty: a letter needs a CV and a job "
         "description of at least 5 words each."},
        {"Ada Quill", five,
         "The CV has only 2 words: a letter needs a CV and a job description of at least 5 "
         "words each."},
        {five, "Baker",
         "The job description has only 1 word: a letter needs a CV and a job description of at "
         "least 5 words each."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(missingInput(c.cv, c.jd), c.message) << c.cv << " / " << c.jd;
    }
}

}  // namespace
