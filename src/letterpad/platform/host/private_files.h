#pragma once

// The app's files hold CVs, letters and preferences: readable by their owner
// only. Directories are created 0700 and files 0600; group and others lose
// every right where an older version (or a restored backup) left them some.

#include <filesystem>
#include <system_error>

namespace platform::host {

// Creates the directory (and its missing parents) and keeps it to its
// owner; parents are left as they are. Returns the error of creating it.
[[nodiscard]] std::error_code makePrivateDirectory(const std::filesystem::path& directory);

// Takes the group's and others' rights from an existing file or directory;
// the owner's stay as they are (a store its owner made read-only stays so).
// Missing paths and links are left alone; a failure (a file of another
// owner, a read-only file system) is one debug line, as the file is usable
// all the same.
void keepOwnerOnly(const std::filesystem::path& path);

}  // namespace platform::host
