// The checks a wrapper makes of a VST3 process call, with host data of the
// VST3 layout: buses switched off by the host, sample sizes, and what a
// refused call's outputs are silenced over.

#include "guards/ProcessCall.h"

#include "Vst3Layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace tarnwick::guards;

using tarnwick::test::vst3layout::Bus;
using tarnwick::test::vst3layout::Data;

/** One stereo bus each way over buffers of its own. */
struct Call
{
    // Members are initialised in this order and point into the ones before them, so the order must
    // stay; a copied Call would still point into the original's samples. The 0.5 shows whether a
    // buffer was overwritten.
    std::vector<float> samples = std::vector<float> (4 * 64, 0.5f);
    float* channels[4] { samples.data(), samples.data() + 64, samples.data() + 128, samples.data() + 192 };
    Bus in { 2, 0, channels, nullptr }, out { 2, 0, channels + 2, nullptr };
    Data data { 0, 64, 1, 1, &in, &out };
};

ArrangedBuses stereo (bool active = true)
{
    ArrangedBuses buses;
    buses.buses[0] = { 2, active };
    buses.count = 1;
    return buses;
}

TEST (ProcessCallCheck, ABusTheHostSwitchedOffIsNeverRead)
{
    struct Case
    {
        const char* name;
        void (*change) (Call&);
        bool inputActive;
        ProcessCall expected;
    };

    // With the input off, a missing, mono or 64-channel bus passes although two channels were
    // arranged, but a channel count of -1 or 65 is still refused. With no samples to write,
    // missing outputs make a flush rather than a refusal.
    const Case cases[] {
        { "a well-formed call", [] (Call&) {}, true, ProcessCall::process },
        { "the input off, no input buses counted", [] (Call& c) { c.data.numInputs = 0; c.data.inputs = nullptr; }, false, ProcessCall::process },
        { "the input off, its channels missing", [] (Call& c) { c.in.channelBuffers32 = nullptr; }, false, ProcessCall::process },
        { "the input off, a mono bus given", [] (Call& c) { c.in.numChannels = 1; }, false, ProcessCall::process },
        { "the input off, -1 channels", [] (Call& c) { c.in.numChannels = -1; }, false, ProcessCall::refuse },
        { "the input off, 64 channels", [] (Call& c) { c.in.numChannels = 64; }, false, ProcessCall::process },
        { "the input off, 65 channels (more than any bus)", [] (Call& c) { c.in.numChannels = 65; }, false, ProcessCall::refuse },
        { "the input on, no input buses counted", [] (Call& c) { c.data.numInputs = 0; }, true, ProcessCall::refuse },
        { "no samples, the outputs missing", [] (Call& c) { c.data.numSamples = 0; c.data.outputs = nullptr; }, true, ProcessCall::flush },
        { "a sample size of 64 bits", [] (Call& c) { c.data.symbolicSampleSize = 1; }, true, ProcessCall::refuse },
        { "the largest count of input buses", [] (Call& c) { c.data.numInputs = std::numeric_limits<std::int32_t>::max(); }, true,
          ProcessCall::refuse },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh call for each case, so that one case's change can't reach the next.
        Call call;
        c.change (call);
        EXPECT_EQ (checkVst3ProcessCall (call.data, true, stereo (c.inputActive), stereo()), c.expected);
    }

    Call unprepared;
    // The call itself is well formed; the false for a processor not yet prepared is what gets it
    // refused.
    EXPECT_EQ (checkVst3ProcessCall (unprepared.data, false, stereo(), stereo()), ProcessCall::refuse);
}

TEST (ProcessCallCheck, ARefusedCallsOutputsAreSilencedInTheSizeItNames)
{
    // 64-bit buffers: every sample of every channel the call gives.
    std::vector<double> wide (3 * 64, 0.5);
    double* wideChannels[3] { wide.data(), wide.data() + 64, nullptr };
    // No 32-bit channels are given, so silencing in the wrong size would meet a null array; the
    // third 64-bit channel is null beside two valid ones.
    Bus out { 3, 0, nullptr, wideChannels };
    Data data { 1, 64, 0, 1, nullptr, &out };
    silenceVst3Outputs (data);
    EXPECT_EQ (std::count (wide.begin(), wide.begin() + 128, 0.0), 128);
    // One bit for each channel counted, the null one included: three channels give binary 111.
    EXPECT_EQ (out.silenceFlags, 0b111u);

    // 64 channels all flagged; more than 64 are not counted on.
    std::vector<float> many (64 * 8, 0.5f);
    std::vector<float*> channels;
    for (int c = 0; c < 64; ++c)
        channels.push_back (many.data() + 8 * c);
    Bus wideBus { 64, 0, channels.data(), nullptr };
    Data sixtyFour { 0, 8, 0, 1, nullptr, &wideBus };
    silenceVst3Outputs (sixtyFour);
    EXPECT_EQ (std::count (many.begin(), many.end(), 0.0f), 64 * 8);
    // Sixty-four channels fill the whole mask. This is the edge case, as shifting a 64-bit one by
    // 64 to build the mask would be undefined.
    EXPECT_EQ (wideBus.silenceFlags, ~0ull);

    wideBus.numChannels = 65;
    // Refilled because the call above zeroed them. sixtyFour points to wideBus and so sees the new
    // count of 65, at which no sample is touched.
    std::fill (many.begin(), many.end(), 0.5f);
    silenceVst3Outputs (sixtyFour);
    EXPECT_EQ (std::count (many.begin(), many.end(), 0.0f), 0);

    // An unknown sample size leaves the buffers as they are.
    Call call;
    call.data.symbolicSampleSize = 7;
    silenceVst3Outputs (call.data);
    EXPECT_EQ (std::count (call.samples.begin(), call.samples.end(), 0.5f), 4 * 64);
}

/** A host's queue of points: getPoint answers 0 for a point it has. */
struct Queue
{
    // Kept apart from the number of points held, so that a queue can claim more or fewer than it
    // has.
    std::int32_t count;
    std::vector<std::pair<std::int32_t, double>> points;

    std::int32_t getPointCount() const { return count; }
    int getPoint (std::int32_t index, std::int32_t& offset, double& value) const
    {
        if (index < 0 || (size_t) index >= points.size())
            return 1;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return 0;
    }
};

TEST (ProcessCallCheck, AQueueCountingAnyNumberOfPointsIsLookedThroughSafely)
{
    for (const auto count : { std::numeric_limits<std::int32_t>::min(), -1, 0 })
    {
        Queue queue { count, { { 0, 0.5 } } };
        EXPECT_FALSE (lastPointInBlock (queue, 64).has_value()) << count;
    }

    // Only the last points are looked through, however many are counted.
    Queue many { std::numeric_limits<std::int32_t>::max(), { { 0, 0.5 } } };
    // Near the claimed end getPoint fails, so the real point at index 0 isn't found; walking back
    // to it would take about two billion calls.
    EXPECT_FALSE (lastPointInBlock (many, 64).has_value());

    // Offsets in a block of 64 samples run from 0 to 63, so the point at 64 is passed over and the
    // one at 10 gives 0.75.
    Queue fitting { 3, { { 0, 0.25 }, { 10, 0.75 }, { 64, 0.9 } } };
    ASSERT_TRUE (lastPointInBlock (fitting, 64).has_value());
    EXPECT_EQ (lastPointInBlock (fitting, 64)->value, 0.75);
}
} // namespace
