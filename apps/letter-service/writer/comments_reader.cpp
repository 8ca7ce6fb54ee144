#include "comments_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "extra_readings.h"
#include "job_reader.h"
#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

// Openers that make a clause a request; they go before the verb is read.
constexpr std::array<std::string_view, 27> kPolitePrefixes = {"please ",
                                                              "pls ",
                                                              "plz ",
                                                              "also ",
                                                              "and ",
                                                              "can you ",
                                                              "could you ",
                                                              "would you ",
                                                              "kindly ",
                                                              "i'd like you to ",
                                                              "i would like you to ",
                                                              "i want you to ",
                                                              "make sure to ",
                                                              "make sure you ",
                                                              "be sure to ",
                                                              "try to ",
                                                              "you should ",
                                                              "you could ",
                                                              "then ",
                                                              "just ",
                                                              "definitely ",
                                                              "maybe ",
                                                              "i'd like to ",
                                                              "i would like to ",
                                                              "i want to ",
                                                              "can we ",
                                                              "let's "};

std::string stripPrefixes(std::string_view lower, std::size_t& cut) {
    std::string text(lower);
    bool again = true;
    while (again) {
        again = false;
        for (auto prefix : kPolitePrefixes) {
            if (text.starts_with(prefix)) {
                text = text.substr(prefix.size());
                cut += prefix.size();
                again = true;
            }
        }
    }
    return text;
}

// Splits "keep it warm, and mention the latency work" into its requests.
// What may follow "don't" in a request about the letter: "don't mention
// my age", "don't make it long".
bool opensLetterRequest(std::string_view lower) {
    for (std::string_view verb :
         {"mention", "talk",  "include", "say",    "use",    "bring", "make",    "write",
          "add",     "sound", "be ",     "list",   "name",   "go ",   "put",     "start",
          "open",    "lead",  "exceed",  "repeat", "overdo", "sign",  "address", "refer"}) {
        if (lower.starts_with(verb)) {
            return true;
        }
    }
    return false;
}

// "Kind regards" -> "Kind regards,": a closing the letter can end with.
std::string valedictionOf(std::string_view text) {
    auto plain = std::string(trim(text));
    while (!plain.empty() && (plain.back() == '.' || plain.back() == ',' || plain.back() == '!' ||
                              plain.back() == '"' || plain.back() == '\'')) {
        plain.pop_back();
    }
    while (!plain.empty() && (plain.front() == '"' || plain.front() == '\'')) {
        plain.erase(0, 1);
    }
    auto lower = lowerAscii(plain);
    for (std::string_view known :
         {"kind regards", "best regards", "warm regards", "warmest regards", "regards",
          "best wishes", "with best wishes", "yours sincerely", "yours faithfully", "sincerely",
          "yours truly", "many thanks", "with thanks", "thank you", "all the best", "respectfully",
          "with gratitude", "cheers"}) {
        if (lower == known) {
            plain[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(plain[0])));
            return plain + ",";
        }
    }
    return {};
}

// "my portfolio: https://example.com/jo" -> "My portfolio is at
// https://example.com/jo.": a link is given, not drawn attention to.
std::string linkFact(std::string_view topic) {
    auto lower = lowerAscii(topic);
    auto at = lower.find("https://");
    at = std::min(at, lower.find("http://"));
    at = std::min(at, lower.find("www."));
    if (at == std::string::npos) {
        return {};
    }
    auto end = topic.find(' ', at);
    auto link =
        std::string(topic.substr(at, end == std::string_view::npos ? topic.npos : end - at));
    while (!link.empty() && (link.back() == '.' || link.back() == ',' || link.back() == ')')) {
        link.pop_back();
    }
    auto what = std::string(trim(topic.substr(0, at)));
    while (!what.empty() && (what.back() == ':' || what.back() == '-' || what.back() == ' ')) {
        what.pop_back();
    }
    for (std::string_view tail : {" at", " on", " is"}) {
        if (lowerAscii(what).ends_with(tail)) {
            what.resize(what.size() - tail.size());
        }
    }
    if (what.empty()) {
        return "More of my work is at " + link + ".";
    }
    what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    return what + " is at " + link + ".";
}

// What a link is asked for: "portfolio", "github", ...; empty for none.
std::string_view linkKindIn(std::string_view lower) {
    for (std::string_view kind : {"portfolio", "github", "gitlab", "linkedin", "website", "site",
                                  "blog", "behance", "dribbble"}) {
        if (lower.find(kind) != std::string_view::npos) {
            return kind;
        }
    }
    return {};
}

// "Mention my GitHub": a thing the CV gives the address of, asked for by
// name. The letter gives its address when the CV has one.
void askLinkByName(std::string_view topic, CommentsReading& reading) {
    auto lower = lowerAscii(topic);
    if (wordCount(topic) <= 4 && linkFact(topic).empty()) {
        if (auto kind = linkKindIn(lower); !kind.empty()) {
            reading.links.emplace_back(kind);
        }
    }
}

// Openings of a request to the writer.
bool opensRequest(std::string_view lower) {
    for (std::string_view opener :
         {"please ",     "can you ",    "could you ", "would you ", "make sure ", "mention ",
          "highlight ",  "emphasi",     "focus ",     "lead with ", "keep ",      "don't ",
          "do not ",     "address it ", "say ",       "add ",       "include ",   "tell them ",
          "sign off ",   "use a ",      "make it ",   "avoid ",     "stress ",    "open with ",
          "start with ", "link "}) {
        if (lower.starts_with(opener)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> clausesOf(std::string_view sentence) {
    std::vector<std::string> clauses;
    std::string text(sentence);
    std::size_t start = 0;
    auto lower = lowerAscii(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t skip = 0;
        // "This is my first job, so please stress the internship": the part
        // before "so" is the reason for the request, said to the writer and
        // not to the employer; kept only when it is about the applicant ("I
        // live in Leeds, so ...").
        for (std::string_view so : {", so ", " so "}) {
            if (lower.compare(i, so.size(), so) == 0 &&
                opensRequest(std::string_view(lower).substr(i + so.size()))) {
                auto reason = std::string_view(lower).substr(start, i - start);
                if (reason.starts_with("i ") || reason.starts_with("i'")) {
                    clauses.push_back(text.substr(start, i - start));
                }
                start = i + so.size();
                i = start;
                break;
            }
        }
        // "make it confident, lead with the close automation, mention ...":
        // requests in a row, parted by commas.
        bool requestAfterComma = i > start && lower.compare(i, 2, ", ") == 0 &&
                                 opensRequest(std::string_view(lower).substr(i + 2));
        if (requestAfterComma || lower.compare(i, 2, "; ") == 0) {
            skip = 2;
        } else if (lower.compare(i, 6, ", and ") == 0 || lower.compare(i, 6, ", but ") == 0) {
            skip = 6;
        } else if (lower.compare(i, 7, ", then ") == 0) {
            skip = 7;
        } else if (lower.compare(i, 5, " and ") == 0) {
            // Only when a new request follows: "... and mention X".
            auto next = std::string_view(lower).substr(i + 5);
            for (std::string_view verb :
                 {"mention", "highlight", "lead with", "keep ", "make ", "address ", "don't ",
                  "do not ", "avoid", "say ", "emphasi", "stress", "focus", "open with", "use "}) {
                if (next.starts_with(verb) &&
                    (!verb.starts_with("do") || opensLetterRequest(next.substr(verb.size())))) {
                    skip = 5;
                    break;
                }
            }
        }
        if (skip > 0) {
            clauses.push_back(text.substr(start, i - start));
            start = i + skip;
            i += skip - 1;
        }
    }
    clauses.push_back(text.substr(start));
    for (auto& c : clauses) {
        c = std::string(trim(c));
        while (!c.empty() && (c.back() == '.' || c.back() == '!' || c.back() == ',')) {
            c.pop_back();
        }
    }
    std::erase_if(clauses, [](const std::string& c) { return c.empty(); });
    return clauses;
}

bool startsWithAny(std::string_view lower, std::initializer_list<std::string_view> words,
                   std::string_view* which = nullptr) {
    for (auto w : words) {
        if (startsWithWord(lower, w)) {
            if (which != nullptr) {
                *which = w;
            }
            return true;
        }
    }
    return false;
}

bool isFirstPersonClause(std::string_view lower) {
    return startsWithAny(lower, {"i", "i'm", "i've", "i'd", "i'll"});
}

// A plain fact in the first person, rephrased where it is a fragment:
// "Available from March" -> "I am available from March."
std::string firstPersonFact(std::string_view text) {
    auto expanded = expandContractions(trim(text));
    // "I can start in 3 weeks and that I am open to equity": the "that" went
    // with the request.
    for (auto at = expanded.find(" and that "); at != std::string::npos;
         at = expanded.find(" and that ", at)) {
        expanded.erase(at + 4, 5);
    }
    auto lower = lowerAscii(expanded);
    if (isFirstPersonClause(lower) || startsWithAny(lower, {"my", "me"})) {
        return asSentence(upperFirst(expanded));
    }
    if (startsWithAny(lower, {"available",   "happy",      "willing",    "open",      "fluent",
                              "comfortable", "keen",       "able",       "eligible",  "licensed",
                              "based",       "currently",  "relocating", "moving",    "looking",
                              "interested",  "ready",      "free",       "flexible",  "fine",
                              "used",        "new",        "returning",  "certified", "registered",
                              "bilingual",   "trilingual", "vaccinated"})) {
        return asSentence("I am " + lowerFirst(expanded));
    }
    if (startsWithAny(
            lower, {"can",       "will",        "have",     "hold",    "speak", "need",  "prefer",
                    "live",      "own",         "drive",    "would",   "love",  "enjoy", "know",
                    "worked",    "completed",   "finished", "started", "left",  "took",  "spent",
                    "volunteer", "volunteered", "plan",     "am"})) {
        return asSentence("I " + lowerFirst(expanded));
    }
    // Not about the applicant in their own voice: a note to the writer
    // ("Plain and confident.", "Present teaching as a strength.").
    return {};
}

// Verbs that open a request inside a fact: "..., please mention it".
bool isRequestVerb(std::string_view lowerWord) {
    for (std::string_view verb : {"please", "mention", "say", "tell", "include", "add", "highlight",
                                  "be", "emphasise", "emphasize", "stress", "frame", "present",
                                  "describe", "note", "avoid", "don't", "make", "keep"}) {
        if (lowerWord == verb) {
            return true;
        }
    }
    return false;
}

// A fact without the parts that speak to the writer: "I completed the
// course in May, it is not on my CV but please mention it" -> "I completed
// the course in May." Nothing when its first part already does.
std::string withoutNotes(std::string_view fact) {
    if (fact.empty()) {
        return {};
    }
    std::string owned(fact);
    auto lowerOwned = lowerAscii(owned);
    // "I have never been a room leader but I covered ...": what the
    // applicant lacks is context for the writer; what follows "but" is the fact.
    for (std::string_view lack :
         {"i have never ", "i never ", "i have not ", "i haven't ", "i do not have ",
          "i don't have ", "i am not ", "i have no ", "i did not ", "i didn't "}) {
        if (lowerOwned.starts_with(lack)) {
            // "I have no gaps in my history", "no points on my licence": the
            // lack of a fault is a clean record, and the applicant's to say.
            const auto lacking = std::string_view(lowerOwned).substr(lack.size());
            const auto firstBreak = lacking.find_first_of(",;");
            const auto lacked = wordsOf(lacking.substr(0, firstBreak));
            if (lack == "i have no " &&
                std::any_of(lacked.begin(), lacked.end(), [](const Word& w) {
                    static const std::set<std::string, std::less<>> kFaults = {
                        "gap",   "point",       "conviction", "accident", "complaint",   "absence",
                        "claim", "endorsement", "caution",    "sick",     "disciplinary"};
                    return kFaults.contains(w.key);
                })) {
                break;
            }
            auto but = lowerOwned.find(" but ");
            if (but == std::string::npos) {
                return {};
            }
            owned = upperFirst(std::string_view(owned).substr(but + 5));
            lowerOwned = lowerAscii(owned);
            break;
        }
    }
    // "I know 4 years is on the short side": a worry told to the writer.
    if (lowerOwned.starts_with("i know ") || lowerOwned.starts_with("i go by ") ||
        lowerOwned.starts_with("i worry ") || lowerOwned.starts_with("i'm worried ") ||
        lowerOwned.starts_with("i am worried ")) {
        return {};
    }
    // "I am 34 and I live near Leeds": an age is not the letter's business.
    if (lowerOwned.starts_with("i am ") && lowerOwned.size() > 5 && isDigit(lowerOwned[5])) {
        auto next = lowerOwned.find(" and ");
        if (next == std::string::npos) {
            return {};
        }
        owned = upperFirst(std::string_view(owned).substr(next + 5));
        lowerOwned = lowerAscii(owned);
    }
    fact = owned;
    auto lower = lowerOwned;
    std::size_t cut = fact.size();
    for (std::string_view joint :
         {", ", " but ", " since ", " because ", " as they ", " so ", " while ", " when ",
          " whilst ", " \xE2\x80\x94 ", " \xE2\x80\x93 ", " - ", "; ", " (", " and "}) {
        for (auto at = lower.find(joint); at != std::string::npos && at < cut;
             at = lower.find(joint, at + 1)) {
            auto rest = std::string_view(lower).substr(at + joint.size());
            auto end = rest.find_first_of(",;(");
            auto part = rest.substr(0, end);
            auto first = part.substr(0, part.find(' '));
            // "... while she was off": someone the reader does not know.
            const bool stranger = containsWord(part, "she") || containsWord(part, "he") ||
                                  containsWord(part, "her") || containsWord(part, "him") ||
                                  containsWord(part, "his");
            // "..., so it is not in progress any more", "..., not only Level 2":
            // the applicant reasoning with the writer.
            const bool reasoning =
                (joint == " so " && !part.starts_with("i ")) || (joint == ", " && first == "not");
            if (lexicon::findIn(lexicon::WordClass::WritingWord, part) || isRequestVerb(first) ||
                (joint != ", " && joint != " and " && stranger) || reasoning) {
                cut = at;
                break;
            }
        }
    }
    auto kept = std::string(trim(fact.substr(0, cut)));
    while (!kept.empty() &&
           (kept.back() == '.' || kept.back() == ',' || kept.back() == ':' || kept.back() == '!')) {
        kept.pop_back();
    }
    // "... last week actually": a word said to the writer.
    for (std::string_view filler : {" actually", " though", " btw", " by the way"}) {
        if (lowerAscii(kept).ends_with(filler)) {
            kept.resize(kept.size() - filler.size());
        }
    }
    if (kept.empty() || lexicon::findIn(lexicon::WordClass::WritingWord, lowerAscii(kept))) {
        return {};
    }
    return asSentence(kept);
}

std::string topicOf(std::string_view rest) {
    auto topic = std::string(trim(rest));
    auto lower = lowerAscii(topic);
    if (startsWithWord(lower, "that")) {
        topic = std::string(trim(std::string_view(topic).substr(4)));
        lower = lowerAscii(topic);
    }
    // "the charity by name": what is meant is the charity.
    for (std::string_view tail : {" by name", " by its name", " by their name"}) {
        if (lower.ends_with(tail)) {
            topic.resize(topic.size() - tail.size());
            lower.resize(lower.size() - tail.size());
        }
    }
    // "my dissertation, it's relevant": the why is said to the writer.
    for (std::string_view aside : {", it's ", ", it is ", ", as it ", ", because ", ", since "}) {
        if (auto at = lower.find(aside); at != std::string::npos) {
            topic.resize(at);
            lower.resize(at);
        }
    }
    return topic;
}

std::string addresseeOf(std::string_view rest) {
    auto text = std::string(trim(rest));
    // "the Deputy Director of Nursing, Mrs Jane Doe": the person, by name.
    if (auto person = titledPersonIn(text); !person.empty()) {
        return person;
    }
    // "Dr. Helen Park, the clinical director": the name, not what she is.
    if (auto comma = text.find(','); comma != std::string::npos) {
        auto name = trim(std::string_view(text).substr(0, comma));
        auto words = wordsOf(name);
        bool named = !words.empty() && std::all_of(words.begin(), words.end(), [](const Word& w) {
            return startsUpper(w.text);
        });
        if (named) {
            text = std::string(name);
        }
    }
    auto lower = lowerAscii(text);
    if (startsWithWord(lower, "the")) {
        text = std::string(trim(std::string_view(text).substr(3)));
    }
    // "Customer Insight hiring manager" -> "Customer Insight Hiring Manager".
    std::string out;
    std::size_t last = 0;
    for (const auto& w : wordsOf(text)) {
        out.append(text.substr(last, w.offset - last));
        // "Director of Nursing": the small words stay small.
        out += isFunctionWord(w.key) && !out.empty() ? std::string(w.text) : upperFirst(w.text);
        last = w.end;
    }
    out.append(text.substr(last));
    return std::string(trim(out));
}

std::optional<std::size_t> numberBefore(std::string_view lower, std::string_view unit) {
    auto at = lower.find(unit);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    auto end = at;
    while (end > 0 && lower[end - 1] == ' ') {
        --end;
    }
    auto start = end;
    while (start > 0 && isDigit(lower[start - 1])) {
        --start;
    }
    if (start == end) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoul(std::string(lower.substr(start, end - start))));
}

void readTone(std::string_view lower, CommentsReading& reading) {
    if (reading.tone != Tone::Plain) {
        return;
    }
    if (lower.find("warm") != std::string_view::npos ||
        lower.find("friendly") != std::string_view::npos ||
        lower.find("personal") != std::string_view::npos) {
        reading.tone = Tone::Warm;
    } else if (lower.find("confident") != std::string_view::npos ||
               lower.find("assertive") != std::string_view::npos ||
               lower.find("bold") != std::string_view::npos) {
        reading.tone = Tone::Confident;
    } else if (lower.find("enthusias") != std::string_view::npos ||
               lower.find("excited") != std::string_view::npos ||
               lower.find("energetic") != std::string_view::npos) {
        reading.tone = Tone::Enthusiastic;
    } else if (lower.find("formal") != std::string_view::npos ||
               lower.find("professional") != std::string_view::npos) {
        reading.tone = Tone::Formal;
    }
}

bool readLength(std::string_view lower, CommentsReading& reading) {
    if (auto n = numberBefore(lower, "words")) {
        if (*n >= 50) {
            reading.maxWords = n;
            return true;
        }
    }
    if (lower.find("short") != std::string_view::npos ||
        lower.find("brief") != std::string_view::npos ||
        lower.find("concise") != std::string_view::npos ||
        lower.find("half a page") != std::string_view::npos) {
        bool very = lower.find("very") != std::string_view::npos ||
                    lower.find("really") != std::string_view::npos;
        reading.maxWords = very ? 180 : 230;
        return true;
    }
    return lower.find("one page") != std::string_view::npos ||
           lower.find("a page") != std::string_view::npos;
}

// One clause: a request (true) or something the user states.
bool readRequest(const std::string& clause, CommentsReading& reading) {
    auto lowerClause = lowerAscii(clause);
    std::size_t cut = 0;
    auto lower = stripPrefixes(lowerClause, cut);
    bool polite = false;
    for (std::string_view opener :
         {"please", "can you", "could you", "would you", "i'd like you", "i would like you",
          "i want you", "make sure", "be sure", "kindly", "can we", "let's"}) {
        polite = polite || (cut > 0 && lowerClause.starts_with(opener));
    }
    auto original = std::string_view(clause).substr(std::min(cut, clause.size()));
    auto after = [&](std::string_view verb) {
        return std::string(trim(original.substr(std::min(verb.size(), original.size()))));
    };
    std::string_view verb;

    if (startsWithAny(lower,
                      {"link to", "link", "include a link to", "add a link to", "add the link to",
                       "include the link to", "give a link to", "put in a link to"},
                      &verb)) {
        if (auto kind = linkKindIn(lowerAscii(after(verb))); !kind.empty()) {
            reading.links.emplace_back(kind);
        }
        return true;
    }
    if (startsWithAny(
            lower,
            {"sign off with", "sign it off with", "sign off as", "sign-off with", "end with",
             "close with", "finish with", "use the sign-off", "use the sign off", "sign off"},
            &verb)) {
        if (auto valediction = valedictionOf(after(verb)); !valediction.empty()) {
            reading.signOff = valediction;
            return true;
        }
    }
    if (startsWithAny(
            lower,
            {"don't", "do not", "never", "avoid", "no need to", "leave out", "skip", "without"},
            &verb)) {
        auto rest = lowerAscii(after(verb));
        std::size_t inner = 0;
        rest = stripPrefixes(rest, inner);
        std::string_view what;
        if (startsWithAny(rest, {"mention", "talk about", "bring up", "include", "say"}, &what)) {
            auto topic = topicOf(std::string_view(rest).substr(what.size()));
            if (!topic.empty()) {
                reading.avoid.push_back(topic);
            }
        }
        readTone(rest, reading);
        return true;
    }
    if (startsWithAny(lower,
                      {"lead with", "open with", "start with", "begin with", "lead on", "put"},
                      &verb)) {
        auto topic = topicOf(after(verb));
        if (verb == "put") {
            auto first = lowerAscii(topic).rfind(" first");
            if (first == std::string::npos) {
                return polite;
            }
            topic = topic.substr(0, first);
        }
        if (!topic.empty()) {
            reading.leadWith.push_back(topic);
        }
        return true;
    }
    if (startsWithAny(
            lower,
            {"address it to", "address the letter to", "address this to", "address to",
             "addressed to", "direct it to", "write it to", "address the cover letter to"},
            &verb)) {
        reading.addressee = addresseeOf(after(verb));
        return true;
    }
    if (startsWithAny(
            lower,
            {"highlight", "emphasise", "emphasize", "stress", "focus on", "showcase", "play up",
             "talk about", "bring up", "draw attention to", "underline", "foreground"},
            &verb)) {
        auto rest = after(verb);
        auto lowerRest = lowerAscii(rest);
        if (startsWithWord(lowerRest, "that")) {
            if (auto fact = withoutNotes(firstPersonFact(topicOf(rest))); !fact.empty()) {
                reading.facts.push_back(std::move(fact));
            }
        } else if (!rest.empty()) {
            reading.highlight.push_back(topicOf(rest));
            askLinkByName(reading.highlight.back(), reading);
        }
        return true;
    }
    if (startsWithAny(
            lower,
            {"mention", "say", "tell them", "note", "point out", "explain", "add", "include",
             "state", "make clear", "make it clear", "let them know", "also mention", "write that"},
            &verb)) {
        auto rest = topicOf(after(verb));
        auto lowerRest = lowerAscii(rest);
        bool clause =
            isFirstPersonClause(lowerRest) || lowerAscii(after(verb)).starts_with("that ");
        if (rest.empty()) {
            return true;
        }
        if (clause) {
            if (auto fact = withoutNotes(firstPersonFact(rest)); !fact.empty()) {
                reading.facts.push_back(std::move(fact));
            }
        } else if (auto link = linkFact(rest); !link.empty()) {
            reading.facts.push_back(link);
        } else {
            reading.highlight.push_back(rest);
            askLinkByName(rest, reading);
        }
        return true;
    }
    bool aboutLetter = lower.find("tone") != std::string::npos ||
                       lower.find("letter") != std::string::npos ||
                       startsWithAny(lower, {"keep", "make", "write", "use", "be", "sound",
                                             "it should", "it must", "sign", "go", "aim", "limit",
                                             "stay", "don't", "thanks", "thank you"});
    if (aboutLetter || polite) {
        readTone(lower, reading);
        readLength(lower, reading);
        return true;
    }
    return false;
}

// "I've trained new starters, so please focus on that": a request whose topic
// is only "that" (or "this", "it") is about what was said just before, the
// last part of it after a "but" ("I haven't led a team but I've trained new
// starters").
std::string withTopicNamed(const std::string& clause, std::string_view before) {
    auto words = wordsOf(clause);
    if (before.empty() || words.size() < 2 || words.size() > 5 ||
        clause.size() != words.back().end) {
        return clause;
    }
    const auto last = lowerAscii(words.back().text);
    if (last != "that" && last != "this" && last != "it") {
        return clause;
    }
    auto lower = lowerAscii(clause);
    if (lower.starts_with("please ")) {
        lower.erase(0, 7);
    }
    if (!startsWithAny(lower, {"focus on", "highlight", "emphasise", "emphasize", "stress",
                               "play up", "lead with", "open with", "start with", "mention",
                               "talk about", "don't mention", "do not mention"})) {
        return clause;
    }
    auto lowerBefore = lowerAscii(before);
    if (auto but = lowerBefore.rfind(" but "); but != std::string::npos) {
        before = before.substr(but + 5);
    }
    return clause.substr(0, words.back().offset) + std::string(trim(before));
}

}  // namespace

CommentsReading readComments(std::string_view comments) {
    CommentsReading reading;
    // Curly apostrophes read as straight ones, and "dont" typed without one
    // as "don't".
    auto curly = replaceAll(comments, "\xE2\x80\x99", "'");
    std::string straight;
    std::size_t last = 0;
    for (const auto& w : wordsOf(curly)) {
        if (w.key == "havent" || w.key == "didnt" || w.key == "cant" || w.key == "wont" ||
            w.key == "isnt" || w.key == "doesnt" || w.key == "wasnt") {
            straight.append(curly, last, w.offset - last)
                .append(w.text.substr(0, w.text.size() - 1))
                .append("'t");
            last = w.end;
            continue;
        }
        // "i trained 11 baristas": the pronoun as a letter writes it.
        if (w.text == "i") {
            straight.append(curly, last, w.offset - last).append("I");
            last = w.end;
            continue;
        }
        if (w.key == "dont") {
            straight.append(curly, last, w.offset - last).append(w.text.substr(0, 3)).append("'t");
            last = w.end;
        }
    }
    straight.append(curly, last);
    std::string previous;  // the sentence before, when it asked nothing
    for (auto line : linesOf(straight)) {
        for (auto sentence : sentencesOf(stripBullet(line))) {
            auto text = collapseSpaces(sentence);
            bool question = text.ends_with("?");
            std::vector<std::string> plain;
            bool anyRequest = false;
            for (const auto& written : clausesOf(text)) {
                const auto clause = withTopicNamed(
                    written, !plain.empty() ? std::string_view(plain.back()) : previous);
                if (readRequest(clause, reading)) {
                    anyRequest = true;
                } else {
                    plain.push_back(clause);
                }
            }
            // A question to the writer is never a fact about the applicant.
            if (question) {
                continue;
            }
            if (!anyRequest) {
                // The sentence as the user wrote it, made first person; a
                // note to the writer steers the tone or length instead.
                auto lowerText_ = lowerAscii(text);
                auto fact = withoutNotes(firstPersonFact(text));
                if (fact.empty()) {
                    readTone(lowerText_, reading);
                    readLength(lowerText_, reading);
                } else {
                    reading.facts.push_back(std::move(fact));
                }
                previous = text;
                continue;
            }
            for (const auto& clause : plain) {
                if (wordCount(clause) >= 3) {
                    if (auto fact = withoutNotes(firstPersonFact(clause)); !fact.empty()) {
                        reading.facts.push_back(std::move(fact));
                    }
                }
            }
            previous = plain.empty() ? std::string() : plain.back();
        }
    }
    // A fact said twice, or inside a longer one, is said once.
    std::vector<std::string> facts;
    for (const auto& fact : reading.facts) {
        auto bare = lowerAscii(fact.substr(0, fact.size() - (endsSentence(fact) ? 1 : 0)));
        bool inside =
            std::any_of(reading.facts.begin(), reading.facts.end(), [&](const std::string& other) {
                return other.size() > fact.size() &&
                       lowerAscii(other).find(bare) != std::string::npos;
            });
        if (!inside && std::find(facts.begin(), facts.end(), fact) == facts.end()) {
            facts.push_back(fact);
        }
    }
    reading.facts = std::move(facts);
    readStatedFigures(comments, reading);
    return reading;
}

}  // namespace letter_writer
