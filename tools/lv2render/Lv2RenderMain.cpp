// tarnwick-lv2render: runs a WAV file through an LV2 plug-in with Debian's LV2
// host library (lilv), the way an LV2 host does: parameters reach the plug-in
// as patch:Set messages on its control atom port, the transport as a
// time:Position object in every block. lilv-utils' lv2apply cannot do this: it
// refuses any plug-in with an atom port, and sets control ports only.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "LilvPointers.h"
#include "Lv2Ports.h"
#include "PluginHost.h"


#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tarnwick::lv2::AtomPort;
using tarnwick::lv2::UridMap;
// The defaults this text names (120 BPM, 512 samples, no transport) are set in Settings; change
// both together.
const tarnwick::cli::Tool tool { "tarnwick-lv2render", R"(usage: tarnwick-lv2render [options] PLUGIN_URI IN.wav OUT.wav
       tarnwick-lv2render --list-presets [PLUGIN_URI] | --help | --version

Runs a WAV file through an LV2 plug-in found on LV2_PATH and writes the result
as 32-bit float WAV. TARNWICK's URI is urn:zobra:tarnwick.

  --preset LABEL   restore the plug-in's preset of that label (any letter
                   case) first, as a host's preset menu does
  --list-presets   list the plug-in's presets (TARNWICK's by default) and stop
  --set ID=VALUE   set the parameter whose URI ends in ":ID" (repeatable);
                   the value is in the parameter's own units (VIBE=2)
  --transport M    playing (tempo and position sent each block), or none
                   (no time:Position at all; the default)
  --bpm BPM        tempo while playing (default 120)
  --block N        block size in samples (default 512)
  --bypass         switch the plug-in off through its lv2:enabled port
)" };

// Returns the exit status, so that callers can report and leave in one statement.
int fail (const std::string& message, tarnwick::cli::Status status = tarnwick::cli::failed)
{
    return tarnwick::cli::fail (tool, message, status);
}

// Filled by parseArguments() and read by run(). An empty preset means that none was asked for.
struct Settings
{
    std::string uri;
    juce::File input, output;
    // Kept in command-line order with duplicates, so --set VIBE=1 --set VIBE=2 sends both, the 2
    // last.
    std::vector<std::pair<std::string, float>> parameters;
    std::string preset;
    bool playing = false, bypass = false;
    double bpm = 120.0;
    int blockSize = 512;
};

// Options and the three positional arguments may be mixed in any order. An option whose value is
// missing fails its own test and falls through to the "--" branch, which reports it; so does a
// --bpm or --block value out of range, such as --bpm 0. On false, settings may be partly filled.
bool parseArguments (int argc, char* argv[], Settings& settings, std::string& error)
{
    std::vector<std::string> positional;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;

        if (arg == "--set" && hasValue)
        {
            const juce::String assignment (argv[++i]);
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);

            // Without a "=", upToFirstOccurrenceOf() returns the whole text, so the ID alone would
            // look valid; hence the separate test for the sign.
            if (id.isEmpty() || ! assignment.contains ("=")
                || ! tarnwick::parseNumber (assignment.fromFirstOccurrenceOf ("=", false, false), number))
                return (error = "--set takes ID=NUMBER, not '" + assignment.toStdString() + "'"), false;

            settings.parameters.emplace_back (id.toStdString(), (float) number);
        }
        else if (arg == "--preset" && hasValue)
        {
            settings.preset = argv[++i];
        }
        else if (arg == "--transport" && hasValue)
        {
            const std::string mode = argv[++i];

            if (mode != "playing" && mode != "none")
                return (error = "--transport is playing or none"), false;

            settings.playing = mode == "playing";
        }
        else if (arg == "--bpm" && hasValue && tarnwick::parseNumber (argv[i + 1], number) && number > 0.0)
        {
            // The condition only peeked at the value, so the index moves past it here.
            settings.bpm = number;
            ++i;
        }
        else if (arg == "--block" && hasValue && tarnwick::parseNumber (argv[i + 1], number) && number >= 1.0 && number <= 8192.0)
        {
            // The cast drops a fraction: 64.9 becomes 64. The lower limit of 1 matters because
            // run() advances by this number, and a step of 0 would never reach the end of the
            // file.
            settings.blockSize = (int) number;
            ++i;
        }
        else if (arg == "--bypass")
        {
            settings.bypass = true;
        }
        else if (arg.rfind ("--", 0) == 0)
        {
            // rfind() from position 0 matches only at the start of the text. This branch has to
            // follow the known options, or it would catch them too.
            return (error = "unknown or incomplete option " + arg), false;
        }
        else
        {
            positional.push_back (arg);
        }
    }

    if (positional.size() != 3)
        return (error = "expected PLUGIN_URI IN.wav OUT.wav"), false;

    settings.uri = positional[0];
    // getChildFile() takes an absolute path as it stands and resolves a relative one against the
    // working directory.
    settings.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    settings.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[2]);
    return true;
}

using tarnwick::lilv::Node;

/** The writable parameters the plug-in's data names, by the ID their URI ends in. */
std::map<std::string, std::string> writableParameters (LilvWorld* world, const LilvPlugin* plugin)
{
    std::map<std::string, std::string> parameters;
    const Node writable (lilv_new_uri (world, LV2_PATCH__writable));

    // Null means that the plug-in names no such parameters, and the map stays empty.
    if (LilvNodes* nodes = lilv_plugin_get_value (plugin, writable.get()))
    {
        LILV_FOREACH (nodes, it, nodes)
        {
            const std::string uri = lilv_node_as_uri (lilv_nodes_get (nodes, it));
            // "urn:a:b:VIBE" is filed under "VIBE". Without a colon, find_last_of() gives npos,
            // and npos + 1 wraps to 0, so the whole URI becomes the key. If two URIs end alike,
            // the later one stays.
            parameters[uri.substr (uri.find_last_of (':') + 1)] = uri;
        }

        lilv_nodes_free (nodes);
    }

    return parameters;
}

// Holds copies of the text, so it stays valid after the lilv nodes are freed.
struct LabelledPreset
{
    std::string uri, label, comment;
};

/** The presets the LV2 data lists for the plug-in, as a host's preset menu
    shows them. */
std::vector<LabelledPreset> pluginPresets (LilvWorld* world, const LilvPlugin* plugin)
{
    const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const Node labelProperty (lilv_new_uri (world, LILV_NS_RDFS "label"));
    const Node commentProperty (lilv_new_uri (world, LILV_NS_RDFS "comment"));
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.get());
    std::vector<LabelledPreset> presets;

    LILV_FOREACH (nodes, it, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, it);
        // Loads the preset's own data into the world; its label and comment may be stored apart
        // from the plug-in's description.
        lilv_world_load_resource (world, preset);
        const Node label (lilv_world_get (world, preset, labelProperty.get(), nullptr));
        const Node comment (lilv_world_get (world, preset, commentProperty.get(), nullptr));
        // A missing label or comment becomes an empty string, as a std::string must not be built
        // from null.
        presets.push_back ({ lilv_node_as_uri (preset), label != nullptr ? lilv_node_as_string (label.get()) : "",
                             comment != nullptr ? lilv_node_as_string (comment.get()) : "" });
    }

    lilv_nodes_free (related);
    return presets;
}

/** Restores the plug-in's preset with the given label, in any letter case,
    as a host's preset menu does. */
bool restorePreset (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance, UridMap& urids,
                    const std::string& label, std::string& error)
{
    // Collects the labels passed over. It is used only when the loop ends without a match, and by
    // then it names the full list for the message.
    std::string labels;

    for (const auto& preset : pluginPresets (world, plugin))
    {
        // The first match decides the result. Spaces around the requested label are dropped, those
        // in the preset's own label are not.
        if (juce::String::fromUTF8 (preset.label.c_str()).equalsIgnoreCase (juce::String::fromUTF8 (label.c_str()).trim()))
        {
            const Node uri (lilv_new_uri (world, preset.uri.c_str()));
            LilvState* state = lilv_state_new_from_world (world, &urids.feature, uri.get());

            if (state == nullptr)
                return (error = "the plug-in's preset '" + preset.label + "' cannot be read"), false;

            const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
            const LV2_Feature* features[] { &mapFeature, nullptr };
            // With no callback for port values, only the plug-in's state is restored here; the
            // control ports get their values from connectPorts().
            lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
            lilv_state_free (state);
            return true;
        }

        labels += (labels.empty() ? "" : ", ") + preset.label;
    }

    return (error = "the plug-in has no preset '" + label + "' (it has: " + labels + ")"), false;
}

/** The plug-in found on LV2_PATH by its URI, or null. */
const LilvPlugin* findPlugin (LilvWorld* world, const std::string& uri)
{
    // The returned plug-in belongs to the world and must not be used after the world is freed.
    const Node pluginUri (lilv_new_uri (world, uri.c_str()));
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
}

int listPresets (const std::string& uri)
{
    const tarnwick::lilv::World world (lilv_world_new());
    lilv_world_load_all (world.get());
    const auto* plugin = findPlugin (world.get(), uri);

    if (plugin == nullptr)
        return fail ("no LV2 plug-in <" + uri + "> on LV2_PATH");

    // Decoding the label as UTF-8 makes the padding count characters instead of bytes, so accented
    // names line up too. A label longer than 20 characters is printed in full.
    for (const auto& preset : pluginPresets (world.get(), plugin))
        std::cout << juce::String::fromUTF8 (preset.label.c_str()).paddedRight (' ', 20) << "  " << preset.comment << "\n";

    return tarnwick::cli::done;
}

/** The events of one block on the control atom port: the transport while
    playing, and the parameter changes in the first block. */
class EventWriter
{
public:
    // The URIs are mapped once here, so write() needs no lookups while rendering. The settings are
    // kept by reference and must outlive the writer.
    EventWriter (UridMap& urids, const Settings& s, std::vector<std::pair<LV2_URID, float>> parameterChanges)
        : settings (s), changes (std::move (parameterChanges)),
          timePosition (urids.map (LV2_TIME__Position)), timeFrame (urids.map (LV2_TIME__frame)),
          timeSpeed (urids.map (LV2_TIME__speed)), timeBpm (urids.map (LV2_TIME__beatsPerMinute)),
          timeBeat (urids.map (LV2_TIME__beat)), patchSet (urids.map (LV2_PATCH__Set)),
          patchProperty (urids.map (LV2_PATCH__property)), patchValue (urids.map (LV2_PATCH__value))
    {
    }

    // Here `start` is the block's first sample, counted from the start of the file. The sequence
    // is begun and ended even when nothing goes into it, so that the plug-in finds an empty one
    // and not the events of the block before.
    void write (AtomPort& port, int start, double sampleRate) const
    {
        port.beginInput();

        if (settings.playing)
        {
            // The same position a VST3 host reports for this block.
            const double beat = (double) start / sampleRate * settings.bpm / 60.0;
            // At 48000 Hz and 120 BPM, the block starting at sample 24000 carries frame 24000 and
            // beat 24000 / 48000 * 120 / 60 = 1.
            port.object (timePosition, [&] (LV2_Atom_Forge& forge)
            {
                lv2_atom_forge_key (&forge, timeFrame);
                lv2_atom_forge_long (&forge, start);
                lv2_atom_forge_key (&forge, timeSpeed);
                lv2_atom_forge_float (&forge, 1.0f);
                lv2_atom_forge_key (&forge, timeBpm);
                lv2_atom_forge_float (&forge, (float) settings.bpm);
                lv2_atom_forge_key (&forge, timeBeat);
                lv2_atom_forge_double (&forge, beat);
            });
        }

        // The test on `start` limits the changes to the first block. They follow the transport
        // event and keep the order of the command line, so the last of several for one parameter
        // arrives last.
        for (size_t i = 0; start == 0 && i < changes.size(); ++i)
        {
            port.object (patchSet, [&] (LV2_Atom_Forge& forge)
            {
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, changes[i].first);
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, changes[i].second);
            });
        }

        port.endInput();
    }

private:
    const Settings& settings;
    std::vector<std::pair<LV2_URID, float>> changes;
    LV2_URID timePosition, timeFrame, timeSpeed, timeBpm, timeBeat, patchSet, patchProperty, patchValue;
};

// Reads the input, looks up the plug-in and its parameters, prepares an instance, renders block by
// block and writes the result. The output file is touched only at the end, so an earlier failure
// leaves it as it was.
int run (const Settings& settings)
{
    double sampleRate = 0.0;
    juce::String readError;
    auto input = tarnwick::readAudioFile (settings.input, sampleRate, readError);

    // An empty buffer is how a failed read shows itself; the reason is in readError.
    if (input.getNumChannels() == 0)
        return fail (readError.toStdString());

    const int length = input.getNumSamples();

    const tarnwick::lilv::World world (lilv_world_new());
    lilv_world_load_all (world.get());
    const auto* plugin = findPlugin (world.get(), settings.uri);

    if (plugin == nullptr)
        return fail ("no LV2 plug-in <" + settings.uri + "> on LV2_PATH");

    // Declared before the instance, and so destroyed after it: the plug-in is given pointers to
    // this map.
    UridMap urids;
    const auto parameters = writableParameters (world.get(), plugin);
    std::vector<std::pair<LV2_URID, float>> changes;

    // IDs are resolved before the plug-in is instantiated, so a misspelt --set ends the run early
    // as bad usage.
    for (const auto& [id, value] : settings.parameters)
    {
        const auto found = parameters.find (id);

        if (found == parameters.end())
            return fail ("the plug-in has no writable parameter " + id, tarnwick::cli::badUsage);

        changes.emplace_back (urids.map (found->second.c_str()), value);
    }

    // The options below pass this by address as a four-byte atom Int, hence a variable of exactly
    // that width.
    const int32_t blockSize = settings.blockSize;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    const tarnwick::lilv::Instance instance (lilv_plugin_instantiate (plugin, sampleRate, features));

    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    tarnwick::lv2::Ports ports;
    std::string error;

    // The preset comes before the first block, and the --set values arrive as events in that
    // block, so they are applied on top of the preset.
    if (! settings.preset.empty() && ! restorePreset (world.get(), plugin, instance.get(), urids, settings.preset, error))
        return fail (error, tarnwick::cli::badUsage);

    if (! tarnwick::lv2::connectPorts (world.get(), plugin, instance.get(), urids, settings.bypass, ports, error))
        return fail (error);

    // The render loop takes one input channel per audio port, so the counts must match exactly; a
    // mono file is not spread over a stereo plug-in.
    if ((int) ports.audioIns.size() != input.getNumChannels())
        return fail ("the file has " + std::to_string (input.getNumChannels()) + " channel(s), the plug-in takes "
                     + std::to_string (ports.audioIns.size()));

    // As long as the input, so whatever the plug-in would still sound after the last sample is not
    // rendered.
    juce::AudioBuffer<float> output ((int) ports.audioOuts.size(), length);
    const EventWriter events (urids, settings, std::move (changes));
    lilv_instance_activate (instance.get());

    // With 1200 samples and blocks of 512, the starts are 0, 512 and 1024, and the last run covers
    // 1200 - 1024 = 176 samples. An input without samples skips the loop.
    for (int start = 0; start < length; start += blockSize)
    {
        // The ports point straight into the long buffers, so they must be moved on to the new
        // start before each run.
        for (size_t c = 0; c < ports.audioIns.size(); ++c)
            lilv_instance_connect_port (instance.get(), ports.audioIns[c], input.getWritePointer ((int) c, start));

        for (size_t c = 0; c < ports.audioOuts.size(); ++c)
            lilv_instance_connect_port (instance.get(), ports.audioOuts[c], output.getWritePointer ((int) c, start));

        if (ports.atomIn != nullptr)
            events.write (*ports.atomIn, start, sampleRate);

        // The plug-in replaces the size and type in this header with those of its output, so both
        // are set again for each block.
        if (ports.atomOut != nullptr)
            ports.atomOut->prepareOutput();

        lilv_instance_run (instance.get(), (uint32_t) std::min ((int) blockSize, length - start));
    }

    // Must come before the return, where the owning pointer frees the instance.
    lilv_instance_deactivate (instance.get());

    if (! tarnwick::writeWavFile (settings.output, output, sampleRate, 32))
        return fail ("cannot write '" + settings.output.getFullPathName().toStdString() + "'");

    return tarnwick::cli::done;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool, args))
        return *answered;

    // Created after the help and version answers, which do without it, and kept until main()
    // returns so that JUCE stays initialised throughout the work.
    juce::ScopedJuceInitialiser_GUI juce;

    // Recognised only as the first argument with at most a URI after it. Anywhere else it reaches
    // parseArguments(), which rejects it as an unknown option.
    if (args[0] == "--list-presets" && args.size() <= 2)
        return listPresets (args.size() == 2 ? args[1].toStdString() : std::string (JucePlugin_LV2URI));

    Settings settings;
    std::string error;

    if (! parseArguments (argc, argv, settings, error))
        return fail (error, tarnwick::cli::badUsage);

    return run (settings);
}
