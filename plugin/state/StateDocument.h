#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tarnwick
{
/** The saved state: the parameter container's tree as the framework's XML
    blob. Project files are shared, so a blob is read only when it is plain,
    well-formed XML of the kind the plug-in writes, and only finite numbers
    reach the parameters. */
class StateDocument
{
public:
    /** Values to save in place of the parameters' own, by parameter ID, in
        the parameters' units. */
    using Values = std::vector<std::pair<const char*, float>>;

    static void write (juce::AudioProcessorValueTreeState&, juce::MemoryBlock& destData, const Values& instead = {});

    /** Restores the blob, or changes nothing and returns false when it is
        not acceptable. */
    static bool read (juce::AudioProcessorValueTreeState&, const void* data, int sizeInBytes);
};
} // namespace tarnwick
