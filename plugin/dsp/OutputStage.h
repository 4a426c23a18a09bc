#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwick
{
/** The end of the chain: stereo width on the processed signal, the dry/wet
    mix against a copy of the block taken before any stage ran, and a soft
    clipper that keeps every sample below 0.99. */
class OutputStage
{
public:
    void prepare (int numChannels, int maxBlockSize);

    /** Keeps a copy of the unprocessed block for the mix. */
    void keepDry (const juce::AudioBuffer<float>&);

    /** Width, mix and clipper, in that order, in place. */
    void process (juce::AudioBuffer<float>&, float width, float mix) noexcept;

private:
    juce::AudioBuffer<float> dryBuffer;
};
} // namespace tarnwick
