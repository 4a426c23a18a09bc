#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::clap
{
/** Events a host hands a plug-in with one call, in time order as added:
    copies of whole events, so that any event (a hostile one too) can be
    sent as written. */
class InputEvents
{
public:
    InputEvents();
    InputEvents (const InputEvents&) = delete;
    InputEvents& operator= (const InputEvents&) = delete;

    /** Adds a copy of `event`, `event.size` bytes from its start. */
    void add (const clap_event_header& event);
    void addParameterValue (clap_id id, double value, std::uint32_t time = 0);
    void clear() { events.clear(); }

    const clap_input_events* list() const { return &inputs; }

private:
    std::vector<std::vector<std::max_align_t>> events;
    clap_input_events inputs {};
};

/** Events a plug-in hands back: the parameter values it reports, and every
    parameter event (values and gestures) in order. */
class OutputEvents
{
public:
    OutputEvents();
    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    struct Value
    {
        clap_id id;
        double value;
    };

    std::vector<Value> values;

    struct ParameterEvent
    {
        std::uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
        clap_id id;
    };

    std::vector<ParameterEvent> parameterEvents;

    const clap_output_events* list() const { return &outputs; }

private:
    clap_output_events outputs {};
};

/** A CLAP plug-in loaded from its file as a host loads it: the module's
    entry initialised, the factory's one plug-in made and initialised with a
    host that offers timers and file descriptors (which the plug-in's window
    runs on), and taken down in the reverse order. Calls are made on the
    thread that loaded it, audio calls too. */
class Plugin
{
public:
    /** Null with the reason in `error`. */
    static std::unique_ptr<Plugin> load (const std::string& path, std::string& error);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const clap_plugin_descriptor& descriptor() const { return *pluginDescriptor; }
    const clap_plugin& raw() const { return *plugin; }
    const clap_host& host() const { return hostRecord; }

    /** The plug-in's extension `id`, or null. */
    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params* params() const { return extension<clap_plugin_params> (CLAP_EXT_PARAMS); }

    std::vector<clap_param_info> parameters() const;
    std::optional<clap_param_info> parameterNamed (const std::string& name) const;
    std::optional<double> value (clap_id id) const;

    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();

    /** One process call over the channels given (inputs and outputs may be
        the same buffers), from the processing state, which it enters first
        when needed. */
    clap_process_status process (float* const* inputs, float* const* outputs, std::uint32_t channels, std::uint32_t frames,
                                 const InputEvents& events, const clap_event_transport* transport,
                                 OutputEvents* returned = nullptr);

    /** A flush of parameter events, as a host sends them while the
        plug-in does not process. */
    void flush (const InputEvents& events, OutputEvents* returned = nullptr);

    /** How many times the plug-in asked for a flush (params.request_flush),
        and to reread the values (params.rescan with CLAP_PARAM_RESCAN_VALUES). */
    int flushesRequested() const { return flushRequests; }
    int valueRescansRequested() const { return valueRescans; }

    /** A preset that the plug-in's preset-discovery factory describes. */
    struct FoundPreset
    {
        std::string name, loadKey, description;
        std::vector<std::string> creators, pluginIds; // "abi:id"
        std::uint32_t flags = 0;
    };

    /** What the preset-discovery factory declares, its locations as kinds
        and its presets there; nothing when the module has no such factory
        or its one provider fails. */
    struct FoundPresets
    {
        std::string providerName, providerVendor;
        std::vector<std::uint32_t> locationKinds;
        std::vector<FoundPreset> presets;
    };

    std::optional<FoundPresets> findPresets() const;

    /** Loads a preset through preset-load; the plug-in's report of each
        load (loaded or an error) is in presetReports. */
    bool loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey);

    struct PresetReport
    {
        bool loaded;
        std::string loadKey, message;
    };

    std::vector<PresetReport> presetReports;

    /** The state as saved, or nothing when saving failed. */
    std::optional<std::vector<std::uint8_t>> saveState() const;

    /** Loads `bytes` through a stream that hands over at most `chunk` bytes a read. */
    bool loadState (const std::vector<std::uint8_t>& bytes, std::uint32_t chunk = 4096) const;

    /** Runs what the plug-in asked of the main thread: its timers that are
        due, its file descriptors that are readable, a callback it asked for. */
    void runMainThread();

private:
    Plugin() = default;

    static const void* hostExtension (const clap_host*, const char* id);
    static Plugin& of (const clap_host*);

    struct Timer
    {
        clap_id id;
        std::uint32_t periodMs;
        std::int64_t dueMs;
    };

    void* module = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_descriptor* pluginDescriptor = nullptr;
    const clap_plugin* plugin = nullptr;
    clap_host hostRecord {};
    bool active = false, processing = false, callbackRequested = false;
    int flushRequests = 0, valueRescans = 0;
    std::vector<Timer> timers;
    std::vector<int> fds;
    clap_id nextTimerId = 1;
};
} // namespace tarnwick::clap
