#pragma once

// The built LV2, instantiated through lilv and driven as an LV2 host drives
// it: ports connected, parameters set on their control ports, runs with the
// transport on its control atom port, state restored and saved through its
// state interface.

#include "BuildPaths.h"
#include "LilvPointers.h"
#include "Lv2Ports.h"
#include "TestHelpers.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test
{
using tarnwick::lv2::UridMap;

inline const std::string lv2PluginUri = "urn:zobra:tarnwick";

/** A numeric atom as a host writes it into an option or an event. */
struct Number
{
    const char* type; // an LV2_ATOM__ type URI
    double value;
};

/** The built LV2, instantiated through lilv with the given sample rate,
    its ports connected, as an LV2 host sets it up: with the longest block
    as an option where one is given, or, as the plainest hosts do, with the
    URID map alone, or with no feature at all (ecasound). */
class Lv2Instance
{
public:
    enum class Features
    {
        given,
        none
    };

    Lv2Instance (double sampleRate, std::optional<Number> longestBlock, Features given = Features::given)
    {
        setenv ("LV2_PATH", juce::File (tarnwick::build::lv2Bundle).getParentDirectory().getFullPathName().toRawUTF8(), 1);
        lilv_world_load_all (world.get());
        const tarnwick::lilv::Node uri (lilv_new_uri (world.get(), lv2PluginUri.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());

        if (plugin == nullptr)
            return;

        const auto blockLength = atomBody (longestBlock.value_or (Number { LV2_ATOM__Int, 0 }));
        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), (uint32_t) blockLength.size(),
              urids.map (longestBlock.value_or (Number { LV2_ATOM__Int, 0 }).type), blockLength.data() },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* withOptions[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        const LV2_Feature* mapOnly[] { &mapFeature, nullptr };
        const LV2_Feature* noFeature[] { nullptr };
        instance.reset (lilv_plugin_instantiate (plugin, sampleRate,
                                                 given == Features::none ? noFeature : longestBlock.has_value() ? withOptions : mapOnly));

        std::string error;

        if (instance == nullptr || ! tarnwick::lv2::connectPorts (world.get(), plugin, instance.get(), urids, false, ports, error))
            return;

        state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.get(), LV2_STATE__interface));
        lilv_instance_activate (instance.get());
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
            lilv_instance_deactivate (instance.get());
    }

    bool ready() const { return state != nullptr; }

    /** What a host hands the plug-in's UI: the instance it runs, and its URI map. */
    LV2_Handle handle() const { return lilv_instance_get_handle (instance.get()); }
    const LV2_Feature& uridMap() const { return mapFeature; }

    /** What a host saved for the plug-in: its key (the end of a URI under the
        plug-in's), the atom type and the bytes. */
    struct Saved
    {
        std::string key;
        const char* type;
        std::string bytes;
    };

    /** Restores saved values through the plug-in's state interface. */
    LV2_State_Status restore (const std::vector<Saved>& saved)
    {
        struct Lookup
        {
            UridMap& urids;
            const std::vector<Saved>& saved;
        } lookup { urids, saved };

        const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& l = *static_cast<Lookup*> (handle);

            for (const auto& s : l.saved)
            {
                if (l.urids.map ((lv2PluginUri + ":" + s.key).c_str()) == key)
                {
                    *size = s.bytes.size();
                    *type = l.urids.map (s.type);
                    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return s.bytes.data();
                }
            }

            return nullptr;
        };

        const LV2_Feature* features[] { &mapFeature, nullptr };
        return state->restore (lilv_instance_get_handle (instance.get()), retrieve, &lookup, 0, features);
    }

    /** Restores a state a host saved with lilv (its port values, then the
        plug-in's own), as hosts restore sessions and presets. */
    bool restoreSaved (const juce::File& stateFile)
    {
        LilvState* saved = lilv_state_new_from_file (world.get(), &urids.feature, nullptr, stateFile.getFullPathName().toRawUTF8());

        if (saved == nullptr)
            return false;

        const auto setPort = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
        {
            if (auto* control = static_cast<Lv2Instance*> (self)->ports.control (symbol); control != nullptr && size == sizeof (float))
                std::memcpy (control, value, sizeof (float));
        };

        const LV2_Feature* features[] { &mapFeature, nullptr };
        lilv_state_restore (saved, instance.get(), setPort, this, 0, features);
        lilv_state_free (saved);
        return true;
    }

    /** Saves through the plug-in's state interface: the text it stores. */
    LV2_State_Status save (std::string& text)
    {
        const auto store = [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
        {
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        };

        const LV2_Feature* features[] { &mapFeature, nullptr };
        return state->save (lilv_instance_get_handle (instance.get()), store, &text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    /** A parameter's value as the plug-in saves it, or NaN. */
    double savedValue (const char* id)
    {
        std::string text;
        save (text);

        juce::MemoryBlock blob;
        blob.fromBase64Encoding (text.c_str());

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
            if (const auto* child = xml->getChildByAttribute ("id", id); child != nullptr && child->hasAttribute ("value"))
                return child->getDoubleAttribute ("value");

        return std::numeric_limits<double>::quiet_NaN();
    }

    /** Connects a port to the host's data, or leaves it unconnected. */
    void connect (uint32_t port, void* data) { lilv_instance_connect_port (instance.get(), port, data); }

    /** Runs without touching the ports: as the host left them. */
    void runAsConnected (uint32_t frames) { lilv_instance_run (instance.get(), frames); }

    /** The control input port of that symbol, which the next run reads. */
    float& control (const char* symbol) { return *ports.control (symbol); }

    /** Runs `length` samples of the audio from `start` in place, as one run,
        with the events `events` writes on the control port. */
    template <typename Events>
    void run (juce::AudioBuffer<float>& audio, int start, int length, Events&& events)
    {
        for (size_t c = 0; c < ports.audioIns.size(); ++c)
            lilv_instance_connect_port (instance.get(), ports.audioIns[c], audio.getWritePointer ((int) c, start));

        for (size_t c = 0; c < ports.audioOuts.size(); ++c)
            lilv_instance_connect_port (instance.get(), ports.audioOuts[c], audio.getWritePointer ((int) c, start));

        ports.atomIn->beginInput();
        events (*ports.atomIn);
        ports.atomIn->endInput();
        ports.atomOut->prepareOutput();
        lilv_instance_run (instance.get(), (uint32_t) length);
    }

    void run (juce::AudioBuffer<float>& audio) { run (audio, 0, audio.getNumSamples(), [] (auto&) {}); }

    /** Sets a parameter on its control port, in its own units, and runs a
        short block, which takes it. */
    void set (const char* id, float value)
    {
        control (id) = value;
        auto audio = noise (2, 64, 0.5f, 2);
        run (audio);
    }

    /** Writes a number as an atom of its type. */
    void writeNumber (LV2_Atom_Forge& forge, Number number)
    {
        const auto body = atomBody (number);
        lv2_atom_forge_atom (&forge, (uint32_t) body.size(), urids.map (number.type));
        lv2_atom_forge_write (&forge, body.data(), (uint32_t) body.size());
    }

    UridMap urids;
    tarnwick::lv2::Ports ports;

private:
    /** A number's bytes as an atom of its type holds them. */
    static std::vector<char> atomBody (Number number)
    {
        const auto bytesOf = [] (auto value)
        {
            std::vector<char> bytes (sizeof (value));
            std::memcpy (bytes.data(), &value, sizeof (value));
            return bytes;
        };
        const std::string type = number.type;

        if (type == LV2_ATOM__Int || type == LV2_ATOM__Bool)
            return bytesOf ((int32_t) number.value);

        if (type == LV2_ATOM__Long)
            return bytesOf ((int64_t) number.value);

        if (type == LV2_ATOM__Float)
            return bytesOf ((float) number.value);

        return bytesOf (number.value);
    }

    tarnwick::lilv::World world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    tarnwick::lilv::Instance instance;
    const LV2_State_Interface* state = nullptr;
};
} // namespace tarnwick::test
