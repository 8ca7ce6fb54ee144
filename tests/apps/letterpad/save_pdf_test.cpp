// "Save as PDF…": the letter laid out on the locale's paper, read back with
// a PDF reader as a person's viewer would.

#include <gtest/gtest.h>

#include <poppler-document.h>
#include <poppler-page.h>
#include <QLocale>
#include <QPageSize>
#include <memory>
#include <string>

#include "desktop_fixture.h"
#include "presentations.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::letterPaper;
using letterpad::desktop::writeLetterPdf;

// Pairs a locale name with the paper size expected for it. The North American locales listed map
// to Letter and the European ones to A4.
struct PaperCase {
    const char* locale;
    QPageSize::PageSizeId paper;
};

void PrintTo(const PaperCase& c, std::ostream* os) {
    *os << c.locale;
}

class Paper : public ::testing::TestWithParam<PaperCase> {};

TEST_P(Paper, FollowsTheLocale) {
    EXPECT_EQ(letterPaper(QLocale(GetParam().locale)).id(), GetParam().paper);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Paper,
    ::testing::Values(PaperCase{"en_US", QPageSize::Letter}, PaperCase{"en_CA", QPageSize::Letter},
                      PaperCase{"es_MX", QPageSize::Letter}, PaperCase{"en_GB", QPageSize::A4},
                      PaperCase{"de_DE", QPageSize::A4}, PaperCase{"fr_FR", QPageSize::A4}),
    [](const auto& info) { return std::string(info.param.locale); });

// Converts the page text to UTF-8 bytes so plain std::string searches work on it.
std::string pageText(poppler::page& page) {
    const auto bytes = page.text().to_utf8();
    return {bytes.begin(), bytes.end()};
}

// Ninety paragraph lines make the letter too long for one page. Each page must be A4, 595.3 by
// 841.9 points (210 by 297 mm at 72 points per inch).
TEST(SaveAsPdf, WritesTheWholeLetterOnA4AcrossPages) {
    TempDir dir;
    std::string letter = "Dear Babbage Ltd Hiring Team,\n\n";
    for (int i = 1; i <= 90; ++i) {
        letter += "Paragraph " + std::to_string(i) + " tells of the engine.\n";
    }
    letter += "\nYours faithfully,\nAda Lovelace";
    const auto path = dir.path() / "Cover letter.pdf";
    ASSERT_EQ(writeLetterPdf(letter, QString::fromStdString(path.string()), QLocale("en_GB")),
              std::nullopt);

    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path.string()));
    ASSERT_NE(pdf, nullptr);
    ASSERT_GE(pdf->pages(), 2) << "a long letter goes on to a second page";
    std::string all;
    // All pages' text is joined, so each line is found whichever page it landed on.
    for (int i = 0; i < pdf->pages(); ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        ASSERT_NE(page, nullptr);
        const auto box = page->page_rect();
        EXPECT_NEAR(box.width(), 595.3, 1) << "A4 in points";
        EXPECT_NEAR(box.height(), 841.9, 1);
        all += pageText(*page);
    }
    EXPECT_NE(all.find("Dear Babbage Ltd Hiring Team,"), std::string::npos);
    for (int i = 1; i <= 90; ++i) {
        const std::string line = "Paragraph " + std::to_string(i) + " tells of the engine.";
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
    EXPECT_NE(all.find("Ada Lovelace"), std::string::npos);
}

TEST(SaveAsPdf, UsesLetterPaperInTheUnitedStates) {
    TempDir dir;
    const auto path = dir.path() / "letter.pdf";
    ASSERT_EQ(writeLetterPdf("Dear team,", QString::fromStdString(path.string()), QLocale("en_US")),
              std::nullopt);
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path.string()));
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(pdf->pages(), 1);
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    // US Letter is 8.5 by 11 inches, that is 612 by 792 points.
    EXPECT_NEAR(page->page_rect().width(), 612, 1);
    EXPECT_NEAR(page->page_rect().height(), 792, 1);
    EXPECT_NE(pageText(*page).find("Dear team,"), std::string::npos);
}

TEST(SaveAsPdf, AnUnwritablePlaceIsReportedAndLeavesNothing) {
    TempDir dir;
    // The "missing" folder is never created, so the write must fail. The result is an optional
    // message, with nullopt meaning success.
    const auto path = dir.path() / "missing" / "letter.pdf";
    const auto failure =
        writeLetterPdf("Dear team,", QString::fromStdString(path.string()), QLocale("en_GB"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace desktop_testing
