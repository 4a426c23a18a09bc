#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

namespace tarnwick
{
/** Drives each channel into one of three characters while lowering its bit
    depth and, by holding every computed value for a few samples, its sample
    rate. The hold runs on per channel across blocks. */
class Degrader
{
public:
    void prepare (int numChannels);
    void reset() noexcept;

    /** Degrades the buffer in place, with the amount (RUIN) and the character
        (a Character). Channels beyond the count given to prepare()
        pass untouched: there is no hold state for them. */
    void process (juce::AudioBuffer<float>& buffer, float amount, int character) noexcept;

    static constexpr float tubeBias = 0.2f;

    /** What one amount and character make of the voicing; the lane
        functions beside the class read it too. */
    struct Settings
    {
        float amount = std::numeric_limits<float>::quiet_NaN(); // none computed yet
        int character = 0;
        float halfLevels = 0.0f, drive = 1.0f, blend = 0.0f, normaliser = 1.0f, tanhOfBias = 0.0f;
        int hold = 0;
    };

private:
    void setSettings (float amount, int character) noexcept;

    /** One sample shaped, blended with itself and rounded to the grid. */
    float degradeOne (float x) const noexcept;

    /** Degrades every sample given, several at a time. */
    void degradeEverySample (float* samples, int numSamples) const noexcept;

    /** Samples in the widest group of lanes that runs in one step. */
    static constexpr int widestGroup = 8;

    /** Samples to compute, from every channel, gathered so that they go
        through the lanes together, with the run each one then fills. */
    struct Gathered
    {
        static constexpr int capacity = 64;

        void add (float* sample, int run) noexcept
        {
            values[count] = *sample;
            destinations[count] = sample;
            runs[count++] = run;
        }

        float values[capacity + widestGroup - 1]; // room to pad up to whole groups
        float* destinations[capacity];
        int runs[capacity];
        int count = 0;
    };

    /** Degrades the gathered samples and writes each over its run. */
    void degradeGathered (Gathered&) const noexcept;

    std::vector<float> heldSample;
    std::vector<int> holdCounter;
    Settings settings;
};
} // namespace tarnwick
