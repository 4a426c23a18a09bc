#include "Degrader.h"

#include "../Parameters.h"
#include "FastMath.h"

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

    const float halfLevels = settings.halfLevels, drive = settings.drive, blend = settings.blend;
    const float normaliser = settings.normaliser, tanhOfBias = settings.tanhOfBias;
    const int hold = settings.hold;

    auto shape = [&] (float u) noexcept
    {
        if (character == tape) return std::tanh (u);
        if (character == tube) return std::tanh (u + tubeBias) - tanhOfBias;
        return juce::jlimit (-1.0f, 1.0f, u);
    };

    const int channels = juce::jmin (buffer.getNumChannels(), (int) heldSample.size());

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
                const float x = samples[i];
                const float w = (shape (drive * x) / normaliser) * blend + x * (1.0f - blend);
                held = std::round (w * halfLevels) / halfLevels;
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
} // namespace tarnwick
