/*
 * Picks the data directory from environment variables, treating an empty one as unset, and falls
 * back to .letterpad relative to the working directory.
 */
#include <letterpad/platform/paths.h>

#include <cstdlib>

namespace platform {

std::filesystem::path dataDirectory() {
    auto nonEmpty = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return (v && *v) ? v : nullptr;
    };
    if (auto home = nonEmpty("LETTERPAD_HOME")) {
        // Used as given, with no subdirectory appended.
        return home;
    }
    if (auto xdg = nonEmpty("XDG_DATA_HOME")) {
        return std::filesystem::path(xdg) / "letterpad";
    }
    if (auto home = nonEmpty("HOME")) {
        return std::filesystem::path(home) / ".local/share/letterpad";
    }
    return std::filesystem::path(".letterpad");
}

}  // namespace platform
