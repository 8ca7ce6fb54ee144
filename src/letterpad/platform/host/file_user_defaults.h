#pragma once

// User defaults kept in a JSON file. Writes are atomic (temp file, fsync,
// rename). A file that is not a JSON object is moved aside to
// "<name>.corrupt-<time>" and reported once, never overwritten in place. The
// temporary file of a write that was interrupted (a crash, a power cut) is
// removed when the defaults are next opened.

#include <chrono>
#include <filesystem>

#include <letterpad/platform/defaults.h>

namespace platform::host {

class FileUserDefaults final : public UserDefaults {
  public:
    explicit FileUserDefaults(std::filesystem::path file);
    const std::filesystem::path& file() const { return file_; }

  protected:
    bool persist(const nlohmann::json& values) override;

  private:
    std::filesystem::path file_;
};

// Writes `contents` to `file` through a temporary file in the same folder,
// fsynced and renamed over the target. Creates the folder if needed.
// The temporary file is ".<name>.XXXXXX" beside the target.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& contents);

// Removes the temporary files of writeFileAtomically for `file` that are
// older than kUnfinishedWriteAge (younger ones may belong to a write still
// running in another process).
inline constexpr std::chrono::seconds kUnfinishedWriteAge{10};
void removeUnfinishedWrites(const std::filesystem::path& file);

}  // namespace platform::host
