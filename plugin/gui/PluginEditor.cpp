/*
 * Builds the window's controls, ties them to the processor's parameters and lays them out. The
 * knobs and the freeze button trade values with the parameter tree through JUCE's ready-made
 * attachments, while the three VIBE boxes share one parameter through a callback and click
 * handlers. The constructor sets up the controls before its final setSize(), which runs resized()
 * for the first layout. From then on a user's move travels from control to attachment to
 * parameter, and a host's change comes back the opposite way.
 */
#include "PluginEditor.h"

#include "../Parameters.h"
#include "Colours.h"

namespace
{
namespace colours = tarnwick::colours;
namespace parameters = tarnwick::parameters;

// JUCE reads a group id of 0 as "no group", so this must stay nonzero, and no other set of buttons
// in this window may share it.
constexpr int characterRadioGroup = 1001;
} // namespace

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
        label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (*label);
    }

    // All four start left-justified; resized() centres the three that sit over knobs, so only
    // VIBE's keeps this setting.
    for (auto [label, text] : { std::pair { &ruinLabel, parameters::ruin.id }, std::pair { &vibeLabel, parameters::vibe.id },
                                std::pair { &mixLabel, parameters::mix.id }, std::pair { &widthLabel, parameters::width.id } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, colours::text);
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    configureSlider (ruinSlider, {}, 2);
    configureSlider (mixSlider, " %", 0);
    configureSlider (widthSlider, " %", 0);

    auto& apvts = audioProcessor.apvts;
    // Each attachment gives its slider the parameter's range and current value as it is created,
    // which is why neither is set by hand.
    ruinAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameters::ruin.id, ruinSlider);
    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameters::mix.id, mixSlider);
    widthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameters::width.id, widthSlider);

    for (auto* button : { &tapeButton, &tubeButton, &digitalButton })
    {
        button->setRadioGroupId (characterRadioGroup);
        button->setColour (juce::ToggleButton::textColourId, colours::text);
        addAndMakeVisible (*button);
    }

    tapeButton.setButtonText (parameters::characterNames[tarnwick::tape]);
    tubeButton.setButtonText (parameters::characterNames[tarnwick::tube]);
    digitalButton.setButtonText (parameters::characterNames[tarnwick::digital]);

    // getParameter() returns null for an id the tree lacks; the buttons then get no click handler,
    // so none can reach the absent vibeAttachment.
    if (auto* vibe = apvts.getParameter (parameters::vibe.id))
        bindCharacterButtons (*vibe);

    freezeButton.setButtonText (parameters::freeze.name);
    freezeButton.setColour (juce::ToggleButton::textColourId, colours::text);
    addAndMakeVisible (freezeButton);
    freezeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, parameters::freeze.id, freezeButton);

    setSize (460, 440);
}

TarnwickAudioProcessorEditor::~TarnwickAudioProcessorEditor()
{
    // The look is a member and is destroyed before the Component base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void TarnwickAudioProcessorEditor::configureSlider (juce::Slider& slider, const juce::String& suffix, int decimalPlaces)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
    slider.setNumDecimalPlacesToDisplay (decimalPlaces);

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);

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
    // A parameter may change on another thread; the attachment passes the value on to
    // showCharacter() on the message thread, where components may be touched. The null means no
    // undo manager.
    vibeAttachment = std::make_unique<juce::ParameterAttachment> (vibe, [this] (float value) { showCharacter (value); },
                                                                  nullptr);

    const auto writeWhenTicked = [this] (juce::ToggleButton& button, float index)
    {
        button.onClick = [this, &button, index]
        {
            if (button.getToggleState())
                vibeAttachment->setValueAsCompleteGesture (index);
        };
    };

    writeWhenTicked (tapeButton, (float) tarnwick::tape);
    writeWhenTicked (tubeButton, (float) tarnwick::tube);
    writeWhenTicked (digitalButton, (float) tarnwick::digital);

    // Without this the boxes would all stay unticked until the parameter next changed.
    vibeAttachment->sendInitialUpdate();
}

// Changes the ticks without notification, so no click handler runs and a value from the host is
// not written back to it. Digital also takes any index that is neither tape nor tube, which leaves
// exactly one box ticked.
void TarnwickAudioProcessorEditor::showCharacter (float vibeValue)
{
    const int index = tarnwick::characterOf (vibeValue);
    tapeButton.setToggleState (index == tarnwick::tape, juce::dontSendNotification);
    tubeButton.setToggleState (index == tarnwick::tube, juce::dontSendNotification);
    digitalButton.setToggleState (index != tarnwick::tape && index != tarnwick::tube, juce::dontSendNotification);
}

//==============================================================================
void TarnwickAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    g.setColour (colours::header);
    // The 44 here and in resized() must change together, or the title leaves its band.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) juce::jmin (getHeight(), 44)));
}

void TarnwickAudioProcessorEditor::resized()
{
    const int headerHeight = juce::jmin (getHeight(), 44);
    const int innerWidth = juce::jmax (0, getWidth() - 32);
    const int titleWidth = (2 * innerWidth) / 3;
    const int headerInnerHeight = juce::jmax (0, headerHeight - 12);

    titleLabel.setBounds (16, 6, titleWidth, headerInnerHeight);
    vendorLabel.setBounds (16 + titleWidth, 6, innerWidth - titleWidth, headerInnerHeight);

    // At 460 by 440 the body is 372 high. The rows and gaps below use 156 + 6 + 128 + 8 + 28 + 10
    // + 28 = 364 of it, so a row can grow by 8 before the last one is cut short: removeFromTop()
    // hands out no more than is left.
    juce::Rectangle<int> body (16, headerHeight + 12, innerWidth, juce::jmax (0, getHeight() - headerHeight - 24));

    // A caption over a knob of fixed width, centred across its column even
    // where the column is narrower than the knob.
    const auto placeKnob = [] (juce::Rectangle<int> column, juce::Label& caption, juce::Slider& knob, int knobWidth)
    {
        caption.setBounds (column.removeFromTop (20));
        caption.setJustificationType (juce::Justification::centred);
        // A 104 knob in a 214 column starts 55 in; in an 80 column it starts at -12 and overhangs
        // both sides equally.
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
    const int buttonsWidth = characterRow.getWidth();
    tapeButton.setBounds (characterRow.removeFromLeft (buttonsWidth / 3));
    tubeButton.setBounds (characterRow.removeFromLeft (buttonsWidth / 3));
    // Takes what the divisions leave over: 368 splits into 122, 122 and 124.
    digitalButton.setBounds (characterRow);
    body.removeFromTop (10);

    const auto freezeRow = body.removeFromTop (28);
    freezeButton.setBounds (tapeButton.getX(), freezeRow.getY(), juce::jmin (buttonsWidth, 180), freezeRow.getHeight());
}
