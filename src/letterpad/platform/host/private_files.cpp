#include <letterpad/platform/host/private_files.h>

namespace platform::host {

namespace fs = std::filesystem;

namespace {

// Takes every right from the group and others; the owner's stay as they
// are (a store its owner made read-only stays so).
std::error_code keepOwnerOnly(const fs::path& path, fs::perms current) {
    std::error_code ec;
    constexpr auto kOthers = fs::perms::group_all | fs::perms::others_all;
    if ((current & kOthers) != fs::perms::none) {
        fs::permissions(path, kOthers, fs::perm_options::remove, ec);
    }
    return ec;
}

}  // namespace

std::error_code makePrivateDirectory(const fs::path& directory) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        return ec;
    }
    const auto status = fs::status(directory, ec);
    if (ec) {
        return ec;
    }
    return keepOwnerOnly(directory, status.permissions());
}

std::error_code makePrivateFile(const fs::path& file) {
    std::error_code ec;
    // A link is not followed: the app's own files are never links.
    const auto status = fs::symlink_status(file, ec);
    if (ec || status.type() != fs::file_type::regular) {
        return {};
    }
    return keepOwnerOnly(file, status.permissions());
}

}  // namespace platform::host
