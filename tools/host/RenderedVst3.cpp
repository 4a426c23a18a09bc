/*
 * Drives a hosted VST3 instance through the renderer's format-neutral interface. The factory
 * function at the end has loadVst3 load and prepare the plug-in and wraps the result, so the class
 * has no prepare step of its own. Presets and parameter values go through the shared helpers, and
 * each process call brings its own transport position, which a small play head holds while the
 * plug-in runs.
 */
#include "PresetFiles.h"
#include "PluginHost.h"
#include "RenderedPlugin.h"

namespace tarnwick
{
namespace
{
/** The transport of the block being run. */
struct BlockPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

class RenderedVst3 final : public RenderedPlugin
{
public:
    RenderedVst3 (std::unique_ptr<juce::AudioPluginInstance> p, int c) : plugin (std::move (p)), channels (c) {}

    // loadVst3 gives input and output the same channel set, so the input's count is also the
    // output's.
    int outputChannels() const override { return channels; }

    bool restorePreset (const juce::String& name, juce::String& error) override
    {
        VstPreset preset;

        if (! loadPreset (name, preset, error))
            return false;

        // The plug-in's answer is a bare yes or no, so the reason is worded here.
        if (! restoreVstPreset (*plugin, preset))
            return (error = "the plug-in did not take the preset '" + name + "'"), false;

        return true;
    }

    bool setParameter (const ParameterValue& value, juce::String& error) override
    {
        // The text is used and not `plain`, because the plug-in converts it to its own normalised
        // value.
        return setParameterFromText (*plugin, value.id, value.text, error);
    }

    void bypass() override
    {
        // A plug-in without a bypass parameter is left running; 1.0 is the normalised "on".
        if (auto* parameter = plugin->getBypassParameter())
            parameter->setValueNotifyingHost (1.0f);
    }

    void process (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) override
    {
        // The position is stored before the plug-in can ask for it. Without one the plug-in gets
        // no play head at all, as from a host that has no transport.
        playHead.position = position;
        plugin->setPlayHead (position.hasValue() ? &playHead : nullptr);
        plugin->processBlock (block, midi);
        midi.clear();
    }

    void release() override
    {
        // Members are destroyed in reverse order, so playHead goes before the plug-in; clearing
        // the pointer here keeps the plug-in from holding it past that.
        plugin->setPlayHead (nullptr);
        plugin->releaseResources();
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int channels;
    BlockPlayHead playHead;
    juce::MidiBuffer midi;
};
} // namespace

std::unique_ptr<RenderedPlugin> renderThroughVst3 (const juce::File& bundle, int channels, double sampleRate, int blockSize,
                                                   juce::String& error)
{
    auto plugin = loadVst3 (bundle, channels, sampleRate, blockSize, error);
    // On failure `error` already holds loadVst3's reason.
    return plugin != nullptr ? std::make_unique<RenderedVst3> (std::move (plugin), channels) : nullptr;
}
} // namespace tarnwick
