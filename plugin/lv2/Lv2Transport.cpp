#include "Lv2Transport.h"

#include "guards/HostNumbers.h"

#include <cmath>
#include <lv2/time/time.h>

namespace tarnwick::lv2
{
Lv2Transport::Lv2Transport (const LV2_URID_Map& map, double rate)
    : sampleRate (rate),
      objectType (map.map (map.handle, LV2_ATOM__Object)),
      blankType (map.map (map.handle, LV2_ATOM__Blank)),
      positionType (map.map (map.handle, LV2_TIME__Position)),
      frame (map.map (map.handle, LV2_TIME__frame)),
      speed (map.map (map.handle, LV2_TIME__speed)),
      beat (map.map (map.handle, LV2_TIME__beat)),
      beatsPerMinute (map.map (map.handle, LV2_TIME__beatsPerMinute)),
      numbers { map.map (map.handle, LV2_ATOM__Int), map.map (map.handle, LV2_ATOM__Long),
                map.map (map.handle, LV2_ATOM__Float), map.map (map.handle, LV2_ATOM__Double) }
{
}

void Lv2Transport::read (const LV2_Atom_Event& event) noexcept
{
    if ((event.body.type != objectType && event.body.type != blankType) || event.body.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event.body);

    if (object.body.otype != positionType)
        return;

    PositionInfo info;

    // Every number is bounded before it is cast: a host can send any.
    guards::forEachProperty (object, [&] (std::uint32_t key, const LV2_Atom& value)
    {
        const auto number = guards::atomNumber (value, numbers);

        if (! number.has_value())
            return;

        if (key == beatsPerMinute && guards::fitsIn<float> (*number))
            info.setBpm ((double) (float) *number);
        else if (key == beat && guards::fitsIn<double> (*number))
            info.setPpqPosition (*number);
        else if (key == speed && guards::fitsIn<float> (*number))
            info.setIsPlaying (std::fpclassify ((float) *number) != FP_ZERO);
        else if (key == frame && guards::fitsIn<juce::int64> (*number))
            info.setTimeInSamples ((juce::int64) *number);
    });

    // A host that says it rolls but names no beat to follow (Audacity 3.2.4
    // sends a speed and frame 0 before every block it applies an effect to)
    // is taken as stopped: the repeater runs its own cycle at its tempo,
    // rather than starting again at beat 0 with every block.
    if (! info.getPpqPosition().hasValue())
        info.setIsPlaying (false);

    position = info;
}

void Lv2Transport::advance (std::uint32_t samples) noexcept
{
    if (! position.hasValue())
        return;

    // Compared by subtraction, as adding first could overflow; a time too near the limit stays
    // where it is.
    if (const auto time = position->getTimeInSamples(); time.hasValue() && *time < std::numeric_limits<juce::int64>::max() - samples)
        position->setTimeInSamples (*time + (juce::int64) samples);

    const auto ppq = position->getPpqPosition();
    const auto bpm = position->getBpm();

    // At 48000 Hz and 120 bpm, 24000 samples add 0.5 * 120 / 60 = 1 beat.
    if (position->getIsPlaying() && ppq.hasValue() && bpm.hasValue() && sampleRate > 0.0)
        position->setPpqPosition (*ppq + samples / sampleRate * *bpm / 60.0);
}
} // namespace tarnwick::lv2
