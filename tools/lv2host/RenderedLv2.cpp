/*
 * Hosts one LV2 plug-in behind the RenderedPlugin interface. load() finds it in the bundle,
 * instantiates it, connects its control and atom ports and activates it; the other methods need
 * that to have succeeded. Parameters, presets and bypass write into the control values held in the
 * shared Ports, which the plug-in reads at its next run. process() then connects the audio, writes
 * the transport events and runs one block in place.
 */
#include "RenderedLv2.h"

#include "LilvPointers.h"
#include "Lv2Ports.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>

#include <cstring>

namespace tarnwick
{
namespace
{
using tarnwick::lilv::Node;

/** A bundle's plug-in, found as hosts find it: on LV2_PATH, which here
    holds only the bundle's folder. */
const LilvPlugin* pluginIn (LilvWorld* world, const juce::File& bundle)
{
    // lilv expects a bundle's URI to end in a slash, since file names inside it are resolved
    // against it.
    const Node uri (lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8()));
    lilv_world_load_bundle (world, uri.get());
    const auto* plugins = lilv_world_get_all_plugins (world);
    auto it = lilv_plugins_begin (plugins);
    // Takes the first plug-in in the world's collection; an empty collection gives null, which
    // load() reports.
    return lilv_plugins_is_end (plugins, it) ? nullptr : lilv_plugins_get (plugins, it);
}

class RenderedLv2 final : public RenderedPlugin
{
public:
    RenderedLv2 (int channels, double rate, int block) : inputChannels (channels), sampleRate (rate), blockSize (block) {}

    // Activation comes last, once the ports are connected and the channel counts are known to fit.
    // On false the object is not fit for use, and renderThroughLv2() discards it.
    bool load (const juce::File& bundle, juce::String& error)
    {
        plugin = pluginIn (world.get(), bundle);

        if (plugin == nullptr)
            return (error = "no LV2 plug-in in '" + bundle.getFullPathName() + "'"), false;

        // Both limits point at the same member, so the plug-in is told one length as minimum and
        // maximum. The options carry an address, not a value, which is why blockSize is an int32_t
        // like the declared atom type. The zeroed entry ends the array.
        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockSize },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance.reset (lilv_plugin_instantiate (plugin, sampleRate, features));

        if (instance == nullptr)
            return (error = "the LV2 plug-in did not instantiate"), false;

        std::string connectError;

        if (! lv2::connectPorts (world.get(), plugin, instance.get(), urids, false, ports, connectError))
            return (error = connectError), false;

        // process() indexes two inputs and two outputs without looking at the sizes again.
        if (ports.audioIns.size() != 2 || ports.audioOuts.size() != 2)
            return (error = "the LV2 plug-in is not stereo"), false;

        lilv_instance_activate (instance.get());
        return true;
    }

    ~RenderedLv2() override
    {
        // The destructor body runs before the members are destroyed, so the instance still exists
        // here; its owning pointer frees it afterwards.
        if (instance != nullptr)
            lilv_instance_deactivate (instance.get());
    }

    int outputChannels() const override { return 2; }

    bool restorePreset (const juce::String& name, juce::String& error) override
    {
        const Node presetClass (lilv_new_uri (world.get(), LV2_PRESETS__Preset));
        const Node labelProperty (lilv_new_uri (world.get(), LILV_NS_RDFS "label"));
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.get());
        bool restored = false;

        LILV_FOREACH (nodes, it, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, it);
            // A bundle may keep a preset's details in a file of its own, so they have to be loaded
            // before the label can be looked up.
            lilv_world_load_resource (world.get(), preset);
            const Node label (lilv_world_get (world.get(), preset, labelProperty.get(), nullptr));

            if (label == nullptr || ! juce::String::fromUTF8 (lilv_node_as_string (label.get())).equalsIgnoreCase (name.trim()))
                continue;

            // As a host's preset menu: the state, then the port values.
            if (LilvState* state = lilv_state_new_from_world (world.get(), &urids.feature, preset))
            {
                // lilv passes the preset's port values to setPortValue() one at a time, with
                // `this` as its user pointer. The loop goes on after a match, so two presets with
                // the same label are both restored in turn.
                const LV2_Feature* features[] { &mapFeature, nullptr };
                lilv_state_restore (state, instance.get(), setPortValue, this, 0, features);
                lilv_state_free (state);
                restored = true;
            }
        }

        lilv_nodes_free (related);

        if (! restored)
            error = "the LV2 plug-in has no preset '" + name + "' (--list-presets lists them)";

        return restored;
    }

    bool setParameter (const ParameterValue& value, juce::String& error) override
    {
        // The pointer leads to the very float the port is connected to, so storing the value is
        // enough and no event is sent.
        auto* control = ports.control (value.id.toStdString());

        if (control == nullptr)
            return (error = "the LV2 plug-in has no control port " + value.id), false;

        *control = value.plain;
        return true;
    }

    void bypass() override
    {
        if (auto* enabled = ports.control ("enabled"))
            *enabled = 0.0f;
    }

    void process (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) override
    {
        // Channel 0 is copied to channel 1, so the block needs two channels even when the input is
        // mono.
        if (inputChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, block.getNumSamples());

        for (size_t c = 0; c < 2; ++c)
        {
            // Input and output share one buffer, so the result replaces the input. Connecting
            // again for each block follows the buffer wherever the caller has it.
            lilv_instance_connect_port (instance.get(), ports.audioIns[c], block.getWritePointer ((int) c));
            lilv_instance_connect_port (instance.get(), ports.audioOuts[c], block.getWritePointer ((int) c));
        }

        writeTransport (position);
        // The plug-in overwrites this header with what it sends, so the capacity has to be stated
        // afresh before the next run.
        ports.atomOut->prepareOutput();
        lilv_instance_run (instance.get(), (uint32_t) block.getNumSamples());
    }

private:
    void writeTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
    {
        // The sequence is begun and ended even without a position; otherwise the plug-in would
        // read the previous block's events again.
        auto& port = *ports.atomIn;
        port.beginInput();

        if (position.hasValue())
        {
            // In the object each key must be followed directly by its value. Missing values fall
            // back to frame 0, 120 BPM and beat 0.
            port.object (urids.map (LV2_TIME__Position), [&] (LV2_Atom_Forge& forge)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
                lv2_atom_forge_long (&forge, position->getTimeInSamples().orFallback (0));
                lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
                lv2_atom_forge_float (&forge, position->getIsPlaying() ? 1.0f : 0.0f);
                lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
                lv2_atom_forge_float (&forge, (float) position->getBpm().orFallback (120.0));
                lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
                lv2_atom_forge_double (&forge, position->getPpqPosition().orFallback (0.0));
            });
        }

        port.endInput();
    }

    // Static because lilv calls it through a plain C function pointer; `self` is the object given
    // to lilv_state_restore(). Values that are not four bytes long and symbols without a control
    // input are ignored.
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
    {
        if (size == sizeof (float))
            if (auto* control = static_cast<RenderedLv2*> (self)->ports.control (symbol))
                std::memcpy (control, value, sizeof (float));
    }

    int inputChannels;
    double sampleRate;
    int32_t blockSize;
    // The order of these members matters. mapFeature takes the address of urids.feature, so urids
    // comes first. Destruction runs backwards, so the instance is freed before the world it came
    // from and before the URID map it was given. The inner pointers also mean that the object must
    // stay at one address.
    lv2::UridMap urids;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    tarnwick::lilv::World world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    tarnwick::lilv::Instance instance;
    lv2::Ports ports;
};
} // namespace

std::unique_ptr<RenderedPlugin> renderThroughLv2 (const juce::File& bundle, int channels, double sampleRate, int blockSize,
                                                  juce::String& error)
{
    // When load() fails, the object is destroyed on return and the caller gets null with the
    // reason in `error`.
    auto rendered = std::make_unique<RenderedLv2> (channels, sampleRate, blockSize);
    return rendered->load (bundle, error) ? std::move (rendered) : nullptr;
}
} // namespace tarnwick
