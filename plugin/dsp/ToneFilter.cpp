#include "ToneFilter.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr float cutoffAtRuinZero = 20000.0f;
constexpr float cutoffLawBase = 0.15f;
constexpr float lowestCutoff = 200.0f;
constexpr float highestCutoff = 20000.0f;
// The filter's coefficient is the tangent of pi * cutoff / rate: it must stay
// below a quarter turn, so the cutoff stays just below half the sample rate.
constexpr double highestCutoffPerSampleRate = 0.49;
} // namespace

void ToneFilter::prepare (double rate, int numChannels)
{
    sampleRate = rate;
    s1.resize ((size_t) juce::jmax (1, numChannels));
    s2.resize (s1.size());
    reset();
}

void ToneFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
    setCutoffFrequency (cutoffHz (0.0f, sampleRate));
    cutoffRuin = 0.0f;
}

float ToneFilter::cutoffHz (float ruin, double rate) noexcept
{
    const float law = juce::jlimit (lowestCutoff, highestCutoff, cutoffAtRuinZero * std::pow (cutoffLawBase, ruin));
    return (float) juce::jmin ((double) law, highestCutoffPerSampleRate * rate);
}

void ToneFilter::process (juce::AudioBuffer<float>& buffer, float ruin) noexcept
{
    // An unchanged RUIN gives the same cutoff and the same coefficients: the
    // power and the tangent behind them are worth saving on small blocks.
    if (! fastmath::sameBits (ruin, cutoffRuin))
    {
        setCutoffFrequency (cutoffHz (ruin, sampleRate));
        cutoffRuin = ruin;
    }

    filter (buffer, juce::jmin (buffer.getNumChannels(), (int) s1.size()));
}

void ToneFilter::setCutoffFrequency (float cutoff) noexcept
{
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    h = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void ToneFilter::filter (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const float gPlusR2 = g + R2;

    // As the framework's filter does after each block: a decaying state never
    // lingers among the denormals (the build has the framework snap on every
    // processor, as it does on Intel's).
    const auto store = [] (float value, float& state) noexcept
    {
        juce::dsp::util::snapToZero (value);
        state = value;
    };

    const auto lowPass = [this, gPlusR2] (float x, float& state1, float& state2) noexcept
    {
        const float highPass = h * (x - state1 * gPlusR2 - state2);
        const float bandPass = highPass * g + state1;
        state1 = highPass * g + bandPass;
        const float out = bandPass * g + state2;
        state2 = bandPass * g + out;
        return out;
    };

    if (channels == 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = lowPass (left[i], l1, l2);
            right[i] = lowPass (right[i], r1, r2);
        }

        store (l1, s1[0]);
        store (l2, s2[0]);
        store (r1, s1[1]);
        store (r2, s2[1]);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            float state1 = s1[(size_t) c], state2 = s2[(size_t) c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = lowPass (samples[i], state1, state2);

            store (state1, s1[(size_t) c]);
            store (state2, s2[(size_t) c]);
        }
    }
}
} // namespace tarnwick
