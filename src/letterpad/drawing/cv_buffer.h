#pragma once

// Core Video buffer operations that the pixel-buffer layer leaves to callers.

#include <letterpad/graphics/cv_pixel_buffer.h>

namespace letterpad::inline v1 {

// Copies every attachment of `source` that is marked to propagate onto
// `destination` (same key, value and mode), replacing what it held under
// those keys.
void CVBufferPropagateAttachments(const CVPixelBuffer& source, CVPixelBuffer& destination);

}  // namespace letterpad::inline v1
