#pragma once

#include "dsp/Degrader.h"
#include "dsp/OutputStage.h"
#include "dsp/SliceRepeater.h"
#include "dsp/ToneFilter.h"
#include "dsp/Transport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

//==============================================================================
/** TARNWICK's processor: its buses, its parameters handed to the stages of the
    signal chain block by block, and its saved state. */
class TarnwickAudioProcessor : public juce::AudioProcessor
{
public:
    TarnwickAudioProcessor();
    ~TarnwickAudioProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a saved state; false when it is not one the plug-in reads,
        which leaves every value as it was. */
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Slider and button attachments are built on this tree, and StateDocument saves and restores
    // it.
    juce::AudioProcessorValueTreeState apvts;

private:
    /** The parameters as one block sees them: read once at its start. */
    struct BlockParameters
    {
        // Passed on unscaled, unlike mix and width, which are percentages turned into factors.
        float ruin;
        // Already bounded to a Character, 0 to 2.
        int vibe;
        float mix;
        float width;
        bool freeze;
    };

    BlockParameters readParameters() const noexcept;
    // Call it from processBlock: a play head's position is meant for the block being processed.
    tarnwick::Transport readTransport() const;
    void clearUnusedOutputChannels (juce::AudioBuffer<float>&) const noexcept;

    // These five point into apvts, which owns the atomics, so they are valid as long as it lives.
    // Atomics let another thread change a parameter while the audio thread loads it.
    std::atomic<float>* ruinParam = nullptr;
    std::atomic<float>* vibeParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* freezeParam = nullptr;

    // The stages, in signal order.
    tarnwick::SliceRepeater repeater;
    // Holds can span blocks: tape at ruin 0.5 makes 16 * 0.5 = 8 copies of a computed sample,
    // which may begin in one block and end in the next.
    tarnwick::Degrader degrader;
    tarnwick::ToneFilter toneFilter;
    tarnwick::OutputStage output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessor)
};
