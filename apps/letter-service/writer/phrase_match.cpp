#include "phrase_match.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

constexpr std::size_t kLongestPhrase = 4;

// Runs of words that may form a phrase: no punctuation between them and no
// function word inside.
std::vector<std::vector<Word>> runsOf(std::string_view text) {
    std::vector<std::vector<Word>> runs;
    std::vector<Word> run;
    auto flush = [&] {
        if (!run.empty()) {
            runs.push_back(std::move(run));
            run.clear();
        }
    };
    std::size_t last = 0;
    for (auto& word : wordsOf(text)) {
        auto gap = text.substr(last, word.offset - last);
        bool broken = gap.find_first_not_of(' ') != std::string_view::npos;
        if (broken) {
            flush();
        }
        last = word.end;
        if (isFunctionWord(word.key)) {
            flush();
            continue;
        }
        run.push_back(std::move(word));
    }
    flush();
    return runs;
}

std::string joinKeys(const std::vector<Word>& words, std::size_t from, std::size_t count) {
    std::string key;
    for (std::size_t k = from; k < from + count; ++k) {
        if (k > from) {
            key.push_back(' ');
        }
        key += words[k].key;
    }
    return key;
}

// "PostgreSQL", "iPhone"; not "25C", which is an amount.
bool hasInnerCapital(std::string_view word) {
    return word.size() > 1 && !isDigit(word[0]) &&
           std::any_of(word.begin() + 1, word.end(), isUpperAscii);
}

// A single word counts only when it is written like the name of a thing
// ("PostgreSQL", "SQL", "C++", "Kubernetes" mid-sentence) or is a specific
// technical noun ("partitioning", "phlebotomy").
bool isTermLike(const Word& word, std::string_view line, const CvProfile& cv) {
    auto text = word.text;
    if (text.size() < 2) {
        return false;
    }
    if (cv.skillWords.contains(word.key)) {
        return true;
    }
    // "ISO 20022", "S3", "C++17" name things; "25C" and "3x" are amounts.
    if (hasDigit(text) && !std::all_of(text.begin(), text.end(), isDigit) && !isDigit(text[0])) {
        return true;
    }
    // "II" of "Occupational Therapist II", "IV": a grade, not a skill.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return c == 'I' || c == 'V' || c == 'X'; })) {
        return false;
    }
    // "U.S.", "UK": a country, not a skill.
    for (std::string_view country : {"US", "U.S", "U.S.", "UK", "U.K", "USA", "EU", "NI", "ROI"}) {
        if (text == country) {
            return false;
        }
    }
    // "25C" is a temperature, not a name.
    if (text.find_first_of("+#") != std::string_view::npos || hasInnerCapital(text) ||
        (allCapitals(text) && text.size() <= 6 && !isDigit(text[0]))) {
        return true;
    }
    // An ordinary capitalised word ("Yorkshire", "Leeds") is as likely a
    // place as a skill: only one the CV lists among its skills counts, and
    // that is settled above.
    (void)line;
    // A lone lower-case word ("decisions") is only a skill where the CV lists it.
    return false;
}

// "3", "B2", "IV": a level or grade written after what it grades.
bool isGrade(std::string_view word) {
    if (!word.empty() && word.size() <= 2 && std::all_of(word.begin(), word.end(), isDigit)) {
        return true;
    }
    static const std::set<std::string_view> kGrades = {"A1", "A2", "B1",  "B2", "C1",
                                                       "C2", "II", "III", "IV", "V"};
    return kGrades.contains(word);
}

bool isScale(std::string_view key) {
    return key == "level" || key == "grade" || key == "class" || key == "band" ||
           key == "category" || key == "cat" || key == "stage" || key == "tier";
}
// "Assistant Site" of "Assistant Site Manager", "Construction Site" of
// "Construction Site Management": a run of capitalised words that every text
// goes on after is a name cut short.
bool cutShort(std::string_view phrase, const std::vector<std::string_view>& texts) {
    auto words = wordsOf(phrase);
    if (words.size() < 2 || !std::all_of(words.begin(), words.end(), [](const Word& w) {
            return isUpperAscii(w.text.front()) || isDigit(w.text.front());
        })) {
        return false;
    }
    bool seen = false;
    for (auto text : texts) {
        for (auto at = text.find(phrase); at != std::string_view::npos;
             at = text.find(phrase, at + 1)) {
            seen = true;
            auto after = at + phrase.size();
            // A line's end may be a PDF's wrap: the next line's capital goes on.
            bool goesOn = after + 1 < text.size() && (text[after] == ' ' || text[after] == '\n') &&
                          isUpperAscii(text[after + 1]);
            // "NHBC Pride" of "NHBC Pride in the Job Quality Award".
            for (std::string_view link : {" in the ", " of the ", " for the ", " in ", " of "}) {
                goesOn = goesOn || (text.substr(after).starts_with(link) &&
                                    after + link.size() < text.size() &&
                                    isUpperAscii(text[after + link.size()]));
            }
            if (!goesOn) {
                return false;
            }
        }
    }
    return seen;
}

// "CSCS" of "CSCS Blue Skilled Worker card", "ADR" of "ADR tanker card": a
// scheme the texts only name with the card or licence it gives is held.
bool onlyNamesAHolding(std::string_view term, const std::vector<std::string_view>& texts,
                       const std::vector<std::vector<Word>>& textWords) {
    bool seen = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const auto text = texts[t];
        const auto& words = textWords[t];
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (words[k].text != term) {
                continue;
            }
            seen = true;
            bool held = false;
            for (std::size_t j = k + 1; j < words.size() && j <= k + 4 && !held; ++j) {
                static const std::set<std::string, std::less<>> kHeld = {
                    "card",   "cards",   "licence",     "license",
                    "ticket", "tickets", "certificate", "registration"};
                held = kHeld.contains(words[j].key);
                if (text.substr(words[j - 1].end, words[j].offset - words[j - 1].end)
                        .find_first_of(",.;") != std::string_view::npos) {
                    break;
                }
            }
            if (!held) {
                return false;
            }
        }
    }
    return seen;
}

}  // namespace

bool mentions(std::string_view text, const SharedPhrase& phrase) {
    return mentions(wordsOf(text), phrase);
}

bool mentions(const std::vector<Word>& words, const SharedPhrase& phrase) {
    if (phrase.keys.empty() || words.size() < phrase.keys.size()) {
        return false;
    }
    for (std::size_t i = 0; i + phrase.keys.size() <= words.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < phrase.keys.size() && all; ++k) {
            all = words[i + k].key == phrase.keys[k];
        }
        if (all) {
            return true;
        }
    }
    return false;
}

std::vector<SharedPhrase> sharedPhrases(const CvProfile& cv, const JobPosting& job) {
    std::unordered_set<std::string> cvGrams;
    for (const auto& line : linesOf(cv.body)) {
        for (const auto& run : runsOf(line)) {
            for (std::size_t i = 0; i < run.size(); ++i) {
                for (std::size_t n = 1; n <= kLongestPhrase && i + n <= run.size(); ++n) {
                    cvGrams.insert(joinKeys(run, i, n));
                }
            }
        }
    }
    auto notSkill = [&](const std::string& key) {
        return cv.notSkills.contains(key) || job.notSkills.contains(key) || isCredential(key) ||
               isLanguageName(key) || isMonthOrDay(key) || isNumberWord(key);
    };

    std::set<std::string, std::less<>> roleKeys;
    for (const auto& w : wordsOf(job.role)) {
        roleKeys.insert(w.key);
    }
    std::vector<std::string_view> texts = {cv.body};
    for (const auto& line : job.lines) {
        texts.emplace_back(line.text);
    }
    std::vector<std::vector<Word>> textWords;  // of `texts`, read when first needed
    std::map<std::string, SharedPhrase> found;
    std::vector<std::string> order;
    for (std::size_t lineIndex = 0; lineIndex < job.lines.size(); ++lineIndex) {
        const auto& line = job.lines[lineIndex];
        for (const auto& run : runsOf(line.text)) {
            std::size_t i = 0;
            while (i < run.size()) {
                std::size_t taken = 0;
                for (std::size_t n = std::min(kLongestPhrase, run.size() - i); n >= 1; --n) {
                    const auto& first = run[i];
                    const auto& last = run[i + n - 1];
                    // "Registered nurse" names a job, not a skill.
                    if (isCommonWord(first.key) || isCommonWord(last.key) || notSkill(first.key) ||
                        notSkill(last.key) || isTitleWord(last.key)) {
                        continue;
                    }
                    // "Senior Backend" is the job's title, not a skill.
                    bool allTitle = true;
                    for (std::size_t k = i; k < i + n && allTitle; ++k) {
                        allTitle = roleKeys.contains(run[k].key);
                    }
                    if (allTitle) {
                        continue;
                    }
                    auto key = joinKeys(run, i, n);
                    // "NVQ Level 3" is not the CV's "NVQ Level 2": a number
                    // or level after the phrase is part of what is asked.
                    // "NVQ Level 3", "Category C+E": the grade may follow
                    // the word that names the scale.
                    std::size_t graded = 0;
                    if (i + n < run.size() && isGrade(run[i + n].text)) {
                        graded = 1;
                    } else if (i + n + 1 < run.size() && isScale(run[i + n].key) &&
                               isGrade(run[i + n + 1].text)) {
                        graded = 2;
                    }
                    for (std::size_t k = 0; k < graded; ++k) {
                        key += ' ';
                        key += run[i + n + k].key;
                    }
                    if (!cvGrams.contains(key)) {
                        continue;
                    }
                    // "move money": a verb and its object is no noun phrase;
                    // "Intensive Care Unit" is a part of an employer.
                    static const std::set<std::string, std::less<>> alsoNouns = {
                        "care",  "test",     "design",  "research", "process", "report",
                        "model", "forecast", "audit",   "plan",     "support", "work",
                        "close", "edit",     "present", "ship",     "help",    "partner",
                        "chair", "drive",    "run",     "train",    "serve",   "lead"};
                    if (n > 1 && isActionVerb(first.key) && !isPastTense(first.key) &&
                        !first.text.ends_with("ing") && !alsoNouns.contains(first.key)) {
                        continue;
                    }
                    if (lexicon::findIn(
                            lexicon::WordClass::UnitMarker,
                            lowerText(line.text.substr(first.offset, last.end - first.offset)))) {
                        continue;
                    }
                    // "D licence", "CSCS card", "Food Hygiene Level 3": held,
                    // never experience.
                    bool held = last.key == "card" || last.key == "cards" || last.key == "ticket" ||
                                last.key == "licences" || last.key == "licenses" ||
                                last.key == "certificates";
                    for (std::size_t k = i; k < i + n && !held; ++k) {
                        held = lexicon::has(lexicon::WordClass::QualificationWord, run[k].key);
                    }
                    if (held) {
                        continue;
                    }
                    if (n == 1 && !isTermLike(first, line.text, cv)) {
                        continue;
                    }
                    if (n == 1 && graded == 0) {
                        if (textWords.empty()) {
                            for (auto text : texts) {
                                textWords.push_back(wordsOf(text));
                            }
                        }
                        if (onlyNamesAHolding(first.text, texts, textWords)) {
                            continue;
                        }
                    }
                    if (cutShort(line.text.substr(first.offset, last.end - first.offset), texts)) {
                        continue;
                    }
                    auto [it, inserted] = found.try_emplace(key);
                    auto& phrase = it->second;
                    if (inserted) {
                        const auto end = graded > 0 ? run[i + n + graded - 1].end : last.end;
                        phrase.text = line.text.substr(first.offset, end - first.offset);
                        // "Multi-drop deliveries" opening a list line is said
                        // mid-sentence as "multi-drop deliveries".
                        if (first.offset == 0 && isUpperAscii(phrase.text[0]) &&
                            !writtenAsName(first.text, job.body + cv.body)) {
                            phrase.text[0] = static_cast<char>(phrase.text[0] - 'A' + 'a');
                        }
                        for (std::size_t k = i; k < i + n + graded; ++k) {
                            phrase.keys.push_back(run[k].key);
                        }
                        phrase.jobLine = lineIndex;
                        phrase.weight = static_cast<int>(n) * 2;
                        order.push_back(key);
                    }
                    phrase.welcomeOnly = phrase.welcomeOnly && line.welcome;
                    phrase.weight += line.kind == JobLineKind::Requirement ? 3
                                     : line.kind == JobLineKind::Duty      ? 2
                                                                           : 1;
                    taken = n + graded;
                    break;
                }
                i += std::max<std::size_t>(taken, 1);
            }
        }
    }
    std::vector<SharedPhrase> phrases;
    for (const auto& key : order) {
        // "PostgreSQL" inside "PostgreSQL query tuning" is said already.
        bool inside = std::any_of(order.begin(), order.end(), [&](const std::string& other) {
            return other.size() > key.size() &&
                   (" " + other + " ").find(" " + key + " ") != std::string::npos;
        });
        if (!inside) {
            phrases.push_back(found[key]);
        }
    }
    std::stable_sort(
        phrases.begin(), phrases.end(),
        [](const SharedPhrase& a, const SharedPhrase& b) { return a.weight > b.weight; });
    return phrases;
}

}  // namespace letter_writer
