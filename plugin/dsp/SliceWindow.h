#pragma once

#include "FastMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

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
          fadeOutDivisor (juce::jmax (fadeOut, 1.0f)),
          // Offsets are exact in float (a pass is far shorter than 2^24): an
          // offset k is past the fade in where k >= fadeIn, and before the
          // fade out where k <= length - fadeOut.
          steadyBegin ((int) std::ceil (fadeIn)),
          steadyEnd ((int) std::floor (length - fadeOut) + 1)
    {
    }

    /** destination[j] = source[j] * the gain at offset firstOffset + j; the
        two may be the same samples. The gain at offset k is k / fadeIn over
        the fade in, (length - k) / fadeOut over the fade out and 1 between,
        bounded to 0…1. Each part has a loop of its own, which the compiler
        turns into vector code; between the fades samples are only copied. */
    void apply (const float* source, float* destination, int firstOffset, int count) const noexcept
    {
        const int fadeInEnd = juce::jlimit (0, count, steadyBegin - firstOffset);
        const int steadyStop = juce::jlimit (fadeInEnd, count, steadyEnd - firstOffset);

        for (int j = 0; j < fadeInEnd; ++j)
            destination[j] = source[j] * unit ((float) (firstOffset + j) / fadeInDivisor);

        if (source != destination)
            std::copy (source + fadeInEnd, source + steadyStop, destination + fadeInEnd);

        for (int j = steadyStop; j < count; ++j)
            destination[j] = source[j] * unit ((length - (float) (firstOffset + j)) / fadeOutDivisor);
    }

private:
    /** The gain bounded to 0…1, as jlimit bounds it, without a branch. */
    static float unit (float gain) noexcept
    {
        return fastmath::pick (gain < 0.0f, 0.0f, fastmath::pick (1.0f < gain, 1.0f, gain));
    }

    float length, fadeIn, fadeOut, fadeInDivisor, fadeOutDivisor;
    int steadyBegin, steadyEnd;
};
} // namespace tarnwick
