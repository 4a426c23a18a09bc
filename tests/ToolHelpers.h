#pragma once

// Running the project's command-line tools from a test, and the WAV files
// they read and write.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace tarnwick::test
{
struct ToolRun
{
    int exitCode;
    juce::String output; // standard output and error together
};

inline ToolRun runTool (const juce::String& program, const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { program };
    command.addArray (arguments);
    EXPECT_TRUE (process.start (command)) << program;
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}

/** A fresh folder for the files of one test, removed afterwards. */
class InScratchFolder : public testing::Test
{
protected:
    juce::TemporaryFile directoryName;
    juce::File directory = directoryName.getFile();

    void SetUp() override { ASSERT_TRUE (directory.createDirectory()); }
    void TearDown() override { directory.deleteRecursively(); }
};
} // namespace tarnwick::test
