// Process calls whose fields contradict each other or what the plug-in was
// prepared for, handed to the built VST3 as a careless host hands them: the
// host's process must survive, every output channel the call gave must come
// back finite and at most 0.99 (silent where the call is refused), the
// parameters must stay in range, and the next well-formed call must sound.

#include "PluginHost.h"
#include "TestHelpers.h"
#include "Vst3Plugin.h"
#include "guards/ProcessCall.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
using namespace tarnwick::test;
using namespace tarnwick::vst3;

// The guards name sample sizes with their own enum. Tying it to the SDK's constants at compile
// time means a change on either side stops the build, instead of letting a host's number be read
// as the wrong width.
static_assert ((int32) tarnwick::guards::Vst3SampleSize::float32 == Vst::kSample32);
static_assert ((int32) tarnwick::guards::Vst3SampleSize::float64 == Vst::kSample64);

// The block length given to activate, and the default length of a call below. The long rows use 4
// * 512 + 3 = 2051 samples, which is past the prepared length and no multiple of it.
constexpr int preparedBlock = 512;
// The value passes the 0.99 limit and is not zero, so a range check alone would accept a buffer
// nobody wrote. That is why untouched buffers are looked for separately, by comparing bits with
// this number.
constexpr float unchanged = 0.25f; // what a call's outputs hold before it

enum class Outcome
{
    processed, // kResultOk, the outputs hold the plug-in's output
    flushed,   // kResultOk, no buffer touched
    refused    // kInvalidArgument, the outputs silent
};

/** A plug-in switched on for stereo blocks of `prepared` samples at 48 kHz,
    with RUIN at 1 so that what it processes differs from what came in. */
struct PreparedPlugin
{
    ConnectedPlugin plugin;

    // With switchOn false the component is connected but never activated, yet the flush below must
    // still be accepted. The checks are EXPECT because the ASSERT macros contain a return
    // statement, which does not compile in a constructor.
    explicit PreparedPlugin (bool switchOn = true)
    {
        EXPECT_TRUE (plugin.connected);

        if (switchOn)
        {
            EXPECT_TRUE (plugin.activate (48000.0, preparedBlock));
        }

        // RUIN is sent as a host would send it, in a call of zero samples. The call keeps a plain
        // pointer to these changes, so they have to live until process returns.
        ParameterChanges changes;
        changes.add (tarnwick::vst3ParameterId ("RUIN"), 1.0);
        RawProcessCall flush (0);
        flush.data.inputParameterChanges = &changes;
        EXPECT_EQ (plugin.process (flush.data), kResultOk);
    }
};

/** Whether every output channel the call gave holds finite samples of at
    most 0.99, all zero where `silent`, none of them left as they were. */
::testing::AssertionResult outputsAre (const RawProcessCall& call, Outcome outcome)
{
    // Only what the call gave: a bus it counts, channels it has room for.
    if (call.data.outputs == nullptr || call.data.numOutputs < 1 || call.data.numSamples <= 0
        || call.data.outputs->numChannels > RawProcessCall::roomForChannels)
        return ::testing::AssertionSuccess();

    const auto& bus = *call.data.outputs;
    // A negative channel count becomes zero, so the loop below does not run and the call passes.
    const auto channels = juce::jmax (0, (int) bus.numChannels);
    // Bounded by the length the call was built with, so a larger count claimed in its data could
    // not lead the loop past the buffers.
    const auto samples = juce::jmin (call.samples, (size_t) call.data.numSamples);

    for (int c = 0; c < channels; ++c)
    {
        // A bus may count channels whose pointer, or whose whole pointer array, is null. Those are
        // skipped, and the others are still checked: with the first output channel missing, the
        // second must still have been silenced.
        const bool given = call.data.symbolicSampleSize == Vst::kSample64
                               ? bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr
                               : bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr;

        if (! given)
            continue;

        for (size_t i = 0; i < samples; ++i)
        {
            // A float widens to double without loss, so one comparison below serves both sample
            // sizes.
            const double sample = call.data.symbolicSampleSize == Vst::kSample64 ? bus.channelBuffers64[c][i]
                                                                                 : bus.channelBuffers32[c][i];

            // The comparison is negated on purpose. NaN compares false with everything, so asking
            // for more than 0.99 would let it pass, while this form rejects NaN, infinity and loud
            // samples together. For refused calls fpclassify takes 0.0 and -0.0 alike as silence.
            if (! (std::abs (sample) <= 0.99) || (outcome == Outcome::refused && std::fpclassify (sample) != FP_ZERO))
                return ::testing::AssertionFailure() << "channel " << c << " holds " << sample << " at " << i;
        }

        // The channel fails only if its whole length still has the bits of 0.25, so a processed
        // signal may pass through that value. This reads the float storage directly and not the
        // bus pointers. Refused calls need no such test, since 0.25 left behind already fails the
        // demand for silence.
        if (outcome == Outcome::processed
            && std::all_of (call.output[c].begin(), call.output[c].begin() + (long) samples, [] (float s) { return tarnwick::fastmath::sameBits (s, unchanged); }))
            return ::testing::AssertionFailure() << "channel " << c << " was not written";
    }

    return ::testing::AssertionSuccess();
}

/** Whether the plug-in's parameters are in range and a well-formed call
    after it gives sound: finite, at most 0.99 and not silent. */
::testing::AssertionResult soundAfterAWellFormedCall (ConnectedPlugin& plugin)
{
    // The range is asked of the controller, which is where a host reads it, before another call
    // can change anything.
    for (const auto* id : { "RUIN", "VIBE", "MIX", "WIDTH", "FREEZE" })
    {
        const auto value = plugin.controller->getParamNormalized (tarnwick::vst3ParameterId (id));

        // Written as a negated range so that NaN, for which both comparisons are false, is
        // reported too.
        if (! (value >= 0.0 && value <= 1.0))
            return ::testing::AssertionFailure() << id << " is " << value;
    }

    // This call carries no parameter changes, so it runs on whatever state the call before it left
    // in the plug-in.
    RawProcessCall next (preparedBlock);

    if (plugin.process (next.data) != kResultOk)
        return ::testing::AssertionFailure() << "the well-formed call after it was refused";

    // The second outputsAre merely fetches the message. It writes nothing to the call, so it finds
    // the same sample again.
    if (! outputsAre (next, Outcome::processed))
        return ::testing::AssertionFailure() << "the well-formed call after it: " << outputsAre (next, Outcome::processed).message();

    // outputsAre accepts zeros from a processed call, so silence has to be tested for here,
    // channel by channel.
    for (int c = 0; c < 2; ++c)
        if (std::all_of (next.output[c].begin(), next.output[c].end(), [] (float s) { return std::fpclassify (s) == FP_ZERO; }))
            return ::testing::AssertionFailure() << "the well-formed call after it is silent on channel " << c;

    return ::testing::AssertionSuccess();
}

// The baseline for the table below: if the unbroken call did not get through, a refusal there
// would say nothing about the field a row breaks.
TEST (Vst3ProcessCalls, AWellFormedCallIsProcessed)
{
    PreparedPlugin plugin;
    RawProcessCall call (preparedBlock);

    EXPECT_EQ (plugin.plugin.process (call.data), kResultOk);
    EXPECT_TRUE (outputsAre (call, Outcome::processed));

    // RUIN at 1 repeats, degrades and filters: the output is not the input.
    for (int c = 0; c < 2; ++c)
        EXPECT_NE (std::memcmp (call.output[c].data(), call.input[c].data(), sizeof (float) * call.samples), 0);
}

// Each row starts from a fresh plug-in and a well-formed call, then spoils the fields its name
// tells of. Three things are checked: the result code, what the outputs hold, and that the same
// plug-in still gives sound afterwards.
TEST (Vst3ProcessCalls, CallsThatContradictThemselvesAreRefusedOrTakenAsTheyCanBe)
{
    constexpr auto intMin = std::numeric_limits<int32>::min(), intMax = std::numeric_limits<int32>::max();

    struct Case
    {
        const char* name;
        // Takes the call by reference because rows point the call's data at the call's own
        // members, such as its context and its 64-bit output channels.
        std::function<void (RawProcessCall&)> breakIt;
        Outcome outcome;
        // The last two fields have defaults so that a row names them only when it differs: { ...,
        // Outcome::flushed, false, 0 } is a call of no samples to a plug-in not switched on.
        bool switchedOn = true;
        int numSamples = preparedBlock;
    };

    // The number of samples decides how missing buses are taken. With 512 samples and both bus
    // pointers null the call is refused; with 0 samples the same pointers are fine, since there is
    // nothing to read or write, and the result is kResultOk.
    const Case cases[] {
        { "a well-formed call", [] (RawProcessCall&) {}, Outcome::processed },
        { "one input bus counted, no buses given", [] (RawProcessCall& c) { c.data.inputs = nullptr; }, Outcome::refused },
        { "one output bus counted, no buses given", [] (RawProcessCall& c) { c.data.outputs = nullptr; }, Outcome::refused },
        { "both counted, neither given", [] (RawProcessCall& c) { c.data.inputs = c.data.outputs = nullptr; }, Outcome::refused },
        { "no input bus counted", [] (RawProcessCall& c) { c.data.numInputs = 0; }, Outcome::refused },
        { "no buses counted", [] (RawProcessCall& c) { c.data.numInputs = c.data.numOutputs = 0; }, Outcome::refused },
        { "two input buses counted", [] (RawProcessCall& c) { c.data.numInputs = 2; }, Outcome::refused },
        { "two output buses counted", [] (RawProcessCall& c) { c.data.numOutputs = 2; }, Outcome::refused },
        { "-1 input buses", [] (RawProcessCall& c) { c.data.numInputs = -1; }, Outcome::refused },
        { "the smallest count of output buses", [] (RawProcessCall& c) { c.data.numOutputs = intMin; }, Outcome::refused },
        { "input channels counted, none given", [] (RawProcessCall& c) { c.inputBus.channelBuffers32 = nullptr; }, Outcome::refused },
        { "output channels counted, none given", [] (RawProcessCall& c) { c.outputBus.channelBuffers32 = nullptr; }, Outcome::refused },
        { "the second input channel missing", [] (RawProcessCall& c) { c.inputChannels[1] = nullptr; }, Outcome::refused },
        { "the first output channel missing", [] (RawProcessCall& c) { c.outputChannels[0] = nullptr; }, Outcome::refused },
        { "one input channel for a stereo bus", [] (RawProcessCall& c) { c.inputBus.numChannels = 1; }, Outcome::refused },
        { "three input channels for a stereo bus", [] (RawProcessCall& c) { c.inputBus.numChannels = 3; }, Outcome::refused },
        { "one output channel for a stereo bus", [] (RawProcessCall& c) { c.outputBus.numChannels = 1; }, Outcome::refused },
        { "three output channels for a stereo bus", [] (RawProcessCall& c) { c.outputBus.numChannels = 3; }, Outcome::refused },
        { "no output channels for a stereo bus", [] (RawProcessCall& c) { c.outputBus.numChannels = 0; }, Outcome::refused },
        { "-2 input channels", [] (RawProcessCall& c) { c.inputBus.numChannels = -2; }, Outcome::refused },
        { "the largest count of output channels", [] (RawProcessCall& c) { c.outputBus.numChannels = intMax; }, Outcome::refused },
        { "-1 samples", [] (RawProcessCall& c) { c.data.numSamples = -1; }, Outcome::refused },
        { "the smallest count of samples", [] (RawProcessCall& c) { c.data.numSamples = intMin; }, Outcome::refused },
        { "64-bit samples", [] (RawProcessCall& c)
          {
              // Size and output pointers have to change together. Silence in 64-bit samples takes
              // 512 * 8 = 4096 bytes a channel, twice what the float buffers need, and outputsAre
              // follows the same size when it reads the result back.
              c.data.symbolicSampleSize = Vst::kSample64;
              c.outputBus.channelBuffers64 = c.outputChannels64;
          },
          Outcome::refused },
        { "a sample size of 7", [] (RawProcessCall& c) { c.data.symbolicSampleSize = 7; }, Outcome::refused },
        { "no process context", [] (RawProcessCall& c) { c.data.processContext = nullptr; }, Outcome::processed },
        { "a call before the plug-in is switched on", [] (RawProcessCall&) {}, Outcome::refused, false },
        { "no samples, every bus missing", [] (RawProcessCall& c) { c.data.inputs = c.data.outputs = nullptr; }, Outcome::flushed, true, 0 },
        { "no samples, channels counted but missing", [] (RawProcessCall& c) { c.inputBus.channelBuffers32 = c.outputBus.channelBuffers32 = nullptr; },
          Outcome::flushed, true, 0 },
        { "no samples before the plug-in is switched on", [] (RawProcessCall&) {}, Outcome::flushed, false, 0 },
        { "four times the prepared block", [] (RawProcessCall&) {}, Outcome::processed, true, 4 * preparedBlock + 3 },
        { "four times the prepared block, playing from the last sample a counter holds", [] (RawProcessCall& c)
          {
              // The flags matter: without them the tempo and the musical position would count as
              // not given, and the extreme values below would go untested.
              c.context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
              c.context.sampleRate = 48000.0;
              c.context.tempo = 120.0;
              // At the largest int64 even one more sample overflows, and this call asks for 2051,
              // so position arithmetic in plain signed integers would be undefined.
              c.context.projectTimeSamples = c.context.continousTimeSamples = std::numeric_limits<int64>::max();
              // Finite, but far beyond what an integer type holds, so converting it to one
              // unchecked would be undefined too.
              c.context.projectTimeMusic = 1.0e300;
              c.data.processContext = &c.context;
          },
          Outcome::processed, true, 4 * preparedBlock + 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new plug-in for each row keeps whatever one broken call leaves behind from deciding
        // the result of the next.
        PreparedPlugin plugin (c.switchedOn);
        RawProcessCall call (c.numSamples);
        c.breakIt (call);

        const auto result = plugin.plugin.process (call.data);
        EXPECT_EQ (result, c.outcome == Outcome::refused ? kInvalidArgument : kResultOk);

        // outputsAre passes a call of zero samples without reading it, so the flushed rows need
        // their buffers compared here.
        if (c.outcome == Outcome::flushed || call.data.symbolicSampleSize == 7)
        {
            // Nothing was written: not even silence into a buffer whose
            // sample size the plug-in cannot know.
            for (auto& channel : call.output)
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float s) { return tarnwick::fastmath::sameBits (s, unchanged); }));
        }
        else
        {
            EXPECT_TRUE (outputsAre (call, c.outcome));
        }

        // A call with samples is refused until the plug-in is active, as a row above demands, so
        // rows that started switched off are activated before the sound check.
        if (! c.switchedOn)
        {
            EXPECT_TRUE (plugin.plugin.activate (48000.0, preparedBlock));
        }

        EXPECT_TRUE (soundAfterAWellFormedCall (plugin.plugin));
    }
}

// Two calls make each case: the first puts MIX at 0.5, the second carries the queue under test.
// MIX is then read from the saved state and compared with the row.
TEST (Vst3ProcessCalls, ABlockTakesTheLastFinitePointInsideItFromEachQueue)
{
    using Point = ParameterChanges::Point;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    // Negative, so it cannot be mistaken for an expected value: the row that sends -3.0 expects
    // 0.0, which is not below zero.
    constexpr double keeps = -1.0; // MIX stays where it was, at 0.5

    struct Case
    {
        const char* name;
        std::vector<Point> points;
        // The count the queue reports in place of its true one. Left empty, the queue tells the
        // truth.
        std::optional<int32> claimedCount;
        double mix;
        int numSamples = preparedBlock;
    };

    // Offsets 0 to 511 lie inside a block of 512, so { 0, 0.1 }, { 512, 0.9 } gives 0.1.
    // Non-finite values are passed over, finite ones out of range are clamped: 1.5 gives 1.0. A
    // claim of 5 points where one exists still yields that one, whereas a negative or enormous
    // claim discards the queue. In a call of no samples, offset 0 alone counts as inside.
    const Case cases[] {
        { "one point at the start", { { 0, 0.3 } }, {}, 0.3 },
        { "the last of three", { { 0, 0.1 }, { 100, 0.2 }, { 511, 0.3 } }, {}, 0.3 },
        { "a point at the block's length", { { 0, 0.1 }, { 512, 0.9 } }, {}, 0.1 },
        { "a point far beyond the block", { { 0, 0.1 }, { 1 << 30, 0.9 } }, {}, 0.1 },
        { "a point before the block", { { -1, 0.9 } }, {}, keeps },
        { "a NaN at the end", { { 0, 0.2 }, { 10, nan } }, {}, 0.2 },
        { "an infinity alone", { { 0, infinity } }, {}, keeps },
        { "above 1", { { 0, 1.5 } }, {}, 1.0 },
        { "below 0", { { 0, -3.0 } }, {}, 0.0 },
        { "no points", {}, {}, keeps },
        { "-7 points counted", { { 0, 0.3 } }, -7, keeps },
        { "more points counted than the queue has", { { 0, 0.3 } }, 5, 0.3 },
        { "2^31 - 1 points counted", { { 0, 0.3 } }, std::numeric_limits<int32>::max(), keeps },
        { "no samples: a point at 0", { { 0, 0.7 } }, {}, 0.7, 0 },
        { "no samples: a point at 1", { { 0, 0.6 }, { 1, 0.7 } }, {}, 0.6, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreparedPlugin plugin;
        const auto mix = tarnwick::vst3ParameterId ("MIX");
        // Both calls hold pointers to these, so they are declared first and outlive them.
        ParameterChanges before, changes;
        before.add (mix, 0.5);
        changes.add (mix, c.points, c.claimedCount);

        RawProcessCall first (preparedBlock), call (c.numSamples);
        first.data.inputParameterChanges = &before;
        call.data.inputParameterChanges = &changes;
        // Without this call taking effect, the rows that expect MIX to stay put would have no
        // known value to compare with.
        ASSERT_EQ (plugin.plugin.process (first.data), kResultOk);
        ASSERT_EQ (plugin.plugin.process (call.data), kResultOk);

        // What the component took shows in the state it saves.
        auto check = std::make_unique<TarnwickAudioProcessor>();
        // The state is decoded by a second processor, so the test needs no knowledge of its
        // format.
        const auto state = plugin.plugin.getState();
        check->setStateInformation (state.getData(), (int) state.getSize());
        // getValue is normalised, as the points are, so no units need converting. The tolerance
        // covers the rounding of a value such as 0.3 to float.
        EXPECT_NEAR (check->apvts.getParameter ("MIX")->getValue(), c.mix < 0.0 ? 0.5 : c.mix, 1.0e-6);
        EXPECT_TRUE (soundAfterAWellFormedCall (plugin.plugin));
    }
}
} // namespace
