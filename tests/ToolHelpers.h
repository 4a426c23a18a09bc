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

/** The renderer, and the plug-ins it can run: empty where this
    configuration builds no such format. */
inline const juce::String renderer { TARNWICK_RENDER_TOOL };
inline const juce::String builtVst3 { TARNWICK_VST3_BUNDLE }, builtLv2 { TARNWICK_LV2_BUNDLE };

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
