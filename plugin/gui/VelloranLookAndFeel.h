#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
