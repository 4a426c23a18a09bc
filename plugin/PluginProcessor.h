#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <vector>

//==============================================================================
/** Drives each channel into one of three characters while lowering its bit
    depth and, by holding every computed value for a few samples, its sample
    rate. The hold runs on per channel across blocks.
*/
class Degrader
{
public:
    enum Character { tape = 0, tube = 1, digital = 2 };

    /** VIBE's raw value as the character it selects: truncated toward zero,
        any value but 0 and 1 meaning "Digital"; a NaN selects "Tape", as the
        parameter's own conversion and VIBE's default do. */
    static int characterOf (float vibeValue) noexcept;

    void prepare (int numChannels);

    /** Degrades the buffer in place. Channels beyond the count given to
        prepare() pass untouched: there is no hold state for them. */
    void process (juce::AudioBuffer<float>& buffer, float amount, int character) noexcept;

private:
    static constexpr float tubeBias = 0.2f;

    /** What one amount and character make of the voicing. */
    struct Settings
    {
        float amount = std::numeric_limits<float>::quiet_NaN(); // none computed yet
        int character = tape;
        float halfLevels = 0.0f, drive = 1.0f, blend = 0.0f, normaliser = 1.0f, tanhOfBias = 0.0f;
        int hold = 0;
    };

    void setSettings (float amount, int character) noexcept;

    std::vector<float> heldSample;
    std::vector<int> holdCounter;
    Settings settings;
};

//==============================================================================
/** The tone filter: a state-variable TPT low-pass with exactly the arithmetic
    of juce::dsp::StateVariableTPTFilter (same coefficients, same operations in
    the same order, so the same samples), with its state kept in registers for
    a whole block and the two channels of a stereo block run in one loop, where
    their recursions overlap instead of waiting for each other.
*/
class ToneFilter
{
public:
    void prepare (double sampleRate, int numChannels);
    void setCutoffFrequency (float cutoffHz) noexcept;

    /** Filters the first `channels` channels in place; at most the count
        given to prepare(). */
    void process (juce::AudioBuffer<float>& buffer, int channels) noexcept;

private:
    // The framework filter's default resonance, 1/sqrt(2) (Butterworth), held
    // as a float, and its reciprocal as the filter works it out.
    static constexpr float resonance = (float) (1.0 / juce::MathConstants<double>::sqrt2);
    static constexpr float R2 = (float) (1.0 / resonance);

    double sampleRate = 44100.0;
    float g = 0.0f, h = 0.0f;
    std::vector<float> s1, s2;
};

//==============================================================================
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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The tone filter's cutoff: 20000 Hz at RUIN 0 falling to 3000 Hz at
        RUIN 1, held below half the sample rate. */
    static float toneCutoffHz (float ruin, double sampleRate) noexcept;

    juce::AudioProcessorValueTreeState apvts;

    /** What the host's play head says, with fallbacks for what it leaves out. */
    struct Transport
    {
        double bpm = 120.0;
        double ppqPosition = 0.0;
        bool isPlaying = false;
    };

    // The stages of the signal path, in signal order. processBlock runs them;
    // the tests and the benchmark also drive them one at a time (the degrader
    // is a Degrader of its own).
    static void silenceUnusableInput (juce::AudioBuffer<float>&) noexcept;
    void copyDry (const juce::AudioBuffer<float>&);
    void applySliceRepeater (juce::AudioBuffer<float>&, float ruin, bool freezeOn, const Transport&) noexcept;
    void applyToneFilter (juce::AudioBuffer<float>&, float ruin) noexcept;
    static void applyWidth (juce::AudioBuffer<float>&, float width) noexcept;
    void applyMix (juce::AudioBuffer<float>&, float mix) const noexcept;
    static void applyOutputClipper (juce::AudioBuffer<float>&) noexcept;

private:
    /** The parameters as one block sees them: read once at its start. */
    struct BlockParameters
    {
        float ruin;
        int vibe;
        float mix;
        float width;
        bool freeze;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static bool isPlainDocument (const void* data, int sizeInBytes);
    static void dropNonNumericValues (juce::ValueTree& state);
    static bool isFiniteNumber (const juce::String& text);
    void keepParametersItDoesNotName (juce::ValueTree& restored) const;

    BlockParameters readParameters() const noexcept;
    Transport readTransport() const;
    void clearUnusedOutputChannels (juce::AudioBuffer<float>&) const noexcept;

    int preparedChannels() const noexcept { return captureBuffer.getNumChannels(); }

    std::atomic<float>* ruinParam = nullptr;
    std::atomic<float>* vibeParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* freezeParam = nullptr;

    double currentSampleRate = 44100.0;
    int captureLength = 44100;
    juce::AudioBuffer<float> captureBuffer;
    double repeatPosition = 0.0, freezePosition = 0.0;
    int frozenLength = 0, recordedLength = 0;
    bool freezeWasOn = false, freezeArmed = false;
    float fadeInSamples = 220.0f, fadeOutSamples = 220.0f;
    Degrader degrader;
    ToneFilter toneFilter;
    float toneFilterRuin = std::numeric_limits<float>::quiet_NaN(); // the RUIN its cutoff was set for
    juce::AudioBuffer<float> dryBuffer;
    std::array<double, 7> divisionBeats { 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessor)
};
