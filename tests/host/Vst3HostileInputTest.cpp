// What a misbehaving host or a shared project file can hand the built VST3
// through its interfaces: state blocks whose trailer does not fit, private
// data that is no tree, normalised values that are not finite. The plug-in
// must not crash, every parameter must stay finite, in range and on its grid,
// and its audio must stay finite.

#include "PluginHost.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "Vst3Plugin.h"

#include <limits>

namespace
{
using namespace tarnwick::test;
using namespace tarnwick::vst3;

const char* const parameterIds[] { "RUIN", "VIBE", "MIX", "WIDTH", "FREEZE" };
const juce::String trailerName ("JUCEPrivateData");

/** The parameters' ranges, from the plug-in's own definitions. */
juce::RangedAudioParameter& parameterNamed (const char* id)
{
    static TarnwickAudioProcessor definitions;
    return *definitions.apvts.getParameter (id);
}

double normalised (const char* id, float plain) { return parameterNamed (id).convertTo0to1 (plain); }

::testing::AssertionResult soundValue (const char* id, double value, bool isNormalised)
{
    auto& parameter = parameterNamed (id);
    const auto& range = parameter.getNormalisableRange();
    const float plain = isNormalised ? parameter.convertFrom0to1 ((float) value) : (float) value;

    if (! std::isfinite (value) || (isNormalised && (value < 0.0 || value > 1.0)) || plain < range.start || plain > range.end)
        return ::testing::AssertionFailure() << id << " is " << value;

    if (std::abs (range.snapToLegalValue (plain) - plain) > 1.0e-4f * (range.end - range.start))
        return ::testing::AssertionFailure() << id << " is off its grid at " << plain;

    return ::testing::AssertionSuccess();
}

/** The plain values the component saves, by parameter ID; a missing or
    unreadable value is missing from the map. */
std::map<juce::String, double> savedValues (const ConnectedPlugin& plugin)
{
    const auto block = plugin.getState();
    std::map<juce::String, double> values;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildIterator())
            if (double value; child->hasAttribute ("value") && tarnwick::parseNumber (child->getStringAttribute ("value"), value))
                values[child->getStringAttribute ("id")] = value;

    return values;
}

/** What a host sees of every parameter, from the controller and from the
    component's saved state, and a processed block. */
::testing::AssertionResult soundAfterwards (ConnectedPlugin& plugin)
{
    const auto saved = savedValues (plugin);

    for (const auto* id : parameterIds)
    {
        if (auto result = soundValue (id, plugin.controller->getParamNormalized (tarnwick::vst3ParameterId (id)), true); ! result)
            return result << " in the controller";

        if (saved.count (id) == 0)
            return ::testing::AssertionFailure() << id << " is saved without a value";

        if (auto result = soundValue (id, saved.at (id), false); ! result)
            return result << " in the saved state";
    }

    auto audio = noise (2, 512, 0.9f, 3);

    if (! plugin.process (audio) || ! allFiniteAndBounded (audio, 0.99f))
        return ::testing::AssertionFailure() << "the block after it is not clean";

    return ::testing::AssertionSuccess();
}

/** The processor's own state blob with MIX at 37.5. */
juce::MemoryBlock ownBlob()
{
    TarnwickAudioProcessor processor;
    auto* mix = processor.apvts.getParameter ("MIX");
    mix->setValueNotifyingHost (mix->convertTo0to1 (37.5f));
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** A block as the wrapper lays it out: the plug-in's bytes, eight zero bytes,
    the private data, its length as declared, and the trailer's name. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& head, const juce::MemoryBlock& privateData, juce::uint64 declaredLength)
{
    juce::MemoryOutputStream out;
    out.write (head.getData(), head.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) declaredLength);
    out << trailerName;
    return out.getMemoryBlock();
}

juce::MemoryBlock privateTree (bool bypass)
{
    juce::ValueTree tree (trailerName);
    tree.setProperty ("Bypass", bypass, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

TEST (Vst3HostileInput, StateTrailersThatDoNotFitCountAsAbsent)
{
    const auto blob = ownBlob();
    const auto blobSize = (juce::uint64) blob.getSize();
    const juce::MemoryBlock none, garbage (16, true), bypassOn = privateTree (true);
    juce::MemoryBlock notATree (garbage);
    std::memset (notATree.getData(), 0xff, notATree.getSize());

    // A tree whose count of children would have the framework's reader
    // reserve room for 2^31 - 1 of them.
    juce::MemoryOutputStream countingTree;
    countingTree << trailerName;
    countingTree.writeByte (0);
    countingTree.writeCompressedInt (0);
    countingTree.writeCompressedInt (std::numeric_limits<int>::max());
    const auto hugeCount = countingTree.getMemoryBlock();

    const auto trailerAlone = [] (juce::uint64 declared)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 ((juce::int64) declared);
        out << trailerName;
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        float mix;   // 37.5 where the plug-in's own blob is read, 100 (unchanged) where it is not
        bool bypass;
    };

    const Case cases[] {
        { "length 0", withTrailer (blob, none, 0), 37.5f, false },
        { "the length of the blob", withTrailer (blob, none, blobSize), 100.0f, false },
        { "the length of the whole block", withTrailer (blob, none, blobSize + 31), 37.5f, false },
        { "one byte more than the blob", withTrailer (blob, none, blobSize + 1), 37.5f, false },
        { "2^31 - 3", withTrailer (blob, none, (1ull << 31) - 3), 37.5f, false },
        { "2^31 + 5", withTrailer (blob, none, (1ull << 31) + 5), 37.5f, false },
        { "2^32 + 3", withTrailer (blob, none, (1ull << 32) + 3), 37.5f, false },
        { "2^62", withTrailer (blob, none, 1ull << 62), 37.5f, false },
        { "all ones", withTrailer (blob, none, ~0ull), 37.5f, false },
        { "only the trailer's end, length 0", trailerAlone (0), 100.0f, false },
        { "only the trailer's end, length 2^31 + 5", trailerAlone ((1ull << 31) + 5), 100.0f, false },
        { "only the trailer, length 0", withTrailer ({}, none, 0), 100.0f, false },
        { "private data that is no tree", withTrailer (blob, notATree, notATree.getSize()), 37.5f, false },
        { "a private tree counting 2^31 - 1 children", withTrailer (blob, hugeCount, hugeCount.getSize()), 37.5f, false },
        { "a well-formed trailer with the bypass on", withTrailer (blob, bypassOn, bypassOn.getSize()), 37.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConnectedPlugin plugin;
        ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
        const auto bypassId = plugin.bypassId();

        plugin.setState (c.block);
        EXPECT_NEAR (plugin.controller->getParamNormalized (tarnwick::vst3ParameterId ("MIX")), normalised ("MIX", c.mix), 1.0e-6);
        EXPECT_EQ (plugin.controller->getParamNormalized (bypassId), c.bypass ? 1.0 : 0.0);
        EXPECT_TRUE (soundAfterwards (plugin));
    }
}

TEST (Vst3HostileInput, ANonFiniteValueFromTheHostLeavesTheParameterAsItWas)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();

    // What each normalised value leaves, from a parameter that was at 0.3:
    // the value it had, or the clamped value.
    constexpr double keeps = -1.0;
    const std::pair<double, double> values[] { { nan, keeps }, { infinity, keeps }, { -infinity, keeps },
                                               { -1.0, 0.0 },  { 2.0, 1.0 },         { 1.0e30, 1.0 } };

    enum class Path { controller, processCall };

    for (const auto path : { Path::controller, Path::processCall })
    {
        for (const auto* id : parameterIds)
        {
            for (const auto& [value, expected] : values)
            {
                SCOPED_TRACE (testing::Message() << (path == Path::controller ? "setParamNormalized" : "a process call's changes")
                                                 << ", " << id << " at " << value);
                ConnectedPlugin plugin;
                ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
                const auto vstId = tarnwick::vst3ParameterId (id);

                const auto send = [&] (double normalisedValue)
                {
                    if (path == Path::controller)
                    {
                        plugin.controller->setParamNormalized (vstId, normalisedValue);
                        return;
                    }

                    ParameterChanges changes;
                    changes.add (vstId, normalisedValue);
                    auto audio = noise (2, 512, 0.5f, 1);
                    plugin.process (audio, &changes);
                };

                send (0.3);
                const auto before = path == Path::controller ? plugin.controller->getParamNormalized (vstId)
                                                             : normalised (id, (float) savedValues (plugin)[id]);
                send (value);
                const auto after = path == Path::controller ? plugin.controller->getParamNormalized (vstId)
                                                            : normalised (id, (float) savedValues (plugin)[id]);

                EXPECT_TRUE (soundAfterwards (plugin));
                EXPECT_NEAR (after, expected < 0.0 ? before : expected, 1.0e-6);
            }
        }
    }
}
} // namespace
