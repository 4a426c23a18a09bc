#pragma once

#include <juce_dsp/juce_dsp.h>

#include <limits>
#include <vector>

namespace tarnwick
{
/** The tone filter: a 12 dB/octave low-pass whose cutoff falls as RUIN rises.
    It is a state-variable TPT low-pass with exactly the arithmetic of
    juce::dsp::StateVariableTPTFilter (same coefficients, same operations in
    the same order, so the same samples), with its state kept in registers for
    a whole block and the two channels of a stereo block run in one loop, where
    their recursions overlap instead of waiting for each other. */
class ToneFilter
{
public:
    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    /** Filters the block in place at RUIN's cutoff. Channels beyond the count
        given to prepare() pass untouched. */
    void process (juce::AudioBuffer<float>&, float ruin) noexcept;

    /** 20000 Hz at RUIN 0 falling to 3000 Hz at RUIN 1, held below half the
        sample rate. */
    static float cutoffHz (float ruin, double rate) noexcept;

private:
    void setCutoffFrequency (float cutoffHz) noexcept;
    void filter (juce::AudioBuffer<float>&, int channels) noexcept;

    // The framework filter's default resonance, 1/sqrt(2) (Butterworth), held
    // as a float, and its reciprocal as the filter works it out.
    static constexpr float resonance = (float) (1.0 / juce::MathConstants<double>::sqrt2);
    static constexpr float R2 = (float) (1.0 / resonance);

    double sampleRate = 44100.0;
    float g = 0.0f, h = 0.0f;
    float cutoffRuin = std::numeric_limits<float>::quiet_NaN(); // the RUIN the coefficients are for
    std::vector<float> s1, s2;
};
} // namespace tarnwick
