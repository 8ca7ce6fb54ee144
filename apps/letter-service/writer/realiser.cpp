/*
 * Turns a letter plan into English text. realise(const plan::Item&) hands each item variant,
 * through std::visit, to a phrasing helper. The overloads for paragraphs and whole letters then
 * join those sentences: one space between the non-empty sentences of a paragraph, a doubled full
 * stop from a name's own stop cut to one, and a blank line between paragraphs, with the sign-off
 * and name after the last. wordsIn realises every sentence again to count its words, so a plan can
 * be measured without being joined. Helpers that choose among fixed phrasings take the form number
 * modulo the number of phrasings, so any form value lands in range.
 */
#include "realiser.h"

#include <array>
#include <set>
#include <type_traits>
#include <variant>

#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

// Compares a word the caller has already lowered against a fixed list of particles, by exact match
// only. A word that merely starts with a particle, such as "vanders", does not match. greetingName
// uses this to keep particles with the surname.
bool isSurnameParticle(std::string_view lower) {
    for (std::string_view p :
         {"\xC3\xB3", "o",  "n\xC3\xAD", "ni", "mac", "mc",  "van", "von", "de", "da",
          "di",       "du", "le",        "la", "der", "den", "ter", "bin", "al", "ua"}) {
        if (lower == p) {
            return true;
        }
    }
    return false;
}

// Plural by exact count: years(1) gives "1 year", while years(0) and years(3) give "0 years" and
// "3 years".
std::string years(int n) {
    return std::to_string(n) + (n == 1 ? " year" : " years");
}

// Removes every trailing full stop, so "Cut costs..." becomes "Cut costs" and can be spliced into
// a longer sentence without a stop of its own. Empty text stays empty.
std::string withoutStops(std::string text) {
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// ", currently at Acme" or ", with experience at Acme and the University of Leeds".
std::string workedAt(const plan::WorkedAt& at) {
    // With no employers the suffix is empty, so IAm and Headline sentences end straight after
    // their phrase.
    if (at.employers.empty()) {
        return {};
    }
    std::vector<std::string> names;
    names.reserve(at.employers.size());
    for (const auto& e : at.employers) {
        // Each employer goes through withArticle, so "University of Leeds" is listed as "the
        // University of Leeds".
        names.push_back(withArticle(e));
    }
    // One current flag picks the wording for the whole list; joinList supplies the separators
    // between the names.
    return (at.current ? ", currently at " : ", with experience at ") + joinList(names);
}

// "a nurse at the Royal Infirmary (ICU, 12 beds)".
std::string postPhrase(const plan::Post& post) {
    // Unlike sayPost, this builds a noun phrase with no verb and no stop, so OtherPosts can list
    // it. Empty details add no brackets.
    return std::string(articleFor(post.title)) + " " + post.title + " at " +
           withArticle(post.employer) + (post.details.empty() ? "" : " (" + post.details + ")");
}

std::string sayApplication(const plan::Application& a) {
    // where is built from the inside out: the employer part first, then the team part placed in
    // front of it, giving " in the Data team at Acme".
    std::string where = a.employer.empty() ? std::string() : " at " + withArticle(a.employer);
    if (!a.team.empty()) {
        where = " in the " + a.team + (a.teamIsUnit ? "" : " team") + where;
    }
    // With no role the form is ignored and a single fixed phrasing is used.
    if (a.role.empty()) {
        return "I am writing to apply for the position you advertised" + where + ".";
    }
    const auto lowerRole = lowerAscii(a.role);
    // A role that already names its kind, such as "Support Engineer role", gets no second
    // "position" or "role". The test runs on the lowered text, so "Analyst Position" counts as
    // well.
    const bool endsWithKind = lowerRole.ends_with(" role") || lowerRole.ends_with(" position");
    const auto kind = [&](std::string_view k) {
        return endsWithKind ? std::string() : " " + std::string(k);
    };
    // Excited leaves the switch and reaches the final return, which also ends the sentence with
    // its own clause.
    switch (a.form) {
        case plan::Application::Form::Apply:
            return "I am writing to apply for the " + a.role + kind("position") + where + ".";
        case plan::Application::Form::Considered:
            return "I would like to be considered for the " + a.role + kind("role") + where + ".";
        case plan::Application::Form::Accept:
            return "Please accept my application for the " + a.role + kind("position") + where +
                   ".";
        case plan::Application::Form::Excited:
            break;
    }
    return "I was excited to see your opening for the " + a.role + kind("position") + where +
           ", and I am writing to apply.";
}

std::string sayPost(const plan::Post& post) {
    const auto held = std::string(articleFor(post.title)) + " " + post.title + " at " +
                      withArticle(post.employer);
    const auto details = post.details.empty() ? std::string() : " (" + post.details + ")";
    if (post.years > 0) {
        return "I have spent " + years(post.years) + " as " + held + details + ".";
    }
    if (post.current && post.sinceYear > 0) {
        return "I have worked as " + held + " since " + std::to_string(post.sinceYear) + details +
               ".";
    }
    if (post.current) {
        return "I currently work as " + held + details + ".";
    }
    return "Most recently, I worked as " + held + details + ".";
}

// Only the first character of degree picks the article: "MSc" and "LLB" take "an", while "BSc" and
// "PhD" take "a". An ongoing degree drops honours and uses "at" where a held one uses "from".
std::string sayDegree(const plan::Degree& d) {
    // Letters said by name: "an MSc", "a BSc".
    const auto* article = d.degree.front() == 'M' || d.degree.front() == 'L' ? "an " : "a ";
    if (d.ongoing) {
        return "I am completing " + std::string(article) + d.degree +
               (d.institution.empty() ? "" : " at " + withArticle(d.institution)) + ".";
    }
    return "I hold " + std::string(article) + d.degree +
           (d.honours.empty() ? "" : " (" + d.honours + ")") +
           (d.institution.empty() ? "" : " from " + withArticle(d.institution)) + ".";
}

// Duty and Requirement choose their opener by form modulo three, so form 4 picks the second
// phrasing. Involves ignores both form and article. The article applies only to requirements, as
// in "Your posting asks for a strong grasp of ...".
std::string sayAsk(const plan::Ask& ask) {
    static constexpr std::array<std::string_view, 3> kDuty = {"You need someone to ",
                                                              "The role calls for someone to ",
                                                              "Your team needs someone who can "};
    static constexpr std::array<std::string_view, 3> kRequirement = {
        "You are looking for ", "Your posting asks for ", "The role calls for "};
    switch (ask.kind) {
        case plan::Ask::Kind::Involves:
            return asSentence("The role involves " + ask.body);
        case plan::Ask::Kind::Duty:
            return asSentence(std::string(kDuty[ask.form % kDuty.size()]) + ask.body);
        case plan::Ask::Kind::Requirement:
            break;
    }
    return asSentence(std::string(kRequirement[ask.form % kRequirement.size()]) +
                      (ask.article ? "a " : "") + ask.body);
}

// What opens an example, up to its subject: "At Acme, " and whether "also"
// goes with the subject.
struct Lead {
    // Text placed before the subject; when not empty it ends with ", ".
    std::string before;
    bool also = false;
};

// Every lead except SameRole and Unnamed ignores form. Unnamed takes form 0 as the current role
// and any other value as a previous one.
Lead leadOf(const plan::Example& e) {
    using L = plan::Example::Lead;
    switch (e.lead) {
        case L::At:
            return {"At " + withArticle(e.employer) + ", ", false};
        case L::AtAlso:
            return {"At " + withArticle(e.employer) + ", ", true};
        case L::SameRole: {
            static constexpr std::array<std::pair<std::string_view, bool>, 5> kSameRole = {{
                {"", true},
                {"There, ", true},
                {"In the same role, ", false},
                {"Alongside that, ", false},
                {"In that role, ", false},
            }};
            const auto& [before, also] = kSameRole[e.form % kSameRole.size()];
            return {std::string(before), also};
        }
        case L::Course:
            return {"As part of the " + withArticle(e.employer) + ", ", false};
        case L::BeforeThatAt:
            return {"Before that, at " + withArticle(e.employer) + ", ", false};
        case L::BeforeThatAs:
            return {
                "Before that, as " + std::string(articleFor(e.title)) + " " + e.title + " there, ",
                false};
        case L::AsTitle:
            return {"As " + std::string(articleFor(e.title)) + " " + e.title + ", ", false};
        case L::RecentWork:
            return {"In my recent work, ", false};
        case L::Unnamed:
            return {e.form == 0 ? "In my current role, " : "In a previous role, ", false};
        // Also, the last case, falls out of the switch to the empty lead with also set.
        case L::Also:
            break;
    }
    return {"", true};
}

std::string sayExample(const plan::Example& e) {
    const auto lead = leadOf(e);
    const auto& a = e.achievement;
    using S = plan::Example::Shape;
    switch (e.shape) {
        case S::WorkItem: {
            // "My work included a caseload of ...".
            const auto words = wordsOf(a.text);
            // A second word "of" marks a quantity phrase and earns "a": "Caseload of 20 families"
            // becomes "my work included a caseload of 20 families".
            const bool caseload = words.size() > 1 && words[1].key == "of";
            return asSentence(upperFirst(lead.before + (lead.also ? "my work also included "
                                                                  : "my work included ")) +
                              (caseload ? "a " : "") + withoutStops(e.lowered));
        }
        // An empty lead is replaced by "There, ", so the clause never opens the sentence bare. The
        // also flag is ignored in this shape.
        case S::Clause:
            // "At Acme, the guest review score rose ...".
            return asSentence(
                (lead.before.empty() ? std::string("There, ") : upperFirst(lead.before)) + "the " +
                withoutStops(e.lowered));
        // Result places the first-person predicate after "my results included" with no "I" before
        // it.
        case S::Result:
            return asSentence(upperFirst(lead.before + (lead.also ? "my results also included "
                                                                  : "my results included ")) +
                              firstPersonPredicate(a));
        case S::Action:
            break;
    }
    const auto predicate = firstPersonPredicate(a);
    // "I was also promoted", not "I also was promoted".
    if (lead.also && predicate.starts_with("was ")) {
        return asSentence(lead.before + "I was also " + predicate.substr(4));
    }
    return asSentence(lead.before + (lead.also ? "I also " : "I ") + predicate);
}

// Every form lists the same items through joinList and changes only the frame around them. Beyond
// is reached by falling out of the switch.
std::string sayExperience(const plan::Experience& e) {
    const auto list = joinList(e.items);
    using F = plan::Experience::Form;
    switch (e.form) {
        case F::One:
            return "I also bring hands-on experience with " + list + ".";
        case F::OneAsWell:
            return "I bring hands-on experience with " + list + " as well.";
        case F::AllMentioned:
            return "My work has also given me hands-on experience with " + list +
                   ", all of which your posting mentions.";
        case F::AsksFor:
            return "I also bring experience with " + list + ", which your posting asks for.";
        case F::Practical:
            return "I bring practical experience with " + list + ".";
        case F::Beyond:
            break;
    }
    return "Beyond these examples, I bring practical experience with " + list + ".";
}

std::string sayClose(const plan::Close& c) {
    // An empty employer gives "your team"; otherwise withArticle may add "the" in front.
    const std::string target = c.employer.empty() ? "your team" : withArticle(c.employer);
    switch (c.tone) {
        case Tone::Warm:
            return "Thank you for taking the time to read my application. I would love to talk "
                   "with you about how I could contribute to " +
                   target + ".";
        case Tone::Confident:
            return "I am confident that I can make a real contribution to " + target +
                   " from the start, and I would welcome the chance to show you how.";
        // The Formal close never names target.
        case Tone::Formal:
            return "I would be grateful for the opportunity to discuss my application with you. "
                   "Thank you for your consideration.";
        case Tone::Enthusiastic:
            return "I would be delighted to discuss how I could contribute to " + target +
                   ". Thank you for considering my application.";
        case Tone::Plain:
            break;
    }
    // Only the Plain closes vary by form, taken modulo three. Each phrasing holds one {} for fill
    // to replace with target.
    static constexpr std::array<std::string_view, 3> kPlain = {
        "Thank you for considering my application. I would welcome the chance to discuss how I "
        "could contribute to {}.",
        "I would be glad to talk about how my experience could help {}. Thank you for your time "
        "and consideration.",
        "I would welcome a conversation about what I could bring to {}. Thank you for reading my "
        "application."};
    return fill(kPlain[c.form % kPlain.size()], target);
}

// Only the exact lower-case keys shown get a special name. Any other kind, such as "portfolio",
// becomes "My portfolio" as given.
std::string linkName(std::string_view kind) {
    if (kind == "github") {
        return "My GitHub profile";
    }
    if (kind == "linkedin") {
        return "My LinkedIn profile";
    }
    if (kind == "site" || kind == "website") {
        return "My website";
    }
    return "My " + std::string(kind);
}

// "Co.." -> "Co.": a name's own stop ends the sentence; "..." stays.
std::string oneStop(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A stop is dropped only when exactly one stop comes before it and none after. So "Co.."
        // loses its second stop and "a..b" becomes "a.b". In "..." and "...." every stop has
        // another stop two back or one ahead, so they are kept whole.
        bool doubled = text[i] == '.' && i > 0 && text[i - 1] == '.' &&
                       (i < 2 || text[i - 2] != '.') &&
                       (i + 1 >= text.size() || text[i + 1] != '.');
        if (!doubled) {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Merges the lambdas handed to it into one callable whose operator() overload is picked by the
// visited type. Aggregate template argument deduction builds it from the braced list in realise.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace

// Builds the same Lead that sayExample would, so for any example the two agree on whether "also"
// is already said.
bool saysAlso(const plan::Example& example) {
    return leadOf(example).also;
}

namespace {

// "I am hard working forklift driver with ..." -> "I am a hard working
// forklift driver with ...": the article a job takes, where the applicant's
// own sentence left it out. "I am calm on the pass" names no job.
std::string withJobArticle(std::string_view text);

// "8 years experience" -> "8 years' experience": the apostrophe the
// applicant's own words left out.
std::string yearsPossessive(std::string_view text) {
    std::string out(text);
    for (auto at = out.find(" years experience"); at != std::string::npos;
         at = out.find(" years experience", at + 1)) {
        // at + 6 lies just past " years", so the apostrophe goes before the following space: "8
        // years experience" becomes "8 years' experience". The inserted mark breaks the match, so
        // each occurrence is changed only once.
        out.insert(at + 6, "'");
    }
    return out;
}

std::string withJobArticle(std::string_view original) {
    const auto fixed = yearsPossessive(original);
    const std::string_view text = fixed;
    if (!text.starts_with("I am ")) {
        return std::string(text);
    }
    const auto rest = text.substr(5);
    const auto words = wordsOf(rest);
    // A first word that is an article, a possessive, a number or capitalised is left as it stands,
    // with no article added.
    if (words.empty() || words[0].key == "a" || words[0].key == "an" || words[0].key == "the" ||
        words[0].key == "my" || words[0].key == "your" || isDigit(words[0].text[0]) ||
        startsUpper(words[0].text)) {
        return std::string(text);
    }
    // Looks at most four words in. In "hard working forklift driver" the run passes "working" and
    // "forklift" and finds the job title "driver" at the fourth word.
    for (std::size_t k = 0; k < words.size() && k < 4; ++k) {
        // A gap other than a space ends the run: "calm, patient" is no job.
        if (k > 0 && rest.substr(words[k - 1].end, words[k].offset - words[k - 1].end) != " ") {
            break;
        }
        // A function word or a word ending in "s" stops the run, so a plural such as "nurses"
        // never triggers an article.
        if (isFunctionWord(words[k].key) || words[k].text.ends_with("s")) {
            break;
        }
        if (k > 0 && lexicon::has(lexicon::WordClass::JobTitle, words[k].key)) {
            return "I am " + std::string(articleFor(rest)) + " " + std::string(rest);
        }
    }
    return std::string(text);
}

}  // namespace

std::string withArticle(std::string_view organisation) {
    // Prefixed names are checked first and win outright, so "Ministry of Defence" becomes "the
    // Ministry of Defence".
    for (std::string_view institution :
         {"University of ", "Department of ", "Institute of ", "Ministry of "}) {
        if (organisation.starts_with(institution)) {
            return "the " + std::string(organisation);
        }
    }
    // "the Scottish Fire and Rescue Service", "the Environment Agency": a
    // public body named for what it is takes "the".
    const auto words = wordsOf(organisation);
    // A one-word name, or one that already starts with "the", is returned unchanged.
    if (words.size() >= 2 && words[0].key != "the") {
        static const std::set<std::string, std::less<>> kBodies = {
            "service",      "agency", "executive",   "office",  "authority",
            "commission",   "board",  "partnership", "network", "collection",
            "inspectorate", "lab",    "laboratory"};
        // Keys drop a plural's "s": "Energy Services" names a company.
        if (kBodies.contains(words.back().key) && !words.back().text.ends_with("s")) {
            return "the " + std::string(organisation);
        }
    }
    return std::string(organisation);
}

std::string greetingName(std::string_view addressee) {
    auto words = wordsOf(addressee);
    // "Dr Euan Baird MRCVS": letters after the name are not greeted.
    while (words.size() > 2 && words.back().text.size() > 1 && allCapitals(words.back().text)) {
        addressee = trim(addressee.substr(0, words.back().offset));
        words.pop_back();
    }
    // With fewer than three words, or a first word that is not an honorific, the name is greeted
    // as it stands: "Dr Smith" and "Jane Smith" are unchanged.
    if (words.size() < 3 ||
        !lexicon::has(lexicon::WordClass::Honorific, lowerAscii(words[0].text))) {
        return std::string(addressee);
    }
    // dotted keeps "Dr." with its stop when the name is rebuilt from the honorific, one space and
    // the surname.
    bool dotted = addressee.size() > words[0].end && addressee[words[0].end] == '.';
    // "Mr Seán Ó Súilleabháin" is "Mr Ó Súilleabháin"; "Dr Anna van Dijk", "Dr van Dijk".
    auto surname = words.size() - 1;
    // surname starts at the last word and moves left over particles, but never onto the first
    // name. For "Dr Anna Maria de la Cruz" it steps from "Cruz" past "la" and "de", stops at
    // "Maria", and gives "Dr de la Cruz".
    while (surname > 2 && isSurnameParticle(lowerText(words[surname - 1].text))) {
        --surname;
    }
    return std::string(addressee.substr(0, words[0].end)) + (dotted ? ". " : " ") +
           std::string(addressee.substr(words[surname].offset));
}

std::string firstPersonPredicate(const Achievement& a) {
    auto words = wordsOf(a.text);
    // An achievement with no words comes back untouched.
    if (words.empty()) {
        return a.text;
    }
    auto first = lowerAscii(words[0].text);
    std::string rest(std::string_view(a.text).substr(words[0].end));
    // A verbless line only has its first word lowered and its trailing stops removed: "Caseload of
    // 20 families." becomes "caseload of 20 families".
    if (a.verbless) {
        auto text = first + rest;
        while (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return text;
    }
    if (first == "responsible") {
        // rest keeps its leading space, so "Responsible for rotas" becomes "was responsible for
        // rotas".
        return "was responsible" + rest;
    }
    // "Our team hit ..." -> "was part of a team that hit ...".
    if ((first == "our" || first == "my") && words.size() > 2 && words[1].key == "team") {
        auto text =
            "was part of a team that" + std::string(std::string_view(a.text).substr(words[1].end));
        while (!text.empty() && (text.back() == '.' || text.back() == ';' || text.back() == ',')) {
            text.pop_back();
        }
        return text;
    }
    // "Promoted to AE" happened to the candidate.
    static const std::set<std::string, std::less<>> passive = {
        "promoted",  "awarded",  "nominated", "recognised", "recognized",   "shortlisted",
        "commended", "seconded", "praised",   "thanked",    "complimented", "credited"};
    // "Selected for the pilot", "Picked to pilot the chat queue", but
    // "Recruited and briefed 35 volunteers", "picked 300 orders": these
    // happened to the candidate only before "to", "as", "for" or "by".
    static const std::set<std::string, std::less<>> passiveBefore = {
        "selected", "chosen",    "hired",   "recruited", "elected",
        "named",    "appointed", "invited", "asked",     "picked"};
    // wasGiven adds "was " in front: "Promoted to team lead" gives "was promoted to team lead",
    // while "Picked 300 orders" stays active.
    const bool wasGiven =
        passive.contains(first) ||
        (passiveBefore.contains(first) && (rest.starts_with(" to ") || rest.starts_with(" as ") ||
                                           rest.starts_with(" for ") || rest.starts_with(" by ")));
    // "Manages a ward" -> "manage a ward".
    if (!isActionVerb(first)) {
        for (std::string_view s : {"es", "s"}) {
            if (first.ends_with(s) && isActionVerb(first.substr(0, first.size() - s.size()))) {
                first.resize(first.size() - s.size());
                break;
            }
        }
    }
    auto text = (wasGiven ? "was " : "") + first + rest;
    // The result carries no final stop, semicolon or comma, so each caller supplies the sentence's
    // own ending.
    while (!text.empty() && (text.back() == '.' || text.back() == ';' || text.back() == ',')) {
        text.pop_back();
    }
    // "Trained as the link nurse; cut incidents by 35%" -> "...link nurse and
    // cut incidents by 35%".
    if (auto semicolon = text.find("; "); semicolon != std::string::npos) {
        auto next = wordsOf(std::string_view(text).substr(semicolon + 2));
        // "...; now train new hires on it": the verb after its adverb.
        if (next.size() > 1 && next[0].offset == 0 &&
            (next[0].key == "now" || next[0].key == "later" || next[0].key == "then") &&
            (isPastTense(next[1].key) || isActionVerb(next[1].key))) {
            text.replace(semicolon, 2, " and ");
            return text;
        }
        // "...; praised in two mystery-shop reports" happened to the
        // candidate: "... and was praised in ...".
        if (!next.empty() && next[0].offset == 0 && passive.contains(next[0].key)) {
            text.replace(semicolon, 2, " and was ");
        } else if (!next.empty() && next[0].offset == 0 &&
                   (isPastTense(next[0].key) || isActionVerb(next[0].key))) {
            text.replace(semicolon, 2, " and ");
        }
    }
    return text;
}

std::string realise(const plan::Item& item) {
    // std::visit needs a lambda for every alternative of plan::Item, and all of them must return
    // std::string so the visit has one result type.
    return std::visit(
        Overloaded{
            [](const plan::Greeting& g) { return "Dear " + greetingName(g.addressee) + ","; },
            [](const plan::Application& a) { return sayApplication(a); },
            [](const plan::OwnWords& o) {
                // The applicant's text gets its job article and apostrophe fix. It is closed as a
                // sentence only when endSentence is set; otherwise it is left as written.
                const auto text = withJobArticle(o.text);
                return o.endSentence ? asSentence(text) : text;
            },
            [](const plan::IAm& i) {
                return asSentence(
                    "I am " +
                    (i.article ? std::string(articleFor(i.phrase)) + " " : std::string()) +
                    i.phrase + workedAt(i.at));
            },
            [](const plan::Headline& h) {
                return asSentence("I am " + std::string(articleFor(h.headline)) + " " + h.headline +
                                  (h.years ? " with " + years(*h.years) + " of experience" : "") +
                                  workedAt(h.at));
            },
            [](const plan::Years& y) {
                return "I bring " + years(y.years) + " of professional experience.";
            },
            [](const plan::Degree& d) { return sayDegree(d); },
            [](const plan::Post& p) { return sayPost(p); },
            [](const plan::Ask& a) { return sayAsk(a); },
            [](const plan::Example& e) { return sayExample(e); },
            [](const plan::Standings& s) {
                // also and asked are independent: one picks the opener, the other decides whether
                // the posting is credited at the end.
                return std::string(s.also ? "I am also " : "I am ") + joinList(s.items) +
                       (s.asked ? ", as your posting asks." : ".");
            },
            [](const plan::Held& h) {
                // When asked, the lead-in agrees in number with the items: one item says "the
                // qualification", more say "the qualifications".
                return std::string(h.also ? "I also hold " : "I hold ") +
                       (h.asked ? std::string(h.items.size() == 1 ? "the qualification"
                                                                  : "the qualifications") +
                                      " your posting asks for: "
                                : std::string()) +
                       joinList(h.items) + ".";
            },
            [](const plan::Experience& e) { return sayExperience(e); },
            [](const plan::Attention& a) {
                // Unasked, what leads with a capital and the title follows in quotes. Asked, the
                // title is added only when it is not empty.
                if (!a.asked) {
                    return asSentence(upperFirst(a.what) + " was \"" + a.title + "\"");
                }
                return asSentence("I would particularly like to draw your attention to " + a.what +
                                  (a.title.empty() ? "" : ", \"" + a.title + "\""));
            },
            [](const plan::Joined& j) {
                return "I joined " + withArticle(j.employer) + " as " +
                       std::string(articleFor(j.title)) + " " + j.title + " in " +
                       std::to_string(j.year) + ".";
            },
            [](const plan::OtherPosts& o) {
                // "a civil engineer and a graduate engineer at Severn Vale
                // Consulting": posts at one employer name it once.
                std::vector<std::string> posts;
                posts.reserve(o.posts.size());
                for (std::size_t k = 0; k < o.posts.size(); ++k) {
                    const auto& post = o.posts[k];
                    // A post leaves out its employer only when the next post is at the same
                    // non-empty employer and it has no details of its own, so details stay
                    // attached to the right post.
                    const bool sameNext = k + 1 < o.posts.size() && !post.employer.empty() &&
                                          o.posts[k + 1].employer == post.employer &&
                                          post.details.empty();
                    posts.push_back(sameNext
                                        ? std::string(articleFor(post.title)) + " " + post.title
                                        : postPhrase(post));
                }
                // The post held now is not "also worked as".
                if (o.posts.front().current) {
                    const std::vector<std::string> before(posts.begin() + 1, posts.end());
                    return "I currently work as " + posts.front() +
                           (before.empty() ? std::string()
                                           : ", and I have also worked as " + joinList(before)) +
                           ".";
                }
                return "I have also worked as " + joinList(posts) + ".";
            },
            [](const plan::Qualifications& q) {
                return "My qualifications include " + joinList(q.items) + ".";
            },
            [](const plan::Covers& c) {
                std::vector<std::string> met;
                met.reserve(c.requirements.size());
                // "a Level 3 Early Years qualification", but "Level 3
                // pharmaceutical science": only a thing held takes "a".
                static const std::set<std::string, std::less<>> kCounted = {
                    "qualification",  "certificate", "diploma", "degree", "licence",
                    "license",        "award",       "card",    "ticket", "course",
                    "apprenticeship", "nvq",         "btec"};
                for (const auto& r : c.requirements) {
                    auto words = wordsOf(r);
                    // "A recognised qualification ..." brings its own article.
                    if (!words.empty() &&
                        (words[0].key == "a" || words[0].key == "an" || words[0].key == "the")) {
                        met.push_back(lowerFirst(r));
                        continue;
                    }
                    // A requirement whose last word's key is a counted noun gets an article from
                    // articleFor; others stay bare. several only switches between "Together they
                    // cover" and "It covers".
                    const bool counted = !words.empty() && kCounted.contains(words.back().key);
                    met.push_back(counted ? std::string(articleFor(r)) + " " + r : r);
                }
                return std::string(c.several ? "Together they cover" : "It covers") +
                       " your requirement for " + joinList(met) + ".";
            },
            [](const plan::Description& d) { return asSentence("I am " + lowerFirst(d.text)); },
            [](const plan::Skills& s) { return "My skills include " + joinList(s.items) + "."; },
            [](const plan::Fact& f) {
                const auto text = withJobArticle(f.text);
                return f.practicalLead ? "On the practical side, " + text : text;
            },
            [](const plan::Link& l) { return linkName(l.kind) + " is at " + l.address + "."; },
            [](const plan::Languages& l) {
                std::vector<std::string> spoken;
                spoken.reserve(l.spoken.size());
                for (const auto& s : l.spoken) {
                    spoken.push_back(s.level.empty() ? s.language
                                                     : s.language + " (" + s.level + ")");
                }
                return "I speak " + joinList(spoken) + ".";
            },
            [](const plan::Duties& d) {
                std::vector<std::string> each;
                each.reserve(d.duties.size());
                for (const auto& duty : d.duties) {
                    each.push_back(each.empty() ? duty : "to " + duty);
                }
                return "I am keen to " + joinList(each, ", and ") + ".";
            },
            [](const plan::Close& c) { return sayClose(c); },
            [](const plan::Drawn& d) { return "I would like to help you " + d.doing + "."; },
            [](const plan::Shown& s) {
                return "Your posting asks for " + joinList(s.items) +
                       (s.items.size() == 1   ? ", which I have."
                        : s.items.size() == 2 ? ", and I have both."
                                              : ", and I have each of them.");
            },
            [](const plan::Prepared& p) {
                const auto experience =
                    "my experience" +
                    (p.title.empty() ? std::string()
                                     : " as " + std::string(articleFor(p.title)) + " " + p.title);
                switch (p.form % 3) {
                    case 1:
                        return upperFirst(experience) + " has prepared me well for this role.";
                    case 2:
                        return "I believe " + experience + " would let me make a good start here.";
                    default:
                        return "I am confident that " + experience +
                               " has prepared me well for this role.";
                }
            },
            [](const plan::Grades& g) {
                return "My " + g.exams + " include " + joinList(g.results) + ".";
            },
            [](const plan::Courtesy&) {
                return std::string(
                    "I am available for an interview at a time that suits you, and I would be "
                    "happy to provide references on request.");
            },
        },
        item);
}

// Adds up wordCount over each sentence realised on its own, before any paragraph joining, and does
// so afresh on every call.
std::size_t wordsIn(const std::vector<plan::Paragraph>& paragraphs) {
    std::size_t n = 0;
    for (const auto& p : paragraphs) {
        for (const auto& s : p) {
            n += wordCount(realise(s.item));
        }
    }
    return n;
}

std::string realise(const std::vector<plan::Paragraph>& paragraphs) {
    std::string out;
    for (const auto& p : paragraphs) {
        std::string text;
        for (const auto& s : p) {
            const auto sentence = realise(s.item);
            // Empty sentences are skipped so they add no stray space. A paragraph whose sentences
            // are all empty is dropped along with its blank line.
            if (sentence.empty()) {
                continue;
            }
            if (!text.empty()) {
                text += " ";
            }
            // "... at Bluebonnet Outdoor Co." ends with the name's own stop.
            if (sentence.ends_with("..") && !sentence.ends_with("...")) {
                text.append(sentence, 0, sentence.size() - 1);
                continue;
            }
            text += oneStop(sentence);
        }
        if (text.empty()) {
            continue;
        }
        // Paragraphs are separated by one blank line, with none before the first.
        if (!out.empty()) {
            out += "\n\n";
        }
        out += text;
    }
    return out;
}

// The sign-off follows the body after a blank line, and the name goes on its own line beneath it
// only when present. A plan with no paragraphs still yields the blank line and the sign-off.
std::string realise(const LetterPlan& plan) {
    return realise(plan.paragraphs) + "\n\n" + plan.signOff +
           (plan.name.empty() ? "" : "\n" + plan.name);
}

}  // namespace letter_writer
