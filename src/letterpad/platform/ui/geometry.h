#pragma once

// The view model shares the bitmap library's geometry types.
#include <letterpad/graphics/cg_geometry.h>

namespace platform {

using letterpad::CGAffineTransform;
using letterpad::CGFloat;
using letterpad::CGPoint;
using letterpad::CGRect;
using letterpad::CGSize;

}  // namespace platform
