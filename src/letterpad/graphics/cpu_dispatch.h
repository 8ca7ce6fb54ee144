#pragma once

// The one place where the library's kernels learn which instruction-set
// extensions they may use. Every kernel with a form for an extension asks
// here; none reads the processor's features itself.
//
// The portable kernels (plain C++, vectorised by the compiler for the
// target's baseline) run on every processor and can be forced:
// - for the whole process by LETTERPAD_KERNELS=portable in the environment,
//   read once, on first use; nothing turns the wider kernels back on then
//   (LETTERPAD_KERNELS=avx2 likewise keeps only the AVX-512 forms off, as on a
//   processor without them);
// - from code by forcePortableKernels(true), for instance to compare the
//   two families.
// Both families give the same bits (the build fuses no multiply and add that
// the source does not), except softmax, whose forms meet the same error
// bounds, and Lanczos scaling, where the AVX2 fixed-point scaler and the
// portable float one each come within one step of the exact result.

namespace letterpad::inline v1::cpu {

enum class Extension {
    avx,      // x86-64 AVX
    avx2,     // x86-64 AVX2 together with FMA (the vector part of x86-64-v3)
    avx512f,  // x86-64 AVX-512 F, BW, DQ and VL (x86-64-v4), with the 512-bit state enabled
              // by the system
};

// Whether kernels use `e` now.
bool kernelsUse(Extension e);

// Whether the processor has `e` and the environment lets kernels use it: what
// kernelsUse answers while the portable kernels are not forced from code.
bool kernelsMayUse(Extension e);

// Forces the portable kernels for the whole process (true), or lets kernels
// use what kernelsMayUse allows again (false). Safe from any thread; a call
// already running keeps the kernels it chose.
void forcePortableKernels(bool force);
bool portableKernelsForced();

// Keeps kernels from the extensions listed after `widest` in Extension, for
// instance to compare the AVX2 kernels with the AVX-512 ones on a processor
// with both; capKernelsAt(Extension::avx512f) lifts the cap. Safe from any
// thread, like forcePortableKernels.
void capKernelsAt(Extension widest);
Extension kernelCap();

// Forces the portable kernels, or frees the wider ones, for its own lifetime,
// then restores what was in effect before.
class ScopedKernelChoice {
  public:
    explicit ScopedKernelChoice(bool portable) : before_(portableKernelsForced()) {
        forcePortableKernels(portable);
    }
    ~ScopedKernelChoice() { forcePortableKernels(before_); }
    ScopedKernelChoice(const ScopedKernelChoice&) = delete;
    ScopedKernelChoice& operator=(const ScopedKernelChoice&) = delete;

  private:
    bool before_;
};

// Caps the kernels (see capKernelsAt) for its own lifetime, then restores the
// cap that was in effect before.
class ScopedKernelCap {
  public:
    explicit ScopedKernelCap(Extension widest) : before_(kernelCap()) { capKernelsAt(widest); }
    ~ScopedKernelCap() { capKernelsAt(before_); }
    ScopedKernelCap(const ScopedKernelCap&) = delete;
    ScopedKernelCap& operator=(const ScopedKernelCap&) = delete;

  private:
    Extension before_;
};

}  // namespace letterpad::inline v1::cpu
