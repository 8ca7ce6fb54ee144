#pragma once

// The older name of the library's substrate, still written by the vector-math
// and permuted-copy kernels. Only those sources see it (CMakeLists.txt puts it
// in front of them); it goes once they say letterpad:: themselves. Nothing
// installed or included elsewhere may use it.

#include <letterpad/base/error.h>

namespace letterpad::inline v1::multiarray {
namespace platform = ::letterpad::v1;
}
