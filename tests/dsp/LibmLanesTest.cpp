// The degrader's lane forms of tanhf and roundf, and the C library functions
// the chain still calls ahead of its last rounding, against checksums made
// from glibc 2.36 (Debian 12) over every one of the 2^32 float bit patterns
// (infinities, NaNs, subnormals and zeros included): four lanes at a time
// and, where the processor has AVX2, eight. A few minutes on two cores.

#include "BuildPaths.h"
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
    static const Table table = readTable (juce::File (tarnwick::build::libmSums));
    return table;
}

/** The blocks of float bit patterns checked: every one natively. A
    cross-build's tests run under emulation, where every block would take
    about 25 minutes on two cores (these 50 take 5); there they check the blocks of zeros and subnormals, of
    the largest floats, infinities and NaNs, and of every magnitude from
    2^-27 up to 2^19 (which hold every value the chain hands these
    functions), of both signs: 50 of the 256 blocks, 20 % of the floats. */
const std::vector<std::uint64_t>& checkedBlocks()
{
    static const auto blocks = []
    {
       #if TARNWICK_LIBM_UNDER_EMULATION
        std::vector<std::uint64_t> sample;

        for (const std::uint64_t sign : { 0u, 128u })
        {
            sample.push_back (sign);

            for (std::uint64_t pairOfExponents = 50; pairOfExponents <= 72; ++pairOfExponents)
                sample.push_back (sign + pairOfExponents);

            sample.push_back (sign + 127);
        }

        return sample;
       #else
        return everyBlock();
       #endif
    }();

    return blocks;
}

/** The blocks whose checksums differ from the table's, named; `sums` holds
    one checksum for each of `blocks`. */
::testing::AssertionResult sameAsGlibc236 (const char* name, const std::vector<std::uint64_t>& sums,
                                           const std::vector<std::uint64_t>& blocks = checkedBlocks())
{
    const auto found = glibc236().find (name);

    if (found == glibc236().end() || sums.size() != blocks.size())
        return ::testing::AssertionFailure() << "no checksums of " << name << " to compare";

    juce::StringArray differing;

    for (size_t i = 0; i < sums.size(); ++i)
        if (blocks[i] >= found->second.size() || sums[i] != found->second[blocks[i]])
            differing.add (juce::String ((juce::int64) blocks[i]));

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
    EXPECT_TRUE (sameAsGlibc236 ("tanhf", overEveryFloat (4, tanh4, checkedBlocks())));
    EXPECT_TRUE (sameAsGlibc236 ("roundf", overEveryFloat (4, round4, checkedBlocks())));
}

#if TARNWICK_X86
[[gnu::target ("avx2")]] void tanh8 (const float* in, float* out) { inLanes<Floats8, true> (in, out); }
[[gnu::target ("avx2")]] void round8 (const float* in, float* out) { inLanes<Floats8, false> (in, out); }

TEST (LibmLanes, EightLanesGiveGlibc236sBitsForEveryFloat)
{
    if (tarnwick::fastmath::processorLanes() != tarnwick::fastmath::Lanes::eight)
        GTEST_SKIP() << "this processor has no AVX2: the degrader uses four lanes";

    EXPECT_TRUE (sameAsGlibc236 ("tanhf", overEveryFloat (8, tanh8, checkedBlocks())));
    EXPECT_TRUE (sameAsGlibc236 ("roundf", overEveryFloat (8, round8, checkedBlocks())));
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
    EXPECT_TRUE (sameAsGlibc236 ("exp2f", overEveryFloat (1, one<::exp2f>, checkedBlocks())));
    EXPECT_TRUE (sameAsGlibc236 ("powf-0.15", overEveryFloat (1, one<powOfTheCutoffLaw>, checkedBlocks())));
    const auto tangents = toneFilterTangents();
    std::vector<std::uint64_t> rates (tangents.size());

    for (size_t r = 0; r < rates.size(); ++r)
        rates[r] = r;

    EXPECT_TRUE (sameAsGlibc236 ("tan-cutoff", tangents, rates));
}
} // namespace
