/*
 * Checks a low-pass filter against independent references: cutoffs worked out by hand, the
 * analytic Butterworth gain, and the framework's own filter sample by sample. The gain tests send
 * one second of sine at amplitude 0.5 through in blocks of at most 512 samples and read the second
 * half, once the start-up transient has died away. Their reference curve takes its cutoff from the
 * filter itself, so they judge the shape of the response, while the table of cutoffs judges the
 * law.
 */
#include "TestHelpers.h"

namespace
{
using namespace tarnwick::test;
using tarnwick::ToneFilter;

/** The 12 dB/octave Butterworth low-pass, through the bilinear transform
    pre-warped at the cutoff. */
double butterworthGain (double frequency, double cutoff, double sampleRate)
{
    // Both frequencies must lie below half the sample rate, where the tangent is still positive
    // and finite. At the cutoff the ratio is 1 and the gain 1 / sqrt (2), about 0.707.
    const double omega = std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate);
    return 1.0 / std::sqrt (1.0 + std::pow (omega, 4.0));
}

// Measures through the whole processor, not the filter alone, and reads only the second of the two
// channels.
double measuredGain (double sampleRate, double frequency, float ruin = 0.0f)
{
    auto processor = makeProcessor (2, sampleRate, 512);
    setParameter (*processor, "RUIN", ruin);
    const int length = (int) sampleRate;
    auto audio = sine (2, length, frequency, sampleRate, 0.5f);
    processInBlocks (*processor, audio, 512);
    return amplitudeAt (audio, 1, frequency, sampleRate, length / 2, length) / 0.5;
}

TEST (ToneFilter, CutoffFollowsTheRuinLawBelowHalfTheSampleRate)
{
    struct Case
    {
        float ruin;
        double sampleRate, expected;
    };

    // The law is 20000 * 0.15^RUIN, capped at 0.49 of the rate. RUIN 0.1 at 22050 Hz would give
    // about 16544 Hz, so the cap of 10804.5 applies; RUIN 1 at 8000 Hz gives 3000, under the cap
    // of 3920.
    const Case cases[] {
        { 0.0f, 48000.0, 20000.0 },
        { 0.5f, 48000.0, 20000.0 * std::pow (0.15, 0.5) }, // about 7746 Hz
        { 1.0f, 48000.0, 3000.0 },
        { 0.0f, 44100.0, 20000.0 },
        { 0.0f, 96000.0, 20000.0 },
        { 0.0f, 40000.0, 19600.0 }, // 0.49 of the rate
        { 0.0f, 32000.0, 15680.0 },
        { 0.1f, 22050.0, 10804.5 },
        { 1.0f, 8000.0, 3000.0 },
        { 0.0f, 8000.0, 3920.0 },
        { 1.0f, 100.0, 49.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ToneFilter::cutoffHz (c.ruin, c.sampleRate), c.expected, c.expected * 2e-6)
            << "RUIN " << c.ruin << " at " << c.sampleRate << " Hz";
}

TEST (ToneFilter, MatchesTheButterworthResponseAtRuinZero)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 32000.0, 22050.0, 8000.0 })
    {
        const double cutoff = ToneFilter::cutoffHz (0.0f, sampleRate);

        for (double fraction : { 0.01, 0.1, 0.25, 0.4, 0.45 })
        {
            const double frequency = fraction * sampleRate;
            EXPECT_NEAR (measuredGain (sampleRate, frequency), butterworthGain (frequency, cutoff, sampleRate), 2e-3)
                << frequency << " Hz at " << sampleRate << " Hz";
        }
    }
}

TEST (ToneFilter, MatchesTheButterworthResponseAsRuinCloses)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (float ruin : { 0.5f, 1.0f })
        {
            // One filter serves all five frequencies without being prepared again. What the
            // previous sine left in its state fades in the first half second, which is not
            // measured.
            ToneFilter filter;
            filter.prepare (sampleRate, 2);
            const double cutoff = ToneFilter::cutoffHz (ruin, sampleRate);

            for (double frequency : { 100.0, 1000.0, 3000.0, 7746.0, 15000.0 })
            {
                const int length = (int) sampleRate;
                auto audio = sine (2, length, frequency, sampleRate, 0.5f);

                for (int start = 0; start < length; start += 512)
                {
                    // The block refers to the samples of audio, so filtering it changes audio in
                    // place. At 44100 Hz the last block holds only 68 samples.
                    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (512, length - start));
                    filter.process (block, ruin);
                }

                EXPECT_NEAR (amplitudeAt (audio, 0, frequency, sampleRate, length / 2, length) / 0.5,
                             butterworthGain (frequency, cutoff, sampleRate), 2e-3)
                    << frequency << " Hz, RUIN " << ruin << " at " << sampleRate << " Hz";
            }
        }
    }
}

TEST (ToneFilter, GivesTheFrameworkFiltersSamplesExactly)
{
    // Mono and stereo, rates where the cutoff is and is not bounded, RUIN
    // changing between blocks of random length, loud noise and a decay to
    // silence, where the state snaps to zero after each block.
    for (const auto& [sampleRate, channels] : { std::pair { 48000.0, 2 }, { 44100.0, 1 }, { 32000.0, 2 }, { 8000.0, 2 } })
    {
        ToneFilter filter;
        filter.prepare (sampleRate, channels);
        juce::dsp::StateVariableTPTFilter<float> stock;
        stock.prepare ({ sampleRate, 700, (juce::uint32) channels });
        stock.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        // The fixed seed differs for each case and makes a failing block repeatable.
        juce::Random random (channels * 1000 + (int) sampleRate);
        float ruin = 0.0f;

        for (int block = 0; block < 400; ++block)
        {
            if (random.nextInt (8) == 0)
                ruin = random.nextFloat();

            // Gives 0 to 699, so empty blocks occur and none exceeds the 700 the stock filter was
            // prepared for.
            const int length = random.nextInt (700);
            const float level = block < 300 ? 1.5f : 0.0f;
            auto ours = noise (channels, length, level, random.nextInt64());
            auto expected = ours;

            stock.setCutoffFrequency (ToneFilter::cutoffHz (ruin, sampleRate));
            juce::dsp::AudioBlock<float> stockBlock (expected);
            stock.process (juce::dsp::ProcessContextReplacing<float> (stockBlock));
            filter.process (ours, ruin);

            // Stops at the first difference, since both filters carry state and later blocks would
            // differ only as a consequence.
            ASSERT_TRUE (identical (ours, expected)) << sampleRate << " Hz, " << channels << " channel(s), block " << block;
        }
    }
}
// After each block a state within 1e-8 of zero becomes zero, on every
// processor (the framework does so on Intel's only): after a whisper, a
// silent block comes out silent.
TEST (ToneFilter, ATinyStateBecomesZeroAfterEachBlockOnEveryProcessor)
{
    ToneFilter filter;
    filter.prepare (48000.0, 1);
    juce::AudioBuffer<float> whisper (1, 64), silence (1, 64);
    whisper.clear();
    silence.clear();

    for (int i = 0; i < whisper.getNumSamples(); ++i)
        whisper.setSample (0, i, 1.0e-9f);

    filter.process (whisper, 0.0f);
    // Shows that the whisper did get through. Without this, a filter that simply muted tiny input
    // would pass the last check too.
    ASSERT_GT (whisper.getMagnitude (0, 64), 0.0f);
    filter.process (silence, 0.0f);
    EXPECT_EQ (silence.getMagnitude (0, 64), 0.0f);
}
} // namespace
