/*
 * Draws the plug-in's window and ties its controls to the processor's parameters. The constructor
 * sets up labels, knobs and buttons and attaches them to the parameters in apvts; the framework's
 * attachments then carry changes both ways. VIBE is the exception, as its three buttons share one
 * parameter: bindCharacterButtons writes their clicks and showCharacter ticks the right one. The
 * constructor sets the size last, which makes the framework call resized, so the children are
 * ready when they are placed.
 */
#include "PluginEditor.h"

#include <cmath>

namespace
{
namespace colours
{
const juce::Colour background { 0xff1a222e };
const juce::Colour header { 0xff5f8b86 };
const juce::Colour headerText { 0xff16202b };
const juce::Colour text { 0xffd8dde2 };
const juce::Colour textBoxText { 0xffccd4db };
const juce::Colour textBoxBackground { 0xff2b3643 };

const juce::Colour knobTrack { 0xff38424f };
const juce::Colour knobValue { 0xffe9e5d9 }; // value arc, pointer and the tick box's X
const juce::Colour knobBodyTop { 0xff3a4655 };
const juce::Colour knobBodyBottom { 0xff29323f };
const juce::Colour knobOutline { 0xff141b24 };
const juce::Colour tickBoxTicked { 0xff5f8b86 };
const juce::Colour tickBoxUnticked { 0xff3c4a58 };
} // namespace colours

// Sibling buttons with the same non-zero group number untick each other; zero would mean no group.
constexpr int characterRadioGroup = 1001;

// Angles run clockwise from twelve o'clock, as the framework's arcs take them, while y grows
// downwards: at distance 10, angle 0 lies 10 above the centre and a quarter turn lies 10 to its
// right.
juce::Point<float> pointAt (juce::Point<float> centre, float distance, float angle)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path path;
    // The final true starts a new sub-path at `from`; without it a line would lead to the arc from
    // the origin.
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return path;
}
} // namespace

//==============================================================================
VelloranLookAndFeel::VelloranLookAndFeel()
{
    // These are defaults for components that set no colour of their own; a colour set on a
    // component wins over them.
    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::Slider::textBoxTextColourId, colours::textBoxText);
    setColour (juce::Slider::textBoxBackgroundColourId, colours::textBoxBackground);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ToggleButton::textColourId, colours::text);
}

// FontOptions exists only from JUCE 8 on, so the preprocessor has to choose between the two
// constructors.
juce::Font VelloranLookAndFeel::labelFont()
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
   #else
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain);
   #endif
}

juce::Font VelloranLookAndFeel::getComboBoxFont (juce::ComboBox&) { return labelFont(); }
juce::Font VelloranLookAndFeel::getLabelFont (juce::Label&) { return labelFont(); }

void VelloranLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float innerWidth = (float) juce::jmax (0, width - 12);
    const float innerHeight = (float) juce::jmax (0, height - 12);
    // The margins leave room for the arc, which runs 6 outside the body. In a 104 by 104 area the
    // body's radius is 92 / 2 - 4 = 42 and the arc's 48; half the stroke brings that to 49.5,
    // inside the 52 from centre to edge.
    const float radius = juce::jmin (innerWidth, innerHeight) / 2.0f - 4.0f;
    const juce::Point<float> centre ((float) x + 6.0f + innerWidth / 2.0f, (float) y + 6.0f + innerHeight / 2.0f);
    const float arcRadius = radius + 6.0f;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (colours::knobTrack);
    g.strokePath (arc (centre, arcRadius, rotaryStartAngle, rotaryEndAngle), stroke);

    // sliderPos is the value's place in the range, 0 to 1, so 0.5 points halfway between the two
    // end angles. The value arc ends at this angle and the pointer follows it.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // An arc of almost no length would show only its round caps, as a dot at the start of the
    // track.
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
    // The outline is 1.6 wide and reaches 0.8 beyond its path, so moving the path in by 1 keeps it
    // within the box.
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 3.0f, 1.6f);

    if (! ticked)
        return;

    // The mark is an X, inset by 0.3 of the width on every side.
    const float inset = 0.3f * w;
    const float left = x + inset, top = y + inset;
    // In a box 20 wide the inset is 6, so the mark runs from x + 6 to x + 14. In a box too small
    // for that, jmax keeps the size from going negative.
    const float right = left + juce::jmax (0.0f, w - 2.0f * inset);
    const float bottom = top + juce::jmax (0.0f, h - 2.0f * inset);

    g.setColour (colours::knobValue);
    g.drawLine (left, top, right, bottom, 1.8f);
    g.drawLine (left, bottom, right, top, 1.8f);
}

//==============================================================================
TarnwickAudioProcessorEditor::TarnwickAudioProcessorEditor (TarnwickAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    setLookAndFeel (&customLookAndFeel);

    for (auto [label, text, justification] : { std::tuple { &titleLabel, "TARNWICK", juce::Justification::centredLeft },
                                                std::tuple { &vendorLabel, "ZOBRA", juce::Justification::centredRight } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, colours::headerText);
        label->setJustificationType (justification);
        // Without a border the header text starts and ends exactly at the bounds that resized
        // gives.
        label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (*label);
    }

    for (auto [label, text] : { std::pair { &ruinLabel, "RUIN" }, std::pair { &vibeLabel, "VIBE" },
                                std::pair { &mixLabel, "MIX" }, std::pair { &widthLabel, "WIDTH" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, colours::text);
        // Only vibeLabel keeps this justification, as placeKnob centres the other three captions
        // in resized.
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    configureSlider (ruinSlider, {}, 2);
    configureSlider (mixSlider, " %", 0);
    configureSlider (widthSlider, " %", 0);

    auto& apvts = audioProcessor.apvts;
    // An attachment takes the slider's range and value from the parameter, which is why
    // configureSlider sets neither. It also listens to the slider, so it has to be destroyed
    // before the slider is.
    ruinAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, "RUIN", ruinSlider);
    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, "MIX", mixSlider);
    widthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, "WIDTH", widthSlider);

    for (auto* button : { &tapeButton, &tubeButton, &digitalButton })
    {
        button->setRadioGroupId (characterRadioGroup);
        button->setColour (juce::ToggleButton::textColourId, colours::text);
        addAndMakeVisible (*button);
    }

    tapeButton.setButtonText ("Tape");
    tubeButton.setButtonText ("Tube");
    digitalButton.setButtonText ("Digital");

    // Without such a parameter the buttons get no click handler, so vibeAttachment is not used
    // while it is null.
    if (auto* vibe = apvts.getParameter ("VIBE"))
        bindCharacterButtons (*vibe);

    freezeButton.setButtonText ("Freeze");
    freezeButton.setColour (juce::ToggleButton::textColourId, colours::text);
    addAndMakeVisible (freezeButton);
    freezeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, "FREEZE", freezeButton);

    setSize (460, 440);
}

TarnwickAudioProcessorEditor::~TarnwickAudioProcessorEditor()
{
    // The component holds only a pointer to the look-and-feel, so it is cleared before that object
    // can be destroyed.
    setLookAndFeel (nullptr);
}

void TarnwickAudioProcessorEditor::configureSlider (juce::Slider& slider, const juce::String& suffix, int decimalPlaces)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
    slider.setNumDecimalPlacesToDisplay (decimalPlaces);

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);

    // Set on the slider itself, these override the same entries in VelloranLookAndFeel; a
    // different colour there alone would not show on the knobs.
    slider.setColour (juce::Slider::textBoxTextColourId, colours::textBoxText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, colours::textBoxBackground);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

// VIBE shows as three tick boxes in one radio group. Clicking an unticked one
// first unticks the ticked one and runs its handler, which finds its button
// unticked and writes nothing; then the clicked one writes its index.
void TarnwickAudioProcessorEditor::bindCharacterButtons (juce::RangedAudioParameter& vibe)
{
    // The callback gets the parameter's plain value (0 to 2), not the normalised one. The nullptr
    // means no undo manager, so clicks enter no undo history.
    vibeAttachment = std::make_unique<juce::ParameterAttachment> (vibe, [this] (float value) { showCharacter (value); },
                                                                  nullptr);

    const auto writeWhenTicked = [this] (juce::ToggleButton& button, float index)
    {
        // The handler outlives this call, so index is copied, while button refers to the member
        // that holds the handler.
        button.onClick = [this, &button, index]
        {
            if (button.getToggleState())
                vibeAttachment->setValueAsCompleteGesture (index);
        };
    };

    // The numbers have to follow the order of characterNames, since the parameter stores the
    // item's index.
    writeWhenTicked (tapeButton, 0.0f);
    writeWhenTicked (tubeButton, 1.0f);
    writeWhenTicked (digitalButton, 2.0f);

    // Calls showCharacter with the current value; otherwise no box would be ticked until the
    // parameter next changed.
    vibeAttachment->sendInitialUpdate();
}

void TarnwickAudioProcessorEditor::showCharacter (float vibeValue)
{
    const int index = Degrader::characterOf (vibeValue);
    // Without a notification no click handler runs, so a value that came from the host is not
    // written back to it.
    tapeButton.setToggleState (index == Degrader::tape, juce::dontSendNotification);
    tubeButton.setToggleState (index == Degrader::tube, juce::dontSendNotification);
    // Digital takes every index that is neither of the other two, so the group is never left
    // without a tick.
    digitalButton.setToggleState (index != Degrader::tape && index != Degrader::tube, juce::dontSendNotification);
}

//==============================================================================
void TarnwickAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    g.setColour (colours::header);
    // The band's height repeats headerHeight in resized; the two have to change together.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) juce::jmin (getHeight(), 44)));
}

void TarnwickAudioProcessorEditor::resized()
{
    const int headerHeight = juce::jmin (getHeight(), 44);
    const int innerWidth = juce::jmax (0, getWidth() - 32);
    // Two thirds go to the title and the rest to the vendor, rounding included: at 460 wide, 428
    // splits into 285 and 143.
    const int titleWidth = (2 * innerWidth) / 3;
    const int headerInnerHeight = juce::jmax (0, headerHeight - 12);

    titleLabel.setBounds (16, 6, titleWidth, headerInnerHeight);
    vendorLabel.setBounds (16 + titleWidth, 6, innerWidth - titleWidth, headerInnerHeight);

    // At 440 high the body gets 372, and the rows and gaps below use 156 + 6 + 128 + 8 + 28 + 10 +
    // 28 = 364. In a lower window removeFromTop hands out only what is left, so the last rows
    // shrink first.
    juce::Rectangle<int> body (16, headerHeight + 12, innerWidth, juce::jmax (0, getHeight() - headerHeight - 24));

    // A caption over a knob of fixed width, centred across its column even
    // where the column is narrower than the knob.
    const auto placeKnob = [] (juce::Rectangle<int> column, juce::Label& caption, juce::Slider& knob, int knobWidth)
    {
        // Cuts the caption's strip off the column, which is a copy, so that getY and getHeight
        // below describe what remains for the knob.
        caption.setBounds (column.removeFromTop (20));
        caption.setJustificationType (juce::Justification::centred);
        knob.setBounds (column.getX() + (column.getWidth() - knobWidth) / 2, column.getY(), knobWidth, column.getHeight());
    };

    placeKnob (body.removeFromTop (156), ruinLabel, ruinSlider, 150);
    body.removeFromTop (6);

    auto knobRow = body.removeFromTop (128);
    placeKnob (knobRow.removeFromLeft (innerWidth / 2), mixLabel, mixSlider, 104);
    placeKnob (knobRow, widthLabel, widthSlider, 104);
    body.removeFromTop (8);

    auto characterRow = body.removeFromTop (28);
    vibeLabel.setBounds (characterRow.removeFromLeft (60));
    // Read once before the row is cut up, as each removal narrows it: 368 gives 122, 122 and the
    // remaining 124.
    const int buttonsWidth = characterRow.getWidth();
    tapeButton.setBounds (characterRow.removeFromLeft (buttonsWidth / 3));
    tubeButton.setBounds (characterRow.removeFromLeft (buttonsWidth / 3));
    digitalButton.setBounds (characterRow);
    body.removeFromTop (10);

    const auto freezeRow = body.removeFromTop (28);
    // Lines up with the Tape button, whose bounds therefore have to be set first.
    freezeButton.setBounds (tapeButton.getX(), freezeRow.getY(), juce::jmin (buttonsWidth, 180), freezeRow.getHeight());
}
