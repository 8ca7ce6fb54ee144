// The built-in writer stage by stage: the lexicon's word classes, the text
// made plain, the language check, and each reader from text to its model,
// a row per way a CV, an ad or a comment is written. The refusal of a CV not
// in English is driven through the service as the app sends it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "raw_http.h"
#include "service_test_support.h"
#include "writer/comments_reader.h"
#include "writer/cv_reader.h"
#include "writer/job_reader.h"
#include "writer/language.h"
#include "writer/lexicon.h"
#include "writer/normalise.h"
#include "writer/phrase_match.h"

namespace {

using namespace letter_writer;

// Each row asks lexicon::has about one word in one class named by a string. "instruction verb" and
// "instruction verbs" both find entries, so the plural name also resolves. An unknown class name
// gives false rather than failing. Some words are checked against two classes to show they do not
// carry across: "ward" is a unit marker but not an organisation marker, and "hospital" is the
// reverse.
TEST(Lexicon, LooksUpWordClassesByName) {
    struct Case {
        const char* className;
        const char* word;
        // The expected answer from lexicon::has for this class and word.
        bool member;
    };
    const std::vector<Case> cases = {
        {"instruction verb", "present", true},
        {"instruction verbs", "mention", true},
        {"instruction verb", "nurse", false},
        {"welcome marker", "a plus", true},
        {"welcome marker", "desirable", true},
        {"welcome marker", "essential", false},
        {"unit marker", "ward", true},
        {"unit marker", "hospital", false},
        {"organisation marker", "hospital", true},
        {"organisation marker", "ward", false},
        {"honorific", "mrs", true},
        {"honorific", "nurse", false},
        {"language level", "b1", true},
        {"language level", "conversational", true},
        {"job title", "electrician", true},
        {"job title", "leeds", false},
        {"achievement verb", "reduce", true},
        {"page header word", "careers", true},
        {"no such class", "present", false},
    };
    // Streaming the class and word into the failure message names the failing row. Without it,
    // every row would report the same source line.
    for (const auto& c : cases) {
        EXPECT_EQ(lexicon::has(c.className, c.word), c.member) << c.className << " " << c.word;
    }
    // These three classes are looked up by enum rather than by name. Each must come back sorted
    // and non-empty.
    for (auto wordClass : {lexicon::WordClass::InstructionVerb, lexicon::WordClass::UnitMarker,
                           lexicon::WordClass::GermanFunctionWord}) {
        auto entries = lexicon::entries(wordClass);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
        EXPECT_FALSE(entries.empty());
    }
    // Whole words only, the earliest, the longer of two at one place.
    auto found = lexicon::findIn(lexicon::WordClass::WelcomeMarker, "power bi is a plus here");
    ASSERT_TRUE(found.has_value());
    // entry holds the lexicon entry that matched, not the surrounding text.
    EXPECT_EQ(found->entry, "a plus");
    EXPECT_FALSE(lexicon::findIn(lexicon::WordClass::UnitMarker, "a wardrobe").has_value());
}

// Each row is pasted text and the plain text normaliseText must give back. Markdown marks are
// removed, and a link whose label equals its target keeps only the label. A labelled link keeps
// its target in brackets. Runs of odd spaces or a tab become " | " column breaks, so "Hospital
// 2019" becomes "Hospital | 2019". A tab after a "Label:" becomes a single space instead.
TEST(NormaliseText, MakesPastedTextPlain) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Some rows need explaining. Page-number and rule lines become empty lines rather than being
    // dropped, so line breaks stay in place. A header line seen a second time is blanked. A
    // wrapped line is joined with a space. The last two rows show that a line starting with a
    // capital can still be a wrap, while short list-like CV lines stay apart. Stars and snake_case
    // underscores are not taken for markdown.
    const std::vector<Case> cases = {
        {"markdown heading, strong and emphasis",
         "## Experience\n**Senior Engineer** — *Kanaal Pay*",
         "Experience\nSenior Engineer — Kanaal Pay"},
        {"markdown link to itself", "[github.com/ana](https://github.com/ana)", "github.com/ana"},
        {"markdown link with a label", "See [my portfolio](https://ana.dev) now",
         "See my portfolio (https://ana.dev) now"},
        {"bullets of every kind", "\xE2\x80\xA2 one\n\xE2\x97\x8F two\n\xE2\x96\xAA three\no Four",
         "- one\n- two\n- three\n- Four"},
        {"odd spaces and columns",
         "Nurse\xC2\xA0\xC2\xA0"
         "at\tHospital     2019",
         "Nurse at | Hospital | 2019"},
        {"label and tab", "Job Title:\tPharmacist", "Job Title: Pharmacist"},
        {"page numbers and rules", "Line one of text here\nPage 2 of 3\n---\nNext",
         "Line one of text here\n\n\nNext"},
        {"a running header met again",
         "Kwame Asante CV\nProfile\nText here.\nKwame Asante CV\nMore.",
         "Kwame Asante CV\nProfile\nText here.\n\nMore."},
        {"a broken wrap", "Raised pass rates from 68% to 81% by targeting\ninterventions.",
         "Raised pass rates from 68% to 81% by targeting interventions."},
        {"snake_case and a bullet star stay", "* uses pay_out_id", "* uses pay_out_id"},
        {"a wrap at a PDF's width before a capital",
         "Site manager with 14 years in residential and mixed-use building\n"
         "construction, the last six running sites of 80 to 220 homes here\n"
         "for regional housebuilders across the south of England, on time\n\n"
         "SMSTS (renewed 2023) \xC2\xB7 CSCS Black Card \xC2\xB7 NVQ Level 6 Construction\n"
         "Site Management \xC2\xB7 First Aid at Work",
         "Site manager with 14 years in residential and mixed-use building construction, the last "
         "six running sites of 80 to 220 homes here for regional housebuilders across the south of "
         "England, on time\n\nSMSTS (renewed 2023) \xC2\xB7 CSCS Black Card \xC2\xB7 NVQ Level 6 "
         "Construction Site Management \xC2\xB7 First Aid at Work"},
        {"lines of a typed CV are not wraps",
         "- Accredited Checking Technician (ACT); final accuracy check on 400+ items a day\n"
         "- Set up the ward stock top-up service on four wards, cutting missed doses by half\n"
         "- Medicines reconciliation for admissions on the acute medical unit, 30 a day\n"
         "BTEC Level 3 Diploma in Pharmaceutical Science and NVQ Level 3 in Pharmacy (2016)\n"
         "Accredited Checking Technician (2019)",
         "- Accredited Checking Technician (ACT); final accuracy check on 400+ items a day\n"
         "- Set up the ward stock top-up service on four wards, cutting missed doses by half\n"
         "- Medicines reconciliation for admissions on the acute medical unit, 30 a day\n"
         "BTEC Level 3 Diploma in Pharmaceutical Science and NVQ Level 3 in Pharmacy (2016)\n"
         "Accredited Checking Technician (2019)"},
    };
    for (const auto& c : cases) {
        // A limit of 1 << 16, which is 65536 bytes, is far above any row's length, so no row is
        // cut short.
        EXPECT_EQ(normaliseText(c.in, 1 << 16), c.out) << c.name;
    }
    // Only the first bytes are read, cut at a line's end.
    EXPECT_EQ(normaliseText("first line\nsecond line\nthird", 15), "first line");
}

// foreignLanguageOf names the language, or returns nullopt when the text reads as English or is
// too short to judge. The third row is English prose with a German institute's name in it and
// still gives nullopt, so a few foreign words do not change the verdict.
TEST(Language, NamesALanguageOtherThanEnglish) {
    struct Case {
        const char* text;
        // nullopt stands for English or for no verdict; the two are not told apart here.
        std::optional<std::string> language;
    };
    const std::vector<Case> cases = {
        {"Wir suchen eine Elektronikerin für die Installation von Ladesäulen. Sie haben eine "
         "abgeschlossene Ausbildung und Erfahrung mit der Inbetriebnahme.",
         "German"},
        {"Nous recherchons un aide-soignant de nuit pour notre clinique. Vous avez le diplôme et "
         "une expérience en gériatrie.",
         "French"},
        {"We are looking for a data engineer with experience of Spark. You will build pipelines "
         "for our clinics in Munich and Lyon, with the Institut für Datenwissenschaft.",
         std::nullopt},
        {"Kurz und gut.", std::nullopt},  // too short to tell
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foreignLanguageOf(c.text), c.language) << c.text;
    }
    // The first text is English and the second is German, yet a reason is returned and it names
    // German. So a non-English second text alone is enough for a reason. The sentence is the same
    // one the service returns in its 422 body below.
    EXPECT_EQ(notEnglishReason("An English CV with enough words in it to be read as English.",
                               "Wir suchen eine Elektronikerin für die Installation von "
                               "Ladesäulen. Sie haben eine Ausbildung und Erfahrung mit der "
                               "Inbetriebnahme von Anlagen."),
              "The built-in writer writes English only; connect a model with --openai-url for "
              "letters in German.");
}

// Each row is a CV with exactly one post and the four parts expected from it. A ward or department
// goes to unit while the hospital or university goes to employer. A town that also appears on the
// contact line is taken as place, not employer. "Austin, TX", "Newport, Wales" and "[ Dunstable,
// United Kingdom ]" all keep only the town. An agency placement takes the client as employer.
TEST(CvReader, ReadsEachPositionsTitleOrganisationAndPlace) {
    struct Case {
        const char* name;
        std::string cv;
        // An empty string means the reader must leave that part empty, not merely that it is
        // unchecked.
        std::string title, employer, unit, place;
    };
    // Several rows depend on normaliseText first. The markdown row needs the marks stripped, and
    // the tab-column rows need their tabs turned into " | " column breaks before readCv sees them.
    const std::vector<Case> cases = {
        {"title, organisation, place",
         "Ann Lee\n\nExperience\nSous Chef, The Quayside Hotel, Kinsale (2019 - present)\n",
         "Sous Chef", "The Quayside Hotel", "", "Kinsale"},
        {"a ward before the hospital",
         "Ann Lee\n\nExperience\nStaff Nurse, Intensive Care Unit, University Hospital Limerick "
         "\xE2\x80\x94 Jan 2020 to present\n",
         "Staff Nurse", "University Hospital Limerick", "Intensive Care Unit", ""},
        {"a department before the university",
         "Ann Lee\n\nExperience\nResearch Associate, Department of Chemistry, University of Leeds, "
         "2021-2024\n",
         "Research Associate", "University of Leeds", "Department of Chemistry", ""},
        {"a team and no organisation",
         "Ann Lee\n\nExperience\nSenior Engineer, Payments Platform (2020 - 2023)\n",
         "Senior Engineer", "", "Payments Platform", ""},
        {"a town the contact line gives",
         "Ann Lee\nAthenry | ann@example.ie\n\nExperience\nClass Teacher, Athenry, 2016-2020\n",
         "Class Teacher", "", "", "Athenry"},
        {"markdown emphasis",
         "Ann Lee\n\n## Experience\n**Engineer** \xE2\x80\x94 *Tulpen Bank* (2018 - 2021)\n",
         "Engineer", "Tulpen Bank", "", ""},
        {"the organisation first and a title the word list lacks after a dash",
         "Ann Lee\n\nExperience\nHarlow Community Pharmacy, Headingley \xE2\x80\x94 Dispenser "
         "(2019 \xE2\x80\x93 present)\n",
         "Dispenser", "Harlow Community Pharmacy", "", "Headingley"},
        {"the organisation on the line above the title",
         "Ann Lee\n\nExperience\nBrightwave Health\t\t\tAustin, TX\nSoftware Engineer II\t\t\tJun "
         "2021 \xE2\x80\x93 Present\n\xE2\x80\xA2 Built the reminder service in Go\n",
         "Software Engineer II", "Brightwave Health", "", "Austin"},
        {"the title on the line above the organisation and dates",
         "Ann Lee\n\nExperience\nSoftware Engineer II\nBrightwave Health, Austin (2021 - "
         "present)\n- Built the reminder service in Go\n",
         "Software Engineer II", "Brightwave Health", "", "Austin"},
        {"a ward's specialty in brackets beside the hospital",
         "Ann Lee\n\nExperience\n2021\xE2\x80\x93present   Staff Nurse, Ward 7 (Acute Medicine), "
         "Royal Derby Hospital\n",
         "Staff Nurse", "Royal Derby Hospital", "Ward 7 (Acute Medicine)", ""},
        {"a block copied from a profile page: organisation, a title the headline repeats, dates "
         "with their length, place",
         "Ann Lee\nClaims Handler\nann@example.com\n\nExperience\n\nAdmiral Insurance "
         "Group\nClaims "
         "Handler\nSep 2019 - Dec 2021 \xC2\xB7 2 yrs 4 mos\nNewport, Wales\nHandled around 60 "
         "motor "
         "claims a week.\n\nEducation\nCardiff University\nBSc Mathematics\n",
         "Claims Handler", "Admiral Insurance Group", "", "Newport"},
        {"a European form: dates and title, then the organisation and its place in square "
         "brackets",
         "Ann Lee\n\nWORK EXPERIENCE\n\n01/2020 \xE2\x80\x93 CURRENT Warehouse "
         "Supervisor\nBrightlane "
         "Logistics Ltd [ Dunstable, United Kingdom ]\n- Cut mis-picks by 30% with a new slotting "
         "plan\n",
         "Warehouse Supervisor", "Brightlane Logistics Ltd", "", "Dunstable"},
        {"years shortened after their month",
         "Ann Lee\n\nExperience\nBarista, Grind Coffee, Mar '19 \xE2\x80\x93 Jun '21\n- Made 300 "
         "drinks a day\n",
         "Barista", "Grind Coffee", "", ""},
        {"an organisation with \"at\" in its name",
         "Ann Lee\n\nExperience\nHome Carer, Helping Hands at Home, 2018-2020\n", "Home Carer",
         "Helping Hands at Home", "", ""},
        {"a post as a list item over a nested list",
         "Ann Lee\n\nWork\n* Dental Nurse, Riverside Dental Care, Norwich \xE2\x80\x94 2022 to "
         "now\n   - chairside support for 2 dentists\n",
         "Dental Nurse", "Riverside Dental Care", "", "Norwich"},
        {"employer and job between dashes, no heading",
         "Ann Lee\nPortland, OR \xC2\xB7 ann@example.com\n\nStumptown Alley Coffee \xE2\x80\x94 "
         "Shift Lead (2022\xE2\x80\x93present)\n- train new baristas\n",
         "Shift Lead", "Stumptown Alley Coffee", "", ""},
        {"title at employer, then the place, in columns",
         "Ann Lee\n\nWORK\n2019 - now  Forklift Driver  at  Fenland Cold Stores, "
         "Peterborough\n- loading lorries\n",
         "Forklift Driver", "Fenland Cold Stores", "", "Peterborough"},
        {"the dates, a colon, then the post and what it took in",
         "Ann Lee\n\nExperience\n2017 - now: Site Joiner, Clyde Timber Frame Ltd - first and "
         "second fix on new-build housing, timber kits, stairs, kitchens.\n",
         "Site Joiner", "Clyde Timber Frame Ltd", "", ""},
        {"a sentence's full stop after the dates",
         "Ann Lee\n\nExperience\nReceptionist, Fingal Family Practice (2005 \xE2\x80\x93 2019).\n",
         "Receptionist", "Fingal Family Practice", "", ""},
        {"a business named like a job, the post after the dash",
         "Ann Lee\n\nWork history\nBrightway Chemist, Leeds \xE2\x80\x94 Sales Assistant (2016 "
         "\xE2\x80\x93 2019)\n",
         "Sales Assistant", "Brightway Chemist", "", "Leeds"},
        {"placed by an agency at a client",
         "Ann Lee\n\nExperience\n2016 - 2019 Warehouse Operative at Agency (Blue Arrow) for Nene "
         "Foods, Wisbech\n",
         "Warehouse Operative", "Nene Foods", "", "Wisbech"},
    };
    for (const auto& c : cases) {
        // The CV is always normalised before reading, with kMostCvBytes as the limit, so these
        // rows test the two stages together.
        auto cv = readCv(normaliseText(c.cv, kMostCvBytes));
        // An ASSERT inside the loop returns from the whole test. A row with the wrong post count
        // stops every later row and block from running.
        ASSERT_EQ(cv.positions.size(), 1U) << c.name;
        const auto& p = cv.positions.front();
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(p.employer, c.employer) << c.name;
        EXPECT_EQ(p.unit, c.unit) << c.name;
        EXPECT_EQ(p.place, c.place) << c.name;
    }
    // A short CV with no headings: the details in brackets stay the post's,
    // and a dated later post with no title word is read as one.
    {
        // There are no section headings here. The first post's bracketed details go to details,
        // not place, so place stays "Swindon". The second line has only a date span, "Apprentice"
        // and an employer, and is still read as a post with firstYear 2021 taken from "2021-2022".
        auto cv = readCv(normaliseText(
            "Chloe Barnes - Nursery Practitioner - chloe@example.co.uk\n"
            "2022-now Nursery Practitioner, Little Acorns Day Nursery, Swindon (toddler room, key "
            "person for 8 children)\n2021-2022 Apprentice, Little Acorns Day Nursery\n",
            kMostCvBytes));
        ASSERT_EQ(cv.positions.size(), 2U);
        EXPECT_EQ(cv.positions[0].place, "Swindon");
        EXPECT_EQ(cv.positions[0].details, "toddler room, key person for 8 children");
        EXPECT_EQ(cv.positions[1].title, "Apprentice");
        EXPECT_EQ(cv.positions[1].employer, "Little Acorns Day Nursery");
        EXPECT_EQ(cv.positions[1].firstYear, 2021);
    }
    // A post told by how long it has lasted, with what it took in after a dash.
    {
        // Here "3 years at" gives years as 3, with no first or last year. Text after " - " goes to
        // details, and the town after the employer becomes place.
        auto cv = readCv(normaliseText(
            "Kerry Bell, Luton, 07700 900623\nTeaching Assistant, 3 years at Stopsley Primary "
            "School, Luton - phonics interventions, lunch club\n",
            kMostCvBytes));
        ASSERT_EQ(cv.positions.size(), 1U);
        EXPECT_EQ(cv.positions[0].title, "Teaching Assistant");
        EXPECT_EQ(cv.positions[0].employer, "Stopsley Primary School");
        EXPECT_EQ(cv.positions[0].place, "Luton");
        EXPECT_EQ(cv.positions[0].years, 3);
        EXPECT_EQ(cv.positions[0].details, "phonics interventions, lunch club");
    }
    // Dates on the line under the post; a project with its client is no post.
    {
        // The post's dates are on the line below it. "August 2017 – present" gives firstYear 2017
        // and lastYear 9999. The later project line carries dates and a place, but its "Client:"
        // line keeps it from being counted, so there is one post.
        auto cv = readCv(normaliseText(
            "Ann Lee\n\nEmployment history\nPrincipal Engineer, Irwell Consulting Ltd, "
            "Manchester\nAugust 2017 \xE2\x80\x93 present\n\xE2\x80\xA2 Mentored nine graduates "
            "and technicians\n\nLonglevens Housing Drainage, Gloucester (2010 \xE2\x80\x93 "
            "2011)\nClient: private developer. Role: Drainage Engineer.\n",
            kMostCvBytes));
        ASSERT_EQ(cv.positions.size(), 1U);
        EXPECT_EQ(cv.positions[0].firstYear, 2017);
        EXPECT_EQ(cv.positions[0].lastYear, 9999);
        // Dates on the line over the post.
        cv =
            readCv(normaliseText("Ann Lee\n\nExperience\n2016 \xE2\x80\x93 2019\nCarer, Oak Lodge "
                                 "Nursing Home\n- Did medication rounds for 20 residents\n",
                                 kMostCvBytes));
        // The dates are on the line above the post this time, and both years still attach to it.
        ASSERT_EQ(cv.positions.size(), 1U);
        EXPECT_EQ(cv.positions[0].firstYear, 2016);
        EXPECT_EQ(cv.positions[0].lastYear, 2019);
    }
    // A table's head is no post; a list of achievements after the posts
    // belongs to none of them, and an honour is said in the first person.
    {
        // The "Dates | Employer | Job title" row is a table head, not a post. The name is taken
        // from after the "Curriculum Vitae" heading. The "Key achievements" list is attached to no
        // post. The licence under "Other" is not taken as a qualification.
        auto cv = readCv(normaliseText(
            "Curriculum Vitae \xE2\x80\x94 Aisha Rahman\n\nEmployment\nDates | Employer | Job "
            "title\nMar 2022 \xE2\x80\x93 present | Harbour Fashion, Liverpool | Senior Sales "
            "Assistant\n\nKey achievements\n\xE2\x80\xA2 Top seller in the North West region for "
            "Q4 2023 (\xC2\xA3"
            "148k in sales)\n\xE2\x80\xA2 Trained 6 new starters on the till and "
            "returns\n\nOther\nFull driving licence.\n",
            kMostCvBytes));
        EXPECT_EQ(cv.name, "Aisha Rahman");
        ASSERT_EQ(cv.positions.size(), 1U);
        EXPECT_EQ(cv.positions[0].employer, "Harbour Fashion");
        ASSERT_EQ(cv.achievements.size(), 2U);
        // position is empty for every achievement, because the list comes after the posts under
        // its own heading.
        for (const auto& a : cv.achievements) {
            EXPECT_EQ(a.position, std::nullopt) << a.text;
        }
        EXPECT_TRUE(std::any_of(cv.achievements.begin(), cv.achievements.end(), [](const auto& a) {
            return a.ownWords && a.text ==
                                     "I was top seller in the North West region for Q4 2023 "
                                     "(\xC2\xA3"
                                     "148k in sales).";
        }));
        EXPECT_TRUE(cv.qualifications.empty());
    }
    // A role held with its result after a colon, a role renamed in brackets.
    {
        auto cv = readCv(normaliseText(
            "Ann Lee\n\nExperience\nStaff Nurse, Royal Derby Hospital (2021 - "
            "present)\n\xE2\x80\xA2 "
            "Link nurse for sepsis: led teaching that raised screening compliance from 71% to "
            "93%\n\xE2\x80\xA2 Mentor (practice assessor) for student nurses\n",
            kMostCvBytes));
        std::vector<std::string> texts;
        texts.reserve(cv.achievements.size());
        for (const auto& a : cv.achievements) {
            texts.push_back(a.text);
        }
        // The texts are sorted so the comparison does not depend on the order the reader produced.
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "As a link nurse for sepsis, I led teaching that raised screening "
                             "compliance from 71% to 93%.",
                             "Served as a mentor (practice assessor) for student nurses"}));
    }
    // Lines that are not positions: a label, the name again at a page's top.
    auto cv = readCv(normaliseText(
        "Tom Wood\n\nExperience\nBus Driver, Aire Valley Coaches, Leeds (2019 - present)\n"
        "Licences: Cat D, D1\nTOM WOOD\n",
        kMostCvBytes));
    // A "Licences:" label line and the name repeated in capitals at the end must not be counted as
    // posts, which leaves only the bus driver post.
    EXPECT_EQ(cv.positions.size(), 1U);
}

// A CV typed as one paragraph tells its posts and qualifications in sentences.
TEST(CvReader, ReadsACvWrittenAsOneParagraph) {
    // The CV is one paragraph. The post comes from "worked as a senior carer at … in … from … to
    // …", and its title is put in title case as "Senior Carer". The contact details in the opening
    // sentence do not affect the name.
    auto cv = readCv(normaliseText(
        "Janet Okafor, 14 Moss Lane, Wigan WN1 2AB. Tel 07700 900765. I worked as a senior carer "
        "at Beech House Care Home in Wigan from 2009 to 2019, where I looked after residents with "
        "dementia, did medication rounds and supervised the night shift of four carers. I hold "
        "NVQ Level 3 Health and Social Care and I did my Care Certificate refresher in 2024.\n",
        kMostCvBytes));
    EXPECT_EQ(cv.name, "Janet Okafor");
    ASSERT_EQ(cv.positions.size(), 1U);
    const auto& p = cv.positions.front();
    EXPECT_EQ(p.title, "Senior Carer");
    EXPECT_EQ(p.employer, "Beech House Care Home");
    EXPECT_EQ(p.place, "Wigan");
    EXPECT_EQ(p.firstYear, 2009);
    EXPECT_EQ(p.lastYear, 2019);
    std::vector<std::string> deeds;
    for (const auto& a : cv.achievements) {
        // Each deed from the "where I …" clause list is attached to post index 0. Each is split
        // out on commas and "and", capitalised, and stripped of "I".
        EXPECT_EQ(a.position, std::optional<std::size_t>(0)) << a.text;
        deeds.push_back(a.text);
    }
    // The deeds are sorted before the comparison, so their order is not tested.
    std::sort(deeds.begin(), deeds.end());
    EXPECT_EQ(deeds, (std::vector<std::string>{"Did medication rounds",
                                               "Looked after residents with dementia",
                                               "Supervised the night shift of four carers"}));
    EXPECT_EQ(cv.qualifications, (std::vector<std::string>{"NVQ Level 3 Health and Social Care",
                                                           "Care Certificate refresher (2024)"}));
}
// The two undated lines after the post have no second part after a comma or dash, so they are read
// as courses or cards. The post count staying at 1 is what shows this.
TEST(CvReader, KeepsCoursesCardsAndBreaksFromThePosts) {
    // Undated lines after the posts with no second part are courses and
    // cards, not posts.
    auto cv = readCv(normaliseText(
        "Jordan Ellis\nPortland, OR\n\nRosebud Bakery Caf\xC3\xA9 \xE2\x80\x94 Barista "
        "(2019\xE2\x80\x93"
        "2022)\n\nSCA Barista Skills Foundation + Intermediate\nOregon Food "
        "Handler Card\n",
        kMostCvBytes));
    ASSERT_EQ(cv.positions.size(), 1U);
    EXPECT_EQ(cv.positions[0].title, "Barista");

    // Whatever the break's heading or line looks like, what is done in it is
    // done at no employer, and said with when.
    struct Case {
        const char* breakLine;
        const char* said;
    };
    // The break's wording decides how it is named. "Parental leave" is kept as "parental leave". A
    // "CAREER BREAK" heading and a caring line are both said as "career break". In each case the
    // CPE line is prefixed with "During my …".
    const std::vector<Case> cases = {
        {"CAREER BREAK (2021 \xE2\x80\x93 2024)",
         "During my career break, I completed 40 hours of CPE to keep my license active."},
        {"2019 - 2021 Parental leave",
         "During my parental leave, I completed 40 hours of CPE to keep my license active."},
        {"Caring for my mother, 2020-2023",
         "During my career break, I completed 40 hours of CPE to keep my license active."},
    };
    for (const auto& c : cases) {
        // The CV is built from one fixed post and this row's break line, followed by the same CPE
        // sentence each time.
        auto text = std::string("Jen Walsh\nPittsburgh, PA | jen@example.com\n\nEXPERIENCE\n") +
                    "Staff Accountant, Three Rivers Logistics, Pittsburgh, PA (2012 \xE2\x80\x93 "
                    "2016)\n- Cut the close from 8 to 5 business days for 3 entities\n\n" +
                    c.breakLine + "\nCompleted 40 hours of CPE to keep my license active.\n";
        auto read = readCv(normaliseText(text, kMostCvBytes));
        // One post means the break line itself was not read as a second post.
        ASSERT_EQ(read.positions.size(), 1U) << c.breakLine;
        // The CPE achievement is found by substring, because its position in the list is not
        // fixed.
        auto found = std::find_if(
            read.achievements.begin(), read.achievements.end(),
            [](const Achievement& a) { return a.text.find("CPE") != std::string::npos; });
        ASSERT_NE(found, read.achievements.end()) << c.breakLine;
        // position is empty: what is done during a break belongs to no employer.
        EXPECT_FALSE(found->position.has_value()) << c.breakLine;
        EXPECT_EQ(found->text, c.said) << c.breakLine;
    }
}

TEST(CvReader, ReadsEachLineAsTheApplicantWouldSayIt) {
    struct Case {
        const char* name;
        std::string cv;
        // This list is compared in order, so the order the reader produces is part of what is
        // tested.
        std::vector<std::string> achievements;  // all of them, in order read
    };
    const std::vector<Case> cases = {
        {"two clauses of the applicant's own",
         "Orla Breathnach\nSocial Worker\nKilkenny \xC2\xB7 orla@example.ie\n\nI am a "
         "registered social worker with four years in child protection.\n\nI have a Master of "
         "Social Work from University College Cork (2020). I drive and I have my own car.\n",
         {"I drive and I have my own car.",
          "I have a Master of Social Work from University College Cork (2020)."}},
        {"a name cut before its colon at a wrap",
         "Raj Iyer\nLeeds | raj@example.com\n\nExperience\nPrincipal Engineer, Irwell & "
         "Partners, 2015 - 2023\n- Design lead for the £48m corridor scheme for Greater "
         "Manchester Combined Authority: bus priority, cycle lanes and five junctions\n",
         {"Served as design lead for the £48m corridor scheme for Greater Manchester Combined "
          "Authority"}},
        {"labels and their content are no results",
         "Raj Iyer\nLeeds | raj@example.com\n\nExperience\nPrincipal Engineer, Irwell & "
         "Partners, 2015 - 2023\nClient: Greater Manchester Combined Authority. Scope: 2.8 km of "
         "corridor with bus lanes and cycleways.\nResult: cut journey times on the route by 12% "
         "at peak.\n",
         {"Cut journey times on the route by 12% at peak."}},
        {"a second clause that happened to the applicant, one that goes on now",
         "Priya Nair\nLeeds | priya@example.com\n\nWork history\nBrightway Chemist, Leeds "
         "\xE2\x80\x94 Sales Assistant (2016 \xE2\x80\x93 2019)\n- Ran the till and stock room; "
         "praised in two mystery-shop reports\n- Picked to pilot the new chat queue; now train new "
         "hires on it\n",
         {"Ran the till and stock room and was praised in two mystery-shop reports",
          "Picked to pilot the new chat queue and now train new hires on it"}},
        {"a role held after a semicolon, a line of its own",
         "Ciara Nolan\nLimerick | ciara@example.ie\n\nExperience\nStaff Nurse, University "
         "Hospital Limerick (2020 - present)\n- Manage arterial lines; preceptor to 6 newly "
         "qualified nurses\n",
         {"Served as a preceptor to 6 newly qualified nurses", "Manage arterial lines"}},
        {"the place's own result, with when",
         "Jordan Ellis\nPortland, OR\n\nStumptown Alley Coffee \xE2\x80\x94 Shift Lead "
         "(2022\xE2\x80\x93present)\n- our store had the highest customer scores in the district "
         "2023\n",
         {"store had the highest customer scores in the district in 2023"}},
    };
    for (const auto& c : cases) {
        auto cv = readCv(normaliseText(c.cv, kMostCvBytes));
        std::vector<std::string> read;
        read.reserve(cv.achievements.size());
        for (const auto& a : cv.achievements) {
            read.push_back(a.text);
        }
        EXPECT_EQ(read, c.achievements) << c.name;
    }
    // A headline with a bare figure is a role and how long.
    auto cv = readCv(
        "Darren Mulholland, Newry. 07700 900233\nHGV Class 1 (C+E) driver, 12 years. "
        "ADR tanker card. Driver CPC.\n2015-now Trunking driver, Mourne Freight Ltd\n");
    // readCv is called here without normaliseText. "… driver, 12 years." gives the summary "… with
    // 12 years of experience" and sets years to 12.
    EXPECT_EQ(cv.summary, "HGV Class 1 (C+E) driver with 12 years of experience");
    EXPECT_EQ(cv.years, 12);
    // A career changer's years are of the career left behind.
    cv = readCv(
        "Priya Ramasamy \xC2\xB7 Junior Software Developer\nLeeds | priya@example.com\n\n"
        "Career changer: 6 years in retail management, now building web and mobile "
        "apps.\n");
    // The headline is the part after the separator on the name line. years stays empty even though
    // "6 years" appears, because those years are in the career left behind.
    EXPECT_EQ(cv.headline, "Junior Software Developer");
    EXPECT_EQ(cv.years, std::nullopt);
}

TEST(CvReader, ReadsTheShortestCvsPostByPost) {
    struct Case {
        const char* name;
        std::string cv;
        // firstYear is printed with std::to_string, so a post with no known year shows as 0, and
        // empty fields leave "|  |".
        std::vector<std::string> posts;  // "title | organisation | place | first year"
    };
    // In the one-line CV, "… Hotel Cork" splits into employer and place, and the title is
    // capitalised only on its first letter. In the second row, "3 yrs at … Cardiff as groundsman"
    // keeps Cardiff inside the employer and gets year 0. "Summer 2024:" gives 2024. The "Tools:"
    // line gives no post.
    const std::vector<Case> cases = {
        {"one line",
         "Shannon Doyle, 29 Mayfield Road, Cork, 087 555 0193, shannon@example.ie - receptionist "
         "at Harbour View Hotel Cork 2020-now (front desk, bookings on Opera, 40+ check-ins a "
         "day), before that sales assistant at Dunnes Stores Cork 2016-2020, Leaving Cert 2013, "
         "full clean driving licence.\n",
         {"Receptionist | Harbour View Hotel | Cork | 2020",
          "Sales assistant | Dunnes Stores | Cork | 2016"}},
        {"since a year, then how long before",
         "Gareth Pryce - Landscape Gardener - Cardiff - 07700 900811\nSelf-employed gardener "
         "since 2018 (lawns, hedges, planting). Before that 3 yrs at Greenscape Cardiff as "
         "groundsman.\n",
         {"Self-employed gardener |  |  | 2018", "Groundsman | Greenscape Cardiff |  | 0"}},
        {"a post, its season and what was done, on one line",
         "Taylor Brooks | Austin, TX | taylor@example.com\nSocial media intern, Lone Star Coffee "
         "Roasters, Summer 2024: grew Instagram from 2,100 to 5,400 followers\nTools: Canva, "
         "Meta Ads Manager, Google Analytics 4, CapCut\n",
         {"Social media intern | Lone Star Coffee Roasters |  | 2024"}},
    };
    for (const auto& c : cases) {
        auto cv = readCv(normaliseText(c.cv, kMostCvBytes));
        std::vector<std::string> posts;
        posts.reserve(cv.positions.size());
        for (const auto& p : cv.positions) {
            posts.push_back(p.title + " | " + p.employer + " | " + p.place + " | " +
                            std::to_string(p.firstYear));
        }
        EXPECT_EQ(posts, c.posts) << c.name;
    }
    // The role beside the name is the headline.
    EXPECT_EQ(readCv("Gareth Pryce - Landscape Gardener - Cardiff - 07700 900811\n").headline,
              "Landscape Gardener");
}

// Posts told as "I have been a ... with ... since ..." and "Before that I
// spent three years as ... at ...".
TEST(CvReader, ReadsPostsToldInOtherWords) {
    auto cv = readCv(normaliseText(
        "Kyle Brennan, 07700 900333, kyle.b@example.com. I have been a delivery driver with "
        "Parcelway Couriers since 2021, where I deliver around 120 parcels a day across Bolton. "
        "Before that I spent three years as a warehouse picker at Northstar Logistics in Wigan. I "
        "have a full clean driving licence.\n",
        kMostCvBytes));
    ASSERT_EQ(cv.positions.size(), 2U);
    EXPECT_EQ(cv.positions[0].title, "Delivery Driver");
    EXPECT_EQ(cv.positions[0].employer, "Parcelway Couriers");
    EXPECT_EQ(cv.positions[0].firstYear, 2021);
    EXPECT_EQ(cv.positions[0].lastYear, 9999);
    EXPECT_EQ(cv.positions[1].title, "Warehouse Picker");
    EXPECT_EQ(cv.positions[1].employer, "Northstar Logistics");
    EXPECT_EQ(cv.positions[1].place, "Wigan");
    EXPECT_EQ(cv.positions[1].years, 3);
    // This qualification keeps its lowercase article "a", unlike the qualifications read from a
    // list.
    EXPECT_EQ(cv.qualifications, std::vector<std::string>{"a full clean driving licence"});
}

// Each first line is followed by a contact line so that it is read as the name line. Letters after
// the name and titles such as "Dr." and "Ms" are dropped. Names in all capitals are put in title
// case. A bracketed nickname is kept. "Curriculum Vitae —" and "CV:" prefixes are removed.
TEST(CvReader, ReadsTheNameAsItSigns) {
    struct Case {
        const char* firstLine;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"RAJESH SUBRAMANIAM CEng MICE", "Rajesh Subramaniam"},
        {"R\xC3\xB3is\xC3\xADn Gallagher RM", "R\xC3\xB3is\xC3\xADn Gallagher"},
        {"Dr. Mateus Carvalho Lins", "Mateus Carvalho Lins"},
        {"Jamie Fraser-Lowe BSc (Hons) Paramedic Science", "Jamie Fraser-Lowe"},
        {"Margaret (Peggy) Adeyemi", "Margaret (Peggy) Adeyemi"},
        {"Curriculum Vitae \xE2\x80\x94 Aisha Rahman", "Aisha Rahman"},
        {"CV: Tom Wood", "Tom Wood"},
        {"Ms Funmilayo (Funmi) Adebayo-Reid", "Funmilayo (Funmi) Adebayo-Reid"},
        {"TOMAS LI", "Tomas Li"},
    };
    for (const auto& c : cases) {
        // Built from std::string so the concatenation works on the char* field.
        auto cv = readCv(std::string(c.firstLine) + "\nLeeds | x@example.com\n");
        EXPECT_EQ(cv.name, c.name) << c.firstLine;
    }
}

// Each row is an ad and its expected role, employer and addressee. Page furniture and breadcrumb
// lines above the title are skipped. An employer named before a dash is taken. A department line
// is passed over in favour of the body below it. With no other source, the employer comes from the
// prose ("… is Northern Ireland's leading …").
TEST(JobReader, ReadsRoleEmployerAndContact) {
    struct Case {
        const char* name;
        std::string jd;
        std::string role, employer, addressee;
    };
    // For the addressee, honorifics such as "Mrs", "Dr" and "Mr" are kept. Posts and ranks in
    // front of the name, such as "Hiring Manager" and "Group Commander", are dropped, as are posts
    // after it. Two people written as "Sarah and James …" stay together. "ask for" and "Call" give
    // just a first name.
    const std::vector<Case> cases = {
        {"a careers page's furniture above the title",
         "Redline Buses \xE2\x80\x93 Careers\nHome > Jobs > Drivers\n\nBus Driver\nDepot: "
         "Harrogate\n"
         "Drive our routes safely.\n",
         "Bus Driver", "Redline Buses", ""},
        {"the employer first",
         "Voltpoint Homes \xE2\x80\x94 EV Charger Installer\nInstall chargers across Wales.\n"
         "To apply, send your CV to Rhian Morgan, Installations Manager.\n",
         "EV Charger Installer", "Voltpoint Homes", "Rhian Morgan"},
        {"department and university above the title",
         "Department of Chemistry\nAldermoor University\n\nResearch Fellow in Catalysis\n"
         "Informal enquiries to Dr Priya Raman.\n",
         "Research Fellow in Catalysis", "Aldermoor University", "Dr Priya Raman"},
        {"a shift after the dash, the employer in the prose",
         "Class 1 Tanker Driver \xE2\x80\x93 Nights\nLisburn depot | Permanent\n\nArdglass Fuels "
         "is "
         "Northern Ireland's leading fuel distributor.\n",
         "Class 1 Tanker Driver", "Ardglass Fuels", ""},
        {"a contact with a title after a role",
         "Clinical Nurse Manager\nSt Brendan's University Hospital, Galway\n\nApplications to the "
         "Deputy Director of Nursing, Mrs Ann O'Neill, by email.\n",
         "Clinical Nurse Manager", "St Brendan's University Hospital", "Mrs Ann O'Neill"},
        {"a document heading and a label with a tab",
         "JOB DESCRIPTION\n\nJob Title:\tLead Pharmacy Technician\nBand:\t6\n\nThe post holder "
         "supports the wards of Hywel Dda University Health Board.\n",
         "Lead Pharmacy Technician", "Hywel Dda University Health Board", ""},
        {"a long title line: a grade, a site and the body that runs it",
         "Pharmacy Technician (Band 5) \xE2\x80\x94 St James's University Hospital, Leeds "
         "Teaching Hospitals NHS Trust\n\nThe pharmacy department supplies 1,100 beds.\n",
         "Pharmacy Technician (Band 5)", "St James's University Hospital", ""},
        {"the employer longer in the title than in the prose, two people to write to",
         "Head Chef \xE2\x80\x93 The Old Mill Restaurant & Rooms\n\nAbout us\nThe Old Mill is a "
         "family-run restaurant with 12 rooms.\n\nPlease send your CV to Sarah and James "
         "Whitfield, owners.\n",
         "Head Chef", "The Old Mill", "Sarah and James Whitfield"},
        {"a person after their post, a first name to call",
         "Youth Services Manager\nWesterville Public Library\n\nQuestions may be directed to "
         "Hiring Manager Dana Whitaker.\n",
         "Youth Services Manager", "Westerville Public Library", "Dana Whitaker"},
        {"a start date after the title's dash",
         "Class Teacher (KS2) \xE2\x80\x93 September 2025 start\nHellesdon Junior School, "
         "Norwich\nECTs welcome to apply\n\nHellesdon Junior is a friendly school.\n",
         "Class Teacher (KS2)", "Hellesdon Junior School", ""},
        {"an agency's ad: the client is the employer, unnamed; shift and pay after the title",
         "Class 2 HGV Driver \xE2\x80\x93 Days \xE2\x80\x93 \xC2\xA3"
         "15.50/hr\nDrive Force "
         "Recruitment\n\nOur client, a well-established builders' merchant in Rotherham, is "
         "looking for an experienced Class 2 driver.\n",
         "Class 2 HGV Driver", "", ""},
        {"the grade first on the line under the title",
         "Staff Nurse \xE2\x80\x93 Intensive Care Unit\nBand 5 | Nottingham University Hospitals "
         "NHS Trust | Queen's Medical Centre\n\nOur 34-bed adult ICU is one of the largest.\n",
         "Staff Nurse", "Nottingham University Hospitals NHS Trust", ""},
        {"labels parted from their values by a dash",
         "Job Title - Payroll Administrator\nCompany - Northgate Foods Ltd\nLocation - "
         "Wakefield\n\nWe are recruiting a Payroll Administrator.\n",
         "Payroll Administrator", "Northgate Foods", ""},
        {"a first name to call",
         "Care Worker\nBrightside Home Care\n\nCall Karen on 01942 555010 or apply below.\n",
         "Care Worker", "Brightside Home Care", "Karen"},
        {"the ad signed by its owners",
         "Caf\xC3\xA9 Manager \xE2\x80\x94 Fernhill Roasters\n\nFernhill Roasters is a small "
         "roaster.\nWhat we need: 2+ years leading shifts.\n\nEmail us at jobs@fernhill.example "
         "\xE2\x80\x94 Mara & Luis (owners)\n",
         "Caf\xC3\xA9 Manager", "Fernhill Roasters", "Mara & Luis"},
        {"a poster's title, a contact after 'Attn:'",
         "LANDSCAPER WANTED!! \xF0\x9F\x8C\xBF\n\nTidy Roots Landscapes \xE2\x80\x93 "
         "Penarth\n\nJoin "
         "the crew.\n\nAttn: Maria Gonzalez, Rehab Manager\n",
         "Landscaper", "Tidy Roots Landscapes", "Maria Gonzalez"},
        {"a title in capitals with its terms, a contact with an Irish surname",
         "ARCHIVIST (GRADE V) \xE2\x80\x93 FIXED TERM 2 YEARS\nNational Folklore Collection, "
         "University College Dublin\n\nApplications should be addressed to the Chief "
         "Pharmacist, Mr D\xC3\xB3nal \xC3\x93 Briain.\n",
         "Archivist (Grade V)", "National Folklore Collection", "Mr D\xC3\xB3nal \xC3\x93 Briain"},
        {"a rank before the name; 'ask for' a first name",
         "Fire Safety Officer\nTayside Fire Partnership\n\nContact: Group Commander Alison Shaw "
         "for an informal chat.\n",
         "Fire Safety Officer", "Tayside Fire Partnership", "Alison Shaw"},
        {"ask for a first name",
         "Landscaper\nTidy Roots Landscapes\n\nEmail your CV \xE2\x80\x93 ask for Steve.\n",
         "Landscaper", "Tidy Roots Landscapes", "Steve"},
        {"signed with thanks by a head chef",
         "Commis Chef\nThe Old Granary, Kendal\n\nJoin our kitchen team of six.\n\nThanks, Sam "
         "Okafor, Head Chef\n",
         "Commis Chef", "The Old Granary", "Sam Okafor"},
    };
    for (const auto& c : cases) {
        // Job text is normalised with kMostJobBytes before reading, as CVs are with kMostCvBytes.
        auto job = readJob(normaliseText(c.jd, kMostJobBytes));
        EXPECT_EQ(job.role, c.role) << c.name;
        EXPECT_EQ(job.employer, c.employer) << c.name;
        EXPECT_EQ(job.addressee, c.addressee) << c.name;
    }
}

TEST(JobReader, MarksWhatIsOnlyWelcome) {
    // readJob is fed raw text with no normalising. The heading lines themselves are not in
    // job.lines.
    auto job = readJob(
        "Data Analyst\nAcme Ltd\n\nRequirements\n- Advanced SQL\n- Power BI is a plus\n\n"
        "Nice to have\n- dbt\n- Python\n");
    std::vector<std::pair<std::string, bool>> lines;
    lines.reserve(job.lines.size());
    for (const auto& line : job.lines) {
        lines.emplace_back(line.text, line.welcome);
    }
    // "Power BI is a plus" is welcome because it contains the lexicon's "a plus", even though it
    // sits under Requirements. Every line after "Nice to have" is welcome.
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"Advanced SQL", false},
                                                                {"Power BI is a plus", true},
                                                                {"dbt", true},
                                                                {"Python", true}}));
}

// A public body's job description: labels with tabs, a table of essential
// and desirable criteria, the employer on a line of its own at the foot.
TEST(JobReader, ReadsATableOfEssentialAndDesirableCriteria) {
    // The tab-separated table becomes " | " columns after normalising. The "Criteria | Essential |
    // Desirable" head decides the column meaning. Row labels such as "Qualifications" are dropped,
    // and a semicolon splits one cell into two lines. "Post:" gives the role, "Directorate:" the
    // team, and the lone last line the employer.
    auto job = readJob(normaliseText(
        "JOB DESCRIPTION AND SELECTION CRITERIA\n\nPost:\tSenior Housing Officer\nGrade:\tSO1\n"
        "Directorate:\tNeighbourhoods\n\nCriteria\tEssential\tDesirable\n"
        "Qualifications\tCIH Level 4 or equivalent experience\tCIH Level 5\nExperience\tHousing "
        "management; court work\tSupervising staff\n\nSalford City Council\n",
        kMostJobBytes));
    EXPECT_EQ(job.role, "Senior Housing Officer");
    EXPECT_EQ(job.employer, "Salford City Council");
    EXPECT_EQ(job.team, "Neighbourhoods");
    std::vector<std::pair<std::string, bool>> lines;
    lines.reserve(job.lines.size());
    for (const auto& line : job.lines) {
        lines.emplace_back(line.text, line.welcome);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{
                         {"CIH Level 4 or equivalent experience", false},
                         {"CIH Level 5", true},
                         {"Housing management", false},
                         {"court work", false},
                         {"Supervising staff", true}}));
}

// A job board's page: its details, pay and benefits are never asked for.
TEST(JobReader, ReadsAJobBoardsPage) {
    // Pay, job type, benefits and work location are all marked About. The "Responsibilities:" and
    // "Experience:" headings are not lines. Only the two bulleted items are left as things asked
    // for.
    auto job = readJob(normaliseText(
        "Warehouse Team Leader\nNorthgate Distribution\nDoncaster DN4\n\xC2\xA3"
        "30,500 a year - "
        "Full-time\n\nJob details\nPay\n\xC2\xA3"
        "30,500 a year\nJob type\nFull-time\n\n"
        "Benefits\nCompany pension\n\nFull job description\nResponsibilities:\n* Lead a team of "
        "15 operatives\n\nExperience:\n* Warehouse: 2 years (required)\n\nWork Location: In "
        "person\n",
        kMostJobBytes));
    std::vector<std::string> asked;
    for (const auto& line : job.lines) {
        // Only lines whose kind is not About count as asked for.
        if (line.kind != JobLineKind::About) {
            asked.push_back(line.text);
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Lead a team of 15 operatives",
                                               "Warehouse: 2 years (required)"}));
}

TEST(JobReader, ADutyNamedAsANounIsDoneAsAVerb) {
    // "Use of a HIAB crane" becomes "Use a HIAB crane", and it is the only line read under Duties.
    auto job = readJob("Driver\nAcme Ltd\n\nDuties\n- Use of a HIAB crane to offload\n");
    ASSERT_EQ(job.lines.size(), 1U);
    EXPECT_EQ(job.lines[0].text, "Use a HIAB crane to offload");
}

TEST(JobReader, NeverAsksForHowToApplyOrWhatIsOffered) {
    // "It would be nice if you have" marks what follows as welcome. The accommodation,
    // how-to-apply and enquiry lines must all be About or absent.
    auto job = readJob(
        "Head Chef\nThe Old Mill\n\nIt would be nice if you have\n* Rosette experience\n"
        "Live-in accommodation available.\nPlease send your CV to Sarah Whitfield.\n"
        "For informal enquiries contact Mr Daniel Osei.\n");
    std::vector<std::pair<std::string, bool>> asked;
    for (const auto& line : job.lines) {
        if (line.kind != JobLineKind::About) {
            asked.emplace_back(line.text, line.welcome);
        }
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"Rosette experience", true}}));
}

// Only phrases found in both the CV and the ad are returned. A level or band is part of the
// phrase: Level 2 against Level 3, or B1 against B2, shares nothing, not even the shared
// qualification or language name. A matching level shares "ECDL Level 2", without the CV's ",
// 2018" or the ad's "or above".
TEST(PhraseMatch, AGradeIsPartOfWhatIsAsked) {
    // The CV has the line under a Qualifications heading, and the ad has it under an Essential
    // list. Each call builds both sides fresh.
    const auto shared = [](const std::string& cvLine, const std::string& adLine) {
        auto cv = readCv("Ann Lee\n\nQualifications\n" + cvLine + "\n");
        auto job = readJob("Technician\nAcme Ltd\n\nEssential\n- " + adLine + "\n");
        std::vector<std::string> texts;
        for (const auto& p : sharedPhrases(cv, job)) {
            texts.push_back(p.text);
        }
        return texts;
    };
    EXPECT_EQ(
        shared("NVQ Level 2 Pharmacy Service Skills", "NVQ Level 3 in Pharmaceutical Science"),
        std::vector<std::string>{});
    EXPECT_EQ(shared("ECDL Level 2, 2018", "ECDL Level 2 or above"),
              std::vector<std::string>{"ECDL Level 2"});
    EXPECT_EQ(shared("German B1", "German B2 or above"), std::vector<std::string>{});
}
// Both texts contain "Assistant Site Manager" and "NHBC Pride in the Job". Shorter prefixes of
// those names must not be shared. std::count checks both that a phrase is absent and that "Power
// BI" appears exactly once.
TEST(PhraseMatch, SharesNoNameCutShort) {
    auto cv = readCv(normaliseText(
        "Dan Acker\nReading | dan@example.com\n\nCAREER\nAssistant Site Manager, Loddon "
        "Construction, 2013 - 2018\n- Ran snagging and handovers with NHBC Pride in the Job "
        "standards and Power BI reports\n",
        kMostCvBytes));
    auto job = readJob(normaliseText(
        "Senior Site Manager\nWessex Vale Homes\n\nYou will work with an Assistant Site Manager "
        "to NHBC Pride in the Job standards.\nRequirements\n- Power BI reporting\n",
        kMostJobBytes));
    std::vector<std::string> shared;
    for (const auto& p : sharedPhrases(cv, job)) {
        shared.push_back(p.text);
    }
    EXPECT_EQ(std::count(shared.begin(), shared.end(), "Assistant Site"), 0);
    EXPECT_EQ(std::count(shared.begin(), shared.end(), "NHBC Pride"), 0);
    EXPECT_EQ(std::count(shared.begin(), shared.end(), "Power BI"), 1);

    // A licence or a card is held, never experience.
    cv =
        readCv(normaliseText("Tom Wood\nLeeds | tom@example.com\n\nHolder of a D licence and "
                             "Driver CPC.\n\nExperience\nBus Driver, Aire Valley Coaches "
                             "(2019 - present)\n- Drove city routes with Ticketer machines\n",
                             kMostCvBytes));
    job =
        readJob(normaliseText("Bus Driver\nRedline Buses\n\nRequirements\n- D licence and "
                              "Driver CPC\n- Ticketer machines\n",
                              kMostJobBytes));
    shared.clear();
    for (const auto& p : sharedPhrases(cv, job)) {
        shared.push_back(p.text);
    }
    // Only "D licence" is asserted. What happens to "Driver CPC" or the ticket machines is left
    // open.
    EXPECT_EQ(std::count(shared.begin(), shared.end(), "D licence"), 0);
}

TEST(CommentsReader, KeepsFactsInTheFirstPersonAndNotesOut) {
    struct Case {
        const char* comments;
        std::vector<std::string> facts;
    };
    const std::vector<Case> cases = {
        {"Present teaching as a strength. Plain and confident.", {}},
        {"I completed the Level 3 certificate in May \xE2\x80\x94 please mention it.",
         {"I completed the Level 3 certificate in May."}},
        {"I did a course in Excel, it is not on my CV but please mention it since they say it is "
         "a plus.",
         {"I did a course in Excel."}},
        {"I've never been a room leader but I covered the toddler room lead for 3 months while "
         "she was off.",
         {"I covered the toddler room lead for 3 months."}},
        {"I'm 34 and I live 20 minutes from Grangemouth.", {"I live 20 minutes from Grangemouth."}},
        {"I'd rather not say I am 58.", {}},
        {"I passed Network+ last week actually. I passed Network+ last week.",
         {"I passed Network+ last week."}},
        {"Available from March.", {"I am available from March."}},
        {"I ran the chess club on placement, put that in.", {"I ran the chess club on placement."}},
        {"Also I'm available immediately and happy to relocate.",
         {"I am available immediately and happy to relocate."}},
        {"I passed IMI Level 3 EV last month so I'm Level 3 now, not only Level 2.",
         {"I passed IMI Level 3 EV last month."}},
        {"I have not done NGS library prep myself but I have helped with it twice.",
         {"I have helped with NGS library prep twice."}},
        {"They want 2 years. I supervised two social work students on placement in 2024.",
         {"I supervised two social work students on placement in 2024."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readComments(c.comments).facts, c.facts) << c.comments;
    }
    auto reading = readComments("Address it to the Deputy Director of Nursing, Mrs Ann O'Neill.");
    // The honorific and surname are kept, and the post in front of the name is dropped.
    EXPECT_EQ(reading.addressee, "Mrs Ann O'Neill");
    // Requests written as labels, a tone asked for by what it is not.
    // A post named by a word of it: "the warehouse job".
    EXPECT_EQ(readComments("Don't mention the warehouse job.").avoid,
              std::vector<std::string>{"the warehouse"});
    reading = readComments("sign off: Cheers\nCan you make it sound less formal?");
    // A "sign off:" label gives the sign-off with a comma added. "less formal" gives Tone::Warm.
    EXPECT_EQ(reading.signOff, "Cheers,");
    EXPECT_EQ(reading.tone, Tone::Warm);

    // A thing only pointed at is to be found in the CV, never stated.
    reading = readComments(
        "pls mention i trained 11 baristas and that we won the district scores thing.");
    // The lowercase "i" is capitalised in the fact. "we won the district scores thing" goes to
    // highlight with "thing" dropped, and is not a fact.
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I trained 11 baristas."});
    EXPECT_EQ(reading.highlight, std::vector<std::string>{"we won the district scores"});
}

TEST(CommentsReader, ReadsRequestsWithTheirAsides) {
    auto reading = readComments("Address it to the search committee like the ad says.");
    // The aside "like the ad says" is dropped and the addressee is put in title case.
    EXPECT_EQ(reading.addressee, "Search Committee");
    reading = readComments("Address it to Hiring Manager, not Rachel, she's just for chats.");
    // "not Rachel, she's just for chats" is dropped, and the first person named is kept.
    EXPECT_EQ(reading.addressee, "Hiring Manager");
    reading = readComments("Kind regards as the sign off.");
    EXPECT_EQ(reading.signOff, "Kind regards,");
    reading = readComments("I camp a lot. Mention it but don't overdo it.");
    // "Mention it but don't overdo it" keeps the fact and adds nothing to highlight.
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I camp a lot."});
    EXPECT_TRUE(reading.highlight.empty());
    reading = readComments("They say 30 engineers - mention that I already lead 14.");
    // "14" takes its noun, "engineers", from the ad's figure quoted before the dash.
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I already lead 14 engineers."});
    reading = readComments("I supervised two students on placement in 2024. It's 5 years now.");
    // Only the first fact is checked, so whether "It's 5 years now" adds a fact is left open.
    EXPECT_EQ(reading.facts.front(), "I supervised two students on placement in 2024.");
    reading = readComments(
        "I have no hospital experience so don't pretend I do, say I'm keen to build it.");
    // The "it" in "keen to build it" is resolved to "hospital experience", and the denial before
    // it is dropped.
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I am keen to build hospital experience."});
    reading = readComments("I passed CIPD Level 5 in March, it's done now.");
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I passed CIPD Level 5 in March."});
    // A fact the comments then ask to leave out is no fact.
    reading = readComments(
        "I'd bring some of my clients with me but don't say that. I can do Thursdays late.");
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I can do Thursdays late."});
    reading = readComments(
        "I left the practice in 2019 to care for my mother, she passed away "
        "last year. I'd rather not go into that. I can work Saturdays.");
    EXPECT_EQ(reading.facts, std::vector<std::string>{"I can work Saturdays."});
    reading = readComments("Don't mention Cut Above, I left on bad terms.");
    // The name after "Don't mention" goes to avoid in lowercase, with the reason after the comma
    // dropped.
    EXPECT_EQ(reading.avoid, std::vector<std::string>{"cut above"});
}

TEST(CommentsReader, LeavesOutOfTheCvWhatTheCommentsSayNotToMention) {
    // This CV has two posts, one at each employer, with achievements under both.
    auto cv = readCv(normaliseText(
        "Ann Lee\nBristol | ann@example.com\n\nExperience\nSenior Stylist, Loxley & Fox, "
        "Bristol (2020 - now)\n- Trained 4 apprentices through to their Level 2\n- Built a "
        "LibGuide on eviction law with 9,000 views\nStylist, Cut Above, Weston (2017 - 2020)\n- "
        "Built a client base of 150 regulars from scratch\n",
        kMostCvBytes));
    ASSERT_EQ(cv.positions.size(), 2U);
    // applyComments removes the post at the avoided employer and that post's achievement. "the
    // eviction guide" removes the achievement "Built a LibGuide on eviction law …", so avoid
    // matching is looser than an exact substring.
    applyComments(cv, readComments("Don't mention Cut Above, I left on bad terms. Don't mention "
                                   "the eviction guide."));
    ASSERT_EQ(cv.positions.size(), 1U);
    EXPECT_EQ(cv.positions[0].employer, "Loxley & Fox");
    ASSERT_EQ(cv.achievements.size(), 1U);
    EXPECT_EQ(cv.achievements[0].text, "Trained 4 apprentices through to their Level 2");
    // The remaining achievement points at index 0. Positions follow the shortened post list.
    EXPECT_EQ(cv.achievements[0].position, 0U);
}

TEST(CommentsReader, ReadsTheNameToSignWith) {
    struct Case {
        const char* comments;
        std::string signature;
        bool firstNameOnly;
        std::string signOff;
    };
    // "sign it just Jordan" sets signature but not the first-name flag. "Sign off 'Best, Sam'"
    // splits into sign-off "Best," and signature "Sam". "Just sign with my first name" sets only
    // the flag. No row yields a fact.
    const std::vector<Case> cases = {
        {"dont be cheesy!! sign it just Jordan", "Jordan", false, ""},
        {"Sign as Jo Hart please.", "Jo Hart", false, ""},
        {"Sign off 'Best, Sam'.", "Sam", false, "Best,"},
        {"Just sign with my first name.", "", true, ""},
        {"Sign off with Kind regards.", "", false, "Kind regards,"},
    };
    for (const auto& c : cases) {
        auto reading = readComments(c.comments);
        EXPECT_EQ(reading.signature, c.signature) << c.comments;
        EXPECT_EQ(reading.signFirstNameOnly, c.firstNameOnly) << c.comments;
        EXPECT_EQ(reading.signOff, c.signOff) << c.comments;
        EXPECT_TRUE(reading.facts.empty()) << c.comments;
    }
    auto cv = readCv("Jordan Ellis\nPortland, OR\n");
    // With the first-name flag set, applyComments cuts cv.name down to its first word.
    applyComments(cv, readComments("Sign with my first name."));
    EXPECT_EQ(cv.name, "Jordan");
}

// When the comments say a qualification is finished, its "(in progress)", "Working towards" or
// "(expected …)" wording is removed. "NVQ 3 in childcare" still matches "NVQ Level 3 in
// Childcare". A finish that names another course leaves the line as it was.
TEST(CommentsReader, TakesWhatTheCommentsSayIsDoneOffTheCv) {
    struct Case {
        const char* cvLine;
        const char* comments;
        const char* read;
    };
    const std::vector<Case> cases = {
        {"Certificate in Dental Radiography (in progress)",
         "My radiography certificate is finished now, I got it in April, so it's not \"in "
         "progress\" any more.",
         "Certificate in Dental Radiography"},
        {"Working towards NVQ Level 3 in Childcare", "I passed my NVQ 3 in childcare in May.",
         "NVQ Level 3 in Childcare"},
        {"CompTIA Network+ (expected June 2025)", "Network+ is done now, I passed last week.",
         "CompTIA Network+"},
        // Something else finished leaves the line as it is.
        {"Certificate in Dental Radiography (in progress)", "I finished my ILM course in March.",
         "Certificate in Dental Radiography (in progress)"},
    };
    for (const auto& c : cases) {
        // A second qualification follows this row's line, so only the front entry, the one the
        // comments touch, is checked.
        auto cv = readCv(normaliseText(std::string("Ann Lee\nLeeds | ann@example.com\n\n"
                                                   "Qualifications\n") +
                                           c.cvLine + "\nFirst Aid at Work (2021)\n",
                                       kMostCvBytes));
        applyComments(cv, readComments(c.comments));
        ASSERT_FALSE(cv.qualifications.empty()) << c.cvLine;
        EXPECT_EQ(cv.qualifications.front(), c.read) << c.comments;
    }
}

// This drives the same refusal through a running service over a raw connection. Both the CV and
// the ad in the prompt are German, and the comments are empty.
TEST(LetterService, AnswersACvNotInEnglishWith422AndTheReason) {
    service_testing::Service service;
    // Printing service.error() shows why the service failed to start.
    ASSERT_TRUE(service.ok()) << service.error();
    const std::string prompt =
        "CV: Jonas Brettschneider\nElektroniker mit fünf Jahren Erfahrung in der Installation "
        "von Ladesäulen und der Wartung von Anlagen für unsere Kunden.\nJob Description: Wir "
        "suchen einen Elektroniker für die Installation von Ladesäulen in Freiburg und "
        "Umgebung.\nComments: ";
    service_testing::RawConnection connection(service.port());
    connection.send(
        service_testing::post("/letter_request.php", service_testing::letterBody(prompt)));
    // The reply is checked for a value before reply-> is used below.
    auto reply = connection.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 422);
    // The body is compared as an exact string, so the key, key order and spacing are all fixed.
    // The message matches what notEnglishReason returned above.
    EXPECT_EQ(reply->body,
              R"({"error":"The built-in writer writes English only; connect a model with )"
              R"(--openai-url for letters in German."})");
}

}  // namespace
