#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarnwick
{
/** A parameter value as the renderer hands it over: the text the plug-in's
    own conversion reads (VST3), and the number in the parameter's units
    (an LV2 control port). */
struct ParameterValue
{
    juce::String id, text;
    float plain = 0.0f;
};

/** A built plug-in, in any of its formats, as the renderer drives it: made
    ready for a sample rate, block size and channel count, given parameter
    values and the host's transport between blocks, and blocks in place. */
class RenderedPlugin
{
public:
    virtual ~RenderedPlugin() = default;

    /** The output's channels, for an input of the channels asked for. */
    virtual int outputChannels() const = 0;

    /** Restores a factory preset by name (any letter case), or a preset
        file by path where the format has one. */
    virtual bool restorePreset (const juce::String& preset, juce::String& error) = 0;

    /** Takes effect from the next block. */
    virtual bool setParameter (const ParameterValue&, juce::String& error) = 0;

    /** Switches the plug-in off as a host's bypass does: the VST3's bypass
        parameter, the LV2's enabled port. */
    virtual void bypass() = 0;

    /** Runs a block in place, with its input in the first channels and room
        for outputChannels(); `position` is the transport at the block's
        start, or nothing for a host without one. */
    virtual void process (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) = 0;

    /** Let go before the plug-in is unloaded. */
    virtual void release() {}
};

/** The VST3 bundle, through JUCE's VST3 hosting. Null with the reason in
    `error`. */
std::unique_ptr<RenderedPlugin> renderThroughVst3 (const juce::File& bundle, int channels, double sampleRate, int blockSize,
                                                   juce::String& error);
} // namespace tarnwick
