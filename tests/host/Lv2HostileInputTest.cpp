// What a misbehaving LV2 host, or a shared session or preset, can hand the
// built LV2 through its interfaces, driven through lilv as a host drives it:
// saved state strings and program numbers the plug-in never wrote, port
// values that are not finite, transport numbers and block lengths of any
// size, runs longer than announced, ports left unconnected, runs of no
// samples, atom sequences that claim more than they hold. The plug-in must
// not crash, must report what it refuses, and its parameters and audio must
// stay clean.

#include "BuildPaths.h"
#include "Lv2Instance.h"
#include "lv2/Lv2Ports.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <functional>
#include <numeric>

namespace
{
using namespace tarnwick::test;

// A NaN differs from every number, itself included, so the tests can't look for it with an
// equality check; they rely on comparisons that come out false for it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The longest block the host announces to the plug-in. Runs of 375 samples fill it exactly, and
// runs of 2048 or 3100 go past it.
const Number announced375 { LV2_ATOM__Int, 375 };

/** The state string the wrapper stores for the processor's own blob with
    MIX at 37.5, with its terminating zero. */
std::string ownStateString()
{
    // A processor of the test's own makes the blob, with no LV2 instance involved. MIX moves to
    // 37.5 because a fresh plug-in holds 100, so a restore that took effect can be told from one
    // that did nothing.
    TarnwickAudioProcessor processor;
    setParameter (processor, "MIX", 37.5f);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // JUCE's text form is the byte count in decimal, a dot, then the encoded characters. Adding
    // '\0' to a std::string makes the zero part of its size, so the stored property counts its
    // terminator as a string atom must.
    return blob.toBase64Encoding().toStdString() + '\0';
}

// The length is passed explicitly because the bytes contain zeros: 5 is 05 00 00 00 on a
// little-endian machine, and a constructor reading a C string would stop after the first byte.
std::string int32Bytes (int32_t value) { return std::string (reinterpret_cast<const char*> (&value), sizeof (value)); }

// Every case starts from a new instance, so MIX still at 100 afterwards shows that the restore
// left the parameter alone. The run that follows shows that the plug-in still processes after a
// refusal.
TEST (Lv2HostileInput, SavedStateTheWrapperDidNotWriteChangesNothingAndFails)
{
    const auto own = ownStateString();
    // Puts the terminator on a hand-written string. The halved copy of the plug-in's own string
    // needs it too, since cutting it lost the zero at its end.
    const auto string = [] (const std::string& text) { return text + '\0'; };

    struct Case
    {
        const char* name;
        std::vector<Lv2Instance::Saved> saved;
        LV2_State_Status status;
        // The MIX expected after the restore: 37.5 where the plug-in's own state string is taken,
        // 100 where nothing changes it.
        double mix;
    };

    // The strings break one thing at a time. "12.ABCD" claims 12 bytes, which need 16 characters
    // at 6 bits each, and brings 4; "3.A!B$" has the right 4 characters for 3 bytes, so only its
    // alphabet is wrong. A wrong atom type and a state with no property have status codes of their
    // own. With a program and a state string together, the string decides: a good one sets MIX to
    // 37.5, a bad one fails the restore although program 0 alone succeeds.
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
        // An exact comparison works here because 37.5 and 100 are both exact in binary, as float
        // and as double.
        EXPECT_EQ (plugin.savedValue ("MIX"), c.mix);

        auto audio = noise (2, 375, 0.9f, 3);
        plugin.run (audio);
        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
    }
}

/** A state that the plug-in saved with these values. */
std::string stateWith (const std::vector<std::pair<const char*, float>>& values)
{
    TarnwickAudioProcessor processor;

    // A parameter that isn't listed keeps the value a new processor has, so an empty list gives
    // the state of a plug-in nobody has touched.
    for (const auto& [id, value] : values)
        setParameter (processor, id, value);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob.toBase64Encoding().toStdString() + '\0';
}

// A host restores a session or preset's ports and its state, in either
// order; the plug-in then runs with the values both hold. A port that still
// holds what it held before the restore (a host that keeps no port values
// for it, as with sessions saved by earlier builds) does not undo the
// state; a port the host changes after that does.
TEST (Lv2State, ARestoreAndThePortsAgreeInEitherOrderAndStalePortsDoNotUndoIt)
{
    // RUIN, VIBE and MIX lie away from the 0, 0 and 100 of a fresh plug-in, so a restore that was
    // lost or undone shows up in the comparison below.
    const std::vector<std::pair<const char*, float>> preset { { "RUIN", 0.08f }, { "VIBE", 2.0f }, { "MIX", 70.0f }, { "WIDTH", 150.0f },
                                                              { "FREEZE", 1.0f } };
    const std::vector<Lv2Instance::Saved> saved { { "StateString", LV2_ATOM__String, stateWith (preset) } };

    // In stateAlone nothing writes the ports, so they still hold their values from before the
    // restore. That is the stale case, where the restored state has to win.
    enum class Order { portsThenState, stateThenPorts, stateAlone };

    for (const auto order : { Order::portsThenState, Order::stateThenPorts, Order::stateAlone })
    {
        SCOPED_TRACE ((int) order);
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());
        auto audio = noise (2, 64, 0.5f, 1);
        // One run before the restore lets the plug-in take the ports at their starting values, so
        // the restore meets a plug-in already in use and not a new one.
        plugin.run (audio);

        // Writes the port values and runs nothing, so in each order the ports and the state meet
        // before the plug-in's next run.
        const auto setPorts = [&] { for (const auto& [id, value] : preset) plugin.control (id) = value; };

        if (order == Order::portsThenState)
            setPorts();

        ASSERT_EQ (plugin.restore (saved), LV2_STATE_SUCCESS);

        if (order == Order::stateThenPorts)
            setPorts();

        plugin.run (audio);

        // All three orders must end at the same five values. The comparison allows for float
        // rounding, as 0.08 has no exact binary form.
        for (const auto& [id, value] : preset)
            EXPECT_FLOAT_EQ ((float) plugin.savedValue (id), value) << id;

        // 20 is neither the restored 70 nor the fresh 100, so it can only have come from the port.
        plugin.set ("MIX", 20.0f);
        EXPECT_FLOAT_EQ ((float) plugin.savedValue ("MIX"), 20.0f) << "a port changed after the restore";
    }
}

// A host that sets ports after restoring a state (Ardour reopening a session
// it saved before the plug-in ran with its newest values) has the plug-in
// run with those ports; a host that saves before a run has taken its ports
// saves their values.
TEST (Lv2State, PortsSetAfterARestoreWinAndASaveBeforeARunHoldsThem)
{
    // The state to restore has every parameter at its default, which makes the 0.5 and 1.0 written
    // to the ports below visibly different from it.
    const std::vector<Lv2Instance::Saved> defaults { { "StateString", LV2_ATOM__String, stateWith ({}) } };
    Lv2Instance plugin (48000.0, announced375);
    ASSERT_TRUE (plugin.ready());
    auto audio = noise (2, 64, 0.5f, 2);

    plugin.control ("RUIN") = 0.5f;
    plugin.control ("VIBE") = 1.0f;
    // Nothing has run since the instance was made, so these values can reach the save only if
    // saving reads the ports itself.
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("RUIN"), 0.5f) << "saved before a run";
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("VIBE"), 1.0f) << "saved before a run";

    ASSERT_EQ (plugin.restore (defaults), LV2_STATE_SUCCESS);
    // The RUIN port still holds 0.5 here. The plug-in must report the restored 0 all the same,
    // because the port hasn't moved since the restore.
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("RUIN"), 0.0f) << "ports as they were at the restore";
    // Only MIX changes after the restore, so the next run must take 25 from its port while RUIN
    // and VIBE stay at the restored 0, although their ports hold 0.5 and 1.0.
    plugin.control ("MIX") = 25.0f;
    plugin.run (audio);

    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("MIX"), 25.0f) << "a port set after the restore";
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("RUIN"), 0.0f) << "a port as it was at the restore";
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("VIBE"), 0.0f) << "a port as it was at the restore";
}

// A state saved with lilv, as Ardour and jalv save one, by the build whose
// parameters were LV2 properties (and not ports): its values come back.
TEST (Lv2State, AStateSavedByTheBuildWithPropertiesRestoresItsValues)
{
    Lv2Instance plugin (48000.0, announced375);
    ASSERT_TRUE (plugin.ready());
    // An assertion, because with no state loaded the value checks below would only compare
    // defaults.
    ASSERT_TRUE (plugin.restoreSaved (juce::File (tarnwick::build::statesFolder).getChildFile ("lv2-properties/state.ttl")));

    auto audio = noise (2, 375, 0.9f, 4);
    plugin.run (audio);
    plugin.run (audio);
    EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));

    // The tolerance below covers storage as float: 0.37 read back as a double is off by less than
    // 1.0e-7, while 64.5 and 133 are exact.
    const std::pair<const char*, double> saved[] { { "RUIN", 0.37 }, { "VIBE", 1.0 }, { "MIX", 64.5 }, { "WIDTH", 133.0 }, { "FREEZE", 1.0 } };

    for (const auto& [id, value] : saved)
        EXPECT_NEAR (plugin.savedValue (id), value, 1.0e-6) << id;
}

// Each case first sets a valid value and then the hostile one on the same port. A value that isn't
// finite must leave the first in place; a finite one must end at the nearest value the parameter
// allows, such as 1.0e30 on MIX at 100.
TEST (Lv2HostileInput, APortValueThatIsNotFiniteLeavesTheParameterAndOneOutsideItsRangeIsBounded)
{
    // Marks a case whose parameter must keep its earlier value. It can't be mistaken for a real
    // expectation, since no expected value in the table is negative.
    constexpr float keeps = -1.0f;
    const float nanFloat = std::numeric_limits<float>::quiet_NaN(), infinite = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* id;
        float value, expected;
    };

    // FREEZE at 0.8 lies inside its range but between its two positions, and must come out as 1.
    const Case cases[] {
        { "MIX", nanFloat, keeps },  { "MIX", infinite, keeps },  { "MIX", -infinite, keeps }, { "MIX", 1.0e30f, 100.0f },
        { "MIX", -5.0f, 0.0f },      { "VIBE", nanFloat, keeps }, { "VIBE", 7.0f, 2.0f },      { "VIBE", -1.0f, 0.0f },
        { "RUIN", infinite, keeps }, { "RUIN", 3.0f, 1.0f },      { "FREEZE", nanFloat, keeps }, { "FREEZE", 0.8f, 1.0f },
        { "WIDTH", 1.0e30f, 150.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " set to " << c.value);
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());

        // The list holds pointers, hence the double dereference: iterator to pointer, pointer to
        // definition. The result of the search isn't checked, so an id in the table above must be
        // one the plug-in defines.
        const auto& definition = **std::find_if (tarnwick::parameters::all.begin(), tarnwick::parameters::all.end(),
                                                  [&] (auto* d) { return std::string (d->id) == c.id; });
        // Halfway, or the last item: on the parameter's grid.
        const float before = definition.kind == tarnwick::parameters::Kind::range ? 0.5f * (definition.start + definition.end) : definition.end;
        plugin.set (c.id, before);
        plugin.set (c.id, c.value);
        // The marker is swapped for the value set first. For a range from 0 to 100 that is 50, so
        // a NaN on MIX must read back as 50.
        EXPECT_NEAR (plugin.savedValue (c.id), c.expected == keeps ? before : c.expected, 1.0e-6);
    }
}

// One number goes into all seven fields of a position at once, so the plug-in gets no sound field
// to fall back on. Each number gets a new instance, so nothing carries over from the one before.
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
        plugin.set ("RUIN", 0.5f);

        auto audio = noise (2, 375, 0.9f, 5);
        plugin.run (audio, 0, 375, [&] (tarnwick::lv2::AtomPort& port)
        {
            port.object (plugin.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
            {
                for (const auto* field : fields)
                {
                    // Leaves an object with no properties, which is still a well-formed position.
                    if (! number.has_value())
                        break;

                    // An object's properties are pairs, so each key must be followed at once by
                    // its value.
                    lv2_atom_forge_key (&forge, plugin.urids.map (field));
                    plugin.writeNumber (forge, *number);
                }
            });
        });

        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
    }
}

// The sample rate and the longest block arrive when the plug-in is made, before any audio, so each
// row needs its own instance. Where one is made, it must also process sound.
TEST (Lv2HostileInput, ImpossibleRatesAndBlockLengthsAreRefusedOrRunClean)
{
    struct Case
    {
        const char* name;
        double rate;
        Number longestBlock;
        bool instantiates;
    };

    // 2^31 - 1 is the largest signed 32-bit integer and 2^40 no longer fits one, so both are sent
    // as 64-bit numbers. The row with text gives the option a type that isn't a number.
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
        { "a block of NaN", 48000.0, { LV2_ATOM__Double, nan }, true },
        { "a block of 1e300", 48000.0, { LV2_ATOM__Double, 1.0e300 }, true },
        { "a block given as text", 48000.0, { LV2_ATOM__String, 512 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance plugin (c.rate, c.longestBlock);
        ASSERT_EQ (plugin.ready(), c.instantiates);

        if (! plugin.ready())
            continue;

        plugin.set ("RUIN", 0.5f);
        // 2048 samples go in one run, more than the 375 announced in the first rows, so these rows
        // also cover a run that is too long.
        auto audio = noise (2, 2048, 0.9f, 6);
        plugin.run (audio);
        EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f));
        // Silence would pass the finite and bounded check, so the output must also hold something
        // other than zero.
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    }
}

/** The signal through the plug-in prepared for 375 samples, in runs of the
    given lengths, each with the position a playing host sends with it (at
    48 kHz and 120 bpm 375 samples are an exact 1/64 beat). */
juce::AudioBuffer<float> renderInRuns (const std::vector<int>& lengths, float ruin)
{
    Lv2Instance plugin (48000.0, announced375);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and can't
    // be used in a function that returns a buffer.
    EXPECT_TRUE (plugin.ready());
    plugin.set ("RUIN", ruin);

    // The buffer is as long as all runs together, so lists with the same sum ask for the same
    // noise and their results can be compared sample by sample.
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
                // The beat follows from the frame, so both describe the same moment. At frame 375
                // it is 2 + 375 / 48000 * 2 = 2.015625.
                lv2_atom_forge_double (&forge, 2.0 + start / 48000.0 * 120.0 / 60.0);
            });
        });
        start += length;
    }

    return audio;
}

// The output must not depend on how the host cuts the signal: blocks no longer than announced are
// the reference, and longer runs over the same input must match them bit for bit.
TEST (Lv2HostileInput, RunsLongerThanAnnouncedSoundLikeTheAnnouncedBlocks)
{
    // Each list adds up to 3100 samples (8 * 375 + 100, 1600 + 1500, 3100), which the comparison
    // needs. The cut at 1600 isn't a multiple of 375, so the second long run starts inside a
    // reference block.
    const std::vector<int> announcedRuns { 375, 375, 375, 375, 375, 375, 375, 375, 100 }, longRuns { 1600, 1500 }, oneRun { 3100 };

    for (const auto ruin : { 0.5f, 1.0f, 0.0f })
    {
        SCOPED_TRACE (testing::Message() << "RUIN " << ruin);
        const auto expected = renderInRuns (announcedRuns, ruin);

        for (const auto* lengths : { &longRuns, &oneRun })
        {
            const auto actual = renderInRuns (*lengths, ruin);

            // Comparing bytes allows no rounding at all and even tells 0.0 from -0.0.
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                    << "channel " << c << " in " << lengths->size() << " run(s)";
        }
    }
}
} // namespace

namespace
{
using tarnwick::lv2::Port;

/** Whether the next well-formed run gives sound: finite, at most 0.99,
    not silent, with every parameter's saved value in its range. */
::testing::AssertionResult soundAfterwards (Lv2Instance& plugin)
{
    for (const auto* definition : tarnwick::parameters::all)
    {
        const auto value = plugin.savedValue (definition->id);

        // Written as a negated "in range" so that a NaN fails as well: both comparisons are false
        // for it, while a test for "below or above" would let it through.
        if (! (value >= definition->start && value <= definition->end))
            return ::testing::AssertionFailure() << definition->id << " is " << value;
    }

    auto audio = noise (2, 375, 0.9f, 8);
    plugin.run (audio);

    // Silence counts as a failure too, since a plug-in that had stopped processing would otherwise
    // look fine.
    if (! allFiniteAndBounded (audio, 0.99f) || audio.getMagnitude (0, audio.getNumSamples()) == 0.0f)
        return ::testing::AssertionFailure() << "the run after it is not clean";

    return ::testing::AssertionSuccess();
}

// Each case wires up a valid host, breaks one thing about it and runs the plug-in once. It then
// checks which outputs were written, puts the ports back and asks for a normal run, so damage that
// shows only later is caught as well.
TEST (Lv2HostileInput, PortsLeftUnconnectedRunsOfNoSamplesAndSequencesThatClaimTooMuchRunClean)
{
    // Lies within the 0.99 bound and isn't zero, so an output left alone can be told from one the
    // plug-in cleared or filled.
    static constexpr float unwritten = 0.25f; // what the outputs hold before a run

    // The host's buffers: audio the test fills, atom sequences it writes by hand.
    struct Host
    {
        juce::AudioBuffer<float> in = noise (2, 375, 0.9f, 9), out { 2, 375 };
        tarnwick::lv2::AtomPort control, notify;

        explicit Host (Lv2Instance& plugin) : control (plugin.urids, 65536), notify (plugin.urids, 65536)
        {
            // A JUCE buffer made from its sizes alone has undefined contents, so the marker must
            // be written before the run.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (out.getWritePointer (c), unwritten, 375);
        }
    };

    struct Case
    {
        const char* name;
        std::function<void (Lv2Instance&, Host&)> prepare;
        uint32_t frames = 375;
        // Which outputs are connected and so must be written, in channel order. A case that
        // disconnects one has to say so here.
        std::array<bool, 2> outputsGiven { true, true };
    };

    const auto sequenceType = [] (Lv2Instance& p) { return p.urids.map (LV2_ATOM__Sequence); };
    const auto disconnect = [] (std::vector<uint32_t> ports)
    {
        // The returned function keeps its own copy of the list, as it runs long after this call
        // has ended.
        return [ports] (Lv2Instance& plugin, Host&)
        {
            for (const auto port : ports)
                plugin.connect (port, nullptr);
        };
    };

    /** A sequence holding one time:Position event whose sizes the case then breaks. */
    const auto positionEvent = [] (Lv2Instance& plugin, Host& host)
    {
        host.control.beginInput();
        host.control.object (plugin.urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
        {
            lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, 90.0f);
            lv2_atom_forge_key (&forge, plugin.urids.map (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
        });
        host.control.endInput();
        // Points at the first event inside the host's buffer, so a case can overwrite its sizes in
        // place.
        return lv2_atom_sequence_begin (&host.control.sequence()->body);
    };

    const Case cases[] {
        { "every port connected", [] (Lv2Instance&, Host&) {} },
        { "no port connected", [] (Lv2Instance& plugin, Host&)
          {
              for (uint32_t port = 0; port < tarnwick::lv2::numPorts; ++port)
                  plugin.connect (port, nullptr);
          },
          375, { false, false } },
        { "no audio inputs", disconnect ({ Port::audioIn1, Port::audioIn2 }) },
        { "no audio outputs", disconnect ({ Port::audioOut1, Port::audioOut2 }), 375, { false, false } },
        { "only the second output", disconnect ({ Port::audioIn1, Port::audioIn2, Port::audioOut1 }), 375, { false, true } },
        { "no atom ports", disconnect ({ Port::control, Port::notify }) },
        { "no parameter, latency, free-wheeling or enabled ports",
          disconnect ({ Port::latency, Port::freeWheeling, Port::enabled, Port::firstParameter, Port::firstParameter + 1,
                        Port::firstParameter + 2, Port::firstParameter + 3, Port::firstParameter + 4 }) },
        { "a run of no samples", [] (Lv2Instance&, Host&) {}, 0 },
        { "a run of no samples, no port connected", [] (Lv2Instance& plugin, Host&)
          {
              for (uint32_t port = 0; port < tarnwick::lv2::numPorts; ++port)
                  plugin.connect (port, nullptr);
          },
          0, { false, false } },
        { "an empty sequence", [] (Lv2Instance&, Host& host) { host.control.beginInput(); host.control.endInput(); } },
        { "a sequence claiming 2^32 - 16 bytes", [=] (Lv2Instance& plugin, Host& host)
          {
              positionEvent (plugin, host);
              // 0xfffffff0 is 4294967280. Adding 16 or more to it in 32 bits wraps round to a
              // small number, which could pass a careless bounds check.
              host.control.sequence()->atom.size = 0xfffffff0u;
          } },
        { "a sequence claiming less than its header", [=] (Lv2Instance& plugin, Host& host)
          {
              positionEvent (plugin, host);
              // A sequence's body begins with 8 bytes of unit and padding, so a size of 4 ends
              // inside them.
              host.control.sequence()->atom.size = 4;
          } },
        { "an event claiming 2^32 - 16 bytes", [=] (Lv2Instance& plugin, Host& host)
          {
              // The sequence's own size stays right here; only the event inside it reaches past
              // the end.
              positionEvent (plugin, host)->body.size = 0xfffffff0u;
          } },
        { "a position whose property claims more than the object", [=] (Lv2Instance& plugin, Host& host)
          {
              auto* event = positionEvent (plugin, host);
              auto* object = reinterpret_cast<LV2_Atom_Object*> (&event->body);
              // The first property is the tempo, a float of 4 bytes. It now claims 4096, while the
              // object's and the sequence's sizes stay as written.
              lv2_atom_object_begin (&object->body)->value.size = 4096;
          } },
        { "a sequence that is no sequence", [=] (Lv2Instance& plugin, Host& host)
          {
              positionEvent (plugin, host);
              // The contents stay a well-formed position; only the type says they aren't a
              // sequence.
              host.control.sequence()->atom.type = plugin.urids.map (LV2_ATOM__Chunk);
          } },
        { "an output sequence with no room", [=] (Lv2Instance& plugin, Host& host)
          {
              // For an atom output, the size the host leaves in the port before a run tells the
              // plug-in how much room it has, so 0 leaves no space for even an empty sequence.
              host.notify.sequence()->atom.size = 0;
              host.notify.sequence()->atom.type = sequenceType (plugin);
          } },
        { "an output sequence with 4 bytes of room", [] (Lv2Instance&, Host& host) { host.notify.sequence()->atom.size = 4; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance plugin (48000.0, announced375);
        ASSERT_TRUE (plugin.ready());
        plugin.set ("RUIN", 0.6f);

        Host host (plugin);
        plugin.connect (Port::audioIn1, host.in.getWritePointer (0));
        plugin.connect (Port::audioIn2, host.in.getWritePointer (1));
        plugin.connect (Port::audioOut1, host.out.getWritePointer (0));
        plugin.connect (Port::audioOut2, host.out.getWritePointer (1));
        // Ends up as a valid sequence with no events, which is what the plug-in reads in the cases
        // that don't write their own.
        host.control.beginInput();
        host.control.endInput();
        host.notify.prepareOutput();
        plugin.connect (Port::control, host.control.sequence());
        plugin.connect (Port::notify, host.notify.sequence());

        // Comes after all the connections, so a case that disconnects ports or breaks a size has
        // the last word before the run.
        c.prepare (plugin, host);
        plugin.runAsConnected (c.frames);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = host.out.getReadPointer (channel);
            const bool written = std::any_of (samples, samples + 375, [] (float sample) { return sample != unwritten; });
            // An output must change exactly when it is connected and there are samples to process.
            // The check works both ways: a run of 0 samples may not touch the buffer, and a lost
            // input may not leave it unwritten.
            EXPECT_EQ (written, c.frames > 0 && c.outputsGiven[(size_t) channel]) << "output " << channel;

            if (written)
            {
                // A NaN fails this too, since comparing it with 0.99 is false.
                EXPECT_TRUE (std::all_of (samples, samples + 375, [] (float sample) { return std::abs (sample) <= 0.99f; }));
            }
        }

        // Every port back, as the host had it.
        tarnwick::lv2::Ports& ports = plugin.ports;
        // The ports may be null or point into this case's Host, so the next run needs them back on
        // the instance's own values. The two atom ports follow separately because they take
        // sequences, not single floats.
        for (uint32_t port = Port::latency; port < tarnwick::lv2::numPorts; ++port)
            plugin.connect (port, &ports.controls[port]);

        plugin.connect (Port::control, ports.atomIn->sequence());
        plugin.connect (Port::notify, ports.atomOut->sequence());
        EXPECT_TRUE (soundAfterwards (plugin));
    }
}
} // namespace
