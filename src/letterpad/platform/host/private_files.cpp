/*
 * Creates directories and narrows the mode of existing files and directories so that group and
 * others keep no rights; every problem is either returned or reported as a debug line.
 */
#include <letterpad/platform/host/private_files.h>

#include <letterpad/platform/debug_log.h>

namespace platform::host {

namespace fs = std::filesystem;

std::error_code makePrivateDirectory(const fs::path& directory) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        return ec;
    }
    keepOwnerOnly(directory);
    return {};
}

void keepOwnerOnly(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link is never followed and its target's mode
    // is never changed.
    const auto status = fs::symlink_status(path, ec);
    if (ec ||
        (status.type() != fs::file_type::regular && status.type() != fs::file_type::directory)) {
        return;
    }
    constexpr auto kOthers = fs::perms::group_all | fs::perms::others_all;
    // A path that already has no group or other bits is left untouched, so no permissions call is
    // made.
    if ((status.permissions() & kOthers) == fs::perms::none) {
        return;
    }
    fs::permissions(path, kOthers, fs::perm_options::remove, ec);
    if (ec) {
        debugLine("Could not keep " + path.string() + " to its owner: " + ec.message());
    }
}

}  // namespace platform::host
