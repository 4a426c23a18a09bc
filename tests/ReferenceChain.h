/*
 * Computes the expected output for a buffer, given the settings and the host's transport. Each
 * call cleans the input, keeps a dry copy, and then runs slice repeat, degrade, low-pass, width,
 * mix and clipper in that order over the whole buffer. Captured audio, positions, freeze state,
 * held samples and filter memory carry over from call to call, so one instance must be given a
 * stream's blocks in sequence. The play head at the end reports the same transport values to a
 * processor, so that both sides can work from one set.
 */
#pragma once

// The whole signal chain written out plainly, one stage after the other, one
// channel at a time, straight from its definition; the plug-in, however it is
// optimised, must give the same samples.

#include "TestHelpers.h"
#include "dsp/LibmLanes.h"

#include <vector>

namespace tarnwick::test
{
/** The tanhf the design names is the C library's; the plug-in computes
    glibc 2.36's on every machine, through a transcription that the
    exhaustive test holds to that library's results for every float. The
    reference uses the same, so that it means the same on any C library. */
inline float glibc236Tanhf (float x) { return tarnwick::libm::tanh (x); }

struct Settings
{
    // Values in the parameters' own units: mix and width in percent, vibe cut to a whole number,
    // freeze on above 0.5.
    float ruin, vibe, mix, width, freeze;
};

struct HostTime
{
    // When false, the chain uses 120 BPM, position 0 and a stopped transport, whatever the other
    // fields hold.
    bool hasPlayHead;
    double bpm, ppq;
    bool playing;
};

class ReferenceChain
{
public:
    ReferenceChain (double rate, int channels) : sampleRate (rate), numChannels (channels)
    {
        // Room for four seconds, 192000 samples at 48 kHz, and never less than one sample.
        captureLength = std::max (1, (int) (rate * 4.0));
        capture.assign ((size_t) channels, std::vector<float> ((size_t) captureLength, 0.0f));
        // Five milliseconds, or 240 samples at 48 kHz.
        fade = (float) (0.005 * rate);
        held.assign ((size_t) channels, 0.0f);
        counter.assign ((size_t) channels, 0);
        filter.prepare ({ rate, 512, (juce::uint32) channels });
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setCutoffFrequency (cutoff (0.0f));
    }

    void process (juce::AudioBuffer<float>& buffer, Settings s, HostTime t)
    {
        const double bpm = t.hasPlayHead && std::isfinite (t.bpm) ? t.bpm : 120.0;
        const double ppq = t.hasPlayHead && std::isfinite (t.ppq) ? t.ppq : 0.0;
        const bool playing = t.hasPlayHead && t.playing;

        // Written as a negated comparison because every comparison with NaN is false; this way NaN
        // is zeroed along with infinities and oversized values.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! (std::abs (buffer.getSample (c, i)) <= 1.0e30f))
                    buffer.setSample (c, i, 0.0f);

        // Taken after the cleaning, so a bad sample cannot come back through the dry part of the
        // mix.
        juce::AudioBuffer<float> dry;
        dry.makeCopyOf (buffer);

        // Below 0.1 the stage is skipped altogether, so its position, capture and freeze state
        // stand still until it runs again.
        if (s.ruin >= 0.1f)
            repeat (buffer, s.ruin, s.freeze > 0.5f, bpm, ppq, playing);

        if (s.ruin > 0.0001f)
            degrade (buffer, s.ruin, (int) s.vibe);

        // The filter runs at every setting, even at ruin 0, so its memory follows the signal
        // without a gap.
        filter.setCutoffFrequency (cutoff (s.ruin));
        juce::dsp::AudioBlock<float> block (buffer);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));

        const float width = s.width * 0.01f, mix = s.mix * 0.01f;

        // The channel count in the condition makes the loop empty for mono, which has no side to
        // scale.
        for (int i = 0; i < buffer.getNumSamples() && numChannels == 2; ++i)
        {
            const float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * width;
            buffer.setSample (0, i, mid + side);
            buffer.setSample (1, i, mid - side);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float y = buffer.getSample (c, i) * mix + dry.getSample (c, i) * (1.0f - mix);
                buffer.setSample (c, i, clipped (y));
            }
        }
    }

private:
    float cutoff (float ruin) const
    {
        // Falls from 20000 Hz at ruin 0 to 20000 * 0.15 = 3000 Hz at ruin 1. The cap of 0.49 times
        // the rate keeps it below half the sample rate: at 32 kHz it is 15680 Hz.
        const float law = juce::jlimit (200.0f, 20000.0f, 20000.0f * std::pow (0.15f, ruin));
        return (float) std::min ((double) law, 0.49 * sampleRate);
    }

    // Gain of sample k in a slice: a straight ramp up, a flat middle and a ramp down. In a slice
    // too short for two full fades each ramp takes half, so a length of 4 gives 0, 0.5, 1, 0.5
    // when the fade is at least 2 samples.
    float window (int k, int length) const
    {
        const float fk = (float) k, fl = (float) length;
        const float in = std::min (fl * 0.5f, fade), out = std::min (fl * 0.5f, fade);
        float g = 1.0f;

        if (fk < in)
            g = fk / std::max (in, 1.0f);
        else if (fk > fl - out)
            g = (fl - fk) / std::max (out, 1.0f);

        return juce::jlimit (0.0f, 1.0f, g);
    }

    // Each cycle starts with one slice of live input, which is recorded as it passes, and fills
    // the rest with repeats of it. A freeze loops one slice and ignores the input.
    void repeat (juce::AudioBuffer<float>& buffer, float ruin, bool freezeOn, double bpm, double ppq, bool playing)
    {
        const double divisions[] { 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
        // Ruin from 0.1 to 1 is cut into seven equal steps: 0.5 gives 0.4 / 0.9 * 7 = 3.11, so
        // index 3 and a quarter beat. Ruin 1 would give 7, which the limit brings back to 6.
        const double beats = divisions[juce::jlimit (0, 6, (int) std::floor ((ruin - 0.1f) / 0.9f * 7.0f))];
        const double secondsPerBeat = bpm > 0.0 ? 60.0 / bpm : 0.5;
        const double rawSlice = beats * secondsPerBeat * sampleRate;
        // A quarter beat at 120 BPM and 48 kHz is 6000 samples. A very slow tempo is limited to
        // the capture length before the cast, as a double too large for an int must not be
        // converted.
        const int slice = std::min (captureLength, rawSlice < 4 ? 4 : (int) std::min ((double) captureLength, rawSlice));
        // A cycle is at least one beat, so a quarter-beat slice is heard live once and repeated
        // three times. For slices of one or two beats the cycle equals the slice and nothing
        // repeats.
        const double cycleBeats = std::max (beats, 1.0);
        const double rawCycle = cycleBeats * secondsPerBeat * sampleRate;
        const double cycle = rawCycle < slice ? slice : std::min ((double) captureLength, rawCycle);

        if (playing)
        {
            // While the host plays, its position sets the cycle anew in every block; when stopped,
            // the counter simply runs on. fmod keeps the sign, so -0.25 in a one-beat cycle
            // becomes 0.75.
            double phase = std::fmod (ppq, cycleBeats);
            if (phase < 0.0)
                phase += cycleBeats;
            const double position = secondsPerBeat * phase * sampleRate;
            // The limit of 2^30 keeps the later cast to int in range.
            repeatPosition = position <= (double) (1 << 30) ? position : (double) (1 << 30);
        }

        // Only the change from off to on arms a freeze, so holding it does not capture again.
        // Letting go drops the frozen slice.
        if (freezeOn && ! freezeWasOn)
            armed = true;
        if (! freezeOn)
        {
            armed = false;
            frozenLength = 0;
        }
        freezeWasOn = freezeOn;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Waits until a full slice has been recorded, or the loop would play samples never
            // captured. The length is fixed here, so later changes of ruin or tempo do not alter a
            // running freeze.
            if (armed && recorded >= slice)
            {
                frozenLength = slice;
                freezePosition = 0.0;
                armed = false;
            }

            if (freezeOn && frozenLength >= 1)
            {
                const int k = (int) freezePosition % frozenLength;
                for (int c = 0; c < numChannels; ++c)
                    buffer.setSample (c, i, capture[(size_t) c][(size_t) k] * window (k, frozenLength));
                freezePosition += 1.0;
                if (freezePosition >= frozenLength)
                    freezePosition -= frozenLength;
                // Skips recording and the position step, so a frozen loop leaves the captured
                // audio intact.
                continue;
            }

            const int p = (int) repeatPosition, k = p % slice;

            for (int c = 0; c < numChannels; ++c)
            {
                if (p < slice)
                {
                    // Stored without the window, which is applied at playback; otherwise repeats
                    // would be faded twice.
                    capture[(size_t) c][(size_t) k] = buffer.getSample (c, i);
                    buffer.setSample (c, i, buffer.getSample (c, i) * window (k, slice));
                }
                else
                {
                    buffer.setSample (c, i, capture[(size_t) c][(size_t) k] * window (k, slice));
                }
            }

            // Only ever grows: it marks how far the capture has been filled so far.
            if (p < slice)
                recorded = std::max (recorded, k + 1);

            repeatPosition += 1.0;
            if (repeatPosition >= cycle)
                repeatPosition -= cycle;
        }
    }

    void degrade (juce::AudioBuffer<float>& buffer, float amount, int vibe)
    {
        const float slope = vibe == 0 ? -9.0f : vibe == 1 ? -10.0f : -12.0f;
        const float maxHold = vibe == 0 ? 16.0f : vibe == 1 ? 24.0f : 48.0f;
        const float driveSlope = vibe == 0 ? 6.0f : vibe == 1 ? 10.0f : 16.0f;
        // Half the number of steps across -1 to 1, so rounding works in units of 1 / halfLevels.
        // For vibe 2 at amount 1 that is 2^4 / 2 = 8, or steps of 0.125.
        const float halfLevels = std::exp2 (slope * amount + 16.0f) * 0.5f;
        const int hold = (int) (maxHold * amount);
        const float drive = driveSlope * amount + 1.0f;
        const float blend = juce::jlimit (0.0f, 1.0f, 1.2f * amount);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // A new sample is taken every hold + 1 samples: with a hold of 8, one is taken and
                // repeated eight times. The >= also catches a counter that is already past a hold
                // that has just become shorter.
                if (counter[(size_t) c] >= hold)
                {
                    const float x = buffer.getSample (c, i);
                    float shaped;

                    // Dividing by the curve's value at full scale maps an input of 1 to 1 at any
                    // drive. For vibe 1 the 0.2 offset bends the two halves differently, and
                    // subtracting its tanh keeps silence at zero.
                    if (vibe == 0)
                        shaped = glibc236Tanhf (drive * x) / std::max (glibc236Tanhf (drive), 0.001f);
                    else if (vibe == 1)
                        shaped = (glibc236Tanhf (drive * x + 0.2f) - glibc236Tanhf (0.2f))
                               / std::max (glibc236Tanhf (drive + 0.2f) - glibc236Tanhf (0.2f), 0.001f);
                    else
                        shaped = juce::jlimit (-1.0f, 1.0f, drive * x);

                    // The shaped part reaches its full share at an amount of about 0.83, where 1.2
                    // * amount passes 1.
                    const float w = shaped * blend + x * (1.0f - blend);
                    held[(size_t) c] = std::round (w * halfLevels) / halfLevels;
                    counter[(size_t) c] = 0;
                }
                else
                {
                    ++counter[(size_t) c];
                }

                buffer.setSample (c, i, held[(size_t) c]);
            }
        }
    }

    double sampleRate;
    int numChannels, captureLength;
    std::vector<std::vector<float>> capture;
    float fade;
    double repeatPosition = 0.0, freezePosition = 0.0;
    // A frozen length of 0 means that no slice is frozen.
    int frozenLength = 0, recorded = 0;
    // Armed means that a freeze has been asked for but still waits for enough recorded audio.
    bool freezeWasOn = false, armed = false;
    std::vector<float> held;
    std::vector<int> counter;
    juce::dsp::StateVariableTPTFilter<float> filter;
};

struct HostPlayHead : juce::AudioPlayHead
{
    HostTime time;

    // Reports the values as they are, non-finite ones included, and does not look at hasPlayHead;
    // leaving the play head off the processor is up to the caller.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (time.bpm);
        info.setPpqPosition (time.ppq);
        info.setIsPlaying (time.playing);
        return info;
    }
};
} // namespace tarnwick::test
