// The CLAP build as a CLAP host sees it: its descriptor, ports and
// parameters; the texts and the samples the VST3 build gives; its state;
// and process calls, events, streams and arguments that break CLAP's rules.

#include "ClapHost.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PresetFiles.h"
#include "TestHelpers.h"
#include "TestSignal.h"
#include "ToolHelpers.h"
#include "Vst3Plugin.h"

#include <dlfcn.h>

#include <limits>
#include <set>
#include <tuple>

namespace
{
using namespace tarnwick::test;
namespace parameters = tarnwick::parameters;
using tarnwick::clap::InputEvents;
using tarnwick::clap::Plugin;

// Many worked numbers below hang on this rate: at 120 beats per minute a block of 375 frames lasts
// 375 / 48000 s, which is 1/64 beat. Another rate would change that step and the sample counts the
// renders are checked against.
constexpr double sampleRate = 48000.0;
// The longest call activeClap announces unless a test passes its own figure. The buffers of the
// raw process calls are sized by it too.
constexpr std::uint32_t longestCall = 512;

// Failure is recorded with EXPECT because ASSERT needs a function that returns void. A null
// pointer can therefore come back, and each test checks for it with ASSERT_NE before using the
// plug-in.
std::unique_ptr<Plugin> loadClap()
{
    std::string error;
    auto plugin = Plugin::load (builtClap.toStdString(), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// A failed activation marks the test as failed but still returns the plug-in, so a null check by
// the caller proves only that it loaded. The shortest call announced is one frame, so a test may
// process any length from there up to the longest.
std::unique_ptr<Plugin> activeClap (std::uint32_t longest = longestCall)
{
    auto plugin = loadClap();

    if (plugin != nullptr)
    {
        EXPECT_TRUE (plugin->activate (sampleRate, 1, longest));
    }

    return plugin;
}

// Definitions and CLAP parameters are matched by their displayed name, since the host knows a
// parameter by a number and the definition has no such number in use here. A missing name fails
// the test and yields CLAP_INVALID_ID, so the caller runs on without reading an empty optional.
clap_id idOf (const Plugin& plugin, const parameters::Definition& definition)
{
    const auto info = plugin.parameterNamed (definition.name);
    EXPECT_TRUE (info.has_value()) << definition.name;
    return info.has_value() ? info->id : CLAP_INVALID_ID;
}

/** Stereo blocks of the test signal, processed in place through one call
    each. */
struct Audio
{
    // Holds the input before a process call and the output after it. Tests that need the untouched
    // input for comparison build a second Audio of the same length, which relies on the test
    // signal being the same each time.
    juce::AudioBuffer<float> buffer;

    // The signal is asked for by duration, so 0.01 s, or 480 samples at 48 kHz, is added to keep
    // rounding from making it too short. For 64 samples that is 64 / 48000 + 0.01 s. The surplus
    // is cut off in the body.
    explicit Audio (int samples) : buffer (tarnwick::makeTestSignal (sampleRate, samples / sampleRate + 0.01, 2))
    {
        // The last argument keeps the existing content while the buffer shrinks; without it the
        // test signal would not be preserved.
        buffer.setSize (2, samples, true);
    }

    // The same channel pointers go in as input and as output, so the result overwrites the signal.
    // The start offset lets a test walk through one buffer in successive calls, and start plus
    // frames must stay within its length. Event times count from the start of the call, not of the
    // buffer.
    clap_process_status process (Plugin& plugin, int start, std::uint32_t frames, const InputEvents& events,
                                 const clap_event_transport* transport = nullptr)
    {
        float* channels[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        return plugin.process (channels, channels, 2, frames, events, transport);
    }
};

// One NaN or infinity in either channel is enough to fail. Range is not judged, so a loud but
// finite result passes.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;

    return true;
}

// Only the tempo and the beat position are flagged as present, so the zeroed fields for seconds,
// loop and time signature are not offered as information. The header has to carry the struct's
// full size and the core event space for a plug-in to recognise it.
clap_event_transport playingAt (double beats, double bpm = 120.0)
{
    clap_event_transport transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport.tempo = bpm;
    // CLAP stores beats as fixed-point integers with 31 fractional bits. Beat 3 becomes 3 * 2^31,
    // and 1/64 beat becomes exactly 2^25, so steps of that size carry no rounding error.
    transport.song_pos_beats = std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
    return transport;
}

//==============================================================================
TEST (ClapPlugin, DescribesItselfAsAStereoEffectWithItsFiveParametersInTheirOwnUnits)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);

    const auto& d = plugin->descriptor();
    EXPECT_STREQ (d.id, "com.zobra.tarnwick");
    EXPECT_STREQ (d.name, "TARNWICK");
    EXPECT_STREQ (d.vendor, "Zobra");
    EXPECT_STREQ (d.version, TARNWICK_PROJECT_VERSION);
    // The descriptor's feature list ends with a null pointer and its order carries no meaning
    // here, so it is gathered into a set before it is compared.
    std::set<std::string> features;

    for (auto* f = d.features; *f != nullptr; ++f)
        features.insert (*f);

    EXPECT_EQ (features, (std::set<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                                  CLAP_PLUGIN_FEATURE_STEREO }));

    const auto* ports = plugin->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (const bool input : { true, false })
    {
        // The port count is asserted first, so that index 0 is known to exist and index 1 is known
        // to be the first one past the end.
        ASSERT_EQ (ports->count (&plugin->raw(), input), 1u);
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (&plugin->raw(), 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_FALSE (ports->get (&plugin->raw(), 1, input, &info)) << "a port past the last";
    }

    // Stereo, or mono on both sides, as a VST3 host may arrange.
    const auto* configs = plugin->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (&plugin->raw()), 2u);

    // Each configuration is selected and the port is then asked again, which shows that the choice
    // really reaches the audio ports extension. Selecting works here because the plug-in is not
    // yet active. The loop leaves the mono configuration chosen, and the activation further down
    // runs with it.
    for (const auto& [index, channels, type] : { std::tuple { 0u, 2u, CLAP_PORT_STEREO }, std::tuple { 1u, 1u, CLAP_PORT_MONO } })
    {
        clap_audio_ports_config config {};
        ASSERT_TRUE (configs->get (&plugin->raw(), index, &config));
        EXPECT_EQ (config.main_input_channel_count, channels);
        EXPECT_EQ (config.main_output_channel_count, channels);
        EXPECT_STREQ (config.main_output_port_type, type);
        ASSERT_TRUE (configs->select (&plugin->raw(), config.id));
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (&plugin->raw(), 0, false, &info));
        EXPECT_EQ (info.channel_count, channels);
        EXPECT_STREQ (info.port_type, type);
    }

    EXPECT_FALSE (configs->select (&plugin->raw(), 7)) << "a configuration it does not have";
    ASSERT_TRUE (plugin->activate (sampleRate, 1, 512));
    // Port layouts may change only while the plug-in is inactive, because activation prepares it
    // for the layout then in force. The refusal comes from the active state that the line above
    // set up.
    EXPECT_FALSE (configs->select (&plugin->raw(), 0)) << "ports chosen while active";
    plugin->deactivate();

    const auto infos = plugin->parameters();
    ASSERT_EQ (infos.size(), parameters::all.size());

    // The CLAP lists its parameters in the order of parameters::all, and this loop pairs them by
    // index. The size check before it keeps both lists in step.
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        const auto& definition = *parameters::all[i];
        SCOPED_TRACE (definition.name);
        EXPECT_STREQ (info.name, definition.name);
        EXPECT_EQ (info.min_value, definition.start);
        EXPECT_EQ (info.max_value, definition.end);
        EXPECT_EQ (info.default_value, definition.defaultValue);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        // Whatever is not a continuous range must be announced as stepped, so a host knows to
        // treat its values as whole steps.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, definition.kind != parameters::Kind::range);
        EXPECT_EQ (plugin->value (info.id), definition.defaultValue);
    }

    // An unknown id gives an empty optional instead of some other parameter's value.
    EXPECT_FALSE (plugin->value (12345).has_value()) << "an id it does not have";
}

// Every value shows as the VST3 shows it, and each text reads back as its value.
TEST (ClapPlugin, ShowsAndReadsValuesAsTheVst3Does)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    const auto vst3 = tarnwick::loadVst3 (juce::File (builtVst3), 2, sampleRate, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    const auto* params = plugin->params();

    for (const auto* definition : parameters::all)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (tarnwick::findParameter (*vst3, definition->id));
        ASSERT_NE (hosted, nullptr) << definition->id;
        const auto id = idOf (*plugin, *definition);

        // Both ends and three points between are tried. For a stepped parameter the value is
        // rounded to a whole step first: between 0 and 1 the fractions 0 and 0.123 give 0, while
        // 0.5, 0.77 and 1 give 1, as std::round takes halves away from zero.
        for (const double fraction : { 0.0, 0.123, 0.5, 0.77, 1.0 })
        {
            const double value = definition->kind == parameters::Kind::range
                                     ? definition->start + fraction * (definition->end - definition->start)
                                     : std::round (definition->start + fraction * (definition->end - definition->start));
            SCOPED_TRACE (juce::String (definition->name) + " at " + juce::String (value));
            char text[64] {};
            ASSERT_TRUE (params->value_to_text (&plugin->raw(), id, value, text, sizeof (text)));
            // CLAP takes the value in the parameter's own unit while the VST3 side takes 0 to 1,
            // so the same value is scaled before the two texts are compared. A value of 35 in a
            // range from 0 to 100 would be passed on as 0.35.
            const auto normalised = (value - definition->start) / (definition->end - definition->start);
            EXPECT_EQ (juce::String (text), hosted->getText ((float) normalised, 64));

            double read = -1.0;
            ASSERT_TRUE (params->text_to_value (&plugin->raw(), id, text, &read));
            // Text shows a value with limited digits, so reading it back can miss the original
            // slightly. One step of the parameter is the allowance.
            EXPECT_NEAR (read, value, definition->step);
        }
    }
}

// The samples of the VST3 build, through a CLAP host's calls: parameters as
// value events, presets as the values of their texts, a mono input through
// the mono ports, changes while it plays. The transport moves in steps (1/64 beat per
// block) that CLAP's fixed-point positions hold exactly.
TEST_F (InScratchFolder, ClapRendersTheVst3sSamplesBitForBit)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    struct Case
    {
        juce::StringArray arguments;
        juce::String transport;
    };

    const Case cases[] {
        { {}, "none" },
        { { "--set", "RUIN=0.3", "--set", "VIBE=Tape" }, "playing" },
        { { "--set", "RUIN=0.55", "--set", "VIBE=Tube", "--set", "MIX=70" }, "stopped" },
        { { "--set", "RUIN=1", "--set", "VIBE=Digital", "--set", "WIDTH=150" }, "playing" },
        { { "--set", "RUIN=0.8", "--set", "VIBE=Tube", "--channels", "1" }, "playing" },
        { { "--preset", "Frozen Pad" }, "playing" },
        { { "--preset", "Thirty-Second Buzz", "--change", "48000:FREEZE=on", "--change", "96000:RUIN=0.2" }, "playing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.arguments.joinIntoString (" ") + ", " + c.transport).toStdString());
        // Both formats get the same command line except for the module and the output file, so a
        // difference between the renders can come only from the plug-in build. The case's own
        // arguments are appended after the shared ones.
        const auto renderThrough = [&] (const juce::String& plugin, const char* out)
        {
            // A block of 375 frames at 48 kHz lasts 7.8125 ms, and at 120 beats per minute that is
            // 0.015625 beat, or 1/64. A block length without such an exact beat position could
            // make the CLAP differ from the VST3 by position rounding alone.
            juce::StringArray arguments { "--quiet", "--plugin", plugin, "--transport", c.transport, "--block", "375",
                                          "--seconds", "3", "--out", directory.getChildFile (out).getFullPathName() };
            arguments.addArray (c.arguments);
            return render (arguments);
        };

        const auto clap = renderThrough (builtClap, "clap.wav");
        const auto vst3 = renderThrough (builtVst3, "vst3.wav");
        // Three seconds give 144000 samples. That also places the changes at samples 48000 and
        // 96000 inside the render, one and two seconds in.
        ASSERT_EQ (clap.getNumSamples(), (int) (3 * sampleRate));

        // Two builds that both passed the input through untouched would be identical too. Cases
        // with settings must therefore differ from a bypassed render by more than 0.05 somewhere;
        // the case without arguments uses the defaults and is exempt.
        if (! c.arguments.isEmpty())
        {
            EXPECT_GT (largestDifference (clap, render ({ "--quiet", "--bypass", "--seconds", "3", "--out",
                                                          directory.getChildFile ("dry.wav").getFullPathName() })), 0.05f)
                << "the settings changed nothing";
        }
        EXPECT_TRUE (identical (clap, vst3));
    }
}

TEST (ClapPlugin, ItsSavedStateRestoresEveryValueInAnotherInstance)
{
    const auto saving = activeClap();
    ASSERT_NE (saving, nullptr);
    // One value per parameter, in the order of parameters::all. The loops index this array up to
    // parameters::all.size(), so a new parameter needs a value here and in the similar arrays of
    // the other state tests.
    const double values[] { 0.4321, 2.0, 35.5, 140.0, 1.0 };
    InputEvents events;

    for (size_t i = 0; i < parameters::all.size(); ++i)
        events.addParameterValue (idOf (*saving, *parameters::all[i]), values[i]);

    Audio audio (64);
    // The values travel as events, so a process call has to deliver them before the state is
    // saved. Saving earlier would store the defaults.
    ASSERT_EQ (audio.process (*saving, 0, 64, events), CLAP_PROCESS_CONTINUE);
    const auto state = saving->saveState();
    ASSERT_TRUE (state.has_value());

    // A CLAP stream may hand over fewer bytes than asked for, so the plug-in has to go on reading
    // until the end of the stream. 4096 bytes at a time is the roomy case, 7 splits fields at odd
    // places and 1 splits everything.
    for (const std::uint32_t chunk : { 4096u, 7u, 1u })
    {
        SCOPED_TRACE ("read " + std::to_string (chunk) + " bytes at a time");
        // A new instance for each chunk size starts from the defaults, so values restored by the
        // previous pass cannot hide a failed load. It is not activated, which means that loading
        // has to work on an inactive plug-in as well.
        const auto loading = loadClap();
        ASSERT_NE (loading, nullptr);
        ASSERT_TRUE (loading->loadState (*state, chunk));

        for (size_t i = 0; i < parameters::all.size(); ++i)
            EXPECT_NEAR (*loading->value (idOf (*loading, *parameters::all[i])), values[i], 1e-4) << parameters::all[i]->name;
    }
}

// A stepped parameter takes the integer part of a host's value, as a cast
// gives it (params.h), from a process call and from a flush alike, and
// shows that step's text.
TEST (ClapPlugin, SteppedValuesTakeTheIntegerPartOfTheHostsValue)
{
    struct Case
    {
        const parameters::Definition& definition;
        // What the host sends and the value the plug-in must then report.
        double sent, taken;
    };

    // Rounding would turn 1.7 into 2 and 0.7 into 1, so those cases tell it from truncation.
    // 1.9999999999 lies so close to 2 that a float holds it as exactly 2, which means the integer
    // part has to be taken while the value is still a double. Whole values such as 2.0 and 1.0
    // must pass unchanged.
    const Case cases[] {
        { parameters::vibe, 1.7, 1.0 },         { parameters::vibe, 1.9999999999, 1.0 }, { parameters::vibe, 0.5, 0.0 },
        { parameters::vibe, 2.0, 2.0 },         { parameters::freeze, 0.7, 0.0 },         { parameters::freeze, 0.9999999, 0.0 },
        { parameters::freeze, 1.0, 1.0 },
    };

    for (const bool flushed : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.definition.name) + " " + std::to_string (c.sent) + (flushed ? ", flushed" : ", processed"));
            // Each case gets its own instance, so the value read afterwards cannot stem from the
            // case before it.
            const auto plugin = activeClap();
            ASSERT_NE (plugin, nullptr);
            const auto id = idOf (*plugin, c.definition);
            InputEvents events;
            events.addParameterValue (id, c.sent);

            if (flushed)
                plugin->flush (events);
            else
                Audio (64).process (*plugin, 0, 64, events);

            EXPECT_EQ (*plugin->value (id), c.taken);

            // The raw value and the step it becomes must give the same text. If the display
            // rounded while the stored value was truncated, 1.7 would show one step and set
            // another.
            std::array<char, 32> shown {}, ofStep {};
            const auto* params = plugin->params();
            ASSERT_TRUE (params->value_to_text (&plugin->raw(), id, c.sent, shown.data(), (std::uint32_t) shown.size()));
            ASSERT_TRUE (params->value_to_text (&plugin->raw(), id, c.taken, ofStep.data(), (std::uint32_t) ofStep.size()));
            EXPECT_STREQ (shown.data(), ofStep.data());
        }
    }
}

// CLAP sets no limit on the events of a call: the 65,537th counts, in a
// process call and in a flush.
TEST (ClapPlugin, EveryEventOfACallCountsPastThe65536th)
{
    for (const bool flushed : { false, true })
    {
        SCOPED_TRACE (flushed ? "flushed" : "processed");
        const auto plugin = activeClap();
        ASSERT_NE (plugin, nullptr);
        const auto ruin = idOf (*plugin, parameters::ruin);
        InputEvents events;

        for (int i = 0; i < 65'536; ++i)
            events.addParameterValue (ruin, 0.5);

        // This is event number 65,537 and the only one that differs. Had the plug-in stopped
        // reading after 65,536 events, the value would stay at 0.5 and the check below would fail.
        events.addParameterValue (ruin, 1.0);

        if (flushed)
            plugin->flush (events);
        else
            Audio (64).process (*plugin, 0, 64, events);

        EXPECT_EQ (*plugin->value (ruin), 1.0);
    }
}

// A state saved through either format restores every value in the other.
TEST (ClapPlugin, StateSavedByTheVst3RestoresInTheClapAndTheOtherWayRound)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to share state with";

    using namespace tarnwick::vst3;
    const double clapValues[] { 0.4321, 2.0, 35.5, 140.0, 1.0 };
    const double vst3Values[] { 0.77, 1.0, 12.5, 60.0, 0.0 };
    // VST3 parameters run from 0 to 1, CLAP's in their own units. The scaling is linear from start
    // to end, so start gives 0, end gives 1 and halfway between gives 0.5.
    const auto normalised = [] (const parameters::Definition& d, double value) { return (value - d.start) / (d.end - d.start); };

    // CLAP to VST3.
    {
        const auto clap = activeClap();
        ASSERT_NE (clap, nullptr);
        InputEvents events;

        for (size_t i = 0; i < parameters::all.size(); ++i)
            events.addParameterValue (idOf (*clap, *parameters::all[i]), clapValues[i]);

        Audio audio (64);
        audio.process (*clap, 0, 64, events);
        const auto state = clap->saveState();
        ASSERT_TRUE (state.has_value());

        // The VST3 values are read from the controller, so this direction also needs the restored
        // state to reach the controller and not just the component.
        ConnectedPlugin vst3;
        ASSERT_TRUE (vst3.connected);
        ASSERT_TRUE (vst3.setState (juce::MemoryBlock (state->data(), state->size())));

        // The tolerance applies to normalised values here and is therefore finer than the 1e-4
        // used for plain units in the other direction.
        for (size_t i = 0; i < parameters::all.size(); ++i)
            EXPECT_NEAR (vst3.controller->getParamNormalized (tarnwick::vst3ParameterId (parameters::all[i]->id)),
                         normalised (*parameters::all[i], clapValues[i]), 1e-6)
                << parameters::all[i]->name << " in the VST3";
    }

    // VST3 to CLAP.
    {
        ConnectedPlugin vst3;
        ASSERT_TRUE (vst3.connected);
        // Parameter changes reach a VST3 with a process call, so it has to be active before it can
        // take the values that are then saved. The block is silent because only the state matters,
        // not the sound.
        ASSERT_TRUE (vst3.activate (sampleRate, 512));
        ParameterChanges changes;

        for (size_t i = 0; i < parameters::all.size(); ++i)
            changes.add (tarnwick::vst3ParameterId (parameters::all[i]->id), normalised (*parameters::all[i], vst3Values[i]));

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        ASSERT_TRUE (vst3.process (block, &changes));
        const auto state = vst3.getState();

        const auto clap = loadClap();
        ASSERT_NE (clap, nullptr);
        ASSERT_TRUE (clap->loadState (std::vector<std::uint8_t> (static_cast<const std::uint8_t*> (state.getData()),
                                                                 static_cast<const std::uint8_t*> (state.getData()) + state.getSize())));

        for (size_t i = 0; i < parameters::all.size(); ++i)
            EXPECT_NEAR (*clap->value (idOf (*clap, *parameters::all[i])), vst3Values[i], 1e-4) << parameters::all[i]->name << " in the CLAP";
    }
}

// A value event in the middle of a call takes effect at the call's start, as
// a VST3 host's automation point reaches the VST3 at its block's start: the
// CLAP gives the same samples for the event at frame 300 as at frame 0.
TEST (ClapPlugin, AValueEventInTheMiddleOfACallTakesEffectAtItsStart)
{
    const auto atStart = activeClap();
    const auto inMiddle = activeClap();
    ASSERT_NE (atStart, nullptr);
    ASSERT_NE (inMiddle, nullptr);
    const auto ruin = idOf (*atStart, parameters::ruin);
    Audio first (1024), second (1024);

    // The second call changes ruin from 0.35 to 0.8 while the plug-in is already running, so the
    // rule is tested on a change between two values as well as on the first setting. Both
    // instances get the same audio and values; only the event time differs, 0 against 300.
    for (const int call : { 0, 1 })
    {
        InputEvents early, late;
        early.addParameterValue (ruin, call == 0 ? 0.35 : 0.8, 0);
        late.addParameterValue (ruin, call == 0 ? 0.35 : 0.8, 300);
        first.process (*atStart, call * 512, 512, early);
        second.process (*inMiddle, call * 512, 512, late);
    }

    EXPECT_TRUE (identical (first.buffer, second.buffer));
    // Without this check the test would also pass if neither instance took any notice of its
    // events. A new Audio of the same length serves as the unprocessed signal.
    EXPECT_GT (largestDifference (first.buffer, Audio (1024).buffer), 0.05f) << "the events changed nothing";
}

//==============================================================================
// Calls longer than the host announced run as calls of the announced length
// would, the transport moved on between them; events of the call take effect
// at its start, the last value of a parameter winning, as for a call of one
// piece.
TEST (ClapHostileInput, ACallLongerThanAnnouncedSoundsLikeTheAnnouncedCalls)
{
    // 4 * 375 + 100 makes 1600 frames, so the long call divides into four full pieces and a short
    // one, and the remainder is covered too.
    constexpr std::uint32_t announced = 375, total = 4 * announced + 100;
    const auto whole = activeClap (announced);
    const auto pieces = activeClap (announced);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (pieces, nullptr);
    const auto ruin = idOf (*whole, parameters::ruin);

    Audio inOne (total), inPieces (total);
    InputEvents late, settled, none;
    late.addParameterValue (ruin, 0.1, 0);
    // Frame 900 lies in the third piece, which spans frames 750 to 1124. Because the events of a
    // call count from its start and the last value wins, the whole call must still run at 0.65, as
    // it does for the instance that gets only that value at frame 0.
    late.addParameterValue (ruin, 0.65, 900);
    settled.addParameterValue (ruin, 0.65, 0);

    // The long call receives one transport for all 1600 frames, so the plug-in has to work out the
    // position of each later piece itself.
    const auto start = playingAt (3.0);
    ASSERT_EQ (inOne.process (*whole, 0, total, late, &start), CLAP_PROCESS_CONTINUE);

    for (std::uint32_t offset = 0; offset < total; offset += announced)
    {
        // 120 beats per minute are 2 beats per second, so the position is the offset in seconds
        // times 2, added to beat 3. At offset 375 that is 3.015625, a value CLAP's fixed-point
        // position holds exactly.
        const auto transport = playingAt (3.0 + offset / sampleRate * 2.0);
        inPieces.process (*pieces, (int) offset, std::min (announced, total - offset), offset == 0 ? settled : none, &transport);
    }

    EXPECT_TRUE (identical (inOne.buffer, inPieces.buffer));
    EXPECT_GT (largestDifference (inOne.buffer, Audio (total).buffer), 0.05f) << "the ruin changed nothing";
}

// Each call breaks a rule of CLAP's: it is refused with silence, or made
// safe, and a proper call after it runs clean.
TEST (ClapHostileInput, ProcessCallsThatContradictThePortsOrTheirEventsAreRefusedOrMadeSafe)
{
    const auto plugin = activeClap();
    ASSERT_NE (plugin, nullptr);
    const auto ruin = idOf (*plugin, parameters::ruin);
    const auto& raw = plugin->raw();

    // CLAP permits process only after start_processing, and the raw calls below make no such call
    // themselves. One ordinary call through the helper therefore comes first.
    Audio started (64);
    started.process (*plugin, 0, 64, InputEvents());

    std::vector<float> left (longestCall), right (longestCall);
    float* channels[] { left.data(), right.data() };
    float* missingChannel[] { left.data(), nullptr };
    InputEvents none;
    tarnwick::clap::OutputEvents out;

    struct Case
    {
        const char* what;
        std::uint32_t channelCount;
        float** data;
        std::uint32_t frames;
        std::uint32_t outputPorts; // each like the input port
        // The first two flags decide whether a pointer is handed over or left null; the third says
        // whether the call must return an error.
        bool hasOutputs, hasInputEvents, refused;
    };

    // Each case breaks a single rule and keeps the rest proper, so a refusal can be traced to its
    // cause. 0x80000000 is 2147483648, one more than a signed 32-bit count holds, and a cast to
    // int would make it negative. A call of no frames breaks nothing and must not return an error.
    const Case cases[] {
        { "one channel where there are two", 1, channels, 256, 1, true, true, true },
        { "a channel left out", 2, missingChannel, 256, 1, true, true, true },
        { "no channel list", 2, nullptr, 256, 1, true, true, true },
        { "no output ports", 2, channels, 256, 1, false, true, true },
        { "three output ports", 2, channels, 256, 3, true, true, true },
        { "no input events", 2, channels, 256, 1, true, false, true },
        { "more frames than a signed count holds", 2, channels, 0x80000000u, 1, true, true, true },
        { "no frames at all", 2, channels, 0, 1, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The buffers are refilled with 0.5 for each case, so zeros found afterwards must have
        // been written by the call under test and not by an earlier one.
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);

        clap_audio_buffer ports[3];
        // Every port descriptor refers to the same channel list, and the input uses the array too.
        // The case with three outputs therefore hands over valid descriptors, and only their
        // number is at odds with the plug-in.
        std::fill (std::begin (ports), std::end (ports), clap_audio_buffer { c.data, nullptr, c.channelCount, 0, 0 });
        clap_process process {};
        process.steady_time = -1;
        process.frames_count = c.frames;
        process.audio_inputs = ports;
        // When the outputs are left out the count below still says one, so the plug-in cannot rely
        // on the count and has to look at the pointer as well.
        process.audio_outputs = c.hasOutputs ? ports : nullptr;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = c.outputPorts;
        process.in_events = c.hasInputEvents ? none.list() : nullptr;
        process.out_events = out.list();

        if (c.refused)
        {
            EXPECT_EQ (raw.process (&raw, &process), CLAP_PROCESS_ERROR);

            // Silence can be checked only where both channel pointers are real and the frame count
            // fits the buffers. A missing channel list or 2^31 frames leaves nothing that could be
            // cleared within bounds, so there the error code is the whole answer.
            if (c.hasOutputs && c.data == channels && c.frames <= longestCall)
            {
                EXPECT_EQ (left[10], 0.0f) << "a refused call's outputs are silenced";
            }
        }
        else
            EXPECT_NE (raw.process (&raw, &process), CLAP_PROCESS_ERROR);

        // One instance runs through all cases, so this proper call shows whether the one just
        // refused left it in working order: it must continue, give finite samples and change the
        // signal.
        InputEvents settings;
        settings.addParameterValue (ruin, 0.7);
        Audio audio (256);
        EXPECT_EQ (audio.process (*plugin, 0, 256, settings), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFinite (audio.buffer));
        EXPECT_GT (largestDifference (audio.buffer, Audio (256).buffer), 0.0f) << "it processes after the call";
    }

    EXPECT_EQ (raw.process (&raw, nullptr), CLAP_PROCESS_ERROR) << "no call at all";
}

// Events that reach short of their fields, that are not there, that carry
// NaN, name no parameter or are notes for an effect: not read, or bounded.
TEST (ClapHostileInput, EventsThatAreShortMissingNotFiniteOrForeignChangeNothing)
{
    const auto plugin = activeClap();
    ASSERT_NE (plugin, nullptr);
    const auto ruin = idOf (*plugin, parameters::ruin);
    const auto width = idOf (*plugin, parameters::width);

    const auto valueEvent = [] (clap_id id, double value)
    {
        clap_event_param_value event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = id;
        event.value = value;
        // In CLAP, -1 stands for any note, port, channel and key, which makes the event address
        // the parameter as a whole and not a single voice.
        event.note_id = event.port_index = event.channel = event.key = -1;
        return event;
    };

    struct Case
    {
        const char* what;
        std::function<void (InputEvents&)> add;
        double expectedRuin;
    };

    const auto defaultRuin = (double) parameters::ruin.defaultValue;
    // NaN and infinity have no usable place in the range and leave the default, whereas finite
    // values outside it are clamped: 7 becomes 1 and -3 becomes 0. The event at frame 100000 of a
    // 256-frame call still sets its value, since it is taken after the audio.
    const Case cases[] {
        { "NaN", [&] (InputEvents& e) { e.addParameterValue (ruin, std::numeric_limits<double>::quiet_NaN()); }, defaultRuin },
        { "infinity", [&] (InputEvents& e) { e.addParameterValue (ruin, std::numeric_limits<double>::infinity()); }, defaultRuin },
        { "beyond the range", [&] (InputEvents& e) { e.addParameterValue (ruin, 7.0); }, 1.0 },
        { "below the range", [&] (InputEvents& e) { e.addParameterValue (ruin, -3.0); }, 0.0 },
        { "an id it does not have", [&] (InputEvents& e) { e.addParameterValue (12345, 0.5); }, defaultRuin },
        { "a cookie that points nowhere",
          [&] (InputEvents& e)
          {
              auto event = valueEvent (ruin, 0.25);
              // A cookie is a shortcut the host hands back to the plug-in. Following this address
              // would crash, so reaching 0.25 shows that the parameter was found through its id.
              event.cookie = reinterpret_cast<void*> (0x10);
              e.add (event.header);
          },
          0.25 },
        { "shorter than its type",
          [&] (InputEvents& e)
          {
              auto event = valueEvent (ruin, 0.25);
              // The declared size ends four bytes after the header, which takes in param_id but
              // not the value. The bytes behind it do hold 0.25, so if the plug-in read them
              // regardless of the size, ruin would leave its default.
              event.header.size = sizeof (clap_event_header) + 4;
              e.add (event.header);
          },
          defaultRuin },
        { "a note for an effect",
          [&] (InputEvents& e)
          {
              clap_event_midi_sysex sysex {};
              sysex.header = { sizeof (sysex), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
              sysex.buffer = nullptr;
              // The event claims 1 GiB of data behind a null pointer. An effect has no use for it
              // and must not touch the buffer.
              sysex.size = 1u << 30;
              e.add (sysex.header);
          },
          defaultRuin },
        { "later than the call, taken after it", [&] (InputEvents& e) { e.addParameterValue (ruin, 0.5, 100000); }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fresh = activeClap();
        ASSERT_NE (fresh, nullptr);
        InputEvents events;
        c.add (events);
        // A well-formed event follows the odd one in each case. Width reaching 50 shows that the
        // list was read to its end and not given up at the event before.
        events.addParameterValue (width, 50.0);
        Audio audio (256);
        EXPECT_EQ (audio.process (*fresh, 0, 256, events), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFinite (audio.buffer));
        EXPECT_NEAR (*fresh->value (ruin), c.expectedRuin, 1e-6);
        EXPECT_EQ (*fresh->value (width), 50.0) << "the events after it are read";
    }

    // Lists whose events are not there, a few or billions.
    clap_input_events holes { nullptr, [] (const clap_input_events*) -> std::uint32_t { return 3; },
                              [] (const clap_input_events*, std::uint32_t) -> const clap_event_header* { return nullptr; } };
    // The list claims 4,294,967,295 events and answers null to each request. The count is only
    // what the host says, so the process call has to finish without trusting it and without
    // following a null event.
    clap_input_events billions { nullptr, [] (const clap_input_events*) -> std::uint32_t { return 0xffffffffu; },
                                 [] (const clap_input_events*, std::uint32_t) -> const clap_event_header* { return nullptr; } };
    // The vectors hold 4000 frames because the second list is processed with that many, nearly
    // eight times the announced 512, while the first uses only 256. The lists are thus met both in
    // a call of one piece and in one that is split.
    std::vector<float> left (4000), right (4000);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer ports { channels, nullptr, 2, 0, 0 };
    tarnwick::clap::OutputEvents out;
    clap_process process {};
    process.frames_count = 256;
    process.audio_inputs = process.audio_outputs = &ports;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.out_events = out.list();
    Audio started (64);
    started.process (*plugin, 0, 64, InputEvents());

    for (const auto* list : { &holes, &billions })
    {
        process.in_events = list;
        EXPECT_EQ (plugin->raw().process (&plugin->raw(), &process), CLAP_PROCESS_CONTINUE);
        process.frames_count = 4000; // in pieces too
    }

    const auto* params = plugin->params();
    EXPECT_FALSE (params->value_to_text (&plugin->raw(), ruin, std::numeric_limits<double>::quiet_NaN(), std::array<char, 32>().data(), 32));

    // Common number parsers accept "nan" and "inf", so those need a refusal of their own. The last
    // text is not valid UTF-8. Both a continuous and a stepped parameter are asked, as the one
    // reads numbers and the other names.
    for (const char* text : { "nan", "", "inf", "bogus", "\xff\xfe" })
    {
        double value = 0.0;
        EXPECT_FALSE (params->text_to_value (&plugin->raw(), ruin, text, &value)) << text;
        EXPECT_FALSE (params->text_to_value (&plugin->raw(), idOf (*plugin, parameters::vibe), text, &value)) << text;
    }

    std::array<char, 3> small {};
    // Filling the array with x means that the terminator found in the last byte was written by the
    // plug-in and was not there from the initialisation.
    small.fill ('x');
    ASSERT_TRUE (params->value_to_text (&plugin->raw(), idOf (*plugin, parameters::vibe), 2.0, small.data(), (std::uint32_t) small.size()));
    EXPECT_EQ (small.back(), '\0') << "text longer than the host's room ends inside it";

    // Ids it does not have and text with no room are refused, not looked up.
    constexpr clap_id unknown = 12345;
    double value = 0.0;
    std::array<char, 32> text {};
    EXPECT_FALSE (params->get_value (&plugin->raw(), unknown, &value));
    EXPECT_FALSE (params->value_to_text (&plugin->raw(), unknown, 0.5, text.data(), (std::uint32_t) text.size()));
    EXPECT_FALSE (params->text_to_value (&plugin->raw(), unknown, "0.5", &value));
    // With a capacity of 0 there is no room even for the terminator, so nothing may be written
    // although the pointer is valid. The next line turns this round: a capacity is given, but the
    // pointer is null.
    EXPECT_FALSE (params->value_to_text (&plugin->raw(), ruin, 0.5, text.data(), 0));
    EXPECT_FALSE (params->value_to_text (&plugin->raw(), ruin, 0.5, nullptr, 32));
}

// A stream that counts more than it was asked for, one that never ends, one
// that is not there; a state that is not the plug-in's: refused, the values
// left as they were.
TEST (ClapHostileInput, StateStreamsThatLieOrNeverEndAreRefused)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    const auto* state = plugin->extension<clap_plugin_state> (CLAP_EXT_STATE);
    const auto& raw = plugin->raw();
    const auto mix = idOf (*plugin, parameters::mix);

    // It reports 100 bytes more than the buffer holds and writes none. Advancing by that count
    // would carry the reader past the end of its own buffer.
    const clap_istream overcounting { nullptr, [] (const clap_istream*, void*, std::uint64_t size) -> std::int64_t { return (std::int64_t) size + 100; } };
    // CLAP marks the end of a stream with a count of 0, and this one never returns it. Loading can
    // finish only if the plug-in limits how much it is willing to read.
    const clap_istream endless { nullptr, [] (const clap_istream*, void* buffer, std::uint64_t size) -> std::int64_t
    {
        std::memset (buffer, '<', (size_t) size);
        return (std::int64_t) size;
    } };
    const clap_istream broken { nullptr, [] (const clap_istream*, void*, std::uint64_t) -> std::int64_t { return -1; } };
    const clap_istream noFunction { nullptr, nullptr };

    for (const auto* stream : { &overcounting, &endless, &broken, &noFunction, static_cast<const clap_istream*> (nullptr) })
    {
        EXPECT_FALSE (state->load (&raw, stream));
        // Nothing has set mix in this test, so the default is the value it had before each load.
        EXPECT_EQ (*plugin->value (mix), parameters::mix.defaultValue);
    }

    // Readable XML with the product's name and a NaN inside, but not the form in which a state is
    // saved. Only the value is checked afterwards, and the NaN must not reach mix.
    const std::string notAState = "<?xml version=\"1.0\"?><TARNWICK><PARAM id=\"MIX\" value=\"nan\"/></TARNWICK>";
    plugin->loadState (std::vector<std::uint8_t> (notAState.begin(), notAState.end()));
    EXPECT_EQ (*plugin->value (mix), parameters::mix.defaultValue);

    // A count of 0 means that no byte was taken. Trying again until everything is written would
    // never end, so saving has to give up.
    const clap_ostream takesNothing { nullptr, [] (const clap_ostream*, const void*, std::uint64_t) -> std::int64_t { return 0; } };
    // It claims to have written twice what it was given, which would bring the number of bytes
    // left to write below zero, or wrap it round if that number is unsigned.
    const clap_ostream overcountingOut { nullptr, [] (const clap_ostream*, const void*, std::uint64_t size) -> std::int64_t { return (std::int64_t) size * 2; } };

    for (const auto* stream : { &takesNothing, &overcountingOut, static_cast<const clap_ostream*> (nullptr) })
        EXPECT_FALSE (state->save (&raw, stream));
}

// A state the plug-in cannot read, random bytes or a saved state cut
// short, is refused (state.h: load says whether it restored) and changes
// no value; a state it reads restores the saved values.
TEST (ClapHostileInput, StatesItCannotReadAreRefusedAndChangeNothing)
{
    const auto saving = activeClap();
    ASSERT_NE (saving, nullptr);
    InputEvents events;
    const double values[] { 0.3, 2.0, 40.0, 120.0, 1.0 };

    for (size_t i = 0; i < parameters::all.size(); ++i)
        events.addParameterValue (idOf (*saving, *parameters::all[i]), values[i]);

    Audio (64).process (*saving, 0, 64, events);
    const auto saved = saving->saveState();
    ASSERT_TRUE (saved.has_value());

    const auto loading = loadClap();
    ASSERT_NE (loading, nullptr);
    const auto valuesOf = [&]
    {
        std::vector<double> now;

        for (const auto* definition : parameters::all)
            now.push_back (*loading->value (idOf (*loading, *definition)));

        return now;
    };
    // These are read back from the saving instance and not taken from the array of sent values,
    // because the comparisons below are exact and a stored value may differ from the sent one in
    // its last digits.
    const auto savedValues = [&]
    {
        std::vector<double> expected;

        for (size_t i = 0; i < parameters::all.size(); ++i)
            expected.push_back (*saving->value (idOf (*saving, *parameters::all[i])));

        return expected;
    }();

    std::vector<std::vector<std::uint8_t>> blobs;
    // The fixed seed gives the same 300 blobs on every run, so a failure can be repeated. Their
    // lengths lie between 1 and 1999 bytes, as the upper end of the range is excluded.
    juce::Random random (47);

    for (int i = 0; i < 300; ++i)
    {
        std::vector<std::uint8_t> bytes ((size_t) random.nextInt ({ 1, 2000 }));
        std::generate (bytes.begin(), bytes.end(), [&] { return (std::uint8_t) random.nextInt (256); });
        blobs.push_back (std::move (bytes));
    }

    // Every shortened form is tried, from the first byte alone to all but the last byte. The empty
    // state and the complete one are left out here; the complete one is loaded at the end.
    for (size_t cut = 1; cut < saved->size(); ++cut)
        blobs.emplace_back (saved->begin(), saved->begin() + (std::ptrdiff_t) cut);

    int refused = 0;

    for (const auto& blob : blobs)
    {
        // The values are read anew for each blob, because a shortened state may still restore and
        // so change what the next refusal has to preserve.
        const auto before = valuesOf();
        const bool restored = loading->loadState (blob);
        // A load may end in two ways: it reports success and every value is the saved one, or it
        // reports failure and every value is as before. A half-applied state matches neither.
        EXPECT_EQ (valuesOf(), restored ? savedValues : before) << blob.size() << " bytes, " << (restored ? "restored" : "refused");
        refused += restored ? 0 : 1;
    }

    EXPECT_GE (refused, 300) << "every random blob is refused";
    EXPECT_TRUE (loading->loadState (*saved));
    EXPECT_EQ (valuesOf(), savedValues);
}

// Arguments a host should never hand over: refused, never followed.
TEST (ClapHostileInput, ImpossibleActivationsArgumentsAndExtensionCallsAreRefusedOrBounded)
{
    {
        const auto plugin = loadClap();
        ASSERT_NE (plugin, nullptr);
        EXPECT_FALSE (plugin->activate (0.0, 1, 512));
        EXPECT_FALSE (plugin->activate (-48000.0, 1, 512));
        EXPECT_FALSE (plugin->activate (48000.0, 0, 512));
        // The longest call announced here is 2147483648 frames, one more than a signed 32-bit
        // count can hold.
        EXPECT_FALSE (plugin->activate (48000.0, 1, 0x80000000u));
    }

    // The plug-in may refuse these rates or accept them, and a refusal simply moves on to the
    // next. Once it has accepted one, it has to process at that rate and give finite samples.
    for (const double rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, 1.0 })
    {
        SCOPED_TRACE (rate);
        const auto plugin = loadClap();
        ASSERT_NE (plugin, nullptr);

        // A billion frames announced is prepared as the longest block the
        // plug-in takes; a call of 100,000 frames then runs in pieces.
        if (! plugin->activate (rate, 1, 1'000'000'000u))
            continue;

        Audio audio (100000);
        InputEvents ruined;
        ruined.addParameterValue (idOf (*plugin, parameters::ruin), 0.9);
        const auto transport = playingAt (1.0);
        EXPECT_EQ (audio.process (*plugin, 0, 100000, ruined, &transport), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFinite (audio.buffer));
    }

    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    const auto* gui = plugin->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->is_api_supported (&plugin->raw(), CLAP_WINDOW_API_X11, true)) << "no floating window";

    // This host offers no track information; it says the track changed.
    const auto* trackInfo = plugin->extension<clap_plugin_track_info> (CLAP_EXT_TRACK_INFO);
    ASSERT_NE (trackInfo, nullptr);
    // The plug-in would now ask the host for the track's details, which this host does not have.
    // Reading a parameter afterwards shows that it came through and kept its values.
    trackInfo->changed (&plugin->raw());
    EXPECT_EQ (plugin->value (idOf (*plugin, parameters::mix)), parameters::mix.defaultValue);
}

// The module's entry and factory, asked without the arguments every host gives.
TEST (ClapHostileInput, TheEntryAndFactoryRefuseMissingArguments)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    // RTLD_NOLOAD returns a handle only if the module is already in memory, so this is the copy
    // that the plugin variable keeps loaded. The entry's init is not called here, which is why
    // that variable has to live as long as the entry is used. The handle adds a reference that the
    // dlclose at the end gives back.
    void* module = dlopen (builtClap.toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr);
    const auto* entry = static_cast<const clap_plugin_entry*> (dlsym (module, "clap_entry"));
    ASSERT_NE (entry, nullptr);

    EXPECT_EQ (entry->get_factory (nullptr), nullptr);
    EXPECT_EQ (entry->get_factory ("not.a.factory"), nullptr);
    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    // With auto this is a copy of the host struct, so functions can be removed and the version
    // changed without disturbing the host that the loaded plug-in is using.
    auto host = plugin->host();
    EXPECT_EQ (factory->create_plugin (factory, &host, nullptr), nullptr);
    EXPECT_EQ (factory->create_plugin (factory, nullptr, "com.zobra.tarnwick"), nullptr);
    EXPECT_EQ (factory->create_plugin (factory, &host, "com.zobra.other"), nullptr);
    host.get_extension = nullptr;
    EXPECT_EQ (factory->create_plugin (factory, &host, "com.zobra.tarnwick"), nullptr);
    // The copy is renewed to bring get_extension back, so the refusal that follows is due to the
    // version alone. CLAP treats versions below 1.0.0 as incompatible.
    host = plugin->host();
    host.clap_version = { 0, 0, 1 };
    EXPECT_EQ (factory->create_plugin (factory, &host, "com.zobra.tarnwick"), nullptr);

    // The preset-discovery factory: one provider, made only for an indexer
    // and its own id; one that cannot declare its location fails to start.
    const auto* presets = static_cast<const clap_preset_discovery_factory*> (entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), presets);
    EXPECT_EQ (presets->get_descriptor (presets, 1), nullptr);
    const auto* providerId = presets->get_descriptor (presets, 0)->id;
    // Apart from the version every field stays null, including the functions for declaring
    // locations and file types. Creating the provider needs only the version and its id; init is
    // where the missing functions matter.
    clap_preset_discovery_indexer indexer {};
    indexer.clap_version = CLAP_VERSION;
    EXPECT_EQ (presets->create (presets, nullptr, providerId), nullptr);
    EXPECT_EQ (presets->create (presets, &indexer, nullptr), nullptr);
    EXPECT_EQ (presets->create (presets, &indexer, "com.zobra.other"), nullptr);
    const auto* provider = presets->create (presets, &indexer, providerId);
    ASSERT_NE (provider, nullptr);
    EXPECT_FALSE (provider->init (provider));
    EXPECT_FALSE (provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
    // A provider that was created has to be destroyed even though its init failed, and this must
    // happen before the module is released.
    provider->destroy (provider);
    dlclose (module);
}
//==============================================================================
// CLAP hosts' preset browsers find the factory presets through the
// preset-discovery factory, inside the plug-in, by Zobra, and load each by
// its key: the values the VST3's copy of the preset holds, to the byte of
// the state they save.
TEST (ClapPresets, DiscoveryListsTheFactoryPresetsAndEachLoadsTheVst3CopysValues)
{
    std::vector<tarnwick::FactoryPreset> data;
    juce::String error;
    ASSERT_TRUE (tarnwick::readFactoryPresets (tarnwick::factoryPresetData(), data, error)) << error;
    ASSERT_EQ (data.size(), 12u);

    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    const auto found = plugin->findPresets();
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->providerName, "TARNWICK");
    EXPECT_EQ (found->providerVendor, "Zobra");
    EXPECT_EQ (found->locationKinds, std::vector<std::uint32_t> { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN });
    ASSERT_EQ (found->presets.size(), data.size());

    // Discovery has to report the presets in the order of the factory data, as the two lists are
    // paired by index. The size check above keeps the index within both.
    for (size_t i = 0; i < data.size(); ++i)
    {
        const auto& preset = found->presets[i];
        SCOPED_TRACE (preset.name);
        EXPECT_EQ (preset.name, data[i].name.toStdString());
        EXPECT_EQ (preset.description, data[i].description.toStdString());
        EXPECT_EQ (preset.creators, std::vector<std::string> { "Zobra" });
        EXPECT_EQ (preset.pluginIds, std::vector<std::string> { "clap:com.zobra.tarnwick" });
        EXPECT_EQ (preset.flags, (std::uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);

        // A new instance for each preset starts from the defaults with no reports, so exactly one
        // report can be expected and no value of the previous preset carries over.
        const auto loading = activeClap();
        ASSERT_NE (loading, nullptr);
        // The location is null because these presets live inside the plug-in; the load key alone
        // picks one.
        ASSERT_TRUE (loading->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.loadKey.c_str()));
        ASSERT_EQ (loading->presetReports.size(), 1u);
        EXPECT_TRUE (loading->presetReports[0].loaded);
        EXPECT_EQ (loading->presetReports[0].loadKey, preset.loadKey);

        tarnwick::VstPreset vst3Copy;
        ASSERT_TRUE (tarnwick::loadPreset (preset.name, vst3Copy, error)) << error;
        const auto state = loading->saveState();
        ASSERT_TRUE (state.has_value());
        // The comparison below reads as many bytes as the CLAP's state has, so the VST3's copy
        // must be at least that long. It may be longer, and what follows in it is not compared.
        ASSERT_LE (state->size(), vst3Copy.componentState.getSize());
        EXPECT_EQ (std::memcmp (state->data(), vst3Copy.componentState.getData(), state->size()), 0)
            << "the state the VST3's copy holds begins with the CLAP's";
    }
}

// A load key that names no factory preset, or a location that is not the
// plug-in, is refused, reported through the host's preset-load, and
// changes no value.
TEST (ClapPresets, AKeyThatNamesNoPresetIsRefusedReportedAndChangesNothing)
{
    const auto plugin = activeClap();
    ASSERT_NE (plugin, nullptr);
    const auto before = plugin->saveState();
    // The table below keeps only the pointer to this text, so the string has to outlive it.
    const std::string longKey (1000, 'a');

    struct Case
    {
        std::uint32_t kind;
        const char* location;
        const char* key;
    };

    // The first six rows vary the key at the right location: unknown, in the wrong letter case,
    // empty, missing, not valid UTF-8 and far too long. The last three use a location that does
    // not fit, two of them with a proper key, so that the location alone has to cause the refusal.
    const Case cases[] {
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "No Such Preset" },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "tape dust" },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "" },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "\xff\xfe" },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, longKey.c_str() },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/tmp", "Tape Dust" },
        { CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/Tape Dust.vstpreset", nullptr },
        { 7, nullptr, "Tape Dust" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key != nullptr ? c.key : "(no key)").substr (0, 20) + " at kind " + std::to_string (c.kind));
        // Cleared for each case, so the single report expected below belongs to this load.
        plugin->presetReports.clear();
        EXPECT_FALSE (plugin->loadPreset (c.kind, c.location, c.key));
        ASSERT_EQ (plugin->presetReports.size(), 1u);
        EXPECT_FALSE (plugin->presetReports[0].loaded);
        EXPECT_FALSE (plugin->presetReports[0].message.empty());
        // Comparing whole saved states covers every stored value at once and would also show a
        // change that was partly undone.
        EXPECT_EQ (plugin->saveState(), before);
    }
}

// Each factory preset, loaded as a CLAP host's browser loads it, renders
// the VST3's samples with its copy of the preset, in calls at whose starts
// CLAP's positions are exact.
TEST_F (InScratchFolder, EveryFactoryPresetTheClapLoadsRendersTheVst3sSamples)
{
    if (builtVst3.isEmpty())
        GTEST_SKIP() << "this configuration builds no VST3 to compare with";

    std::vector<tarnwick::FactoryPreset> presets;
    juce::String error;
    ASSERT_TRUE (tarnwick::readFactoryPresets (tarnwick::factoryPresetData(), presets, error)) << error;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name.toStdString());
        const auto renderThrough = [&] (const juce::String& plugin, const char* out)
        {
            // Blocks of 375 frames start at multiples of 1/64 beat at 120 beats per minute, so
            // position rounding cannot account for a difference between the formats.
            return render ({ "--quiet", "--plugin", plugin, "--preset", preset.name, "--block", "375", "--seconds", "2",
                             "--out", directory.getChildFile (out).getFullPathName() });
        };

        const auto clap = renderThrough (builtClap, "clap.wav");
        // Two seconds at 48 kHz make 96000 samples. Checking the length first rules out that two
        // empty or shortened renders count as identical.
        ASSERT_EQ (clap.getNumSamples(), (int) (2 * sampleRate));
        EXPECT_TRUE (identical (clap, renderThrough (builtVst3, "vst3.wav")));
    }
}
} // namespace
