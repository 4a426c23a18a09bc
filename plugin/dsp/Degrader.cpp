#include "Degrader.h"

#include "Character.h"
#include "FastMath.h"
#include "LibmLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick
{
namespace
{
/** Degrades the whole groups of lanes at the start of the samples with the
    operations of Degrader::degradeOne, in the same order and precision, its
    tanhf and roundf given bit for bit by their lane forms. Returns
    how many samples it did. The settings come as a copy of their own: no
    store to the samples can alias it, so they stay in registers. */
template <typename F>
[[gnu::always_inline]] inline int degradeInLanes (float* samples, int numSamples, const Degrader::Settings s) noexcept
{
    using libm::detail::select;
    constexpr int lanes = (int) (sizeof (F) / sizeof (float));
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        F x;
        std::memcpy (&x, samples + i, sizeof (F));
        const F u = s.drive * x;
        const F shaped = s.character == tape ? libm::tanh (u)
                       : s.character == tube ? libm::tanh (u + Degrader::tubeBias) - s.tanhOfBias
                                             : select (u < -1.0f, F {} - 1.0f, select (1.0f < u, F {} + 1.0f, u));
        const F w = (shaped / s.normaliser) * s.blend + x * (1.0f - s.blend);
        const F degraded = libm::round (w * s.halfLevels) / s.halfLevels;
        std::memcpy (samples + i, &degraded, sizeof (F));
    }

    return i;
}

int degradeFourAtATime (float* samples, int numSamples, const Degrader::Settings& s) noexcept
{
    return degradeInLanes<libm::Floats4> (samples, numSamples, s);
}

#if TARNWICK_X86
[[gnu::target ("avx2")]] int degradeEightAtATime (float* samples, int numSamples, const Degrader::Settings& s) noexcept
{
    return degradeInLanes<libm::Floats8> (samples, numSamples, s);
}
#endif
} // namespace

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
    settings.tanhOfBias = character == tube ? libm::tanh (tubeBias) : 0.0f;
    settings.normaliser = character == tape ? juce::jmax (libm::tanh (settings.drive), 0.001f)
                        : character == tube ? juce::jmax (libm::tanh (settings.drive + tubeBias) - settings.tanhOfBias, 0.001f)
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
    const int numSamples = buffer.getNumSamples();
    const int step = hold + 1; // a computed sample, then `hold` copies of it
    Gathered gathered;

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        const int k = holdCounter[(size_t) c];
        const int first = juce::jmin (numSamples, juce::jmax (0, hold - k)); // where the current hold runs out
        std::fill (samples, samples + first, heldSample[(size_t) c]);

        if (first == numSamples)
        {
            holdCounter[(size_t) c] = k + numSamples;
            continue;
        }

        if (step == 1)
        {
            degradeEverySample (samples, numSamples);
        }
        else
        {
            for (int i = first; i < numSamples; i += step)
            {
                if (gathered.count == Gathered::capacity)
                    degradeGathered (gathered);

                gathered.add (samples + i, juce::jmin (step, numSamples - i));
            }
        }

        holdCounter[(size_t) c] = (numSamples - 1 - first) % step;
    }

    degradeGathered (gathered);

    // The last sample of a channel that computed one is its held value.
    for (int c = 0; c < channels; ++c)
        if (holdCounter[(size_t) c] < numSamples)
            heldSample[(size_t) c] = buffer.getSample (c, numSamples - 1);
}

void Degrader::degradeGathered (Gathered& gathered) const noexcept
{
    // One call over whole groups: the groups' long chains of divisions then
    // overlap, where a group left alone in a call of its own waits on each.
    const int group = fastmath::lanesInUse == fastmath::Lanes::one ? 1 : widestGroup;
    const int padded = (gathered.count + group - 1) / group * group;
    std::fill (gathered.values + gathered.count, gathered.values + padded, 0.0f);
    degradeEverySample (gathered.values, padded);

    for (int j = 0; j < gathered.count; ++j)
        fastmath::fillShortRun (gathered.destinations[j], gathered.runs[j], gathered.values[j]);

    gathered.count = 0;
}

float Degrader::degradeOne (float x) const noexcept
{
    const float u = settings.drive * x;
    const float shaped = settings.character == tape ? libm::tanh (u)
                       : settings.character == tube ? libm::tanh (u + tubeBias) - settings.tanhOfBias
                                           : juce::jlimit (-1.0f, 1.0f, u);
    const float w = (shaped / settings.normaliser) * settings.blend + x * (1.0f - settings.blend);
    return std::round (w * settings.halfLevels) / settings.halfLevels;
}

void Degrader::degradeEverySample (float* samples, int numSamples) const noexcept
{
    using fastmath::Lanes;
    int i = 0;

    if (fastmath::lanesInUse == Lanes::one)
    {
        for (; i < numSamples; ++i)
            samples[i] = degradeOne (samples[i]);

        return;
    }

#if TARNWICK_X86
    if (fastmath::lanesInUse == Lanes::eight)
    {
        i = degradeEightAtATime (samples, numSamples, settings);

        // Three or more tangents left over cost less as one more group of
        // eight, padded, than as library calls or a group of four.
        if (numSamples - i >= 3 && settings.character != digital)
        {
            float group[widestGroup] {};
            std::copy (samples + i, samples + numSamples, group);
            degradeEightAtATime (group, widestGroup, settings);
            std::copy (group, group + (numSamples - i), samples + i);
            return;
        }
    }

#endif

    i += degradeFourAtATime (samples + i, numSamples - i, settings);

    for (; i < numSamples; ++i)
        samples[i] = degradeOne (samples[i]);
}
} // namespace tarnwick
