// defaults.json as found on disk: any bytes load (or are moved aside) and
// every key reads back as its type or its default.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <letterpad/platform/host/file_user_defaults.h>
#include <letterpad/platform/testing/test_platform.h>

namespace {

const std::filesystem::path& directory() {
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "defaults-fuzz-XXXXXX");
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = directory() / "defaults.json";
    for (const auto& entry : std::filesystem::directory_iterator(directory())) {
        std::filesystem::remove_all(entry.path());
    }
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::testing::TestPlatform p;
    platform::host::FileUserDefaults defaults(file);
    defaults.registerDefaults({{"introShowed", false}});
    (void)defaults.boolForKey("introShowed");
    (void)defaults.stringForKey("last_review_date");
    (void)defaults.boolForKey("");
    // What is written back must load again as an object.
    defaults.setBool(true, "introShowed");
    if (defaults.synchronize()) {
        platform::host::FileUserDefaults again(file);
        if (!again.boolForKey("introShowed")) {
            __builtin_trap();
        }
    }
    return 0;
}
