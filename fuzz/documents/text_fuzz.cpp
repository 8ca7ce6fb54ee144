// Any bytes as a text file: detection, UTF-8 and UTF-16 decoding, the
// clean-up of lines and the hyphen joins.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <letterpad/documents/formats.h>
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::check(documents::documentFromBytes(bytes, "fuzz.txt", ".txt"));
    const std::string joined = documents::joinHyphenatedLines(bytes);
    if (joined.size() > bytes.size()) {
        __builtin_trap();
    }
    const std::string tidy = documents::tidyText(bytes);
    if (!composer::isValidUtf8(tidy) || documents::tidyText(tidy) != tidy) {
        __builtin_trap();
    }
    return 0;
}
