#pragma once

// Words a letter's plan: each planned sentence from a template with slots,
// with the small grammar it needs (articles, lists of noun phrases, the
// employer as "you", the applicant as "I"). Text once written is never
// edited; what to leave out is the planner's to decide.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cv_reader.h"
#include "planner.h"

namespace letter_writer {

// One planned sentence in words.
std::string realise(const plan::Item& item);
// Paragraphs in words, parted by blank lines; empty ones left out.
std::string realise(const std::vector<plan::Paragraph>& paragraphs);
// The whole letter, signed.
std::string realise(const LetterPlan& plan);
// How many words the paragraphs come to.
std::size_t wordsIn(const std::vector<plan::Paragraph>& paragraphs);

// Whether the example's lead says "also" ("There, I also ..."): the next
// sentence does not say it again.
bool saysAlso(const plan::Example& example);
// "the University of Nottingham", "Harbour Bank".
std::string withArticle(std::string_view organisation);
// "Ms. Aoife Byrne" is greeted as "Ms. Byrne"; a name without a title whole.
std::string greetingName(std::string_view addressee);
// An achievement line ready to follow "I ": "Led the move ..." -> "led the
// move ...", "Promoted to AE" -> "was promoted to AE".
std::string firstPersonPredicate(const Achievement& achievement);

}  // namespace letter_writer
