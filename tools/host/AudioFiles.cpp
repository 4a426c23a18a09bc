#include "AudioFiles.h"

namespace tarnwick
{
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr)
    {
        sampleRate = reader->sampleRate;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    juce::TemporaryFile temporary (file);
    juce::WavAudioFormat wav;
    auto stream = temporary.getFile().createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                 bitsPerSample, {}, 0)
                          : nullptr);

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace tarnwick
