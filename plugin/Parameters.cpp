#include "Parameters.h"

#include <cmath>

namespace tarnwick::parameters
{
int characterOf (float vibeValue) noexcept
{
    // A NaN is what the parameter itself snaps to its first item; bounding
    // the rest keeps the cast to int defined and selects the same character.
    if (std::isnan (vibeValue))
        return tape;

    return (int) juce::jlimit ((float) tape, (float) digital, vibeValue);
}

namespace
{
juce::ParameterID idOf (const Definition& definition) { return { definition.id, 1 }; }

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const Definition& d)
{
    return std::make_unique<juce::AudioParameterFloat> (idOf (d), d.name, juce::NormalisableRange<float> (d.start, d.end, d.step),
                                                        d.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter (ruin));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (vibe), vibe.name,
                                                              juce::StringArray (characterNames.data(), (int) characterNames.size()),
                                                              (int) vibe.defaultValue));
    layout.add (floatParameter (mix));
    layout.add (floatParameter (width));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (freeze), freeze.name, freeze.defaultValue > 0.5f));
    return layout;
}
} // namespace tarnwick::parameters
