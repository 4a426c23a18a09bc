/*
 * Turns a broken rule into a crash that a fuzzer can record, stopping at the first bad value.
 * Conditions are written as "not inside the range" because comparisons with NaN are false, so a
 * test for too low or too high would let NaN through. An empty buffer or parameter list passes.
 */
#pragma once

#include "PluginProcessor.h"
#include "Vst3Plugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::fuzz
{
[[noreturn]] inline void fail (const char* what, double value)
{
    std::fprintf (stderr, "fuzz check failed: %s (%g)\n", what, value);
    std::abort();
}

inline void requireParametersInRange (TarnwickAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();

        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("normalised parameter value outside 0 ... 1", normalised);

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The raw value is held against the parameter's own range, ends included. Its ID must
            // be known to apvts, or the lookup gives a null pointer.
            const float raw = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();

            if (! (raw >= range.start && raw <= range.end))
                fail ("raw parameter value outside its range", raw);
        }
    }
}

/** What a host sees of the built VST3's parameters: every normalised value
    finite and inside 0 ... 1. */
inline void requireHostValuesInRange (tarnwick::vst3::ConnectedPlugin& plugin)
{
    for (Steinberg::int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info;
        plugin.controller->getParameterInfo (i, info);
        const auto value = plugin.controller->getParamNormalized (info.id);

        if (! (value >= 0.0 && value <= 1.0))
            fail ("the host sees a normalised value outside 0 ... 1", value);
    }
}

// The limit is a float like the samples: 0.99f lies slightly above the double 0.99, which would
// reject a sample sitting exactly on the ceiling.
inline void requireCleanOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (buffer.getSample (c, i)) <= 0.99f))
                fail ("output sample not finite or above 0.99", buffer.getSample (c, i));
}
} // namespace tarnwick::fuzz
