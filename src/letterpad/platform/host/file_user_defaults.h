#pragma once

// User defaults kept in a JSON file. Writes are atomic (temp file, fsync,
// rename). A file that is not a JSON object is moved aside to
// "<name>.corrupt-<time>" and reported once, never overwritten in place.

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
bool writeFileAtomically(const std::filesystem::path& file, const std::string& contents);

}  // namespace platform::host
