// The LV2 build as LV2 hosts see it: Debian's LV2 tools find and describe it
// from its data, and rendered through an LV2 host it gives the samples the
// VST3 build gives.

#include "FactoryPresets.h"
#include "LilvPointers.h"
#include "TestHelpers.h"
#include "TestSignal.h"
#include "ToolHelpers.h"

#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>

#include <cstdlib>

namespace
{
using namespace tarnwick::test;

const juce::File bundle { TARNWICK_LV2_BUNDLE };
const char* const uri = "urn:zobra:tarnwick";

class Lv2Plugin : public InScratchFolder
{
protected:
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
    EXPECT_EQ (listed.output.trim(), uri);

    const auto info = runTool ("lv2info", { uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("error")) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("warning")) << info.output;
    EXPECT_TRUE (info.output.contains ("\tName:              TARNWICK\n")) << info.output;
    EXPECT_TRUE (info.output.contains ("\tClass:             Plugin\n")) << info.output;

    const std::vector<std::pair<juce::String, juce::StringArray>> expected {
        { "audio_in_1", { "AudioPort", "InputPort" } },     { "audio_in_2", { "AudioPort", "InputPort" } },
        { "audio_out_1", { "AudioPort", "OutputPort" } },   { "audio_out_2", { "AudioPort", "OutputPort" } },
        { "in", { "InputPort", "AtomPort" } },              { "out", { "AtomPort", "OutputPort" } },
        { "latency", { "OutputPort", "ControlPort" } },     { "freeWheeling", { "ControlPort", "InputPort" } },
        { "enabled", { "ControlPort", "InputPort" } },
    };
    const auto ports = portsListedBy (info.output);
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

TEST_F (Lv2Plugin, ShowsNoEmptyAddressAndPassesDebiansValidatorButForParameterProperties)
{
    const auto info = runTool ("lv2info", { uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("\tAuthor:            Zobra\n")) << info.output;
    EXPECT_FALSE (info.output.contains ("Author Email")) << info.output;
    EXPECT_FALSE (info.output.contains ("Author Homepage")) << info.output;

    // The framework marks VIBE as an enumeration and FREEZE as a toggle with
    // lv2:portProperty, which LV2 defines for ports only; hosts read it on
    // parameters too, so those three stay. Nothing else may fail.
    juce::StringArray data;

    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        data.add (file.getFullPathName());

    const auto validated = runTool ("lv2_validate", data);
    const auto errors = juce::StringArray::fromLines (validated.output);
    juce::StringArray kept;

    for (int i = 0; i < errors.size(); ++i)
        if (errors[i].startsWith ("error:"))
            kept.add (errors[i] + " " + errors[i + 1].trim() + " " + errors[i + 2].trim() + " " + errors[i + 3].trim());

    const juce::StringArray expected {
        "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> urn:zobra:tarnwick:FREEZE "
        "http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#enumeration",
        "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> urn:zobra:tarnwick:FREEZE "
        "http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#toggled",
        "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> urn:zobra:tarnwick:VIBE "
        "http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#enumeration",
    };
    EXPECT_EQ (kept.joinIntoString ("\n"), expected.joinIntoString ("\n")) << validated.output;
    EXPECT_TRUE (validated.output.contains ("Found 3 errors")) << validated.output;
}

using tarnwick::lilv::Node;

TEST_F (Lv2Plugin, DescribesItsFiveParametersInTheirOwnUnits)
{
    struct Expected
    {
        const char* id;
        const char* label;
        float defaultValue, minimum, maximum;
        juce::StringArray points; // "label=value", in order
    };

    const Expected expected[] {
        { "RUIN", "Ruin", 0.0f, 0.0f, 1.0f, {} },
        { "VIBE", "Vibe", 0.0f, 0.0f, 2.0f, { "Tape=0", "Tube=1", "Digital=2" } },
        { "MIX", "Mix", 100.0f, 0.0f, 100.0f, {} },
        { "WIDTH", "Width", 100.0f, 0.0f, 150.0f, {} },
        { "FREEZE", "Freeze", 0.0f, 0.0f, 1.0f, { "Off=0", "On=1" } },
    };

    const tarnwick::lilv::World world (lilv_world_new());
    lilv_world_load_all (world.get());
    const Node pluginUri (lilv_new_uri (world.get(), uri));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
    ASSERT_NE (plugin, nullptr);

    const auto node = [&] (const char* text) { return Node (lilv_new_uri (world.get(), text)); };
    const auto writable = node (LV2_PATCH__writable), label = node (LILV_NS_RDFS "label"), value = node (LILV_NS_RDF "value");
    const auto defaultValue = node (LV2_CORE__default), minimum = node (LV2_CORE__minimum), maximum = node (LV2_CORE__maximum);
    const auto scalePoint = node (LV2_CORE__scalePoint);

    const auto single = [&] (const LilvNode* subject, const LilvNode* predicate)
    {
        return Node (lilv_world_get (world.get(), subject, predicate, nullptr));
    };

    LilvNodes* parameters = lilv_plugin_get_value (plugin, writable.get());
    ASSERT_EQ (lilv_nodes_size (parameters), (unsigned) std::size (expected));

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto parameter = node ((juce::String (uri) + ":" + e.id).toRawUTF8());
        ASSERT_TRUE (lilv_nodes_contains (parameters, parameter.get()));

        EXPECT_STREQ (lilv_node_as_string (single (parameter.get(), label.get()).get()), e.label);
        EXPECT_EQ (lilv_node_as_float (single (parameter.get(), defaultValue.get()).get()), e.defaultValue);
        EXPECT_EQ (lilv_node_as_float (single (parameter.get(), minimum.get()).get()), e.minimum);
        EXPECT_EQ (lilv_node_as_float (single (parameter.get(), maximum.get()).get()), e.maximum);

        juce::StringArray points;
        LilvNodes* found = lilv_world_find_nodes (world.get(), parameter.get(), scalePoint.get(), nullptr);

        LILV_FOREACH (nodes, it, found)
        {
            const auto* point = lilv_nodes_get (found, it);
            points.add (juce::String (lilv_node_as_string (single (point, label.get()).get())) + "="
                        + juce::String (lilv_node_as_float (single (point, value.get()).get())));
        }

        lilv_nodes_free (found);
        points.sort (false);
        auto wanted = e.points;
        wanted.sort (false);
        EXPECT_EQ (points.joinIntoString (", "), wanted.joinIntoString (", "));
    }

    lilv_nodes_free (parameters);
}

//==============================================================================
juce::AudioBuffer<float> render (const juce::String& tool, const juce::StringArray& arguments)
{
    const auto run = runTool (tool, arguments);
    EXPECT_EQ (run.exitCode, 0) << tool << " " << arguments.joinIntoString (" ") << "\n" << run.output;
    return readWav (juce::File (arguments[arguments.size() - 1]));
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

TEST_F (Lv2Plugin, RendersThroughAnLv2HostWhatTheVst3Renders)
{
    if (vst3Renderer.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    struct Case
    {
        juce::StringArray settings; // ID=value in the parameter's own units
        juce::String vst3Vibe;
        juce::String transport;
        int block;
    };

    // The VST3 renderer names characters and freeze states; the LV2 host
    // sends the numbers the LV2 data gives for them.
    const Case cases[] {
        { {}, "Tape", "none", 512 },
        { { "RUIN=0.3", "VIBE=0" }, "Tape", "playing", 512 },
        { { "RUIN=0.55", "VIBE=1", "MIX=70" }, "Tube", "playing", 100 },
        { { "RUIN=1", "VIBE=2", "WIDTH=150" }, "Digital", "none", 512 },
        { { "RUIN=0.7", "VIBE=2", "FREEZE=1", "MIX=90", "WIDTH=40" }, "Digital", "playing", 256 },
    };

    const double sampleRate = 44100.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 3.0, 2);
    const auto in = directory.getChildFile ("in.wav");
    writeWav (in, input, sampleRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.settings.joinIntoString (" ") + ", " + c.transport + ", blocks of " + juce::String (c.block)).toStdString());
        juce::StringArray lv2Arguments { "--transport", c.transport, "--bpm", "100", "--block", juce::String (c.block) };
        juce::StringArray vst3Arguments { "--quiet", "--transport", c.transport, "--bpm", "100", "--block",
                                          juce::String (c.block), "--in", in.getFullPathName() };

        for (const auto& setting : c.settings)
        {
            lv2Arguments.addArray ({ "--set", setting });
            const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
            const auto number = setting.fromFirstOccurrenceOf ("=", false, false);
            vst3Arguments.addArray ({ "--set", id + "=" + (id == "VIBE" ? c.vst3Vibe : id == "FREEZE" ? juce::String (number == "1" ? "on" : "off") : number) });
        }

        lv2Arguments.addArray ({ uri, in.getFullPathName(), directory.getChildFile ("lv2.wav").getFullPathName() });
        vst3Arguments.addArray ({ "--out", directory.getChildFile ("vst3.wav").getFullPathName() });

        const auto lv2 = render (TARNWICK_LV2_RENDER_TOOL, lv2Arguments);
        const auto vst3 = render (vst3Renderer, vst3Arguments);
        ASSERT_EQ (lv2.getNumSamples(), input.getNumSamples());
        ASSERT_EQ (vst3.getNumSamples(), input.getNumSamples());

        if (! c.settings.isEmpty())
        {
            EXPECT_GT (largestDifference (lv2, input), 0.05f) << "the settings changed nothing";
        }

        EXPECT_LE (largestDifference (lv2, vst3), 1.0e-6f);
    }
}

TEST_F (Lv2Plugin, ListsTheFactoryPresetsAndEachGivesTheSoundOfItsVst3File)
{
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
        lilv_world_load_resource (world.get(), lilv_nodes_get (related, it));
        const Node name (lilv_world_get (world.get(), lilv_nodes_get (related, it), label.get(), nullptr));
        listed.add (name != nullptr ? lilv_node_as_string (name.get()) : "(no label)");
    }

    lilv_nodes_free (related);
    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString ("|"), expected.joinIntoString ("|"));

    // The renderer lists what a host's menu shows, in the VST3 renderer's
    // lines where there is one.
    const auto listing = runTool (TARNWICK_LV2_RENDER_TOOL, { "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0) << listing.output;
    auto lines = juce::StringArray::fromLines (listing.output.trim());
    lines.sort (false);
    EXPECT_EQ (lines.size(), (int) presets.size()) << listing.output;

    for (const auto& preset : presets)
        EXPECT_TRUE (lines.joinIntoString ("\n").contains (preset.name)) << listing.output;

    if (vst3Renderer.isNotEmpty())
    {
        auto vst3Lines = juce::StringArray::fromLines (runTool (vst3Renderer, { "--list-presets" }).output.trim());
        vst3Lines.sort (false);
        EXPECT_EQ (lines, vst3Lines);
    }

    const double sampleRate = 44100.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 1.5, 2);
    const auto in = directory.getChildFile ("in.wav");
    writeWav (in, input, sampleRate);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name.toStdString());
        // A label in another letter case names the same preset.
        const auto lv2 = render (TARNWICK_LV2_RENDER_TOOL, { "--transport", "playing", "--bpm", "100", "--preset", preset.name.toUpperCase(), uri,
                                                             in.getFullPathName(), directory.getChildFile ("lv2.wav").getFullPathName() });
        ASSERT_EQ (lv2.getNumSamples(), input.getNumSamples());
        EXPECT_GT (largestDifference (lv2, input), 0.01f) << "the preset changed nothing";

        if (vst3Renderer.isNotEmpty())
        {
            const auto vst3 = render (vst3Renderer, { "--quiet", "--bpm", "100", "--in", in.getFullPathName(), "--preset", preset.name,
                                                      "--out", directory.getChildFile ("vst3.wav").getFullPathName() });
            EXPECT_LE (largestDifference (lv2, vst3), 1.0e-6f);
        }
    }
}

TEST_F (Lv2Plugin, SwitchedOffThroughItsEnabledPortPassesTheInputThrough)
{
    const double sampleRate = 48000.0;
    const auto input = tarnwick::makeTestSignal (sampleRate, 1.0, 2);
    const auto in = directory.getChildFile ("in.wav"), out = directory.getChildFile ("out.wav");
    writeWav (in, input, sampleRate);

    const auto output = render (TARNWICK_LV2_RENDER_TOOL, { "--bypass", "--set", "RUIN=1", uri, in.getFullPathName(),
                                                            out.getFullPathName() });
    EXPECT_TRUE (identical (output, input));
}
} // namespace
