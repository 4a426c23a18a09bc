#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwick
{
/** Reads a whole WAV or AIFF file. An empty buffer when it cannot. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate);

/** Writes the audio as a WAV file, 16 or 24 bits or 32-bit float, through a
    temporary file that replaces the target only once it is complete. */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);
} // namespace tarnwick
