#include <letterpad/platform/host/file_user_defaults.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <letterpad/platform/debug_log.h>

namespace platform::host {

bool writeFileAtomically(const std::filesystem::path& file, const std::string& contents) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string.
    std::string name(".");
    name += file.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (file.parent_path() / name).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        return false;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tmpl.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
    }
    return ok;
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return;  // nothing stored yet
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        stored_ = std::move(parsed);
        return;
    }
    auto aside = file_;
    aside += ".corrupt-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    debugLine("User defaults file " + file_.string() + " is not a JSON object; moved to " +
              aside.string() + (ec ? " (failed: " + ec.message() + ")" : ""));
}

bool FileUserDefaults::persist(const nlohmann::json& values) {
    bool ok = writeFileAtomically(
        file_, values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!ok) {
        debugLine("User defaults could not be written to " + file_.string() + ": " +
                  std::strerror(errno));
    }
    return ok;
}

}  // namespace platform::host
