/*
 * Checks the Degrader's bit depth, sample hold, saturation and channel handling against values
 * worked out by hand, or against its own output for the same input cut into other blocks. All
 * tests but the last go through degrade, which runs a copy of the input through a newly prepared
 * instance. A hold starts with zeros until the first computed sample, so many of the indices below
 * follow from the hold length of the vibe and amount under test.
 */
#include "Parameters.h"
#include "TestHelpers.h"

#include <set>

namespace
{
using namespace tarnwick::test;
using tarnwick::Degrader;
using namespace tarnwick;

// One instance handles all the blocks, so a hold carries over from block to block, while a new
// call starts from the prepared state. The block size therefore changes only where the input is
// cut, and the last block may be shorter.
juce::AudioBuffer<float> degrade (const juce::AudioBuffer<float>& input, float amount, int vibe, int blockSize = 512)
{
    Degrader degrader;
    degrader.prepare (input.getNumChannels());
    auto output = input;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        degrader.process (block, amount, vibe);
    }

    return output;
}

// Runs from -1 to 1 with both ends included; the length must be at least 2, as the step divides by
// length - 1.
juce::AudioBuffer<float> slowRamp (int length)
{
    juce::AudioBuffer<float> buffer (1, length);

    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, -1.0f + 2.0f * (float) i / (float) (length - 1));

    return buffer;
}

/** The grid of the given bit depth over -1 ... 1 has 2^bits steps. */
double halfLevelsFor (double bits) { return std::exp2 (bits) * 0.5; }

TEST (Degrader, AtAmountOneHundredthIsNearlyCleanOnASixteenBitGrid)
{
    // Indexed by vibe, so tape, tube and digital have to be 0, 1 and 2 in this order. Each entry
    // is 16 bits less a hundredth of the bits lost at full amount.
    const double bits[] { 16.0 - 0.09, 16.0 - 0.10, 16.0 - 0.12 };

    for (int vibe : { tape, tube, digital })
    {
        const auto input = sine (1, 4800, 440.0, 48000.0, 0.5f);
        const auto output = degrade (input, 0.01f, vibe);
        const double halfLevels = halfLevelsFor (bits[vibe]);

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // Scaled by half the number of steps, a value on the grid is a whole number. The 0.01
            // leaves room for float rounding.
            const double q = output.getSample (0, i) * halfLevels;
            ASSERT_NEAR (q, std::round (q), 0.01) << "vibe " << vibe << ": on the grid at " << i;
            ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i), 0.005) << "vibe " << vibe << " at " << i;
        }
    }
}

TEST (Degrader, DigitalAtFullAmountClipsToFullScaleInRunsOf49)
{
    // An input that changes sign every sample: each computed value is held
    // for 49 samples, and the first one is computed at sample 49.
    juce::AudioBuffer<float> input (1, 49 * 10);
    // The sign flips every 7 samples and a run of 49 is seven such groups, so successive computed
    // samples have opposite signs: 48 / 7 = 6 is even and gives 0.5, 97 / 7 = 13 is odd and gives
    // -0.5.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, (i / 7) % 2 == 0 ? 0.5f : -0.5f);

    const auto output = degrade (input, 1.0f, digital, 100);

    for (int i = 0; i < 48; ++i)
        ASSERT_EQ (output.getSample (0, i), 0.0f) << i;

    for (int i = 48; i < output.getNumSamples(); ++i)
    {
        // Integer division finds the start of the run: for i = 100, 52 / 49 * 49 = 49, so the
        // value was computed at 97.
        const int computedAt = 48 + (i - 48) / 49 * 49;
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, computedAt) > 0 ? 1.0f : -1.0f) << i;
    }
}

TEST (Degrader, FirstComputedSampleAfterPrepareIsHoldPlusOne)
{
    struct Case
    {
        int vibe;
        float amount;
        int hold;
    };

    // The holds fit 16, 24 and 48 times the amount for Tape, Tube and Digital with the fraction
    // dropped: Digital at 0.5 gives 24, and Tape at 0.05 gives 0.8 and so none.
    const Case cases[] { { tape, 1.0f, 16 }, { tube, 1.0f, 24 }, { digital, 0.5f, 24 }, { tape, 0.05f, 0 } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> input (1, 200);
        juce::FloatVectorOperations::fill (input.getWritePointer (0), 0.6f, 200);
        const auto output = degrade (input, c.amount, c.vibe);

        for (int i = 0; i < c.hold; ++i)
            EXPECT_EQ (output.getSample (0, i), 0.0f) << "vibe " << c.vibe << " at " << i;

        EXPECT_GT (output.getSample (0, c.hold), 0.5f) << "vibe " << c.vibe;
    }
}

TEST (Degrader, TapeKeepsSilenceSilent)
{
    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();

    for (int vibe : { tape, tube, digital })
    {
        const auto output = degrade (silence, 1.0f, vibe);
        EXPECT_EQ (output.getMagnitude (0, 1000), 0.0f) << "vibe " << vibe;
    }
}

TEST (Degrader, TubeSaturatesNegativeHalvesHarder)
{
    juce::AudioBuffer<float> input (1, 50);
    // Tube at full amount computes samples 24 and 49, the last of each half, so the two checks
    // read fresh values of either sign.
    for (int i = 0; i < 50; ++i)
        input.setSample (0, i, i < 25 ? 1.0f : -1.0f);

    const auto output = degrade (input, 1.0f, tube, 50);
    EXPECT_EQ (output.getSample (0, 24), 1.0f) << "full-scale positive stays at 1";
    EXPECT_LT (output.getSample (0, 49), -1.4f) << "full-scale negative goes to about -1.49";
    EXPECT_GT (output.getSample (0, 49), -1.6f);

    // Tape computes at 16 and 33, so samples 24 and 49 hold one value from each half.
    const auto tapeOutput = degrade (input, 1.0f, tape, 50);
    EXPECT_EQ (tapeOutput.getSample (0, 24), -tapeOutput.getSample (0, 49)) << "tape is symmetric";
}

TEST (Degrader, AnyVibeOtherThanTapeOrTubeIsDigital)
{
    const auto input = noise (2, 3000, 0.8f, 4);
    const auto reference = degrade (input, 0.7f, digital);

    for (int vibe : { 3, 7, -1, -2 })
    {
        ASSERT_TRUE (identical (degrade (input, 0.7f, vibe), reference)) << "vibe " << vibe;
    }
}

TEST (Degrader, WithoutHoldLanesGiveTheBitsOfOneAtATime)
{
    // Blocks of one sample go through the degrader's functions one at a time;
    // longer blocks through the lanes, a block of 7 as one padded group.
    // Loud, extreme, tiny and signed-zero samples go through every branch of
    // the shaper's tanhf.
    auto input = noise (2, 4099, 3.0f, 11);
    const float extremes[] { 40.0f, -40.0f, 1.0e30f, -1.0e30f, 1.0e-40f, -1.0e-40f, 0.0f, -0.0f, 0.7f, -0.03f, 1.0e-20f };

    // The step of 13 is odd, so the extremes alternate between the channels, and as there are 11
    // of them each one reaches both.
    for (int i = 0; i < input.getNumSamples(); i += 13)
        input.setSample (i % 2, i, extremes[(size_t) (i / 13) % std::size (extremes)]);

    // Each amount is small enough to give no hold, for example 16 x 0.0624 = 0.998 for Tape, so
    // every sample is computed.
    const struct { float amount; int vibe; } cases[] { { 0.0001f, tape }, { 0.03f, tape }, { 0.0624f, tape },
                                                       { 0.04f, tube }, { 0.02f, digital } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", vibe " << c.vibe);
        const auto oneAtATime = degrade (input, c.amount, c.vibe, 1);
        // Without this, a degrader that left the audio alone would pass the two comparisons below.
        EXPECT_FALSE (identical (oneAtATime, input));
        EXPECT_TRUE (identical (degrade (input, c.amount, c.vibe, 512), oneAtATime));
        EXPECT_TRUE (identical (degrade (input, c.amount, c.vibe, 7), oneAtATime));
    }
}

TEST (Degrader, HoldRunsOnAcrossBlocksPerChannel)
{
    auto input = noise (2, 5000, 0.9f, 8);
    input.applyGain (1, 0, 5000, -0.5f);

    for (int vibe : { tape, tube, digital })
    {
        // Even Tape's run, 13 held samples and the computed one, is longer than a block of 13, so
        // each vibe has to keep its count and held value between blocks.
        ASSERT_TRUE (identical (degrade (input, 0.83f, vibe, 13), degrade (input, 0.83f, vibe, 5000))) << "vibe " << vibe;
    }
}

TEST (Degrader, SlowRampStepsThroughTheLevelsOfItsBitDepth)
{
    struct Case
    {
        int vibe;
        float amount;
        double bits;
    };

    // 16 + slope x amount bits: slopes -9 (Tape), -12 (Digital).
    const Case cases[] { { tape, 1.0f, 7.0 }, { tape, 0.5f, 11.5 }, { digital, 1.0f, 4.0 },
                         { digital, 0.25f, 13.0 }, { digital, 0.6f, 8.8 } };

    for (const auto& c : cases)
    {
        // The ramp must be slow enough to reach every level despite the hold: Digital at 0.25
        // computes one sample in 13, some 30 000 in all for 8193 levels. The zeros before the
        // first computed sample add no level, as zero is on the grid.
        const auto output = degrade (slowRamp (400000), c.amount, c.vibe);
        std::set<float> levels;

        for (int i = 0; i < output.getNumSamples(); ++i)
            levels.insert (output.getSample (0, i));

        // As many levels on each side of zero, and zero itself: 7 bits give 2 x 64 + 1 = 129, and
        // 8.8 bits give 222.9, rounded to 223, and so 447.
        const int expected = 2 * (int) std::round (halfLevelsFor (c.bits)) + 1;
        EXPECT_EQ ((int) levels.size(), expected) << "vibe " << c.vibe << " at " << c.amount;
    }
}

// Both instances work on the same buffer, so channels 1 and 2 must come through two calls
// unchanged.
TEST (Degrader, LeavesChannelsItWasNotPreparedForUntouched)
{
    const auto input = noise (3, 500, 0.9f, 6);
    auto output = input;

    Degrader unprepared;
    unprepared.process (output, 1.0f, digital);

    Degrader mono;
    mono.prepare (1);
    mono.process (output, 1.0f, digital);

    for (int c = 1; c < 3; ++c)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));

    // Sample 100 lies past the first hold of 48, so it shows a computed value and not the starting
    // zeros.
    EXPECT_NE (output.getSample (0, 100), input.getSample (0, 100));
}
} // namespace
