#pragma once

// The system's dialog for choosing a file to open. The app reads the chosen
// file itself; the chooser only names it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileChooserRequest {
    std::string title;  // the dialog's title, e.g. "Open your CV"
    // The files offered first, e.g. "Documents" with "*.pdf", "*.docx"; every
    // file can still be chosen.
    std::string filterName;
    std::vector<std::string> patterns;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // Shows the chooser without blocking; `completion` runs once, on the main
    // queue, with the chosen file, or with none when the user cancels.
    using Completion = std::function<void(std::optional<std::filesystem::path>)>;
    virtual void chooseFileToOpen(const FileChooserRequest& request, Completion completion) = 0;
};

}  // namespace platform
