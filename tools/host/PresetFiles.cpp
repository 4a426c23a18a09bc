/*
 * Finds, checks and applies presets, both the factory list in the JSON data file and single
 * .vstpreset files. Listing goes through the data file alone, while loadPreset uses it to turn a
 * factory name into a file in the build's preset folder and otherwise takes its argument as a
 * path. Failures come back as false with a message that, for file trouble, names the file.
 */
#include "PresetFiles.h"

#include "BuildPaths.h"
#include "Parameters.h"
#include "PluginHost.h"

namespace tarnwick
{
namespace
{
// 1 << 20 is 1048576 bytes; loadPreset checks it against the file's size before reading anything
// into memory.
constexpr size_t maxPresetFileSize = 1 << 20;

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
    // A file that cannot be opened loads as an empty string, so a missing file reaches the parser
    // as empty text.
    if (parseFactoryPresets (data.loadFileAsString(), presets, error))
        return true;

    error = "'" + data.getFullPathName() + "': " + error;
    return false;
}

juce::File factoryPresetData() { return juce::File (tarnwick::build::presetData); }
juce::File factoryPresetFolder() { return juce::File (tarnwick::build::presetFolder); }

juce::File presetFileIn (const juce::File& folder, const juce::String& presetName)
{
    return folder.getChildFile (presetName + ".vstpreset");
}

bool applySettings (juce::AudioProcessor& processor, const FactoryPreset& preset, juce::String& error)
{
    // Stops at the first value refused; settings before it stay applied.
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

    // Padding lines the descriptions up for names of up to 20 characters; a longer name is not cut
    // and pushes its description right. Lines are appended to whatever `listing` already holds.
    for (const auto& preset : presets)
        listing << preset.name.paddedRight (' ', 20) << "  " << preset.description << "\n";

    return true;
}

bool loadPreset (const juce::String& nameOrPath, VstPreset& preset, juce::String& error)
{
    // A file's path works where the source tree's data file is missing too.
    std::vector<FactoryPreset> presets;
    // The result is ignored on purpose: with no list, the argument can still be a path. `error`
    // may therefore hold text even when the load succeeds, so callers must go by the return value.
    readFactoryPresets (factoryPresetData(), presets, error);

    // An absolute path is taken as it stands, a relative one from the working directory.
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);

    // A factory name wins over a file of the same name. Spaces around the argument are ignored for
    // this match but not for the path.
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

    // A well-formed preset of another plug-in gets this far, and `preset` is already filled in
    // when it is refused. Letter case in the class ID makes no difference.
    if (preset.classId.compareIgnoreCase (presetClassIdText (componentClassId)) != 0)
        return (error = "'" + file.getFullPathName() + "' is a preset for another plug-in (class "
                        + preset.classId + ")"), false;

    return true;
}
} // namespace tarnwick
