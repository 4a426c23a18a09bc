#pragma once

// What the guarded copy of the CLAP wrapper calls where it takes input from
// a host: process calls, their events and their transport, and the
// numbers the host hands its other calls.

#include "HostNumbers.h"
#include "ProcessCall.h"

#include <clap/clap.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace tarnwick::guards
{
/** Whether a host hands over what every host gives: a version this CLAP
    speaks and the functions a plug-in may call from the start. */
inline bool isUsableClapHost (const clap_host* host) noexcept
{
    return host != nullptr && clap_version_is_compatible (host->clap_version) && host->get_extension != nullptr
        && host->request_restart != nullptr && host->request_process != nullptr && host->request_callback != nullptr;
}

/** Whether a host's event lists are there, with their functions. */
inline bool areUsableClapEventLists (const clap_input_events* in, const clap_output_events* out) noexcept
{
    return in != nullptr && in->size != nullptr && in->get != nullptr && out != nullptr && out->try_push != nullptr;
}

/** Checks a CLAP process call before anything reads a buffer or an event:
    its ports against the ones arranged (as many ports, each with the
    arranged channels as 32-bit buffers, every one there), its frame count
    representable, its event lists there with their functions. A call
    without frames only carries events. */
inline ProcessCall checkClapProcessCall (const clap_process* call, const ArrangedBuses& inputs, const ArrangedBuses& outputs) noexcept
{
    if (call == nullptr)
        return ProcessCall::refuse;

    const auto& process = *call;

    if (! areUsableClapEventLists (process.in_events, process.out_events)
        || process.frames_count > (std::uint32_t) std::numeric_limits<std::int32_t>::max())
        return ProcessCall::refuse;

    const auto portsAgree = [] (const clap_audio_buffer* ports, std::uint32_t count, const ArrangedBuses& arranged)
    {
        if (count != (std::uint32_t) arranged.count || (count > 0 && ports == nullptr))
            return false;

        for (std::uint32_t p = 0; p < count; ++p)
        {
            const auto& port = ports[p];

            if (port.channel_count != (std::uint32_t) arranged.buses[p].channels)
                return false;

            if (port.channel_count > 0
                && (port.data32 == nullptr
                    || std::any_of (port.data32, port.data32 + port.channel_count, [] (float* channel) { return channel == nullptr; })))
                return false;
        }

        return true;
    };

    if (! portsAgree (process.audio_inputs, process.audio_inputs_count, inputs)
        || ! portsAgree (process.audio_outputs, process.audio_outputs_count, outputs))
        return ProcessCall::refuse;

    return process.frames_count == 0 ? ProcessCall::flush : ProcessCall::process;
}

/** Silences the 32-bit output channels a refused CLAP process call gives,
    in as many ports as were arranged, without following a pointer the host
    left null. */
inline void silenceClapOutputs (const clap_process* call, const ArrangedBuses& outputs) noexcept
{
    if (call == nullptr || call->audio_outputs == nullptr || call->frames_count == 0
        || call->frames_count > (std::uint32_t) std::numeric_limits<std::int32_t>::max())
        return;

    for (std::uint32_t p = 0; p < std::min (call->audio_outputs_count, (std::uint32_t) outputs.count); ++p)
    {
        const auto& port = call->audio_outputs[p];

        if (port.data32 == nullptr || port.channel_count > (std::uint32_t) mostChannels)
            continue;

        for (std::uint32_t c = 0; c < port.channel_count; ++c)
            if (port.data32[c] != nullptr)
                std::fill (port.data32[c], port.data32[c] + call->frames_count, 0.0f);
    }
}

/** The size of a core event of `type`: what a host's event of that type
    must reach for its fields to be read. */
inline std::uint32_t sizeOfCoreEvent (std::uint16_t type) noexcept
{
    switch (type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        case CLAP_EVENT_NOTE_END:        return sizeof (clap_event_note);
        case CLAP_EVENT_NOTE_EXPRESSION: return sizeof (clap_event_note_expression);
        case CLAP_EVENT_PARAM_VALUE:     return sizeof (clap_event_param_value);
        case CLAP_EVENT_PARAM_MOD:       return sizeof (clap_event_param_mod);
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
        case CLAP_EVENT_PARAM_GESTURE_END: return sizeof (clap_event_param_gesture);
        case CLAP_EVENT_TRANSPORT:       return sizeof (clap_event_transport);
        case CLAP_EVENT_MIDI:            return sizeof (clap_event_midi);
        case CLAP_EVENT_MIDI_SYSEX:      return sizeof (clap_event_midi_sysex);
        case CLAP_EVENT_MIDI2:           return sizeof (clap_event_midi2);
        default:                         return std::numeric_limits<std::uint32_t>::max();
    }
}

/** Whether an event from a host's list is one to read: there, a core
    event of a known type that reaches as far as its type's fields, and no
    note or MIDI for a plug-in that takes none. A value event's value must
    be finite. */
inline bool isReadableClapEvent (const clap_event_header* event, bool takesNotes) noexcept
{
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->size < sizeOfCoreEvent (event->type))
        return false;

    switch (event->type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        case CLAP_EVENT_NOTE_END:
        case CLAP_EVENT_NOTE_EXPRESSION:
        case CLAP_EVENT_MIDI:
        case CLAP_EVENT_MIDI_SYSEX:
        case CLAP_EVENT_MIDI2:
            return takesNotes;
        case CLAP_EVENT_PARAM_VALUE:
            return std::isfinite (reinterpret_cast<const clap_event_param_value*> (event)->value);
        case CLAP_EVENT_PARAM_MOD:
            return std::isfinite (reinterpret_cast<const clap_event_param_mod*> (event)->amount);
        default:
            return true;
    }
}

/** When a host's event `index` falls in a call of `end` frames: its time,
    or `end` (not taken) for an event that is not there or falls later. */
inline int clapEventTime (const clap_input_events& events, std::uint32_t index, int end) noexcept
{
    const auto* event = events.get (&events, index);
    return event == nullptr || event->time > (std::uint32_t) end ? end : (int) event->time;
}

/** How many of a host's events a call reads: every one the list holds, as
    many as it claims up to the first it does not hand over (a list can
    claim billions it does not have). */
inline std::uint32_t clapEventCount (const clap_input_events& events) noexcept
{
    const auto claimed = events.size (&events);
    std::uint32_t there = 0;

    while (there < claimed && events.get (&events, there) != nullptr)
        ++there;

    return there;
}

/** Some of a host's input events, as the list a piece of a call takes: the
    events from `first` up to `end`, each at the piece's first frame when
    `atStart`. Each event handed out is a copy, good until the one after the
    next is asked for. */
class ClapEventsOfPiece
{
public:
    ClapEventsOfPiece (const clap_input_events& hostEvents, std::uint32_t firstEvent, std::uint32_t endEvent, bool moveToStart) noexcept
        : host (hostEvents), first (firstEvent), end (std::max (firstEvent, endEvent)), atStart (moveToStart)
    {
        list.ctx = this;
        list.size = [] (const clap_input_events* l) { return of (l).end - of (l).first; };
        list.get = [] (const clap_input_events* l, std::uint32_t index) { return of (l).event (index); };
    }

    ClapEventsOfPiece (const ClapEventsOfPiece&) = delete;
    ClapEventsOfPiece& operator= (const ClapEventsOfPiece&) = delete;

    const clap_input_events* events() const noexcept { return &list; }

private:
    static constexpr std::size_t slotBytes = 256;

    static const ClapEventsOfPiece& of (const clap_input_events* l) noexcept
    {
        return *static_cast<const ClapEventsOfPiece*> (l->ctx);
    }

    const clap_event_header* event (std::uint32_t index) const noexcept
    {
        if (index >= end - first)
            return nullptr;

        const auto* original = host.get (&host, first + index);

        if (! atStart || original == nullptr || original->size < sizeof (clap_event_header) || original->size > slotBytes)
            return original;

        auto& slot = slots[nextSlot];
        nextSlot = 1 - nextSlot;
        std::memcpy (slot.bytes, original, original->size);
        auto* copy = reinterpret_cast<clap_event_header*> (slot.bytes);
        copy->time = 0;
        return copy;
    }

    struct alignas (std::max_align_t) Slot
    {
        unsigned char bytes[slotBytes];
    };

    const clap_input_events& host;
    const std::uint32_t first, end;
    const bool atStart;
    clap_input_events list {};
    mutable Slot slots[2] {};
    mutable int nextSlot = 0;
};

/** A host's transport moved on by `frames` at `sampleRate`, as the host
    would have sent it for a call starting there: while it plays with a
    tempo, its beat and seconds positions advance, held where they would
    leave their fixed-point range. */
inline void moveClapTransportOn (clap_event_transport& transport, std::uint32_t frames, double sampleRate) noexcept
{
    constexpr auto moving = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO;

    if ((transport.flags & moving) != moving || ! (sampleRate > 0.0) || ! std::isfinite (transport.tempo))
        return;

    const double seconds = frames / sampleRate;

    const auto advanced = [] (std::int64_t position, double by)
    {
        const double moved = (double) position + std::round (by);
        return fitsIn<std::int64_t> (moved) ? (std::int64_t) moved : position;
    };

    if ((transport.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
        transport.song_pos_beats = advanced (transport.song_pos_beats, seconds * transport.tempo / 60.0 * (double) CLAP_BEATTIME_FACTOR);

    if ((transport.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        transport.song_pos_seconds = advanced (transport.song_pos_seconds, seconds * (double) CLAP_SECTIME_FACTOR);
}

/** Runs a checked CLAP process call of more frames than the wrapper
    prepared for in pieces of `piece` frames, each through `processPiece`
    with the host's ports from the piece's first frame on. The events of the
    call take effect at its start, as in a call of one piece: the first piece
    takes them, moved to its start; events later than the call go with the
    last piece, which takes them after its frames. The host's transport is
    moved on between pieces. Returns the last piece's status, or the first
    error. */
template <typename ProcessPiece>
clap_process_status processClapInPieces (const clap_process& process, std::uint32_t piece, double sampleRate, ProcessPiece&& processPiece)
{
    piece = std::max (piece, (std::uint32_t) 1);

    const auto& hostEvents = *process.in_events;
    const auto count = clapEventCount (hostEvents);
    auto late = (std::uint32_t) 0;

    while (late < count && clapEventTime (hostEvents, late, (int) process.frames_count) < (int) process.frames_count)
        ++late;

    const ClapEventsOfPiece atStart (hostEvents, 0, late, true), afterEnd (hostEvents, late, count, false),
                            noEvents (hostEvents, 0, 0, false);
    clap_audio_buffer ports[2 * mostBuses];
    float* channels[2 * mostChannels];
    clap_event_transport transport {};
    auto pieceProcess = process;

    if (process.transport != nullptr)
    {
        transport = *process.transport;
        pieceProcess.transport = &transport;
    }

    clap_process_status status = CLAP_PROCESS_CONTINUE;

    for (std::uint32_t start = 0; start < process.frames_count; start += piece)
    {
        std::size_t used = 0;

        const auto portsFrom = [&] (const clap_audio_buffer* hostPorts, std::uint32_t count, clap_audio_buffer* into)
        {
            for (std::uint32_t p = 0; p < count && p < (std::uint32_t) mostBuses; ++p)
            {
                into[p] = hostPorts[p];

                if (into[p].channel_count > std::size (channels) - used)
                    continue;

                for (std::uint32_t c = 0; c < into[p].channel_count; ++c)
                    channels[used + c] = into[p].data32[c] + start;

                into[p].data32 = channels + used;
                used += into[p].channel_count;
            }
        };

        portsFrom (process.audio_inputs, process.audio_inputs_count, ports);
        portsFrom (process.audio_outputs, process.audio_outputs_count, ports + mostBuses);
        pieceProcess.audio_inputs = ports;
        pieceProcess.audio_outputs = ports + mostBuses;
        pieceProcess.frames_count = std::min (piece, process.frames_count - start);
        const bool last = start + pieceProcess.frames_count >= process.frames_count;
        pieceProcess.in_events = start == 0 ? atStart.events() : last ? afterEnd.events() : noEvents.events();

        status = processPiece (pieceProcess);

        if (status == CLAP_PROCESS_ERROR)
            return status;

        if (process.transport != nullptr)
            moveClapTransportOn (transport, pieceProcess.frames_count, sampleRate);
    }

    return status;
}

/** Whether a GUI scale a host asks for can be drawn: a finite factor
    between a quarter and eight times. */
inline bool isUsableGuiScale (double scale) noexcept
{
    return std::isfinite (scale) && scale >= 0.25 && scale <= 8.0;
}

/** Whether a window api a host names is the window system this
    platform's windows embed in (X11 on Linux); never a null or empty api,
    another system's or an unknown one. */
inline bool isEmbeddableClapWindowApi (const char* api) noexcept
{
   #if defined(__linux__)
    const char* embeddable = CLAP_WINDOW_API_X11;
   #elif defined(_WIN32)
    const char* embeddable = CLAP_WINDOW_API_WIN32;
   #elif defined(__APPLE__)
    const char* embeddable = CLAP_WINDOW_API_COCOA;
   #else
    return false;
   #endif
    return api != nullptr && std::strcmp (api, embeddable) == 0;
}

/** Whether a parent window a host hands over is one to embed in: there,
    of the window system this platform embeds in, with a handle. */
inline bool isUsableClapWindow (const clap_window* window) noexcept
{
    if (window == nullptr || ! isEmbeddableClapWindowApi (window->api))
        return false;

   #if defined(__linux__)
    return window->x11 != 0;
   #else
    return window->ptr != nullptr;
   #endif
}
} // namespace tarnwick::guards
