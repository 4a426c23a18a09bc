#pragma once

#include "guards/AtomReading.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/urid/urid.h>

namespace tarnwick::lv2
{
/** The host's transport as the processor's play head: the last
    time:Position the host sent, moved on by every sample played since, as
    hosts send it only when it changes. Until the first, there is none; one
    without a beat is not playing, whatever its speed. */
class Lv2Transport final : public juce::AudioPlayHead
{
public:
    Lv2Transport (const LV2_URID_Map& map, double sampleRate);

    /** Takes the position an event carries, when it is a time:Position. */
    void read (const LV2_Atom_Event& event) noexcept;

    /** Moves on by samples the plug-in ran. */
    void advance (std::uint32_t samples) noexcept;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    juce::Optional<PositionInfo> position;
    double sampleRate;
    std::uint32_t objectType, blankType, positionType, frame, speed, beat, beatsPerMinute;
    guards::NumberTypes numbers;
};
} // namespace tarnwick::lv2
