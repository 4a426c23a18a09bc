#include "Lv2Plugin.h"

#include "Lv2Features.h"
#include "dsp/FastMath.h"

#include "guards/AtomReading.h"
#include "guards/HostNumbers.h"
#include "guards/StateString.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cstring>

namespace tarnwick::lv2
{
namespace
{
/** A whole number the host gives as an option, bounded to 1 ... `most`. */
std::optional<int> optionalLength (const LV2_Options_Option* options, const LV2_URID_Map& map, const char* key, int most)
{
    const guards::NumberTypes numbers { map.map (map.handle, LV2_ATOM__Int), map.map (map.handle, LV2_ATOM__Long),
                                        map.map (map.handle, LV2_ATOM__Float), map.map (map.handle, LV2_ATOM__Double) };
    const auto wanted = map.map (map.handle, key);

    for (; options != nullptr && options->key != 0; ++options)
    {
        if (options->key != wanted || options->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (const auto number = guards::numberOf (options->type, options->size, options->value, numbers))
            if (std::isfinite (*number))
                return (int) std::clamp (*number, 1.0, (double) most);
    }

    return std::nullopt;
}

/** A host's URID map stands in for one that maps nothing: every URI is 0,
    no URID, which names no atom type or state key. */
const LV2_URID_Map noMap { nullptr, [] (LV2_URID_Map_Handle, const char*) -> LV2_URID { return 0; } };
} // namespace

std::unique_ptr<Lv2Plugin> Lv2Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    const auto* hostMap = featureData<const LV2_URID_Map> (features, LV2_URID__map);
    const auto& map = hostMap != nullptr && hostMap->map != nullptr ? *hostMap : noMap;
    const auto* options = featureData<const LV2_Options_Option> (features, LV2_OPTIONS__options);

    const auto longestRun = optionalLength (options, map, LV2_BUF_SIZE__maxBlockLength, guards::longestBlock).value_or (defaultLongestRun);
    const auto sequenceCapacity = optionalLength (options, map, LV2_BUF_SIZE__sequenceSize, 1 << 30).value_or ((int) smallestSequence);

    return std::unique_ptr<Lv2Plugin> (new Lv2Plugin (sampleRate, longestRun, (std::size_t) sequenceCapacity, &map));
}

Lv2Plugin::Lv2Plugin (double rate, int longest, std::size_t capacity, const LV2_URID_Map* hostMap)
    : processor (std::make_unique<TarnwickAudioProcessor>()),
      sampleRate (rate),
      longestRun (longest),
      sequenceCapacity (capacity),
      mapsUrids (hostMap != &noMap),
      map (*hostMap),
      sequenceType (map.map (map.handle, LV2_ATOM__Sequence)),
      stringType (map.map (map.handle, LV2_ATOM__String)),
      intType (map.map (map.handle, LV2_ATOM__Int)),
      stateKey (map.map (map.handle, JucePlugin_LV2URI ":StateString")),
      programKey (map.map (map.handle, JucePlugin_LV2URI ":Program")),
      transport (map, rate)
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        parameterObjects[i] = processor->apvts.getParameter (parameters::all[i]->id);
        lastPortValues[i].store (parameters::all[i]->defaultValue, std::memory_order_relaxed);
    }

    processor->setPlayHead (&transport);
    processor->setRateAndBufferSizeDetails (sampleRate, longestRun);
    activate();
}

// Allocates for the longest piece here, outside run, so that processPiece can shrink and regrow
// the buffer without allocating.
void Lv2Plugin::activate()
{
    processor->prepareToPlay (sampleRate, longestRun);
    audio.setSize (2, longestRun);
    audio.clear();
}

// Nothing is read through the pointer yet, so null is fine and marks the port as unconnected; the
// code that uses a port checks for that. Numbers that are neither a parameter nor a fixed port are
// ignored.
void Lv2Plugin::connect (std::uint32_t port, void* data) noexcept
{
    if (const auto parameter = parameterIndexOf (port); parameter >= 0)
    {
        parameterPorts[(size_t) parameter] = static_cast<const float*> (data);
        return;
    }

    switch (port)
    {
        case audioIn1:     audioIns[0] = static_cast<const float*> (data); break;
        case audioIn2:     audioIns[1] = static_cast<const float*> (data); break;
        case audioOut1:    audioOuts[0] = static_cast<float*> (data); break;
        case audioOut2:    audioOuts[1] = static_cast<float*> (data); break;
        case control:      controlPort = static_cast<const LV2_Atom_Sequence*> (data); break;
        case notify:       notifyPort = static_cast<LV2_Atom_Sequence*> (data); break;
        case latency:      latencyPort = static_cast<float*> (data); break;
        case freeWheeling: freeWheelingPort = static_cast<const float*> (data); break;
        case enabled:      enabledPort = static_cast<const float*> (data); break;
        default:           break;
    }
}

// Events and parameters are read once, before any audio, so they hold for the whole run. With
// frames at 0 no audio is processed, but the ports are still read and the outputs written.
void Lv2Plugin::run (std::uint32_t frames) noexcept
{
    readControlEvents();
    applyParameterPorts();

    if (freeWheelingPort != nullptr)
        processor->setNonRealtime (*freeWheelingPort > 0.5f);

    const auto piece = (std::uint32_t) longestRun;

    // With a longestRun of 8192, a run of 20000 frames goes in pieces of 8192, 8192 and 3616.
    for (std::uint32_t start = 0; start < frames; start += piece)
        processPiece (start, std::min (piece, frames - start));

    if (latencyPort != nullptr)
        *latencyPort = 0.0f;

    writeEmptyNotifySequence();
}

void Lv2Plugin::readControlEvents() noexcept
{
    if (! mapsUrids)
        return;

    const auto bytes = guards::readableSequenceBytes (controlPort, sequenceType, sequenceCapacity);
    guards::forEachEvent (controlPort, bytes, [this] (const LV2_Atom_Event& event) { transport.read (event); });
}

void Lv2Plugin::applyParameterPorts() noexcept
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        if (parameterPorts[i] == nullptr)
            continue;

        const float value = *parameterPorts[i];

        // A port first seen after a restore may hold anything from before
        // it: it is taken as it is.
        if (unseenSinceRestore[i].exchange (false))
        {
            lastPortValues[i].store (value, std::memory_order_release);
            continue;
        }

        if (fastmath::sameBits (value, lastPortValues[i].load (std::memory_order_relaxed)))
            continue;

        if (const auto asked = askedOfParameter (i, value))
            parameterObjects[i]->setValueNotifyingHost (*asked);

        // Taken once the parameter has it: a save meanwhile sees it pending.
        lastPortValues[i].store (value, std::memory_order_release);
    }
}

std::optional<float> Lv2Plugin::askedOfParameter (size_t index, float portValue) const noexcept
{
    if (heldByWindow[index].load() || ! std::isfinite (portValue))
        return {};

    const auto& definition = *parameters::all[index];
    return parameterObjects[index]->convertTo0to1 (std::clamp (portValue, definition.start, definition.end));
}

StateDocument::Values Lv2Plugin::valuesNotYetRun() const
{
    StateDocument::Values pending;

    for (size_t i = 0; i < numParameters; ++i)
    {
        if (parameterPorts[i] == nullptr || unseenSinceRestore[i].load())
            continue;

        const float value = *parameterPorts[i];

        if (fastmath::sameBits (value, lastPortValues[i].load (std::memory_order_acquire)))
            continue;

        if (const auto asked = askedOfParameter (i, value))
            pending.push_back ({ parameters::all[i]->id, parameterObjects[i]->convertFrom0to1 (*asked) });
    }

    return pending;
}

void Lv2Plugin::processPiece (std::uint32_t start, std::uint32_t length) noexcept
{
    const auto samples = (int) length;
    // The last argument keeps the memory from activate when the size shrinks. As length never
    // exceeds longestRun, nothing is allocated during a run.
    audio.setSize (2, samples, false, false, true);

    // Both inputs are copied before any output is written, so a host may use the same memory for
    // input and output ports. An unconnected input counts as silence.
    for (int c = 0; c < 2; ++c)
    {
        if (audioIns[(size_t) c] != nullptr)
            audio.copyFrom (c, 0, audioIns[(size_t) c] + start, samples);
        else
            audio.clear (c, 0, samples);
    }

    // Without a connected enabled port the plug-in is on.
    if (enabledPort == nullptr || *enabledPort > 0.5f)
        processor->processBlock (audio, midi);
    else
        processor->processBlockBypassed (audio, midi);

    for (int c = 0; c < 2; ++c)
        if (audioOuts[(size_t) c] != nullptr)
            std::memcpy (audioOuts[(size_t) c] + start, audio.getReadPointer (c), sizeof (float) * length);

    // Moves on after the audio, so the next piece of the same run sees the position at its own
    // start.
    transport.advance (length);
}

void Lv2Plugin::writeEmptyNotifySequence() noexcept
{
    // The host says how much room there is in the atom's size.
    if (! mapsUrids || notifyPort == nullptr || notifyPort->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    notifyPort->atom.type = sequenceType;
    notifyPort->atom.size = sizeof (LV2_Atom_Sequence_Body);
    notifyPort->body.unit = 0;
    notifyPort->body.pad = 0;
}

// An index outside the parameters, such as -1, is ignored here and reads as not held in
// isHeldByWindow.
void Lv2Plugin::setHeldByWindow (int parameterIndex, bool held) noexcept
{
    if (parameterIndex >= 0 && (size_t) parameterIndex < numParameters)
        heldByWindow[(size_t) parameterIndex] = held;
}

bool Lv2Plugin::isHeldByWindow (int parameterIndex) const noexcept
{
    return parameterIndex >= 0 && (size_t) parameterIndex < numParameters && heldByWindow[(size_t) parameterIndex].load();
}

LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // A value the host wrote into a port just before saving belongs to the
    // state, whether or not a run has taken it yet (a host that writes port
    // values where the plug-in reads them, and saves at once). Ports are
    // read first, so that a run taking one meanwhile leaves it in the
    // processor.
    if (! mapsUrids)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto pending = valuesNotYetRun();
    juce::MemoryBlock block;
    StateDocument::write (processor->apvts, block, pending);
    const auto text = block.toBase64Encoding();
    return (LV2_State_Status) store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// After a restore the state holds the values. A port that still holds what
// it held then (a host that restored its ports first, or keeps none for a
// parameter, as with sessions saved by earlier builds) must not undo it; one
// the host sets after it holds the host's own newer value: Ardour hands a
// reopened session's port values to the plug-in at their first run after
// the restore, and they are newer than a state it saved before a run had
// taken them.
void Lv2Plugin::takePortsAsTheyAre() noexcept
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        if (parameterPorts[i] != nullptr)
            lastPortValues[i].store (*parameterPorts[i], std::memory_order_relaxed);

        unseenSinceRestore[i] = parameterPorts[i] == nullptr;
    }
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    std::uint32_t type = 0, flags = 0;

    if (! mapsUrids)
        return LV2_STATE_ERR_NO_FEATURE;

    // The whole state wins over a program number. Only text as this
    // plug-in writes it is decoded: the decoder trusts the size it names.
    if (const auto* data = retrieve (handle, stateKey, &size, &type, &flags))
    {
        if (type != stringType)
            return LV2_STATE_ERR_BAD_TYPE;

        if (! guards::isStateString (static_cast<const char*> (data), size))
            return LV2_STATE_ERR_UNKNOWN;

        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (static_cast<const char*> (data), size));
        processor->setStateInformation (block.getData(), (int) block.getSize());
        takePortsAsTheyAre();
        return LV2_STATE_SUCCESS;
    }

    // Earlier builds' one program: choosing it changes nothing.
    if (const auto* data = retrieve (handle, programKey, &size, &type, &flags))
    {
        if (type != intType || size != sizeof (std::int32_t))
            return LV2_STATE_ERR_BAD_TYPE;

        std::int32_t program = 0;
        std::memcpy (&program, data, sizeof (program));
        return program == 0 ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }

    return LV2_STATE_ERR_NO_PROPERTY;
}
} // namespace tarnwick::lv2
