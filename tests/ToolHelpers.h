#pragma once

// Running the project's command-line tools from a test, and the WAV files
// they read and write.

#include "AudioFiles.h"
#include "BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
inline const juce::String renderer { tarnwick::build::renderTool };
inline const juce::String builtVst3 { tarnwick::build::vst3Bundle }, builtLv2 { tarnwick::build::lv2Bundle };
#if TARNWICK_HAS_CLAP_HOST
inline const juce::String builtClap { tarnwick::build::clapFile };
#endif

inline juce::AudioBuffer<float> readWav (const juce::File& file);

/** What the renderer writes, run with `arguments` (which name the --out file). */
inline juce::AudioBuffer<float> render (const juce::StringArray& arguments)
{
    const auto run = runTool (renderer, arguments);
    EXPECT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << "\n" << run.output;
    return readWav (juce::File (arguments[arguments.indexOf ("--out") + 1]));
}

inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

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
