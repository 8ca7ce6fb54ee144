/*
 * Builds new multi-arrays holding the softmax along one axis, or the logistic sigmoid of every
 * element, for float32 and double sources. Each public entry point checks the element type
 * (softmax first resolves and bounds the axis), creates a destination of the source's shape, and
 * walks the source with forEachLineStart, which yields the start offsets of each line in source
 * and destination. softmaxAlong hands each line to softmaxLine with one scratch buffer sized to
 * the axis length. sigmoidOf copies lines along the last axis into the destination, then runs
 * logisticSigmoidInPlace over its storage in pieces.
 */
#include <letterpad/multiarray/vector_math.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1::multiarray {
namespace {

using ArrayResult = std::expected<letterpad::MLMultiArrayRef, letterpad::Error>;

bool isFloatArray(const letterpad::MLMultiArray& array) {
    return array.dataType() == letterpad::MLMultiArrayDataTypeFloat32 ||
           array.dataType() == letterpad::MLMultiArrayDataTypeDouble;
}

std::unexpected<letterpad::Error> unsupported(const letterpad::MLMultiArray& array) {
    return std::unexpected(letterpad::libraryError(
        letterpad::kLibraryErrorUnsupported,
        "needs 32- or 64-bit floats, not data type " + std::to_string(array.dataType())));
}

// Calls visit(source offset, destination offset) for the first element of
// every line along `axis` (all elements when axis is -1), walking the shape
// like an odometer with that axis held at 0.
template <class Visit>
void forEachLineStart(const letterpad::MLMultiArray& source, const letterpad::MLMultiArray& dest,
                      std::int64_t axis, Visit&& visit) {
    const auto& shape = source.shape();
    const auto n = static_cast<std::int64_t>(shape.size());
    // An empty array has no lines; without this return the loop below would still call visit once
    // at offset 0, on elements that do not exist.
    if (source.count() == 0) {
        return;
    }
    std::vector<std::int64_t> index(shape.size(), 0);
    while (true) {
        std::int64_t from = 0;
        std::int64_t to = 0;
        for (std::size_t d = 0; d < shape.size(); ++d) {
            from += index[d] * source.strides()[d];
            to += index[d] * dest.strides()[d];
        }
        visit(from, to);
        // Advances the last index that is not the axis, carrying leftwards like an odometer. For
        // shape [2, 3] with axis 1 it visits index (0, 0), then (1, 0), and ends when index 0
        // wraps from 2 back to 0.
        std::int64_t d = n - 1;
        for (; d >= 0; --d) {
            if (d == axis) {
                continue;
            }
            if (++index[static_cast<std::size_t>(d)] < shape[static_cast<std::size_t>(d)]) {
                break;
            }
            index[static_cast<std::size_t>(d)] = 0;
        }
        // Every counter wrapped, so all line starts have been visited.
        if (d < 0) {
            return;
        }
    }
}

template <class T>
void softmaxLine(const T* in, std::int64_t inStride, T* out, std::int64_t outStride,
                 std::int64_t length, std::vector<double>& scratch) {
    // Taken in double; std::max keeps m when v is NaN, so NaN is tracked by its own flag.
    double m = -std::numeric_limits<double>::infinity();
    bool nan = false;
    for (std::int64_t i = 0; i < length; ++i) {
        const double v = static_cast<double>(in[i * inStride]);
        nan = nan || std::isnan(v);
        m = std::max(m, v);
    }
    // A NaN, or a maximum that is infinite (including a line of only -infinity), makes the whole
    // line NaN, as the flat softmax does.
    if (nan || !std::isfinite(m)) {
        for (std::int64_t i = 0; i < length; ++i) {
            out[i * outStride] = std::numeric_limits<T>::quiet_NaN();
        }
        return;
    }
    // Each exponent is at most 0, so no term overflows, and the maximum's term is e^0 = 1, so the
    // sum is at least 1. Keeping the terms in scratch evaluates each exponential once; the
    // division is rounded once to T.
    double sum = 0;
    for (std::int64_t i = 0; i < length; ++i) {
        scratch[static_cast<std::size_t>(i)] = std::exp(static_cast<double>(in[i * inStride]) - m);
        sum += scratch[static_cast<std::size_t>(i)];
    }
    for (std::int64_t i = 0; i < length; ++i) {
        out[i * outStride] = static_cast<T>(scratch[static_cast<std::size_t>(i)] / sum);
    }
}

template <class T>
ArrayResult softmaxAlong(const letterpad::MLMultiArray& source, std::int64_t axis) {
    auto made = letterpad::MLMultiArray::create(source.shape(), source.dataType());
    if (!made) {
        return made;
    }
    const letterpad::MLMultiArray& dest = **made;
    // Already resolved to 0 ... rank-1 by softmax.
    const auto a = static_cast<std::size_t>(axis);
    const std::int64_t length = source.shape()[a];
    // Shared by every line, since each line has the same length.
    auto scratch = letterpad::allocateVector<double>(static_cast<std::size_t>(length));
    if (!scratch) {
        return std::unexpected(std::move(scratch.error()));
    }
    const T* in = static_cast<const T*>(source.dataPointer());
    T* out = static_cast<T*>(dest.dataPointer());
    forEachLineStart(source, dest, axis, [&](std::int64_t from, std::int64_t to) {
        softmaxLine(in + from, source.strides()[a], out + to, dest.strides()[a], length, *scratch);
    });
    return made;
}

template <class T>
ArrayResult sigmoidOf(const letterpad::MLMultiArray& source) {
    auto made = letterpad::MLMultiArray::create(source.shape(), source.dataType());
    if (!made) {
        return made;
    }
    const letterpad::MLMultiArray& dest = **made;
    const T* in = static_cast<const T*>(source.dataPointer());
    T* out = static_cast<T*>(dest.dataPointer());
    // Copied into place through the source's strides along the last axis,
    // then transformed in place in pieces the vector routines accept.
    const std::int64_t last = static_cast<std::int64_t>(source.shape().size()) - 1;
    const auto l = static_cast<std::size_t>(last);
    const std::int64_t length = source.shape()[l];
    // The later pass treats out as dest.count() contiguous elements, so it relies on the fresh
    // destination being contiguous.
    forEachLineStart(source, dest, last, [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = 0; i < length; ++i) {
            out[to + i * dest.strides()[l]] = in[from + i * source.strides()[l]];
        }
    });
    // Pieces of 2^30 stay below the 2^31 limit of the element-wise routines; 3 * 2^30 elements
    // take three calls.
    constexpr std::int64_t kPiece = std::int64_t{1} << 30;
    for (std::int64_t done = 0; done < dest.count(); done += kPiece) {
        if (auto piece = logisticSigmoidInPlace(out + done, std::min(kPiece, dest.count() - done));
            !piece) {
            return std::unexpected(std::move(piece.error()));
        }
    }
    return made;
}

}  // namespace

ArrayResult softmax(const letterpad::MLMultiArray& array, std::int64_t axis) {
    const auto n = static_cast<std::int64_t>(array.shape().size());
    // A negative axis counts from the end: on 4 axes, -1 becomes 3, while -5 becomes -1 and is
    // rejected.
    const std::int64_t resolved = axis < 0 ? axis + n : axis;
    if (resolved < 0 || resolved >= n) {
        return std::unexpected(letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument,
                                                       "axis " + std::to_string(axis) +
                                                           " outside an array of " +
                                                           std::to_string(n) + " axes"));
    }
    // Checked after the axis, so an integer array with a bad axis reports an invalid argument, not
    // an unsupported type.
    if (!isFloatArray(array)) {
        return unsupported(array);
    }
    return array.dataType() == letterpad::MLMultiArrayDataTypeFloat32
               ? softmaxAlong<float>(array, resolved)
               : softmaxAlong<double>(array, resolved);
}

// No axis to check; only the element type decides between the two paths.
ArrayResult logisticSigmoid(const letterpad::MLMultiArray& array) {
    if (!isFloatArray(array)) {
        return unsupported(array);
    }
    return array.dataType() == letterpad::MLMultiArrayDataTypeFloat32 ? sigmoidOf<float>(array)
                                                                      : sigmoidOf<double>(array);
}

}  // namespace letterpad::inline v1::multiarray
