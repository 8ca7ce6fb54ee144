/*
 * Plain point, size and rectangle value types in doubles, all zero by default, with defaulted
 * member-wise equality; a rectangle is an origin plus a size.
 */
#pragma once

namespace platform {

struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    CGRect() = default;
    // The arguments are x, y, width and height in that order; negative sizes are stored as given.
    CGRect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    double width() const { return size.width; }
    double height() const { return size.height; }
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

}  // namespace platform
