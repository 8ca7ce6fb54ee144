#pragma once

// What the readers take from the raw texts for the planner beyond their own
// fields: the CV's addresses and labelled titles, the figures and language
// levels the comments state, and the words of the job description. The
// planner works from these and never goes back to a text.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace letter_writer {

struct CvProfile;
struct CommentsReading;
struct JobPosting;
struct StatedFigure;

// "internship" -> "intern", "testing" -> "test": the key two words share.
std::string stem(std::string_view key);
// The stems of a text's words that say something.
std::set<std::string> contentStems(std::string_view text);

// The counts a text gives: "6 years", "a team of 12 nurses" ({"12", "nurse"}).
std::vector<StatedFigure> figuresIn(std::string_view text);

void readCvAddresses(std::string_view cv, CvProfile& profile);
void readStatedFigures(std::string_view comments, CommentsReading& reading);
void readJobWords(std::string_view jobDescription, JobPosting& job);

}  // namespace letter_writer
