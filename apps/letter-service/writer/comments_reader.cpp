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
    // "sign off: Cheers".
    text = trim(text);
    while (!text.empty() && (text.front() == ':' || text.front() == '-')) {
        text = trim(text.substr(1));
    }
    auto plain = std::string(text);
    while (!plain.empty() && (plain.back() == '.' || plain.back() == ',' || plain.back() == '!' ||
                              plain.back() == '"' || plain.back() == '\'')) {
        plain.pop_back();
    }
    while (!plain.empty() && (plain.front() == '"' || plain.front() == '\'')) {
        plain.erase(0, 1);
    }
    auto lower = lowerAscii(plain);
    for (std::string_view known : {"kind regards",
                                   "best regards",
                                   "warm regards",
                                   "warmest regards",
                                   "regards",
                                   "best wishes",
                                   "with best wishes",
                                   "yours sincerely",
                                   "yours faithfully",
                                   "sincerely",
                                   "yours truly",
                                   "many thanks",
                                   "with thanks",
                                   "thank you",
                                   "all the best",
                                   "respectfully",
                                   "with gratitude",
                                   "cheers",
                                   "best",
                                   "thanks"}) {
        if (lower == known) {
            plain[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(plain[0])));
            return plain + ",";
        }
    }
    return {};
}

// "just Jordan", "as Jo Hart.", "'Sam'": the name to sign with; "my first
// name" sets `firstNameOnly` instead. Empty when the text names no one.
std::string signatureOf(std::string_view text, bool& firstNameOnly) {
    auto plain = std::string(trim(text));
    while (!plain.empty() && (plain.back() == '.' || plain.back() == '!' || plain.back() == '"' ||
                              plain.back() == '\'')) {
        plain.pop_back();
    }
    while (!plain.empty() && (plain.front() == '"' || plain.front() == '\'')) {
        plain.erase(0, 1);
    }
    auto lower = lowerAscii(plain);
    for (std::string_view filler : {"just ", "only ", "as ", "with "}) {
        if (lower.starts_with(filler)) {
            plain.erase(0, filler.size());
            lower.erase(0, filler.size());
        }
    }
    for (std::string_view filler : {" please", " only", " thanks"}) {
        if (lower.ends_with(filler)) {
            plain.resize(plain.size() - filler.size());
            lower.resize(lower.size() - filler.size());
        }
    }
    if (lower.find("first name") != std::string::npos) {
        firstNameOnly = true;
        return {};
    }
    auto words = wordsOf(plain);
    if (words.empty() || words.size() > 3 || words.back().end != plain.size()) {
        return {};
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (!startsUpper(words[k].text) || isCommonWord(words[k].key) ||
            (k > 0 && plain.substr(words[k - 1].end, words[k].offset - words[k - 1].end) != " ")) {
            return {};
        }
    }
    return plain;
}

// "the district scores thing", "that award or whatever": the comments point
// at something the CV says, without saying it; a letter cannot state it.
bool pointsVaguely(std::string_view lower) {
    for (std::string_view vague : {"thing", "things", "stuff", "whatsit", "thingy", "whatever",
                                   "or something", "something like that", "etc"}) {
        if (containsWord(lower, vague)) {
            return true;
        }
    }
    return false;
}

// "the district scores thing" -> "the district scores".
std::string withoutVagueWords(std::string_view text) {
    std::string out;
    for (const auto& w : wordsOf(text)) {
        if (w.key == "thing" || w.key == "things" || w.key == "stuff" || w.key == "whatsit" ||
            w.key == "thingy" || w.key == "whatever" || w.key == "etc" || w.key == "or" ||
            w.key == "something") {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += w.text;
    }
    return out;
}

// "My radiography certificate is finished now", "I passed my NVQ 3 in
// May": something the CV may give as under way is done.
bool saysCompleted(std::string_view lower) {
    if (lower.find("passed away") != std::string_view::npos) {
        return false;
    }
    for (std::string_view done :
         {"finished", "passed", "completed", "got it", "got my", "achieved", "awarded", "qualified",
          "gained", "done now", "is done", "received", "came through", "graduated",
          "not in progress", "no longer in progress", "not \"in progress\""}) {
        if (lower.find(done) != std::string_view::npos) {
            return true;
        }
    }
    return false;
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
        // "30 hours if possible - mention that ...": a request after a dash.
        bool requestAfterDash = i > start && lower.compare(i, 3, " - ") == 0 &&
                                opensRequest(std::string_view(lower).substr(i + 3));
        // "Mention it but don't overdo it": two requests.
        bool requestAfterBut = i > start && lower.compare(i, 5, " but ") == 0 &&
                               opensRequest(std::string_view(lower).substr(i + 5));
        if (requestAfterDash) {
            skip = 3;
        } else if (requestAfterBut) {
            skip = 5;
        } else if (requestAfterComma || lower.compare(i, 2, "; ") == 0) {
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
    // "Also I'm available immediately", "PS: I drive": the filler opens no fact.
    text = trim(text);
    for (bool again = true; again;) {
        again = false;
        const auto lower = lowerAscii(text);
        for (std::string_view filler :
             {"also, ", "also ", "and also ", "and ", "plus ", "oh and ", "oh, ", "ps: ", "ps ",
              "p.s. ", "btw ", "btw, ", "fyi ", "fyi, ", "by the way, ", "by the way ", "oh "}) {
            if (lower.starts_with(filler) && text.size() > filler.size()) {
                text = trim(text.substr(filler.size()));
                again = true;
                break;
            }
        }
    }
    auto expanded = expandContractions(text);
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
                                  "describe", "note", "avoid", "don't", "make", "keep",
                                  // "..., put that in", "..., worth a mention"
                                  "put", "use", "list", "show", "work", "get", "stick", "slip",
                                  "throw", "squeeze", "leave", "skip", "drop", "worth"}) {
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
                // "... last month so I'm Level 3 now": what it makes them.
                (joint == " so " && (!part.starts_with("i ") || part.starts_with("i am ") ||
                                     part.starts_with("i'm "))) ||
                (joint == ", " && first == "not") ||
                (joint == ", " &&
                 (part.starts_with("it is done") || part.starts_with("it's done") ||
                  part.starts_with("it is finished") || part.starts_with("it's finished") ||
                  part.starts_with("it is not") || part.starts_with("it's not")));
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
    for (std::string_view filler : {" actually", " though", " btw", " by the way", " too"}) {
        if (lowerAscii(kept).ends_with(filler)) {
            kept.resize(kept.size() - filler.size());
        }
    }
    // "I have BLS too (current, ...)".
    if (auto at = kept.find(" too ("); at != std::string::npos) {
        kept.erase(at, 4);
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
    // "the warehouse job", "my Tesco stint": the post, by a word of its
    // title or its employer.
    for (std::string_view tail : {" job", " role", " post", " position", " stint", " work"}) {
        if (lower.ends_with(tail) && wordCount(lower) >= 2 && lower.size() > tail.size() + 4) {
            topic.resize(topic.size() - tail.size());
            lower.resize(lower.size() - tail.size());
            break;
        }
    }
    // "the charity by name": what is meant is the charity.
    for (std::string_view tail : {" by name", " by its name", " by their name"}) {
        if (lower.ends_with(tail)) {
            topic.resize(topic.size() - tail.size());
            lower.resize(lower.size() - tail.size());
        }
    }
    // "my dissertation, it's relevant": the why is said to the writer.
    // "Cut Above, I left on bad terms", "home health, it was short".
    for (std::string_view aside :
         {", it's ", ", it is ", ", as it ", ", because ", ", since ", ", i ", ", it ", ", they ",
          ", that ", ", we ", ", he ", ", she ", " - ", " as it ", " since they ", " as they "}) {
        if (auto at = lower.find(aside); at != std::string::npos) {
            topic.resize(at);
            lower.resize(at);
        }
    }
    return topic;
}

std::string addresseeOf(std::string_view rest) {
    auto text = std::string(trim(rest));
    // "the search committee like the ad says", "Hiring Manager, not Rachel":
    // whom, without the why.
    for (std::string_view remark : {" like ", " as the ad", " as they", " as it ", " since ",
                                    " because ", " - ", ", not ", " not ", " please"}) {
        if (auto at = lowerAscii(text).find(remark); at != std::string::npos && at > 0) {
            text.resize(at);
        }
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ',' || text.back() == '!')) {
        text.pop_back();
    }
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
    // "less formal", "not too formal", "not stuffy": warmer, not formal.
    const bool lessFormal = lower.find("less formal") != std::string_view::npos ||
                            lower.find("not formal") != std::string_view::npos ||
                            lower.find("not too formal") != std::string_view::npos ||
                            lower.find("not so formal") != std::string_view::npos ||
                            lower.find("informal") != std::string_view::npos ||
                            lower.find("stuffy") != std::string_view::npos ||
                            lower.find("casual") != std::string_view::npos ||
                            lower.find("relaxed") != std::string_view::npos;
    if (lessFormal || lower.find("warm") != std::string_view::npos ||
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
    // "Kind regards as the sign off", "Best wishes for the sign-off".
    for (std::string_view tail :
         {" as the sign off", " as the sign-off", " as the signoff", " for the sign off",
          " for the sign-off", " to sign off", " as sign off", " as sign-off"}) {
        if (auto at = lower.find(tail); at != std::string::npos) {
            if (auto valediction = valedictionOf(original.substr(0, at)); !valediction.empty()) {
                reading.signOff = valediction;
                return true;
            }
        }
    }
    // "sign it just Jordan", "sign as Jo Hart", "sign with my first name",
    // "sign off 'Best, Jordan'".
    if (startsWithAny(lower,
                      {"sign it off as", "sign it off with", "sign it as", "sign it with",
                       "sign off as", "sign off with", "sign as", "sign with", "sign it",
                       "sign off", "sign", "just sign it", "just sign"},
                      &verb)) {
        auto rest = after(verb);
        if (auto comma = rest.find(", "); comma != std::string::npos) {
            if (auto valediction = valedictionOf(std::string_view(rest).substr(0, comma));
                !valediction.empty()) {
                reading.signOff = valediction;
                rest = rest.substr(comma + 2);
            }
        }
        reading.signature = signatureOf(rest, reading.signFirstNameOnly);
        if (!reading.signature.empty() || reading.signFirstNameOnly) {
            return true;
        }
    }
    if (startsWithAny(lower,
                      {"don't", "do not", "never", "avoid", "no need to", "leave out", "skip",
                       "without", "i'd rather not", "i would rather not", "rather not"},
                      &verb)) {
        auto rest = lowerAscii(after(verb));
        std::size_t inner = 0;
        rest = stripPrefixes(rest, inner);
        std::string_view what;
        if (startsWithAny(rest,
                          {"mention", "talk about", "bring up", "include", "say", "go into",
                           "get into", "discuss"},
                          &what)) {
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
            // "I trained 11 baristas and that we won the district scores
            // thing": two things to say, the second only pointed at.
            std::vector<std::string> parts;
            std::size_t from = 0;
            for (auto at = lowerRest.find(" and that "); at != std::string::npos;
                 at = lowerRest.find(" and that ", from)) {
                parts.push_back(rest.substr(from, at - from));
                from = at + 10;
            }
            parts.push_back(rest.substr(from));
            if (std::none_of(parts.begin(), parts.end(), [](const std::string& part) {
                    return pointsVaguely(lowerAscii(part));
                })) {
                parts = {rest};
            }
            for (const auto& part : parts) {
                if (pointsVaguely(lowerAscii(part))) {
                    reading.highlight.push_back(withoutVagueWords(part));
                } else if (auto fact = withoutNotes(firstPersonFact(part)); !fact.empty()) {
                    reading.facts.push_back(std::move(fact));
                }
            }
        } else if (auto link = linkFact(rest); !link.empty()) {
            reading.facts.push_back(link);
        } else if (lowerRest != "it" && lowerRest != "that" && lowerRest != "this") {
            // "please mention it": the fact said before is mentioned already.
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
    if (before.empty() || words.size() < 2 || words.size() > 7 ||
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
    if (!startsWithAny(
            lower, {"focus on", "highlight", "emphasise", "emphasize", "stress", "play up",
                    "lead with", "open with", "start with", "mention", "talk about",
                    "don't mention", "do not mention", "don't say", "do not say", "don't go into",
                    "i'd rather not", "i would rather not", "rather not"})) {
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
            if (auto lowerSentence = lowerAscii(text); !question && saysCompleted(lowerSentence)) {
                reading.completed.push_back(lowerSentence);
            }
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
    reading.facts.clear();
    // "I have no hospital experience ... say I'm keen to build it": the "it"
    // is what the applicant said they lack.
    std::string lacking;
    {
        auto lowerAll = lowerAscii(straight);
        for (std::string_view marker :
             {" no ", " don't have any ", " don't have ", " not done ", " haven't done ",
              " never done ", " not used ", " haven't used ", " never used ", " not worked with ",
              " haven't worked with ", " never worked with "}) {
            if (auto at = lowerAll.find(marker); at != std::string::npos) {
                auto from = at + marker.size();
                auto end = lowerAll.find_first_of(",.;!?", from);
                end = std::min(end, lowerAll.find(" so ", from));
                end = std::min(end, lowerAll.find(" but ", from));
                end = std::min(end, lowerAll.find(" and ", from));
                // "I have not done NGS library prep myself but ...".
                end = std::min(end, lowerAll.find(" myself", from));
                end = std::min(end, lowerAll.find(" before", from));
                auto object = trim(std::string_view(straight).substr(from, end - from));
                if (wordCount(object) >= 1 && wordCount(object) <= 4) {
                    lacking = std::string(object);
                    break;
                }
            }
        }
    }
    for (auto& fact : facts) {
        // "... but I have helped with it twice": "it" is what they lack.
        if (!lacking.empty()) {
            if (fact.ends_with(" it.")) {
                fact = fact.substr(0, fact.size() - 3) + lacking + ".";
            } else if (auto at = fact.find(" it ");
                       at != std::string::npos && fact.find(" it ", at + 1) == std::string::npos) {
                fact.replace(at + 1, 2, lacking);
            }
        }
        // "They say 30 engineers - mention that I already lead 14": the
        // number counts what the other number counts.
        // "... on placement in 2024" ends on a year, which counts nothing.
        auto words = wordsOf(fact);
        const auto before = words.size() >= 2 ? words[words.size() - 2].key : std::string();
        const bool when =
            words.size() >= 2 && (words.back().text.size() == 4 || before == "in" ||
                                  before == "since" || before == "on" || before == "by" ||
                                  before == "from" || before == "until" || isMonthOrDay(before));
        // (Not a year: "on placement in 2024".)
        if (words.size() >= 3 && !when && words.back().text.size() <= 3 &&
            std::all_of(words.back().text.begin(), words.back().text.end(),
                        [](char c) { return isDigit(c); })) {
            const auto all = wordsOf(straight);
            for (std::size_t k = 0; k + 1 < all.size(); ++k) {
                static const std::set<std::string, std::less<>> kTimes = {
                    "years", "months", "weeks", "days", "hours", "yrs", "mins", "minutes"};
                if (isDigit(all[k].text.front()) && all[k].text != words.back().text &&
                    all[k + 1].text.size() > 3 && all[k + 1].text.ends_with("s") &&
                    isLowerAscii(all[k + 1].text.front()) &&
                    !kTimes.contains(lowerAscii(all[k + 1].text))) {
                    fact =
                        fact.substr(0, fact.size() - 1) + " " + std::string(all[k + 1].text) + ".";
                    break;
                }
            }
        }
    }
    // "I'd bring some of my clients with me but don't say that", "... she
    // passed away last year. I'd rather not go into that.": a fact the
    // comments then ask to leave out is no fact for the letter.
    std::erase_if(facts, [&](const std::string& fact) {
        auto factWords = wordsOf(fact);
        return std::any_of(
            reading.avoid.begin(), reading.avoid.end(), [&](const std::string& topic) {
                std::size_t keys = 0;
                std::size_t found = 0;
                for (const auto& w : wordsOf(topic)) {
                    if (w.key.size() < 3 || isFunctionWord(w.key) ||
                        w.text.find('\'') != std::string_view::npos) {
                        continue;
                    }
                    ++keys;
                    found += std::any_of(factWords.begin(), factWords.end(),
                                         [&](const Word& f) { return f.key == w.key; })
                                 ? 1
                                 : 0;
                }
                return keys >= 2 && found * 10 >= keys * 8;
            });
    });
    // "We won the district scores thing": pointed at, to be found in the CV.
    for (auto& fact : facts) {
        if (pointsVaguely(lowerAscii(fact))) {
            reading.highlight.push_back(withoutVagueWords(fact));
        } else {
            reading.facts.push_back(std::move(fact));
        }
    }
    readStatedFigures(comments, reading);
    return reading;
}

namespace {

// What marks a CV's line as under way, at its end or its start.
constexpr std::array<std::string_view, 13> kUnderWayEnds = {", currently studying",
                                                            " (currently studying)",
                                                            " - currently studying",
                                                            ", studying",
                                                            " (in progress)",
                                                            " (ongoing)",
                                                            " (pending)",
                                                            " (underway)",
                                                            " (studying)",
                                                            " - in progress",
                                                            " \xE2\x80\x94 in progress",
                                                            " \xE2\x80\x93 in progress",
                                                            ", in progress"};
constexpr std::array<std::string_view, 6> kUnderWayBrackets = {
    " (expected", " (due", " (awaiting", " (completing", " (to complete", " (in progress"};
constexpr std::array<std::string_view, 6> kUnderWayStarts = {
    "working towards ",    "working toward ",       "studying for ",
    "currently studying ", "currently completing ", "in progress: "};

// The line without what marks it as under way; the line itself when nothing does.
std::string withoutUnderWay(const std::string& line) {
    auto lower = lowerAscii(line);
    for (auto end : kUnderWayEnds) {
        if (lower.ends_with(end)) {
            return line.substr(0, line.size() - end.size());
        }
    }
    for (auto open : kUnderWayBrackets) {
        if (auto at = lower.rfind(open); at != std::string::npos) {
            auto close = lower.find(')', at);
            if (close != std::string::npos) {
                return line.substr(0, at) + line.substr(close + 1);
            }
        }
    }
    for (auto start : kUnderWayStarts) {
        if (lower.starts_with(start)) {
            return upperFirst(std::string_view(line).substr(start.size()));
        }
        if (auto at = lower.find(" " + std::string(start)); at != std::string::npos) {
            return line.substr(0, at + 1) + line.substr(at + 1 + start.size());
        }
    }
    return line;
}

// Words that name no particular qualification ("certificate", "level").
bool isGenericQualificationWord(std::string_view key) {
    return lexicon::has(lexicon::WordClass::QualificationWord, key) || key == "course" ||
           key == "exam" || key == "exams" || key == "training" || key == "finished" ||
           key == "progress" || key == "now" || key == "completed" || key == "passed";
}

// Whether every word of `topic` is in `text` ("LibGuide" holds "guide").
bool names(const std::vector<std::string>& topic, std::string_view text) {
    auto words = wordsOf(text);
    return std::all_of(topic.begin(), topic.end(), [&](const std::string& key) {
        return std::any_of(words.begin(), words.end(), [&](const Word& w) {
            auto lower = lowerAscii(w.text);
            return w.key == key || lower == key || (key.size() >= 5 && lower.ends_with(key));
        });
    });
}

// "Don't mention Cut Above", "don't mention the law library eviction guide":
// a post or a line the comments name goes from the CV before any planning.
void leaveOut(CvProfile& cv, const std::vector<std::string>& topics) {
    for (const auto& topic : topics) {
        std::vector<std::string> keys;
        for (const auto& w : wordsOf(topic)) {
            auto lower = lowerAscii(w.text);
            if (lower.size() >= 3 && !isFunctionWord(w.key) && !isCommonWord(w.key)) {
                keys.push_back(lower);
            }
        }
        if (keys.empty()) {
            continue;
        }
        std::vector<bool> gone(cv.positions.size(), false);
        for (std::size_t p = 0; p < cv.positions.size(); ++p) {
            auto& post = cv.positions[p];
            gone[p] = !post.employer.empty() && names(keys, post.employer);
            // "don't mention the family firm is my dad's" for "J & M Reid
            // (family firm)": the post stays, its name goes.
            std::vector<std::string> plainKeys;
            for (const auto& key : keys) {
                if (key.find('\'') == std::string::npos) {
                    plainKeys.push_back(key);
                }
            }
            if (!gone[p] && !post.kind.empty() && !plainKeys.empty() &&
                names(plainKeys, post.kind)) {
                post.employer.clear();
                post.kind.clear();
            }
        }
        std::erase_if(cv.achievements, [&](const Achievement& a) {
            std::string where = a.position ? cv.positions[*a.position].employer : std::string();
            return (a.position && gone[*a.position]) || names(keys, a.text + " " + where);
        });
        if (std::none_of(gone.begin(), gone.end(), [](bool g) { return g; })) {
            continue;
        }
        std::vector<std::size_t> moved(cv.positions.size(), 0);
        std::vector<CvPosition> kept;
        for (std::size_t p = 0; p < cv.positions.size(); ++p) {
            moved[p] = kept.size();
            if (!gone[p]) {
                kept.push_back(std::move(cv.positions[p]));
            }
        }
        cv.positions = std::move(kept);
        for (auto& a : cv.achievements) {
            if (a.position) {
                a.position = moved[*a.position];
            }
        }
    }
}

}  // namespace

void applyComments(CvProfile& cv, const CommentsReading& comments) {
    if (!comments.signature.empty()) {
        cv.name = comments.signature;
    } else if (comments.signFirstNameOnly && !cv.name.empty()) {
        cv.name = cv.name.substr(0, cv.name.find(' '));
    }
    leaveOut(cv, comments.avoid);
    if (comments.completed.empty()) {
        return;
    }
    std::vector<std::string*> underWay;
    const auto consider = [&](std::string& text) {
        if (withoutUnderWay(text) != text) {
            underWay.push_back(&text);
        }
    };
    for (auto* texts : {&cv.qualifications, &cv.skills, &cv.summaryRest}) {
        for (auto& text : *texts) {
            consider(text);
        }
    }
    for (auto& a : cv.achievements) {
        consider(a.text);
    }
    consider(cv.summary);
    consider(cv.summaryMore);
    consider(cv.headline);
    for (auto* text : underWay) {
        auto lower = lowerAscii(withoutUnderWay(*text));
        bool done = false;
        for (const auto& said : comments.completed) {
            for (const auto& w : wordsOf(lower)) {
                // "radiography" in both; or, with one line under way, any
                // word of a qualification ("certificate", "diploma").
                bool specific =
                    w.key.size() >= 4 && !isCommonWord(w.key) && !isGenericQualificationWord(w.key);
                if (containsWord(said, w.key) &&
                    (specific || (underWay.size() == 1 &&
                                  lexicon::has(lexicon::WordClass::QualificationWord, w.key)))) {
                    done = true;
                }
            }
            done = done || (underWay.size() == 1 && said.find("in progress") != std::string::npos);
        }
        if (done) {
            *text = withoutUnderWay(*text);
        }
    }
}

}  // namespace letter_writer
