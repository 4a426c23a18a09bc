/*
 * Offers the factory presets to CLAP hosts and loads them on request. A host asks the factory for
 * its provider, whose init declares a single location inside the plug-in and whose get_metadata
 * then reports each preset with its name as load key. The host later hands that key to
 * loadFactoryPreset, which looks the preset up by name and applies it to the processor. The two
 * sides share only the built-in preset list and the rule for what counts as the embedded location.
 */
#include "ClapPlugin.h"

#include "../PluginProcessor.h"
#include "../presets/FactoryPresets.h"

#include <cstring>

namespace tarnwick::clap
{
namespace
{
// Hosts receive pointers to this, so it has static lifetime; its ID is also what the factory's
// create function compares against.
const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION_INIT, CLAP_ID ".factory-presets", JucePlugin_Name, JucePlugin_Manufacturer
};

// CLAP has presets inside the plug-in use a null location, so a path given with this kind is
// refused.
bool isEmbeddedLocation (std::uint32_t kind, const char* location)
{
    return kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr;
}

// Tests just the callbacks describe() calls; a receiver lacking one is turned away before the
// first preset is begun.
bool isUsableReceiver (const clap_preset_discovery_metadata_receiver* receiver)
{
    return receiver != nullptr && receiver->begin_preset != nullptr && receiver->add_plugin_id != nullptr
        && receiver->add_creator != nullptr && receiver->set_description != nullptr && receiver->set_flags != nullptr;
}

/** The one provider: it declares the plug-in as the presets' one location
    and describes each preset there. */
struct Provider
{
    explicit Provider (const clap_preset_discovery_indexer* host) : indexer (host)
    {
        // The lambdas capture nothing, so they convert to the C function pointers CLAP expects;
        // provider_data leads them back to this object. A copied Provider would still point at the
        // original.
        provider.desc = &providerDescriptor;
        provider.provider_data = this;
        provider.init = [] (const clap_preset_discovery_provider* p) { return of (p).init(); };
        // Pairs with the new in the factory's create function: the host owns the provider until it
        // calls destroy.
        provider.destroy = [] (const clap_preset_discovery_provider* p) { delete &of (p); };
        provider.get_metadata = [] (const clap_preset_discovery_provider* p, std::uint32_t kind, const char* location,
                                    const clap_preset_discovery_metadata_receiver* receiver)
        { return of (p).describe (kind, location, receiver); };
        provider.get_extension = [] (const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; };
    }

    static Provider& of (const clap_preset_discovery_provider* p) { return *static_cast<Provider*> (p->provider_data); }

    bool init() const
    {
        if (indexer->declare_location == nullptr)
            return false;

        const clap_preset_discovery_location inside { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, JucePlugin_Name,
                                                      CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
        return indexer->declare_location (indexer, &inside);
    }

    static bool describe (std::uint32_t kind, const char* location, const clap_preset_discovery_metadata_receiver* receiver)
    {
        if (! isEmbeddedLocation (kind, location) || ! isUsableReceiver (receiver))
            return false;

        const clap_universal_plugin_id plugin { "clap", CLAP_ID };

        for (const auto& preset : builtInFactoryPresets())
        {
            // Kept in a local so that c_str() stays valid during the call. It serves as both
            // display name and load key, so renaming a preset invalidates keys a host has stored.
            const auto name = preset.name.toStdString();

            // False means the receiver wants no further calls, so the loop ends at once;
            // describe() still returns true.
            if (! receiver->begin_preset (receiver, name.c_str(), name.c_str()))
                break;

            // These calls carry no preset name: they apply to the preset last begun, so they must
            // follow begin_preset.
            receiver->add_plugin_id (receiver, &plugin);
            receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            receiver->add_creator (receiver, JucePlugin_Manufacturer);
            receiver->set_description (receiver, preset.description.toRawUTF8());
        }

        return true;
    }

    const clap_preset_discovery_indexer* indexer;
    clap_preset_discovery_provider provider {};
};

const clap_preset_discovery_factory factory {
    [] (const clap_preset_discovery_factory*) -> std::uint32_t { return 1; },
    [] (const clap_preset_discovery_factory*, std::uint32_t index) -> const clap_preset_discovery_provider_descriptor*
    { return index == 0 ? &providerDescriptor : nullptr; },
    [] (const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
        const char* id) -> const clap_preset_discovery_provider*
    {
        if (indexer == nullptr || id == nullptr || std::strcmp (id, providerDescriptor.id) != 0)
            return nullptr;

        // Hands out the address of the member inside the heap object; of() finds the whole object
        // again through provider_data.
        return &(new Provider (indexer))->provider;
    }
};
} // namespace

const clap_preset_discovery_factory* presetDiscoveryFactory() { return &factory; }

bool loadFactoryPreset (juce::AudioProcessor& processor, std::uint32_t locationKind, const char* location, const char* loadKey,
                        juce::String& error)
{
    if (! isEmbeddedLocation (locationKind, location))
        return (error = "TARNWICK's presets are inside the plug-in, not in files"), false;

    constexpr size_t longestName = 256;
    // Reads at most 257 bytes of the host's key: one of 300 bytes measures 257 and is rejected,
    // while one of exactly 256 passes. The UTF-8 check must come before fromUTF8 builds a string
    // from those bytes.
    const auto length = loadKey != nullptr ? strnlen (loadKey, longestName + 1) : 0;
    const auto* preset = loadKey != nullptr && length <= longestName && juce::CharPointer_UTF8::isValidString (loadKey, (int) length)
                           ? builtInFactoryPreset (juce::String::fromUTF8 (loadKey, (int) length))
                           : nullptr;

    if (preset == nullptr)
        return (error = "TARNWICK has no factory preset of that name"), false;

    if (! applyFactoryPreset (processor, *preset))
        return (error = "the preset names a value the plug-in lacks"), false;

    return true;
}

bool restoreState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    // The wrapper knows just the JUCE base class; a processor of another type yields null, and so
    // false.
    auto* tarnwick = dynamic_cast<TarnwickAudioProcessor*> (&processor);
    return tarnwick != nullptr && tarnwick->restoreState (data, sizeInBytes);
}
} // namespace tarnwick::clap
