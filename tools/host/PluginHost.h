#pragma once

#include "ParameterValueText.h"
#include "RenderedPlugin.h"
#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tarnwick
{
/** The transport a host offers the plug-in: no play head at all, a stopped
    one, or one that plays on from a start position. */
struct TransportSettings
{
    enum class Mode { none, stopped, playing };

    Mode mode = Mode::none;
    double bpm = 120.0;
    double startPpq = 0.0;
};

/** A play head that the host moves on by each rendered block. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (TransportSettings settings, double sampleRate);

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples);

private:
    TransportSettings settings;
    double sampleRate;
    juce::int64 samplesPlayed = 0;
};

/** Loads the VST3 bundle and prepares it for the given channel count (1 or 2),
    sample rate and block size. Returns null with a reason in `error`. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, int numChannels,
                                                     double sampleRate, int blockSize, juce::String& error);

/** Restores a preset into a hosted VST3 through the VST3 SDK's own preset
    loader, as a host's preset browser does. */
bool restoreVstPreset (juce::AudioPluginInstance&, const VstPreset&);

/** The numeric parameter ID under which a VST3 host sees a parameter ID string. */
juce::uint32 vst3ParameterId (const juce::String& parameterId);

/** Finds a parameter of a hosted plug-in by its ID string, or of a plug-in's
    own processor by its ID. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& parameterId);

/** Whether the text is a value setParameterFromText takes for the parameter;
    the reason in `error` when it is not. */
bool checkParameterText (const juce::String& parameterId, const juce::String& text, juce::String& error);

/** A value as a user types it (see setParameterFromText), as the text the
    plug-in's own conversion reads and as the number in the parameter's
    units (VIBE's item, FREEZE 0 or 1); false with a reason in `error` for
    bad input. */
bool parameterValueFromText (const juce::String& parameterId, const juce::String& text, ParameterValue&, juce::String& error);

/** Sets one of TARNWICK's parameters from text as a user would type it:
    RUIN 0 to 1, MIX 0 to 100, WIDTH 0 to 150, VIBE Tape/Tube/Digital,
    FREEZE on/off. Returns false with a reason in `error` for bad input. */
bool setParameterFromText (juce::AudioProcessor&, const juce::String& parameterId,
                           const juce::String& text, juce::String& error);

/** The settings --set takes, for a tool's usage text:
    "RUIN=0..1  VIBE=Tape|Tube|Digital  MIX=0..100  WIDTH=0..150  FREEZE=off|on". */
juce::String parameterSettingsHelp();

/** Runs the prepared processor over the audio in place, block by block,
    moving the play head on after each block. `beforeBlock` is called with
    each block's first sample, before the block runs. */
void renderInPlace (juce::AudioProcessor&, juce::AudioBuffer<float>& audio, int blockSize,
                    HostPlayHead* playHead, const std::function<void (int)>& beforeBlock = {});
} // namespace tarnwick
