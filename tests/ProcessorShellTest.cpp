/*
 * Checks what the processor tells a host about itself, apart from its sound: the bus layouts it
 * accepts, its metadata, its single program, its handling of MIDI and its bare construction. Most
 * tests only query a processor that was never prepared; the MIDI test alone processes a block.
 */
#include "TestHelpers.h"

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set input, output;
    bool accepted;
};

// Builds a layout with exactly one bus each way. A disabled set still counts as a bus, just one
// without channels.
juce::AudioProcessor::BusesLayout layoutOf (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    return layout;
}

TEST (ProcessorShell, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    const LayoutCase cases[] {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "disabled input, stereo out", Set::disabled(), Set::stereo(), false },
        { "stereo in, disabled output", Set::stereo(), Set::disabled(), false },
        { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    };

    TarnwickAudioProcessor processor;

    // This only asks and does not apply the layout, so one processor can answer for all the cases
    // without one affecting the next.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c)), c.accepted) << c.name;

    // With no bus at all there is no channel set to compare, and the answer must still be a plain
    // no.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses));
}

TEST (ProcessorShell, DeclaresOneStereoBusEachWay)
{
    TarnwickAudioProcessor processor;
    // The counts are asserted first because the lines below dereference bus 0 in each direction.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    // A host can neither add an input, such as a side-chain, nor take the output away.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST (ProcessorShell, AnswersMetadataAndHasOneNamelessProgram)
{
    TarnwickAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TARNWICK");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Selecting a program that does not exist must leave the current one at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "renamed");

    // Index 0 shows that the renaming above had no effect; 1, 7 and -1 show that an index out of
    // range gives an empty name.
    for (int index : { 0, 1, 7, -1 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << index;
}

TEST (ProcessorShell, LeavesMidiUntouchedAndHasNoTailWhileFrozen)
{
    auto processor = tarnwick::test::makeProcessor();
    tarnwick::test::setParameter (*processor, "RUIN", 0.6f);
    tarnwick::test::setParameter (*processor, "FREEZE", 1.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 40);
    // A copy from before the call, as processBlock gets the buffer by reference and could alter
    // it.
    const juce::MidiBuffer before (midi);

    auto audio = tarnwick::test::noise (2, 512, 0.5f, 1);
    processor->processBlock (audio, midi);

    // The loop below tests only one iterator for its end, so the two counts have to agree before
    // it starts.
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto a = midi.begin(), b = before.begin();

    for (; a != midi.end(); ++a, ++b)
    {
        EXPECT_EQ ((*a).samplePosition, (*b).samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), (*b).getMessage().getDescription());
    }

    // Asked again after a frozen block: a freeze sounds on while it is held, yet the reported tail
    // must stay zero.
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

// Goes through the factory function that JUCE's wrappers call. The caller owns the raw pointer it
// returns, and each processor is destroyed without ever being prepared.
TEST (ProcessorShell, ConstructsAndDestroysOnItsOwn)
{
    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        EXPECT_EQ (processor->getName(), "TARNWICK");
    }
}
} // namespace
