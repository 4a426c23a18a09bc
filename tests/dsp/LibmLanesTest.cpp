// The degrader's lane forms of tanhf and roundf, and the C library functions
// the chain still calls ahead of its last rounding, against checksums made
// from glibc 2.36 (Debian 12) over every one of the 2^32 float bit patterns
// (infinities, NaNs, subnormals and zeros included): four lanes at a time
// and, where the processor has AVX2, eight. A few minutes on two cores.

#include "LibmChecksums.h"
#include "dsp/FastMath.h"
#include "dsp/LibmLanes.h"

#include <gtest/gtest.h>

namespace
{
using namespace tarnwick::libm;
using namespace tarnwick::test::libmsums;

const Table& glibc236()
{
    static const Table table = readTable (juce::File (TARNWICK_LIBM_SUMS));
    return table;
}

/** The blocks whose checksums differ from the table's, named. */
::testing::AssertionResult sameAsGlibc236 (const char* name, const std::vector<std::uint64_t>& sums)
{
    const auto found = glibc236().find (name);

    if (found == glibc236().end() || found->second.size() != sums.size())
        return ::testing::AssertionFailure() << "the table has no " << sums.size() << " checksums of " << name;

    juce::StringArray differing;

    for (size_t b = 0; b < sums.size(); ++b)
        if (sums[b] != found->second[b])
            differing.add (juce::String ((juce::int64) b));

    if (differing.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << name << " differs from glibc 2.36's in " << differing.size() << " of " << sums.size()
                                         << " blocks: " << differing.joinIntoString (" ");
}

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

TEST (LibmLanes, FourLanesGiveGlibc236sBitsForEveryFloat)
{
    EXPECT_TRUE (sameAsGlibc236 ("tanhf", overEveryFloat (4, tanh4)));
    EXPECT_TRUE (sameAsGlibc236 ("roundf", overEveryFloat (4, round4)));
}

#if TARNWICK_X86
[[gnu::target ("avx2")]] void tanh8 (const float* in, float* out) { inLanes<Floats8, true> (in, out); }
[[gnu::target ("avx2")]] void round8 (const float* in, float* out) { inLanes<Floats8, false> (in, out); }

TEST (LibmLanes, EightLanesGiveGlibc236sBitsForEveryFloat)
{
    if (tarnwick::fastmath::processorLanes() != tarnwick::fastmath::Lanes::eight)
        GTEST_SKIP() << "this processor has no AVX2: the degrader uses four lanes";

    EXPECT_TRUE (sameAsGlibc236 ("tanhf", overEveryFloat (8, tanh8)));
    EXPECT_TRUE (sameAsGlibc236 ("roundf", overEveryFloat (8, round8)));
}
#endif

/** The library functions the chain calls itself, which must give what they
    gave on Debian 12 for the plug-in to sound the same here: where one does
    not, it needs a transcription as tanhf has. */
template <float (*function) (float)>
void one (const float* in, float* out)
{
    out[0] = function (in[0]);
}

float powOfTheCutoffLaw (float x) { return std::pow (0.15f, x); }

TEST (LibmLanes, TheLibraryFunctionsTheChainCallsGiveGlibc236sBits)
{
    EXPECT_TRUE (sameAsGlibc236 ("exp2f", overEveryFloat (1, one<::exp2f>)));
    EXPECT_TRUE (sameAsGlibc236 ("powf-0.15", overEveryFloat (1, one<powOfTheCutoffLaw>)));
    EXPECT_TRUE (sameAsGlibc236 ("tan-cutoff", toneFilterTangents()));
}
} // namespace
