#pragma once

// Vector routines after Accelerate's vDSP and vForce, over raw pointers with
// element strides (which may be negative or 0). Each reads and writes only
// the n strided elements it is given; n 0 does nothing.
//
// Choices the platform leaves open:
// - vDSP_maxvi reports the first position holding the largest value, counted
//   in elements of the strided vector (0 ... n-1), not in memory steps.
//   NaN elements never win; for n 0, or when no element is above -infinity,
//   the result is (-infinity, 0).
// - vDSP_sve sums in double precision and rounds once.
// - vvexpf is within about 1 ulp; vvexp uses std::exp.

#include <cstddef>
#include <cstdint>

namespace letterpad::inline v1 {

using vDSP_Stride = std::int64_t;
using vDSP_Length = std::uint64_t;

template <class T>
struct vDSP_MaxWithIndex {
    T value;
    vDSP_Length index;
};

vDSP_MaxWithIndex<float> vDSP_maxvi(const float* a, vDSP_Stride stride, vDSP_Length n);
vDSP_MaxWithIndex<double> vDSP_maxviD(const double* a, vDSP_Stride stride, vDSP_Length n);
// -infinity for n 0; NaN elements are passed over.
float vDSP_maxv(const float* a, vDSP_Stride stride, vDSP_Length n);

// c = -a.
void vDSP_vneg(const float* a, vDSP_Stride sa, float* c, vDSP_Stride sc, vDSP_Length n);
void vDSP_vnegD(const double* a, vDSP_Stride sa, double* c, vDSP_Stride sc, vDSP_Length n);
// c = a + b.
void vDSP_vsadd(const float* a, vDSP_Stride sa, float b, float* c, vDSP_Stride sc, vDSP_Length n);
void vDSP_vsaddD(const double* a, vDSP_Stride sa, double b, double* c, vDSP_Stride sc,
                 vDSP_Length n);
// The sum of the elements.
float vDSP_sve(const float* a, vDSP_Stride stride, vDSP_Length n);
// c = a / b.
void vDSP_vsdiv(const float* a, vDSP_Stride sa, float b, float* c, vDSP_Stride sc, vDSP_Length n);

// Contiguous element-wise exponential and reciprocal; y may equal x.
void vvexpf(float* y, const float* x, int n);
void vvexp(double* y, const double* x, int n);
void vvrecf(float* y, const float* x, int n);
void vvrec(double* y, const double* x, int n);

}  // namespace letterpad::inline v1
