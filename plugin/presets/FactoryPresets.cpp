#include "FactoryPresets.h"

#include "../ParameterValueText.h"

#include <cmath>
#include <map>

namespace tarnwick
{
/** The data file's text, compiled in (FactoryPresetData.cpp, generated). */
extern const char* const factoryPresetJson;

namespace
{
bool hasControlCharacter (const juce::String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;

    return false;
}

bool readOne (const juce::var& entry, FactoryPreset& preset, juce::String& error)
{
    auto* object = entry.getDynamicObject();

    if (object == nullptr)
        return (error = "each preset is an object"), false;

    preset.name = entry["name"].toString().trim();
    preset.description = entry["description"].toString().trim();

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

        if (canonicalParameterText (key, property.value.toString(), error).isEmpty())
            return (error = preset.name + ": " + error), false;

        preset.settings.emplace_back (key, property.value.toString());
    }

    for (const auto* definition : parameters::all)
        if (! object->hasProperty (definition->id))
            return (error = preset.name + " gives no value for " + definition->id), false;

    return true;
}
} // namespace

bool parseFactoryPresets (const juce::String& json, std::vector<FactoryPreset>& presets, juce::String& error)
{
    presets.clear();
    juce::var list;
    const auto parsed = juce::JSON::parse (json, list);

    if (parsed.failed() || ! list.isArray())
        return (error = "not a JSON list of presets: " + parsed.getErrorMessage()), false;

    std::map<juce::String, juce::String> nameOfSlug;

    for (const auto& entry : *list.getArray())
    {
        FactoryPreset preset;

        if (! readOne (entry, preset, error))
            return false;

        // Hosts tell presets apart by file name (in any letter case) and by
        // LV2 address, whose last part keeps only the name's letters and digits.
        const auto [taken, added] = nameOfSlug.emplace (presetSlug (preset.name), preset.name);

        if (! added)
            return (error = "the presets " + taken->second + " and " + preset.name + " would share one file or LV2 address"), false;

        presets.push_back (std::move (preset));
    }

    return true;
}

juce::String presetSlug (const juce::String& name)
{
    juce::String slug;

    for (auto c : name.toLowerCase())
        slug += juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-";

    return slug;
}

const std::vector<FactoryPreset>& builtInFactoryPresets()
{
    // The build made the presets' files from this same data with the same
    // reader, so it reads here too.
    static const auto presets = []
    {
        std::vector<FactoryPreset> read;
        juce::String error;
        parseFactoryPresets (juce::String::fromUTF8 (factoryPresetJson), read, error);
        return read;
    }();

    return presets;
}

const FactoryPreset* builtInFactoryPreset (const juce::String& name)
{
    for (const auto& preset : builtInFactoryPresets())
        if (preset.name == name)
            return &preset;

    return nullptr;
}

namespace
{
/** Calls `use` with each parameter a preset names and the value it sets
    there (from 0 to 1); false when a value finds no parameter. */
template <typename Use>
bool forEachSetting (const juce::AudioProcessor& processor, const FactoryPreset& preset, Use&& use)
{
    bool all = true;

    for (const auto& [id, text] : preset.settings)
    {
        juce::String error;
        const auto canonical = canonicalParameterText (id, text, error);
        juce::AudioProcessorParameter* parameter = nullptr;

        for (auto* candidate : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (candidate); withId != nullptr && withId->paramID == id)
                parameter = candidate;

        if (parameter == nullptr || canonical.isEmpty())
        {
            all = false;
            continue;
        }

        use (*parameter, parameter->getValueForText (canonical));
    }

    return all;
}
} // namespace

bool applyFactoryPreset (juce::AudioProcessor& processor, const FactoryPreset& preset)
{
    return forEachSetting (processor, preset, [] (auto& parameter, float value) { parameter.setValueNotifyingHost (value); });
}

bool holdsFactoryPreset (const juce::AudioProcessor& processor, const FactoryPreset& preset)
{
    // A parameter keeps a value on its own grid, which can read back a
    // float's last bit away; the finest step of any (RUIN's) is 1e-4.
    constexpr float heldTolerance = 1.0e-6f;

    bool holds = true;
    const bool all = forEachSetting (processor, preset, [&] (auto& parameter, float value)
                                     { holds = holds && std::abs (parameter.getValue() - value) <= heldTolerance; });
    return all && holds;
}
} // namespace tarnwick
