/*
 * Walks the source's should-propagate attachments and sets each on the destination under the same
 * key and mode.
 */
#include <letterpad/drawing/cv_buffer.h>

namespace letterpad::inline v1 {

void CVBufferPropagateAttachments(const CVPixelBuffer& source, CVPixelBuffer& destination) {
    for (const auto& [key, value] : source.attachments(kCVAttachmentMode_ShouldPropagate)) {
        destination.setAttachment(key, value, kCVAttachmentMode_ShouldPropagate);
    }
}

}  // namespace letterpad::inline v1
