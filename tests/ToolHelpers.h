#pragma once

// Running the project's command-line tools from a test, and the WAV files
// they read and write.

#include "AudioFiles.h"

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

/** The VST3 renderer, empty where this configuration builds no VST3. */
inline const juce::String vst3Renderer { TARNWICK_RENDER_TOOL };

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    ASSERT_TRUE (tarnwick::writeWavFile (file, audio, sampleRate, 32)) << file.getFullPathName();
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    double sampleRate = 0.0;
    juce::String error;
    return tarnwick::readAudioFile (file, sampleRate, error);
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
