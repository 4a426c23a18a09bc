/*
 * Declares the plug-in's window, which owns its controls, their look and the links to the
 * processor's parameters. Members are destroyed in reverse order, so the declaration order below
 * matters.
 */
#pragma once

#include "../PluginProcessor.h"
#include "X11HostKeyboard.h"
#include "VelloranLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
class TarnwickAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarnwickAudioProcessorEditor (TarnwickAudioProcessor&);
    ~TarnwickAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void configureSlider (juce::Slider&, const juce::String& suffix, int decimalPlaces);
    void bindCharacterButtons (juce::RangedAudioParameter& vibe);
    void showCharacter (float vibeValue);

    // Comes first because hostKeyboard's initialiser reads it.
    TarnwickAudioProcessor& audioProcessor;
    VelloranLookAndFeel customLookAndFeel;

    juce::Label titleLabel, vendorLabel, ruinLabel, vibeLabel, mixLabel, widthLabel;
    juce::Slider ruinSlider, mixSlider, widthSlider;
    juce::ToggleButton tapeButton, tubeButton, digitalButton, freezeButton;

    // Declared after the controls, so that each attachment is destroyed, and stops listening,
    // while its control still exists.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> ruinAttachment, mixAttachment, widthAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;
    std::unique_ptr<juce::ParameterAttachment> vibeAttachment;

    // In the standalone app the flag is false, and the helper leaves window focus and key
    // selection alone.
    X11HostKeyboard hostKeyboard { *this, audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessorEditor)
};
