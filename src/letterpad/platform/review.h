#pragma once

namespace platform {

// The store's rating request. The app gets no answer back.
class ReviewRequester {
  public:
    virtual ~ReviewRequester() = default;
    virtual void requestReview() = 0;
};

}  // namespace platform
