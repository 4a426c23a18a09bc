/*
 * Lets the renderer drive a CLAP file through the RenderedPlugin interface. renderThroughClap
 * loads the plug-in, picks mono ports if needed and activates it, then hands it to a RenderedClap.
 * Parameter values are queued there and go out with the next process call, while presets load at
 * once.
 */
#include "RenderedClap.h"

#include "ClapHost.h"
#include "Parameters.h"

#include <cmath>

namespace tarnwick
{
namespace
{
/** The plug-in's choice of mono ports. */
constexpr clap_id monoPorts = 1;

/** A play head's position as a CLAP transport: beats and seconds in CLAP's
    fixed point. */
clap_event_transport transportAt (const juce::AudioPlayHead::PositionInfo& position, double sampleRate)
{
    clap_event_transport transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (position.getIsPlaying() ? (std::uint32_t) CLAP_TRANSPORT_IS_PLAYING : 0u);
    // Missing values fall back to 120 beats per minute and position 0, so the timelines flagged
    // above always hold a number.
    transport.tempo = position.getBpm().orFallback (120.0);
    // CLAP's factor is 2^31, so beat 2.5 becomes 5368709120. Likewise 96000 samples at 48000 Hz
    // are 2 seconds, or 4294967296.
    transport.song_pos_beats = std::llround (position.getPpqPosition().orFallback (0.0) * (double) CLAP_BEATTIME_FACTOR);
    transport.song_pos_seconds = std::llround ((double) position.getTimeInSamples().orFallback (0) / sampleRate * (double) CLAP_SECTIME_FACTOR);
    transport.tsig_num = transport.tsig_denom = 4;
    return transport;
}

class RenderedClap final : public RenderedPlugin
{
public:
    // Expects a plug-in already activated for this rate, since process() does not activate it.
    RenderedClap (std::unique_ptr<clap::Plugin> p, int c, double rate) : plugin (std::move (p)), channels (c), sampleRate (rate) {}

    int outputChannels() const override { return channels; }

    bool restorePreset (const juce::String& name, juce::String& error) override
    {
        // As a CLAP host's preset browser: found through the plug-in's preset
        // discovery, loaded by its key.
        const auto found = plugin->findPresets();

        if (! found.has_value())
            return (error = "the CLAP plug-in describes no presets"), false;

        // The first preset whose name matches, ignoring case and outer spaces, decides: if it
        // fails to load, no later one is tried. Values already queued by setParameter stay queued
        // and are still sent with the next block.
        for (const auto& preset : found->presets)
        {
            if (! juce::String (preset.name).equalsIgnoreCase (name.trim()))
                continue;

            if (! plugin->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.loadKey.c_str()))
                return (error = "the CLAP plug-in did not load its preset " + name), false;

            return true;
        }

        error = "there is no factory preset '" + name + "' (--list-presets lists them)";
        return false;
    }

    bool setParameter (const ParameterValue& value, juce::String& error) override
    {
        const auto info = infoFor (value.id, error);

        // Queued at time 0, the start of the next block. An unknown id queues nothing and leaves
        // its reason in `error`.
        if (info.has_value())
            pending.addParameterValue (info->id, (double) value.plain);

        return info.has_value();
    }

    void bypass() override { bypassed = true; }

    void process (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) override
    {
        // The block is processed in place, so returning here passes the input through unchanged.
        if (bypassed)
            return;

        // Kept in a local because the plug-in gets a pointer to it, which must hold for the whole
        // call; without a position that pointer is null.
        const auto transport = position.hasValue() ? transportAt (*position, sampleRate) : clap_event_transport {};
        auto* const* buffers = block.getArrayOfWritePointers();
        plugin->process (buffers, buffers, (std::uint32_t) channels, (std::uint32_t) block.getNumSamples(), pending,
                         position.hasValue() ? &transport : nullptr);
        // Cleared only after the call has read the list, so each value is sent once.
        pending.clear();
    }

    void release() override { plugin->deactivate(); }

private:
    std::optional<clap_param_info> infoFor (const juce::String& id, juce::String& error) const
    {
        // Goes from the program's text id by way of the parameter's name to the plug-in's own
        // info, which holds the numeric id that events need. A definition whose name the plug-in
        // lacks ends in the error too.
        for (const auto* definition : parameters::all)
            if (id == definition->id)
                if (auto info = plugin->parameterNamed (definition->name))
                    return info;

        error = "the CLAP plug-in has no parameter " + id;
        return std::nullopt;
    }

    std::unique_ptr<clap::Plugin> plugin;
    int channels;
    double sampleRate;
    clap::InputEvents pending;
    bool bypassed = false;
};
} // namespace

std::unique_ptr<RenderedPlugin> renderThroughClap (const juce::File& file, int channels, double sampleRate, int blockSize,
                                                   juce::String& error)
{
    std::string loadError;
    auto plugin = clap::Plugin::load (file.getFullPathName().toStdString(), loadError);

    if (plugin == nullptr)
        return (error = loadError), nullptr;

    // A mono input goes through the plug-in's mono ports, as on a host's mono track.
    const auto* configs = plugin->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);

    // CLAP allows a change of port configuration only while the plug-in is inactive, so this comes
    // before activate. Other channel counts keep the plug-in's default ports.
    if (channels == 1 && (configs == nullptr || ! configs->select (&plugin->raw(), monoPorts)))
        return (error = "the CLAP plug-in has no mono ports"), nullptr;

    // Blocks may be 1 to blockSize frames long, so a shorter last block is fine but a longer one
    // breaks this promise.
    if (! plugin->activate (sampleRate, 1, (std::uint32_t) blockSize))
        return (error = "the CLAP plug-in did not activate"), nullptr;

    return std::make_unique<RenderedClap> (std::move (plugin), channels, sampleRate);
}
} // namespace tarnwick
