/*
 * Feeds the slice repeater inputs whose output can be worked out by hand and checks where each
 * output sample came from and how it was faded. A cycle starts with one live slice, which is
 * recorded and then repeated until the cycle ends; FREEZE loops a recorded slice instead. Most
 * tests drive the repeater alone through repeatRange, and its state carries over from one call to
 * the next, so the order of the calls is part of each scenario. Two tests run whole processors and
 * compare a pair of outputs.
 */
#include "TestHelpers.h"

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace tarnwick::test;
using tarnwick::SliceRepeater;
using tarnwick::Transport;

// At 120 bpm this makes a beat 24000 samples and 1/32 beat 750, the whole numbers that the
// expected positions below rest on.
constexpr double rate = 48000.0;

/** x[n] = n + 1 on the left and -(n + 1) on the right: every input sample
    names its own position, so the output tells where it was recorded. */
juce::AudioBuffer<float> ramp (int length)
{
    // Floats hold whole numbers exactly up to 2^24, far beyond the longest ramp used here, so
    // positions can be compared with EXPECT_EQ. The ramp holds no zero, so a zero in the output
    // means silence, not a recorded sample.
    juce::AudioBuffer<float> buffer (2, length);

    for (int i = 0; i < length; ++i)
    {
        buffer.setSample (0, i, (float) (i + 1));
        buffer.setSample (1, i, (float) -(i + 1));
    }

    return buffer;
}

// With a level input, live and repeated samples are alike and the output shows the gain alone.
juce::AudioBuffer<float> constant (int length, float value)
{
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);

    return buffer;
}

std::unique_ptr<SliceRepeater> makeRepeater (double sampleRate = rate)
{
    auto repeater = std::make_unique<SliceRepeater>();
    repeater->prepare (sampleRate, 2);
    return repeater;
}

/** Runs the repeater stage alone over samples [start, end), block by block.
    A playing transport moves on by each block, as a host's does. */
void repeatRange (SliceRepeater& repeater, juce::AudioBuffer<float>& audio, int start, int end, int blockSize,
                  float ruin, bool freeze, Transport transport = {}, double sampleRate = rate)
{
    // The end of the range cuts the last block short, so a following call starts a new block
    // exactly at its own start. Tests use this to change RUIN, FREEZE or the transport on a chosen
    // sample.
    for (int i = start; i < end; i += blockSize)
    {
        const int length = juce::jmin (blockSize, end - i);
        // The block refers to the samples of `audio` from i on, so the repeater's output replaces
        // the input in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, i, length);
        Transport now = transport;

        // The given position belongs to `start`, not to sample 0 of the buffer. Each block's
        // position is worked out from there rather than added up, so rounding does not build up:
        // at 120 bpm and 48 kHz, 3000 samples on is 0.125 beat.
        if (transport.isPlaying)
            now.ppqPosition += (i - start) / sampleRate * transport.bpm / 60.0;

        repeater.process (block, ruin, freeze, now);
    }
}

void repeatAll (SliceRepeater& repeater, juce::AudioBuffer<float>& audio, int blockSize, float ruin,
                bool freeze, Transport transport = {}, double sampleRate = rate)
{
    repeatRange (repeater, audio, 0, audio.getNumSamples(), blockSize, ruin, freeze, transport, sampleRate);
}

float in (int n) { return (float) (n + 1); } // the ramp's value at n

//==============================================================================
TEST (SliceRepeater, CutsCyclesOfTheTabledLengthsAt120Bpm)
{
    // Lengths are in samples, and passes is cycle / slice: at RUIN 0.5, 24000 / 6000 = 4, one live
    // pass and three repeats. Where slice and cycle are equal there is only the live pass.
    struct Row
    {
        float ruin;
        int slice, cycle, passes;
    };

    const Row table[] {
        { 0.1f, 48000, 48000, 1 },  { 0.25f, 24000, 24000, 1 }, { 0.4f, 12000, 24000, 2 },
        { 0.5f, 6000, 24000, 4 },   { 0.65f, 3000, 24000, 8 },  { 0.8f, 1500, 24000, 16 },
        { 0.9f, 750, 24000, 32 },   { 1.0f, 750, 24000, 32 },
    };

    struct Start
    {
        const char* name;
        bool playing, ranAt96kHzBefore;
    };

    const Start starts[] { { "stopped", false, false }, { "playing", true, false },
                           { "stopped, run at 96 kHz before a new prepare", false, true } };

    for (const auto& start : starts)
    {
        const bool playing = start.playing;

        for (const auto& row : table)
        {
            SCOPED_TRACE (testing::Message() << "RUIN " << row.ruin << ", " << start.name);
            auto repeater = makeRepeater (start.ranAt96kHzBefore ? 96000.0 : rate);

            // The earlier run leaves a recording and a position in the cycle behind. The new
            // prepare has to drop both and take the new rate, since the same table is expected
            // from sample 0.
            if (start.ranAt96kHzBefore)
            {
                auto before = ramp (3000);
                repeatAll (*repeater, before, 3000, row.ruin, false, { 120.0, 0.0, false }, 96000.0);
                repeater->prepare (rate, 2);
            }

            auto audio = ramp (2 * row.cycle + row.slice);
            // Blocks of 3000 samples are 1/8 beat: host positions stay exact.
            repeatAll (*repeater, audio, 3000, row.ruin, false, { 120.0, 0.0, playing });

            // Every pass of a cycle must carry the input of that cycle's first slice, and the next
            // cycle must record afresh. Two whole cycles are checked.
            for (int cycleStart : { 0, row.cycle, 2 * row.cycle })
            {
                // The audio ends one slice into the third cycle, so only its live pass can be
                // looked at.
                const int passes = cycleStart < 2 * row.cycle ? row.passes : 1;

                for (int pass = 0; pass < passes; ++pass)
                {
                    const int passStart = cycleStart + pass * row.slice;
                    // The middle lies clear of both fades even in the shortest slice: 375 of 750
                    // samples, with fades of 240 at either end. The recorded value therefore comes
                    // out at full gain.
                    const int middle = passStart + row.slice / 2;
                    ASSERT_EQ (audio.getSample (0, passStart), 0.0f) << "pass " << pass << " starts silent";
                    ASSERT_EQ (audio.getSample (0, middle), in (cycleStart + row.slice / 2)) << "pass " << pass;
                    ASSERT_EQ (audio.getSample (1, middle), -in (cycleStart + row.slice / 2)) << "pass " << pass;
                }
            }
        }
    }
}

// The gain expected at an offset is the least of 1, offset / 240 and (slice - offset) / 240. A
// pass thus starts at exactly 0 but ends at 1/240, and the next pass brings the zero.
TEST (SliceRepeater, ShapesEveryPassWithFiveMillisecondFades)
{
    struct Point
    {
        int offset; // from the start of the pass, or from its end when negative
        float gain;
    };

    // 240-sample fades; the fade out reaches the pass's last sample.
    const Point points[] { { 0, 0.0f }, { 1, 1.0f / 240 }, { 120, 0.5f }, { 239, 239.0f / 240 }, { 240, 1.0f },
                           { -240, 1.0f }, { -239, 239.0f / 240 }, { -150, 150.0f / 240 }, { -1, 1.0f / 240 } };

    struct Row
    {
        float ruin;
        int slice;
        std::vector<int> passes;
    };

    // 1/32-beat slices repeated 31 times a beat; at exactly 0.1, 2-beat slices
    // that are only gated, one after the other.
    const Row rows[] { { 1.0f, 750, { 0, 1, 31 } }, { 0.1f, 48000, { 0, 1 } } };

    for (const auto& row : rows)
    {
        auto repeater = makeRepeater();
        // The passes are listed in rising order, so back() is the last one and the audio ends with
        // it. For 750-sample slices that is pass 31, the last repeat before the next beat: 32 *
        // 750 = 24000 samples.
        auto audio = constant (row.slice * (row.passes.back() + 1), 0.5f);
        repeatAll (*repeater, audio, 480, row.ruin, false);

        for (int pass : row.passes)
        {
            for (const auto& point : points)
            {
                const int offset = point.offset >= 0 ? point.offset : row.slice + point.offset;
                EXPECT_FLOAT_EQ (audio.getSample (0, pass * row.slice + offset), 0.5f * point.gain)
                    << "RUIN " << row.ruin << ", pass " << pass << ", offset " << offset;
            }
        }
    }
}

TEST (SliceRepeater, SyncsToThePlayingHostAndJumpsWhenItStarts)
{
    // Blocks of 3000 samples (1/8 beat) keep the host positions exact.
    auto repeater = makeRepeater();
    // Long enough to reach past the last beat checked, which falls at 51375.
    auto audio = ramp (53000);

    // Half a beat in: the repeat part of a cycle with nothing recorded yet.
    repeatRange (*repeater, audio, 0, 24000, 3000, 1.0f, false, { 120.0, 0.5, true });

    // Beat 0.5 is 12000 samples into the 24000-sample cycle, so 12000 samples of repeats follow
    // before the next live slice, and there is no recording for them to play.
    for (int n : { 0, 5000, 11999 })
        EXPECT_EQ (audio.getSample (0, n), 0.0f) << n;

    EXPECT_EQ (audio.getSample (0, 12000 + 375), in (12000 + 375)) << "the next beat starts live";
    EXPECT_EQ (audio.getSample (0, 12000 + 750 + 375), in (12000 + 375)) << "and is repeated";

    // Stopped, the repeater runs on freely and ignores the position.
    repeatRange (*repeater, audio, 24000, 30000, 3000, 1.0f, false, { 120.0, 7.0, false });
    // The first range ended 12000 samples into a cycle, which is 16 whole slices, so sample 24000
    // starts a repeat. Position 7.0 would be the start of a beat and live, had it been followed.
    EXPECT_EQ (audio.getSample (0, 24000 + 375), in (12000 + 375));

    // Starting at beat 3 + 7/64 jumps to 2625 samples into the cycle (offset
    // 375 of a repeat); free running would have gone live at 36000.
    repeatRange (*repeater, audio, 30000, 53000, 3000, 1.0f, false, { 120.0, 3.109375, true });

    // 3.109375 is 0.109375 beat past a beat: 0.109375 * 24000 = 2625 = 3 * 750 + 375. The
    // recording is still the slice taken at 12000.
    EXPECT_EQ (audio.getSample (0, 30000), in (12000 + 375));
    // 6100 samples after the jump the cycle stands at 8725 = 11 * 750 + 475, hence offset 475 of
    // the same recording.
    EXPECT_EQ (audio.getSample (0, 36000 + 100), in (12000 + 475)) << "still repeating";
    // The cycle had 24000 - 2625 = 21375 samples left at the jump, and 30000 + 21375 = 51375.
    EXPECT_EQ (audio.getSample (0, 51375 + 375), in (51375 + 375)) << "the host's next beat is live";
}

TEST (SliceRepeater, RunsFreelyWhileStoppedWhateverTheBlockSize)
{
    // At 97 bpm and 44.1 kHz a cycle is 27278.35 samples: after its first wrap
    // every position carries a fraction, and runs of positions cross powers of
    // two. One sample a block is the plain per-sample stepping.
    struct Row
    {
        double sampleRate, bpm;
        float ruin;
    };

    const Row table[] { { 48000.0, 120.0, 0.5f }, { 44100.0, 97.0, 0.25f }, { 44100.0, 97.0, 0.5f },
                        { 44100.0, 97.0, 1.0f }, { 22050.0, 61.3, 0.8f } };

    for (const auto& row : table)
    {
        // A stopped host's position does not matter: the two runs differ in it.
        const Transport stopped { row.bpm, 1.7, false }, stoppedElsewhere { row.bpm, 9.9, false };
        // Each run is split at freezeFrom, so FREEZE goes on at the same sample whatever the block
        // size. With blocks of 512, the one before it is cut to 368 samples.
        const int length = 100000, freezeFrom = 70000;
        auto sampleBySample = makeRepeater (row.sampleRate);
        auto reference = ramp (length);
        repeatRange (*sampleBySample, reference, 0, freezeFrom, 1, row.ruin, false, stopped, row.sampleRate);
        repeatRange (*sampleBySample, reference, freezeFrom, length, 1, row.ruin, true, stopped, row.sampleRate);

        // Blocks of `length` give the largest calls: one of 70000 samples and, with FREEZE on, one
        // of 30000.
        for (const int blockSize : { 37, 512, 8192, length })
        {
            SCOPED_TRACE (testing::Message() << row.bpm << " bpm at " << row.sampleRate << " Hz, RUIN " << row.ruin
                                             << ", blocks of " << blockSize);
            auto repeater = makeRepeater (row.sampleRate);
            auto audio = ramp (length);
            repeatRange (*repeater, audio, 0, freezeFrom, blockSize, row.ruin, false, stoppedElsewhere, row.sampleRate);
            repeatRange (*repeater, audio, freezeFrom, length, blockSize, row.ruin, true, stoppedElsewhere, row.sampleRate);

            ASSERT_TRUE (identical (audio, reference));
        }
    }

    auto audio = ramp (60000);
    // The temporary repeater lives until the end of this statement, and so through the whole call.
    repeatAll (*makeRepeater(), audio, 512, 0.5f, false, { 120.0, 9.9, false });
    // The cycle is 24000 samples and the slice 6000, so this is the middle of the second cycle's
    // live slice.
    EXPECT_EQ (audio.getSample (0, 24000 + 3000), in (24000 + 3000)) << "cycles run on from prepareToPlay";
}

TEST (SliceRepeater, KeepsSlicesBetweenFourSamplesAndFourSeconds)
{
    // 999 bpm at 1000 Hz: a 1/32-beat slice would be 1.9 samples.
    auto fast = makeRepeater (1000.0);
    // The level input lets the first, live pass and the repeats after it be checked against the
    // same four gains.
    auto audio = constant (64, 1.0f);
    repeatAll (*fast, audio, 64, 1.0f, false, { 999.0, 0.0, true }, 1000.0);

    // Five milliseconds would be 5 samples at 1000 Hz, longer than the whole slice. The fades are
    // held to half of it, 2 samples each, which gives 0, 1/2, 1, 1/2.
    const float fourSamplePass[] { 0.0f, 0.5f, 1.0f, 0.5f };
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ (audio.getSample (0, n), fourSamplePass[n % 4]) << n;

    // 20 bpm with 2-beat slices: 6 seconds, held to the 4-second capture.
    auto slow = makeRepeater();
    // A beat at 20 bpm is 144000 samples, so two beats would be 288000. The ramp runs 2000 samples
    // past the 192000 that four seconds allow, to show the next slice starting there.
    auto long_ = ramp (192000 + 2000);
    repeatAll (*slow, long_, 4500, 0.1f, false, { 20.0, 0.0, true }); // 1/32 beat: exact positions

    EXPECT_EQ (long_.getSample (0, 100000), in (100000)) << "live all through the cycle";
    EXPECT_EQ (long_.getSample (0, 192000), 0.0f) << "a new slice at 4 seconds";
    EXPECT_EQ (long_.getSample (0, 192000 + 1000), in (192000 + 1000));
}

TEST (SliceRepeater, ReturnsFromAHostPositionBeyondTheCycleOneCycleASample)
{
    // 20 bpm, 2-beat slices: the cycle is held to 192000 samples, but beat
    // 1.5 of it lies 216000 samples in.
    auto repeater = makeRepeater();
    // One block of eight samples: the position is handed over once, and the return to the cycle
    // has to happen inside the block.
    auto audio = ramp (8);
    repeatAll (*repeater, audio, 8, 0.1f, false, { 20.0, 1.5, true });

    EXPECT_EQ (audio.getSample (0, 0), 0.0f) << "the repeat part, nothing recorded";
    // One sample on from 216000, less one cycle: 216001 - 192000 = 24001. That is well past the
    // fade in, so the input comes through at full gain.
    EXPECT_EQ (audio.getSample (0, 1), in (1)) << "back to offset 24001, live";
}

//==============================================================================
TEST (Freeze, RightAfterPrepareWaitsForAWholeSliceThenLoopsIt)
{
    auto repeater = makeRepeater();
    auto audio = ramp (4000);
    repeatRange (*repeater, audio, 0, 1000, 256, 1.0f, true);

    // A view of the same audio from sample 1000 on, so clearing it silences the input still to
    // come. Whatever is heard after that can only be the recording.
    juce::AudioBuffer<float> silence (audio.getArrayOfWritePointers(), 2, 1000, 3000);
    silence.clear();
    repeatRange (*repeater, audio, 1000, 4000, 256, 1.0f, true);

    EXPECT_EQ (audio.getSample (0, 375), in (375)) << "the live slice passes while armed";
    EXPECT_EQ (audio.getSample (0, 750), 0.0f) << "the loop starts at sample 750";

    // The first loop is checked at 750 + 375 = 1125, already within the silent input.
    for (int loop = 1; loop < 5; ++loop)
        EXPECT_EQ (audio.getSample (0, loop * 750 + 375), in (375)) << "loop " << loop << ", silent input";
}

TEST (Freeze, AfterAMidSliceStartLoopsSilenceWhereNothingWasRecorded)
{
    // Whatever was recorded before a reset or a new prepare is gone.
    const auto recordLoudly = [] (SliceRepeater& repeater, int channels)
    {
        // At RUIN 0.1 the slices are two beats long, so this run records over all the offsets
        // checked below, at either sample rate. With one channel both fills write the same
        // channel; with two, each gets its own.
        juce::AudioBuffer<float> loud (channels, 100000);
        juce::FloatVectorOperations::fill (loud.getWritePointer (0), 0.5f, loud.getNumSamples());
        juce::FloatVectorOperations::fill (loud.getWritePointer (channels - 1), 0.5f, loud.getNumSamples());
        repeater.process (loud, 0.1f, false, {});
    };

    // Every history ends with the repeater prepared for two channels at 48 kHz and nothing
    // recorded, so all of them must give the same output as the fresh one.
    const std::pair<const char*, std::function<void (SliceRepeater&)>> histories[] {
        { "fresh", [] (SliceRepeater&) {} },
        { "reset", [&] (SliceRepeater& r) { recordLoudly (r, 2); r.reset(); } },
        { "prepared again", [&] (SliceRepeater& r) { recordLoudly (r, 2); r.prepare (rate, 2); } },
        { "prepared from 96 kHz", [&] (SliceRepeater& r) { r.prepare (96000.0, 2); recordLoudly (r, 2); r.prepare (rate, 2); } },
        { "prepared from mono", [&] (SliceRepeater& r) { r.prepare (rate, 1); recordLoudly (r, 1); r.prepare (rate, 2); } },
    };

    for (const auto& [name, history] : histories)
    {
        SCOPED_TRACE (name);
        auto repeater = makeRepeater();
        history (*repeater);

        // 1/4-beat slices of 6000; the host starts 3000 samples into the slice.
        auto audio = ramp (20000);
        // 0.125 beat is 3000 samples, so the slice ends at sample 3000 with only offsets 3000 to
        // 5999 recorded, from inputs 0 to 2999. The loop then starts from offset 0, in the
        // unrecorded half.
        repeatAll (*repeater, audio, 500, 0.5f, true, { 120.0, 0.125, true });

        EXPECT_EQ (audio.getSample (0, 1500), in (1500)) << "offset 4500, live";
        EXPECT_EQ (audio.getSample (0, 3000 + 1000), 0.0f) << "offset 1000 was never recorded";
        EXPECT_EQ (audio.getSample (1, 3000 + 1000), 0.0f) << "on either channel";
        EXPECT_EQ (audio.getSample (0, 3000 + 4500), in (1500)) << "offset 4500 was";
        // The loop is 6000 samples long and started at 3000, so its second round starts at 9000.
        EXPECT_EQ (audio.getSample (0, 9000 + 4500), in (1500)) << "and loops";
    }
}

TEST (Freeze, InSteadyStateLoopsTheLatestRecordingFromTheFirstSample)
{
    auto repeater = makeRepeater();
    auto audio = ramp (36000);
    // This stops 6000 samples into the second cycle. The latest live slice is inputs 24000 to
    // 24749; the slice recorded at sample 0 must no longer be heard.
    repeatRange (*repeater, audio, 0, 30000, 512, 1.0f, false);
    repeatRange (*repeater, audio, 30000, 36000, 512, 1.0f, true);

    EXPECT_EQ (audio.getSample (0, 30000), 0.0f);
    EXPECT_EQ (audio.getSample (0, 30000 + 375), in (24000 + 375)) << "the second cycle's live slice";
    // The eighth round of the loop is the last that fits: 30000 + 8 * 750 = 36000.
    EXPECT_EQ (audio.getSample (0, 30000 + 7 * 750 + 375), in (24000 + 375));
}

TEST (Freeze, KeepsItsLoopLengthWhenRuinMovesAndResumesAfterADip)
{
    auto repeater = makeRepeater();
    auto audio = ramp (12000);
    repeatRange (*repeater, audio, 0, 1000, 1000, 0.9f, true);  // frozen at 750
    repeatRange (*repeater, audio, 1000, 4000, 500, 0.3f, true); // 1-beat slices now

    // Sample 1000 is offset 250 of the first loop, and 250 is the same offset in the live slice.
    // Live and looped passes have the same fades, so the comparison holds from the first sample
    // and would fail if the loop took the new slice length.
    for (int n = 1000; n < 4000; ++n)
        ASSERT_EQ (audio.getSample (0, n), audio.getSample (0, n - 750)) << n;

    // RUIN below 0.1: the driver skips the stage (4000..5000), then the loop
    // goes on where it stopped: at loop phase 4000 - 750 = 3250, offset 250.
    repeatRange (*repeater, audio, 5000, 6000, 500, 0.5f, true);
    // 3250 = 4 * 750 + 250, and 125 more makes 375. Had the loop run on during the dip, it would
    // stand at offset 625 here.
    EXPECT_EQ (audio.getSample (0, 5000 + 125), in (375)) << "offset 375 comes 125 samples after the dip";
}

TEST (Freeze, HasNoEffectBelowRuinPointOne)
{
    // Whole processors are needed here, since leaving the stage out at low RUIN is up to the code
    // that drives the repeater.
    auto frozen = makeProcessor(), free = makeProcessor();
    setParameter (*frozen, "FREEZE", 1.0f);

    for (auto* processor : { frozen.get(), free.get() })
        setParameter (*processor, "RUIN", 0.09f);

    // `b` is copied before either processor runs, so both get the same input.
    auto a = noise (2, 20000, 0.7f, 5), b = a;
    processInBlocks (*frozen, a, 256);
    processInBlocks (*free, b, 256);

    ASSERT_TRUE (identical (a, b));
}

TEST (Freeze, EdgeIsTakenOnAZeroSampleBlock)
{
    auto repeater = makeRepeater();
    auto audio = ramp (3000);
    // The loop starts at 750, so it stands at offset 250 when the next sample, 1000, is due.
    repeatRange (*repeater, audio, 0, 1000, 1000, 1.0f, true); // frozen at 750

    juce::AudioBuffer<float> empty (2, 0);
    // The block has no samples, so the change of FREEZE is all it carries. If process left early
    // on an empty block, the off and on would go unseen and the old loop would run on.
    repeater->process (empty, 1.0f, false, {}); // FREEZE goes off here...
    repeatRange (*repeater, audio, 1000, 3000, 1000, 1.0f, true); // ...and on again

    EXPECT_EQ (audio.getSample (0, 1000 + 375), in (375)) << "a new loop from the first sample";
    EXPECT_FLOAT_EQ (audio.getSample (0, 1000 + 125), in (125) * 125.0f / 240.0f) << "not the old one's offset 375";
}

//==============================================================================
TEST (SliceRepeater, SurvivesHostileTransports)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At 44.1 kHz a beat at 1e-300 bpm is about 2.6e306 samples, still a finite double. At this
    // smallest of tempos the length overflows to infinity, so the two take different ways through
    // the arithmetic.
    const double tiny = std::numeric_limits<double>::denorm_min();

    const Transport transports[] {
        { nan, 0.0, true },     { inf, 0.0, true },     { -inf, 2.0, true },    { 0.0, 1.5, true },
        { -120.0, 1.5, true },  { 1e-300, 0.7, true },  { tiny, 0.0, true },    { tiny, 0.3, true },
        { 1e300, 0.5, true },   { 120.0, nan, true },   { 120.0, inf, true },   { 120.0, -inf, true },
        { 120.0, -1e300, true }, { 120.0, 1e300, true }, { 120.0, -0.3, true }, { 1e-9, 1e9, true },
        { nan, nan, false },    { tiny, -1e300, false },
    };

    for (float ruin : { 0.1f, 0.5f, 1.0f })
    {
        for (const auto& transport : transports)
        {
            SCOPED_TRACE (testing::Message() << "RUIN " << ruin << ", bpm " << transport.bpm << ", ppq "
                                             << transport.ppqPosition << ", playing " << transport.isPlaying);
            auto repeater = makeRepeater (44100.0);
            auto audio = noise (2, 2048, 1.0f, 9);
            // The second run takes the first one's output as its input and starts again from the
            // same position, with FREEZE now on. Both modes thus meet each transport, the second
            // with state left by the first.
            repeatAll (*repeater, audio, 256, ruin, false, transport, 44100.0);
            repeatAll (*repeater, audio, 256, ruin, true, transport, 44100.0);
            // Fades only ever lower the level, so output above the input's 1.0 would mean a bad
            // gain or a read from outside the recording.
            EXPECT_TRUE (allFiniteAndBounded (audio, 1.0f));
        }
    }
}

TEST (SliceRepeater, ReadsANonFiniteTempoOrPositionAsAbsent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        std::optional<double> bpm, ppq;
    };

    // What the host reports, against what the plug-in falls back to: 120 bpm
    // and position 0.
    const Case cases[] { { "NaN tempo", nan, 1.25 }, { "infinite tempo", inf, 1.25 }, { "NaN position", 97.0, nan },
                         { "infinite position", 97.0, -inf } };

    for (const auto& c : cases)
    {
        // Reports the same position for every block while playing. Both processors see this alike,
        // so it does not affect the comparison.
        struct FixedPlayHead : juce::AudioPlayHead
        {
            juce::Optional<double> bpm, ppq;
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setIsPlaying (true);
                info.setBpm (bpm);
                info.setPpqPosition (ppq);
                return info;
            }
        };

        // The processors hold plain pointers to their play heads. Declared first, the play heads
        // are destroyed last.
        FixedPlayHead hostile, fallback;
        // Every case fills in both values, which makes these dereferences valid.
        hostile.bpm = *c.bpm;
        hostile.ppq = *c.ppq;
        // Only the value that is not finite is left out; the other stays as reported. Each case
        // therefore tests one replacement, and a processor that dropped both would differ from the
        // fallback.
        fallback.bpm = std::isfinite (*c.bpm) ? juce::Optional<double> (*c.bpm) : juce::nullopt;
        fallback.ppq = std::isfinite (*c.ppq) ? juce::Optional<double> (*c.ppq) : juce::nullopt;

        auto a = makeProcessor(), b = makeProcessor();
        a->setPlayHead (&hostile);
        b->setPlayHead (&fallback);

        // RUIN has to be at least 0.1 for the repeater to run; below that the transport would make
        // no difference to it.
        for (auto* processor : { a.get(), b.get() })
            setParameter (*processor, "RUIN", 0.6f);

        auto outA = noise (2, 8192, 0.5f, 2), outB = outA;
        processInBlocks (*a, outA, 512);
        processInBlocks (*b, outB, 512);

        ASSERT_TRUE (identical (outA, outB)) << c.name;
    }
}
} // namespace
