#pragma once

#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tarnwick
{
/** One factory preset as the data file defines it: every parameter's value
    as text that --set takes. */
struct FactoryPreset
{
    juce::String name, description;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value
};

/** Reads the preset data file, a JSON list of objects with "name",
    "description" and a value for each of the five parameter IDs. Returns
    false with the reason in `error` for anything else: a name that cannot be
    a file name, two names that give one file or one LV2 address, a missing,
    unknown or out-of-range value. */
bool readFactoryPresets (const juce::File& data, std::vector<FactoryPreset>&, juce::String& error);

/** The last part of a preset's LV2 address: its name in lower case, every
    character but letters and digits a hyphen. */
juce::String presetSlug (const juce::String& name);

/** The data file in the source tree, and the folder of .vstpreset files this
    build made from it. */
juce::File factoryPresetData();
juce::File factoryPresetFolder();

/** The file a preset's name gives within a preset folder. */
juce::File presetFileIn (const juce::File& folder, const juce::String& presetName);

/** Sets every parameter a preset names, on a hosted plug-in or the processor. */
bool applySettings (juce::AudioProcessor&, const FactoryPreset&, juce::String& error);

/** The factory presets as lines of name and description, for --list-presets. */
bool listFactoryPresets (juce::String& listing, juce::String& error);

/** Reads a factory preset given by name (any letter case), or a .vstpreset
    file given by path, and checks that it is TARNWICK's. */
bool loadPreset (const juce::String& nameOrPath, VstPreset&, juce::String& error);
} // namespace tarnwick
