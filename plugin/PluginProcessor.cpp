/*
 * Runs the plug-in's audio and state for the host. Construction caches pointers to the parameters'
 * live values, and prepareToPlay sizes the stages before audio starts. Each processBlock then
 * takes one snapshot of parameters and transport, cleans the buffer, keeps a dry copy and passes
 * the rest in place through repeater, degrader, tone filter and output stage, the first two only
 * when RUIN is high enough. Saving and restoring go through StateDocument on the same parameter
 * tree.
 */
#include "PluginProcessor.h"

#include "ParameterLayout.h"
#include "Parameters.h"
#include "dsp/InputGuard.h"
#include "gui/PluginEditor.h"
#include "guards/WindowManagerAtoms.h"
#include "state/StateDocument.h"

#include <cmath>

namespace
{
namespace parameters = tarnwick::parameters;

// The test against this is strict, so a RUIN of exactly 0.0001 still leaves the degrader out.
constexpr float degraderThreshold = 0.0001f;
constexpr double defaultBpm = 120.0;

// Covers both a value the host leaves out and one that is NaN or infinite; hasValue() must come
// first, because an empty Optional may not be dereferenced.
double finiteOr (const juce::Optional<double>& value, double fallback)
{
    return value.hasValue() && std::isfinite (*value) ? *value : fallback;
}
} // namespace

TarnwickAudioProcessor::TarnwickAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", parameters::createLayout())
{
    // The tree owns these atomics, so the pointers last as long as apvts and the audio thread
    // needs no lookup by ID. An ID absent from createLayout() would give null here, which
    // readParameters() dereferences unchecked.
    ruinParam = apvts.getRawParameterValue (parameters::ruin.id);
    vibeParam = apvts.getRawParameterValue (parameters::vibe.id);
    mixParam = apvts.getRawParameterValue (parameters::mix.id);
    widthParam = apvts.getRawParameterValue (parameters::width.id);
    freezeParam = apvts.getRawParameterValue (parameters::freeze.id);
}

//==============================================================================
const juce::String TarnwickAudioProcessor::getName() const { return "TARNWICK"; }
double TarnwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarnwickAudioProcessor::acceptsMidi() const { return false; }
bool TarnwickAudioProcessor::producesMidi() const { return false; }
bool TarnwickAudioProcessor::isMidiEffect() const { return false; }

// One program rather than none, since some hosts cope badly with a count of zero.
int TarnwickAudioProcessor::getNumPrograms() { return 1; }
int TarnwickAudioProcessor::getCurrentProgram() { return 0; }
void TarnwickAudioProcessor::setCurrentProgram (int) {}
const juce::String TarnwickAudioProcessor::getProgramName (int) { return {}; }
void TarnwickAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TarnwickAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TarnwickAudioProcessor::createEditor()
{
    tarnwick::guards::makeWindowManagerAtoms();
    return new TarnwickAudioProcessorEditor (*this);
}

bool TarnwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Input must match output, so mono to stereo is refused, and so is a disabled input.
    return layouts.getMainInputChannelSet() == out;
}

void TarnwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tarnwick::StateDocument::write (apvts, destData);
}

void TarnwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's call has no way to report failure, so the result is dropped; callers that need it
    // use restoreState() directly.
    restoreState (data, sizeInBytes);
}

bool TarnwickAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    return tarnwick::StateDocument::read (apvts, data, sizeInBytes);
}

//==============================================================================
void TarnwickAudioProcessor::prepareToPlay (double hostSampleRate, int samplesPerBlock)
{
    const int numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    const double sampleRate = tarnwick::usableSampleRate (hostSampleRate);

    repeater.prepare (sampleRate, numChannels);
    // The degrader takes no sample rate because it counts its hold in samples.
    degrader.prepare (numChannels);
    toneFilter.prepare (sampleRate, numChannels);
    output.prepare (numChannels, tarnwick::usableBlockSize (samplesPerBlock));
}

void TarnwickAudioProcessor::releaseResources() {}

void TarnwickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero until this function returns, as decaying signals would otherwise
    // slow the arithmetic badly.
    juce::ScopedNoDenormals noDenormals;

    clearUnusedOutputChannels (buffer);
    const auto params = readParameters();
    const auto transport = readTransport();

    // Must precede keepDry(), so that the dry copy and the processed signal start from the same
    // samples.
    tarnwick::silenceUnusableSamples (buffer);
    output.keepDry (buffer);

    // FREEZE reaches the signal only through this call, so below lowestRuin it has no effect.
    if (params.ruin >= tarnwick::SliceRepeater::lowestRuin)
        repeater.process (buffer, params.ruin, params.freeze, transport);

    // The degrader rounds even at zero: with RUIN 0 its grid would be 1/32768. Skipping it keeps
    // such samples unrounded.
    if (params.ruin > degraderThreshold)
        degrader.process (buffer, params.ruin, params.vibe);

    toneFilter.process (buffer, params.ruin);
    output.process (buffer, params.width, params.mix);
}

//==============================================================================
void TarnwickAudioProcessor::clearUnusedOutputChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    // Bounded by the buffer too, which may hold fewer channels than the buses declare.
    const int end = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = getTotalNumInputChannels(); c < end; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

TarnwickAudioProcessor::BlockParameters TarnwickAudioProcessor::readParameters() const noexcept
{
    // A host can hand a parameter a NaN; the block then runs at its default.
    const auto finiteOrDefault = [] (float value, const parameters::Definition& definition)
    {
        return std::isfinite (value) ? value : definition.defaultValue;
    };

    // Defaults are in the parameter's own units, so they are chosen before scaling: MIX 50 gives
    // 0.5, WIDTH 150 gives 1.5, and a NaN MIX becomes 100, then 1. A NaN FREEZE compares false and
    // reads as off.
    return { finiteOrDefault (ruinParam->load(), parameters::ruin),
             tarnwick::characterOf (vibeParam->load()),
             finiteOrDefault (mixParam->load(), parameters::mix) * parameters::percentToFactor,
             finiteOrDefault (widthParam->load(), parameters::width) * parameters::percentToFactor,
             freezeParam->load() > 0.5f };
}

tarnwick::Transport TarnwickAudioProcessor::readTransport() const
{
    // Without a play head or a position, Transport's own initial values stand; a position lacking
    // only a tempo gives 120 bpm. The play head may be queried only during processBlock().
    tarnwick::Transport transport;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.bpm = finiteOr (position->getBpm(), defaultBpm);
            transport.ppqPosition = finiteOr (position->getPpqPosition(), 0.0);
            transport.isPlaying = position->getIsPlaying();
        }
    }

    return transport;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership.
    return new TarnwickAudioProcessor();
}
