#pragma once

// Core Video buffer operations that the pixel-buffer layer leaves to callers.

#include <letterpad/platform/graphics/cv_pixel_buffer.h>

namespace platform {

// Copies every attachment of `source` that is marked to propagate onto
// `destination` (same key, value and mode), replacing what it held under
// those keys.
void CVBufferPropagateAttachments(const CVPixelBuffer& source, CVPixelBuffer& destination);

}  // namespace platform
