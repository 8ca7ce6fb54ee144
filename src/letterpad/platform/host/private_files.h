#pragma once

// The app's files hold CVs, letters and preferences: readable by their owner
// only. Directories are created 0700 and files 0600; group and others lose
// every right where an older version (or a restored backup) left them some.

#include <filesystem>
#include <system_error>

namespace platform::host {

// Creates the directory (and its missing parents) and takes the group's and
// others' rights from the directory itself; parents are left as they are.
std::error_code makePrivateDirectory(const std::filesystem::path& directory);

// Takes the group's and others' rights from an existing file; a missing
// file is no error.
std::error_code makePrivateFile(const std::filesystem::path& file);

}  // namespace platform::host
