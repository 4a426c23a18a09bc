// What a VST3 host sees of the built bundle: the module is opened with dlopen
// and driven through the VST3 SDK interfaces that JUCE carries, as a host
// drives it.

#include "BuildPaths.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

namespace
{
using namespace tarnwick::vst3;

/** The processor's own state blob with one parameter changed. */
juce::MemoryBlock blobWith (const char* id, float value)
{
    // The value is given in the parameter's own units and normalised before it is set. The ID must
    // be one the processor knows, because the pointer from the lookup is used without a check. The
    // result is the bare blob, with no trailer behind it, which the state test uses both as it is
    // and with a trailer appended.
    TarnwickAudioProcessor processor;
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// One row of the class list that the factory should report. The ID is held as 16 raw bytes with no
// terminator, so it is compared with memcmp over its full length and not as a string.
struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    juce::uint8 id[16];
};

// The order matters: row i is compared with the factory's class i, and row 1 is also taken as the
// controller's ID in the bus test. The third row is reached only when expectedClassCount is 3.
const ExpectedClass expectedClasses[] {
    { "Audio Module Class", "Fx", { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'Z', 'o', 'b', 'r', 'T', 'r', 'n', 'w' } },
    { "Component Controller Class", "Fx", { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'Z', 'o', 'b', 'r', 'T', 'r', 'n', 'w' } },
    { "Plugin Compatibility Class", "", { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 'Z', 'o', 'b', 'r', 'T', 'r', 'n', 'w' } },
};

// What the framework adds, as JUCE 8.0.4 gives it: the compatibility class and
// the SDK it carries. Debian's JUCE 7.0.5 differs in exactly these two.
#if JUCE_MAJOR_VERSION >= 8
constexpr int expectedClassCount = 3;
constexpr const char* expectedSdkVersion = "VST 3.7.12";
#else
constexpr int expectedClassCount = 2;
constexpr const char* expectedSdkVersion = "VST 3.7.2";
#endif

// The cast changes only the character type, not the encoding. The text must be zero-terminated,
// since no length is passed.
juce::String fromUtf16 (const char16* text) { return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))); }

TEST (Vst3Identity, FactoryNamesTheVendorWithNoAddresses)
{
    Vst3Module module;
    ASSERT_TRUE (module.factory) << dlerror();
    EXPECT_TRUE (module.entered);

    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Zobra");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Equality, not a mask test, so any additional flag fails too. The literal 16 below pins the
    // number itself, 1 << 4, apart from the SDK's name for it.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST (Vst3Identity, ListsItsClassesInOrderWithTheirIds)
{
    Vst3Module module;
    ASSERT_TRUE (module.factory);
    // The newer factory interfaces are asked for from the same factory object, so the three sets
    // of class information read below describe one list and have to agree.
    auto factory2 = queryInterface<IPluginFactory2> (module.factory.ptr);
    auto factory3 = queryInterface<IPluginFactory3> (module.factory.ptr);
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // This has to stop the test on a mismatch, because the loop uses the expected count to index
    // both the factory and the table.
    ASSERT_EQ (module.factory->countClasses(), expectedClassCount);

    for (int i = 0; i < expectedClassCount; ++i)
    {
        const auto& expected = expectedClasses[i];
        SCOPED_TRACE (expected.category);

        PClassInfo basic;
        ASSERT_EQ (module.factory->getClassInfo (i, &basic), kResultOk);
        EXPECT_EQ (std::memcmp (basic.cid, expected.id, 16), 0);
        // 0x7FFFFFFF is the SDK's kManyInstances, meaning that a host may create as many instances
        // as it likes.
        EXPECT_EQ (basic.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (basic.category, expected.category);
        EXPECT_STREQ (basic.name, "TARNWICK");

        PClassInfo2 extended;
        ASSERT_EQ (factory2->getClassInfo2 (i, &extended), kResultOk);
        EXPECT_EQ (std::memcmp (extended.cid, expected.id, 16), 0);
        EXPECT_EQ (extended.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (extended.category, expected.category);
        EXPECT_STREQ (extended.name, "TARNWICK");
        EXPECT_EQ (extended.classFlags, 0u);
        EXPECT_STREQ (extended.subCategories, expected.subCategories);
        EXPECT_STREQ (extended.vendor, "Zobra");
        EXPECT_STREQ (extended.version, "1.0.0");
        EXPECT_STREQ (extended.sdkVersion, expectedSdkVersion);

        PClassInfoW unicode;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &unicode), kResultOk);
        EXPECT_EQ (std::memcmp (unicode.cid, expected.id, 16), 0);
        EXPECT_EQ (unicode.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (unicode.category, expected.category);
        EXPECT_EQ (fromUtf16 (unicode.name), "TARNWICK");
        EXPECT_EQ (unicode.classFlags, 0u);
        EXPECT_STREQ (unicode.subCategories, expected.subCategories);
        EXPECT_EQ (fromUtf16 (unicode.vendor), "Zobra");
        EXPECT_EQ (fromUtf16 (unicode.version), "1.0.0");
        EXPECT_EQ (fromUtf16 (unicode.sdkVersion), expectedSdkVersion);
    }
}

TEST (Vst3Identity, HasAudioBusesOnlyAndMapsNoMidiController)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);

    EXPECT_EQ (plugin.component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    TUID controllerId;
    ASSERT_EQ (plugin.component->getControllerClassId (controllerId), kResultOk);
    // A host takes this ID from the component and asks the factory for that class, so it must
    // equal the controller's entry in the class list.
    EXPECT_EQ (std::memcmp (controllerId, expectedClasses[1].id, 16), 0);

    auto mapping = queryInterface<Vst::IMidiMapping> (plugin.controller.ptr);
    ASSERT_TRUE (mapping);

    // Goes through every channel and controller number on event bus 0. The assertion ends the test
    // at the first mapped pair, so one mistake does not print a failure for each remaining pair.
    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (Vst::CtrlNumber cc = 0; cc < Vst::kCountCtrlNumber; ++cc)
        {
            Vst::ParamID id = 0;
            ASSERT_NE (mapping->getMidiControllerAssignment (0, channel, cc, id), kResultTrue) << channel << "/" << cc;
        }
    }
}

TEST (Vst3Identity, ShowsItsParametersUnderHashedIdsWithABypassAndNoProgram)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);
    // Five plugin parameters at indices 0 to 4, then the bypass at index 5. The checks below rely
    // on that order.
    ASSERT_EQ (plugin.controller->getParameterCount(), 6);

    // The hash of the ID string, h = 31 h + c, with bit 31 cleared.
    const std::pair<const char*, Vst::ParamID> expected[] {
        { "Ruin", 2526888u }, { "Vibe", 2634294u }, { "Mix", 76348u }, { "Width", 82589094u }, { "Freeze", 2081894039u },
    };

    for (int i = 0; i < 5; ++i)
    {
        Vst::ParameterInfo info;
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (fromUtf16 (info.title), expected[i].first);
        EXPECT_EQ (info.id, expected[i].second) << expected[i].first;
        // The ID string is the title in upper case. For "MIX" the characters are 77, 73 and 88: 77
        // * 31 + 73 = 2460, then 2460 * 31 + 88 = 76348. Checking the helper as well as the
        // literal ties the IDs used by the other tests to the fixed numbers. None of the five
        // reaches bit 31, so clearing it changes none of them.
        EXPECT_EQ (info.id, tarnwick::vst3ParameterId (juce::String (expected[i].first).toUpperCase()));
        EXPECT_EQ (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange), 0);
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
    }

    Vst::ParameterInfo bypass;
    ASSERT_EQ (plugin.controller->getParameterInfo (5, bypass), kResultOk);
    EXPECT_EQ (fromUtf16 (bypass.title), "Bypass");
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (bypass.flags & Vst::ParameterInfo::kIsProgramChange, 0);
}

TEST (Vst3Identity, StateBlockCarriesTheBlobAndTheBypassTrailer)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);
    const auto ruinId = tarnwick::vst3ParameterId ("RUIN");
    const auto bypassId = plugin.bypassId();
    ASSERT_NE (bypassId, Vst::kNoParamId);

    // The block is laid out as the blob, eight zero bytes, a serialised ValueTree, the tree's size
    // in eight bytes, and the 15 characters of the trailer name without a terminator.
    const auto block = plugin.getState();
    const auto* bytes = static_cast<const char*> (block.getData());
    // The 9 is the four-byte magic, the four-byte length and the zero that ends the text. A stored
    // length of 100 therefore gives a blob of 109 bytes.
    const auto blobSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const juce::String trailerName ("JUCEPrivateData");
    // Leaves room for the zeros, the size, the name and at least one byte of tree, so the offsets
    // counted back from the end stay behind the blob.
    ASSERT_GT (block.getSize(), blobSize + 8 + 8 + 15);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (bytes[blobSize - 1], 0);
    EXPECT_EQ (juce::String (bytes + block.getSize() - 15, 15), trailerName);

    for (size_t i = blobSize; i < blobSize + 8; ++i)
        EXPECT_EQ (bytes[i], 0);

    // The trailer is found from the back: the name is the last 15 bytes and the size sits in the
    // eight before it.
    const auto treeSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + block.getSize() - 15 - 8);
    // The blob size read from the front and the tree size read from the back must account for
    // every byte. This also has to hold before treeSize is used to read the tree.
    ASSERT_EQ (blobSize + 8 + treeSize + 8 + 15, block.getSize());
    auto privateData = juce::ValueTree::readFromData (bytes + blobSize + 8, treeSize);
    EXPECT_EQ (privateData.getType().toString(), trailerName);
    EXPECT_FALSE ((bool) privateData["Bypass"]);

    // A block with the trailer restores the bypass state and the parameters.
    privateData.setProperty ("Bypass", true, nullptr);
    // Rebuilds the same layout by hand with the bypass switched on, starting with the eight zero
    // bytes.
    juce::MemoryOutputStream bypassedTrailer;
    bypassedTrailer.writeInt64 (0);
    privateData.writeToStream (bypassedTrailer);
    // The size is worked out before this write adds to the stream, and the leading eight zeros are
    // taken off. With a 40-byte tree the stream holds 48 bytes here, and 40 is written.
    bypassedTrailer.writeInt64 ((juce::int64) bypassedTrailer.getDataSize() - 8);
    bypassedTrailer << trailerName;

    // A separate instance, so the values checked below come from the block and not from the plugin
    // that supplied the trailer.
    ConnectedPlugin target;
    auto withTrailer = blobWith ("RUIN", 0.25f);
    withTrailer.append (bypassedTrailer.getData(), bypassedTrailer.getDataSize());
    ASSERT_TRUE (target.setState (withTrailer));
    EXPECT_NEAR (target.controller->getParamNormalized (ruinId), 0.25, 1e-6);
    EXPECT_EQ (target.controller->getParamNormalized (bypassId), 1.0);

    // One without it restores the parameters alone.
    ASSERT_TRUE (target.setState (blobWith ("RUIN", 0.75f)));
    // The same target is used again on purpose. RUIN moves from 0.25 to 0.75, while the bypass
    // keeps the 1.0 set by the previous block, showing that a missing trailer does not reset it.
    EXPECT_NEAR (target.controller->getParamNormalized (ruinId), 0.75, 1e-6);
    EXPECT_EQ (target.controller->getParamNormalized (bypassId), 1.0);

    const auto saved = target.getState();
    // Counts back from the end, so the blob may have a different length from the first one.
    // Reusing treeSize works because a bool takes the same number of bytes in a serialised tree
    // whether it is true or false.
    EXPECT_TRUE ((bool) juce::ValueTree::readFromData (static_cast<const char*> (saved.getData()) + saved.getSize() - 15 - 8 - treeSize,
                                                       treeSize)["Bypass"]);
}
} // namespace

namespace
{
/** Settings saved by each framework's build into tests/host/states. */
struct SavedSettings
{
    // The name without the .vst3state extension. Its prefix decides which build may rewrite the
    // file.
    const char* file;
    // In each parameter's own units, as in a mix of 37.5. They are normalised before they are sent
    // to or compared with the controller.
    float ruin, vibe, mix, width, freeze;
    bool bypass;
};

// Both builds load all four files, so each one also reads states written by the other. The two
// prefixes carry the same pair of settings.
const SavedSettings savedStates[] {
    { "juce7-tube-frozen", 0.4321f, 1.0f, 37.5f, 142.3f, 1.0f, false },
    { "juce7-digital-bypassed", 0.9f, 2.0f, 80.0f, 0.0f, 0.0f, true },
    { "juce8-tube-frozen", 0.4321f, 1.0f, 37.5f, 142.3f, 1.0f, false },
    { "juce8-digital-bypassed", 0.9f, 2.0f, 80.0f, 0.0f, 0.0f, true },
};

const juce::File statesFolder { tarnwick::build::statesFolder };

TEST (Vst3Identity, RestoresStatesSavedByEitherFramework)
{
    // Used only for its parameter ranges; no state is loaded into it.
    TarnwickAudioProcessor definitions;
    const auto normalised = [&] (const char* id, float value) { return (double) definitions.apvts.getParameter (id)->convertTo0to1 (value); };

    // TARNWICK_SAVE_STATES=1 makes this build write its own files first.
    const juce::String ownPrefix = JUCE_MAJOR_VERSION >= 8 ? "juce8-" : "juce7-";

    for (const auto& saved : savedStates)
    {
        SCOPED_TRACE (saved.file);
        const auto file = statesFolder.getChildFile (juce::String (saved.file) + ".vst3state");
        const std::pair<const char*, float> values[] { { "RUIN", saved.ruin }, { "VIBE", saved.vibe }, { "MIX", saved.mix },
                                                       { "WIDTH", saved.width }, { "FREEZE", saved.freeze } };

        // Any non-empty value turns saving on, even "0". Files with the other framework's prefix
        // are left as they are, since this build cannot produce them.
        if (juce::SystemStats::getEnvironmentVariable ("TARNWICK_SAVE_STATES", {}).isNotEmpty()
            && juce::String (saved.file).startsWith (ownPrefix))
        {
            ConnectedPlugin source;
            ASSERT_TRUE (source.connected);

            for (const auto& [id, value] : values)
                source.controller->setParamNormalized (tarnwick::vst3ParameterId (id), normalised (id, value));

            // The bypass has no entry in the values table, so it is set apart, under the ID the
            // plugin reports for it.
            source.controller->setParamNormalized (source.bypassId(), saved.bypass ? 1.0 : 0.0);
            // The folder must exist before the file is written.
            statesFolder.createDirectory();
            // The state is fetched twice, once for the bytes and once for their count, so nothing
            // may change the source between the two calls.
            ASSERT_TRUE (file.replaceWithData (source.getState().getData(), source.getState().getSize()));
        }

        // Read back from disk even when the file has just been written, so a fresh save goes
        // through the same check as a stored one.
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

        // A new instance for each row, so no value, the bypass above all, can carry over from the
        // row before.
        ConnectedPlugin target;
        ASSERT_TRUE (target.connected);
        ASSERT_TRUE (target.setState (block));

        // The tolerance allows for rounding in float values; the bypass below is exactly 0 or 1
        // and is compared without one.
        for (const auto& [id, value] : values)
            EXPECT_NEAR (target.controller->getParamNormalized (tarnwick::vst3ParameterId (id)), normalised (id, value), 1.0e-6) << id;

        EXPECT_EQ (target.controller->getParamNormalized (target.bypassId()), saved.bypass ? 1.0 : 0.0);
    }
}
} // namespace
