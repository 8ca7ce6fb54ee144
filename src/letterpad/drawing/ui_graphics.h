#pragma once

// UIKit drawing: the current drawing context, image drawing that honours the
// image's orientation, the image renderer and the few colours used.
//
// The current-context stack belongs to the calling thread. Renderer contexts
// are device RGB, 8 bits a component, alpha premultiplied last, cleared to
// transparent, with a y-down user space in points (origin at the top left).
// The default renderer format has scale 1.

#include <functional>

#include <letterpad/graphics/cg_color_space.h>
#include <letterpad/graphics/cg_context.h>
#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/ui_image.h>

namespace letterpad::inline v1 {

// Makes `context` the current drawing context; the previous one is kept.
void UIGraphicsPushContext(CGContextRef context);
// Restores the context that was current before the last push; nothing
// happens when the stack is empty.
void UIGraphicsPopContext();
// Null when no context is current.
CGContextRef UIGraphicsGetCurrentContext();

// Draws the image, turned and mirrored as its orientation says, scaled to
// fill `rect` of the current context, in UIKit's y-down sense: the displayed
// top of the image at rect's minimum y. Does nothing without a current context
// or without a bitmap. Orientations: up as stored; down turned a half turn;
// left turned a quarter counter-clockwise; right a quarter clockwise; the
// mirrored forms are those, then flipped left to right.
void drawInRect(const UIImage& image, const CGRect& rect);
// The same, with the device rows split over the executor.
void drawInRect(const UIImage& image, const CGRect& rect, Executor& executor);

struct UIGraphicsImageRendererFormat {
    CGFloat scale = 1;
    static UIGraphicsImageRendererFormat defaultFormat() { return {}; }
    void setScale(CGFloat value) { scale = value; }
};

class UIGraphicsImageRendererContext {
  public:
    explicit UIGraphicsImageRendererContext(CGContextRef context) : context_(std::move(context)) {}
    CGContext& cgContext() const { return *context_; }

  private:
    CGContextRef context_;
};

class UIGraphicsImageRenderer {
  public:
    explicit UIGraphicsImageRenderer(CGSize size, UIGraphicsImageRendererFormat format = {})
        : size_(size), format_(format) {}

    // Runs `actions` against a fresh context of size x scale pixels (each side
    // rounded up; a scale that is not a positive finite number counts as 1)
    // made current for the span of the call, and returns what it drew as an
    // image of that scale. A size with no pixels gives an image without a
    // bitmap.
    UIImage imageWithActions(
        const std::function<void(UIGraphicsImageRendererContext&)>& actions) const;

  private:
    CGSize size_;
    UIGraphicsImageRendererFormat format_;
};

}  // namespace letterpad::inline v1
