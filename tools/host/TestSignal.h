#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwick
{
/** A deterministic drum-and-bass loop at 120 bpm: a kick on every beat, a snare
    on beats 2 and 4, closed hats on the eighths and a bass line, panned so
    that the two channels differ. Peaks stay below 0.9. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds, int numChannels);
} // namespace tarnwick
