// The degrader's four-lane tanhf and roundf against the C library's, for every
// one of the 2^32 float bit patterns: infinities, NaNs, subnormals and zeros
// included. About a minute on two cores.

#include "dsp/LibmFourLanes.h"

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
#if TARNWICK_LIBM_FOUR_LANES
/** Runs all 2^32 inputs through both, on every core; the mismatches found,
    with the first few described. */
::testing::AssertionResult sameBitsForEveryFloat (__m128 (*fourLanes) (__m128), float (*library) (float))
{
    // The count is atomic because the workers raise it together; the mutex guards only the stream.
    std::atomic<std::uint64_t> mismatches { 0 };
    std::mutex reportLock;
    std::ostringstream firstMismatches;

    const auto check = [&] (std::uint64_t from, std::uint64_t to)
    {
        alignas (16) std::uint32_t in[4];
        alignas (16) std::uint32_t out[4];

        // The counter is 64 bits wide so that it can reach 2^32 and end the loop. A range whose
        // length is no multiple of 4 runs up to three inputs past its end, into the next range or,
        // after the last, round to input 0: some inputs are checked twice, none is left out.
        for (std::uint64_t bits = from; bits < to; bits += 4)
        {
            for (std::uint32_t lane = 0; lane < 4; ++lane)
                in[lane] = (std::uint32_t) bits + lane;

            _mm_store_si128 (reinterpret_cast<__m128i*> (out),
                             _mm_castps_si128 (fourLanes (_mm_load_ps (reinterpret_cast<const float*> (in)))));

            for (int lane = 0; lane < 4; ++lane)
            {
                // Results are compared as bits, not as floats: a NaN would never equal itself, and
                // -0 would pass for +0.
                float x;
                std::memcpy (&x, &in[lane], 4);
                const float expected = library (x);
                std::uint32_t expectedBits;
                std::memcpy (&expectedBits, &expected, 4);

                // The count rises only on a mismatch, and the old value is what is tested, so the
                // first five are described and the rest only counted.
                if (expectedBits != out[lane] && mismatches++ < 5)
                {
                    const std::lock_guard<std::mutex> lock (reportLock);
                    firstMismatches << std::hex << "\n  input 0x" << in[lane] << ": library 0x" << expectedBits
                                    << ", four lanes 0x" << out[lane];
                }
            }
        }
    };

    const std::uint64_t all = 1ull << 32;
    const auto threads = (std::uint64_t) std::max (2u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;

    // The last worker ends at 2^32 itself, taking the remainder of the division: with 3 threads,
    // 1431655766 inputs instead of 1431655765.
    for (std::uint64_t t = 0; t < threads; ++t)
        workers.emplace_back (check, t * (all / threads), t + 1 == threads ? all : (t + 1) * (all / threads));

    // The stream is read without the lock below, which needs every worker to have finished.
    for (auto& worker : workers)
        worker.join();

    if (mismatches == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << mismatches.load() << " inputs differ, among them" << firstMismatches.str();
}

TEST (LibmFourLanes, TanhGivesTheLibrarysBitsForEveryFloat)
{
    EXPECT_TRUE (sameBitsForEveryFloat (tarnwick::libm::tanh4, ::tanhf));
}

TEST (LibmFourLanes, RoundGivesTheLibrarysBitsForEveryFloat)
{
    EXPECT_TRUE (sameBitsForEveryFloat (tarnwick::libm::round4, ::roundf));
}
#else
TEST (LibmFourLanes, AreNotUsedInThisBuild)
{
    GTEST_SKIP() << "this build calls the library one sample at a time";
}
#endif
} // namespace
