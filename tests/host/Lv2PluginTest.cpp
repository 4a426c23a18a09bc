// The LV2 build as LV2 hosts see it: Debian's LV2 tools find and describe it
// from its data, and rendered through an LV2 host it gives the samples the
// VST3 build gives.

#include "BuildPaths.h"
#include "PresetFiles.h"
#include "LilvPointers.h"
#include "Lv2Instance.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "TestHelpers.h"
#include "TestSignal.h"
#include "ToolHelpers.h"

#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>

#include <cstdlib>

namespace
{
using namespace tarnwick::test;

const juce::File bundle { tarnwick::build::lv2Bundle };
// The same text as `lv2PluginUri` in Lv2Instance.h. The tools and lilv look the plug-in up by this
// one while `Lv2Instance` uses the other, so a change to either must be made in both.
const char* const uri = "urn:zobra:tarnwick";

// The fixture of every test here. The lilv worlds opened in this process read the search path it
// sets, so a test has to load its world after `SetUp` has run, as `LoadedData` and `Lv2Instance`
// do in their constructors.
class Lv2Plugin : public InScratchFolder
{
protected:
    // LV2_PATH names folders that hold bundles, not bundles themselves, hence the parent
    // directory. The last argument of `setenv` replaces a value already in the environment, which
    // would otherwise win.
    void SetUp() override
    {
        InScratchFolder::SetUp();
        // Only the bundle this build made, not one installed on the machine.
        setenv ("LV2_PATH", bundle.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }
};

/** Port symbols in index order, and the kinds lv2info names for each. */
std::vector<std::pair<juce::String, juce::StringArray>> portsListedBy (const juce::String& lv2info)
{
    // A "Port 0:" line appends an empty entry, and the lines after it fill the last entry until
    // the next such line. Text before the first port, which describes the plug-in itself, is
    // dropped because the list is still empty.
    std::vector<std::pair<juce::String, juce::StringArray>> ports;

    for (const auto& line : juce::StringArray::fromLines (lv2info))
    {
        const auto text = line.trim();

        if (text.startsWith ("Port ") && text.endsWith (":"))
            ports.emplace_back();
        else if (! ports.empty() && text.startsWith ("Symbol:"))
            ports.back().first = text.fromFirstOccurrenceOf (":", false, false).trim();
        else if (! ports.empty() && ports.back().first.isEmpty() && text.contains ("http://lv2plug.in/ns/"))
            ports.back().second.add (text.fromLastOccurrenceOf ("#", false, false));
    }

    return ports;
}

TEST_F (Lv2Plugin, DebiansToolsFindItAndListItsPorts)
{
    const auto listed = runTool ("lv2ls", {});
    EXPECT_EQ (listed.exitCode, 0);
    // Equality rather than a search: a second plug-in on the path would add a line and fail here,
    // so this also shows that the search path holds this plug-in alone.
    EXPECT_EQ (listed.output.trim(), uri);

    const auto info = runTool ("lv2info", { uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("error")) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("warning")) << info.output;
    // The tabs and the run of spaces are lv2info's own column layout, and the closing newline
    // stops a longer name that merely begins this way from matching.
    EXPECT_TRUE (info.output.contains ("\tName:              TARNWICK\n")) << info.output;
    EXPECT_TRUE (info.output.contains ("\tClass:             Plugin\n")) << info.output;

    // The order of the rows is the port index order and is checked. The order of the kinds within
    // a row is not, since both sides are sorted before they are compared.
    const std::vector<std::pair<juce::String, juce::StringArray>> expected {
        { "audio_in_1", { "AudioPort", "InputPort" } },     { "audio_in_2", { "AudioPort", "InputPort" } },
        { "audio_out_1", { "AudioPort", "OutputPort" } },   { "audio_out_2", { "AudioPort", "OutputPort" } },
        { "in", { "InputPort", "AtomPort" } },              { "out", { "AtomPort", "OutputPort" } },
        { "latency", { "OutputPort", "ControlPort" } },     { "freeWheeling", { "ControlPort", "InputPort" } },
        { "enabled", { "ControlPort", "InputPort" } },      { "RUIN", { "ControlPort", "InputPort" } },
        { "VIBE", { "ControlPort", "InputPort" } },         { "MIX", { "ControlPort", "InputPort" } },
        { "WIDTH", { "ControlPort", "InputPort" } },        { "FREEZE", { "ControlPort", "InputPort" } },
    };
    const auto ports = portsListedBy (info.output);
    // Stops the test on a difference in length, because the loop below indexes `expected` by the
    // positions of `ports`.
    ASSERT_EQ (ports.size(), expected.size()) << info.output;

    for (size_t i = 0; i < ports.size(); ++i)
    {
        EXPECT_EQ (ports[i].first, expected[i].first) << "port " << i;
        auto kinds = ports[i].second, wanted = expected[i].second;
        kinds.sort (false);
        wanted.sort (false);
        EXPECT_EQ (kinds.joinIntoString (" "), wanted.joinIntoString (" ")) << "port " << i << " (" << ports[i].first << ")";
    }
}

TEST_F (Lv2Plugin, ShowsNoEmptyAddressAndPassesDebiansValidator)
{
    const auto info = runTool ("lv2info", { uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("\tAuthor:            Zobra\n")) << info.output;
    EXPECT_FALSE (info.output.contains ("Author Email")) << info.output;
    EXPECT_FALSE (info.output.contains ("Author Homepage")) << info.output;

    juce::StringArray data;

    // The search does not descend into subfolders, so the validator gets the Turtle files that lie
    // directly in the bundle.
    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        data.add (file.getFullPathName());

    const auto validated = runTool ("lv2_validate", data);
    // The verdict is read from the text, and the exit code is not looked at. The word before the
    // zero matters: "Found 10 errors" does not contain "Found 0 errors".
    EXPECT_TRUE (validated.output.contains ("Found 0 errors")) << validated.output;
}

using tarnwick::lilv::Node;

/** The plug-in as lilv reads it from the bundle. */
struct LoadedData
{
    tarnwick::lilv::World world { lilv_world_new() };
    // Belongs to `world` and is never freed on its own, so it must not be used after this object
    // is gone. It stays null when no bundle on the path has the URI, which is why the tests assert
    // it before use.
    const LilvPlugin* plugin = nullptr;

    LoadedData()
    {
        lilv_world_load_all (world.get());
        const Node pluginUri (lilv_new_uri (world.get(), uri));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
    }

    // The caller owns the node. In a call such as `data.node (x).get()` the temporary lives until
    // the full expression ends, long enough for lilv to read it, but the raw pointer must not be
    // kept beyond that.
    Node node (const char* text) const { return Node (lilv_new_uri (world.get(), text)); }
};

// Hosts that drive controls by port set all five; a host that also read
// parameters as properties would show two controls for each, so there are none.
TEST_F (Lv2Plugin, HasItsFiveParametersAsControlPortsInTheirOwnUnits)
{
    LoadedData data;
    ASSERT_NE (data.plugin, nullptr);
    // lilv hands over a new collection here, which the test has to free, unlike the plug-in
    // pointer, which the world owns.
    auto* properties = lilv_plugin_get_value (data.plugin, data.node (LV2_PATCH__writable).get());
    EXPECT_EQ (lilv_nodes_size (properties), 0u);
    lilv_nodes_free (properties);

    struct Expected
    {
        const char* symbol;
        const char* name;
        float defaultValue, minimum, maximum;
        // The properties are the local names that follow the LV2 core prefix, so "toggled" stands
        // for that prefix with "toggled" appended.
        juce::StringArray properties, points; // points as "label=value"
        // Null means that the port must name no unit at all, which is checked just as a given unit
        // is.
        const char* unit;
    };

    const Expected expected[] {
        { "RUIN", "Ruin", 0.0f, 0.0f, 1.0f, {}, {}, nullptr },
        { "VIBE", "Vibe", 0.0f, 0.0f, 2.0f, { "integer", "enumeration" }, { "Tape=0", "Tube=1", "Digital=2" }, nullptr },
        { "MIX", "Mix", 100.0f, 0.0f, 100.0f, {}, {}, LV2_UNITS__pc },
        { "WIDTH", "Width", 100.0f, 0.0f, 150.0f, {}, {}, LV2_UNITS__pc },
        { "FREEZE", "Freeze", 0.0f, 0.0f, 1.0f, { "toggled" }, {}, nullptr },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.symbol);
        const Node symbol (lilv_new_string (data.world.get(), e.symbol));
        // Looked up by symbol, so this test does not depend on the port order, which the lv2info
        // test pins down.
        const auto* port = lilv_plugin_get_port_by_symbol (data.plugin, symbol.get());
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (data.plugin, port, data.node (LV2_CORE__ControlPort).get()));
        EXPECT_TRUE (lilv_port_is_a (data.plugin, port, data.node (LV2_CORE__InputPort).get()));

        const Node name (lilv_port_get_name (data.plugin, port));
        EXPECT_STREQ (lilv_node_as_string (name.get()), e.name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // Each of the three nodes is allocated for the caller and freed below. Comparing floats
        // exactly is sound here because the expected limits and defaults are whole numbers, which
        // a float holds without rounding.
        lilv_port_get_range (data.plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (lilv_node_as_float (defaultValue), e.defaultValue);
        EXPECT_EQ (lilv_node_as_float (minimum), e.minimum);
        EXPECT_EQ (lilv_node_as_float (maximum), e.maximum);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        // Each property is checked in both directions. FREEZE must have "toggled" and lack the
        // other two, and RUIN must have none of the three, so a stray property fails as surely as
        // a missing one.
        for (const auto* property : { "integer", "enumeration", "toggled" })
            EXPECT_EQ (lilv_port_has_property (data.plugin, port, data.node ((juce::String (LV2_CORE_PREFIX) + property).toRawUTF8()).get()),
                       e.properties.contains (property))
                << property;

        juce::StringArray points;

        // lilv returns null for a port without scale points. `points` then stays empty, which is
        // what the ports other than VIBE expect.
        if (LilvScalePoints* found = lilv_port_get_scale_points (data.plugin, port))
        {
            LILV_FOREACH (scale_points, it, found)
            {
                const auto* point = lilv_scale_points_get (found, it);
                points.add (juce::String (lilv_node_as_string (lilv_scale_point_get_label (point))) + "="
                            + juce::String (lilv_node_as_float (lilv_scale_point_get_value (point))));
            }

            lilv_scale_points_free (found);
        }

        // Scale points come in no promised order, so both lists are sorted before they are joined
        // and compared.
        points.sort (false);
        auto wanted = e.points;
        wanted.sort (false);
        EXPECT_EQ (points.joinIntoString (", "), wanted.joinIntoString (", "));

        auto* units = lilv_port_get_value (data.plugin, port, data.node (LV2_UNITS__unit).get());
        EXPECT_EQ (lilv_nodes_size (units), e.unit != nullptr ? 1u : 0u);

        // The count is tested again because the expectation above does not stop the test, and the
        // first node of an empty collection could not be read as a URI.
        if (e.unit != nullptr && lilv_nodes_size (units) == 1)
            EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (units)), e.unit);

        lilv_nodes_free (units);
    }
}

TEST_F (Lv2Plugin, RendersThroughAnLv2HostTheVst3sSamplesBitForBit)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    struct Case
    {
        juce::StringArray settings;
        juce::String transport;
        int block;
    };

    // Between them the cases use all three vibes, all three transport modes and block lengths of
    // 100, 256 and 512. The first leaves every parameter at its default.
    const Case cases[] {
        { {}, "none", 512 },
        { { "RUIN=0.3", "VIBE=Tape" }, "playing", 512 },
        { { "RUIN=0.55", "VIBE=Tube", "MIX=70" }, "stopped", 100 },
        { { "RUIN=1", "VIBE=Digital", "WIDTH=150" }, "none", 512 },
        { { "RUIN=0.7", "VIBE=Digital", "FREEZE=on", "MIX=90", "WIDTH=40" }, "playing", 256 },
    };

    const double sampleRate = 44100.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 3.0, 2);
    const auto in = directory.getChildFile ("in.wav");
    writeWav (in, input, sampleRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.settings.joinIntoString (" ") + ", " + c.transport + ", blocks of " + juce::String (c.block)).toStdString());
        // Both formats get the same command line except for the plug-in and the output file, so a
        // difference in the samples can only come from the builds or from how each is hosted.
        const auto renderThrough = [&] (const juce::String& plugin, const char* out)
        {
            juce::StringArray arguments { "--quiet", "--plugin", plugin, "--transport", c.transport, "--bpm", "100", "--block",
                                          juce::String (c.block), "--in", in.getFullPathName(), "--out", directory.getChildFile (out).getFullPathName() };

            for (const auto& setting : c.settings)
                arguments.addArray ({ "--set", setting });

            return render (arguments);
        };

        const auto lv2 = renderThrough (builtLv2, "lv2.wav");
        const auto vst3 = renderThrough (builtVst3, "vst3.wav");
        ASSERT_EQ (lv2.getNumSamples(), input.getNumSamples());

        // Guards the comparison below: two plug-ins that both passed the input through would be
        // identical too. The case with no settings is left out, as its defaults need not change
        // the sound.
        if (! c.settings.isEmpty())
        {
            EXPECT_GT (largestDifference (lv2, input), 0.05f) << "the settings changed nothing";
        }

        EXPECT_TRUE (identical (lv2, vst3));
    }
}

// The plainest LV2 host: the URID map and nothing else, no block length
// announced, the controls set on their ports, the transport sent with every
// run; runs of 1, 37 and 4,097 samples give the VST3's samples.
TEST_F (Lv2Plugin, AHostWithOnlyTheUridMapSetsTheControlsByPortAndGetsTheVst3sSamples)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    const double sampleRate = 48000.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 2.0, 2);
    const std::vector<std::pair<const char*, const char*>> settings { { "RUIN", "0.45" }, { "VIBE", "Tube" }, { "MIX", "80" },
                                                                      { "WIDTH", "120" }, { "FREEZE", "off" } };

    // A single sample, an odd length and one just above 4,096. The input need not divide evenly:
    // with 4,097 the runs start at 0, 4,097, 8,194 and so on, and `std::min` shortens the last
    // one.
    for (const int run : { 1, 37, 4097 })
    {
        SCOPED_TRACE (testing::Message() << "runs of " << run);
        juce::String error;
        auto vst3 = tarnwick::renderThroughVst3 (juce::File (builtVst3), 2, sampleRate, run, error);
        ASSERT_NE (vst3, nullptr) << error;
        // With no longest block, `Lv2Instance` hands over the URID map alone. Both plug-ins are
        // made afresh for each run length, so no tail or cycle from the previous one carries over.
        Lv2Instance lv2 (sampleRate, std::nullopt);
        ASSERT_TRUE (lv2.ready());

        // The text is parsed once and the same result goes to both sides. The port takes the plain
        // number in the parameter's own units, so a vibe is set by its index and not by its label.
        for (const auto& [id, text] : settings)
        {
            tarnwick::ParameterValue value;
            ASSERT_TRUE (tarnwick::parameterValueFromText (id, text, value, error)) << error;
            ASSERT_TRUE (vst3->setParameter (value, error)) << error;
            lv2.control (id) = value.plain;
        }

        // The tempo must be the same as the 97 written into the events below, or the two plug-ins
        // would be told different transports.
        tarnwick::HostPlayHead head ({ tarnwick::TransportSettings::Mode::playing, 97.0, 3.0 }, sampleRate);
        // Each side processes its own copy in place, which leaves `input` untouched for the check
        // that the sound changed.
        auto viaVst3 = input, viaLv2 = input;

        for (int start = 0; start < input.getNumSamples(); start += run)
        {
            const int length = std::min (run, input.getNumSamples() - start);
            // Read once and used for both plug-ins, before the head moves on, so that the same run
            // has the same position on either side.
            const auto position = head.getPosition();
            // Refers to the samples of `viaVst3` without copying them, so processing the block
            // writes straight into the full buffer.
            juce::AudioBuffer<float> block (viaVst3.getArrayOfWritePointers(), 2, start, length);
            vst3->process (block, position);

            lv2.run (viaLv2, start, length, [&] (tarnwick::lv2::AtomPort& port)
            {
                port.object (lv2.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
                {
                    // A property of the object is a key followed directly by its value, so these
                    // calls must stay in pairs. Speed 1 means that the transport is rolling.
                    lv2_atom_forge_key (&forge, lv2.urids.map (LV2_TIME__speed));
                    lv2_atom_forge_float (&forge, 1.0f);
                    lv2_atom_forge_key (&forge, lv2.urids.map (LV2_TIME__beatsPerMinute));
                    lv2_atom_forge_float (&forge, 97.0f);
                    lv2_atom_forge_key (&forge, lv2.urids.map (LV2_TIME__beat));
                    // Written as a double so that the position reaches the plug-in unrounded. The
                    // dereference relies on the playing head giving a beat position for every run.
                    lv2_atom_forge_double (&forge, *position->getPpqPosition());
                });
            });
            // Moves on by the samples just rendered, not by `run`, which differs in the last
            // round. At 97 beats a minute and 48,000 Hz, 4,097 samples are about 0.138 of a beat.
            head.advance (length);
        }

        vst3->release();
        EXPECT_GT (largestDifference (viaLv2, input), 0.05f) << "the settings changed nothing";
        EXPECT_TRUE (identical (viaLv2, viaVst3));
    }
}

// A host that hands over no feature, not even the URID map (ecasound): the
// plug-in runs by its ports alone, at its own tempo, as one with the map
// and no transport does, and says it keeps no state.
TEST_F (Lv2Plugin, AHostThatGivesNoFeatureRunsItByItsPortsAndIsToldItKeepsNoState)
{
    const double sampleRate = 48000.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 2.0, 2);
    // The two differ only in the features handed over at instantiation, none against the URID map.
    // Neither is told a longest block.
    Lv2Instance bare (sampleRate, std::nullopt, Lv2Instance::Features::none), withMap (sampleRate, std::nullopt);
    ASSERT_TRUE (bare.ready());
    ASSERT_TRUE (withMap.ready());

    // The values are set once, before the first run: the ports stay connected to the same floats,
    // so each later run reads them again. Vibe 2 is Digital.
    for (auto* lv2 : { &bare, &withMap })
    {
        lv2->control ("RUIN") = 0.8f;
        lv2->control ("VIBE") = 2.0f;
        lv2->control ("WIDTH") = 120.0f;
    }

    auto viaBare = input, viaMap = input;

    for (int start = 0; start < input.getNumSamples(); start += 512)
    {
        const int length = std::min (512, input.getNumSamples() - start);
        // The empty callback still leaves a well-formed event sequence on the control port, only
        // with no events in it.
        bare.run (viaBare, start, length, [] (auto&) {});
        withMap.run (viaMap, start, length, [] (auto&) {});
    }

    EXPECT_GT (largestDifference (viaBare, input), 0.05f) << "the controls changed nothing";
    EXPECT_TRUE (identical (viaBare, viaMap));

    std::string stored;
    // `save` assigns `stored` only from within the store callback, so an empty text shows that the
    // plug-in refused without storing anything first.
    EXPECT_EQ (bare.save (stored), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE (stored.empty());

    // Shows that the refusal comes from the missing map and not from the build. The value is
    // narrowed to a float because the saved number is read as a double, while the port was given
    // 0.8f.
    const auto saved = withMap.savedValue ("RUIN");
    EXPECT_FLOAT_EQ ((float) saved, 0.8f) << "the host with the map keeps its state";
    EXPECT_EQ (bare.restore ({ { "StateString", LV2_ATOM__String, "anything" } }), LV2_STATE_ERR_NO_FEATURE);
}

// A host that says it rolls but names no beat (Audacity 3.2.4 sends speed 1
// at frame 0 before every block it applies an effect to) is not followed:
// the repeater runs its own cycle, as with no transport at all, rather than
// starting again with every block.
TEST_F (Lv2Plugin, AHostThatRollsWithoutNamingABeatGetsTheRepeatersOwnCycle)
{
    const double sampleRate = 48000.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 2.0, 2);
    Lv2Instance rolling (sampleRate, std::nullopt), without (sampleRate, std::nullopt);
    ASSERT_TRUE (rolling.ready());
    ASSERT_TRUE (without.ready());

    for (auto* lv2 : { &rolling, &without })
    {
        lv2->control ("RUIN") = 0.8f;
        lv2->control ("VIBE") = 2.0f;
    }

    auto viaRolling = input, viaWithout = input;

    for (int start = 0; start < input.getNumSamples(); start += 512)
    {
        const int length = std::min (512, input.getNumSamples() - start);
        // The event is written anew for every run, always with frame 0. A plug-in that took this
        // for a position would jump back every 512 samples, about 10.7 ms, and its output would
        // part from the one that gets no events.
        rolling.run (viaRolling, start, length, [&] (tarnwick::lv2::AtomPort& port)
        {
            port.object (rolling.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
            {
                lv2_atom_forge_key (&forge, rolling.urids.map (LV2_TIME__speed));
                lv2_atom_forge_float (&forge, 1.0f);
                lv2_atom_forge_key (&forge, rolling.urids.map (LV2_TIME__frame));
                // The frame is written as a 64-bit integer, the type LV2 gives it, while the speed
                // is a float.
                lv2_atom_forge_long (&forge, 0);
            });
        });
        without.run (viaWithout, start, length, [] (auto&) {});
    }

    EXPECT_GT (largestDifference (viaRolling, input), 0.05f) << "the controls changed nothing";
    EXPECT_TRUE (identical (viaRolling, viaWithout));
}

TEST_F (Lv2Plugin, ListsTheFactoryPresetsAndEachGivesTheSoundOfItsVst3File)
{
    // The factory data built into the program is the reference: the names that lilv lists and the
    // sounds of the renders are both held against it.
    std::vector<tarnwick::FactoryPreset> presets;
    juce::String error;
    ASSERT_TRUE (tarnwick::readFactoryPresets (tarnwick::factoryPresetData(), presets, error)) << error;

    juce::StringArray expected, listed;

    for (const auto& preset : presets)
        expected.add (preset.name);

    const tarnwick::lilv::World world (lilv_world_new());
    lilv_world_load_all (world.get());
    const Node pluginUri (lilv_new_uri (world.get(), uri));
    const Node presetClass (lilv_new_uri (world.get(), LV2_PRESETS__Preset));
    const Node label (lilv_new_uri (world.get(), LILV_NS_RDFS "label"));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
    ASSERT_NE (plugin, nullptr);
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.get());

    LILV_FOREACH (nodes, it, related)
    {
        // The manifest need only name a preset and point to the file that describes it. Loading
        // the resource brings in that description; without it the label query could find nothing.
        lilv_world_load_resource (world.get(), lilv_nodes_get (related, it));
        const Node name (lilv_world_get (world.get(), lilv_nodes_get (related, it), label.get(), nullptr));
        // A preset without a label shows up by this text in the failed comparison, rather than as
        // a null string.
        listed.add (name != nullptr ? lilv_node_as_string (name.get()) : "(no label)");
    }

    lilv_nodes_free (related);
    // lilv's order of presets has nothing to do with that of the factory data, so the names are
    // compared as sorted lists. A missing, additional or doubled name still shows.
    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString ("|"), expected.joinIntoString ("|"));

    const double sampleRate = 44100.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 1.5, 2);
    const auto in = directory.getChildFile ("in.wav");
    writeWav (in, input, sampleRate);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name.toStdString());
        // A label in another letter case names the same preset.
        const auto lv2 = render ({ "--quiet", "--plugin", builtLv2, "--bpm", "100", "--preset", preset.name.toUpperCase(), "--in",
                                   in.getFullPathName(), "--out", directory.getChildFile ("lv2.wav").getFullPathName() });
        ASSERT_EQ (lv2.getNumSamples(), input.getNumSamples());
        EXPECT_GT (largestDifference (lv2, input), 0.01f) << "the preset changed nothing";

        // Only this comparison needs the VST3. Unlike the tests that skip without one, the list
        // and the LV2 renders above are checked in each configuration.
        if (builtVst3.isNotEmpty())
        {
            const auto vst3 = render ({ "--quiet", "--plugin", builtVst3, "--bpm", "100", "--in", in.getFullPathName(), "--preset", preset.name,
                                        "--out", directory.getChildFile ("vst3.wav").getFullPathName() });
            EXPECT_TRUE (identical (lv2, vst3));
        }
    }
}

// A host that sets only the ports a preset names, and leaves its state
// alone, still loads every factory preset.
TEST_F (Lv2Plugin, EachFactoryPresetCarriesItsValuesAsPortValuesToo)
{
    std::vector<tarnwick::FactoryPreset> presets;
    juce::String error;
    ASSERT_TRUE (tarnwick::readFactoryPresets (tarnwick::factoryPresetData(), presets, error)) << error;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name.toStdString());
        // A new instance for each preset starts from the defaults, so a value the preset fails to
        // set cannot be left over from the one before. The 512 is announced as the longest block,
        // and the run below stays within it with 64 samples.
        Lv2Instance plugin (48000.0, Number { LV2_ATOM__Int, 512 });
        ASSERT_TRUE (plugin.ready());

        LoadedData data;
        const auto presetUri = data.node ((juce::String (uri) + ":preset:" + tarnwick::presetSlug (preset.name)).toRawUTF8());
        // Must come before the state is made, since lilv builds that from what the world already
        // holds about the preset's URI.
        lilv_world_load_resource (data.world.get(), presetUri.get());
        LilvState* state = lilv_state_new_from_world (data.world.get(), &plugin.urids.feature, presetUri.get());
        ASSERT_NE (state, nullptr);

        // Hands out only the port values and never calls the plug-in's restore, so nothing but the
        // ports can bring the preset in. lilv takes a plain function pointer, so the lambda
        // captures nothing and gets the instance through `self`. A value that is not the size of a
        // float is passed over.
        lilv_state_emit_port_values (state, [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
        {
            if (size == sizeof (float))
                std::memcpy (&static_cast<Lv2Instance*> (self)->control (symbol), value, sizeof (float));
        }, &plugin);
        lilv_state_free (state);

        auto audio = noise (2, 64, 0.5f, 1);
        // The plug-in reads its control ports when it runs, so without this run the saved state
        // would still hold the old values.
        plugin.run (audio);

        for (const auto& [id, text] : preset.settings)
        {
            tarnwick::ParameterValue value;
            ASSERT_TRUE (tarnwick::parameterValueFromText (id, text, value, error)) << error;
            // Reads the value back out of the plug-in's own state, which proves that it took the
            // port value. A parameter absent from the state gives NaN, which is near nothing and
            // so fails.
            EXPECT_NEAR (plugin.savedValue (id.toRawUTF8()), value.plain, 1.0e-6) << id;
        }
    }
}

TEST_F (Lv2Plugin, SwitchedOffThroughItsEnabledPortPassesTheInputThrough)
{
    const double sampleRate = 48000.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 1.0, 2);
    const auto in = directory.getChildFile ("in.wav"), out = directory.getChildFile ("out.wav");
    writeWav (in, input, sampleRate);

    // RUIN is at its maximum so that a bypass that did nothing would be heard. The output must
    // equal the input sample for sample, which leaves no room for a fade or a delay.
    const auto output = render ({ "--quiet", "--plugin", builtLv2, "--bypass", "--set", "RUIN=1", "--in", in.getFullPathName(), "--out",
                                  out.getFullPathName() });
    EXPECT_TRUE (identical (output, input));
}
} // namespace
