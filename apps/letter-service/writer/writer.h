#pragma once

// The reference service's own letter writer: deterministic and offline (no
// model, no network). It reads the CV, the job description and the
// comments, matches what the job asks for against what the CV shows, and
// writes a letter of 250 to 400 words (shorter when the comments ask) that
// names the role and the employer, backs the match with the candidate's
// strongest measured results, carries the facts the comments give and is
// signed with the name as the CV writes it. The same inputs always give
// the same letter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace letter_writer {

// Fewer words than this is not a CV or a job description to write from.
inline constexpr std::size_t kFewestWords = 5;

// What is missing for a letter ("The CV is empty."), or nothing when both
// texts are there.
std::optional<std::string> missingInput(std::string_view cv, std::string_view jobDescription);

struct LetterLength {
    std::size_t fewestWords = 250;  // reached when the inputs give enough to say
    std::size_t mostWords = 400;
};

// The letter, or the best it can do with thin inputs. Call missingInput
// first: with a missing input the letter says little.
std::string writeLetter(std::string_view cv, std::string_view jobDescription,
                        std::string_view comments, LetterLength length = {});

}  // namespace letter_writer
