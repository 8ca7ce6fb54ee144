#include "letter_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using letter_service::splitPrompt;
using letter_service::writeLetter;

const std::string kInstruction =
    "You are an AI assistant tasked with writing a cover letter. Based on the following CV and "
    "job description, generate a cover letter that highlights relevant experiences and skills "
    "for the job.\nCV: ";

std::string prompt(const std::string& cv, const std::string& jd, const std::string& comments) {
    return kInstruction + cv + "\nJob Description: " + jd + "\nComments: " + comments;
}

TEST(SplitPrompt, FindsTheThreeSections) {
    struct Case {
        const char* name;
        std::string prompt;
        std::string cv, jd, comments;
    };
    const std::vector<Case> cases = {
        {"app prompt", prompt("my cv", "the job", "notes"), "my cv", "the job", "notes"},
        {"all empty", prompt("", "", ""), "", "", ""},
        {"multi-line sections", prompt("a\nb\n", "c\n\nd", "e\nf"), "a\nb\n", "c\n\nd", "e\nf"},
        {"comments marker inside the job", prompt("cv", "x\nComments: y", "z"), "cv",
         "x\nComments: y", "z"},
        {"other instruction", "Write a letter.\nCV: cv\nJob Description: jd\nComments: c", "cv",
         "jd", "c"},
        {"no markers", "just some text", "just some text", "", ""},
        {"no comments", kInstruction + "cv\nJob Description: jd", "cv", "jd", ""},
    };
    for (const auto& c : cases) {
        auto sections = splitPrompt(c.prompt);
        EXPECT_EQ(sections.cv, c.cv) << c.name;
        EXPECT_EQ(sections.jobDescription, c.jd) << c.name;
        EXPECT_EQ(sections.comments, c.comments) << c.name;
    }
}

TEST(WriteLetter, TiesTheCvToTheJobAndKeepsTheApplicantsNotes) {
    const std::string cv =
        "Ada Quillfeather\n"
        "Data engineer with 5 years of experience.\n"
        "- Built streaming pipelines in Rust and Kafka for 40 hospitals.\n"
        "- Ran the on-call rotation.\n";
    const std::string jd =
        "Job title: Data Platform Engineer\n"
        "Company: Brightwater Health\n"
        "You will run our Kafka clusters and write services in Rust.\n";
    const std::string comments = "I am free from June. Please keep it short.";
    EXPECT_EQ(writeLetter(prompt(cv, jd, comments), 750),
              "Dear Brightwater Health Hiring Team,\n\n"
              "I am writing to apply for the Data Platform Engineer position at Brightwater "
              "Health. With 5 years of professional experience, I am confident that I can "
              "contribute from the first day.\n\n"
              "My experience with Kafka and Rust matches what you are looking for. In my recent "
              "work I built streaming pipelines in Rust and Kafka for 40 hospitals. I enjoy "
              "applying this experience to new problems and would bring the same care and "
              "commitment to your team.\n\n"
              "In addition, I am free from June.\n\n"
              "Thank you for considering my application. I would welcome the opportunity to "
              "discuss how I can support Brightwater Health.\n\n"
              "Sincerely,\n"
              "Ada Quillfeather");
}

TEST(WriteLetter, StaysWellFormedWithEmptySections) {
    EXPECT_EQ(writeLetter(prompt("", "", "  \n "), 750),
              "Dear Hiring Manager,\n\n"
              "I am writing to apply for the position you advertised. I am confident that my "
              "background makes me a strong fit for this role.\n\n"
              "My experience has prepared me well for the responsibilities you describe, and I "
              "learn new tools and domains quickly. I would bring care, curiosity and commitment "
              "to your team.\n\n"
              "Thank you for considering my application. I would welcome the opportunity to "
              "discuss how I can support your team.\n\n"
              "Sincerely,\n"
              "The Applicant");
}

TEST(WriteLetter, IsDeterministicAndKeepsTheTokenBudget) {
    auto p = prompt("Lee Park\nBuilt C++ tools.", "C++ developer at Ocelot", "");
    EXPECT_EQ(writeLetter(p, 750), writeLetter(p, 750));
    // Three words for every four tokens, at least one word.
    EXPECT_EQ(writeLetter(p, 4), "Dear Ocelot Hiring");
    EXPECT_EQ(writeLetter(p, 1), "Dear");
    EXPECT_EQ(writeLetter(p, 0), "Dear");
}

TEST(WriteLetter, KeepsNonAsciiTextIntact) {
    auto letter = writeLetter(
        prompt("Zoë Ångström\nDesigned Ørsted’s grid tools.", "Grid analyst at Énergie Nord", ""),
        750);
    EXPECT_NE(letter.find("Dear Énergie Nord Hiring Team,"), std::string::npos);
    EXPECT_TRUE(letter.ends_with("Sincerely,\nZoë Ångström"));
}

}  // namespace

namespace {

TEST(WriteLetter, TakesAnOpeningSentenceForNoTitle) {
    auto letter =
        writeLetter(prompt("Ada Quill\nC++ engineer.", "Acme seeks a C++ engineer.", ""), 750);
    EXPECT_NE(letter.find("apply for the position you advertised"), std::string::npos) << letter;
    auto titled =
        writeLetter(prompt("Ada Quill", "Senior C++ Engineer\nAcme builds robots.", ""), 750);
    EXPECT_NE(titled.find("apply for the Senior C++ Engineer position"), std::string::npos)
        << titled;
}

}  // namespace
