/*
 * Opens, reads and writes audio files through JUCE's formats. Opening tests what a header claims
 * before a reader is handed out, and reading a whole file depends on that, because its buffer is
 * sized from the header's length.
 */
#include "AudioFiles.h"

#include "dsp/InputGuard.h"

namespace tarnwick
{
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
{
    const auto name = "'" + file.getFullPathName() + "'";

    if (! file.existsAsFile())
        return (error = "cannot read " + name + ": no such file"), nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return (error = "cannot read " + name + ": not a WAV or AIFF file"), nullptr;

    // Also keeps the divisor of the size check below from being zero.
    if (reader->numChannels < 1 || reader->bitsPerSample < 1)
        return (error = name + " holds no audio channels"), nullptr;

    // Stated as "not within the range" so that a NaN rate is refused as well.
    if (! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        return (error = name + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; the tools take "
                        + juce::String (lowestSampleRate) + " Hz to " + juce::String (highestSampleRate) + " Hz"),
               nullptr;

    // A header can claim any length; a file holds at most its own size.
    const auto framesHeld = file.getSize() * 8 / ((juce::int64) reader->bitsPerSample * reader->numChannels);

    // A 1000-byte file of 16-bit stereo gives 1000 * 8 / (16 * 2) = 250 frames, so a claim of 251
    // is refused. The header's own bytes are counted too, which makes the limit slightly generous.
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > framesHeld)
        return (error = name + " claims " + juce::String (reader->lengthInSamples) + " samples but holds at most "
                        + juce::String (framesHeld)),
               nullptr;

    return reader;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate, juce::String& error)
{
    juce::AudioBuffer<float> audio;

    if (const auto reader = openAudioFile (file, error))
    {
        sampleRate = reader->sampleRate;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        {
            error = "reading '" + file.getFullPathName() + "' failed part-way";
            // Emptied so that a partial read cannot pass for a whole file.
            audio.setSize (0, 0);
        }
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

    // Released only after the writer exists; had its creation failed, the stream would still be
    // freed here.
    stream.release(); // the writer owns it now
    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the file and closes it, which must happen before it replaces
    // the target.
    writer.reset();
    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace tarnwick
