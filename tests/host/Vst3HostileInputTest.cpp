// What a misbehaving host or a shared project file can hand the built VST3
// through its interfaces: state blocks whose trailer does not fit, private
// data that is no tree, normalised values that are not finite. The plug-in
// must not crash, every parameter must stay finite, in range and on its grid,
// and its audio must stay finite.

#include "PluginHost.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "Vst3Plugin.h"

#include <cstring>
#include <limits>
#include <numeric>

namespace
{
using namespace tarnwick::test;
using namespace tarnwick::vst3;

// Hands the built VST3 bad state blocks, streams, parameter values, text, rates and block lengths,
// and checks what a host would then see and hear. The usual path is a new ConnectedPlugin,
// activated before it processes, one bad input, a comparison with the expected result, and
// soundAfterwards to look at the controller, the saved state and one more block. Ranges and
// conversions come from a processor built into the test, so the plug-in is not measured by its own
// answers. State blocks are put together from ownBlob for the head, privateTree for the private
// data and withTrailer for the frame around them.
const char* const parameterIds[] { "RUIN", "VIBE", "MIX", "WIDTH", "FREEZE" };
// Serves twice: as the last 15 bytes of a trailer, written without a terminating zero, and as the
// type of the tree in the private data.
const juce::String trailerName ("JUCEPrivateData");

/** The parameters' ranges, from the plug-in's own definitions. */
juce::RangedAudioParameter& parameterNamed (const char* id)
{
    // Static, so the reference returned stays valid until the program ends. The ID must be one the
    // processor defines, since the pointer is used unchecked.
    static TarnwickAudioProcessor definitions;
    return *definitions.apvts.getParameter (id);
}

double normalised (const char* id, float plain) { return parameterNamed (id).convertTo0to1 (plain); }

::testing::AssertionResult soundValue (const char* id, double value, bool isNormalised)
{
    auto& parameter = parameterNamed (id);
    const auto& range = parameter.getNormalisableRange();
    // The controller speaks in 0 to 1 and the saved state in plain values; from here on both are
    // compared with the range in plain units.
    const float plain = isNormalised ? parameter.convertFrom0to1 ((float) value) : (float) value;

    // A normalised value is also tested before conversion, because converting can bring one
    // outside 0 to 1 back into the range and hide it.
    if (! std::isfinite (value) || (isNormalised && (value < 0.0 || value > 1.0)) || plain < range.start || plain > range.end)
        return ::testing::AssertionFailure() << id << " is " << value;

    // Snapping a value that is on the grid should not move it. The tolerance for rounding is a
    // ten-thousandth of the range, which would be 0.01 on a range from 0 to 100.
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

    // A block that cannot be read gives a null pointer and so an empty map, which soundAfterwards
    // reports as a parameter saved without a value.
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
    // Taken before the block at the end is processed, so it shows the values as the bad input left
    // them.
    const auto saved = savedValues (plugin);

    for (const auto* id : parameterIds)
    {
        if (auto result = soundValue (id, plugin.controller->getParamNormalized (tarnwick::vst3ParameterId (id)), true); ! result)
            return result << " in the controller";

        // Has to come before at(), which would throw for a missing ID and end the test without
        // this message.
        if (saved.count (id) == 0)
            return ::testing::AssertionFailure() << id << " is saved without a value";

        if (auto result = soundValue (id, saved.at (id), false); ! result)
            return result << " in the saved state";
    }

    // A bad value may show only in the sound, so a block of noise goes through last. process
    // overwrites the buffer, and it is the output that is checked.
    auto audio = noise (2, 512, 0.9f, 3);

    if (! plugin.process (audio) || ! allFiniteAndBounded (audio, 0.99f))
        return ::testing::AssertionFailure() << "the block after it is not clean";

    return ::testing::AssertionSuccess();
}

/** The processor's own state blob with MIX at 37.5. */
juce::MemoryBlock ownBlob()
{
    // Comes straight from the processor and not through the VST3 wrapper, so it can serve as the
    // head that withTrailer adds to. MIX is moved off its default of 100 so that a blob that was
    // read can be told from one that was ignored.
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
    // The declared length is written as given and need not match the private data, which is how
    // the cases make a trailer lie. With no private data the frame adds 8 + 8 + 15 = 31 bytes to
    // the head.
    juce::MemoryOutputStream out;
    out.write (head.getData(), head.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) declaredLength);
    out << trailerName;
    return out.getMemoryBlock();
}

// Writes the framework's binary form of a tree: the type's name, the number of properties, the
// properties, then the number of children. The trees written by hand in the trailer test keep to
// the same order.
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
    // The copy only supplies 16 bytes. Filled with 0xff they hold no zero that could end a tree's
    // type name.
    juce::MemoryBlock notATree (garbage);
    std::memset (notATree.getData(), 0xff, notATree.getSize());

    // A tree whose count of children would have the framework's reader
    // reserve room for 2^31 - 1 of them.
    juce::MemoryOutputStream countingTree;
    // The bytes stop right after the count, so a reader that believes it finds none of the
    // children it made room for.
    countingTree << trailerName;
    countingTree.writeByte (0);
    countingTree.writeCompressedInt (0);
    countingTree.writeCompressedInt (std::numeric_limits<int>::max());
    const auto hugeCount = countingTree.getMemoryBlock();

    // A tree with the bypass on among 300,000 other properties, each of a
    // name of its own: the framework's string pool takes seconds for them.
    juce::MemoryOutputStream namingTree;
    namingTree << trailerName;
    namingTree.writeByte (0);
    namingTree.writeCompressedInt (300001);

    // Runs to 300000 inclusive to match the 300,001 properties declared above. Bypass comes last,
    // so it is found only by reading all the names, and since the case expects the bypass off, the
    // tree has to be dropped and not read.
    for (int i = 0; i <= 300000; ++i)
    {
        namingTree << (i == 300000 ? juce::String ("Bypass") : "p" + juce::String (i));
        // The zero ends the name, and the 1 after it is the size of the value, a single type byte
        // with no data behind it.
        namingTree.writeByte (0);
        namingTree.writeCompressedInt (1);
        namingTree.writeByte (2); // true
    }

    namingTree.writeCompressedInt (0);
    const auto manyNames = namingTree.getMemoryBlock();

    // Only 8 + 15 = 23 bytes, without the eight zero bytes that withTrailer puts in front, so
    // there is less here than the smallest complete trailer.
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

    // With no private data, a length equal to the blob's just fits: the private data would start
    // at byte 8, the eight zeros would fill bytes 0 to 7, and nothing is left as the plug-in's
    // own, so MIX stays at 100. One byte more would start it at byte 7, which leaves no room for
    // the zeros, so the trailer counts as absent and the blob is read. Cut to 32 bits, 2^31 + 5
    // would turn negative and 2^32 + 3 would become a plausible 3.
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
        { "a private tree of 300,001 names", withTrailer (blob, manyNames, manyNames.getSize()), 37.5f, false },
        { "a well-formed trailer with the bypass on", withTrailer (blob, bypassOn, bypassOn.getSize()), 37.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new plug-in for each case, so MIX starts at 100 and the bypass off, and nothing
        // restored by an earlier case can pass for this one's result.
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
    // In the second column a negative number is the marker for an unchanged value, which cannot be
    // confused with a result because those lie in 0 to 1. The -1.0 in the first column is an
    // ordinary input that is clamped to 0.
    const std::pair<double, double> values[] { { nan, keeps }, { infinity, keeps }, { -infinity, keeps },
                                               { -1.0, 0.0 },  { 2.0, 1.0 },         { 1.0e30, 1.0 } };

    // The two ways a value gets in: set on the controller, or sent to the processor with a block.
    // Each is read back on the side it went to, from the controller or from the component's saved
    // state.
    enum class Path { controller, processCall };

    for (const auto path : { Path::controller, Path::processCall })
    {
        for (const auto* id : parameterIds)
        {
            for (const auto& [value, expected] : values)
            {
                SCOPED_TRACE (testing::Message() << (path == Path::controller ? "setParamNormalized" : "a process call's changes")
                                                 << ", " << id << " at " << value);
                // Made anew for each of the 2 × 5 × 6 = 60 combinations, so a value left by one
                // cannot help another to pass.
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

                    // The change travels with a block of audio, so the block has to be processed
                    // before the saved state can show it.
                    ParameterChanges changes;
                    changes.add (vstId, normalisedValue);
                    auto audio = noise (2, 512, 0.5f, 1);
                    plugin.process (audio, &changes);
                };

                send (0.3);
                // Read back instead of taken as 0.3, because a parameter with steps moves to the
                // nearest one. An ID missing from the map would count as 0 here, and
                // soundAfterwards then reports it.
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

namespace
{
/** One process call's worth of a stereo buffer, from `start`. */
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // A copy, because process overwrites what it is given while the whole input has to stay as it
    // was. start + length must not pass the end of the audio.
    juce::AudioBuffer<float> part (audio.getNumChannels(), length);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        part.copyFrom (c, 0, audio, c, start, length);

    return part;
}

/** The signal through a plug-in prepared for `announced` samples, sent in
    blocks of the given lengths, with RUIN at `ruin` from the first block and
    a playing transport if asked. */
juce::AudioBuffer<float> renderInCalls (int announced, const std::vector<int>& lengths, float ruin, bool playing)
{
    ConnectedPlugin plugin;
    EXPECT_TRUE (plugin.connected && plugin.activate (48000.0, announced));

    // Starts as all zeros, so the position in samples begins at 0. The flags say which of the
    // other fields hold a value: without them the tempo and musical position would not count.
    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.projectTimeMusic = 2.0;

    // The same seed gives the same noise, so two renderings can be compared as long as their
    // lengths add up to the same total.
    const auto input = noise (2, std::accumulate (lengths.begin(), lengths.end(), 0), 0.8f, 11);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    int start = 0;

    for (const auto length : lengths)
    {
        ParameterChanges changes;
        // Only the first call passes these on, so later blocks also show that the plug-in holds on
        // to RUIN.
        changes.add (tarnwick::vst3ParameterId ("RUIN"), normalised ("RUIN", ruin));
        auto part = slice (input, start, length);
        EXPECT_TRUE (plugin.process (part, start == 0 ? &changes : nullptr, playing ? &context : nullptr));

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, part, c, 0, length);

        start += length;
        // Moves the transport by the length of the call, as a host does: 1600 samples at 48 kHz
        // and 120 bpm are 1600 / 48000 × 2, about 0.067 quarter notes.
        context.projectTimeSamples += length;
        context.projectTimeMusic += length / context.sampleRate * context.tempo / 60.0;
    }

    return output;
}

TEST (Vst3HostileInput, BlocksLongerThanAnnouncedSoundLikeTheAnnouncedBlocks)
{
    // 375 samples at 48 kHz and 120 bpm are 1/64 of a beat, so every
    // position is exact however it is added up.
    constexpr int announced = 375;
    // All three add up to 3100 samples, which the comparison needs. 1600 is four announced blocks
    // and 100 samples more, so the second long call begins in the middle of an announced block.
    const std::vector<int> announcedBlocks { 375, 375, 375, 375, 375, 375, 375, 375, 100 }, longBlocks { 1600, 1500 },
        oneBlock { 3100 };

    struct Case
    {
        const char* name;
        float ruin;
        bool playing;
    };

    const Case cases[] { { "no transport, RUIN 0.5", 0.5f, false },
                         { "playing, RUIN 0.5", 0.5f, true },
                         { "playing, RUIN 1", 1.0f, true },
                         { "no transport, RUIN 0", 0.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = renderInCalls (announced, announcedBlocks, c.ruin, c.playing);

        for (const auto* lengths : { &longBlocks, &oneBlock })
        {
            const auto actual = renderInCalls (announced, *lengths, c.ruin, c.playing);

            // Compares the bits, with no tolerance: how the host divides the signal into calls
            // must not change even the last digit of a sample.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (actual.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                    << "channel " << ch << " in " << lengths->size() << " call(s)";
        }
    }
}

TEST (Vst3HostileInput, ImpossibleSampleRatesAndBlockSizesStillGiveCleanAudio)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        double rate;
        int block;
    };

    // The rates of 1.5e8 Hz and above are finite and positive, so looking for NaN, infinity and
    // negative numbers would not be enough to catch them.
    const Case cases[] {
        { "0 Hz", 0.0, 512 },           { "-48 kHz", -48000.0, 512 },  { "NaN", nan, 512 },
        { "infinity", infinity, 512 },  { "1e12 Hz", 1.0e12, 512 },    { "6e8 Hz", 6.0e8, 512 },
        { "1.5e8 Hz", 1.5e8, 512 },     { "0.001 Hz", 1.0e-3, 512 },   { "a block of 2^31 - 1", 48000.0, std::numeric_limits<int>::max() },
        { "a block of 0", 48000.0, 0 }, { "a block of -5", 48000.0, -5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConnectedPlugin plugin;
        // Activation has to succeed even with these values: the plug-in is expected to cope with
        // them, not to turn the host away.
        ASSERT_TRUE (plugin.connected && plugin.activate (c.rate, c.block));

        ParameterChanges changes;
        changes.add (tarnwick::vst3ParameterId ("RUIN"), normalised ("RUIN", 0.5f));
        // Four times the 512 samples announced in most cases, and more than the blocks of 0 and -5
        // allow for, so the length is out of step with the announcement too.
        auto audio = noise (2, 2048, 0.9f, 4);
        ASSERT_TRUE (plugin.process (audio, &changes));
        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
        // Silence would pass the test for finite and bounded samples, so some sound has to be
        // asked for as well.
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f) << "the block is not silenced";
        EXPECT_TRUE (soundAfterwards (plugin));
    }
}

/** A host's text as the VST3 interfaces carry it. */
std::u16string utf16 (const char* text)
{
    // The string returned is a copy up to the terminating zero, so it outlives s, which ends with
    // this function.
    const auto s = juce::String::fromUTF8 (text);
    return { reinterpret_cast<const char16_t*> (s.toUTF16().getAddress()) };
}

TEST (Vst3HostileInput, TextThatNamesNoValueIsRefused)
{
    constexpr double refused = -1.0;

    struct Case
    {
        const char* id; // null for the bypass
        const char* text;
        double expected; // normalised, or refused
    };

    // A number past the end of the range is clamped, so 3 gives 1.0 for RUIN, but 1e999 is too
    // large for a double and is refused. VIBE goes by the names of its choices and refuses "1",
    // whereas FREEZE accepts it.
    const Case cases[] {
        { "RUIN", "0.25", 0.25 },
        { "RUIN", " 0.5 ", 0.5 },
        { "RUIN", "3", 1.0 },
        { "RUIN", "nan", refused },
        { "RUIN", "NaN", refused },
        { "RUIN", "inf", refused },
        { "RUIN", "-inf", refused },
        { "RUIN", "1e999", refused },
        { "RUIN", "abc", refused },
        { "RUIN", "", refused },
        { "RUIN", "0x10", refused },
        { "RUIN", "0.5 dB", refused },
        { "MIX", "37.5", normalised ("MIX", 37.5f) },
        { "MIX", "nan", refused },
        { "WIDTH", "150", 1.0 },
        { "WIDTH", "infinity", refused },
        { "VIBE", "Tube", 0.5 },
        { "VIBE", "Digital", 1.0 },
        { "VIBE", "Plasma", refused },
        { "VIBE", "1", refused },
        { "VIBE", "nan", refused },
        { "FREEZE", "On", 1.0 },
        { "FREEZE", "off", 0.0 },
        { "FREEZE", "1", 1.0 },
        { "FREEZE", "nan", refused },
        { "FREEZE", "maybe", refused },
        { nullptr, "on", 1.0 },
        { nullptr, "nan", refused },
    };

    // Not activated, since only the controller is asked and no audio runs. One instance serves all
    // the cases because converting text is not meant to change a parameter.
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.id != nullptr ? c.id : "Bypass") << " from '" << c.text << "'");
        const auto id = c.id != nullptr ? tarnwick::vst3ParameterId (c.id) : plugin.bypassId();
        auto text = utf16 (c.text);
        // Neither a valid result nor the marker for refused, so a call that reports success
        // without writing a value fails the comparison below.
        Vst::ParamValue value = -2.0;
        const auto result = plugin.controller->getParamValueByString (id, reinterpret_cast<Vst::TChar*> (text.data()), value);

        if (c.expected < 0.0) // refused
        {
            EXPECT_EQ (result, kResultFalse);
        }
        else
        {
            EXPECT_EQ (result, kResultTrue);
            EXPECT_NEAR (value, c.expected, 1.0e-6);
        }
    }

    // Unpaired surrogates, after which the framework's reader would go on
    // past the terminating zero.
    for (auto text : { std::u16string (u"0.5\xD800"), std::u16string (u"\xDC00" u"0.5"), std::u16string (u"\xD800\xD800") })
    {
        Vst::ParamValue value = -2.0;
        EXPECT_EQ (plugin.controller->getParamValueByString (tarnwick::vst3ParameterId ("RUIN"), reinterpret_cast<Vst::TChar*> (text.data()), value),
                   kResultFalse);
    }

    for (const auto* id : parameterIds)
    {
        // Zeroed, so a first character other than 0 shows that text was written for 0.5.
        Vst::String128 text {};
        EXPECT_EQ (plugin.controller->getParamStringByValue (tarnwick::vst3ParameterId (id), std::numeric_limits<double>::quiet_NaN(), text),
                   kResultFalse) << id;
        EXPECT_EQ (plugin.controller->getParamStringByValue (tarnwick::vst3ParameterId (id), 0.5, text), kResultTrue) << id;
        EXPECT_NE (text[0], 0) << id;
    }
}

/** A host's stream over a saved block, which hands the bytes over in pieces
    of its own size and may miscount them. */
class HostStream final : public IBStream, public ISizeableStream
{
public:
    HostStream (const juce::MemoryBlock& contents, bool sizeable, int32 piece, int32 countBeyond)
        : data (contents), canTellSize (sizeable), longestRead (piece), extraCount (countBeyond)
    {
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Gives the least of what is asked for, the piece size and what is left: with 100 asked,
        // pieces of 7 and 3 bytes left, it gives 3. The comparison is made in 64 bits, and the
        // jmax below keeps a negative request from copying or moving back.
        const auto count = (int32) juce::jmin ((int64) juce::jmin (numBytes, longestRead), (int64) data.getSize() - position);
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) juce::jmax (0, count));
        position += juce::jmax (0, count);

        // The false count is added only while bytes are handed over: 7 bytes with 40 extra are
        // reported as 47, and with -1000 as -993. At the end the count is a true 0, so a reader
        // that goes on until nothing comes can stop.
        if (numBytesRead != nullptr)
            *numBytesRead = count > 0 ? count + extraCount : juce::jmax (0, count);

        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // A position outside the data is moved to its nearest end, which keeps the subtraction in
        // read from going negative. Any mode other than set or current counts from the end.
        position = juce::jlimit ((int64) 0, (int64) data.getSize(), mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) data.getSize() + pos);

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override { return pos != nullptr ? (*pos = position, kResultTrue) : kInvalidArgument; }
    tresult PLUGIN_API getStreamSize (int64& size) override { return canTellSize ? (size = (int64) data.getSize(), kResultOk) : kNotImplemented; }
    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // The class has FUnknown as a base through both interfaces, so the cast has to name one of
        // them, and FUnknown is answered through IBStream.
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return (*object = static_cast<IBStream*> (this)), kResultOk;

        // An unsized stream hides this interface altogether, so the plug-in has to find the end by
        // reading.
        if (canTellSize && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            return (*object = static_cast<ISizeableStream*> (this)), kResultOk;

        *object = nullptr;
        return kNoInterface;
    }

    // Nothing is counted, and releasing never deletes: the stream is a local variable of the test
    // and has to outlast the call it is passed to.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Held by reference, so the block must outlive the stream.
    const juce::MemoryBlock& data;
    bool canTellSize;
    int32 longestRead, extraCount;
    int64 position = 0;
};

TEST (Vst3HostileInput, StateStreamsAreReadWholeAndNeverTrustedBeyondWhatWasAsked)
{
    const auto bypassOn = privateTree (true);
    const auto saved = withTrailer (ownBlob(), bypassOn, bypassOn.getSize());

    struct Case
    {
        const char* name;
        bool sizeable;
        int32 piece, extraCount;
        bool restores;
    };

    // Pieces of 1 << 30 are larger than the block, so one read can give everything. Short reads
    // are allowed and must be put together until the block is whole. A count that is negative or
    // more than was asked for makes the whole restore fail, so that no part of the state is taken
    // over.
    const Case cases[] {
        { "whole, sized", true, 1 << 30, 0, true },
        { "7 bytes a read, sized", true, 7, 0, true },
        { "1 byte a read, sized", true, 1, 0, true },
        { "7 bytes a read, unsized", false, 7, 0, true },
        { "counting 40 more than it gave, sized", true, 7, 40, false },
        { "counting 4,000 more than it gave, sized", true, 7, 4000, false },
        { "counting 8,000 more than it gave, unsized", false, 1 << 30, 8000, false },
        { "counting one less than nothing, sized", true, 7, -1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConnectedPlugin plugin;
        ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
        HostStream stream (saved, c.sizeable, c.piece, c.extraCount);

        // Goes to the component directly so that it reads from this stream. The controller is
        // given nothing here, which is why MIX is then looked up in the component's saved state.
        EXPECT_EQ (plugin.component->setState (&stream), c.restores ? kResultTrue : kResultFalse);

        EXPECT_NEAR (savedValues (plugin).at ("MIX"), c.restores ? 37.5 : 100.0, 1.0e-6);
        EXPECT_TRUE (soundAfterwards (plugin));
    }
}
} // namespace

namespace
{
// A host that holds a lock of its own around the state it hands the
// controller, and takes it again when asked to reread the values (Ardour
// 7.3 does), must not be asked from inside that call: it would wait for
// itself. The controller asks once the call has returned, from the
// framework's message thread.
TEST (Vst3HostileInput, ARestoredStateAsksTheHostToRereadOnceTheCallHasReturned)
{
    // Declared before the plug-in and so destroyed after it, which keeps the handler alive for as
    // long as the controller may call it.
    RecordingHandler handler;
    const auto bypassOn = privateTree (true);
    const auto block = withTrailer (ownBlob(), bypassOn, bypassOn.getSize());

    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
    plugin.controller->setComponentHandler (&handler);

    {
        // Stands for the host's own call for as long as it is in scope. The inner braces end it
        // before the restarts are collected, so a request made during setState can be told from
        // one made afterwards.
        const RecordingHandler::HostCall call (handler);
        plugin.setState (block);
    }

    const auto restarts = handler.restartsWithin (5.0);
    // Exactly one request is expected, and the test has to stop here otherwise, because the lines
    // below read the first entry.
    ASSERT_EQ (restarts.size(), 1u);
    // The flags are a set of bits, so other reasons may be given alongside this one.
    EXPECT_NE (restarts[0].flags & Vst::kParamValuesChanged, 0);
    EXPECT_FALSE (restarts[0].fromInsideAHostCall);
    EXPECT_NEAR (plugin.controller->getParamNormalized (tarnwick::vst3ParameterId ("MIX")), normalised ("MIX", 37.5f), 1.0e-6);
    // Takes the handler away while both objects still exist, so the controller does not keep a
    // pointer to it during its own shutdown.
    plugin.controller->setComponentHandler (nullptr);
}
} // namespace
