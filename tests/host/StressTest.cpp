// What strict plug-in validators do to a VST3, done to the built bundle
// through JUCE's VST3 hosting.

#include "BuildPaths.h"
#include "PluginHost.h"
#include "TestHelpers.h"

#include <atomic>
#include <thread>

namespace
{
using namespace tarnwick::test;

// Plays noise through the built bundle while the host's side changes sample rate, block size, bus
// layout, bypass, parameters, transport and saved state, and passes the resulting blocks to
// isCleanOutput. In the first two tests load makes the instance, the test prepares it, and Session
// then runs it on the calling thread in blocks of the prepared size. The state test leaves the
// blocks to BackgroundAudio instead, while a second thread moves parameters and the test's own
// thread saves, restores and opens editors.
const juce::File bundle { tarnwick::build::vst3Bundle };

/** Nothing but finite, normal (or zero) samples within the clipper's ceiling. */
::testing::AssertionResult isCleanOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);

            // A NaN compares false with > 0.99f, so only isfinite catches it. Zero has a class of
            // its own, so silence passes, while 1.0e-39f, below the smallest normal float, fails.
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL || std::abs (x) > 0.99f)
                return ::testing::AssertionFailure() << "sample " << x << " at " << c << ":" << i;
        }
    }

    return ::testing::AssertionSuccess();
}

std::unique_ptr<juce::AudioPluginInstance> load (int channels, double rate, int block)
{
    juce::String error;
    auto plugin = tarnwick::loadVst3 (bundle, channels, rate, block, error);
    // ASSERT_NE cannot be used in a function that returns a value, so a null pointer goes back and
    // the caller has to stop on it.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

void randomise (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    const auto& parameters = plugin.getParameters();

    // Goes by position, so the plug-in must list at least five parameters.
    for (int i = 0; i < 5; ++i)
        parameters[i]->setValue (random.nextFloat());
}

/** Plays one block from the host's point of view; the play head changes
    between playing and stopped now and then. */
struct Session
{
    Session (juce::AudioPluginInstance& p, double r) : plugin (p), rate (r) {}

    juce::AudioPluginInstance& plugin;
    double rate;
    juce::Random random { 42 };
    // Initialised from rate, which therefore has to stay declared above it.
    tarnwick::HostPlayHead playHead { { tarnwick::TransportSettings::Mode::playing, 120.0, 0.0 }, rate };
    juce::MidiBuffer midi;

    void run (int totalSamples, int blockSize, int channels)
    {
        plugin.setPlayHead (&playHead);
        juce::AudioBuffer<float> block (channels, blockSize);
        int sinceAutomation = 0;

        // Runs whole blocks only, so the last may pass the total: 11025 samples in blocks of 1000
        // become 12000.
        for (int done = 0; done < totalSamples; done += blockSize)
        {
            // Blocks of 1 sample are automated every 32 calls, blocks of 31 every second call, and
            // blocks of 32 or more before each call but the first.
            if (sinceAutomation >= 32)
            {
                randomise (plugin, random);
                sinceAutomation = 0;
            }

            // About one block in 200 brings a new tempo of 40 to 239 bpm and a new position.
            // Assigning in place keeps the pointer given to setPlayHead valid.
            if (random.nextInt (200) == 0)
                playHead = tarnwick::HostPlayHead ({ random.nextBool() ? tarnwick::TransportSettings::Mode::playing
                                                                       : tarnwick::TransportSettings::Mode::stopped,
                                                     40.0 + random.nextInt (200), random.nextDouble() * 64.0 },
                                                   rate);

            // processBlock works in place, so without fresh noise the plug-in would be fed its own
            // output.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));

            plugin.processBlock (block, midi);
            playHead.advance (blockSize);
            sinceAutomation += blockSize;
            ASSERT_TRUE (isCleanOutput (block)) << "block size " << blockSize << " at " << rate << " Hz";
        }

        // The play head belongs to the session, which the tests destroy before the plug-in.
        plugin.setPlayHead (nullptr);
    }
};

TEST (Stress, EveryRateAndBlockSizeWithAutomation)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto plugin = load (2, rate, 512);
        ASSERT_NE (plugin, nullptr);
        Session session { *plugin, rate };

        // prepareToPlay again and again, without releaseResources between.
        for (int blockSize : { 1, 2, 3, 16, 31, 64, 100, 128, 256, 480, 512, 1000, 1024 })
        {
            plugin->prepareToPlay (rate, blockSize);
            session.run ((int) (rate / 4), blockSize, 2);
        }
    }
}

TEST (Stress, ChangesBusLayoutAndBypassWhilePlaying)
{
    auto plugin = load (2, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    Session session { *plugin, 48000.0 };
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    for (int round = 0; round < 6; ++round)
    {
        // Starts with mono because the plug-in was loaded as stereo, so each round really changes
        // the layout.
        const int channels = round % 2 == 0 ? 1 : 2;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        plugin->releaseResources();
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (48000.0, 256);

        // On in rounds 1 and 4, which covers bypass once in stereo and once in mono.
        bypass->setValue (round % 3 == 1 ? 1.0f : 0.0f);
        session.run (24000, 256, channels);
    }

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->setBusesLayout (surround));
}

TEST (Stress, StateTravelsWhileAudioRunsAndParametersChangeElsewhere)
{
    auto plugin = load (2, 48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    std::atomic<bool> running { true }, clean { true };
    auto audio = std::make_unique<BackgroundAudio> (*plugin, 128, 0.9f, [&clean] (const juce::AudioBuffer<float>& block)
    {
        // Once false, clean stays false, so a later good block cannot hide a bad one.
        clean = clean && isCleanOutput (block);
    });

    std::thread automation ([&]
    {
        juce::Random random (2);

        while (running)
        {
            randomise (*plugin, random);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    juce::Random random (3);

    for (int i = 0; i < 40; ++i)
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        // Opens an editor in 10 of the 40 passes and destroys it at the end of the pass.
        std::unique_ptr<juce::AudioProcessorEditor> editor (i % 4 == 0 ? plugin->createEditorIfNeeded() : nullptr);
        EXPECT_EQ (editor == nullptr, i % 4 != 0);

        if (editor != nullptr)
        {
            EXPECT_EQ (editor->getWidth(), 460);
        }

        for (int j = 0; j < 20; ++j)
        {
            runMessageLoop();
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
    }

    // The flag ends the automation loop, and join must come before the thread object is destroyed,
    // or the program terminates. The audio is stopped before clean is read.
    running = false;
    audio.reset();
    automation.join();
    EXPECT_TRUE (clean.load());

    runMessageLoop();

    // Nothing moves the parameters any more, so saving, restoring and saving again has to give the
    // same bytes.
    juce::MemoryBlock first, second;
    plugin->getStateInformation (first);
    plugin->setStateInformation (first.getData(), (int) first.getSize());
    plugin->getStateInformation (second);
    EXPECT_EQ (first, second);
}
} // namespace
