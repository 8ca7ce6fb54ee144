#pragma once

// The letters the app has shown and the texts being typed, kept in the
// app's data store ("Pennow"): entity "Letter" (one object per letter shown,
// the newest kLetterCapacity kept) and entity "Draft" (one object, the three
// input texts). A letter changed by hand carries "edited" = "1". Dates are stored as milliseconds
// since the Unix epoch, UTC.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <letterpad/platform/persistence.h>
#include <letterpad/platform/runloop.h>

namespace shell {

struct StoredLetter {
    platform::NSManagedObjectID id = 0;
    platform::Clock::time_point date;
    std::string title;  // the job description's first non-empty line
    std::string cvText;
    std::string jdText;
    std::string comments;
    std::string letter;
    // The letter was changed by hand after it arrived; `letter` is the
    // changed text.
    bool edited = false;
};

struct Draft {
    std::string cvText;
    std::string jdText;
    std::string comments;
    friend bool operator==(const Draft&, const Draft&) = default;
};

// The first line that holds more than whitespace, trimmed; empty when none.
std::string firstNonEmptyLine(std::string_view text);

// "yyyy-MM-dd HH:mm" in the process's local time zone.
std::string localDateTime(platform::Clock::time_point date);

// Reads and changes history and draft through a view context; the caller
// saves. Objects written by hand or by another version (a missing or
// malformed attribute) read as empty texts and the epoch, never fail.
class LetterHistory {
  public:
    static constexpr std::size_t kLetterCapacity = 500;
    static constexpr const char* kLetterEntity = "Letter";
    static constexpr const char* kDraftEntity = "Draft";

    explicit LetterHistory(platform::NSManagedObjectContext& context) : context_(context) {}

    // Newest first; letters of the same date in the order they were added.
    std::vector<StoredLetter> letters();
    std::optional<StoredLetter> letter(platform::NSManagedObjectID id);

    // Inserts the letter (its title taken from the job description) and
    // deletes the oldest beyond the capacity. Returns the new letter's ID.
    platform::NSManagedObjectID add(platform::Clock::time_point date, const std::string& cvText,
                                    const std::string& jdText, const std::string& comments,
                                    const std::string& letter);
    bool remove(platform::NSManagedObjectID id);
    // Keeps a hand-made change of the letter's text and marks it edited.
    // False when there is no such letter.
    bool editLetter(platform::NSManagedObjectID id, const std::string& letter);

    std::optional<Draft> draft();
    void keepDraft(const Draft& draft);

  private:
    platform::NSManagedObjectContext& context_;
};

}  // namespace shell
