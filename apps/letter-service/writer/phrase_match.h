#pragma once

// The requirements a CV evidences, phrase against phrase: "Power BI",
// "wound care" and "REST APIs" match whole, in the job description's own
// case; places, employers, headings and common words never count.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cv_reader.h"
#include "job_reader.h"
#include "text_scan.h"

namespace letter_writer {

struct SharedPhrase {
    std::string text;               // as the job description writes it
    std::vector<std::string> keys;  // normalised words
    int weight = 0;
    std::size_t jobLine = 0;  // the first job line that asks for it
    // Every line that names it only welcomes it ("Solar PV a plus").
    bool welcomeOnly = true;
};

// Best first.
std::vector<SharedPhrase> sharedPhrases(const CvProfile& cv, const JobPosting& job);

// Whether `text` holds the phrase, word for word (normalised).
bool mentions(std::string_view text, const SharedPhrase& phrase);
// The same for a text already split into words.
bool mentions(const std::vector<Word>& words, const SharedPhrase& phrase);

}  // namespace letter_writer
