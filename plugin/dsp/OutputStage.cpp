#include "OutputStage.h"

#include "FastMath.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr float clipperThreshold = 0.891251f; // -1 dBFS
constexpr float clipperKnee = 0.09874898f;    // ceiling 0.99

/** The soft clipper on a run of samples: linear up to the threshold, then a
    tanh knee up to the ceiling. Every sample goes through the knee and the
    select keeps it only above the threshold, so the loop runs several
    samples a step. */
[[gnu::always_inline]] inline void clipGroup (float* samples, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        const float x = samples[i];
        const float magnitude = std::abs (x);
        const float knee = clipperThreshold + clipperKnee * fastmath::tanhWithinAFewParts ((magnitude - clipperThreshold) / clipperKnee);
        samples[i] = fastmath::pick (magnitude > clipperThreshold, std::copysign (knee, x), x);
    }
}

/** Most groups of samples stay below the threshold and are only scanned;
    the others go through the knee whole, without a branch per sample. */
[[gnu::always_inline]] inline void clipGroupIfLoud (float* group, int length) noexcept
{
    if (fastmath::anyMagnitudeAbove (group, length, clipperThreshold))
        clipGroup (group, length);
}

// Width, mix and clipper run group by group in one pass, while each group
// is still in the cache, and eight samples a step where the processor can:
// a loud signal sends most groups through the knee.
constexpr int groupLength = 32;

TARNWICK_ALSO_FOR_AVX2 void finishPair (float* __restrict left, float* __restrict right,
                                        const float* __restrict dryLeft, const float* __restrict dryRight,
                                        int numSamples, float width, float mix) noexcept
{
    for (int start = 0; start < numSamples; start += groupLength)
    {
        const int end = juce::jmin (start + groupLength, numSamples);

        for (int i = start; i < end; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * width;
            left[i] = (mid + side) * mix + dryLeft[i] * (1.0f - mix);
            right[i] = (mid - side) * mix + dryRight[i] * (1.0f - mix);
        }

        clipGroupIfLoud (left + start, end - start);
        clipGroupIfLoud (right + start, end - start);
    }
}

TARNWICK_ALSO_FOR_AVX2 void finishSingle (float* __restrict samples, const float* __restrict dry,
                                          int numSamples, float mix) noexcept
{
    for (int start = 0; start < numSamples; start += groupLength)
    {
        const int end = juce::jmin (start + groupLength, numSamples);

        for (int i = start; i < end; ++i)
            samples[i] = samples[i] * mix + dry[i] * (1.0f - mix);

        clipGroupIfLoud (samples + start, end - start);
    }
}
} // namespace

void OutputStage::prepare (int numChannels, int maxBlockSize)
{
    dryBuffer.setSize (numChannels, juce::jmax (0, maxBlockSize));
}

void OutputStage::keepDry (const juce::AudioBuffer<float>& buffer)
{
    dryBuffer.setSize (buffer.getNumChannels(), buffer.getNumSamples(), false, false, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, float width, float mix) noexcept
{
    const int channels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const auto dry = [this] (int c) { return dryBuffer.getReadPointer (juce::jmin (c, dryBuffer.getNumChannels() - 1)); };
    int c = 0;

    if (channels >= 2)
    {
        finishPair (buffer.getWritePointer (0), buffer.getWritePointer (1), dry (0), dry (1), numSamples, width, mix);
        c = 2;
    }

    for (; c < channels; ++c)
        finishSingle (buffer.getWritePointer (c), dry (c), numSamples, mix);
}
} // namespace tarnwick
