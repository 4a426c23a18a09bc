#pragma once

#include "SliceWindow.h"
#include "Transport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>
#include <vector>

namespace tarnwick
{
/** Cuts the audio into slices locked to the host's tempo. Each repeat cycle
    starts with one slice of live audio, which passes and is recorded; the rest
    of the cycle repeats it. A freeze latches the latest recording and loops
    it. Every pass of a slice is shaped by the slice window. */
class SliceRepeater
{
public:
    /** The RUIN from which the repeater runs: the chain skips it below. */
    static constexpr float lowestRuin = 0.1f;

    /** Makes room to capture 4 seconds of each channel and returns to silence. */
    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    /** Runs over the block in place. Channels beyond the count given to
        prepare() pass untouched. */
    void process (juce::AudioBuffer<float>&, float ruin, bool freezeOn, const Transport&) noexcept;

private:
    /** Slice and cycle lengths in samples for a RUIN and a tempo, with the
        window of a pass of the slice. */
    struct Cycle
    {
        float ruin;
        double bpm;
        int sliceLength;
        double cycleLength, cycleBeats, secondsPerBeat;
        SliceWindow window;
    };

    Cycle cycleFor (float ruin, double bpm) const noexcept;
    void followHost (const Transport&) noexcept;
    void takeFreezeEdge (bool freezeOn) noexcept;

    /** Samples [start, start + length) of a block's channels. */
    struct Span
    {
        float* const* channels;
        int start, length;
    };

    template <typename ChannelCount>
    void run (juce::AudioBuffer<float>&, ChannelCount channels, bool freezeOn) noexcept;

    /** Each plays the samples from the span's start up to the next point
        where something changes (the loop's or slice's end, the cycle's wrap)
        and returns how many it played. */
    template <typename ChannelCount>
    int playLoop (const Span&, ChannelCount channels) noexcept;
    template <typename ChannelCount>
    int playCycle (const Span&, ChannelCount channels) noexcept;

    int samplesInStep (int available, int untilSliceEnd, double cycleLength) const noexcept;

    static constexpr std::array<double, 7> divisionBeats { 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };

    double currentSampleRate = 44100.0;
    int captureLength = 0; // samples of each channel: none until prepared

    // The capture: captureLength samples of each channel, one channel after
    // the other, zero wherever nothing was recorded since the last reset.
    juce::HeapBlock<float, true> captureMemory;
    size_t captureMemorySize = 0;
    std::vector<float*> captureChannels;
    // Worked out again only when RUIN or the tempo changes (or after a
    // prepare): its divisions are worth saving on small blocks.
    Cycle cycle { std::numeric_limits<float>::quiet_NaN(), 0.0, 0, 0.0, 0.0, 0.0, { 0, 0.0f, 0.0f } };
    SliceWindow loopWindow { 0, 0.0f, 0.0f }; // the window of the slice frozenLength was taken from
    double repeatPosition = 0.0, freezePosition = 0.0;
    int frozenLength = 0, recordedLength = 0;
    bool freezeWasOn = false, freezeArmed = false;
    float fadeInSamples = 220.0f, fadeOutSamples = 220.0f;
};
} // namespace tarnwick
