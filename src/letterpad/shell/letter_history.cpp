/*
 * Maps letters and the draft onto the string attributes of objects in the view context, and back
 * again. Reads go through value and millisecondsOf, which turn a missing or unparsable attribute
 * into an empty string or the epoch. newerFirst orders the list that letters returns and also
 * decides which letters add drops beyond the capacity. Writes only change the context and saving
 * is left to the caller. The draft is one object that is updated in place and created by the first
 * keepDraft.
 */
#include <letterpad/shell/letter_history.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>

#include <letterpad/text/text.h>

namespace shell {

namespace {

using platform::Clock;
using platform::NSManagedObject;

constexpr const char* kDate = "date";
constexpr const char* kTitle = "title";
constexpr const char* kCV = "cvText";
constexpr const char* kJD = "jdText";
constexpr const char* kComments = "comments";
constexpr const char* kLetter = "letter";
constexpr const char* kEdited = "edited";

// A missing attribute reads as an empty string rather than failing.
std::string value(const NSManagedObject& object, const char* key) {
    auto it = object.values.find(key);
    return it == object.values.end() ? std::string() : it->second;
}

std::int64_t millisecondsOf(const NSManagedObject& object) {
    const std::string text = value(object, kDate);
    std::int64_t ms = 0;
    // Only an optional minus sign and digits filling the whole text parse. An empty text, trailing
    // characters or a value outside int64 all give 0, the epoch.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    // Far enough either way for any real date, and safe to convert.
    constexpr std::int64_t kLimit = 253402300799999;  // 9999-12-31T23:59:59.999Z
    return std::clamp<std::int64_t>(ms, -kLimit, kLimit);
}

StoredLetter letterFrom(const NSManagedObject& object) {
    // Only the exact text "1" counts as edited; a missing attribute reads as not edited.
    return StoredLetter{object.objectID,
                        Clock::time_point(std::chrono::milliseconds(millisecondsOf(object))),
                        value(object, kTitle),
                        value(object, kCV),
                        value(object, kJD),
                        value(object, kComments),
                        value(object, kLetter),
                        value(object, kEdited) == "1"};
}

// Newest first; among equal dates the later insertion first.
bool newerFirst(const NSManagedObject& a, const NSManagedObject& b) {
    const auto da = millisecondsOf(a);
    const auto db = millisecondsOf(b);
    // Equal dates fall back to the higher object ID first, which keeps the order total and
    // repeatable.
    return da != db ? da > db : a.objectID > b.objectID;
}

}  // namespace

std::string firstNonEmptyLine(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (auto trimmed = composer::trimmedView(line); !trimmed.empty()) {
            return std::string(trimmed);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return {};
}

std::string localDateTime(Clock::time_point date) {
    // to_time_t drops the milliseconds. localtime_r, the POSIX reentrant form, returns null for a
    // time it cannot represent.
    const std::time_t seconds = Clock::to_time_t(date);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return "unknown date";
    }
    char text[32];
    // The 32-byte buffer holds the 16 characters of "yyyy-MM-dd HH:mm" with room for years wider
    // than four digits.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::vector<StoredLetter> LetterHistory::letters() {
    auto objects = context_.objects(kLetterEntity);
    std::sort(objects.begin(), objects.end(), newerFirst);
    std::vector<StoredLetter> result;
    result.reserve(objects.size());
    for (const auto& object : objects) {
        result.push_back(letterFrom(object));
    }
    return result;
}

std::optional<StoredLetter> LetterHistory::letter(platform::NSManagedObjectID id) {
    for (const auto& object : context_.objects(kLetterEntity)) {
        if (object.objectID == id) {
            return letterFrom(object);
        }
    }
    return std::nullopt;
}

platform::NSManagedObjectID LetterHistory::add(Clock::time_point date, const std::string& cvText,
                                               const std::string& jdText,
                                               const std::string& comments,
                                               const std::string& letter) {
    // Stored as decimal text, so a date 1.5 seconds after the epoch is stored as "1500".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    // No "edited" attribute is written, so a new letter reads as not edited.
    auto id = context_.insertObject(kLetterEntity, {{kDate, std::to_string(ms.count())},
                                                    {kTitle, firstNonEmptyLine(jdText)},
                                                    {kCV, cvText},
                                                    {kJD, jdText},
                                                    {kComments, comments},
                                                    {kLetter, letter}});
    // Read again after the insert so that the count includes the new letter.
    auto objects = context_.objects(kLetterEntity);
    if (objects.size() > kLetterCapacity) {
        std::sort(objects.begin(), objects.end(), newerFirst);
        // Everything past the newest 500 is deleted except the new letter itself. If the new
        // letter has the oldest date, nothing is deleted and the count stays at 501.
        for (std::size_t i = kLetterCapacity; i < objects.size(); ++i) {
            if (objects[i].objectID != id) {
                context_.deleteObject(objects[i].objectID);
            }
        }
    }
    return id;
}

bool LetterHistory::remove(platform::NSManagedObjectID id) {
    // The ID is looked for first, so an unknown ID, or a draft's ID, gives false without calling
    // deleteObject.
    for (const auto& object : context_.objects(kLetterEntity)) {
        if (object.objectID == id) {
            return context_.deleteObject(id);
        }
    }
    return false;
}

bool LetterHistory::editLetter(platform::NSManagedObjectID id, const std::string& letter) {
    for (const auto& object : context_.objects(kLetterEntity)) {
        if (object.objectID != id) {
            continue;
        }
        // Writes only on a real change, so storing the same text neither dirties the context nor
        // marks the letter edited.
        if (value(object, kLetter) != letter) {
            context_.setValue(id, kLetter, letter);
            if (value(object, kEdited) != "1") {
                context_.setValue(id, kEdited, "1");
            }
        }
        // True for any letter that was found, even when nothing changed.
        return true;
    }
    return false;
}

std::optional<Draft> LetterHistory::draft() {
    auto drafts = context_.objects(kDraftEntity);
    if (drafts.empty()) {
        return std::nullopt;
    }
    const auto& newest = drafts.back();  // by object ID
    return Draft{value(newest, kCV), value(newest, kJD), value(newest, kComments)};
}

void LetterHistory::keepDraft(const Draft& draft) {
    auto drafts = context_.objects(kDraftEntity);
    if (drafts.empty()) {
        context_.insertObject(
            kDraftEntity, {{kCV, draft.cvText}, {kJD, draft.jdText}, {kComments, draft.comments}});
        return;
    }
    const auto id = drafts.back().objectID;
    // An unchanged draft writes nothing, so saveChanges will find no changes from it.
    if (Draft{value(drafts.back(), kCV), value(drafts.back(), kJD),
              value(drafts.back(), kComments)} == draft) {
        return;
    }
    // All three fields are rewritten on the last draft object; any other draft objects are left
    // untouched.
    context_.setValue(id, kCV, draft.cvText);
    context_.setValue(id, kJD, draft.jdText);
    context_.setValue(id, kComments, draft.comments);
}

}  // namespace shell
