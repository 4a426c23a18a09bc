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
    the others go through the knee whole, without a branch per sample. A
    loud signal sends most groups through it, so it is worth eight samples
    a step where the processor can. */
TARNWICK_ALSO_FOR_AVX2 void clipChannel (float* samples, int numSamples) noexcept
{
    constexpr int groupLength = 32;

    for (int start = 0; start < numSamples; start += groupLength)
    {
        auto* group = samples + start;
        const int length = juce::jmin (groupLength, numSamples - start);

        if (fastmath::anyMagnitudeAbove (group, length, clipperThreshold))
            clipGroup (group, length);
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
    if (buffer.getNumChannels() == 0)
        return;

    widen (buffer, width);
    mixWithDry (buffer, mix);
    clip (buffer);
}

void OutputStage::widen (juce::AudioBuffer<float>& buffer, float width) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    // Two channels of one buffer never overlap; saying so spares the loop a
    // run-time overlap check, which costs more than the work on short blocks.
    float* __restrict left = buffer.getWritePointer (0);
    float* __restrict right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * width;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void OutputStage::mixWithDry (juce::AudioBuffer<float>& buffer, float mix) const noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // The dry copy is a buffer of its own (see widen on __restrict).
        float* __restrict wet = buffer.getWritePointer (c);
        const float* __restrict dry = dryBuffer.getReadPointer (juce::jmin (c, dryBuffer.getNumChannels() - 1));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            wet[i] = wet[i] * mix + dry[i] * (1.0f - mix);
    }
}

void OutputStage::clip (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        clipChannel (buffer.getWritePointer (c), buffer.getNumSamples());
}
} // namespace tarnwick
