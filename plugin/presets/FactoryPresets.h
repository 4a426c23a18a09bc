#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tarnwick
{
/** One factory preset: every parameter's value as text a user writes
    (canonicalParameterText reads it). */
struct FactoryPreset
{
    juce::String name, description;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value
};

/** Reads a JSON list of presets, each an object with "name",
    "description" and a value for each of the five parameter IDs. Returns
    false with the reason in `error` for anything else: a name that cannot be
    a file name, two names that give one file or one LV2 address, a missing,
    unknown or out-of-range value. */
bool parseFactoryPresets (const juce::String& json, std::vector<FactoryPreset>&, juce::String& error);

/** The last part of a preset's LV2 address: its name in lower case, every
    character but letters and digits a hyphen. */
juce::String presetSlug (const juce::String& name);

/** The factory presets this plug-in holds, read once from the data it was
    built with (presets/factory-presets.json). */
const std::vector<FactoryPreset>& builtInFactoryPresets();

/** The built-in preset of this name, or null. */
const FactoryPreset* builtInFactoryPreset (const juce::String& name);

/** Sets every value the preset names on the plug-in's own processor, each
    as a change the host hears of; false when a value finds no parameter. */
bool applyFactoryPreset (juce::AudioProcessor&, const FactoryPreset&);

/** Whether the processor holds every value the preset names. */
bool holdsFactoryPreset (const juce::AudioProcessor&, const FactoryPreset&);
} // namespace tarnwick
