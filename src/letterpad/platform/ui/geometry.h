#pragma once

// The view model shares the bitmap library's geometry types.
#include <letterpad/platform/graphics/cg_geometry.h>
