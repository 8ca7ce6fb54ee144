/*
 * Plain point, size, rectangle and affine transform values for drawing. Rectangles may have
 * negative sizes, and the min, max, width and height accessors read them in standardised form;
 * transforms map points by the formula on the struct and compose through concatenating, in the
 * order the steps apply.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace letterpad::inline v1 {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
    constexpr CGRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) : origin{x, y}, size{w, h} {}

    // A rectangle at x 10 with width -4 gives minX 6, maxX 10 and width 4.
    CGFloat minX() const { return std::min(origin.x, origin.x + size.width); }
    CGFloat maxX() const { return std::max(origin.x, origin.x + size.width); }
    CGFloat minY() const { return std::min(origin.y, origin.y + size.height); }
    CGFloat maxY() const { return std::max(origin.y, origin.y + size.height); }
    CGFloat width() const { return std::abs(size.width); }
    CGFloat height() const { return std::abs(size.height); }
    // The same rectangle with a non-negative size.
    CGRect standardized() const { return {{minX(), minY()}, {width(), height()}}; }
    // Negated comparisons make a NaN width or height count as empty too.
    bool isEmpty() const { return !(width() > 0) || !(height() > 0); }
    // The common part of two rectangles; an empty rectangle at the origin
    // when they do not meet.
    CGRect intersection(const CGRect& other) const {
        const CGFloat x0 = std::max(minX(), other.minX());
        const CGFloat y0 = std::max(minY(), other.minY());
        const CGFloat x1 = std::min(maxX(), other.maxX());
        const CGFloat y1 = std::min(maxY(), other.maxY());
        // Rectangles that only share an edge, with x1 equal to x0, also give the empty result.
        if (!(x1 > x0) || !(y1 > y0)) {
            return {};
        }
        return {{x0, y0}, {x1 - x0, y1 - y0}};
    }
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static CGAffineTransform identity() { return {}; }
    static CGAffineTransform makeTranslation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }
    static CGAffineTransform makeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise by `angle` radians in a y-up space.
    static CGAffineTransform makeRotation(CGFloat angle) {
        const CGFloat s = std::sin(angle);
        const CGFloat co = std::cos(angle);
        return {co, s, -s, co, 0, 0};
    }

    // This transform followed by `then`.
    CGAffineTransform concatenating(const CGAffineTransform& then) const {
        // The matrix product of this transform and then. Example: translation (5, 0) then scale 2
        // gives tx = 5 x 2 = 10, so point (1, 0) goes to (12, 0), the same as scaling (6, 0).
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    // Exact comparison with no tolerance, so a rotation by 2π, whose sine is only near zero, is
    // not the identity.
    bool isIdentity() const { return *this == CGAffineTransform{}; }
    // The inverse, or the transform itself when it cannot be inverted.
    CGAffineTransform inverted() const {
        const CGFloat det = a * d - b * c;
        // A zero or non-finite determinant has no usable inverse. Example: scale (2, 4) has det 8
        // and inverts to a 0.5, d 0.25; translation (3, 4) inverts to tx -3, ty -4.
        if (det == 0 || !std::isfinite(det)) {
            return *this;
        }
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    CGRect apply(const CGRect& r) const {
        // All four corners are needed because a rotation can put any of them at an extreme;
        // rotating (0, 0, 2, 1) by π/2 gives corners about (0, 0), (0, 2), (-1, 0) and (-1, 2), a
        // box (-1, 0, 1, 2).
        const CGPoint corners[4] = {
            apply(CGPoint{r.minX(), r.minY()}), apply(CGPoint{r.maxX(), r.minY()}),
            apply(CGPoint{r.minX(), r.maxY()}), apply(CGPoint{r.maxX(), r.maxY()})};
        CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
        for (const auto& p : corners) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        return {{x0, y0}, {x1 - x0, y1 - y0}};
    }
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

}  // namespace letterpad::inline v1
