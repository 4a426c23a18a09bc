#include "SliceRepeater.h"

#include "SliceWindow.h"

#include <cmath>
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
    currentSampleRate = sampleRate;
    captureLength = juce::jmax (1, (int) (sampleRate * captureSeconds));
    captureBuffer.setSize (numChannels, captureLength);
    fadeInSamples = fadeOutSamples = (float) (fadeSeconds * sampleRate);
    reset();
}

void SliceRepeater::reset() noexcept
{
    captureBuffer.clear();
    repeatPosition = freezePosition = 0.0;
    frozenLength = recordedLength = 0;
    freezeWasOn = freezeArmed = false;
}

SliceRepeater::Cycle SliceRepeater::cycleFor (float ruin, double bpm) const noexcept
{
    const int divisionIndex = juce::jlimit (0, 6, (int) std::floor ((ruin - 0.1f) / 0.9f * 7.0f));
    const double beats = divisionBeats[(size_t) divisionIndex];
    const double secondsPerBeat = bpm > 0.0 ? 60.0 / bpm : secondsPerBeatWithoutTempo;
    const int capacity = juce::jmin (captureLength, captureBuffer.getNumSamples());

    const double rawSlice = beats * secondsPerBeat * currentSampleRate;
    const int sliceLength = juce::jmin (capacity, rawSlice < shortestSlice ? shortestSlice
                                                                           : (int) juce::jmin ((double) capacity, rawSlice));

    const double cycleBeats = juce::jmax (beats, 1.0);
    const double rawCycle = cycleBeats * secondsPerBeat * currentSampleRate;
    const double cycleLength = rawCycle < sliceLength ? (double) sliceLength : juce::jmin ((double) capacity, rawCycle);

    return { sliceLength, cycleLength, cycleBeats, secondsPerBeat };
}

void SliceRepeater::followHost (const Cycle& cycle, const Transport& transport) noexcept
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
    const auto cycle = cycleFor (ruin, transport.bpm);
    followHost (cycle, transport);
    takeFreezeEdge (freezeOn);

    if (cycle.sliceLength < 1)
        return; // never prepared: nothing to record into

    // A stereo block runs with the channel count fixed at compile time, its
    // channel loops unrolled.
    const int channels = juce::jmin (buffer.getNumChannels(), captureBuffer.getNumChannels());

    if (channels == 2)
        run (buffer, std::integral_constant<int, 2>(), cycle, freezeOn);
    else
        run (buffer, channels, cycle, freezeOn);
}

template <typename ChannelCount>
void SliceRepeater::run (juce::AudioBuffer<float>& buffer, ChannelCount channelCount, const Cycle& cycle, bool freezeOn) noexcept
{
    const int sliceLength = cycle.sliceLength;
    auto* const* io = buffer.getArrayOfWritePointers();
    auto* const* capture = captureBuffer.getArrayOfWritePointers();

    const SliceWindow sliceWindow (sliceLength, fadeInSamples, fadeOutSamples);
    // A loop is a slice frozen earlier: its window only needs working out
    // while one is playing and the slice length has changed since.
    SliceWindow loopWindow = frozenLength >= 1 && frozenLength != sliceLength
                                 ? SliceWindow (frozenLength, fadeInSamples, fadeOutSamples)
                                 : sliceWindow;

    // The offset in the slice follows the position step by step; only a jump
    // (a wrap at the cycle's end) needs the division.
    int lastPosition = -2, k = 0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (freezeArmed && recordedLength >= sliceLength)
        {
            frozenLength = sliceLength;
            freezePosition = 0.0;
            freezeArmed = false;
            loopWindow = sliceWindow;
        }

        if (freezeOn && frozenLength >= 1)
        {
            const int loopOffset = (int) freezePosition; // always below frozenLength
            const float gain = loopWindow.gainAt (loopOffset);

            for (int c = 0; c < channelCount; ++c)
                io[c][i] = capture[c][loopOffset] * gain;

            freezePosition += 1.0;

            if (freezePosition >= frozenLength)
                freezePosition -= frozenLength;

            continue;
        }

        const int p = (int) repeatPosition;
        k = p == lastPosition + 1 ? (k + 1 == sliceLength ? 0 : k + 1) : p % sliceLength;
        lastPosition = p;
        const float gain = sliceWindow.gainAt (k);

        if (p < sliceLength)
        {
            // The live part of the cycle: recorded before its gain.
            for (int c = 0; c < channelCount; ++c)
            {
                capture[c][k] = io[c][i];
                io[c][i] *= gain;
            }

            recordedLength = juce::jmax (recordedLength, k + 1);
        }
        else
        {
            for (int c = 0; c < channelCount; ++c)
                io[c][i] = capture[c][k] * gain;
        }

        repeatPosition += 1.0;

        if (repeatPosition >= cycle.cycleLength)
            repeatPosition -= cycle.cycleLength;
    }
}
} // namespace tarnwick
