#include "SliceRepeater.h"

#include "SliceWindow.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace tarnwick
{
namespace
{
constexpr double captureSeconds = 4.0;
constexpr double fadeSeconds = 0.005;
constexpr int shortestSlice = 4;
constexpr double secondsPerBeatWithoutTempo = 0.5;

// A host position that far beyond a cycle would take the per-sample return
// longer than any session lasts; bounding it keeps the read offsets in int
// range whatever tempo the host reports.
constexpr double furthestRepeatPosition = 1 << 30;
} // namespace

void SliceRepeater::prepare (double sampleRate, int numChannels)
{
    // Once what was recorded is cleared, every sample held is zero, so the
    // memory takes the new layout as it is; more comes zeroed from the
    // system, untouched until recorded into. Preparing again at another rate
    // or channel count neither clears nor allocates unless it needs more.
    reset();

    currentSampleRate = sampleRate;
    captureLength = juce::jmax (1, (int) (sampleRate * captureSeconds));
    const auto channels = (size_t) juce::jmax (0, numChannels);
    const size_t needed = channels * (size_t) captureLength;

    if (needed > captureMemorySize)
    {
        captureMemory.calloc (needed);
        captureMemorySize = needed;
    }

    captureChannels.resize (channels);

    for (size_t c = 0; c < channels; ++c)
        captureChannels[c] = captureMemory + c * (size_t) captureLength;

    fadeInSamples = fadeOutSamples = (float) (fadeSeconds * sampleRate);
    cycle.ruin = std::numeric_limits<float>::quiet_NaN();
}

void SliceRepeater::reset() noexcept
{
    // Nothing past the recorded part was ever written since the last reset.
    const int recorded = juce::jmin (recordedLength, captureLength);

    for (auto* channel : captureChannels)
        std::fill (channel, channel + recorded, 0.0f);

    repeatPosition = freezePosition = 0.0;
    frozenLength = recordedLength = 0;
    freezeWasOn = freezeArmed = false;
}

SliceRepeater::Cycle SliceRepeater::cycleFor (float ruin, double bpm) const noexcept
{
    const int divisionIndex = juce::jlimit (0, 6, (int) std::floor ((ruin - lowestRuin) / 0.9f * 7.0f));
    const double beats = divisionBeats[(size_t) divisionIndex];
    const double secondsPerBeat = bpm > 0.0 ? 60.0 / bpm : secondsPerBeatWithoutTempo;

    const double rawSlice = beats * secondsPerBeat * currentSampleRate;
    const int sliceLength = juce::jmin (captureLength, rawSlice < shortestSlice ? shortestSlice
                                                                                : (int) juce::jmin ((double) captureLength, rawSlice));

    const double cycleBeats = juce::jmax (beats, 1.0);
    const double rawCycle = cycleBeats * secondsPerBeat * currentSampleRate;
    const double cycleLength = rawCycle < sliceLength ? (double) sliceLength : juce::jmin ((double) captureLength, rawCycle);

    return { ruin, bpm, sliceLength, cycleLength, cycleBeats, secondsPerBeat,
             SliceWindow (sliceLength, fadeInSamples, fadeOutSamples) };
}

void SliceRepeater::followHost (const Transport& transport) noexcept
{
    // Cycles start where the host's position is a whole number of cycles.
    if (! transport.isPlaying)
        return;

    double phase = std::fmod (transport.ppqPosition, cycle.cycleBeats);

    if (phase < 0.0)
        phase += cycle.cycleBeats;

    const double hostPosition = cycle.secondsPerBeat * phase * currentSampleRate;
    repeatPosition = hostPosition <= furthestRepeatPosition ? hostPosition : furthestRepeatPosition;
}

void SliceRepeater::takeFreezeEdge (bool freezeOn) noexcept
{
    if (freezeOn && ! freezeWasOn)
        freezeArmed = true;

    if (! freezeOn)
    {
        freezeArmed = false;
        frozenLength = 0;
    }

    freezeWasOn = freezeOn;
}

void SliceRepeater::process (juce::AudioBuffer<float>& buffer, float ruin, bool freezeOn, const Transport& transport) noexcept
{
    if (! (fastmath::sameBits (ruin, cycle.ruin) && fastmath::sameBits (transport.bpm, cycle.bpm)))
        cycle = cycleFor (ruin, transport.bpm);

    followHost (transport);
    takeFreezeEdge (freezeOn);

    if (cycle.sliceLength < 1)
        return; // never prepared: nothing to record into

    // A stereo block runs with the channel count fixed at compile time, its
    // channel loops unrolled.
    const int channels = juce::jmin (buffer.getNumChannels(), (int) captureChannels.size());

    if (channels == 2)
        run (buffer, std::integral_constant<int, 2>(), freezeOn);
    else
        run (buffer, channels, freezeOn);
}

template <typename ChannelCount>
void SliceRepeater::run (juce::AudioBuffer<float>& buffer, ChannelCount channels, bool freezeOn) noexcept
{
    auto* const* io = buffer.getArrayOfWritePointers();
    const int numSamples = buffer.getNumSamples();

    for (int done = 0; done < numSamples;)
    {
        if (freezeArmed && recordedLength >= cycle.sliceLength)
        {
            frozenLength = cycle.sliceLength;
            loopWindow = cycle.window;
            freezePosition = 0.0;
            freezeArmed = false;
        }

        const Span rest { io, done, numSamples - done };
        done += freezeOn && frozenLength >= 1 ? playLoop (rest, channels) : playCycle (rest, channels);
    }
}

template <typename ChannelCount>
int SliceRepeater::playLoop (const Span& span, ChannelCount channels) noexcept
{
    // The loop position only ever holds whole numbers: stepping it a run at a
    // time lands where stepping it sample by sample would.
    const int offset = (int) freezePosition; // always below frozenLength
    const int length = juce::jmin (span.length, frozenLength - offset);
    float* const* capture = captureChannels.data();

    for (int c = 0; c < channels; ++c)
        loopWindow.apply (capture[c] + offset, span.channels[c] + span.start, offset, length);

    freezePosition += length;

    if (freezePosition >= frozenLength)
        freezePosition -= frozenLength;

    return length;
}

template <typename ChannelCount>
int SliceRepeater::playCycle (const Span& span, ChannelCount channels) noexcept
{
    const int sliceLength = cycle.sliceLength;
    const SliceWindow& sliceWindow = cycle.window;
    const int first = (int) repeatPosition;
    const int offset = first % sliceLength;
    const int length = samplesInStep (span.length, sliceLength - offset, cycle.cycleLength);
    float* const* capture = captureChannels.data();

    if (first < sliceLength)
    {
        // The live part of the cycle: recorded before its gain.
        for (int c = 0; c < channels; ++c)
        {
            float* io = span.channels[c] + span.start;
            std::copy (io, io + length, capture[c] + offset);
            sliceWindow.apply (io, io, offset, length);
        }

        recordedLength = juce::jmax (recordedLength, offset + length);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            sliceWindow.apply (capture[c] + offset, span.channels[c] + span.start, offset, length);
    }

    // The run's last position is exact; its step follows the per-sample rule.
    repeatPosition += length - 1;
    repeatPosition += 1.0;

    if (repeatPosition >= cycle.cycleLength)
        repeatPosition -= cycle.cycleLength;

    return length;
}

int SliceRepeater::samplesInStep (int available, int untilSliceEnd, double cycleLength) const noexcept
{
    // Positions step by adding 1.0 and wrap at the cycle's end. Below the
    // next power of two (and from 1 up) each step is exact, so a run of
    // positions there is repeatPosition + j, whole-number offsets included.
    const double start = repeatPosition;
    const int most = juce::jmin (available, untilSliceEnd);

    if (! (start >= 1.0) || most <= 1)
        return 1;

    const double limit = juce::jmin (cycleLength, 2.0 * fastmath::powerOfTwoAtOrBelow (start));

    // The largest run whose positions after the first stay below the limit.
    int extra = most - 1;

    if (! (start + extra < limit))
    {
        extra = limit > start ? (int) juce::jmin ((double) extra, limit - start) : 0;

        while (extra > 0 && ! (start + extra < limit))
            --extra;
    }

    return extra + 1;
}
} // namespace tarnwick
