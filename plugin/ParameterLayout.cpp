/*
 * Turns the parameter definitions into the framework's objects: createLayout walks `all` in its
 * order and parameterFor picks the class by kind, so a definition added to that list needs no
 * change here.
 */
#include "ParameterLayout.h"

#include "Parameters.h"

namespace tarnwick::parameters
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> parameterFor (const Definition& d)
{
    const juce::ParameterID id { d.id, 1 };

    switch (d.kind)
    {
        case Kind::items:
            return std::make_unique<juce::AudioParameterChoice> (id, d.name, juce::StringArray (characterNames.data(), (int) characterNames.size()),
                                                                 (int) d.defaultValue);
        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue > 0.5f);
        case Kind::range:
            // Leaves the switch instead of returning, so that a kind outside the enum also ends in
            // the float parameter below.
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (id, d.name, juce::NormalisableRange<float> (d.start, d.end, d.step), d.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* definition : all)
        layout.add (parameterFor (*definition));

    return layout;
}
} // namespace tarnwick::parameters
