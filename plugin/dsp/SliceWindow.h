#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** The fades of one pass of a slice: the first sample of a pass is silent, the
    gain rises over the fade in and falls over the fade out. The gain feeds the
    degrader's rounding, so it is the quotient itself: a multiplication by a
    reciprocal differs from it in the last bit at some offsets, enough to move
    a sample to the neighbouring quantisation step. */
class SliceWindow
{
public:
    SliceWindow (int passLength, float fadeInSamples, float fadeOutSamples) noexcept
        : length ((float) passLength),
          fadeIn (juce::jmin (length * 0.5f, fadeInSamples)),
          fadeOut (juce::jmin (length * 0.5f, fadeOutSamples)),
          fadeInDivisor (juce::jmax (fadeIn, 1.0f)),
          fadeOutDivisor (juce::jmax (fadeOut, 1.0f))
    {
    }

    float gainAt (int offset) const noexcept
    {
        const float k = (float) offset;
        float gain = 1.0f;

        if (k < fadeIn)
            gain = k / fadeInDivisor;
        else if (k > length - fadeOut)
            gain = (length - k) / fadeOutDivisor;

        return juce::jlimit (0.0f, 1.0f, gain);
    }

private:
    float length, fadeIn, fadeOut, fadeInDivisor, fadeOutDivisor;
};
} // namespace tarnwick
