/*
 * Drives the whole processor through its block interface and checks the samples that come out.
 * Each test builds a processor, sets its parameters, runs audio through in blocks and compares the
 * result with worked values, with the input, or with a second processor that was treated
 * differently. The twin comparisons ask for identical samples, so both processors need the same
 * settings and the same input up to the one difference under test.
 */
#include "TestHelpers.h"

#include <limits>

namespace
{
using namespace tarnwick::test;

TEST (BlockDriver, WidthScalesTheSideOfTheStereoPair)
{
    struct Case
    {
        float widthPercent, left, right;
    };

    // L = 0.3, R = 0.1: mid 0.2, side 0.1.
    const Case cases[] { { 0.0f, 0.2f, 0.2f }, { 100.0f, 0.3f, 0.1f }, { 150.0f, 0.35f, 0.05f } };

    // At WIDTH 150 the side grows from 0.1 to 0.15, giving 0.2 + 0.15 = 0.35 on the left and 0.2 -
    // 0.15 = 0.05 on the right. At 0 both channels carry the mid alone.
    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        setParameter (*processor, "WIDTH", c.widthPercent);
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();
        juce::FloatVectorOperations::fill (audio.getWritePointer (0), 0.3f, 4800);
        juce::FloatVectorOperations::fill (audio.getWritePointer (1), 0.1f, 4800);
        processInBlocks (*processor, audio, 480);

        // The last sample is read because the low-pass starts from rest and needs time to settle
        // on the constant input.
        EXPECT_NEAR (audio.getSample (0, 4799), c.left, 1e-6) << "WIDTH " << c.widthPercent;
        EXPECT_NEAR (audio.getSample (1, 4799), c.right, 1e-6) << "WIDTH " << c.widthPercent;
    }
}

// The other parameters sit at settings that change the wet signal strongly, so even a small leak
// of it into the output would break the tolerance.
TEST (BlockDriver, MixZeroPassesTheDryInputThroughTheClipperOnly)
{
    auto processor = makeProcessor();
    setParameter (*processor, "RUIN", 1.0f);
    setParameter (*processor, "VIBE", 1.0f);
    setParameter (*processor, "WIDTH", 150.0f);
    setParameter (*processor, "FREEZE", 1.0f);
    setParameter (*processor, "MIX", 0.0f);

    // The input is kept apart from the buffer that is processed in place, as the expected samples
    // are worked out from it.
    const auto input = noise (2, 48000, 1.6f, 7);
    auto audio = input;
    processInBlocks (*processor, audio, 256);

    // The clipper's tanh is a rational approximation good to a few parts in 10^7.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_NEAR (audio.getSample (c, i), clipped (input.getSample (c, i)), 1e-6) << c << ":" << i;
}

TEST (BlockDriver, ClipperKeepsTheOutputBelowPointNineNine)
{
    struct Case
    {
        float in, out, tolerance;
    };

    // Up to 0.891251 the input must pass unchanged, hence tolerance 0. Above that the values fit a
    // tanh bend towards 0.99: for 1.0, 0.891251 + 0.098749 * tanh (0.108749 / 0.098749) is about
    // 0.97034. By 2.0 the tanh is as good as 1, and negative inputs mirror positive ones.
    const Case cases[] {
        { 0.5f, 0.5f, 0.0f },
        { 0.891251f, 0.891251f, 0.0f },
        { 1.0f, 0.9703444f, 2e-6f },
        { 2.0f, 0.99f, 1e-6f },
        { 100.0f, 0.99f, 1e-6f },
        { -0.891251f, -0.891251f, 0.0f },
        { -1.0f, -0.9703444f, 2e-6f },
        { -2.0f, -0.99f, 1e-6f },
    };

    auto processor = makeProcessor();
    setParameter (*processor, "MIX", 0.0f);

    // One processor can serve all the cases: at MIX 0 the wet path, and with it the filter's
    // memory of the previous case, is multiplied by zero.
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> audio (2, 16);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), c.in, 16);

        processInBlocks (*processor, audio, 16);
        EXPECT_NEAR (audio.getSample (0, 15), c.out, c.tolerance) << c.in;
        EXPECT_EQ (audio.getSample (1, 15), audio.getSample (0, 15));
    }
}

// A mono signal has no side, so WIDTH has nothing to scale. At the default RUIN of 0 a constant
// must come through the low-pass at its own level.
TEST (BlockDriver, ProcessesMonoBlocksWithoutAPlayHead)
{
    auto mono = makeProcessor (1);
    juce::AudioBuffer<float> audio (1, 4800);
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), 0.25f, 4800);
    processInBlocks (*mono, audio, 512);
    EXPECT_NEAR (audio.getSample (0, 4799), 0.25f, 1e-6);
}

TEST (BlockDriver, EmptyBlocksLeaveEveryStageWhereItWas)
{
    // With empty blocks between the others the output stays the same to the
    // bit: they advance no position, hold or filter state.
    for (const float ruin : { 0.0f, 0.05f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "RUIN " << ruin);
        auto plain = makeProcessor();
        auto interrupted = makeProcessor();

        // Both processors get the same settings; the empty blocks are the only difference between
        // them.
        for (auto* processor : { plain.get(), interrupted.get() })
        {
            setParameter (*processor, "RUIN", ruin);
            setParameter (*processor, "VIBE", 1.0f);
        }

        auto expected = noise (2, 4800, 0.8f, 9);
        auto audio = expected;
        processInBlocks (*plain, expected, 480);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> empty (2, 0);

        // An empty block comes before each of the ten blocks of 480, the very first included, so
        // one also meets a processor that has not yet run.
        for (int start = 0; start < audio.getNumSamples(); start += 480)
        {
            interrupted->processBlock (empty, midi);
            // Refers to the samples in audio without copying them, so the result lands where the
            // comparison reads it.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 480);
            interrupted->processBlock (block, midi);
        }

        EXPECT_TRUE (identical (audio, expected));
    }
}

// Both are prepared for 64 samples, but one is given 4096 at a time. However such a block is
// divided, the seams must not show in a single bit.
TEST (BlockDriver, ABlockLargerThanAnnouncedGivesTheSameOutput)
{
    for (float ruin : { 0.0f, 0.7f })
    {
        auto announced = makeProcessor (2, 48000.0, 64);
        auto reference = makeProcessor (2, 48000.0, 64);

        for (auto* processor : { announced.get(), reference.get() })
        {
            setParameter (*processor, "RUIN", ruin);
            setParameter (*processor, "VIBE", 1.0f);
            setParameter (*processor, "WIDTH", 120.0f);
        }

        auto large = noise (2, 8192, 0.8f, 3);
        auto small = large;
        processInBlocks (*announced, large, 4096);
        processInBlocks (*reference, small, 64);

        ASSERT_TRUE (identical (large, small)) << "RUIN " << ruin;
    }
}

// Covers buffers with more channels than were prepared and a processor that was never prepared.
// Blocks of 500 also exceed the 128 announced to the prepared ones.
TEST (BlockDriver, NeverReachesOutsideItsBuffers)
{
    struct Case
    {
        const char* name;
        bool prepared;
        int preparedChannels, bufferChannels;
    };

    const Case cases[] {
        { "before prepareToPlay", false, 2, 2 },
        { "mono prepared, stereo buffer", true, 1, 2 },
        { "mono prepared, four channels", true, 1, 4 },
        { "stereo prepared, six channels", true, 2, 6 },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<TarnwickAudioProcessor> processor;

        if (c.prepared)
            processor = makeProcessor (c.preparedChannels, 44100.0, 128);
        else
            processor = std::make_unique<TarnwickAudioProcessor>();

        // The same processor goes through all three settings, so a freeze is engaged only in the
        // last step, after the earlier ones have left their state behind.
        for (float ruin : { 0.0f, 0.3f, 1.0f })
        {
            setParameter (*processor, "RUIN", ruin);
            setParameter (*processor, "FREEZE", ruin > 0.5f ? 1.0f : 0.0f);
            auto audio = noise (c.bufferChannels, 1000, 1.0f, 11);
            processInBlocks (*processor, audio, 500);
            EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f)) << c.name << ", RUIN " << ruin;
        }
    }
}
} // namespace

namespace
{
TEST (BlockDriver, AGlitchFromUpstreamIsSilencedForOneSample)
{
    struct Case
    {
        const char* name;
        float ruin, vibe, freeze;
    };

    const Case cases[] { { "clean", 0.0f, 0.0f, 0.0f }, { "Tube", 0.5f, 1.0f, 0.0f },
                         { "Digital, frozen", 1.0f, 2.0f, 1.0f }, { "Tape, frozen", 0.7f, 0.0f, 1.0f } };
    // The last value is finite but far above any audio level; the reference chain likewise zeroes
    // whatever exceeds 1.0e30 in size.
    const float glitches[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e35f };

    for (const auto& c : cases)
    {
        for (float glitch : glitches)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", glitch " << glitch);
            auto glitched = makeProcessor(), reference = makeProcessor();

            for (auto* processor : { glitched.get(), reference.get() })
            {
                setParameter (*processor, "RUIN", c.ruin);
                setParameter (*processor, "VIBE", c.vibe);
                setParameter (*processor, "FREEZE", c.freeze);
            }

            auto a = noise (2, 48000, 0.8f, 12);
            a.setSample (0, 300, 0.0f); // inside the first live slice of the frozen cases
            // Copied after the zero is written and before the glitch, so the two inputs differ in
            // this one sample. Identical outputs then mean that the glitch was treated as a zero
            // and left no trace in the filter, the hold or the capture.
            auto b = a;
            a.setSample (0, 300, glitch);

            processInBlocks (*glitched, a, 512);
            processInBlocks (*reference, b, 512);

            ASSERT_TRUE (allFiniteAndBounded (a, 0.99f));

            ASSERT_TRUE (identical (a, b));

            // Two silent outputs would also be identical, so the final 8000 samples must still
            // carry a signal.
            EXPECT_GT (a.getRMSLevel (0, 40000, 8000), 0.05f) << "not silent afterwards";
        }
    }
}
} // namespace
