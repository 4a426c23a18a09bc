// What a misbehaving LV2 host, or a shared session or preset, can hand the
// built LV2 through its interfaces, driven through lilv as a host drives it:
// saved state strings and program numbers the wrapper never wrote, values
// that are not finite, transport numbers and block lengths of any size, runs
// longer than announced. The plug-in must not crash, must report what it
// refuses, and its parameters and audio must stay clean.

#include "Lv2Instance.h"

#include <lv2/time/time.h>

#include <numeric>

namespace
{
using namespace tarnwick::test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const Number announced375 { LV2_ATOM__Int, 375 };

/** The state string the wrapper stores for the processor's own blob with
    MIX at 37.5, with its terminating zero. */
std::string ownStateString()
{
    TarnwickAudioProcessor processor;
    setParameter (processor, "MIX", 37.5f);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob.toBase64Encoding().toStdString() + '\0';
}

std::string int32Bytes (int32_t value) { return std::string (reinterpret_cast<const char*> (&value), sizeof (value)); }

TEST (Lv2HostileInput, SavedStateTheWrapperDidNotWriteChangesNothingAndFails)
{
    const auto own = ownStateString();
    const auto string = [] (const std::string& text) { return text + '\0'; };

    struct Case
    {
        const char* name;
        std::vector<Lv2Instance::Saved> saved;
        LV2_State_Status status;
        double mix;
    };

    const Case cases[] {
        { "its own state string", { { "StateString", LV2_ATOM__String, own } }, LV2_STATE_SUCCESS, 37.5 },
        { "a negative size", { { "StateString", LV2_ATOM__String, string ("-5.ABCDEFG") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "a size of 2^31", { { "StateString", LV2_ATOM__String, string ("2147483648.ABCD") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "a size of 2^31 - 1", { { "StateString", LV2_ATOM__String, string ("2147483647.ABCD") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "a size of 2^64 - 1", { { "StateString", LV2_ATOM__String, string ("18446744073709551615.AB") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "a size beyond its characters", { { "StateString", LV2_ATOM__String, string ("12.ABCD") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "characters outside the alphabet", { { "StateString", LV2_ATOM__String, string ("3.A!B$") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "no size", { { "StateString", LV2_ATOM__String, string ("ABCDEFG") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "empty", { { "StateString", LV2_ATOM__String, string ("") } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "its own string cut short", { { "StateString", LV2_ATOM__String, string (own.substr (0, own.size() / 2)) } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "a number instead of a string", { { "StateString", LV2_ATOM__Int, int32Bytes (5) } }, LV2_STATE_ERR_BAD_TYPE, 100.0 },
        { "program 0, the only one", { { "Program", LV2_ATOM__Int, int32Bytes (0) } }, LV2_STATE_SUCCESS, 100.0 },
        { "program 7", { { "Program", LV2_ATOM__Int, int32Bytes (7) } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "program -1", { { "Program", LV2_ATOM__Int, int32Bytes (-1) } }, LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "program 0 beside its own state string", { { "Program", LV2_ATOM__Int, int32Bytes (0) }, { "StateString", LV2_ATOM__String, own } },
          LV2_STATE_SUCCESS, 37.5 },
        { "program 0 beside a hostile state string",
          { { "Program", LV2_ATOM__Int, int32Bytes (0) }, { "StateString", LV2_ATOM__String, string ("-1.AB") } },
          LV2_STATE_ERR_UNKNOWN, 100.0 },
        { "nothing", {}, LV2_STATE_ERR_NO_PROPERTY, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());

        EXPECT_EQ (plugin.restore (c.saved), c.status);
        EXPECT_EQ (plugin.savedValue ("MIX"), c.mix);

        auto audio = noise (2, 375, 0.9f, 3);
        plugin.run (audio);
        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
    }
}

// Hosts show the values a plug-in announces; a restored state or program
// changes them without a host's message, so the plug-in announces them all
// in its next run, once.
TEST (Lv2State, ARestoreAnnouncesEveryValueInTheNextRunOnce)
{
    TarnwickAudioProcessor processor;
    const std::pair<const char*, float> values[] { { "RUIN", 0.08f }, { "VIBE", 2.0f }, { "MIX", 70.0f }, { "WIDTH", 150.0f }, { "FREEZE", 1.0f } };

    for (const auto& [id, value] : values)
        setParameter (processor, id, value);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto saved = blob.toBase64Encoding().toStdString() + '\0';

    for (const auto& [name, restored] : { std::pair { "a state", std::vector<Lv2Instance::Saved> { { "StateString", LV2_ATOM__String, saved } } },
                                          std::pair { "program 0", std::vector<Lv2Instance::Saved> { { "Program", LV2_ATOM__Int, int32Bytes (0) } } } })
    {
        SCOPED_TRACE (name);
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());
        auto audio = noise (2, 64, 0.5f, 1);
        plugin.run (audio);
        EXPECT_TRUE (plugin.announced().empty());

        ASSERT_EQ (plugin.restore (restored), LV2_STATE_SUCCESS);
        plugin.run (audio);
        const auto announced = plugin.announced();
        EXPECT_EQ (announced.size(), 5u);

        for (const auto& [id, value] : values)
            if (announced.count (id) == 1)
                EXPECT_FLOAT_EQ (announced.at (id), plugin.savedValue (id)) << id;

        plugin.run (audio);
        EXPECT_TRUE (plugin.announced().empty()) << "announced again";
    }
}

TEST (Lv2HostileInput, AValueThatIsNotFiniteOrAbsentLeavesTheParameterAsItWas)
{
    const std::optional<Number> values[] { std::nullopt,
                                           Number { LV2_ATOM__Float, nan },     Number { LV2_ATOM__Float, infinity },
                                           Number { LV2_ATOM__Float, -infinity }, Number { LV2_ATOM__Double, nan },
                                           Number { LV2_ATOM__Double, 1.0e300 }, Number { LV2_ATOM__Double, -1.0e300 } };

    struct Parameter
    {
        const char* id;
        double value;
    };

    for (const auto parameter : { Parameter { "MIX", 37.5 }, Parameter { "VIBE", 1.0 }, Parameter { "RUIN", 0.25 } })
    {
        for (const auto& value : values)
        {
            SCOPED_TRACE (testing::Message() << parameter.id << " set to "
                                             << (value.has_value() ? value->value : 0.0) << " as " << (value.has_value() ? value->type : "nothing"));
            Lv2Instance plugin (48000.0, announced375);
            ASSERT_TRUE (plugin.ready());

            plugin.set (parameter.id, { LV2_ATOM__Float, parameter.value });
            plugin.patchSet (parameter.id, value);
            EXPECT_NEAR (plugin.savedValue (parameter.id), parameter.value, 1.0e-6);
        }
    }
}

TEST (Lv2HostileInput, TransportNumbersOfAnySizeGiveCleanAudio)
{
    const char* const fields[] { LV2_TIME__beatUnit, LV2_TIME__beatsPerBar, LV2_TIME__bar,
                                 LV2_TIME__frame,    LV2_TIME__beatsPerMinute, LV2_TIME__beat, LV2_TIME__speed };
    // The first, a position with no fields at all: each one absent.
    const std::optional<Number> numbers[] { std::nullopt,
                                            Number { LV2_ATOM__Double, nan },     Number { LV2_ATOM__Double, 1.0e300 },
                                            Number { LV2_ATOM__Double, -1.0e300 }, Number { LV2_ATOM__Double, 3.0e9 },
                                            Number { LV2_ATOM__Float, 1.0e30f },  Number { LV2_ATOM__Float, -infinity },
                                            Number { LV2_ATOM__Long, 9.0e18 },    Number { LV2_ATOM__Int, -2147483648.0 } };

    for (const auto& number : numbers)
    {
        SCOPED_TRACE (testing::Message() << "every field " << (number.has_value() ? number->value : 0.0) << " as "
                                         << (number.has_value() ? number->type : "nothing"));
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());
        plugin.set ("RUIN", { LV2_ATOM__Float, 0.5 });

        auto audio = noise (2, 375, 0.9f, 5);
        plugin.run (audio, 0, 375, [&] (tarnwick::lv2::AtomPort& port)
        {
            port.object (plugin.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
            {
                for (const auto* field : fields)
                {
                    if (! number.has_value())
                        break;

                    lv2_atom_forge_key (&forge, plugin.urids.map (field));
                    plugin.writeNumber (forge, *number);
                }
            });
        });

        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
    }
}

TEST (Lv2HostileInput, ImpossibleRatesAndBlockLengthsAreRefusedOrRunClean)
{
    struct Case
    {
        const char* name;
        double rate;
        Number longestBlock;
        bool instantiates;
    };

    const Case cases[] {
        { "48 kHz, 375", 48000.0, announced375, true },
        { "0 Hz", 0.0, announced375, true },
        { "NaN Hz", nan, announced375, true },
        { "-48 kHz", -48000.0, announced375, true },
        { "1e12 Hz", 1.0e12, announced375, true },
        { "a block of 0", 48000.0, { LV2_ATOM__Int, 0 }, true },
        { "a block of -5", 48000.0, { LV2_ATOM__Int, -5 }, true },
        { "a block of 2^31 - 1", 48000.0, { LV2_ATOM__Long, 2147483647.0 }, true },
        { "a block of 2^40", 48000.0, { LV2_ATOM__Long, 1099511627776.0 }, true },
        { "a block of 512.5", 48000.0, { LV2_ATOM__Float, 512.5 }, true },
        { "a block of NaN", 48000.0, { LV2_ATOM__Double, nan }, false },
        { "a block of 1e300", 48000.0, { LV2_ATOM__Double, 1.0e300 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance plugin (c.rate, c.longestBlock);
        ASSERT_EQ (plugin.ready(), c.instantiates);

        if (! plugin.ready())
            continue;

        plugin.set ("RUIN", { LV2_ATOM__Float, 0.5 });
        auto audio = noise (2, 2048, 0.9f, 6);
        plugin.run (audio);
        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    }
}

/** The signal through the plug-in prepared for 375 samples, in runs of the
    given lengths, each with the position a playing host sends with it (at
    48 kHz and 120 bpm 375 samples are an exact 1/64 beat). */
juce::AudioBuffer<float> renderInRuns (const std::vector<int>& lengths, float ruin)
{
    Lv2Instance plugin (48000.0, announced375);
    EXPECT_TRUE (plugin.ready());
    plugin.set ("RUIN", { LV2_ATOM__Float, ruin });

    auto audio = noise (2, std::accumulate (lengths.begin(), lengths.end(), 0), 0.8f, 12);
    int start = 0;

    for (const auto length : lengths)
    {
        plugin.run (audio, start, length, [&] (tarnwick::lv2::AtomPort& port)
        {
            port.object (plugin.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
            {
                lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__frame));
                lv2_atom_forge_long (&forge, start);
                lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__speed));
                lv2_atom_forge_float (&forge, 1.0f);
                lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__beatsPerMinute));
                lv2_atom_forge_float (&forge, 120.0f);
                lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__beat));
                lv2_atom_forge_double (&forge, 2.0 + start / 48000.0 * 120.0 / 60.0);
            });
        });
        start += length;
    }

    return audio;
}

TEST (Lv2HostileInput, RunsLongerThanAnnouncedSoundLikeTheAnnouncedBlocks)
{
    const std::vector<int> announcedRuns { 375, 375, 375, 375, 375, 375, 375, 375, 100 }, longRuns { 1600, 1500 }, oneRun { 3100 };

    for (const auto ruin : { 0.5f, 1.0f, 0.0f })
    {
        SCOPED_TRACE (testing::Message() << "RUIN " << ruin);
        const auto expected = renderInRuns (announcedRuns, ruin);

        for (const auto* lengths : { &longRuns, &oneRun })
        {
            const auto actual = renderInRuns (*lengths, ruin);

            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                    << "channel " << c << " in " << lengths->size() << " run(s)";
        }
    }
}
} // namespace
