// The factory presets as hosts and users meet them: the .vstpreset files the
// build made, read byte by byte and restored into the built VST3; the data
// file they come from; and damaged preset files handed to the tools.

#include "BuildPaths.h"
#include "PresetFiles.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "TestHelpers.h"
#include "TestSignal.h"
#include "ToolHelpers.h"
#include "Vst3Plugin.h"

#include <map>

namespace
{
using namespace tarnwick::test;
using namespace tarnwick::vst3;

/** A preset as the data file gives it, read here without the tools' reader:
    each parameter's value in its own units. */
struct Expected
{
    juce::String name;
    // Keyed by parameter ID. Choices and switches are stored as numbers too: VIBE as the index of
    // its name, FREEZE as 1 or 0.
    std::map<juce::String, double> values;
};

// Builds the expectations the tests below compare the tools and the plug-in with. The IDs are
// spelled out here, and the tests look them up with at(), which throws for a missing one, so a
// parameter added to the plug-in's list has to be added here as well.
std::vector<Expected> presetsInTheDataFile()
{
    const auto list = juce::JSON::parse (tarnwick::factoryPresetData());
    std::vector<Expected> presets;

    for (const auto& entry : *list.getArray())
    {
        Expected preset { entry["name"].toString(), {} };
        // The order matters, as the index becomes the parameter's value: "Tape" gives 0, "Tube" 1
        // and "Digital" 2.
        const juce::StringArray characters { "Tape", "Tube", "Digital" };

        for (const auto* id : { "RUIN", "MIX", "WIDTH" })
            preset.values[id] = (double) entry[id];

        preset.values["VIBE"] = characters.indexOf (entry["VIBE"].toString());
        preset.values["FREEZE"] = entry["FREEZE"].toString() == "on" ? 1.0 : 0.0;
        presets.push_back (preset);
    }

    return presets;
}

/** The chunks of a .vstpreset file by ID, each as its bytes, read by the
    file format's layout: "VST3", version, 32 ASCII hex digits of the class,
    the chunk list's offset; at that offset "List", a count and entries of ID,
    offset and size. */
struct PresetLayout
{
    int version = 0;
    juce::String classId;
    // A map, so the tests don't depend on the order of the chunks in the file. If an ID came
    // twice, the later entry would replace the earlier.
    std::map<juce::String, juce::MemoryBlock> chunks;
};

::testing::AssertionResult readLayout (const juce::MemoryBlock& file, PresetLayout& layout)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();

    // The header is 4 bytes of magic, 4 of version, 32 of class ID and 8 of list offset, 48
    // together. A shorter file, the empty block of a missing one included, is turned away here,
    // before the fixed offsets below are read.
    if (size < 48 || juce::String (bytes, 4) != "VST3")
        return ::testing::AssertionFailure() << "no VST3 header";

    layout.version = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    layout.classId = juce::String (bytes + 8, 32);
    const auto list = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    // The chunk data sits between header and list, so the list can't start before byte 48. The 8
    // bytes asked for after its offset are "List" and the count, which the next steps read.
    if (list < 48 || list + 8 > size || juce::String (bytes + list, 4) != "List")
        return ::testing::AssertionFailure() << "no chunk list at " << list;

    // The count is read as an unsigned 32-bit number and widened before it is multiplied, so 20 *
    // count can't overflow.
    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + list + 4);

    // An entry takes 20 bytes: 4 of ID, 8 of offset, 8 of size. With 2 chunks the list is 8 + 40 =
    // 48 bytes long and has to end exactly where the file does; spare bytes after it fail as much
    // as missing ones.
    if (list + 8 + 20 * count != size)
        return ::testing::AssertionFailure() << "the list of " << count << " chunks does not end the file";

    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + list + 8 + 20 * i;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        // Offsets count from the start of the file, not from the end of the header. A chunk may
        // end right where the list begins, but not reach into it.
        if (offset < 48 || offset + length > list)
            return ::testing::AssertionFailure() << "chunk " << i << " lies outside the data";

        // The block copies the bytes, so the layout stays valid after the file's own block is
        // gone. The tests rely on that: they pass in a temporary.
        layout.chunks[juce::String (entry, 4)] = juce::MemoryBlock (bytes + offset, (size_t) length);
    }

    return ::testing::AssertionSuccess();
}

/** The class ID of the module's audio effect, as its factory lists it. */
juce::String audioModuleClassId()
{
    Vst3Module module;

    for (int32 i = 0; module.factory && i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;
        module.factory->getClassInfo (i, &info);

        // The factory may list other classes besides the effect, so the category decides. The 16
        // bytes of the ID become 32 digits without spaces, in capitals because the test compares
        // them exactly with the text in the preset file. With no such class the result is empty,
        // which the caller's length check catches.
        if (juce::String (info.category) == kVstAudioEffectClass)
            return juce::String::toHexString (info.cid, 16, 0).toUpperCase();
    }

    return {};
}

// Gives an empty block when the file is missing, so the caller sees the failure in readLayout
// rather than here.
juce::MemoryBlock presetFile (const juce::String& name)
{
    juce::MemoryBlock bytes;
    tarnwick::presetFileIn (tarnwick::factoryPresetFolder(), name).loadFileAsData (bytes);
    return bytes;
}

TEST (FactoryPresets, TheBuildMadeOneFileForEachPresetInTheDataAndNoOther)
{
    juce::StringArray expected, made;

    for (const auto& preset : presetsInTheDataFile())
        expected.add (preset.name + ".vstpreset");

    // Takes files of any extension directly in the folder, so a stray file fails the test as
    // surely as a missing preset does.
    for (const auto& file : tarnwick::factoryPresetFolder().findChildFiles (juce::File::findFiles, false))
        made.add (file.getFileName());

    // A folder is listed in no promised order, so both lists are sorted the same way, ignoring
    // case, before they are compared.
    expected.sort (true);
    made.sort (true);
    // Without a lower bound, an empty data file and an empty folder would agree and the test would
    // pass.
    EXPECT_GE (expected.size(), 10);
    EXPECT_EQ (made.joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST (FactoryPresets, EachFileNamesTheEffectAndRestoresExactlyItsValuesThroughTheVst3Interface)
{
    const auto classId = audioModuleClassId();
    // An empty ID means that the module or its effect class was not found. Stopping here keeps
    // that from showing up as a mismatch for each preset.
    ASSERT_EQ (classId.length(), 32);

    for (const auto& preset : presetsInTheDataFile())
    {
        SCOPED_TRACE (preset.name.toStdString());
        PresetLayout layout;
        ASSERT_TRUE (readLayout (presetFile (preset.name), layout));
        EXPECT_EQ (layout.version, 1);
        EXPECT_EQ (layout.classId, classId);
        // Checked with count() first, because operator[] on the map would quietly add an empty
        // chunk for a missing ID.
        ASSERT_EQ (layout.chunks.count ("Comp"), 1u);
        EXPECT_TRUE (layout.chunks["Info"].toString().contains ("<Attr id=\"Name\" value=\"" + preset.name + "\""));

        // The state a host hands the plug-in is the one it writes back.
        ConnectedPlugin plugin;
        ASSERT_TRUE (plugin.connected);
        const auto& state = layout.chunks["Comp"];
        ASSERT_TRUE (plugin.setState (state));
        // Compared byte for byte, so a change in how the state is written, even one that keeps the
        // values, fails here until the presets are built again.
        EXPECT_EQ (plugin.getState(), state);

        // Every value, as the plug-in saves it and as the host sees it.
        const auto document = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8));
        // The + 8 above skips the magic number and the length that JUCE writes in front of the XML
        // text of a saved state. Text that doesn't parse gives a null document.
        ASSERT_NE (document, nullptr);

        for (const auto* definition : tarnwick::parameters::all)
        {
            // The value the parameter takes when a host sets it to the preset's
            // value: on the parameter's grid, within a float's precision of it.
            const auto expected = preset.values.at (definition->id);
            // A new processor for each parameter, so that the value read back owes nothing to the
            // ones set before it.
            TarnwickAudioProcessor reference;
            setParameter (reference, definition->id, (float) expected);
            const float onTheGrid = reference.apvts.getRawParameterValue (definition->id)->load();
            // The tolerance grows with the value, as a float's precision does: 1e-6 up to a value
            // of 1, but 5e-5 for a MIX of 50.
            EXPECT_NEAR (onTheGrid, expected, 1.0e-6 * std::max (1.0, expected));

            const auto* saved = document->getChildByAttribute ("id", definition->id);
            ASSERT_NE (saved, nullptr) << definition->id;
            // Exact, unlike the check before it: both sides have been through the same grid and
            // are compared as floats, so no rounding is left to allow for.
            EXPECT_EQ ((float) saved->getDoubleAttribute ("value"), onTheGrid) << definition->id;

            // A host sees parameters from 0 to 1. The mapping is linear between start and end: a
            // RUIN of 0.45 in a range from 0 to 1 stays 0.45. The controller is asked separately
            // from the saved state, because in a VST3 it is a part of its own that has to learn
            // the restored values too.
            const auto normalised = (expected - definition->start) / (definition->end - definition->start);
            EXPECT_NEAR (plugin.controller->getParamNormalized (tarnwick::vst3ParameterId (definition->id)),
                         normalised, 1.0e-7) << definition->id;
        }
    }
}

/** Renders a second of the test loop through a hosted VST3. */
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& plugin)
{
    auto audio = tarnwick::makeTestSignal (48000.0, 1.0, 2);
    // Made anew for each render, so that two instances compared with each other start from the
    // same transport position. The signal is rebuilt as well, since the render overwrites it.
    tarnwick::HostPlayHead playHead ({ tarnwick::TransportSettings::Mode::playing, 120.0, 0.0 }, 48000.0);
    tarnwick::renderInPlace (plugin, audio, 512, &playHead);
    return audio;
}

// Uses two instances of the same bundle: one is given the preset file, the other the preset's
// values one by one. Equal output shows that the file carries all that shapes the sound.
TEST (FactoryPresets, TheVst3SdksPresetLoaderGivesTheSoundOfThePresetsValues)
{
    const auto input = tarnwick::makeTestSignal (48000.0, 1.0, 2);

    for (const auto& preset : presetsInTheDataFile())
    {
        SCOPED_TRACE (preset.name.toStdString());
        juce::String error;
        auto loaded = tarnwick::loadVst3 (juce::File (tarnwick::build::vst3Bundle), 2, 48000.0, 512, error);
        auto set = tarnwick::loadVst3 (juce::File (tarnwick::build::vst3Bundle), 2, 48000.0, 512, error);
        ASSERT_TRUE (loaded != nullptr && set != nullptr) << error;

        // JUCE reaches the VST3 side of a hosted plug-in through a visitor. If the instance is no
        // VST3, visitVST3Client isn't called and the flag stays false, so the check below fails
        // instead of comparing defaults.
        struct Loader : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
            juce::MemoryBlock file;
            bool loaded = false;
        } loader;

        // Has to be filled before getExtensions, which calls the visitor during the call itself.
        loader.file = presetFile (preset.name);
        loaded->getExtensions (loader);
        ASSERT_TRUE (loader.loaded);

        for (const auto* definition : tarnwick::parameters::all)
        {
            auto* parameter = tarnwick::findParameter (*set, definition->id);
            ASSERT_NE (parameter, nullptr);
            const auto value = preset.values.at (definition->id);
            // The host's setter takes a value from 0 to 1, so the preset's value is scaled by the
            // parameter's own range first.
            parameter->setValueNotifyingHost ((float) ((value - definition->start) / (definition->end - definition->start)));
        }

        const auto fromPreset = renderThrough (*loaded);
        const auto fromValues = renderThrough (*set);
        EXPECT_TRUE (identical (fromPreset, fromValues));
        // Two instances that both passed the input through would also sound alike; this rules that
        // out.
        EXPECT_FALSE (identical (fromPreset, input)) << "the preset changed nothing";
    }
}

//==============================================================================
TEST (FactoryPresets, TheDataFileIsReadAndItsMistakesAreRefusedWithTheirReason)
{
    std::vector<tarnwick::FactoryPreset> presets;
    juce::String error;
    ASSERT_TRUE (tarnwick::readFactoryPresets (tarnwick::factoryPresetData(), presets, error)) << error;
    // Two readers written apart have to find the same number of presets, so one that skips an
    // entry is noticed.
    EXPECT_EQ (presets.size(), presetsInTheDataFile().size());

    // All the fields a preset needs except its name, so that a case below can spoil a single
    // thing. The texts the cases replace, "0.5" and "Tube", occur once each; a MIX of 50 is left
    // alone when 0.5 becomes 1.5.
    const juce::String good = R"("description": "d", "RUIN": 0.5, "VIBE": "Tube", "MIX": 50, "WIDTH": 100, "FREEZE": "off")";
    const struct
    {
        // The reason is only a part of the message, which may say more around it.
        juce::String json, reason;
    } cases[] {
        { "{}", "not a JSON list" },
        { "[1, 2", "not a JSON list" },
        { "[ 7 ]", "each preset is an object" },
        { "[ { \"name\": \"\", " + good + " } ]", "cannot be a file name" },
        { "[ { \"name\": \"a/b\", " + good + " } ]", "cannot be a file name" },
        { "[ { \"name\": \"..\", " + good + " } ]", "cannot be a file name" },
        { "[ { \"name\": \"A\", " + good + " }, { \"name\": \"a\", " + good + " } ]", "the presets A and a would share one file or LV2 address" },
        { "[ { \"name\": \"Half-Beat\", " + good + " }, { \"name\": \"Half Beat\", " + good + " } ]",
          "the presets Half-Beat and Half Beat would share one file or LV2 address" },
        { "[ { \"name\": \"A\\nB\", " + good + " } ]", "cannot be a file name" },
        { R"([ { "name": "A", "description": "d", "RUIN": 0.5 } ])", "A gives no value for VIBE" },
        { R"([ { "name": "A", "RUIN": 0.5, "VIBE": "Tube", "MIX": 50, "WIDTH": 100, "FREEZE": "off" } ])", "A has no description" },
        { "[ { \"name\": \"A\", \"DRIVE\": 3, " + good + " } ]", "A: unknown parameter 'DRIVE'" },
        { "[ { \"name\": \"A\", " + good.replace ("0.5", "1.5") + " } ]", "A: RUIN takes a number from 0 to 1, not '1.5'" },
        { "[ { \"name\": \"A\", " + good.replace ("Tube", "Valve") + " } ]", "A: VIBE takes one of Tape/Tube/Digital, not 'Valve'" },
    };

    const juce::TemporaryFile data (".json");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json.toStdString());
        ASSERT_TRUE (data.getFile().replaceWithText (c.json));
        EXPECT_FALSE (tarnwick::readFactoryPresets (data.getFile(), presets, error));
        EXPECT_TRUE (error.contains (c.reason)) << error;
    }
}

//==============================================================================
/** A factory preset file with bytes changed, cut or added. */
juce::MemoryBlock damaged (const std::function<void (juce::MemoryBlock&)>& change)
{
    // Read from disk again for each case, so no damage carries over to the next. The name has to
    // be one of the presets in the data file.
    auto bytes = presetFile ("Tape Dust");
    change (bytes);
    return bytes;
}

// Overwrites the eight bytes at the given place in the file's byte order, whatever the machine's.
// The block keeps its size.
void putInt64 (juce::MemoryBlock& bytes, size_t at, juce::int64 value)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    bytes.copyFrom (&littleEndian, (int) at, 8);
}

// Reads the list's offset from the header, so it has to be called before a case overwrites that
// field. Counted from the list, the chunk count is at + 4 and the first entry's ID at + 8, its
// offset at + 12 and its size at + 20.
size_t listAt (const juce::MemoryBlock& bytes)
{
    return (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + 40);
}

TEST (PresetFiles, DamagedOrForeignFilesGetAClearErrorFromTheToolsAndNeverACrash)
{
    // Each case breaks one rule of the format. The class ID fills bytes 8 to 39, so byte 9 is its
    // second digit: 'Z' is no hex digit, while 'C' is one and leaves a well-formed ID of a
    // different class. The cuts are just as close: 47 bytes is one short of the header, and 6
    // bytes into the list falls in the middle of the count.
    const struct
    {
        const char* what;
        juce::MemoryBlock file;
        juce::String reason;
    } cases[] {
        { "empty", {}, "not a VST3 preset file" },
        { "cut inside the header", damaged ([] (auto& b) { b.setSize (47); }), "not a VST3 preset file" },
        { "cut before the list", damaged ([] (auto& b) { b.setSize (listAt (b) + 6); }), "chunk list is missing or lies outside" },
        { "cut inside the list", damaged ([] (auto& b) { b.setSize (b.getSize() - 1); }), "do not fit the file" },
        { "another magic", damaged ([] (auto& b) { b[3] = '2'; }), "not a VST3 preset file" },
        { "a class ID that is no hex", damaged ([] (auto& b) { b[9] = 'Z'; }), "not 32 hex digits" },
        { "another plug-in's class", damaged ([] (auto& b) { b[9] = 'C'; }), "a preset for another plug-in" },
        { "list offset beyond the end", damaged ([] (auto& b) { putInt64 (b, 40, (juce::int64) 1 << 62); }), "lies outside the file" },
        { "negative list offset", damaged ([] (auto& b) { putInt64 (b, 40, -1); }), "lies outside the file" },
        { "list offset inside the header", damaged ([] (auto& b) { putInt64 (b, 40, 8); }), "lies outside the file" },
        { "no chunks", damaged ([] (auto& b) { b[listAt (b) + 4] = 0; }), "claims 0 chunks" },
        { "2^31 - 1 chunks", damaged ([] (auto& b) { b[listAt (b) + 4] = (char) 0xff; b[listAt (b) + 5] = (char) 0xff;
                                                        // In little-endian order the bytes ff ff ff 7f make
                                                        // 0x7fffffff, the 2147483647 of the message.
                                                        b[listAt (b) + 6] = (char) 0xff; b[listAt (b) + 7] = 0x7f; }), "claims 2147483647 chunks" },
        { "a chunk beyond the end", damaged ([] (auto& b) { putInt64 (b, listAt (b) + 12, (juce::int64) b.getSize()); }), "\"Comp\" lies outside" },
        { "a chunk of 2^63 - 1 bytes", damaged ([] (auto& b) { putInt64 (b, listAt (b) + 20, std::numeric_limits<juce::int64>::max()); }), "\"Comp\" lies outside" },
        { "a negative chunk offset", damaged ([] (auto& b) { putInt64 (b, listAt (b) + 12, std::numeric_limits<juce::int64>::min()); }), "\"Comp\" lies outside" },
        { "no plug-in state", damaged ([] (auto& b) { b[listAt (b) + 8] = 'X'; }), "holds no plug-in state" },
        { "larger than a megabyte", damaged ([] (auto& b) { b.setSize ((1 << 20) + 1, true); }), "too large" },
    };

    juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto file = scratch.getFile().getChildFile ("damaged.vstpreset");
    // Without an extension, as the tools below add their own: .wav for the render, .png for the
    // picture.
    const auto out = scratch.getFile().getChildFile ("out");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old file is deleted first because appendData would add to it. create() is there for
        // the empty case, where there are no bytes to append but the file still has to exist.
        ASSERT_TRUE (file.deleteFile() && file.create() && file.appendData (c.file.getData(), c.file.getSize()));

        for (const auto& [tool, arguments] : { std::pair { juce::String (tarnwick::build::renderTool),
                                                           juce::StringArray { "--quiet", "--seconds", "0.1", "--out", out.getFullPathName() + ".wav" } },
                                               std::pair { juce::String (tarnwick::build::snapshotTool),
                                                           juce::StringArray { out.getFullPathName() + ".png" } } })
        {
            auto withPreset = arguments;
            withPreset.addArray ({ "--preset", file.getFullPathName() });
            const auto run = runTool (tool, withPreset);
            // Status 2 is the one for a bad command line: a preset that can't be read counts as a
            // wrong argument, not as work that failed.
            EXPECT_EQ (run.exitCode, 2) << run.output;
            EXPECT_TRUE (run.output.contains ("error: '" + file.getFullPathName() + "' ")) << run.output;
            EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        }
    }

    // The scratch path was made a folder, and it still holds files, so it has to be removed with
    // its contents.
    scratch.getFile().deleteRecursively();
}

TEST (PresetFiles, TheToolsListThePresetsAndRenderAnyByName)
{
    const auto listed = runTool (tarnwick::build::renderTool, { "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_EQ (runTool (tarnwick::build::snapshotTool, { "--list-presets" }).output, listed.output);

    // A name has to start a line and be followed by a space, so that one preset's name inside
    // another's, or inside a description, doesn't count. The first line has no line break before
    // it, hence startsWith.
    for (const auto& preset : presetsInTheDataFile())
        EXPECT_TRUE (listed.output.startsWith (preset.name) || listed.output.contains ("\n" + preset.name + " "))
            << preset.name << " not in\n" << listed.output;

    juce::TemporaryFile out (".wav"), byValues (".wav");
    // Reads the result back from arguments[1], so callers have to put "--out" and its path first.
    const auto render = [] (const juce::StringArray& arguments)
    {
        auto all = arguments;
        all.addArray ({ "--quiet", "--seconds", "2" });
        const auto run = runTool (tarnwick::build::renderTool, all);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (juce::File (arguments[1]));
    };

    // Any letter case; --set changes a single value on top.
    const auto fromPreset = render ({ "--out", out.getFile().getFullPathName(), "--preset", "frozen PAD", "--set", "MIX=50" });
    const auto fromValues = render ({ "--out", byValues.getFile().getFullPathName(), "--set", "RUIN=0.45", "--set", "VIBE=Tape",
                                      "--set", "WIDTH=150", "--set", "FREEZE=on", "--set", "MIX=50" });
    // MIX is set to 50 on both sides, so this holds whatever MIX the preset has; the other values
    // have to be those in the data file.
    EXPECT_TRUE (identical (fromPreset, fromValues));

    // "Frozen" only begins a preset's name, which shows that a name has to be given in full. The
    // expected message also fixes "Tape Dust" as the first preset listed.
    const auto unknown = runTool (tarnwick::build::renderTool, { "--out", out.getFile().getFullPathName(), "--preset", "Frozen" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("error: no preset named 'Frozen' and no such file (presets: Tape Dust, ")) << unknown.output;

    // The window shows the preset's values.
    juce::TemporaryFile picture (".png"), pictureByValues (".png"), defaults (".png");
    EXPECT_EQ (runTool (tarnwick::build::snapshotTool, { picture.getFile().getFullPathName(), "--preset", "Subtle Blend" }).exitCode, 0);
    // WIDTH and FREEZE aren't set here, so the pictures match only while this preset keeps both at
    // their defaults.
    EXPECT_EQ (runTool (tarnwick::build::snapshotTool, { pictureByValues.getFile().getFullPathName(), "--set", "RUIN=0.52", "--set", "VIBE=Tube",
                                                  "--set", "MIX=35" }).exitCode, 0);
    EXPECT_EQ (runTool (tarnwick::build::snapshotTool, { defaults.getFile().getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (picture.getFile().hasIdenticalContentTo (pictureByValues.getFile()));
    // Shows that the preset is visible at all: if the tool ignored both --preset and --set, the
    // comparison before this one would pass.
    EXPECT_FALSE (picture.getFile().hasIdenticalContentTo (defaults.getFile()));
}
} // namespace
