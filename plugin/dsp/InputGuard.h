#pragma once

#include "guards/HostNumbers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tarnwick
{
/** Silences input samples that are not finite or beyond ±1e30. One NaN from
    upstream would otherwise stay in the tone filter's state and the capture
    buffer until the next prepareToPlay, and absurd values overflow the
    stages. */
inline void silenceUnusableSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float largestUsableInput = 1.0e30f; // about 600 dB above full scale

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::abs (samples[i]) <= largestUsableInput ? samples[i] : 0.0f;
    }
}

/** The sample rates the plug-in runs at as they are. */
inline constexpr double lowestSampleRate = 1.0, highestSampleRate = 768000.0;

/** The sample rate the stages are prepared for. A host can announce any
    double: at 0 or NaN the tone filter's coefficient is NaN, and far above
    any audio interface's rate the repeater's four seconds of capture run to
    gigabytes. A rate outside 1 Hz to 768 kHz runs as the nearest of the two,
    and a NaN as the processor's rate before it is prepared. */
inline double usableSampleRate (double rate) noexcept
{
    constexpr double unprepared = 44100.0;
    return std::isnan (rate) ? unprepared : juce::jlimit (lowestSampleRate, highestSampleRate, rate);
}

/** The block the stages allocate for ahead of time: at most the longest the
    wrappers prepare for; a longer block still runs. */
inline int usableBlockSize (int samplesPerBlock) noexcept
{
    return juce::jlimit (0, guards::longestBlock, samplesPerBlock);
}
} // namespace tarnwick
