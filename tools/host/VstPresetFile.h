#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** TARNWICK's VST3 component class, which its preset files name. */
inline constexpr juce::uint8 componentClassId[16] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                                    'Z', 'o', 'b', 'r', 'T', 'r', 'n', 'w' };

/** What a .vstpreset file holds for a plug-in whose state is its component
    state: the class it belongs to, that state and the optional XML meta
    information. */
struct VstPreset
{
    juce::String classId; // 32 hex digits, the class ID's bytes in order
    juce::MemoryBlock componentState;
    juce::MemoryBlock metaInfo;
};

/** A class ID as a preset file writes it. */
juce::String presetClassIdText (const juce::uint8 (&classId)[16]);

/** The file: a 48-byte header ("VST3", version 1, the class ID, where the
    chunk list starts), the component state chunk "Comp", the meta
    information chunk "Info" when there is one, and the chunk list "List". */
juce::MemoryBlock writeVstPreset (const VstPreset&);

/** Reads a preset file from untrusted bytes: every offset and size is
    checked against the bytes present. Returns false with the reason in
    `error` when it is not a preset file or has no component state. */
bool readVstPreset (const juce::MemoryBlock& file, VstPreset&, juce::String& error);

/** The meta information hosts show for a preset: its name and kind. */
juce::String presetMetaInfo (const juce::String& presetName);
} // namespace tarnwick
