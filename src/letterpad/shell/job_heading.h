#pragma once

// What a job description says it is for: the role and the employer, read
// from its first lines ("Senior Backend Engineer at Northwind Freight
// Labs", "Barista - Crumb & Co", "About Crumb & Co"). Used to name a
// letter in the history, in the window's title and in a saved file's name.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct JobHeading {
    std::string role;      // empty when the text does not say
    std::string employer;  // empty when the text does not say
    friend bool operator==(const JobHeading&, const JobHeading&) = default;
};

JobHeading jobHeading(std::string_view jobDescription);

// "ROLE at EMPLOYER", "ROLE", "EMPLOYER" or empty.
std::string describe(const JobHeading& heading);

// The first line of a letter that says more than a greeting ("Dear ..."),
// else its first line; empty for an empty letter.
std::string letterOpening(std::string_view letter);

// "Cover letter – ROLE – EMPLOYER" (the parts known), with the characters
// a file name cannot hold replaced; no extension.
std::string suggestedLetterFileName(const JobHeading& heading);

// The applicant's name and contact lines, as the CV's first lines give
// them: its first line, then the lines of its opening block that hold an
// address, a telephone number, a link or a place (at most three).
std::vector<std::string> senderLines(std::string_view cv);

}  // namespace shell
