#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick::guards
{
/** How many buses a wrapper arranges with a host at most, and how many
    channels of one bus it silences at most: a host that counts more than
    that has not given them. */
inline constexpr std::int32_t mostBuses = 16;
inline constexpr std::int32_t mostChannels = 64;

/** One audio bus as the plug-in arranged it with the host: its channels, and
    whether the host switched it on. The samples of a bus the host switched
    off are never read or written. */
struct ArrangedBus
{
    std::int32_t channels = 0;
    bool active = true;
};

/** The plug-in's buses in one direction, in the host's order. */
struct ArrangedBuses
{
    ArrangedBus buses[mostBuses] {};
    std::int32_t count = 0;
};

/** The buses a plug-in's processor has in one direction, as arranged: the
    framework's processor (getBusCount, getBus, getNumberOfChannels). */
template <typename Processor>
ArrangedBuses arrangedBusesOf (const Processor& processor, bool isInput) noexcept
{
    ArrangedBuses arranged;

    for (int b = 0; b < processor.getBusCount (isInput) && arranged.count < mostBuses; ++b)
        if (const auto* bus = processor.getBus (isInput, b))
            arranged.buses[arranged.count++] = { (std::int32_t) bus->getNumberOfChannels(), true };

    return arranged;
}

/** The buses a wrapper arranged, read from its records of them: anything
    with size() (the channels) and isHostActive(), such as the framework's
    VST3 channel mappings. */
template <typename Mappings>
ArrangedBuses arrangedBuses (const Mappings& mappings) noexcept
{
    ArrangedBuses arranged;

    for (const auto& mapping : mappings)
        if (arranged.count < mostBuses)
            arranged.buses[arranged.count++] = { (std::int32_t) mapping.size(), mapping.isHostActive() };

    return arranged;
}

/** What a wrapper does with one process call. */
enum class ProcessCall
{
    process,   // every field agrees with the others and with what was prepared
    flush,     // no samples: the parameter changes are taken, no buffer is touched
    refuse     // a field contradicts another or the prepared state: nothing changes and the outputs are silenced
};

/** The sample sizes of VST3's process data (kSample32, kSample64). */
enum class Vst3SampleSize : std::int32_t
{
    float32 = 0,
    float64 = 1
};

/** Whether the buses a host hands over in one direction (VST3's
    AudioBusBuffers: numChannels and channelBuffers32) are the ones arranged:
    as many buses, each switched-on one with its arranged number of channels,
    every one of them there, and none with more than `mostChannels`. */
template <typename HostBus>
bool busesAgree (const HostBus* buses, std::int32_t count, const ArrangedBuses& arranged) noexcept
{
    if (count < 0 || count > arranged.count || (count > 0 && buses == nullptr))
        return false;

    for (std::int32_t b = 0; b < arranged.count; ++b)
    {
        const auto& expected = arranged.buses[b];

        if (b >= count)
        {
            if (expected.active)
                return false;

            continue;
        }

        const auto& bus = buses[b];

        // The framework looks through the channel array of every bus given,
        // switched on or off: a count beyond any bus's would send it past
        // the array a host makes for one.
        if (bus.numChannels < 0 || bus.numChannels > mostChannels)
            return false;

        if (! expected.active)
            continue;

        if (bus.numChannels != expected.channels)
            return false;

        if (bus.numChannels > 0
            && (bus.channelBuffers32 == nullptr
                || std::any_of (bus.channelBuffers32, bus.channelBuffers32 + bus.numChannels, [] (auto* channel) { return channel == nullptr; })))
            return false;
    }

    return true;
}

/** Checks a VST3 process call's fields against each other and against what
    the wrapper prepared, before anything reads a buffer. `prepared` is
    whether the host switched the plug-in on (which prepares it); a block
    longer than prepared is not a contradiction, as the wrapper runs it in
    pieces. */
template <typename ProcessData>
ProcessCall checkVst3ProcessCall (const ProcessData& data, bool prepared, const ArrangedBuses& inputs,
                                  const ArrangedBuses& outputs) noexcept
{
    if (data.numSamples == 0)
        return ProcessCall::flush;

    if (data.numSamples < 0 || ! prepared || data.symbolicSampleSize != (std::int32_t) Vst3SampleSize::float32)
        return ProcessCall::refuse;

    if (! busesAgree (data.inputs, data.numInputs, inputs) || ! busesAgree (data.outputs, data.numOutputs, outputs))
        return ProcessCall::refuse;

    return ProcessCall::process;
}

/** Silences every output channel a refused VST3 process call gave, in the
    sample size it names, without following a pointer the host left null. */
template <typename ProcessData>
void silenceVst3Outputs (ProcessData& data) noexcept
{
    const auto sampleSize = (Vst3SampleSize) data.symbolicSampleSize;

    if (data.outputs == nullptr || data.numSamples <= 0
        || (sampleSize != Vst3SampleSize::float32 && sampleSize != Vst3SampleSize::float64))
        return;

    const auto silence = [samples = (std::size_t) data.numSamples] (auto** channels, std::int32_t count)
    {
        if (channels != nullptr)
            for (std::int32_t c = 0; c < count; ++c)
                if (channels[c] != nullptr)
                    std::fill (channels[c], channels[c] + samples, 0);
    };

    for (std::int32_t b = 0; b < std::min (data.numOutputs, mostBuses); ++b)
    {
        auto& bus = data.outputs[b];

        if (bus.numChannels <= 0 || bus.numChannels > mostChannels)
            continue;

        if (sampleSize == Vst3SampleSize::float32)
            silence (bus.channelBuffers32, bus.numChannels);
        else
            silence (bus.channelBuffers64, bus.numChannels);

        bus.silenceFlags = bus.numChannels == 64 ? ~0ull : (1ull << bus.numChannels) - 1;
    }
}

/** How many of a queue's points, from its end, a block looks through for
    one inside it: a host's queue may count billions. */
inline constexpr std::int32_t mostPointsTried = 64;

/** A parameter change a host sends with a block. */
struct ParameterPoint
{
    std::int32_t offset = 0;
    double value = 0.0;
};

/** The change a block takes from one parameter's queue of points (VST3's
    IParamValueQueue, whose getPoint answers 0, kResultOk, for a point it
    has): the last point inside the block (in a block of no samples, at 0)
    with a finite value, clamped to 0 ... 1. Points outside the block or
    without a finite value are skipped. */
template <typename Queue>
std::optional<ParameterPoint> lastPointInBlock (Queue& queue, std::int32_t numSamples)
{
    const auto end = std::max (numSamples, (std::int32_t) 1);
    const auto numPoints = (std::int64_t) queue.getPointCount();

    for (auto index = numPoints - 1; index >= 0 && index >= numPoints - mostPointsTried; --index)
    {
        ParameterPoint point;

        if (queue.getPoint ((std::int32_t) index, point.offset, point.value) == 0 && point.offset >= 0 && point.offset < end
            && std::isfinite (point.value))
            return ParameterPoint { point.offset, std::clamp (point.value, 0.0, 1.0) };
    }

    return std::nullopt;
}
} // namespace tarnwick::guards
