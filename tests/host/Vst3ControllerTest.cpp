// The built VST3's edit controller as a host reads it: what the host's own
// process calls set is what it reads back, whenever it reads, and the values
// it sets on the controller itself are not taken back by earlier calls.

#include "PluginHost.h"
#include "TestHelpers.h"
#include "Vst3Plugin.h"

namespace
{
using namespace tarnwick::vst3;

Vst::ParamID idOf (const char* parameter) { return tarnwick::vst3ParameterId (parameter); }

/** A process call of `samples` samples (0: a host flushing its values
    without audio) with the given changes, under a rolling transport, so that
    a value the host sets on the controller reaches the processor only
    through process. */
bool processWhilePlaying (ConnectedPlugin& plugin, int samples, ParameterChanges& changes)
{
    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    context.tempo = 120.0;
    context.sampleRate = 48000.0;

    if (samples > 0)
    {
        auto audio = tarnwick::test::noise (2, samples, 0.5f, 1);
        return plugin.process (audio, &changes, &context);
    }

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = &changes;
    data.processContext = &context;
    return plugin.process (data) == kResultOk;
}

TEST (Vst3Controller, ReadsWhatTheHostsProcessCallsSetAndThenWhatTheHostSetsOnIt)
{
    for (const int samples : { 512, 0 })
    {
        SCOPED_TRACE (samples == 0 ? "a call without samples" : "a call with samples");
        ConnectedPlugin plugin;
        ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));

        ParameterChanges changes;
        changes.add (idOf ("RUIN"), 0.7);
        changes.add (idOf ("VIBE"), 1.0);
        changes.add (idOf ("MIX"), 0.25);
        changes.add (idOf ("FREEZE"), 1.0);
        ASSERT_TRUE (processWhilePlaying (plugin, samples, changes));

        EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("RUIN")), 0.7, 1.0e-7);
        EXPECT_EQ (plugin.controller->getParamNormalized (idOf ("VIBE")), 1.0);
        EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("MIX")), 0.25, 1.0e-7);
        EXPECT_EQ (plugin.controller->getParamNormalized (idOf ("FREEZE")), 1.0);
        EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("WIDTH")), 100.0 / 150.0, 1.0e-7);

        // The host's own newer value, which reaches the processor in its next
        // call, stands against what an earlier call set.
        ParameterChanges more;
        more.add (idOf ("MIX"), 0.5);
        ASSERT_TRUE (processWhilePlaying (plugin, samples, more));
        ASSERT_EQ (plugin.controller->setParamNormalized (idOf ("MIX"), 0.8), kResultTrue);
        EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("MIX")), 0.8, 1.0e-9);
    }
}

TEST (Vst3Controller, ARestoredStateStandsAgainstWhatEarlierProcessCallsSet)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
    const auto defaults = plugin.getState();

    ParameterChanges changes;
    changes.add (idOf ("MIX"), 0.25);
    ASSERT_TRUE (processWhilePlaying (plugin, 64, changes));

    RecordingHandler handler;
    plugin.controller->setComponentHandler (&handler);
    {
        const RecordingHandler::HostCall call (handler);
        ASSERT_TRUE (plugin.setState (defaults));
    }

    EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("MIX")), 1.0, 1.0e-9);
    const auto restarts = handler.restartsWithin (5.0);
    ASSERT_EQ (restarts.size(), 1u);
    EXPECT_NE (restarts[0].flags & Vst::kParamValuesChanged, 0);
    EXPECT_NEAR (plugin.controller->getParamNormalized (idOf ("MIX")), 1.0, 1.0e-9);
    plugin.controller->setComponentHandler (nullptr);
}
} // namespace
