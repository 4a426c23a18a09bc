#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwick
{
/** Opens a WAV or AIFF file for reading, or gives null with the reason in
    `error`: a file that is missing or of another format, has no channels,
    a sample rate outside what the plug-in runs at, or a header that claims
    more audio than the file holds. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File&, juce::String& error);

/** Reads a whole WAV or AIFF file, or gives an empty buffer with the reason
    in `error`. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate, juce::String& error);

/** Writes the audio as a WAV file, 16 or 24 bits or 32-bit float, through a
    temporary file that replaces the target only once it is complete. */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);
} // namespace tarnwick
