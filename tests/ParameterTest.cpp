/*
 * Pins down the parameters as a host meets them: identity, order, range, default, text and
 * rounding. A table holds the expected values, and the tests read them back from a newly built
 * processor, through the parameter objects for the normalised 0 to 1 view and through the
 * container's raw values for the real units. The last test follows the raw VIBE value one step
 * further, to the character it selects, with out-of-range and non-finite values included.
 */
#include "Parameters.h"
#include "TestHelpers.h"

#include <limits>

namespace
{
struct ParameterCase
{
    const char* id;
    const char* name;
    // The normalised default is (default - min) / (max - min), so WIDTH has 100 / 150 = 2/3. It is
    // written out so that the range conversion is tested and not reused.
    float min, max, interval, defaultValue, normalisedDefault;
};

// The rows stand in the order in which the processor lists its parameters; the test matches them
// by index, so moving a row or a parameter makes it fail.
const ParameterCase parameterTable[] {
    { "RUIN", "Ruin", 0.0f, 1.0f, 0.0001f, 0.0f, 0.0f },
    { "VIBE", "Vibe", 0.0f, 2.0f, 1.0f, 0.0f, 0.0f },
    { "MIX", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, 1.0f },
    { "WIDTH", "Width", 0.0f, 150.0f, 0.1f, 100.0f, 2.0f / 3.0f },
    { "FREEZE", "Freeze", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f },
};

TEST (Parameters, AreListedInOrderWithNamesRangesAndDefaults)
{
    TarnwickAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a wrong count, as the loop and the casts below index five entries.
    ASSERT_EQ (parameters.size(), 5);

    for (int index = 0; index < 5; ++index)
    {
        const auto& expected = parameterTable[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, expected.min);
        EXPECT_EQ (range.end, expected.max);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // Compared with a tolerance because 2/3 has no exact float value.
        EXPECT_NEAR (parameter->getDefaultValue(), expected.normalisedDefault, 1e-7);
        EXPECT_NEAR (parameter->getValue(), expected.normalisedDefault, 1e-7);
        // The raw value is in the parameter's own units: 100 for WIDTH, where getValue gives about
        // 0.667.
        EXPECT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }

    // The concrete types matter beyond the range, as a choice and a bool bring their own steps and
    // value texts.
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (parameters[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[2]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[3]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[4]), nullptr);
}

TEST (Parameters, ShowTheirValuesAsTheHostSeesThem)
{
    TarnwickAudioProcessor processor;
    auto& apvts = processor.apvts;

    // The number of decimals follows the interval: four for steps of 0.0001, one for steps of 0.1.
    EXPECT_EQ (apvts.getParameter ("RUIN")->getCurrentValueAsText(), "0.0000");
    EXPECT_EQ (apvts.getParameter ("MIX")->getCurrentValueAsText(), "100.0");
    EXPECT_EQ (apvts.getParameter ("WIDTH")->getCurrentValueAsText(), "100.0");
    EXPECT_EQ (apvts.getParameter ("VIBE")->getCurrentValueAsText(), "Tape");

    auto* vibe = apvts.getParameter ("VIBE");
    EXPECT_EQ (vibe->getAllValueStrings(), juce::StringArray ({ "Tape", "Tube", "Digital" }));
    // A round trip: the text becomes a normalised value, and that value must give the same text
    // again.
    EXPECT_EQ (vibe->getText (vibe->getValueForText ("Digital"), 100), "Digital");

    auto* freeze = apvts.getParameter ("FREEZE");
    // JUCE's bool parameter passes its texts through the translation table, so the expectation
    // does too and holds in any language.
    EXPECT_EQ (freeze->getText (0.0f, 100), juce::translate ("Off"));
    EXPECT_EQ (freeze->getText (1.0f, 100), juce::translate ("On"));
}

TEST (Parameters, SnapToTheirIntervals)
{
    struct SnapCase
    {
        const char* id;
        float typed, expected;
    };

    // Each value goes to the nearest step: 0.123456 is 1234.56 steps of 0.0001, which rounds to
    // 1235 and gives 0.1235. 0.99996 and 149.96 round up to the very top of their ranges.
    const SnapCase cases[] {
        { "RUIN", 0.123456f, 0.1235f },
        { "RUIN", 0.99996f, 1.0f },
        { "MIX", 33.333f, 33.3f },
        { "WIDTH", 149.96f, 150.0f },
        { "VIBE", 1.4f, 1.0f },
        { "VIBE", 1.6f, 2.0f },
        { "FREEZE", 0.7f, 1.0f },
    };

    TarnwickAudioProcessor processor;

    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        // Goes in normalised, the way a host sends it, and is read back in real units, so both
        // conversions are involved.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.typed));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-6) << c.id << " " << c.typed;
    }

    auto* width = processor.apvts.getParameter ("WIDTH");
    // The top of the range must be reached exactly, without a rounding error that would leave the
    // value just above or below 150.
    width->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("WIDTH")->load(), 150.0f);

    auto* ruin = processor.apvts.getParameter ("RUIN");
    // Typed text takes another way in, through the parameter's own parser, and must snap just the
    // same: 0.45678 becomes 0.4568.
    ruin->setValueNotifyingHost (ruin->getValueForText ("0.45678"));
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("RUIN")->load(), 0.4568f, 1e-6);
}
TEST (Parameters, VibesRawValueSelectsTheCharacterTheAudioPathRuns)
{
    using namespace tarnwick;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    // Fractions fall to the lower item, so 1.99 is still tube. Everything from 2 up, infinity
    // included, is digital, while negative values and NaN fall back to tape.
    const std::pair<float, int> table[] { { 0.0f, tape },  { 0.99f, tape },     { 1.0f, tube },      { 1.99f, tube },
                                          { 2.0f, digital }, { 2.7f, digital }, { 3.0f, digital },   { 1.0e30f, digital },
                                          { infinity, digital }, { -0.5f, tape }, { -infinity, tape }, { nan, tape } };

    for (const auto& [raw, character] : table)
    {
        const int selected = characterOf (raw);
        // For digital, any result other than tape or tube will do, since the last branch of the
        // reference chain takes every remaining value.
        EXPECT_TRUE (selected == character || (character == digital && selected != tape && selected != tube))
            << raw << " selects " << selected;
    }

    // The parameter's own conversion takes a normalised NaN to the first item.
    TarnwickAudioProcessor processor;
    auto* vibe = processor.apvts.getParameter ("VIBE");
    EXPECT_EQ (characterOf (vibe->convertFrom0to1 (nan)), tape);
}
} // namespace
