/*
 * Declares the plug-in's window and the look-and-feel object that draws its widgets. The editor
 * keeps a reference to the processor and ties its sliders and buttons to parameters through
 * attachment objects, which carry changes both ways between widget and parameter. Member order
 * matters here, because destruction runs from the last member back to the first.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Draws TARNWICK's knobs and tick boxes, and every label in one monospaced
    font. Everything else comes from LookAndFeel_V4. */
class VelloranLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelloranLookAndFeel();

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The one font of the window: 13-point plain monospaced. */
    static juce::Font labelFont();
};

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

    TarnwickAudioProcessor& audioProcessor;
    // Declared ahead of the widgets, so it is destroyed after them: a component does not own the
    // look-and-feel it is given.
    VelloranLookAndFeel customLookAndFeel;

    juce::Label titleLabel, vendorLabel, ruinLabel, vibeLabel, mixLabel, widthLabel;
    juce::Slider ruinSlider, mixSlider, widthSlider;
    juce::ToggleButton tapeButton, tubeButton, digitalButton, freezeButton;

    // Attachments stay below the widgets they listen to. Each one then lets go of its slider or
    // button while that still exists.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> ruinAttachment, mixAttachment, widthAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;
    // ButtonAttachment ties one button to one parameter, but this parameter is spread over several
    // buttons, so it takes the general attachment.
    std::unique_ptr<juce::ParameterAttachment> vibeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessorEditor)
};
