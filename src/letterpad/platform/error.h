#pragma once

// The app reports its failures with the library's error value, as any user
// of the library would.
#include <letterpad/base/error.h>

namespace platform {

using letterpad::Error;

}  // namespace platform
