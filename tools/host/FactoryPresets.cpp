/*
 * Reads the factory presets from their JSON data, checks them, and lists, applies or loads them.
 * Settings stay text all the way from the data to the parameter setters, and the text checks are
 * those used for typed values. Loading by name takes another path: the data only turns the name
 * into a file in the preset folder, and the values come from that VST3 preset file.
 */
#include "FactoryPresets.h"

#include "BuildPaths.h"
#include "Parameters.h"
#include "PluginHost.h"

#include <map>

namespace tarnwick
{
namespace
{
// One mebibyte, the largest preset file loadPreset() reads into memory.
constexpr size_t maxPresetFileSize = 1 << 20;

// Fills `preset` from one JSON entry. Any key besides the name and description is taken as a
// parameter ID and must pass the parameter check.
bool readOne (const juce::var& entry, FactoryPreset& preset, juce::String& error)
{
    auto* object = entry.getDynamicObject();

    if (object == nullptr)
        return (error = "each preset is an object"), false;

    preset.name = entry["name"].toString().trim();
    preset.description = entry["description"].toString().trim();

    const auto hasControlCharacter = [] (const juce::String& text)
    {
        for (auto c : text)
            if (c < 0x20 || c == 0x7f)
                return true;

        return false;
    };

    // The name is later used unchanged as a file name, so separators, wildcards, control
    // characters and a leading dot are refused, as are names over 64 characters.
    if (preset.name.isEmpty() || preset.name.length() > 64 || preset.name.containsAnyOf ("/\\:*?\"<>|")
        || preset.name.startsWithChar ('.') || hasControlCharacter (preset.name))
        return (error = "the preset name '" + preset.name + "' cannot be a file name"), false;

    if (preset.description.isEmpty())
        return (error = preset.name + " has no description"), false;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();

        if (key == "name" || key == "description")
            continue;

        // Refuses unknown IDs as well as bad values; the preset's name is put before the reason
        // already in `error`.
        if (! checkParameterText (key, property.value.toString(), error))
            return (error = preset.name + ": " + error), false;

        preset.settings.emplace_back (key, property.value.toString());
    }

    // The loop above refuses keys that are not parameters, this one refuses gaps, so together they
    // leave one setting for each known parameter.
    for (const auto* definition : parameters::all)
        if (! object->hasProperty (definition->id))
            return (error = preset.name + " gives no value for " + definition->id), false;

    return true;
}

juce::String presetNamesList (const std::vector<FactoryPreset>& presets)
{
    juce::StringArray names;

    for (const auto& preset : presets)
        names.add (preset.name);

    return names.joinIntoString (", ");
}
} // namespace

bool readFactoryPresets (const juce::File& data, std::vector<FactoryPreset>& presets, juce::String& error)
{
    presets.clear();
    juce::var list;
    const auto parsed = juce::JSON::parse (data.loadFileAsString(), list);

    if (parsed.failed() || ! list.isArray())
        return (error = "'" + data.getFullPathName() + "' is not a JSON list of presets: " + parsed.getErrorMessage()), false;

    std::map<juce::String, juce::String> nameOfSlug;

    for (const auto& entry : *list.getArray())
    {
        FactoryPreset preset;

        if (! readOne (entry, preset, error))
            return false;

        // Hosts tell presets apart by file name (in any letter case) and by
        // LV2 address, whose last part keeps only the name's letters and digits.
        const auto [taken, added] = nameOfSlug.emplace (presetSlug (preset.name), preset.name);

        // A slug already in the map leaves the map unchanged, and `taken` points at the earlier
        // preset for the message. "Slow Phase" and "slow-phase" both give slow-phase and so clash.
        if (! added)
            return (error = "the presets " + taken->second + " and " + preset.name + " would share one file or LV2 address"), false;

        presets.push_back (std::move (preset));
    }

    return true;
}

// Characters are replaced one for one and runs are not merged: "Wide Pan 2!" gives wide-pan-2-.
juce::String presetSlug (const juce::String& name)
{
    juce::String slug;

    for (auto c : name.toLowerCase())
        slug += juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-";

    return slug;
}

juce::File factoryPresetData() { return juce::File (tarnwick::build::presetData); }
juce::File factoryPresetFolder() { return juce::File (tarnwick::build::presetFolder); }

juce::File presetFileIn (const juce::File& folder, const juce::String& presetName)
{
    return folder.getChildFile (presetName + ".vstpreset");
}

// Stops at the first setting that fails; those before it stay applied.
bool applySettings (juce::AudioProcessor& processor, const FactoryPreset& preset, juce::String& error)
{
    for (const auto& [id, value] : preset.settings)
        if (! setParameterFromText (processor, id, value, error))
            return false;

    return true;
}

bool listFactoryPresets (juce::String& listing, juce::String& error)
{
    std::vector<FactoryPreset> presets;

    if (! readFactoryPresets (factoryPresetData(), presets, error))
        return false;

    // Names shorter than 20 characters are padded to line up the descriptions; longer ones are not
    // cut.
    for (const auto& preset : presets)
        listing << preset.name.paddedRight (' ', 20) << "  " << preset.description << "\n";

    return true;
}

bool loadPreset (const juce::String& nameOrPath, VstPreset& preset, juce::String& error)
{
    // A file's path works where the source tree's data file is missing too.
    std::vector<FactoryPreset> presets;
    // The result is not needed: without the data no name matches and the text is taken as a path.
    // `error` may then hold a reason although loading succeeds, so callers must go by the return
    // value.
    readFactoryPresets (factoryPresetData(), presets, error);

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);

    // A factory name wins over a file of the same name in the working directory.
    for (const auto& factory : presets)
        if (factory.name.equalsIgnoreCase (nameOrPath.trim()))
            file = presetFileIn (factoryPresetFolder(), factory.name);

    if (! file.existsAsFile())
        return (error = "no preset named '" + nameOrPath + "' and no such file (presets: "
                        + presetNamesList (presets) + ")"), false;

    // Checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > (juce::int64) maxPresetFileSize)
        return (error = "'" + file.getFullPathName() + "' is too large for a TARNWICK preset"), false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return (error = "cannot read '" + file.getFullPathName() + "'"), false;

    if (! readVstPreset (bytes, preset, error))
        return (error = "'" + file.getFullPathName() + "' is unusable: " + error), false;

    // Class IDs are hexadecimal text, so letter case does not count.
    if (preset.classId.compareIgnoreCase (presetClassIdText (componentClassId)) != 0)
        return (error = "'" + file.getFullPathName() + "' is a preset for another plug-in (class "
                        + preset.classId + ")"), false;

    return true;
}
} // namespace tarnwick
