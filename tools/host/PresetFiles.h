#pragma once

#include "VstPresetFile.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tarnwick
{
/** Reads a preset data file (see parseFactoryPresets). */
bool readFactoryPresets (const juce::File& data, std::vector<FactoryPreset>&, juce::String& error);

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
