// The whole signal chain written out plainly, one stage after the other, one
// channel at a time, straight from its definition; the plug-in, however it is
// optimised, must give the same samples.

#include "ReferenceChain.h"

#include <limits>

namespace
{
using namespace tarnwick::test;

// Draws one set of parameters, applies it to the processor and returns the same set for the
// reference. Every draw comes from the caller's generator, so an added, removed or reordered draw
// changes all the later blocks of a seeded run.
Settings randomSettings (juce::Random& random, TarnwickAudioProcessor& processor)
{
    // Half the draws come from this list and half from the whole range, where a uniform draw would
    // hardly ever hit 0, 1 or the two sides of 0.1 at which the repeater starts. The 11 passed to
    // nextInt must stay equal to the number of entries.
    static const float ruins[] { 0.0f, 0.0001f, 0.0002f, 0.05f, 0.0999f, 0.1f, 0.3f, 0.5f, 0.77f, 0.9f, 1.0f };
    const float ruin = random.nextBool() ? ruins[random.nextInt (11)] : random.nextFloat();

    setParameter (processor, "RUIN", ruin);
    setParameter (processor, "VIBE", (float) random.nextInt (3));
    setParameter (processor, "MIX", random.nextInt (4) == 0 ? random.nextFloat() * 100.0f : 100.0f);
    setParameter (processor, "WIDTH", random.nextFloat() * 150.0f);
    setParameter (processor, "FREEZE", random.nextInt (4) == 0 ? 1.0f : 0.0f);

    // The reference reads the values as the parameters hold them, snapped.
    const auto raw = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    // Settings is filled by position, so this order must follow its members: ruin, vibe, mix,
    // width, freeze.
    return { raw ("RUIN"), raw ("VIBE"), raw ("MIX"), raw ("WIDTH"), raw ("FREEZE") };
}

// Both chains keep their state through 1500 blocks while settings, transport and block length
// change at random, so an error in carried state shows up in a later block even where each block
// alone would match.
TEST (ReferenceChain, PluginGivesTheSamplesOfThePlainChain)
{
    onEveryLanePath ([&]
    {
        // Sample rate, channel count and seed. The generator is made anew from the seed inside the
        // body, so each lane path replays its runs from the same start.
        const std::tuple<double, int, int> runs[] { { 48000.0, 2, 1 }, { 44100.0, 2, 2 }, { 96000.0, 2, 3 },
                                                    { 48000.0, 1, 4 }, { 32000.0, 2, 5 } };
        double largestDifference = 0.0;

        for (const auto& [rate, channels, seed] : runs)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s), seed " << seed);
            juce::Random random (seed);
            auto processor = makeProcessor (channels, rate, 512);
            ReferenceChain reference (rate, channels);
            HostPlayHead playHead;
            Settings settings = randomSettings (random, *processor);
            HostTime time { true, 120.0, 0.0, false };

            for (int block = 0; block < 1500; ++block)
            {
                if (random.nextInt (12) == 0)
                    settings = randomSettings (random, *processor);

                // About one block in 40 moves the transport: no play head in one case of five, a
                // tempo from 40 to 240 bpm, a position within the first 32 quarter notes, and the
                // last flag on or off.
                if (random.nextInt (40) == 0)
                    time = { random.nextInt (5) != 0, 40.0 + random.nextDouble() * 200.0, random.nextDouble() * 32.0,
                             random.nextBool() };

                processor->setPlayHead (time.hasPlayHead ? &playHead : nullptr);
                playHead.time = time;

                // One block in five has 0 to 3 samples and the others 1 to 700, so empty blocks
                // and blocks longer than the 512 samples given to prepareToPlay both occur.
                const int length = random.nextInt (5) == 0 ? random.nextInt (4) : 1 + random.nextInt (700);
                auto input = noise (channels, length, random.nextBool() ? 0.5f : 1.5f, random.nextInt64());

                // The length is tested first because nextInt needs a range above zero. A NaN that
                // reached either output would fail the comparison below, as no comparison with NaN
                // holds, so both chains have to turn it into the same finite samples.
                if (length > 0 && random.nextInt (100) == 0)
                    input.setSample (0, random.nextInt (length), std::numeric_limits<float>::quiet_NaN());

                // Both chains work in place, so the copy has to be taken before either of them
                // runs.
                auto expected = input;
                reference.process (expected, settings, time);
                juce::MidiBuffer midi;
                processor->processBlock (input, midi);

                for (int c = 0; c < channels; ++c)
                {
                    for (int i = 0; i < length; ++i)
                    {
                        const double difference = std::abs ((double) input.getSample (c, i) - expected.getSample (c, i));
                        largestDifference = std::max (largestDifference, difference);
                        // The tolerance is absolute up to a magnitude of 1 and relative above it:
                        // an expected 1.5 allows 1.5e-6. A failure leaves only the lambda, so the
                        // next lane path still runs.
                        ASSERT_LE (difference, 1.0e-6 * std::max (1.0, (double) std::abs (expected.getSample (c, i))))
                            << "block " << block << ", channel " << c << ", sample " << i << ", RUIN " << settings.ruin
                            << ", VIBE " << settings.vibe << ", FREEZE " << settings.freeze;
                    }
                }

                // Samples become quarter notes: 480 samples at 48000 Hz and 120 bpm last 0.01 s,
                // which is 0.02 quarter notes. The position moves on whether or not the last flag
                // of the time is set.
                time.ppq += length / rate * time.bpm / 60.0;
            }

            // The play head is declared after the processor and so destroyed before it; the
            // processor must not keep the pointer.
            processor->setPlayHead (nullptr);
        }

        std::cout << "  largest difference from the plain chain: " << largestDifference << "\n";
    });
}

/** RUIN below the repeater, where the degrader computes every sample with
    each character (0.0001, 0.02) or, at 0.05, every sample with Tape, every
    second with Tube and every third with Digital; then at every slice
    length: 0.1, both sides of each edge between two lengths (on the
    parameter's 0.0001 grid), and the top of the range. */
std::vector<float> ruinsAtEverySliceEdge()
{
    std::vector<float> ruins { 0.0001f, 0.02f, 0.05f, 0.1f, 0.3f };

    // Seven slice lengths share 0.1 to 1.0 equally, which leaves six inner edges. The first is 0.1
    // + 0.9 / 7 = 0.22857, giving 0.2285 and 0.2286.
    for (int i = 1; i < 7; ++i)
    {
        const double edge = 0.1 + 0.9 * i / 7.0;
        ruins.push_back ((float) (std::floor (edge * 10000.0) / 10000.0));
        ruins.push_back ((float) (std::ceil (edge * 10000.0) / 10000.0));
    }

    ruins.push_back (1.0f);
    return ruins;
}

struct PlayingCase
{
    float ruin;
    int vibe;
    double bpm, startPpq, sampleRate;
    int channels;
    bool sines;
};

/** Every RUIN above with every character; each case takes its tempo, start,
    rate, channel count and signal from the bits of its number, so that each
    choice meets every other across the table. */
std::vector<PlayingCase> playingCases()
{
    std::vector<PlayingCase> cases;

    for (const float ruin : ruinsAtEverySliceEdge())
    {
        for (int vibe = 0; vibe < 3; ++vibe)
        {
            // The size is read before the push, so it is the number of the case being made.
            // Multiplying by the odd 7 keeps the low five bits distinct over any 32 cases in a
            // row, so the 54 cases meet every combination. Case 1 gives n = 7: 97 bpm from 3.37 at
            // 44100 Hz, stereo, sines.
            const auto n = (unsigned) cases.size() * 7u;
            cases.push_back ({ ruin, vibe, (n & 1u) != 0 ? 97.0 : 120.0, (n & 2u) != 0 ? 3.37 : 0.0,
                               (n & 4u) != 0 ? 44100.0 : 48000.0, (n & 8u) != 0 ? 1 : 2, (n & 16u) == 0 });
        }
    }

    // The first case a user met where a last-bit difference in the slice
    // window moved samples to the neighbouring quantisation step.
    cases.push_back ({ 0.3f, 0, 120.0, 0.0, 48000.0, 2, true });
    return cases;
}

// Each channel has its own frequency, 220 Hz and then 331 Hz, so swapped or merged channels can't
// pass unnoticed.
juce::AudioBuffer<float> steadySines (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.8f * (float) std::sin (2.0 * pi * (220.0 + 111.0 * c) * i / sampleRate));

    return buffer;
}

TEST (ReferenceChain, PlayingHostsAtEverySliceLengthGiveThePlainChainsSamples)
{
    onEveryLanePath ([&]
    {
        constexpr double seconds = 3.0;
        constexpr int blockSize = 512;

        for (const auto& c : playingCases())
        {
            SCOPED_TRACE (testing::Message() << "RUIN " << c.ruin << ", VIBE " << c.vibe << ", " << c.bpm << " bpm from "
                                             << c.startPpq << ", " << c.sampleRate << " Hz, " << c.channels
                                             << " channel(s), " << (c.sines ? "sines" : "noise"));
            auto processor = makeProcessor (c.channels, c.sampleRate, blockSize);
            setParameter (*processor, "RUIN", c.ruin);
            setParameter (*processor, "VIBE", (float) c.vibe);
            // MIX, WIDTH and FREEZE are not set on the processor here, so these last three values
            // must equal its defaults; if a default changes, this line has to follow.
            const Settings settings { processor->apvts.getRawParameterValue ("RUIN")->load(), (float) c.vibe, 100.0f, 100.0f, 0.0f };
            ASSERT_NEAR (settings.ruin, c.ruin, 1.0e-6f);

            ReferenceChain reference (c.sampleRate, c.channels);
            HostPlayHead playHead;
            playHead.time = { true, c.bpm, c.startPpq, true };
            processor->setPlayHead (&playHead);

            const int length = (int) (seconds * c.sampleRate);
            const auto input = c.sines ? steadySines (c.channels, length, c.sampleRate)
                                       : noise (c.channels, length, 0.9f, (juce::int64) (c.ruin * 1.0e4f) + c.vibe);
            auto output = input;
            auto expected = input;
            juce::MidiBuffer midi;
            int mismatches = 0;
            double largestDifference = 0.0;

            for (int start = 0; start < length; start += blockSize)
            {
                const int n = std::min (blockSize, length - start);
                // These buffers refer to the memory of the full-length ones, so each chain writes
                // its result straight into place. The last block is shorter: 3 s at 44100 Hz is
                // 258 blocks and 204 samples.
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), c.channels, start, n);
                juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), c.channels, start, n);
                reference.process (expectedBlock, settings, playHead.time);
                processor->processBlock (block, midi);
                // Moved on only after both chains have run, so that they see the same position for
                // a block.
                playHead.time.ppq += n / c.sampleRate * c.bpm / 60.0;
            }

            for (int ch = 0; ch < c.channels; ++ch)
            {
                for (int i = 0; i < length; ++i)
                {
                    const double difference = std::abs ((double) output.getSample (ch, i) - expected.getSample (ch, i));
                    largestDifference = std::max (largestDifference, difference);

                    // The counter goes up for each difference over the limit, but only the first
                    // is reported with its place; the total is judged after the loops.
                    if (difference > 1.0e-6 && mismatches++ == 0)
                        ADD_FAILURE() << "first difference " << difference << " at channel " << ch << ", sample " << i;
                }
            }

            EXPECT_EQ (mismatches, 0) << "largest difference " << largestDifference;
            processor->setPlayHead (nullptr);
        }
    });
}
} // namespace
