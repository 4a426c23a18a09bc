#pragma once

#include <cstdint>

namespace tarnwick::test::vst3layout
{
/** Host data of the VST3 process call's layout, which the guards read
    without the SDK's headers: an audio bus and the call's fields they check. */
struct Bus
{
    std::int32_t numChannels = 0;
    std::uint64_t silenceFlags = 0;
    float** channelBuffers32 = nullptr;
    double** channelBuffers64 = nullptr;
};

struct Data
{
    std::int32_t symbolicSampleSize = 0, numSamples = 0, numInputs = 1, numOutputs = 1;
    Bus* inputs = nullptr;
    Bus* outputs = nullptr;
};
} // namespace tarnwick::test::vst3layout
