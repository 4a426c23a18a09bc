/*
 * Builds the loop sample by sample from the elapsed time. Decaying tones and noise bursts are
 * summed, limited and written to the channels. The bursts share one fixed-seed generator, so
 * changing the order or number of draws changes the noise that follows.
 */
#include "TestSignal.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double beatSeconds = 0.5; // 120 bpm

double kick (double t)
{
    // This is the integral of a pitch of 45 + 60 * exp (-t / 0.03) Hz, so the sweep falls smoothly
    // from 105 Hz towards 45 Hz.
    const double phase = twoPi * (45.0 * t + 60.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
    return 0.8 * std::exp (-t / 0.18) * std::sin (phase);
}

double noiseBurst (double t, double decay, juce::Random& random)
{
    return std::exp (-t / decay) * (random.nextDouble() * 2.0 - 1.0);
}

double bass (double seconds)
{
    static constexpr double notes[] { 55.0, 55.0, 65.41, 49.0 };
    // A bar lasts 2 s: at 5 s the index is 2, which picks 65.41 Hz.
    const int bar = (int) (seconds / (4.0 * beatSeconds));
    const double frequency = notes[bar % 4];
    const double saw = 2.0 * std::fmod (seconds * frequency, 1.0) - 1.0;
    return 0.18 * saw;
}
} // namespace

juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds, int numChannels)
{
    const int length = juce::jmax (0, (int) (seconds * sampleRate));
    juce::AudioBuffer<float> signal (numChannels, length);
    juce::Random random (20261212);

    for (int i = 0; i < length; ++i)
    {
        const double now = i / sampleRate;
        const double inBeat = std::fmod (now, beatSeconds);
        const double inEighth = std::fmod (now, beatSeconds * 0.5);
        const int beat = (int) (now / beatSeconds);

        const double drums = kick (inBeat) + (beat % 2 == 1 ? 0.35 * noiseBurst (inBeat, 0.09, random) : 0.0);
        const double hats = 0.12 * noiseBurst (inEighth, 0.015, random);
        const double low = bass (now);

        // The two hat weights average 1, so the mono mix keeps the hats' level unless a side is
        // limited.
        const double left = juce::jlimit (-0.89, 0.89, drums + low + hats * 1.4);
        const double right = juce::jlimit (-0.89, 0.89, drums + low + hats * 0.6);

        for (int c = 0; c < numChannels; ++c)
            signal.setSample (c, i, (float) (c == 1 ? right : (numChannels == 1 ? 0.5 * (left + right) : left)));
    }

    return signal;
}
} // namespace tarnwick
