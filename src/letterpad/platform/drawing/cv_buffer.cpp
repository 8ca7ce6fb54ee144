/*
 * Copies only attachments marked to propagate, one key at a time, keeping that mode on the
 * destination; other attachments on either buffer are left alone.
 */
#include <letterpad/platform/drawing/cv_buffer.h>

namespace platform {

void CVBufferPropagateAttachments(const CVPixelBuffer& source, CVPixelBuffer& destination) {
    for (const auto& [key, value] : source.attachments(kCVAttachmentMode_ShouldPropagate)) {
        destination.setAttachment(key, value, kCVAttachmentMode_ShouldPropagate);
    }
}

}  // namespace platform
