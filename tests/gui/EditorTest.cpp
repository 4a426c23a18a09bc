/*
 * Checks the plugin's window against a real processor: its layout, the traffic of parameter
 * changes in both directions, and the pixels it draws. A test opens a window over a processor,
 * changes something by a click or through the parameters, runs the message loop so that posted
 * clicks and updates arrive, and then compares the ticked buttons, the parameter values and what
 * the host was told. Knobs and tick boxes are drawn straight through the look and feel onto black
 * images, whose pixels are sampled at computed places. The processor must outlive each window
 * opened over it.
 */
#include "gui/PluginEditor.h"
#include "BuildPaths.h"
#include "TestHelpers.h"

#include <thread>

namespace
{
using namespace tarnwick::test;

/** Everything the processor tells its host: changes and gestures. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Kept in order of arrival, so that a test can compare a whole gesture, from its begin to its
    // end, as one list.
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        // The value is the normalised one, from 0 to 1, in three decimals: Digital, the last of
        // three characters at index 2, is written as 1.000.
        events.add ("change " + p->getParameters()[index]->getName (20) + " " + juce::String (value, 3));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.add ("begin " + p->getParameters()[index]->getName (20));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.add ("end " + p->getParameters()[index]->getName (20));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** The window as the host opens it, its controls found by what they show. */
struct OpenWindow
{
    TarnwickAudioProcessor& processor;
    // Declared after the processor because its initialiser uses that reference. The processor
    // hands back an editor that is already open, so two of these over one processor at the same
    // time would both delete the same editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };

    explicit OpenWindow (TarnwickAudioProcessor& p) : processor (p) {}

    // Looks at the editor's direct children only, in child order, so the labels inside the
    // sliders' text boxes aren't found.
    template <typename Type>
    std::vector<Type*> all() const
    {
        std::vector<Type*> found;
        for (auto* child : editor->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);
        return found;
    }

    // Goes by the text shown, and throws when nothing matches, so that a renamed control fails the
    // test instead of giving a null reference.
    juce::Label& label (const juce::String& text) const
    {
        for (auto* l : all<juce::Label>())
            if (l->getText() == text)
                return *l;
        throw std::runtime_error ("no label " + text.toStdString());
    }

    juce::ToggleButton& button (const juce::String& text) const
    {
        for (auto* b : all<juce::ToggleButton>())
            if (b->getButtonText() == text)
                return *b;
        throw std::runtime_error ("no button " + text.toStdString());
    }

    // Sliders show no text of their own to search by, so they go by child order: 0 is Ruin, 1 is
    // Mix and 2 is Width. at() throws if one is missing.
    juce::Slider& slider (int index) const { return *all<juce::Slider>().at ((size_t) index); }

    juce::Component& component (const juce::String& name) const
    {
        if (name == "ruinSlider") return slider (0);
        if (name == "mixSlider") return slider (1);
        if (name == "widthSlider") return slider (2);
        // A name ending in Button that isn't one of the three characters falls through to Freeze,
        // so a misspelt one would be compared with the wrong control.
        if (name.endsWith ("Button")) return button (name == "tapeButton" ? "Tape" : name == "tubeButton" ? "Tube"
                                                   : name == "digitalButton" ? "Digital" : "Freeze");
        const std::map<juce::String, juce::String> labels { { "titleLabel", "TARNWICK" }, { "vendorLabel", "ZOBRA" },
                                                            { "ruinLabel", "RUIN" }, { "vibeLabel", "VIBE" },
                                                            { "mixLabel", "MIX" }, { "widthLabel", "WIDTH" } };
        return label (labels.at (name));
    }

    // The names come in child order, not in order of clicking, so the expected lists put the
    // character before Freeze.
    juce::StringArray ticked() const
    {
        juce::StringArray names;
        for (auto* b : all<juce::ToggleButton>())
            if (b->getToggleState())
                names.add (b->getButtonText());
        return names;
    }
};

//==============================================================================
TEST (Editor, LaysOutEveryComponentAsTabled)
{
    struct Bounds
    {
        const char* name;
        int x, y, w, h;
    };

    // The rows fill 460 less a margin of 16 on each side, which is 428: 285 + 143 in the header,
    // 214 + 214 for Mix and Width, and 60 + 122 + 122 + 124 for the characters, where the last
    // button takes the remainder. Each knob is centred under its caption, as 155 + 75 = 230 for
    // Ruin.
    const Bounds table[] {
        { "titleLabel", 16, 6, 285, 32 },     { "vendorLabel", 301, 6, 143, 32 },  { "ruinLabel", 16, 56, 428, 20 },
        { "ruinSlider", 155, 76, 150, 136 },  { "mixLabel", 16, 218, 214, 20 },    { "mixSlider", 71, 238, 104, 108 },
        { "widthLabel", 230, 218, 214, 20 },  { "widthSlider", 285, 238, 104, 108 }, { "vibeLabel", 16, 354, 60, 28 },
        { "tapeButton", 76, 354, 122, 28 },   { "tubeButton", 198, 354, 122, 28 }, { "digitalButton", 320, 354, 124, 28 },
        { "freezeButton", 76, 392, 180, 28 },
    };

    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    EXPECT_EQ (window.editor->getWidth(), 460);
    EXPECT_EQ (window.editor->getHeight(), 440);
    EXPECT_FALSE (window.editor->isResizable());
    // Six labels, three sliders and four buttons make 13.
    EXPECT_EQ (window.editor->getNumChildComponents(), 13) << "nothing but the controls, no splash screen";

    for (const auto& b : table)
        EXPECT_EQ (window.component (b.name).getBounds(), juce::Rectangle<int> (b.x, b.y, b.w, b.h)) << b.name;

    EXPECT_EQ (window.label ("TARNWICK").getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (window.label ("ZOBRA").getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (window.label ("VIBE").getJustificationType(), juce::Justification::centredLeft);

    for (const char* caption : { "RUIN", "MIX", "WIDTH" })
        EXPECT_EQ (window.label (caption).getJustificationType(), juce::Justification::centred) << caption;

    // Without a border the text starts at the label's very edge, in line with the margin that the
    // table gives.
    EXPECT_EQ (window.label ("TARNWICK").getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (window.label ("TARNWICK").findColour (juce::Label::textColourId), juce::Colour (0xff16202b));
    EXPECT_EQ (window.label ("MIX").findColour (juce::Label::textColourId), juce::Colour (0xffd8dde2));
}

TEST (Editor, DegeneratesPredictablyAtAHundredBySixty)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    // The width left between the margins is 68, shared as 45 + 23. The header keeps its height,
    // but the rows below it have none left and collapse at y = 56, while the Ruin slider keeps its
    // width of 150 about the centre at 50 and so starts at -25.
    window.editor->setSize (100, 60);

    EXPECT_EQ (window.component ("titleLabel").getBounds(), juce::Rectangle<int> (16, 6, 45, 32));
    EXPECT_EQ (window.component ("vendorLabel").getBounds(), juce::Rectangle<int> (61, 6, 23, 32));
    EXPECT_EQ (window.component ("ruinSlider").getBounds(), juce::Rectangle<int> (-25, 56, 150, 0));

    for (const char* name : { "ruinLabel", "mixLabel", "mixSlider", "widthLabel", "widthSlider", "vibeLabel",
                              "tapeButton", "tubeButton", "digitalButton", "freezeButton" })
    {
        EXPECT_EQ (window.component (name).getHeight(), 0) << name;
        EXPECT_EQ (window.component (name).getY(), 56) << name;
    }
}

//==============================================================================
TEST (Editor, OpeningChangesNothingAndTicksTheCurrentCharacter)
{
    TarnwickAudioProcessor processor;
    setParameter (processor, "VIBE", 1.0f);
    setParameter (processor, "FREEZE", 1.0f);
    HostRecorder host;
    // Added after the two parameters are set, so that anything recorded from here on comes from
    // the window itself.
    processor.addListener (&host);

    {
        OpenWindow window (processor);
        runMessageLoop();
        EXPECT_EQ (window.ticked(), juce::StringArray ({ "Tube", "Freeze" }));
    }

    // Run once more after the window has closed, so that messages still queued by its closing are
    // delivered while the recorder listens.
    runMessageLoop();
    processor.removeListener (&host);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
}

TEST (Editor, ClickingACharacterSetsVibeInOneGesture)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    HostRecorder host;
    processor.addListener (&host);

    // triggerClick only posts a message, so nothing happens until the message loop runs.
    window.button ("Digital").triggerClick();
    runMessageLoop();

    // The raw value is the choice's index, 2, while the host is told the normalised 2 / 2 = 1.000.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("VIBE")->load(), 2.0f);
    EXPECT_EQ (window.ticked(), juce::StringArray ({ "Digital" }));
    EXPECT_EQ (host.events, juce::StringArray ({ "begin Vibe", "change Vibe 1.000", "end Vibe" }));

    // Emptied so that the second click is judged alone; the button is already ticked, and the
    // click must neither untick it nor start a gesture.
    host.events.clear();
    window.button ("Digital").triggerClick();
    runMessageLoop();
    EXPECT_TRUE (host.events.isEmpty()) << "the ticked button sends nothing: " << host.events.joinIntoString (", ");
    EXPECT_EQ (window.ticked(), juce::StringArray ({ "Digital" }));

    window.button ("Freeze").triggerClick();
    runMessageLoop();
    EXPECT_EQ (processor.apvts.getRawParameterValue ("FREEZE")->load(), 1.0f);
    processor.removeListener (&host);
}

TEST (Editor, FreezeSwitchedOffByAClickOrByTheHostLetsLiveAudioBack)
{
    constexpr double rate = 48000.0;
    constexpr int second = 48000, blockSize = 512;

    // Both ways must end in the same state, so the whole run, from a new processor on, is repeated
    // for each.
    const std::pair<const char*, std::function<void (OpenWindow&)>> ways[] {
        { "a click in the window", [] (OpenWindow& window) { window.button ("Freeze").triggerClick(); } },
        { "the host's automation", [] (OpenWindow& window) { setParameter (window.processor, "FREEZE", 0.0f); } },
    };

    for (const auto& [way, switchOff] : ways)
    {
        SCOPED_TRACE (way);
        auto processor = makeProcessor (2, rate, blockSize);
        OpenWindow window (*processor);
        setParameter (*processor, "RUIN", 0.5f);

        // A 440 Hz tone is frozen; then the input turns to 1000 Hz.
        auto before = sine (2, second, 440.0, rate, 0.5f);
        processInBlocks (*processor, before, blockSize);
        setParameter (*processor, "FREEZE", 1.0f);
        runMessageLoop();
        ASSERT_EQ (window.ticked(), juce::StringArray ({ "Tape", "Freeze" }));

        // Goes in as 1000 Hz and is overwritten with the output, so hearing 440 Hz in it
        // afterwards means that the loop, and not the input, was played.
        auto frozen = sine (2, second, 1000.0, rate, 0.5f);
        processInBlocks (*processor, frozen, blockSize);

        switchOff (window);
        runMessageLoop();
        EXPECT_EQ (processor->apvts.getRawParameterValue ("FREEZE")->load(), 0.0f);
        EXPECT_EQ (window.ticked(), juce::StringArray ({ "Tape" }));

        auto live = sine (2, second, 1000.0, rate, 0.5f);
        processInBlocks (*processor, live, blockSize);

        // Measuring starts at the middle of each second, sample 24000, which leaves out the
        // change-over just after the switch.
        const int tail = second / 2;
        EXPECT_LT (amplitudeAt (frozen, 0, 1000.0, rate, tail, second), 0.02) << "the loop holds the earlier tone";
        EXPECT_GT (amplitudeAt (frozen, 0, 440.0, rate, tail, second), 0.1);
        EXPECT_GT (amplitudeAt (live, 0, 1000.0, rate, tail, second), 0.2) << "live audio is back";
        EXPECT_LT (amplitudeAt (live, 0, 440.0, rate, tail, second), 0.02);
    }
}

TEST (Editor, ShowsWhatTheAudioPathMakesOfANonFiniteCharacter)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    // Moved away from Tape first, so that the fall back to Tape below is a visible change and not
    // the state that the window opened in.
    setParameter (processor, "VIBE", 2.0f);
    runMessageLoop();
    ASSERT_EQ (window.ticked(), juce::StringArray ({ "Digital" }));

    // Written past the host interface, which keeps such values out.
    processor.apvts.getParameter ("VIBE")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    runMessageLoop();
    EXPECT_EQ (window.ticked(), juce::StringArray ({ "Tape" })) << "the audio path runs a NaN character as Tape";
}

TEST (Editor, FollowsTheHostFromAnyThreadWithoutRunningClickHandlers)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    HostRecorder host;
    processor.addListener (&host);

    setParameter (processor, "VIBE", 1.0f);
    runMessageLoop();
    EXPECT_EQ (window.ticked(), juce::StringArray ({ "Tube" }));

    std::thread automation ([&]
    {
        setParameter (processor, "VIBE", 2.0f);
        setParameter (processor, "FREEZE", 1.0f);
        setParameter (processor, "MIX", 40.0f);
    });
    // Joined before the message loop runs: the recorder has no lock, so its list may be read only
    // once the other thread is done, and the window catches up from what was posted meanwhile.
    automation.join();
    runMessageLoop();

    EXPECT_EQ (window.ticked(), juce::StringArray ({ "Digital", "Freeze" }));
    EXPECT_EQ (window.slider (1).getValue(), 40.0);
    // Change events are expected here; a gesture's begin would show that a button's click handler
    // ran when its tick was merely updated.
    EXPECT_FALSE (host.events.joinIntoString (",").contains ("begin")) << "no click handler wrote anything";
    processor.removeListener (&host);
}

TEST (Editor, KnobTextBoxesShowTheParameterText)
{
    TarnwickAudioProcessor processor;
    setParameter (processor, "RUIN", 0.4567f);
    setParameter (processor, "WIDTH", 123.4f);
    OpenWindow window (processor);

    // A slider keeps its text box as a child label. Without one the result is an empty string,
    // which fails the comparisons below.
    const auto textBox = [] (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();
        return juce::String();
    };

    EXPECT_EQ (textBox (window.slider (0)), "0.4567");
    // Mix was never set, so this is its default; Ruin has four decimals and no unit, unlike the
    // two percentages.
    EXPECT_EQ (textBox (window.slider (1)), "100.0 %");
    EXPECT_EQ (textBox (window.slider (2)), "123.4 %");
}

//==============================================================================
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Compares each colour channel on its own and ignores alpha; the tolerance leaves room for the
// blending at smoothed edges.
bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Image canvas (int w, int h)
{
    // A software image keeps its pixels in memory for reading back. The opaque black fill lets a
    // test recognise an untouched pixel by exact comparison.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (juce::Colours::black);
    return image;
}

TEST (Drawing, PaintsTheBackgroundAndTheHeaderBand)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    const auto image = snapshot (*window.editor);

    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff5f8b86));
    // The header band is 44 pixels high, so row 43 is its last and row 44 the first of the
    // background.
    EXPECT_EQ (image.getPixelAt (457, 43), juce::Colour (0xff5f8b86));
    EXPECT_EQ (image.getPixelAt (457, 44), juce::Colour (0xff1a222e));
    EXPECT_EQ (image.getPixelAt (2, 300), juce::Colour (0xff1a222e));
    EXPECT_EQ (image.getPixelAt (455, 435), juce::Colour (0xff1a222e)) << "no splash screen in the corner";
}

/** How far a picture at twice the size is from the 1x picture, and how
    much finer: the mean difference of each 2 x 2 block's average from the
    1x pixel, and the share of blocks whose four pixels differ (almost none
    for a picture scaled up from 1x). */
struct TwiceTheSize
{
    double meanDifference, detailedBlocks;
};

// Expects a picture of exactly twice the size, which the caller asserts first, and a 1x picture
// that isn't empty, since the results are divided by its number of pixels.
TwiceTheSize compareWithOneX (const juce::Image& twice, const juce::Image& once)
{
    double difference = 0.0;
    int detailed = 0, blocks = 0;

    for (int y = 0; y < once.getHeight(); ++y)
    {
        for (int x = 0; x < once.getWidth(); ++x)
        {
            const juce::Colour block[] { twice.getPixelAt (2 * x, 2 * y), twice.getPixelAt (2 * x + 1, 2 * y),
                                         twice.getPixelAt (2 * x, 2 * y + 1), twice.getPixelAt (2 * x + 1, 2 * y + 1) };
            const auto one = once.getPixelAt (x, y);
            double sum = 0.0;

            for (const auto& pixel : block)
                sum += pixel.getRed() + pixel.getGreen() + pixel.getBlue();

            // The sum holds 12 channel values, so a quarter of it is the block's average over
            // three channels, and a third of the difference is per channel: four pixels of grey
            // 100 against one of grey 97 give (300 - 291) / 3 = 3.
            difference += std::abs (sum / 4.0 - (one.getRed() + one.getGreen() + one.getBlue())) / 3.0;
            detailed += (block[0] != block[1] || block[0] != block[2] || block[0] != block[3]) ? 1 : 0;
            ++blocks;
        }
    }

    return { difference / blocks, (double) detailed / blocks };
}

TEST (Drawing, AtAScaleOf2TheWindowIsTwiceTheSizeAndDrawnAtThatResolution)
{
    TarnwickAudioProcessor processor;
    OpenWindow window (processor);
    const auto once = snapshot (*window.editor);
    ASSERT_EQ (once.getBounds(), juce::Rectangle<int> (0, 0, 460, 440));

    // What a host's content scale does (VST3's setContentScaleFactor, LV2's
    // ui:scaleFactor): the window's own scale factor, inside the host's view.
    juce::Component view;
    // The factor is applied as a transform, so the editor's own width stays 460. The view must
    // therefore be made twice as large, and the picture taken of the view, where the transform
    // takes effect.
    window.editor->setScaleFactor (2.0f);
    view.addAndMakeVisible (*window.editor);
    view.setSize (window.editor->getWidth() * 2, window.editor->getHeight() * 2);
    const auto inTheView = snapshot (view);

    // The window picture tool at a scale of 2.
    juce::TemporaryFile png (".png");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { tarnwick::build::snapshotTool, png.getFile().getFullPathName(), "--scale", "2" }));
    tool.waitForProcessToFinish (60000);
    // If the tool fails or runs out of its minute, there is no picture to load, and the check of
    // the bounds below reports it.
    const auto fromTheTool = juce::ImageFileFormat::loadFrom (png.getFile());

    // Low quality repeats the nearest pixel, so the four pixels of a block come out alike and the
    // picture has no detail of its own.
    const auto scaledUp = once.rescaled (920, 880, juce::Graphics::lowResamplingQuality);

    const std::string contrast = "1x scaled up (for contrast)";

    for (const auto& [name, image] : { std::pair { std::string ("in a host's view"), inTheView },
                                       std::pair { std::string ("from the picture tool"), fromTheTool },
                                       std::pair { contrast, scaledUp } })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 920, 880));
        const auto measured = compareWithOneX (image, once);
        std::cout << "[   INFO   ] " << name << ": mean difference from 1x " << measured.meanDifference
                  << ", blocks with detail " << measured.detailedBlocks << "\n";
        EXPECT_LT (measured.meanDifference, 3.0) << "not the same picture";

        // The enlarged picture proves that the measure works: it must stay under 0.01, whereas the
        // two real ones must exceed 0.02.
        if (name == contrast)
            EXPECT_LT (measured.detailedBlocks, 0.01);
        else
            EXPECT_GT (measured.detailedBlocks, 0.02) << "scaled up rather than drawn at 920 x 880";
    }
}

// Angles run clockwise from the top, so the middle of the range, 2 pi, points straight up. The
// sweep of 1.6 pi, or 288 degrees, leaves a gap of 72 degrees at the bottom.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Image knob (int size, float position)
{
    VelloranLookAndFeel lookAndFeel;
    juce::Slider slider;
    auto image = canvas (size, size);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
    return image;
}

// With zero at the top and angles running clockwise, x takes the sine and y the negated cosine:
// radius 30 at angle 2 pi in a 120-pixel image is the pixel (60, 30).
juce::Colour onArc (const juce::Image& image, float radius, float angle)
{
    const float c = (float) image.getWidth() / 2.0f;
    return image.getPixelAt (juce::roundToInt (c + radius * std::sin (angle)), juce::roundToInt (c - radius * std::cos (angle)));
}

TEST (Drawing, KnobShowsItsValueArcOnlyAboveZero)
{
    // 120 x 120: reduced to 108, knob radius 50, arcs at 56.
    const juce::Colour track (0xff38424f), value (0xffe9e5d9);

    const auto empty = knob (120, 0.0f);
    // At this position the arc would be about 0.3 pixels long, and the first sample, at t = 0.1,
    // lies some 28 pixels along the track, so it must still show the track's colour.
    const auto almostEmpty = knob (120, 0.001f);
    const auto full = knob (120, 1.0f);
    const auto half = knob (120, 0.5f);

    for (float t : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
    {
        const float angle = startAngle + t * (endAngle - startAngle);
        EXPECT_TRUE (near (onArc (empty, 56.0f, angle), track)) << t;
        EXPECT_TRUE (near (onArc (almostEmpty, 56.0f, angle), track)) << t;
        EXPECT_TRUE (near (onArc (full, 56.0f, angle), value)) << t;

        if (std::abs (t - 0.5f) > 1.0e-3f) // where the value arc ends in its round cap
        {
            EXPECT_TRUE (near (onArc (half, 56.0f, angle), t < 0.5f ? value : track)) << t;
        }
    }

    // The pointer runs from 0.3 r to 0.86 r at the value's angle.
    for (float distance : { 18.0f, 30.0f, 40.0f })
        EXPECT_TRUE (near (onArc (half, distance, juce::MathConstants<float>::twoPi), value)) << distance;

    // With a knob radius of 50 the pointer runs from 15 to 43, so 8 lies inside its start and 46
    // beyond its end.
    EXPECT_FALSE (near (onArc (half, 8.0f, juce::MathConstants<float>::twoPi), value)) << "not to the centre";
    EXPECT_FALSE (near (onArc (half, 46.0f, juce::MathConstants<float>::twoPi), value)) << "nor to the rim";
    EXPECT_TRUE (near (onArc (half, 30.0f, juce::MathConstants<float>::pi), juce::Colour (0xff29323f), 12)) << "the body's dark bottom";
}

TEST (Drawing, KnobInAWideAreaIsARoundKnobAtItsCentre)
{
    // 200 x 100 at (10, 5): reduced to 188 x 88, knob radius 40 about
    // (110, 55), arcs 3 pixels wide about radius 46.
    VelloranLookAndFeel lookAndFeel;
    juce::Slider slider;
    auto image = canvas (220, 110);
    {
        // The inner scope ends the drawing before any pixel is read.
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 10, 5, 200, 100, 1.0f, startAngle, endAngle, slider);
    }

    const juce::Colour value (0xffe9e5d9);
    const auto at = [&] (float radius, float angle)
    {
        return image.getPixelAt (juce::roundToInt (110.0f + radius * std::sin (angle)),
                                 juce::roundToInt (55.0f - radius * std::cos (angle)));
    };

    // The arc covers radii from 44.5 to 47.5, and rounding to whole pixels can miss it at a given
    // angle, so a short stretch about it is searched in half-pixel steps.
    const auto arcLitAt = [&] (float angle)
    {
        for (float radius = 44.0f; radius <= 48.0f; radius += 0.5f)
            if (near (at (radius, angle), value))
                return true;
        return false;
    };

    for (float t : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
        EXPECT_TRUE (arcLitAt (startAngle + t * (endAngle - startAngle))) << t;

    EXPECT_TRUE (near (at (24.0f, juce::MathConstants<float>::pi), juce::Colour (0xff29323f), 12)) << "the body";

    // The arcs reach 47.5 pixels from the centre, from x = 62.5 to 157.5. These four columns lie
    // outside that but inside the area given, from 10 to 210, so a stretched knob would show
    // there.
    for (const int x : { 12, 40, 180, 208 })
        EXPECT_EQ (image.getPixelAt (x, 55), juce::Colours::black) << "nothing drawn at x " << x << ", beside the knob";
}

TEST (Drawing, TinyKnobStillDrawsItsArcs)
{
    // 20 x 20: reduced to 8 x 8, knob radius 0, arcs at radius 6.
    const auto image = knob (20, 1.0f);
    int lit = 0;

    // Ten samples from 0.05 to 0.95, of which eight must be lit. The tolerance is wide because so
    // small an arc is mostly smoothed edge.
    for (float t = 0.05f; t < 1.0f; t += 0.1f)
        lit += near (onArc (image, 6.0f, startAngle + t * (endAngle - startAngle)), juce::Colour (0xffe9e5d9), 80) ? 1 : 0;

    EXPECT_GE (lit, 8);
}

// The box is drawn at (10, 10) with 10 pixels of black around it, so a box pixel is found at its
// own offset plus 10. One flag sets both hovered and pressed.
juce::Image tickBox (int w, int h, bool ticked, bool highlighted = false)
{
    VelloranLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    auto image = canvas (w + 20, h + 20);
    juce::Graphics g (image);
    lookAndFeel.drawTickBox (g, button, 10.0f, 10.0f, (float) w, (float) h, ticked, true, highlighted, highlighted);
    return image;
}

TEST (Drawing, TickBoxIsAnOutlineWithAnXWhenTicked)
{
    const auto off = tickBox (20, 20, false), on = tickBox (20, 20, true), hovered = tickBox (20, 20, true, true);

    // The pixel (11, 20) is on the left edge at half height, where only the outline can colour it,
    // and the centre (20, 20) tells a filled box from an empty one.
    EXPECT_TRUE (near (off.getPixelAt (11, 20), juce::Colour (0xff3c4a58), 40));
    EXPECT_TRUE (near (on.getPixelAt (11, 20), juce::Colour (0xff5f8b86), 40));
    EXPECT_EQ (off.getPixelAt (20, 20), juce::Colour (juce::Colours::black)) << "never filled";

    // The X runs from (16, 16) to (24, 24) and from (16, 24) to (24, 16).
    for (auto [x, y] : { std::pair { 20, 20 }, { 17, 17 }, { 23, 23 }, { 17, 22 }, { 22, 17 } })
        EXPECT_TRUE (near (on.getPixelAt (x, y), juce::Colour (0xffe9e5d9), 60)) << x << "," << y;

    // Straight above the crossing, between the two arms, an X leaves the box empty.
    EXPECT_EQ (on.getPixelAt (20, 14), juce::Colour (juce::Colours::black)) << "an X, not a check mark";

    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            ASSERT_EQ (hovered.getPixelAt (x, y), on.getPixelAt (x, y)) << "hover changes nothing";
}

TEST (Drawing, TickBoxOfAWideBoxGivesAnXOfZeroHeight)
{
    // 40 x 20: inset 12, so both strokes lie on y = 10 + 12.
    const auto image = tickBox (40, 20, true);
    // The inset follows the width, 6 for a box of 20 and 12 for one of 40. Taking 12 from both top
    // and bottom of a height of 20 leaves zero, not a negative height, while the strokes still run
    // from x = 22 to 38.
    EXPECT_TRUE (near (image.getPixelAt (30, 22), juce::Colour (0xffe9e5d9), 60));
    EXPECT_TRUE (near (image.getPixelAt (24, 22), juce::Colour (0xffe9e5d9), 60));

    for (int y : { 15, 17, 27, 28 })
        EXPECT_FALSE (near (image.getPixelAt (30, y), juce::Colour (0xffe9e5d9), 60)) << y;
}

TEST (Drawing, LabelsAreDrawnInTheOneThirteenPointFace)
{
    VelloranLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getLabelFont (*std::make_unique<juce::Label>()).getHeight(), 13.0f);
    EXPECT_EQ (lookAndFeel.getLabelFont (*std::make_unique<juce::Label>()).getStyleFlags(), 0);
    EXPECT_EQ (lookAndFeel.getLabelFont (*std::make_unique<juce::Label>()).getTypefaceName(),
               juce::Font::getDefaultMonospacedFontName());

    // Draws the same label with or without a large bold font of its own; the look and feel must
    // override that font, so both pictures have to match pixel for pixel.
    const auto draw = [&] (bool bigBold)
    {
        juce::Label label ({}, "TARNWICK");
        label.setLookAndFeel (&lookAndFeel);
        label.setBounds (0, 0, 200, 40);

        if (bigBold)
        {
           #if JUCE_MAJOR_VERSION >= 8
            label.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 22.0f, juce::Font::bold)));
           #else
            label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 22.0f, juce::Font::bold));
           #endif
        }

        auto image = snapshot (label);
        label.setLookAndFeel (nullptr);
        return image;
    };

    const auto plain = draw (false), big = draw (true);
    // Two blank pictures would match as well, so the pixels that aren't transparent are counted to
    // prove that text was there to compare.
    int inked = 0;

    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            ASSERT_EQ (plain.getPixelAt (x, y), big.getPixelAt (x, y)) << x << "," << y;
            inked += plain.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }

    EXPECT_GT (inked, 50) << "the text was drawn";
}

//==============================================================================
TEST (Editor, OpensAndClosesWhileAudioRuns)
{
    auto processor = makeProcessor (2, 48000.0, 256);
    // Held by pointer so that the audio can be stopped before the final check, while the processor
    // is still alive.
    auto audio = std::make_unique<BackgroundAudio> (*processor, 256, 0.5f);

    for (int i = 0; i < 60; ++i)
    {
        OpenWindow window (*processor);
        setParameter (*processor, "RUIN", (float) (i % 10) / 10.0f);
        // Tape is ticked at first and the rounds start with Tube, so each click lands on an
        // unticked button and really changes the character under the running audio.
        window.button (i % 2 == 0 ? "Tube" : "Tape").triggerClick();
        runMessageLoop();
        // Painted as well, since a window that is never shown would otherwise skip its drawing
        // code; it then closes at the end of the round.
        snapshot (*window.editor);
    }

    audio.reset();
    runMessageLoop();
    // Each closed window must have deregistered its editor, or the processor would keep a pointer
    // to a deleted one.
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
} // namespace
