// processBlock must never allocate: every heap allocation that the processing
// thread makes is counted while a block is being processed. (Other threads,
// such as the framework's own, may allocate meanwhile.)

#include "BuildPaths.h"
#include "PluginHost.h"
#include "TestHelpers.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C"
{
// The C library's own entry points. The replacements below must call these, because calling malloc
// from inside the new malloc would recurse without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// One flag per thread, so what other threads allocate during a measurement is left out. It is true
// only around the code being measured.
thread_local bool counting = false;
// A single total for the whole program: each measurement must set it to zero first. Relaxed order
// is enough, since only the number matters.
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { noteAllocation(); return __libc_calloc (n, size); }
// Counted on every call, even when the block could grow or shrink in place.
void* realloc (void* p, size_t size) { noteAllocation(); return __libc_realloc (p, size); }
// Releases pass through uncounted; the total is of allocations alone.
void free (void* p) { __libc_free (p); }

// Reports failure through its return value, unlike malloc, so a null result is turned into ENOMEM.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
}

// Goes through the malloc above, which does the counting. Counting here as well would make one
// `new` count twice.
void* operator new (size_t size)
{
    if (auto* p = malloc (size))
        return p;
    throw std::bad_alloc();
}

// Forwards to the single-object form, so it too counts once and throws when memory runs out.
void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

namespace
{
using namespace tarnwick::test;

/** A play head that reports whatever it is given. */
struct FixedPlayHead : juce::AudioPlayHead
{
    // Left empty, it stands for a host that gives no position at all.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// The MIDI buffer is built before the flag goes up, so only processBlock itself is counted. The
// caller must have its audio block ready for the same reason.
long allocationsWhileProcessing (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    allocations = 0;
    counting = true;
    processor.processBlock (block, midi);
    counting = false;
    return allocations.load();
}

// Guards the other tests, which would pass for nothing if the hook were never reached. The three
// are the vector object, its storage for 100 ints and the plain malloc; the flag is down again
// before anything is released.
TEST (RealTime, TheHookSeesAllocations)
{
    counting = true;
    allocations = 0;
    auto* p = new std::vector<int> (100);
    void* raw = malloc (10);
    counting = false;
    delete p;
    free (raw);
    EXPECT_EQ (allocations.load(), 3);
}

TEST (RealTime, ProcessBlockNeverAllocates)
{
    constexpr int preparedBlock = 512;
    std::vector<std::pair<const char*, juce::Optional<juce::AudioPlayHead::PositionInfo>>> transports;

    juce::AudioPlayHead::PositionInfo playing, stopped, absurd;
    playing.setIsPlaying (true);
    playing.setBpm (128.0);
    playing.setPpqPosition (3.3);
    // Not marked as playing and without a beat position: only the tempo is given.
    stopped.setBpm (90.0);
    absurd.setIsPlaying (true);
    // A tempo that is not a number and a far negative position take the path for unusable host
    // data, which must not allocate either.
    absurd.setBpm (std::numeric_limits<double>::quiet_NaN());
    absurd.setPpqPosition (-1.0e300);

    transports.push_back ({ "no position", {} });
    transports.push_back ({ "playing", playing });
    transports.push_back ({ "stopped", stopped });
    transports.push_back ({ "absurd", absurd });

    for (int channels : { 1, 2 })
    {
        for (const auto& [transportName, position] : transports)
        {
            // Each pair of channel count and transport gets a fresh processor. It then runs
            // through all 30 settings without being prepared again, so changes between settings
            // are covered as well as the settings themselves.
            auto processor = makeProcessor (channels, 48000.0, preparedBlock);
            FixedPlayHead playHead;
            playHead.position = position;
            processor->setPlayHead (&playHead);

            for (float ruin : { 0.0f, 0.05f, 0.3f, 0.6f, 1.0f })
            {
                for (float vibe : { 0.0f, 1.0f, 2.0f })
                {
                    for (float freeze : { 0.0f, 1.0f })
                    {
                        setParameter (*processor, "RUIN", ruin);
                        setParameter (*processor, "VIBE", vibe);
                        setParameter (*processor, "FREEZE", freeze);
                        setParameter (*processor, "MIX", 70.0f);
                        setParameter (*processor, "WIDTH", 130.0f);

                        // Goes from the full prepared length to very short and empty blocks and
                        // back to full length, so a buffer resized on the way would show up as an
                        // allocation. That makes 180 blocks per processor.
                        for (int blockSize : { preparedBlock, 1, 17, 0, 64, preparedBlock })
                        {
                            // The block is made outside the measured call, as its own buffer needs
                            // memory.
                            auto block = noise (channels, blockSize, 0.9f, blockSize);
                            ASSERT_EQ (allocationsWhileProcessing (*processor, block), 0)
                                << channels << " channel(s), " << transportName << ", RUIN " << ruin << ", VIBE " << vibe
                                << ", FREEZE " << freeze << ", block " << blockSize;
                        }
                    }
                }
            }

            // The play head is declared after the processor and so is destroyed first; the pointer
            // must be gone by then.
            processor->setPlayHead (nullptr);
        }
    }
}
} // namespace

#if TARNWICK_HAS_VST3
 #include "Vst3Plugin.h"
#endif
#if TARNWICK_HAS_LV2
 #include "host/Lv2Instance.h"
#endif
#if TARNWICK_HAS_CLAP
 #include "ClapHost.h"
#endif

namespace
{
using namespace tarnwick::test;

// A host that sends more than it announced still gets no allocation on its
// audio thread: the wrappers run such a block in pieces that their buffers
// and the processor's hold.
constexpr int announcedBlock = 375, longBlock = 3100;

#if TARNWICK_HAS_VST3
/** Allocations on this thread while the plug-in processes the block in
    calls of the given length, each with a new value for MIX. */
long allocationsInCalls (tarnwick::vst3::ConnectedPlugin& plugin, const juce::AudioBuffer<float>& audio, int callLength)
{
    long total = 0;

    // The last call takes what is left: 3100 samples in calls of 375 make eight full calls and one
    // of 100.
    for (int start = 0; start < audio.getNumSamples(); start += callLength)
    {
        juce::AudioBuffer<float> part (2, juce::jmin (callLength, audio.getNumSamples() - start));

        for (int c = 0; c < 2; ++c)
            part.copyFrom (c, 0, audio, c, start, part.getNumSamples());

        // The audio part and the changes are built before counting starts, so the test's own
        // memory stays out of the total. MIX moves with the position, from 0 in the first call to
        // about 0.97 in the ninth.
        tarnwick::vst3::ParameterChanges changes;
        changes.add (tarnwick::vst3ParameterId ("MIX"), (double) start / audio.getNumSamples());

        allocations = 0;
        counting = true;
        // The result is kept and checked after the flag is down, so the test framework's own work
        // is not counted.
        const bool processed = plugin.process (part, &changes);
        counting = false;
        total += allocations.load();
        EXPECT_TRUE (processed);
    }

    return total;
}

TEST (RealTime, Vst3CallsLongerThanAnnouncedAndValueChangesNeverAllocate)
{
    tarnwick::vst3::ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, announcedBlock));

    tarnwick::vst3::ParameterChanges changes;
    changes.add (tarnwick::vst3ParameterId ("RUIN"), 0.5);
    auto warmUp = noise (2, announcedBlock, 0.5f, 1);
    // One block of the announced length runs uncounted first, so what is measured is steady
    // processing and not the first call.
    ASSERT_TRUE (plugin.process (warmUp, &changes));

    const auto audio = noise (2, longBlock, 0.9f, 2);
    // The same audio goes through twice, first in calls that keep to the announced length and then
    // in one call over eight times as long. Separate totals show which of the two allocated.
    const auto inAnnouncedBlocks = allocationsInCalls (plugin, audio, announcedBlock);
    const auto inOneBlock = allocationsInCalls (plugin, audio, longBlock);
    EXPECT_EQ (inAnnouncedBlocks, 0);
    EXPECT_EQ (inOneBlock, 0);
}

#endif

#if TARNWICK_HAS_LV2
TEST (RealTime, Lv2RunsLongerThanAnnouncedAndPortChangesNeverAllocate)
{
    // The host announces 375 samples as the block length, while each run below hands over 3100.
    Lv2Instance plugin (48000.0, Number { LV2_ATOM__Int, announcedBlock });
    ASSERT_TRUE (plugin.ready());
    plugin.set ("RUIN", 0.5f);

    auto block = noise (2, longBlock, 0.9f, 3);
    allocations = 0;
    counting = true;
    plugin.run (block);
    // The ports are written between the two runs with the flag still up, so the second run has to
    // take in both new values without allocating.
    plugin.control ("RUIN") = 0.8f;
    plugin.control ("VIBE") = 2.0f;
    plugin.run (block);
    counting = false;

    EXPECT_EQ (allocations.load(), 0);
    // Shows that the port change really arrived; a plug-in that ignored it would also have
    // allocated nothing.
    EXPECT_FLOAT_EQ ((float) plugin.savedValue ("VIBE"), 2.0f);
}
#endif

#if TARNWICK_HAS_CLAP
TEST (RealTime, ClapCallsLongerThanAnnouncedAndValueEventsOfAnyNumberNeverAllocate)
{
    std::string error;
    auto plugin = tarnwick::clap::Plugin::load (tarnwick::build::clapFile, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->activate (48000.0, 1, announcedBlock));
    const auto ruin = plugin->parameterNamed ("Ruin")->id, vibe = plugin->parameterNamed ("Vibe")->id;

    auto block = noise (2, longBlock, 0.9f, 4);
    // The event lists are filled before counting starts, since they need memory of their own, the
    // longest one for 100,000 events.
    tarnwick::clap::InputEvents first, second, many;
    first.addParameterValue (ruin, 0.5);
    second.addParameterValue (ruin, 0.8, 10);
    // Sample 2000 lies beyond the announced 375 but inside the 3100 that are sent, so this event
    // falls in the part of the block the host never announced.
    second.addParameterValue (vibe, 2.0, 2000);

    // A host may send any number of events in one call.
    for (std::uint32_t i = 0; i < 100'000; ++i)
        many.addParameterValue (ruin, (double) i / 100'000.0, i % announcedBlock);
    const auto transport = [] {
        clap_event_transport t {};
        t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        t.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        t.tempo = 120.0;
        return t;
    }();
    // The same channels serve as input and output, so the plug-in works in place and each call
    // processes what the last one left.
    auto* const* channels = block.getArrayOfWritePointers();
    plugin->process (channels, channels, 2, announcedBlock, first, &transport); // starts processing

    // Starts after the call above, so the switch into processing is not part of the total.
    allocations = 0;
    counting = true;
    const auto firstStatus = plugin->process (channels, channels, 2, longBlock, first, &transport);
    const auto secondStatus = plugin->process (channels, channels, 2, longBlock, second, &transport);
    // This call keeps to the announced length, so only the number of events is out of the
    // ordinary.
    const auto manyStatus = plugin->process (channels, channels, 2, announcedBlock, many, &transport);
    counting = false;

    EXPECT_EQ (firstStatus, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (secondStatus, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (manyStatus, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (allocations.load(), 0);
    // Only the second list sets Vibe, so this value shows that the event at sample 2000 was taken
    // and not dropped.
    EXPECT_EQ (plugin->value (vibe), 2.0);
}
#endif
} // namespace
