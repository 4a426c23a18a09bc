/*
 * Loads a CLAP plug-in from a shared library and acts as its host. Plugin::load opens the module,
 * then its entry, then the plug-in, giving it a host record whose callbacks get back to the Plugin
 * through host_data. Those callbacks only note what the plug-in asks for; its timers, descriptors
 * and requested callback are served when the caller runs runMainThread. Audio goes through
 * activate, process and deactivate, with InputEvents and OutputEvents as the event lists on either
 * side. Presets and state pass through callbacks that fill or read plain vectors.
 */
#include "ClapHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include <dlfcn.h>
#include <poll.h>

namespace tarnwick::clap
{
namespace
{
// The steady clock never jumps when the system time is set, so due times computed from it stay
// comparable. Its zero point is arbitrary: use the result only against other results of this
// function.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A clap_istream's source for one load: `position` carries the progress from read to read, and
// `bytes` is only referred to, so it must outlive the stream.
struct StreamReader
{
    const std::vector<std::uint8_t>& bytes;
    std::uint32_t chunk;
    std::size_t position = 0;

    static std::int64_t read (const clap_istream* stream, void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<StreamReader*> (stream->ctx);
        // The smallest of three limits wins. With 5000 bytes, a chunk of 4096 and reads of 10000,
        // the reads return 4096, then 904, then 0, which CLAP takes as the end of the stream. A
        // chunk of 0 would therefore look like an empty state.
        const auto n = std::min ({ (std::uint64_t) self.chunk, size, (std::uint64_t) (self.bytes.size() - self.position) });
        std::memcpy (buffer, self.bytes.data() + self.position, (std::size_t) n);
        self.position += (std::size_t) n;
        return (std::int64_t) n;
    }
};
/** The preset a discovery's receiver describes now: the last one begun. */
Plugin::FoundPreset& lastFound (const clap_preset_discovery_metadata_receiver* receiver)
{
    return static_cast<Plugin::FoundPresets*> (receiver->receiver_data)->presets.back();
}
} // namespace

//==============================================================================
InputEvents::InputEvents()
{
    // The C callbacks have no captures and reach the object through this pointer, so an
    // InputEvents must stay at one address while its list is in use.
    inputs.ctx = this;
    inputs.size = [] (const clap_input_events* l) { return (std::uint32_t) static_cast<const InputEvents*> (l->ctx)->events.size(); };
    inputs.get = [] (const clap_input_events* l, std::uint32_t index) -> const clap_event_header*
    {
        const auto& added = static_cast<const InputEvents*> (l->ctx)->events;
        // An index past the end gives null instead of reading outside the vector.
        return index < added.size() ? reinterpret_cast<const clap_event_header*> (added[index].data()) : nullptr;
    };
}

void InputEvents::add (const clap_event_header& event)
{
    // Storage in max_align_t units keeps the copy aligned for any event struct. The count rounds
    // up and adds one: where the unit is 16 bytes, 40 bytes give (40 + 15) / 16 + 1 = 4 units, and
    // even a size of 0 leaves one zeroed unit behind the pointer that `get` returns.
    std::vector<std::max_align_t> copy ((event.size + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t) + 1);
    std::memcpy (copy.data(), &event, event.size);
    // Moving keeps the heap block, so pointers already given out by `get` survive later additions,
    // until clear().
    events.push_back (std::move (copy));
}

void InputEvents::addParameterValue (clap_id id, double value, std::uint32_t time)
{
    clap_event_param_value event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // In CLAP, -1 is the wildcard: the value applies to the whole parameter, not to one note,
    // port, channel or key. Left at 0, these fields would address a particular one.
    event.note_id = event.port_index = event.channel = event.key = -1;
    event.value = value;
    add (event.header);
}

OutputEvents::OutputEvents()
{
    outputs.ctx = this;
    outputs.try_push = [] (const clap_output_events* l, const clap_event_header* event)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);

        // The type numbers mean something only within their event space, so the space is checked
        // before the cast. A value event goes into both lists: `values` for its number,
        // `parameterEvents` for its place among the gestures.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* value = reinterpret_cast<const clap_event_param_value*> (event);
            self.values.push_back ({ value->param_id, value->value });
            self.parameterEvents.push_back ({ event->type, value->param_id });
        }

        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID
            && (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END))
            self.parameterEvents.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture*> (event)->param_id });

        // Events that are not recorded are accepted as well, so the plug-in never sees a full
        // queue.
        return true;
    };
}

//==============================================================================
std::unique_ptr<Plugin> Plugin::load (const std::string& path, std::string& error)
{
    // Every early return below destroys this object, and the destructor takes down just the stages
    // reached so far.
    std::unique_ptr<Plugin> loaded (new Plugin());
    auto& p = *loaded;

    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // later call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
    // afterwards.
    p.module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (p.module == nullptr)
        return (error = "cannot load '" + path + "': " + dlerror()), nullptr;

    p.entry = static_cast<const clap_plugin_entry*> (dlsym (p.module, "clap_entry"));

    if (p.entry == nullptr || ! clap_version_is_compatible (p.entry->clap_version) || ! p.entry->init (path.c_str()))
    {
        // The destructor calls deinit on a non-null entry, which must not happen for one whose
        // init failed or was never called.
        p.entry = nullptr;
        return (error = "'" + path + "' has no CLAP entry that initialises"), nullptr;
    }

    const auto* factory = static_cast<const clap_plugin_factory*> (p.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
        return (error = "'" + path + "' has no factory of one plug-in"), nullptr;

    p.pluginDescriptor = factory->get_plugin_descriptor (factory, 0);
    // The record has to be complete before create_plugin, as the plug-in may call the host from
    // then on. It lives inside the heap-allocated Plugin, so its address holds when the unique_ptr
    // is moved. Requests to restart or to process are ignored; a request for a callback sets a
    // flag for runMainThread.
    p.hostRecord = { CLAP_VERSION, &p, "tarnwick host tools", "Zobra", "", "1.0",
                     hostExtension,
                     [] (const clap_host*) {},
                     [] (const clap_host*) {},
                     [] (const clap_host* h) { of (h).callbackRequested = true; } };
    p.plugin = factory->create_plugin (factory, &p.hostRecord, p.pluginDescriptor->id);

    if (p.plugin == nullptr || ! p.plugin->init (p.plugin))
        return (error = "the CLAP plug-in did not initialise"), nullptr;

    return loaded;
}

Plugin::~Plugin()
{
    // Reverse order of load: the plug-in's code and the entry live in the module, so dlclose comes
    // last. Each test covers a load that stopped before that stage.
    if (plugin != nullptr)
    {
        deactivate();
        plugin->destroy (plugin);
    }

    if (entry != nullptr)
        entry->deinit();

    if (module != nullptr)
        dlclose (module);
}

Plugin& Plugin::of (const clap_host* host)
{
    return *static_cast<Plugin*> (host->host_data);
}

const void* Plugin::hostExtension (const clap_host*, const char* id)
{
    // The extension tables are static because the plug-in may keep the pointers. All Plugin
    // objects share them, so each callback looks up its own object with of().
    static const clap_host_timer_support timerSupport {
        [] (const clap_host* h, std::uint32_t periodMs, clap_id* timerId)
        {
            auto& self = of (h);
            *timerId = self.nextTimerId++;
            // A period of 0 is stored as 1 ms. A timer of 30 ms registered at 1000 is first due at
            // 1030.
            self.timers.push_back ({ *timerId, std::max (periodMs, (std::uint32_t) 1), nowMs() + periodMs });
            return true;
        },
        [] (const clap_host* h, clap_id timerId)
        {
            auto& timers = of (h).timers;
            timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Timer& t) { return t.id == timerId; }), timers.end());
            return true;
        }
    };

    static const clap_host_posix_fd_support fdSupport {
        [] (const clap_host* h, int fd, clap_posix_fd_flags_t)
        {
            // The flags are not kept, since runMainThread polls each descriptor for reading only;
            // the modify callback below likewise changes nothing.
            of (h).fds.push_back (fd);
            return true;
        },
        [] (const clap_host*, int, clap_posix_fd_flags_t) { return true; },
        [] (const clap_host* h, int fd)
        {
            auto& fds = of (h).fds;
            fds.erase (std::remove (fds.begin(), fds.end(), fd), fds.end());
            return true;
        }
    };

    static const clap_host_params params {
        [] (const clap_host* h, clap_param_rescan_flags flags)
        {
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++of (h).valueRescans;
        },
        [] (const clap_host*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host* h) { ++of (h).flushRequests; }
    };

    // The first callback is CLAP's on_error, the second its loaded. Null texts become empty ones,
    // because a std::string must not be built from null.
    static const clap_host_preset_load presetLoad {
        [] (const clap_host* h, std::uint32_t, const char*, const char* key, std::int32_t, const char* message)
        { of (h).presetReports.push_back ({ false, key != nullptr ? key : "", message != nullptr ? message : "" }); },
        [] (const clap_host* h, std::uint32_t, const char*, const char* key)
        { of (h).presetReports.push_back ({ true, key != nullptr ? key : "", {} }); }
    };

    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;

    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;

    if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0)
        return &presetLoad;

    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &fdSupport;

    return nullptr;
}

//==============================================================================
std::vector<clap_param_info> Plugin::parameters() const
{
    std::vector<clap_param_info> infos;
    const auto* ext = params();

    // Without the params extension the loop never starts and the list is empty. A parameter whose
    // info fails is left out, so a position in the result need not be the plug-in's own index.
    for (std::uint32_t i = 0; ext != nullptr && i < ext->count (plugin); ++i)
    {
        clap_param_info info {};

        if (ext->get_info (plugin, i, &info))
            infos.push_back (info);
    }

    return infos;
}

std::optional<clap_param_info> Plugin::parameterNamed (const std::string& name) const
{
    // The match is exact, case included, and the first of several equal names wins. The info is
    // returned as a copy because the list is a temporary.
    for (const auto& info : parameters())
        if (name == info.name)
            return info;

    return std::nullopt;
}

std::optional<double> Plugin::value (clap_id id) const
{
    double v = 0.0;
    const auto* ext = params();
    return ext != nullptr && ext->get_value (plugin, id, &v) ? std::optional<double> (v) : std::nullopt;
}

bool Plugin::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    // CLAP allows activate only on an inactive plug-in, so a second call with another rate or
    // block size first ends the earlier activation. If activation fails, `active` stays false and
    // nothing needs undoing.
    deactivate();
    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    return active;
}

void Plugin::deactivate()
{
    // CLAP wants processing stopped before deactivation. The flags make a repeated call harmless,
    // which the destructor relies on after a caller has already deactivated.
    if (processing)
        plugin->stop_processing (plugin);

    if (active)
        plugin->deactivate (plugin);

    processing = active = false;
}

clap_process_status Plugin::process (float* const* inputs, float* const* outputs, std::uint32_t channels, std::uint32_t frames,
                                     const InputEvents& events, const clap_event_transport* transport, OutputEvents* returned)
{
    // Once start_processing has returned true, later calls skip it until deactivate() clears the
    // flag.
    if (active && ! processing)
        processing = plugin->start_processing (plugin);

    // The casts only drop the const that CLAP's struct lacks. The null is the 64-bit buffer, so
    // the audio is 32-bit float, and the last 0 promises no constant channels.
    clap_audio_buffer in { const_cast<float**> (inputs), nullptr, channels, 0, 0 };
    clap_audio_buffer out { const_cast<float**> (outputs), nullptr, channels, 0, 0 };
    OutputEvents ignored;
    clap_process call {};
    // CLAP's value for no steady time being available.
    call.steady_time = -1;
    call.frames_count = frames;
    call.transport = transport;
    call.audio_inputs = &in;
    call.audio_outputs = &out;
    call.audio_inputs_count = call.audio_outputs_count = 1;
    call.in_events = events.list();
    // The plug-in always gets a valid list; without `returned` its events go to a local one that
    // is dropped after the call.
    call.out_events = (returned != nullptr ? returned : &ignored)->list();
    return plugin->process (plugin, &call);
}

void Plugin::flush (const InputEvents& events, OutputEvents* returned)
{
    OutputEvents ignored;
    // The plug-in must have the params extension, as params() is used here without a test.
    params()->flush (plugin, events.list(), (returned != nullptr ? returned : &ignored)->list());
}

std::optional<Plugin::FoundPresets> Plugin::findPresets() const
{
    const auto* factory = static_cast<const clap_preset_discovery_factory*> (entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));

    if (factory == nullptr || factory->count (factory) != 1)
        return std::nullopt;

    // The indexer and the receiver both point at this object, so it must stay in place until the
    // provider is destroyed.
    FoundPresets found;

    clap_preset_discovery_indexer indexer {};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "tarnwick host tools";
    indexer.indexer_data = &found;
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* location)
    {
        static_cast<FoundPresets*> (i->indexer_data)->locationKinds.push_back (location->kind);
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

    const auto* descriptor = factory->get_descriptor (factory, 0);
    const auto* provider = descriptor != nullptr ? factory->create (factory, &indexer, descriptor->id) : nullptr;

    if (provider == nullptr)
        return std::nullopt;

    found.providerName = descriptor->name;
    found.providerVendor = descriptor->vendor != nullptr ? descriptor->vendor : "";

    clap_preset_discovery_metadata_receiver receiver {};
    receiver.receiver_data = &found;
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, std::int32_t, const char*) {};
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
    {
        // Starts a new entry, which the receiver's later callbacks fill in through lastFound();
        // begin_preset therefore has to precede them.
        static_cast<FoundPresets*> (r->receiver_data)->presets.push_back ({ name, key, {}, {}, {}, 0 });
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
    { lastFound (r).pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* r, std::uint32_t flags) { lastFound (r).flags = flags; };
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver* r, const char* creator)
    { lastFound (r).creators.push_back (creator); };
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver* r, const char* description)
    { lastFound (r).description = description; };
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};

    // Presets inside the plug-in are all this host finds: it crawls no files.
    bool described = provider->init (provider);

    // init has filled locationKinds through declare_location. After one failure or one kind other
    // than the plug-in itself, the && chain skips the remaining calls and the whole search gives
    // nothing. A provider that declares no locations still succeeds, with no presets.
    for (const auto kind : found.locationKinds)
        described = described && kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN
                 && provider->get_metadata (provider, kind, nullptr, &receiver);

    provider->destroy (provider);
    return described ? std::optional<FoundPresets> (std::move (found)) : std::nullopt;
}

bool Plugin::loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey)
{
    const auto* ext = extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD);
    return ext != nullptr && ext->from_location (plugin, locationKind, location, loadKey);
}

std::optional<std::vector<std::uint8_t>> Plugin::saveState() const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    std::vector<std::uint8_t> bytes;
    const clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        // Appends each write in full and reports it as such, so the plug-in has no remainder to
        // send again.
        auto& out = *static_cast<std::vector<std::uint8_t>*> (s->ctx);
        out.insert (out.end(), static_cast<const std::uint8_t*> (buffer), static_cast<const std::uint8_t*> (buffer) + size);
        return (std::int64_t) size;
    } };

    if (state == nullptr || ! state->save (plugin, &stream))
        return std::nullopt;

    return bytes;
}

bool Plugin::loadState (const std::vector<std::uint8_t>& bytes, std::uint32_t chunk) const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    StreamReader reader { bytes, chunk };
    const clap_istream stream { &reader, StreamReader::read };
    return state != nullptr && state->load (plugin, &stream);
}

void Plugin::runMainThread()
{
    // The flag is cleared before the call, so a request made from within on_main_thread is kept
    // for the next run.
    if (std::exchange (callbackRequested, false))
        plugin->on_main_thread (plugin);

    // Loops over a copy, because on_timer may register or unregister timers and so change the
    // vector.
    if (const auto* ext = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT))
        for (auto& timer : std::vector<Timer> (timers))
            if (nowMs() >= timer.dueMs)
            {
                ext->on_timer (plugin, timer.id);

                // Looks the timer up again by id, as it may have gone during its own callback. The
                // next due time counts from now, so missed ticks are dropped: due at 1000 with a
                // period of 30 and finished at 1105, it is next due at 1135.
                for (auto& t : timers)
                    if (t.id == timer.id)
                        t.dueMs = nowMs() + t.periodMs;
            }

    if (const auto* ext = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT))
    {
        // Built anew on each run, so on_fd can change `fds` while the results are being handed
        // out.
        std::vector<pollfd> polled;

        for (int fd : fds)
            polled.push_back ({ fd, POLLIN, 0 });

        // A timeout of 0 makes poll return at once. Neither 0 (nothing ready) nor -1 (failure)
        // passes the test.
        if (poll (polled.data(), polled.size(), 0) > 0)
            for (const auto& p : polled)
                if ((p.revents & POLLIN) != 0)
                    ext->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
    }
}
} // namespace tarnwick::clap
