#pragma once

#include "ProcessCall.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

namespace tarnwick::guards
{
/** The VST3 transport flags that move a host's musical position on. */
struct Vst3TransportFlags
{
    std::uint32_t playing, tempoValid, projectTimeMusicValid;
};

/** `value` moved on by `by`, held at the type's largest value rather than
    wrapping past it (a host's sample counter can be anywhere). */
inline std::int64_t movedOn (std::int64_t value, std::int64_t by) noexcept
{
    return value > std::numeric_limits<std::int64_t>::max() - by ? std::numeric_limits<std::int64_t>::max() : value + by;
}

/** Runs a VST3 process call (ProcessData) of more samples than the wrapper
    prepared for in pieces of `piece` samples, each through `processPiece`
    with the host's buses from the piece's first sample on, and the host's
    transport (ProcessContext) moved on between them as a host would: the
    output is that of the same samples in blocks of `piece`. A call that fits
    goes whole. The call's fields must have been checked (checkVst3ProcessCall). */
template <typename FloatType, typename ProcessData, typename ProcessContext, typename ProcessPiece>
void processVst3InPieces (ProcessData& data, std::int32_t piece, ProcessContext& context, Vst3TransportFlags flags,
                          ProcessPiece&& processPiece)
{
    piece = std::max (piece, (std::int32_t) 1);

    if (data.numSamples <= piece)
        return processPiece (data);

    using Bus = std::remove_reference_t<decltype (*data.inputs)>;
    Bus buses[2 * mostBuses];
    FloatType* channels[2 * mostChannels];
    auto pieceData = data;

    const auto channelsOf = [] (Bus& bus) -> FloatType**&
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    };

    for (std::int32_t start = 0; start < data.numSamples; start += piece)
    {
        std::size_t used = 0;

        const auto busesFrom = [&] (Bus* hostBuses, std::int32_t count, Bus* into)
        {
            count = hostBuses != nullptr ? std::clamp (count, (std::int32_t) 0, mostBuses) : 0;

            for (std::int32_t b = 0; b < count; ++b)
            {
                into[b] = hostBuses[b];
                auto*& pointers = channelsOf (into[b]);
                const auto numChannels = (std::size_t) std::max ((std::int32_t) 0, into[b].numChannels);

                if (pointers == nullptr || numChannels > std::size (channels) - used)
                {
                    pointers = nullptr;
                    continue;
                }

                for (std::size_t c = 0; c < numChannels; ++c)
                    channels[used + c] = pointers[c] != nullptr ? pointers[c] + start : nullptr;

                pointers = channels + used;
                used += numChannels;
            }

            return count;
        };

        pieceData.numInputs = busesFrom (data.inputs, data.numInputs, buses);
        pieceData.inputs = buses;
        pieceData.numOutputs = busesFrom (data.outputs, data.numOutputs, buses + mostBuses);
        pieceData.outputs = buses + mostBuses;
        pieceData.numSamples = std::min (piece, data.numSamples - start);
        processPiece (pieceData);

        context.projectTimeSamples = movedOn (context.projectTimeSamples, pieceData.numSamples);
        context.continousTimeSamples = movedOn (context.continousTimeSamples, pieceData.numSamples);

        const auto movesOn = flags.playing | flags.tempoValid | flags.projectTimeMusicValid;

        if ((context.state & movesOn) == movesOn && context.sampleRate > 0.0)
            context.projectTimeMusic += pieceData.numSamples / context.sampleRate * context.tempo / 60.0;
    }
}
} // namespace tarnwick::guards
