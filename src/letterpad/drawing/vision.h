#pragma once

// Classification results in the shape of the platform's vision framework:
// only the label and its confidence, which is all that ranking reads.

#include <string>

namespace letterpad::inline v1 {

struct VNClassificationObservation {
    std::string identifier;
    float confidence = 0;
};

}  // namespace letterpad::inline v1
