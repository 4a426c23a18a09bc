// The degrader's lane forms of tanhf and roundf against the C library's, for
// every one of the 2^32 float bit patterns (infinities, NaNs, subnormals and
// zeros included), four lanes at a time and, where the processor has AVX2,
// eight. About a minute on two cores.

#include "dsp/LibmLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
#if TARNWICK_LIBM_LANES
using namespace tarnwick::libm;

/** One group of lanes through a lane function, from and to memory. */
using LaneRun = void (*) (const float* in, float* out);

/** Inlined into each caller, so that eight-lane vectors never pass through
    a call made without AVX. */
template <typename F, bool tanhNotRound>
[[gnu::always_inline]] inline void inLanes (const float* in, float* out)
{
    F x;
    std::memcpy (&x, in, sizeof (F));
    x = tanhNotRound ? tarnwick::libm::tanh (x) : tarnwick::libm::round (x);
    std::memcpy (out, &x, sizeof (F));
}

void tanh4 (const float* in, float* out) { inLanes<Floats4, true> (in, out); }
void round4 (const float* in, float* out) { inLanes<Floats4, false> (in, out); }
[[gnu::target ("avx2")]] void tanh8 (const float* in, float* out) { inLanes<Floats8, true> (in, out); }
[[gnu::target ("avx2")]] void round8 (const float* in, float* out) { inLanes<Floats8, false> (in, out); }

/** Runs all 2^32 inputs through both, on every core; the mismatches found,
    with the first few described. */
::testing::AssertionResult sameBitsForEveryFloat (LaneRun lanes, int width, float (*library) (float))
{
    std::atomic<std::uint64_t> mismatches { 0 };
    std::mutex reportLock;
    std::ostringstream firstMismatches;

    const auto check = [&] (std::uint64_t from, std::uint64_t to)
    {
        std::uint32_t in[8], out[8];

        for (std::uint64_t bits = from; bits < to; bits += (std::uint64_t) width)
        {
            for (int lane = 0; lane < width; ++lane)
                in[lane] = (std::uint32_t) bits + (std::uint32_t) lane;

            lanes (reinterpret_cast<const float*> (in), reinterpret_cast<float*> (out));

            for (int lane = 0; lane < width; ++lane)
            {
                float x;
                std::memcpy (&x, &in[lane], 4);
                const float expected = library (x);
                std::uint32_t expectedBits;
                std::memcpy (&expectedBits, &expected, 4);

                if (expectedBits != out[lane] && mismatches++ < 5)
                {
                    const std::lock_guard<std::mutex> lock (reportLock);
                    firstMismatches << std::hex << "\n  input 0x" << in[lane] << ": library 0x" << expectedBits
                                    << ", lanes 0x" << out[lane];
                }
            }
        }
    };

    const std::uint64_t all = 1ull << 32;
    const auto threads = (std::uint64_t) std::max (2u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;

    for (std::uint64_t t = 0; t < threads; ++t)
        workers.emplace_back (check, t * (all / threads), t + 1 == threads ? all : (t + 1) * (all / threads));

    for (auto& worker : workers)
        worker.join();

    if (mismatches == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << mismatches.load() << " inputs differ, among them" << firstMismatches.str();
}

TEST (LibmLanes, FourLanesGiveTheLibrarysBitsForEveryFloat)
{
    EXPECT_TRUE (sameBitsForEveryFloat (tanh4, 4, ::tanhf)) << "tanhf";
    EXPECT_TRUE (sameBitsForEveryFloat (round4, 4, ::roundf)) << "roundf";
}

TEST (LibmLanes, EightLanesGiveTheLibrarysBitsForEveryFloat)
{
    if (! __builtin_cpu_supports ("avx2"))
        GTEST_SKIP() << "this processor has no AVX2: the degrader uses four lanes";

    EXPECT_TRUE (sameBitsForEveryFloat (tanh8, 8, ::tanhf)) << "tanhf";
    EXPECT_TRUE (sameBitsForEveryFloat (round8, 8, ::roundf)) << "roundf";
}
#else
TEST (LibmLanes, AreNotUsedInThisBuild)
{
    GTEST_SKIP() << "this build calls the library one sample at a time";
}
#endif
} // namespace
