// Reading what a job description is for, and who a CV is from.

#include <gtest/gtest.h>

#include <letterpad/shell/job_heading.h>

namespace {

// One table row: the test name shown by gtest, the input text, and the role and employer
// jobHeading should find, where an empty string means none.
struct HeadingCase {
    const char* name;
    const char* jobDescription;
    const char* role;
    const char* employer;
};

class JobHeadings : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(JobHeadings, NameTheRoleAndTheEmployer) {
    const auto heading = shell::jobHeading(GetParam().jobDescription);
    EXPECT_EQ(heading.role, GetParam().role);
    EXPECT_EQ(heading.employer, GetParam().employer);
}

// Cases cover the role-at-employer form, a title whose dash part is dropped while a later About
// line names the employer, an en dash, a Markdown heading with a bold label, a title line alone, a
// long sentence that yields neither part, and whitespace only.
INSTANTIATE_TEST_SUITE_P(
    Texts, JobHeadings,
    ::testing::Values(
        HeadingCase{"At", "Senior Backend Engineer at Northwind Freight Labs\n\nAbout us",
                    "Senior Backend Engineer", "Northwind Freight Labs"},
        HeadingCase{"AboutLineNamesTheEmployer",
                    "Warehouse Manager - Coventry\n\nAbout Kestrel Logistics\nWe move things.",
                    "Warehouse Manager", "Kestrel Logistics"},
        HeadingCase{"Dash", "Barista – Crumb & Co\nWe bake.", "Barista", "Crumb & Co"},
        HeadingCase{"Markdown", "# Data Analyst\n\n**Company:** Lumo Analytics\n", "Data Analyst",
                    "Lumo Analytics"},
        HeadingCase{"TitleOnly", "Staff Nurse\n\nWe are looking for...", "Staff Nurse", ""},
        HeadingCase{"Sentence",
                    "We are looking for a friendly and motivated person to join our growing team "
                    "of engineers in the heart of the city, working on many things.",
                    "", ""},
        HeadingCase{"Empty", "  \n\n", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File names join the non-empty parts with en dashes and turn colons and slashes into hyphens.
// letterOpening skips leading blank lines and the salutation line, but a salutation standing alone
// is returned as it is.
TEST(JobHeading, NamesAFileAndAHistoryEntry) {
    EXPECT_EQ(shell::suggestedLetterFileName({"Data Analyst", "Lumo: Analytics/Oy"}),
              "Cover letter – Data Analyst – Lumo- Analytics-Oy");
    EXPECT_EQ(shell::suggestedLetterFileName({"", "Crumb"}), "Cover letter – Crumb");
    EXPECT_EQ(shell::suggestedLetterFileName({}), "Cover letter");
    EXPECT_EQ(shell::describe({"Baker", "Crumb"}), "Baker at Crumb");
    EXPECT_EQ(shell::describe({"", "Crumb"}), "Crumb");
    EXPECT_EQ(shell::letterOpening("\nDear Crumb,\n\nI bake bread at dawn.\n"),
              "I bake bread at dawn.");
    EXPECT_EQ(shell::letterOpening("Dear Crumb,"), "Dear Crumb,");
    EXPECT_EQ(shell::letterOpening(""), "");
}

// In the second CV the Markdown hash is dropped, and the job title and profile link lines are left
// out while the address, phone and email lines are kept. In the first CV the single combined
// contact line is kept whole.
TEST(SenderLines, AreTheNameAndTheContactLinesOfTheCvsOpeningBlock) {
    EXPECT_EQ(shell::senderLines("Marta Ilveskold\nBackend Engineer · Tampere · "
                                 "marta@example.org · +358 40 555 0192\n\nSummary\nBackend..."),
              (std::vector<std::string>{
                  "Marta Ilveskold",
                  "Backend Engineer · Tampere · marta@example.org · +358 40 555 0192"}));
    EXPECT_EQ(shell::senderLines("# JANE DOE\nSoftware Engineer\n12 High Street, Leeds\n"
                                 "07700 900123\njane@example.com\nlinkedin.com/in/jane\n\nProfile"),
              (std::vector<std::string>{"JANE DOE", "12 High Street, Leeds", "07700 900123",
                                        "jane@example.com"}));
    EXPECT_TRUE(shell::senderLines("").empty());
}

}  // namespace
