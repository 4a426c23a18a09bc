#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

/** The standalone program's transport: a tempo the user sets, with no
    position and not playing, so the repeater runs its own cycle at that
    tempo as it does under a stopped host. */
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    static constexpr double slowest = 30.0, fastest = 300.0, standard = 120.0;

    /** The tempo, limited to what the program offers; anything that is not
        a number gives the standard tempo. */
    static double usableTempo (double bpm) noexcept
    {
        return std::isfinite (bpm) ? juce::jlimit (slowest, fastest, bpm) : standard;
    }

    void setTempo (double bpm) noexcept { tempo.store (usableTempo (bpm)); }
    double getTempo() const noexcept { return tempo.load(); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (tempo.load());
        position.setIsPlaying (false);
        return position;
    }

private:
    std::atomic<double> tempo { standard };
};
