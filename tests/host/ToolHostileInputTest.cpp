// What a shared file can hand the command-line tools: WAV headers that claim
// more than their file holds or an impossible sample rate, preset data whose
// text would break the LV2 data it is written into. Each tool must refuse
// with a one-line reason and write nothing, or write data that LV2 hosts
// still read.

#include "BuildPaths.h"
#include "TestHelpers.h"
#include "ToolHelpers.h"

namespace
{
using namespace tarnwick::test;

/** A WAV file's 44-byte header and whatever audio bytes follow it. */
juce::MemoryBlock wavFile (juce::uint16 channels, juce::uint32 sampleRate, juce::uint16 bits, juce::uint32 claimedDataBytes,
                           size_t actualDataBytes)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = (juce::uint16) (channels * bits / 8);
    out.write ("RIFF", 4);
    out.writeInt ((int) juce::jmin ((juce::uint64) 0xffffffffu, 36 + (juce::uint64) claimedDataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (bits == 32 ? 3 : 1); // float or PCM
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    out.writeRepeatedByte (0, actualDataBytes);
    return out.getMemoryBlock();
}

class ToolHostileInput : public InScratchFolder
{
protected:
    void SetUp() override
    {
        InScratchFolder::SetUp();
        // Only the bundle this build made, not one installed on the machine.
        setenv ("LV2_PATH", juce::File (tarnwick::build::lv2Bundle).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }
};

TEST_F (ToolHostileInput, BothRenderersRefuseAudioFilesThatClaimMoreThanTheyHold)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        const char* reason;
    };

    const Case cases[] {
        { "44 bytes claiming 0xFFFFFFF0 data bytes", wavFile (2, 48000, 16, 0xFFFFFFF0u, 0), "claims" },
        { "a second of 16-bit stereo claiming an hour", wavFile (2, 48000, 16, 48000u * 4 * 3600, 48000 * 4), "claims" },
        // The framework's reader refuses these two itself.
        { "a sample rate of 0", wavFile (2, 0, 16, 400, 400), "not a WAV" },
        { "a sample rate of 4 GHz", wavFile (2, 4000000000u, 16, 400, 400), "not a WAV" },
        { "a sample rate of 1 MHz", wavFile (2, 1000000, 16, 400, 400), "sample rate" },
    };

    const auto out = directory.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        out.deleteFile();
        const auto in = directory.getChildFile ("in.wav");
        ASSERT_TRUE (in.replaceWithData (c.file.getData(), c.file.getSize()));

        std::vector<ToolRun> runs;

        for (const auto& plugin : { builtVst3, builtLv2 })
            if (plugin.isNotEmpty())
                runs.push_back (runTool (renderer, { "--plugin", plugin, "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--quiet" }));

        for (const auto& run : runs)
        {
            EXPECT_NE (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
            EXPECT_FALSE (out.exists());
        }
    }

    // The same header with all the audio it claims is read.
    const auto whole = wavFile (2, 48000, 16, 4800, 4800);
    const auto in = directory.getChildFile ("in.wav");
    ASSERT_TRUE (in.replaceWithData (whole.getData(), whole.getSize()));
    EXPECT_EQ (runTool (renderer, { "--plugin", builtLv2, "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--quiet" }).exitCode, 0);
    EXPECT_EQ (readWav (out).getNumSamples(), 1200);
}

TEST_F (ToolHostileInput, PresetTextOfAnyKindLeavesTheLv2DataReadable)
{
    const juce::File built (tarnwick::build::lv2Bundle);
    const auto copied = directory.getChildFile (built.getFileName());
    ASSERT_TRUE (built.copyDirectoryTo (copied));

    const auto data = directory.getChildFile ("presets.json");
    data.replaceWithText (R"([ { "name": "Odd \u00c9t\u00e9 Text", "RUIN": 0.5, "VIBE": "Tube", "MIX": 50, "WIDTH": 100, "FREEZE": "off",
                                 "description": "two\nlines, a \"quote\", a back\\slash, a\ttab, a bell \u0007 and \u00fcml\u00e4uts" } ])");

    const auto made = runTool (tarnwick::build::presetsTool, { data.getFullPathName(), "--lv2", copied.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto parsed = runTool ("sordi", { copied.getChildFile ("presets.ttl").getFullPathName() });
    EXPECT_EQ (parsed.exitCode, 0) << parsed.output;
    EXPECT_TRUE (parsed.output.contains ("two\\nlines, a \\\"quote\\\", a back\\\\slash, a\\ttab, a bell \\u0007")) << parsed.output;

    setenv ("LV2_PATH", directory.getFullPathName().toRawUTF8(), 1);
    const auto info = runTool ("lv2info", { "urn:zobra:tarnwick" });
    EXPECT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains (juce::String::fromUTF8 ("Odd \xc3\x89t\xc3\xa9 Text"))) << info.output;
}
} // namespace
