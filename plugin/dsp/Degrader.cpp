#include "Degrader.h"

#include "../Parameters.h"
#include "FastMath.h"
#include "LibmFourLanes.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
using parameters::tape;
using parameters::tube;

void Degrader::prepare (int numChannels)
{
    heldSample.resize ((size_t) juce::jmax (0, numChannels));
    holdCounter.resize (heldSample.size());
    reset();
}

void Degrader::reset() noexcept
{
    std::fill (heldSample.begin(), heldSample.end(), 0.0f);
    std::fill (holdCounter.begin(), holdCounter.end(), 0);
}

void Degrader::setSettings (float amount, int character) noexcept
{
    struct Voicing
    {
        float bitSlope;
        float maxHold;
        float driveSlope;
    };

    const auto voicing = character == tape ? Voicing { -9.0f, 16.0f, 6.0f }
                       : character == tube ? Voicing { -10.0f, 24.0f, 10.0f }
                                          : Voicing { -12.0f, 48.0f, 16.0f };

    settings.amount = amount;
    settings.character = character;
    settings.halfLevels = std::exp2f (voicing.bitSlope * amount + 16.0f) * 0.5f;
    settings.hold = (int) (voicing.maxHold * amount);
    settings.drive = voicing.driveSlope * amount + 1.0f;
    settings.blend = juce::jlimit (0.0f, 1.0f, 1.2f * amount);
    settings.tanhOfBias = character == tube ? std::tanh (tubeBias) : 0.0f;
    settings.normaliser = character == tape ? juce::jmax (std::tanh (settings.drive), 0.001f)
                        : character == tube ? juce::jmax (std::tanh (settings.drive + tubeBias) - settings.tanhOfBias, 0.001f)
                                            : 1.0f;
}

void Degrader::process (juce::AudioBuffer<float>& buffer, float amount, int character) noexcept
{
    // Unchanged settings give the same figures: the power and the tangents
    // behind them are worth saving on small blocks.
    if (! fastmath::sameBits (amount, settings.amount) || character != settings.character)
        setSettings (amount, character);

    const int hold = settings.hold;
    const int channels = juce::jmin (buffer.getNumChannels(), (int) heldSample.size());

    if (hold == 0 && buffer.getNumSamples() > 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            degradeEverySample (samples, buffer.getNumSamples(), character);
            holdCounter[(size_t) c] = 0;
            heldSample[(size_t) c] = samples[buffer.getNumSamples() - 1];
        }

        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        int k = holdCounter[(size_t) c];
        float held = heldSample[(size_t) c];

        // Held samples come in runs: each run is one fill, each computed
        // sample starts the next run.
        for (int i = 0; i < buffer.getNumSamples();)
        {
            if (k >= hold)
            {
                held = degradeOne (samples[i], character);
                samples[i++] = held;
                k = 0;
                continue;
            }

            const int run = juce::jmin (hold - k, buffer.getNumSamples() - i);
            std::fill (samples + i, samples + i + run, held);
            i += run;
            k += run;
        }

        holdCounter[(size_t) c] = k;
        heldSample[(size_t) c] = held;
    }
}

float Degrader::degradeOne (float x, int character) const noexcept
{
    const float u = settings.drive * x;
    const float shaped = character == tape ? std::tanh (u)
                       : character == tube ? std::tanh (u + tubeBias) - settings.tanhOfBias
                                           : juce::jlimit (-1.0f, 1.0f, u);
    const float w = (shaped / settings.normaliser) * settings.blend + x * (1.0f - settings.blend);
    return std::round (w * settings.halfLevels) / settings.halfLevels;
}

void Degrader::degradeEverySample (float* samples, int numSamples, int character) const noexcept
{
    const float halfLevels = settings.halfLevels, drive = settings.drive, blend = settings.blend;
    const float normaliser = settings.normaliser, tanhOfBias = settings.tanhOfBias;
    int i = 0;

#if TARNWICK_LIBM_FOUR_LANES
    // The operations of degradeOne, in the same order and precision; the
    // four-lane tanhf and roundf give the library's bits.
    const auto shape = [character, tanhOfBias] (__m128 u) noexcept
    {
        if (character == tape) return libm::tanh4 (u);
        if (character == tube) return _mm_sub_ps (libm::tanh4 (_mm_add_ps (u, _mm_set1_ps (tubeBias))), _mm_set1_ps (tanhOfBias));
        return _mm_min_ps (_mm_max_ps (u, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
    };

    const __m128 driveLanes = _mm_set1_ps (drive), normaliserLanes = _mm_set1_ps (normaliser);
    const __m128 blendLanes = _mm_set1_ps (blend), dryLanes = _mm_set1_ps (1.0f - blend);
    const __m128 halfLevelsLanes = _mm_set1_ps (halfLevels);

    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        const __m128 shaped = _mm_div_ps (shape (_mm_mul_ps (driveLanes, x)), normaliserLanes);
        const __m128 w = _mm_add_ps (_mm_mul_ps (shaped, blendLanes), _mm_mul_ps (x, dryLanes));
        _mm_storeu_ps (samples + i, _mm_div_ps (libm::round4 (_mm_mul_ps (w, halfLevelsLanes)), halfLevelsLanes));
    }
#endif

    for (; i < numSamples; ++i)
        samples[i] = degradeOne (samples[i], character);
}
} // namespace tarnwick
