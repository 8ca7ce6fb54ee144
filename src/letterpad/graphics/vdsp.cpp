/*
 * Implements these vDSP and vForce routines over raw pointers. The strided element-wise maps all
 * go through the map template. The unit-stride cases of max and sum, and the exp and reciprocal
 * loops, are lambdas passed to cpu::vectorized, so each is compiled once per instruction set. Sums
 * build up in double and are narrowed once by toFloat, and vvexpf takes its values from
 * vector_exp::exp.
 */
#include <letterpad/graphics/vdsp.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <letterpad/graphics/vector_clones.h>
#include <letterpad/graphics/vector_exp.h>

namespace letterpad::inline v1 {
namespace {

// The double sum as a float, beyond the float range as infinity.
float toFloat(double v) {
    // Values beyond the float range become signed infinity, so the cast only ever sees values it
    // can represent. NaN fails both comparisons and converts to NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax || v < -kMax) {
        return v > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

template <class T>
vDSP_MaxWithIndex<T> maxWithIndex(const T* a, vDSP_Stride stride, vDSP_Length n) {
    vDSP_MaxWithIndex<T> best{-std::numeric_limits<T>::infinity(), 0};
    for (vDSP_Length i = 0; i < n; ++i) {
        // The reported index counts elements, while the memory offset is i x stride, signed so
        // that stride -2 reads a[0], a[-2], a[-4] and stride 0 rereads a[0].
        const T v = a[static_cast<vDSP_Stride>(i) * stride];
        if (v > best.value) {
            best = {v, i};
        }
    }
    return best;
}

// Eight lanes at a time in a vector type that GCC and Clang both offer, so
// that the comparisons run as vector maxima whatever the loop vectoriser
// decides.
using Float8 = float __attribute__((vector_size(32)));

float maxContiguous(const float* a, vDSP_Length n) {
    constexpr float kLow = -std::numeric_limits<float>::infinity();
    float max = kLow;
    cpu::vectorized([&] {
        // Each lane keeps the maximum of every eighth element. The vector ?: picks per lane, and a
        // NaN lane compares false, so the lane keeps its previous value.
        Float8 best = {kLow, kLow, kLow, kLow, kLow, kLow, kLow, kLow};
        vDSP_Length i = 0;
        for (; i + 8 <= n; i += 8) {
            Float8 v;
            // memcpy loads the eight floats without requiring a to be 32-byte aligned.
            std::memcpy(&v, a + i, sizeof v);
            best = v > best ? v : best;
        }
        float result = kLow;
        // The trailing elements come first, so n 20 scans a[16] to a[19], and then the eight lane
        // maxima fold into the same result.
        for (; i < n; ++i) {
            result = a[i] > result ? a[i] : result;
        }
        for (int j = 0; j < 8; ++j) {
            result = best[j] > result ? best[j] : result;
        }
        max = result;
    });
    return max;
}

double sumContiguous(const float* a, vDSP_Length n) {
    double total = 0;
    cpu::vectorized([&] {
        // A double sum keeps what a float sum would round away: 2^24 plus 1 is exact here but
        // stays 2^24 in float.
        double sum = 0;
        for (vDSP_Length i = 0; i < n; ++i) {
            sum += a[i];
        }
        total = sum;
    });
    return total;
}

void expContiguous(float* y, const float* x, int n) {
    cpu::vectorized([&] {
        for (int i = 0; i < n; ++i) {
            y[i] = vector_exp::exp(x[i]);
        }
    });
}

void recContiguous(float* y, const float* x, int n) {
    cpu::vectorized([&] {
        for (int i = 0; i < n; ++i) {
            y[i] = 1.0f / x[i];
        }
    });
}

template <class T, class F>
void map(const T* a, vDSP_Stride sa, T* c, vDSP_Stride sc, vDSP_Length n, F f) {
    for (vDSP_Length i = 0; i < n; ++i) {
        const auto k = static_cast<vDSP_Stride>(i);
        c[k * sc] = f(a[k * sa]);
    }
}

}  // namespace

vDSP_MaxWithIndex<float> vDSP_maxvi(const float* a, vDSP_Stride stride, vDSP_Length n) {
    return maxWithIndex(a, stride, n);
}

vDSP_MaxWithIndex<double> vDSP_maxviD(const double* a, vDSP_Stride stride, vDSP_Length n) {
    return maxWithIndex(a, stride, n);
}

float vDSP_maxv(const float* a, vDSP_Stride stride, vDSP_Length n) {
    // Only unit stride takes the eight-lane kernel. Strides of 0, negative strides and other
    // strides fall back to the scalar scan.
    if (stride == 1) {
        return maxContiguous(a, n);
    }
    return maxWithIndex(a, stride, n).value;
}

void vDSP_vneg(const float* a, vDSP_Stride sa, float* c, vDSP_Stride sc, vDSP_Length n) {
    map(a, sa, c, sc, n, [](float v) { return -v; });
}

void vDSP_vnegD(const double* a, vDSP_Stride sa, double* c, vDSP_Stride sc, vDSP_Length n) {
    map(a, sa, c, sc, n, [](double v) { return -v; });
}

void vDSP_vsadd(const float* a, vDSP_Stride sa, float b, float* c, vDSP_Stride sc, vDSP_Length n) {
    map(a, sa, c, sc, n, [b](float v) { return v + b; });
}

void vDSP_vsaddD(const double* a, vDSP_Stride sa, double b, double* c, vDSP_Stride sc,
                 vDSP_Length n) {
    map(a, sa, c, sc, n, [b](double v) { return v + b; });
}

float vDSP_sve(const float* a, vDSP_Stride stride, vDSP_Length n) {
    if (stride == 1) {
        return toFloat(sumContiguous(a, n));
    }
    double sum = 0;
    for (vDSP_Length i = 0; i < n; ++i) {
        sum += a[static_cast<vDSP_Stride>(i) * stride];
    }
    return toFloat(sum);
}

void vDSP_vsdiv(const float* a, vDSP_Stride sa, float b, float* c, vDSP_Stride sc, vDSP_Length n) {
    map(a, sa, c, sc, n, [b](float v) { return v / b; });
}

void vvexpf(float* y, const float* x, int n) {
    expContiguous(y, x, n);
}

void vvexp(double* y, const double* x, int n) {
    for (int i = 0; i < n; ++i) {
        y[i] = std::exp(x[i]);
    }
}

void vvrecf(float* y, const float* x, int n) {
    recContiguous(y, x, n);
}

void vvrec(double* y, const double* x, int n) {
    for (int i = 0; i < n; ++i) {
        y[i] = 1.0 / x[i];
    }
}

}  // namespace letterpad::inline v1
