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
// is still in the cache.
constexpr int groupLength = 32;

[[gnu::always_inline]] inline void finishPair (float* __restrict left, float* __restrict right,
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

[[gnu::always_inline]] inline void finishSingle (float* __restrict samples, const float* __restrict dry,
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

/** The first two channels as a stereo pair, any others on their own. */
[[gnu::always_inline]] inline void finish (float* const* channels, int numChannels, const float* const* dry,
                                           int numDry, int numSamples, float width, float mix) noexcept
{
    int c = 0;

    if (numChannels >= 2)
    {
        finishPair (channels[0], channels[1], dry[0], dry[juce::jmin (1, numDry - 1)], numSamples, width, mix);
        c = 2;
    }

    for (; c < numChannels; ++c)
        finishSingle (channels[c], dry[juce::jmin (c, numDry - 1)], numSamples, mix);
}

#if TARNWICK_X86
// A loud signal sends most groups through the knee: eight samples a step
// are worth it where the processor can.
[[gnu::target ("avx2")]] void finishWithAvx2 (float* const* channels, int numChannels, const float* const* dry,
                                              int numDry, int numSamples, float width, float mix) noexcept
{
    finish (channels, numChannels, dry, numDry, numSamples, width, mix);
}
#endif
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
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();
    const int numChannels = buffer.getNumChannels();
    const int numDry = dryBuffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

#if TARNWICK_X86
    if (fastmath::lanesInUse == fastmath::Lanes::eight)
        return finishWithAvx2 (channels, numChannels, dry, numDry, numSamples, width, mix);
#endif

    finish (channels, numChannels, dry, numDry, numSamples, width, mix);
}
} // namespace tarnwick
