#pragma once

#include <clap/clap.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** What the CLAP's wrapper asks of the plug-in beyond what every JUCE
    processor offers: its factory presets, which CLAP hosts find through
    the preset-discovery factory and load through preset-load, and whether a
    saved state was taken. */
namespace tarnwick::clap
{
/** The preset-discovery factory: one provider, which finds the factory
    presets inside the plug-in. */
const clap_preset_discovery_factory* presetDiscoveryFactory();

/** Loads the factory preset a host's load key names (the presets live
    inside the plug-in: CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, no location).
    Anything else changes no value and returns false with the reason in
    `error`. */
bool loadFactoryPreset (juce::AudioProcessor&, std::uint32_t locationKind, const char* location, const char* loadKey,
                        juce::String& error);

/** Restores a saved state into the processor; false when the state is not
    one the plug-in reads, and nothing changed. */
bool restoreState (juce::AudioProcessor&, const void* data, int sizeInBytes);
} // namespace tarnwick::clap
