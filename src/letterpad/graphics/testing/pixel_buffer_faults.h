#pragma once

#include <memory>

#include <letterpad/graphics/cv_pixel_buffer.h>

namespace letterpad::inline v1::testing {

// Makes pixel-buffer creation or locking fail on demand, on the calling
// thread, for the lifetime of the object. Counts every attempt it sees.
class PixelBufferFaults {
  public:
    PixelBufferFaults() {
        previous_ = setCVPixelBufferFaultHooks({
            [state = state_](std::int64_t, std::int64_t, OSType) {
                const int attempt = state->creations++;
                return attempt >= state->createSkip ? state->createStatus : kCVReturnSuccess;
            },
            [state = state_](const CVPixelBuffer& buffer, CVPixelBufferLockFlags) {
                const int attempt = state->locks++;
                if (state->lockTarget != nullptr && state->lockTarget != &buffer) {
                    return kCVReturnSuccess;
                }
                return attempt >= state->lockSkip ? state->lockStatus : kCVReturnSuccess;
            },
        });
    }
    ~PixelBufferFaults() { setCVPixelBufferFaultHooks(std::move(previous_)); }
    PixelBufferFaults(const PixelBufferFaults&) = delete;
    PixelBufferFaults& operator=(const PixelBufferFaults&) = delete;

    // Every creation after the first `skip` ones fails with `status`.
    void failCreations(CVReturn status, int skip = 0) {
        state_->createStatus = status;
        state_->createSkip = state_->creations + skip;
    }
    // Every lock after the first `skip` ones fails with `status`.
    void failLocks(CVReturn status, int skip = 0) {
        state_->lockStatus = status;
        state_->lockSkip = state_->locks + skip;
        state_->lockTarget = nullptr;
    }
    // Every lock of `buffer` fails with `status`; other buffers lock.
    void failLocksOf(const CVPixelBuffer* buffer, CVReturn status) {
        state_->lockStatus = status;
        state_->lockSkip = 0;
        state_->lockTarget = buffer;
    }
    // Creations and locks attempted while this object lived.
    int creations() const { return state_->creations; }
    int locks() const { return state_->locks; }

  private:
    struct State {
        int creations = 0;
        int locks = 0;
        CVReturn createStatus = kCVReturnSuccess;
        int createSkip = 0;
        CVReturn lockStatus = kCVReturnSuccess;
        int lockSkip = 0;
        const CVPixelBuffer* lockTarget = nullptr;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    CVPixelBufferFaultHooks previous_;
};

}  // namespace letterpad::inline v1::testing
