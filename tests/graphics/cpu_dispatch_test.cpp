/*
 * Tests how the graphics kernels choose between portable code and the AVX, AVX2 and AVX-512F
 * versions. kernelsMayUse reports what the processor and the LETTERPAD_KERNELS environment
 * variable allow. kernelsUse also applies the run-time choice, which the scoped objects set.
 * ScopedKernelChoice forces or releases the portable kernels and ScopedKernelCap limits the widest
 * extension; both nest and restore the previous setting when they go out of scope. The environment
 * is read once per process, so the tests that depend on it run in a fresh child. The last test
 * checks that both families give bit-identical vDSP results.
 */
#include <letterpad/graphics/cpu_dispatch.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <letterpad/graphics/vdsp.h>

namespace letterpad::cpu {
namespace {

// Ordered from narrowest to widest.
constexpr Extension kExtensions[] = {Extension::avx, Extension::avx2, Extension::avx512f};

// Without any forcing, kernelsUse agrees with kernelsMayUse for every extension.
TEST(CpuDispatch, ForcingThePortableKernelsTurnsEveryExtensionOffUntilReleased) {
    ASSERT_FALSE(portableKernelsForced());
    for (const Extension e : kExtensions) {
        EXPECT_EQ(kernelsUse(e), kernelsMayUse(e));
    }
    {
        const ScopedKernelChoice portable(true);
        EXPECT_TRUE(portableKernelsForced());
        for (const Extension e : kExtensions) {
            EXPECT_FALSE(kernelsUse(e));
        }
        {
            // An inner choice overrides the outer one until it ends, and then the outer one
            // applies again.
            const ScopedKernelChoice wide(false);
            EXPECT_FALSE(portableKernelsForced());
            for (const Extension e : kExtensions) {
                EXPECT_EQ(kernelsUse(e), kernelsMayUse(e));
            }
        }
        EXPECT_TRUE(portableKernelsForced());
    }
    EXPECT_FALSE(portableKernelsForced());
}

TEST(CpuDispatch, ACapTurnsOffOnlyTheWiderExtensionsUntilReleased) {
    // By default the cap is the widest extension, so it turns nothing off.
    ASSERT_EQ(kernelCap(), Extension::avx512f);
    {
        const ScopedKernelCap cap(Extension::avx2);
        EXPECT_EQ(kernelsUse(Extension::avx), kernelsMayUse(Extension::avx));
        EXPECT_EQ(kernelsUse(Extension::avx2), kernelsMayUse(Extension::avx2));
        EXPECT_FALSE(kernelsUse(Extension::avx512f));
        {
            const ScopedKernelChoice portable(true);
            // Forcing the portable kernels wins over any cap.
            EXPECT_FALSE(kernelsUse(Extension::avx2));
        }
        {
            // A narrower nested cap also turns off avx2, and the wider cap applies again after it
            // ends.
            const ScopedKernelCap narrower(Extension::avx);
            EXPECT_FALSE(kernelsUse(Extension::avx2));
        }
        EXPECT_EQ(kernelsUse(Extension::avx2), kernelsMayUse(Extension::avx2));
    }
    EXPECT_EQ(kernelCap(), Extension::avx512f);
    EXPECT_EQ(kernelsUse(Extension::avx512f), kernelsMayUse(Extension::avx512f));
}

// Elsewhere there is no extension to turn off (and a test process run under
// an emulator cannot start a fresh copy of itself).
#if defined(__x86_64__) || defined(__i386__)
TEST(CpuDispatch, TheEnvironmentForcesThePortableKernelsForTheWholeProcess) {
    // A fresh process, so that the environment is read on first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Inside the child, the environment is set before the first query, and then the wide kernels
    // are requested explicitly. The environment still wins: the child exits 0 only if no extension
    // is reported as allowed or in use.
    EXPECT_EXIT(
        {
            setenv("LETTERPAD_KERNELS", "portable", 1);
            forcePortableKernels(false);
            bool any = false;
            for (const Extension e : kExtensions) {
                any = any || kernelsMayUse(e) || kernelsUse(e);
            }
            std::exit(any ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// With "avx2", avx and avx2 follow what the processor reports, and avx512f is never allowed.
TEST(CpuDispatch, TheEnvironmentCanHoldBackOnlyAvx512) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LETTERPAD_KERNELS", "avx2", 1);
            const bool asTheProcessor =
                kernelsMayUse(Extension::avx) == (__builtin_cpu_supports("avx") != 0) &&
                kernelsMayUse(Extension::avx2) == (__builtin_cpu_supports("avx2") != 0);
            std::exit(asTheProcessor && !kernelsMayUse(Extension::avx512f) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A value that names no choice changes nothing: avx2 follows the processor.
TEST(CpuDispatch, OtherValuesOfTheEnvironmentLeaveTheProcessorsExtensions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LETTERPAD_KERNELS", "fast", 1);
            std::exit(kernelsMayUse(Extension::avx2) == (__builtin_cpu_supports("avx2") != 0) ? 0
                                                                                              : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// The compiler-vectorised kernels give the same bits in both families.
TEST(CpuDispatch, VectorisedRoutinesGiveTheSameBitsInBothFamilies) {
    // A fixed seed keeps the inputs the same on every run.
    std::mt19937 random(7);
    // Inputs up to ±90 make expf overflow to infinity at the top and come close to zero at the
    // bottom, so edge results are compared too.
    std::uniform_real_distribution<float> value(-90.0f, 90.0f);
    // The lengths cover an empty input and lengths just below, at and above a multiple of 8, so
    // both the vector loop and the tail are compared.
    for (const int n : {0, 1, 7, 8, 9, 31, 1000, 4099}) {
        SCOPED_TRACE(n);
        std::vector<float> x(static_cast<std::size_t>(n));
        for (float& v : x) {
            v = value(random);
        }
        const auto run = [&](bool portable) {
            const ScopedKernelChoice choice(portable);
            std::vector<float> out;
            out.push_back(vDSP_maxv(x.data(), 1, x.size()));
            out.push_back(vDSP_sve(x.data(), 1, x.size()));
            std::vector<float> y(x.size());
            // vvexpf and vvrecf take their count as an int, hence n rather than x.size().
            vvexpf(y.data(), x.data(), n);
            out.insert(out.end(), y.begin(), y.end());
            vvrecf(y.data(), x.data(), n);
            out.insert(out.end(), y.begin(), y.end());
            return out;
        };
        const std::vector<float> wide = run(false);
        const std::vector<float> portable = run(true);
        ASSERT_EQ(wide.size(), portable.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            // Comparing bit patterns rather than float values also tells apart signed zeros and
            // differing NaNs.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[i]),
                      std::bit_cast<std::uint32_t>(portable[i]))
                << "at " << i;
        }
    }
}

}  // namespace
}  // namespace letterpad::cpu
