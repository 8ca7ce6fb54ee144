#pragma once

// The whole library in one include: errors and diagnostics, pixel buffers,
// images and their files, multi-arrays, drawing, the array and image
// operations, boxes and rankings.

#include <letterpad/base/error.h>

#include <letterpad/base/checked.h>
#include <letterpad/base/diagnostics.h>
#include <letterpad/drawing/cg_drawing.h>
#include <letterpad/drawing/core_image.h>
#include <letterpad/drawing/cv_buffer.h>
#include <letterpad/drawing/ui_graphics.h>
#include <letterpad/drawing/vimage.h>
#include <letterpad/drawing/vision.h>
#include <letterpad/graphics/attribute_value.h>
#include <letterpad/graphics/cg_color_space.h>
#include <letterpad/graphics/cg_context.h>
#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/image_io.h>
#include <letterpad/graphics/ml_model.h>
#include <letterpad/graphics/ml_multi_array.h>
#include <letterpad/graphics/publisher.h>
#include <letterpad/graphics/ui_image.h>
#include <letterpad/graphics/vdsp.h>
#include <letterpad/graphics/vimage.h>
#include <letterpad/imaging/bounding_box.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/image_transforms.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>
#include <letterpad/imaging/ranking.h>
#include <letterpad/multiarray/image_feature_value.h>
#include <letterpad/multiarray/make_pixel_buffer.h>
#include <letterpad/multiarray/multi_array_type.h>
#include <letterpad/multiarray/permuted_copy.h>
#include <letterpad/multiarray/prediction_streams.h>
#include <letterpad/multiarray/raster_bytes.h>
#include <letterpad/multiarray/render_image.h>
#include <letterpad/multiarray/reshaped_view.h>
#include <letterpad/multiarray/vector_math.h>
