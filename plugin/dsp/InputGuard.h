#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
} // namespace tarnwick
