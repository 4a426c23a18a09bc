/*
 * Paints rotary knobs and tick boxes from the shared palette and supplies the one font for labels
 * and combo boxes. JUCE calls the overrides whenever a component using this look is drawn. The
 * knob's arcs and pointer use the same angles, in radians clockwise from the top, so the pointer
 * lines up with the end of the value arc.
 */
#include "VelloranLookAndFeel.h"

#include "Colours.h"

#include <cmath>

namespace
{
namespace colours = tarnwick::colours;

// Screen y grows downwards, hence the minus on the cosine. From centre (50, 50) at distance 10,
// angle 0 gives (50, 40) and a quarter turn gives (60, 50).
juce::Point<float> pointAt (juce::Point<float> centre, float distance, float angle)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path path;
    // The final true starts a new sub-path at the arc's first point; without it the path would
    // open with a line from the origin.
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return path;
}
} // namespace

VelloranLookAndFeel::VelloranLookAndFeel()
{
    // These are defaults: a colour set on a component itself takes precedence.
    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::Slider::textBoxTextColourId, colours::textBoxText);
    setColour (juce::Slider::textBoxBackgroundColourId, colours::textBoxBackground);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ToggleButton::textColourId, colours::text);
}

juce::Font VelloranLookAndFeel::labelFont()
{
   #if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 introduced FontOptions; earlier majors only have the direct constructor.
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
   #else
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain);
   #endif
}

juce::Font VelloranLookAndFeel::getComboBoxFont (juce::ComboBox&) { return labelFont(); }
// The label's own font is not consulted, so setFont() on a label has no visible effect under this
// look.
juce::Font VelloranLookAndFeel::getLabelFont (juce::Label&) { return labelFont(); }

void VelloranLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float innerWidth = (float) juce::jmax (0, width - 12);
    const float innerHeight = (float) juce::jmax (0, height - 12);
    const float radius = juce::jmin (innerWidth, innerHeight) / 2.0f - 4.0f;
    const juce::Point<float> centre ((float) x + 6.0f + innerWidth / 2.0f, (float) y + 6.0f + innerHeight / 2.0f);
    // The arc lies outside the body but within the area. For 150 by 118, radius is 106 / 2 - 4 =
    // 49 and the arc's 55; with half its stroke it reaches 56.5 of the 59 available.
    const float arcRadius = radius + 6.0f;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (colours::knobTrack);
    g.strokePath (arc (centre, arcRadius, rotaryStartAngle, rotaryEndAngle), stroke);

    // sliderPos is the 0 to 1 share of the travel: between 1.2 pi and 2.8 pi, 0.5 gives 2 pi,
    // straight up.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (sliderPos > 0.001f)
    {
        g.setColour (colours::knobValue);
        g.strokePath (arc (centre, arcRadius, rotaryStartAngle, angle), stroke);
    }

    const juce::Rectangle<float> body (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    g.setGradientFill (juce::ColourGradient (colours::knobBodyTop, centre.x, centre.y - radius,
                                             colours::knobBodyBottom, centre.x, centre.y + radius, false));
    g.fillEllipse (body);

    g.setColour (colours::knobOutline);
    g.drawEllipse (body, 1.5f);

    g.setColour (colours::knobValue);
    g.drawLine ({ pointAt (centre, 0.3f * radius, angle), pointAt (centre, 0.86f * radius, angle) }, 2.4f);
}

void VelloranLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                       bool ticked, bool, bool, bool)
{
    g.setColour (ticked ? colours::tickBoxTicked : colours::tickBoxUnticked);
    // The stroke spreads 0.8 to each side of its path, so the inset of 1 keeps it inside the box.
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 3.0f, 1.6f);

    if (! ticked)
        return;

    // The mark is an X, inset by 0.3 of the width on every side.
    const float inset = 0.3f * w;
    // In a box 20 by 20 the inset is 6 and the X spans 8 each way. If the height is under 0.6 of
    // the width, bottom equals top and the X flattens to a line.
    const float left = x + inset, top = y + inset;
    const float right = left + juce::jmax (0.0f, w - 2.0f * inset);
    const float bottom = top + juce::jmax (0.0f, h - 2.0f * inset);

    g.setColour (colours::knobValue);
    g.drawLine (left, top, right, bottom, 1.8f);
    g.drawLine (left, bottom, right, top, 1.8f);
}
