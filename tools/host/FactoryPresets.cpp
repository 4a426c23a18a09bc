#include "FactoryPresets.h"

#include "Parameters.h"
#include "PluginHost.h"

namespace tarnwick
{
namespace
{
constexpr size_t maxPresetFileSize = 1 << 20;

bool readOne (const juce::var& entry, FactoryPreset& preset, juce::String& error)
{
    auto* object = entry.getDynamicObject();

    if (object == nullptr)
        return (error = "each preset is an object"), false;

    preset.name = entry["name"].toString().trim();
    preset.description = entry["description"].toString().trim();

    if (preset.name.isEmpty() || preset.name.length() > 64 || preset.name.containsAnyOf ("/\\:*?\"<>|")
        || preset.name.startsWithChar ('.'))
        return (error = "the preset name '" + preset.name + "' cannot be a file name"), false;

    if (preset.description.isEmpty())
        return (error = preset.name + " has no description"), false;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();

        if (key == "name" || key == "description")
            continue;

        if (! checkParameterText (key, property.value.toString(), error))
            return (error = preset.name + ": " + error), false;

        preset.settings.emplace_back (key, property.value.toString());
    }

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

    juce::StringArray names;

    for (const auto& entry : *list.getArray())
    {
        FactoryPreset preset;

        if (! readOne (entry, preset, error))
            return false;

        if (names.contains (preset.name, true))
            return (error = "two presets are named " + preset.name), false;

        names.add (preset.name);
        presets.push_back (std::move (preset));
    }

    return true;
}

juce::File factoryPresetData() { return juce::File (TARNWICK_PRESET_DATA); }
juce::File factoryPresetFolder() { return juce::File (TARNWICK_PRESET_FOLDER); }

juce::File presetFileIn (const juce::File& folder, const juce::String& presetName)
{
    return folder.getChildFile (presetName + ".vstpreset");
}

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

    for (const auto& preset : presets)
        listing << preset.name.paddedRight (' ', 20) << "  " << preset.description << "\n";

    return true;
}

bool loadPreset (const juce::String& nameOrPath, VstPreset& preset, juce::String& error)
{
    // A file's path works where the source tree's data file is missing too.
    std::vector<FactoryPreset> presets;
    readFactoryPresets (factoryPresetData(), presets, error);

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);

    for (const auto& factory : presets)
        if (factory.name.equalsIgnoreCase (nameOrPath.trim()))
            file = presetFileIn (factoryPresetFolder(), factory.name);

    if (! file.existsAsFile())
        return (error = "no preset named '" + nameOrPath + "' and no such file (presets: "
                        + presetNamesList (presets) + ")"), false;

    if (file.getSize() > (juce::int64) maxPresetFileSize)
        return (error = "'" + file.getFullPathName() + "' is too large for a TARNWICK preset"), false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return (error = "cannot read '" + file.getFullPathName() + "'"), false;

    if (! readVstPreset (bytes, preset, error))
        return (error = "'" + file.getFullPathName() + "' is unusable: " + error), false;

    if (preset.classId.compareIgnoreCase (presetClassIdText (componentClassId)) != 0)
        return (error = "'" + file.getFullPathName() + "' is a preset for another plug-in (class "
                        + preset.classId + ")"), false;

    return true;
}
} // namespace tarnwick
