#pragma once

#include <filesystem>

namespace platform {

// Where the app keeps its files: $LETTERPAD_HOME when set, else
// $XDG_DATA_HOME/letterpad, else ~/.local/share/letterpad.
std::filesystem::path dataDirectory();

}  // namespace platform
