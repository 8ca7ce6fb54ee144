// Pennow.sqlite as found on disk: a store with letters and a draft, damaged
// by the input (patches of bytes at offsets), or the input itself when it is
// a whole database. Loading reports or succeeds, and the history reads
// whatever objects survive, never crashing.
//
// Input: when it starts with the SQLite header it is the file; otherwise
// each 3 bytes are one patch (offset high, offset low, value) on a store of
// the current version made at start-up.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <letterpad/platform/host/sqlite_store.h>
#include <letterpad/shell/letter_history.h>

namespace {

const std::filesystem::path& directory() {
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "store-fuzz-XXXXXX");
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return made;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A healthy store: three letters and a draft.
const std::string& healthyStore() {
    static const std::string bytes = [] {
        const auto dir = directory() / "healthy";
        std::filesystem::create_directories(dir);
        {
            platform::NSPersistentContainer container(
                "Pennow", platform::host::makeSQLiteStore(dir, "Pennow"));
            container.loadPersistentStores({});
            shell::LetterHistory history(container.viewContext());
            for (int i = 0; i < 3; ++i) {
                history.add(platform::Clock::from_time_t(1700000000 + i), "CV " + std::to_string(i),
                            "Job " + std::to_string(i) + "\nmore", "notes", "Dear reader");
            }
            history.keepDraft({"cv", "jd", "comments"});
            (void)container.viewContext().save();
        }
        return readAll(dir / "Pennow.sqlite");
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr char kHeader[] = "SQLite format 3";
    std::string file;
    if (size >= sizeof kHeader && std::memcmp(data, kHeader, sizeof kHeader) == 0) {
        file.assign(reinterpret_cast<const char*>(data), size);
    } else {
        file = healthyStore();
        for (std::size_t i = 0; i + 3 <= size; i += 3) {
            const std::size_t offset = ((std::size_t{data[i]} << 8) | data[i + 1]) % file.size();
            file[offset] = static_cast<char>(data[i + 2]);
        }
    }
    const auto dir = directory() / "run";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "Pennow.sqlite", std::ios::binary);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    platform::NSPersistentContainer container("Pennow",
                                              platform::host::makeSQLiteStore(dir, "Pennow"));
    container.loadPersistentStores({});
    shell::LetterHistory history(container.viewContext());
    const auto letters = history.letters();
    for (std::size_t i = 1; i < letters.size(); ++i) {
        if (letters[i - 1].date < letters[i].date) {
            __builtin_trap();  // newest first, whatever the dates hold
        }
    }
    (void)history.draft();
    if (container.storeLoaded() && !letters.empty()) {
        history.remove(letters.front().id);
        (void)container.viewContext().save();
    }
    return 0;
}
