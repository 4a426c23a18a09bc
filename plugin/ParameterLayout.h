#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick::parameters
{
/** The five parameters as the framework's parameter objects, made from their
    definitions. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace tarnwick::parameters
