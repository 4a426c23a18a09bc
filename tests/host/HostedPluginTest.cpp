/*
 * Checks that the built VST3 bundle and the built command-line renderer give exactly the samples
 * that the processor linked into the test computes. renderInProcess makes the reference; the
 * hosted plug-in and the tool get the same input, settings, transport and block size, and their
 * output must be identical to it. The last test gives the tool bad arguments, one case at a time,
 * and checks that it fails with a single line and leaves no output behind.
 */
#include "BuildPaths.h"
#include "PluginHost.h"
#include "TestHelpers.h"
#include "TestSignal.h"
#include "ToolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace tarnwick::test;

const juce::File bundle { tarnwick::build::vst3Bundle };

// One value in two forms: the hosted plug-in is set from text, the in-process processor from raw.
// Both must mean the same, as "Tube" and 1.0 do for VIBE, or the sample comparison fails although
// the plug-in is right.
struct Setting
{
    const char* id;
    const char* text;
    float raw;
};

/** Renders through the processor built into the test, as the reference. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, const std::vector<Setting>& settings,
                                          tarnwick::TransportSettings transport, double sampleRate, int blockSize)
{
    auto processor = makeProcessor (input.getNumChannels(), sampleRate, blockSize);

    for (const auto& s : settings)
        setParameter (*processor, s.id, s.raw);

    // renderInPlace overwrites its buffer, so it works on a copy and the caller keeps the input
    // for its own comparison.
    auto output = input;
    tarnwick::HostPlayHead playHead (transport, sampleRate);
    tarnwick::renderInPlace (*processor, output, blockSize,
                             transport.mode == tarnwick::TransportSettings::Mode::none ? nullptr : &playHead);
    return output;
}

// Root mean square over all channels and samples: a difference of 0.1 in every sample gives 0.1.
// The buffer b needs at least the channels and samples of a, and a must not be empty, because the
// sum is divided by its sample count.
double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += juce::square ((double) a.getSample (c, i) - b.getSample (c, i));

    return std::sqrt (sum / (a.getNumChannels() * a.getNumSamples()));
}

TEST (HostedPlugin, ListsItsFiveParametersAndTheWrapperBypass)
{
    juce::String error;
    auto plugin = tarnwick::loadVst3 (bundle, 2, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "TARNWICK");
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 6);

    const char* names[] { "Ruin", "Vibe", "Mix", "Width", "Freeze", "Bypass" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]);

    EXPECT_EQ (tarnwick::findParameter (*plugin, "WIDTH"), parameters[3]);
    // getValue is normalised to 0..1, and two thirds has no exact float, hence the tolerance.
    EXPECT_NEAR (parameters[3]->getValue(), 2.0 / 3.0, 1e-6);
    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "Tape");
}

TEST (HostedPlugin, RendersExactlyWhatTheProcessorComputes)
{
    struct Case
    {
        std::vector<Setting> settings;
        tarnwick::TransportSettings transport;
        int channels, blockSize;
    };

    using Mode = tarnwick::TransportSettings::Mode;
    const Case cases[] {
        { { { "RUIN", "0.7", 0.7f }, { "VIBE", "Tube", 1.0f }, { "WIDTH", "130", 130.0f } }, { Mode::playing, 120.0, 0.0 }, 2, 512 },
        { { { "RUIN", "0.45", 0.45f }, { "VIBE", "Digital", 2.0f }, { "MIX", "60", 60.0f } }, { Mode::stopped, 97.0, 3.0 }, 1, 333 },
        { { { "RUIN", "0.95", 0.95f }, { "FREEZE", "on", 1.0f } }, { Mode::none, 120.0, 0.0 }, 2, 64 },
    };

    const double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        const auto input = tarnwick::makeTestSignal (sampleRate, 3.0, c.channels);
        const auto expected = renderInProcess (input, c.settings, c.transport, sampleRate, c.blockSize);

        juce::String error;
        auto plugin = tarnwick::loadVst3 (bundle, c.channels, sampleRate, c.blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        for (const auto& s : c.settings)
            ASSERT_TRUE (tarnwick::setParameterFromText (*plugin, s.id, s.text, error)) << error;

        auto hosted = input;
        // renderInProcess makes its own play head, so this one starts from the same transport and
        // not from where the reference render ended.
        tarnwick::HostPlayHead playHead (c.transport, sampleRate);
        tarnwick::renderInPlace (*plugin, hosted, c.blockSize, c.transport.mode == Mode::none ? nullptr : &playHead);

        // Guards the exact comparison below: if both sides passed the input through untouched,
        // they would be identical too.
        EXPECT_GT (rmsDifference (hosted, input), 0.01) << "the plug-in changed nothing";
        EXPECT_TRUE (identical (hosted, expected));
    }
}

//==============================================================================
ToolRun runRenderer (const juce::StringArray& arguments)
{
    return runTool (tarnwick::build::renderTool, arguments);
}

using Renderer = InScratchFolder;

TEST_F (Renderer, TurnsAWavIntoTheProcessedWav)
{
    const double sampleRate = 44100.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 2.0, 2);
    const auto in = directory.getChildFile ("in.wav"), out = directory.getChildFile ("out.wav");
    writeWav (in, input, sampleRate);

    // These arguments mirror the reference below: VIBE=Tape is raw 0, and --bpm 128 with --start
    // 2.5 is the playing transport with 128.0 and 2.5.
    const auto run = runRenderer ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--set", "RUIN=0.55",
                                    "--set", "VIBE=Tape", "--set", "MIX=90", "--bpm", "128", "--start", "2.5",
                                    "--block", "256", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto expected = renderInProcess (input,
                                           { { "RUIN", "", 0.55f }, { "VIBE", "", 0.0f }, { "MIX", "", 90.0f } },
                                           { tarnwick::TransportSettings::Mode::playing, 128.0, 2.5 }, sampleRate, 256);
    EXPECT_TRUE (identical (readWav (out), expected));
}

TEST_F (Renderer, RejectsBadInputWithOneLineAndNoOutputFile)
{
    const auto out = directory.getChildFile ("out.wav");
    const auto notAudio = directory.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not audio");
    const auto surround = directory.getChildFile ("surround.wav");
    writeWav (surround, juce::AudioBuffer<float> (6, 100), 48000.0);

    // Each entry holds one bad argument; the loop adds the output path and length that all cases
    // share.
    const juce::StringArray cases[] {
        { "--in", directory.getChildFile ("missing.wav").getFullPathName() },
        { "--in", notAudio.getFullPathName() },
        { "--in", surround.getFullPathName() },
        { "--set", "LOUDNESS=3" },
        { "--set", "VIBE=Fuzz" },
        { "--set", "RUIN=1.5" },
        { "--set", "MIX=lots" },
        { "--plugin", directory.getFullPathName() },
        { "--transport", "sideways" },
        { "--block", "0" },
        { "--change", "RUIN=0.5" },
        { "--change", "-5:RUIN=0.5" },
        { "--change", "100:RUIN=lots" },
        { "--change", "100:LOUDNESS=1" },
    };

    for (const auto& arguments : cases)
    {
        auto all = arguments;
        all.addArray ({ "--out", out.getFullPathName(), "--seconds", "0.5" });
        const auto run = runRenderer (all);

        EXPECT_NE (run.exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.startsWith ("tarnwick-render: error: ")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_FALSE (out.exists()) << arguments.joinIntoString (" ");
        // Only notes.wav and surround.wav, written above, may be in the folder. The trailing *
        // also matches a name such as out.wav.tmp, so a half-written output left under another
        // ending is caught.
        EXPECT_EQ (directory.findChildFiles (juce::File::findFiles, false, "*.wav*").size(), 2);
    }
}
} // namespace
