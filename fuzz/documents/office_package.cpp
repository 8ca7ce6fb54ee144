/*
 * Packs name and content pairs into a ZIP archive in a libzip memory buffer and returns its bytes,
 * or an empty string when the archive cannot be opened.
 */
#include "office_package.h"

#include <zip.h>

namespace fuzzing {

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // An extra reference keeps the buffer alive past zip_close, so the written bytes can be read
    // back.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            // A failed add leaves the source with the caller, so it is freed here and that entry
            // is left out.
            zip_source_free(data);
        }
    }
    std::string bytes;
    zip_stat_t stat;
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
        if (zip_source_stat(buffer, &stat) == 0) {
            bytes.resize(stat.size);
            const zip_int64_t n = zip_source_read(buffer, bytes.data(), stat.size);
            // A failed read leaves an empty result.
            bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        }
        zip_source_close(buffer);
    } else {
        zip_discard(archive);
    }
    zip_source_free(buffer);
    return bytes;
}

}  // namespace fuzzing
