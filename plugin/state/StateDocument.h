#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick
{
/** The saved state: the parameter container's tree as the framework's XML
    blob. Project files are shared, so a blob is read only when it is plain,
    well-formed XML of the kind the plug-in writes, and only finite numbers
    reach the parameters. */
class StateDocument
{
public:
    static void write (juce::AudioProcessorValueTreeState&, juce::MemoryBlock& destData);

    /** Restores the blob, or changes nothing when it is not acceptable. */
    static void read (juce::AudioProcessorValueTreeState&, const void* data, int sizeInBytes);
};
} // namespace tarnwick
