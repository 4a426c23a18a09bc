// tarnwick-presets: makes the factory presets from their data file, at build
// time: one .vstpreset file each, holding the component state that the built
// VST3 itself writes for the preset's values, and LV2 presets in the LV2
// bundle, holding the state that the LV2 build restores. For the test
// scripts it also prints one preset's values or saved state.

#include "BuildPaths.h"
#include "CommandLine.h"
#include "Parameters.h"
#include "PresetFiles.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "Vst3Plugin.h"

#include <iostream>

namespace
{
const tarnwick::cli::Tool tool { "tarnwick-presets",
                                 "usage: tarnwick-presets DATA.json [--vst3 FOLDER] [--lv2 BUNDLE]\n"
                                 "       tarnwick-presets DATA.json --values NAME | --state NAME\n"
                                 "       tarnwick-presets --help | --version\n\n"
                                 "Makes the factory presets from their data file: a .vstpreset file each\n"
                                 "in FOLDER (through the VST3 this build made), LV2 presets in BUNDLE.\n"
                                 "--values prints the preset NAME's values, a line each: the parameter's\n"
                                 "ID, its value in its own units and its value from 0 to 1 as hosts see it;\n"
                                 "--state prints the plug-in's saved state for it, as its LV2 stores it.\n" };
const juce::String lv2PluginUri (JucePlugin_LV2URI);
const juce::String manifestMarker ("# Factory presets\n");

struct Failure
{
    juce::String message;
    tarnwick::cli::Status status = tarnwick::cli::failed;
};

/** The processor's own state blob with the preset's values. */
juce::MemoryBlock processorState (const tarnwick::FactoryPreset& preset)
{
    TarnwickAudioProcessor processor;
    juce::String error;

    if (! tarnwick::applySettings (processor, preset, error))
        throw Failure { preset.name + ": " + error };

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void replaceFile (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write '" + file.getFullPathName() + "'" };
}

void replaceFile (const juce::File& file, const juce::String& text)
{
    replaceFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The component state the built VST3 writes once it holds the preset's values. */
juce::MemoryBlock componentState (const tarnwick::vst3::ConnectedPlugin& plugin, const tarnwick::FactoryPreset& preset)
{
    const auto blob = processorState (preset);

    if (! plugin.setState (blob))
        throw Failure { "the VST3 refused the state of " + preset.name };

    auto state = plugin.getState();

    if (state.getSize() < blob.getSize() || std::memcmp (state.getData(), blob.getData(), blob.getSize()) != 0)
        throw Failure { "the VST3 did not keep the state of " + preset.name };

    return state;
}

void writeVst3Presets (const std::vector<tarnwick::FactoryPreset>& presets, const juce::File& folder)
{
    tarnwick::vst3::ConnectedPlugin plugin;

    if (! plugin.connected)
        throw Failure { "the VST3 bundle '" + juce::String (tarnwick::build::vst3Bundle) + "' did not load" };

    if (! folder.createDirectory())
        throw Failure { "cannot make '" + folder.getFullPathName() + "'" };

    // A renamed preset leaves no file behind under its old name.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : presets)
    {
        tarnwick::VstPreset file;
        file.classId = tarnwick::presetClassIdText (tarnwick::componentClassId);
        file.componentState = componentState (plugin, preset);
        const auto info = tarnwick::presetMetaInfo (preset.name);
        file.metaInfo.append (info.toRawUTF8(), info.getNumBytesAsUTF8());

        const auto bytes = tarnwick::writeVstPreset (file);
        replaceFile (tarnwick::presetFileIn (folder, preset.name), bytes.getData(), bytes.getSize());
    }
}

/** A Turtle string literal: quotes and backslashes escaped, and every
    control character (a line break in a description among them) written as
    a \u escape, so that no text ends the literal or the statement. */
juce::String turtleString (const juce::String& text)
{
    juce::String literal ("\"");

    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            literal << "\\" << juce::String::charToString (c);
        else if (c < 0x20 || c == 0x7f)
            literal << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase();
        else
            literal << juce::String::charToString (c);
    }

    return literal + "\"";
}

/** A number as a Turtle decimal, which hosts read as a float (a whole number
    without a point would be an integer). */
juce::String turtleDecimal (float value)
{
    const juce::String text (value);
    return text.containsAnyOf (".eE") ? text : text + ".0";
}

juce::String presetUri (const tarnwick::FactoryPreset& preset)
{
    return lv2PluginUri + ":preset:" + tarnwick::presetSlug (preset.name);
}

/** Each value as a port value, for hosts that only set ports from a
    preset, and the processor's state as the base64 text its own state
    saving writes, under the plug-in's "StateString" key. */
juce::String lv2PresetData (const tarnwick::FactoryPreset& preset)
{
    juce::String ports;

    for (const auto& [id, text] : preset.settings)
    {
        tarnwick::ParameterValue value;
        juce::String error;

        if (! tarnwick::parameterValueFromText (id, text, value, error))
            throw Failure { preset.name + ": " + error };

        ports << "\tlv2:port [ lv2:symbol " << turtleString (id) << " ; pset:value " << turtleDecimal (value.plain) << " ] ;\n";
    }

    return "<" + presetUri (preset) + ">\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + lv2PluginUri + "> ;\n"
           "\trdfs:label " + turtleString (preset.name) + " ;\n"
           "\trdfs:comment " + turtleString (preset.description) + " ;\n"
           + ports +
           "\tstate:state [\n"
           "\t\t<" + lv2PluginUri + ":StateString> " + turtleString (processorState (preset).toBase64Encoding()) + "\n"
           "\t] .\n\n";
}

juce::String lv2ManifestEntry (const tarnwick::FactoryPreset& preset)
{
    return "<" + presetUri (preset) + ">\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + lv2PluginUri + "> ;\n"
           "\trdfs:seeAlso <presets.ttl> .\n\n";
}

void writeLv2Presets (const std::vector<tarnwick::FactoryPreset>& presets, const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        throw Failure { "no LV2 bundle at '" + bundle.getFullPathName() + "'" };

    juce::String data ("@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                       "<" + lv2PluginUri + ":StateString>\n"
                       "\ta rdf:Property ;\n"
                       "\trdfs:label \"TARNWICK state\" ;\n"
                       "\trdfs:comment \"Every parameter value, as the plug-in saves them.\" ;\n"
                       "\trdfs:range atom:String .\n\n");

    // The build writes the manifest when it links the plug-in; the
    // presets' entries replace the ones an earlier run appended.
    auto entries = manifest.loadFileAsString().upToFirstOccurrenceOf (manifestMarker, false, false).trimEnd()
                   + "\n\n" + manifestMarker + "\n";

    for (const auto& preset : presets)
    {
        data << lv2PresetData (preset);
        entries << lv2ManifestEntry (preset);
    }

    replaceFile (bundle.getChildFile ("presets.ttl"), data);
    replaceFile (manifest, entries);
}
const tarnwick::FactoryPreset& named (const std::vector<tarnwick::FactoryPreset>& presets, const juce::String& name)
{
    for (const auto& preset : presets)
        if (preset.name.equalsIgnoreCase (name))
            return preset;

    throw Failure { "no factory preset '" + name + "'", tarnwick::cli::badUsage };
}

/** Each value as the plug-in's own parameters hold it. */
juce::String valuesText (const tarnwick::FactoryPreset& preset)
{
    TarnwickAudioProcessor processor;
    juce::String error, text;

    if (! tarnwick::applySettings (processor, preset, error))
        throw Failure { preset.name + ": " + error };

    for (const auto* definition : tarnwick::parameters::all)
    {
        auto* parameter = processor.apvts.getParameter (definition->id);
        text << definition->id << " " << parameter->convertFrom0to1 (parameter->getValue()) << " "
             << juce::String (parameter->getValue(), 6) << "\n";
    }

    return text;
}

juce::String stateText (const tarnwick::FactoryPreset& preset) { return processorState (preset).toBase64Encoding() + "\n"; }
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool, args))
        return *answered;

    if (args.size() % 2 != 1 || args[0].startsWith ("-"))
        return tarnwick::cli::fail (tool, "expected DATA.json, then pairs of --vst3 FOLDER or --lv2 BUNDLE", tarnwick::cli::badUsage);

    const juce::StringArray options { "--vst3", "--lv2", "--values", "--state" };

    for (int i = 1; i < args.size(); i += 2)
        if (! options.contains (args[i]))
            return tarnwick::cli::fail (tool, "unknown option '" + args[i] + "'", tarnwick::cli::badUsage);

    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        std::vector<tarnwick::FactoryPreset> presets;
        juce::String error;

        if (! tarnwick::readFactoryPresets (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), presets, error))
            throw Failure { error };

        for (int i = 1; i < args.size(); i += 2)
        {
            const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);

            if (args[i] == "--vst3")
                writeVst3Presets (presets, target);
            else if (args[i] == "--lv2")
                writeLv2Presets (presets, target);
            else
                std::cout << (args[i] == "--values" ? valuesText (named (presets, args[i + 1])) : stateText (named (presets, args[i + 1])));
        }
    }
    catch (const Failure& failure)
    {
        return tarnwick::cli::fail (tool, failure.message, failure.status);
    }

    return tarnwick::cli::done;
}
