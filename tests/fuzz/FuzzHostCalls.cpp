// Plays a sequence of host calls decoded from the input: prepareToPlay at any
// rate and block size, blocks of any size (longer than announced among them),
// parameter changes as values or as typed text, any transport, state saves
// and restores. Every block must come out finite and at most 0.99.
// Most inputs start from one processor kept for the whole run and brought
// back to its first state; some from a new one that was never prepared.
// The same input also drives the built VST3 through its interface: set-ups,
// bus and component switches, and process calls whose fields (counts,
// buffers present or missing, sample counts and sizes, parameter queues,
// transport) are drawn each on its own, as a careless host sends them. Every
// output channel such a call gives must come back finite and at most 0.99,
// and every value the host sees must stay inside 0 ... 1.

#include "FuzzChecks.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "guards/ParameterText.h"
#include "guards/ProcessCall.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** A play head that reports whatever the input says. */
struct FuzzedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

double anyDouble (FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange (0, 4))
    {
        case 0:  return std::numeric_limits<double>::quiet_NaN();
        case 1:  return input.ConsumeBool() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        case 2:  return input.ConsumeFloatingPoint<double>();
        case 3:  return input.ConsumeFloatingPointInRange (-1.0e-300, 1.0e-300);
        default: return input.ConsumeFloatingPointInRange (-10.0, 400.0);
    }
}

float anyNormalisedValue (FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange (0, 5))
    {
        case 0:  return std::numeric_limits<float>::quiet_NaN();
        case 1:  return input.ConsumeFloatingPoint<float>();
        default: return input.ConsumeProbability<float>();
    }
}

/** Mostly 1 Hz to 768 kHz, and mostly low: preparing for a high rate clears
    a capture buffer of megabytes, which cost the fuzzer most of its time
    without reaching other code. Now and then any double at all. */
double anySampleRate (FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange (0, 31))
    {
        case 0:  return anyDouble (input);
        case 1:  return input.ConsumeFloatingPointInRange (1.0, 768000.0);
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:  return input.ConsumeFloatingPointInRange (1.0, 48000.0);
        default: return input.ConsumeFloatingPointInRange (1.0, 8000.0);
    }
}

/** Up to 8192 samples, mostly as short as hosts' blocks often are: long
    blocks cost the fuzzer time without reaching other code. */
int anyBlockSize (FuzzedDataProvider& input)
{
    return input.ConsumeIntegralInRange (0, 7) == 0 ? input.ConsumeIntegralInRange (0, 8192)
                                                    : input.ConsumeIntegralInRange (0, 256);
}

void setLayout (TarnwickAudioProcessor& processor, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
}
} // namespace

namespace
{
/** Whether the bytes are well-formed UTF-8 (RFC 3629): what the framework
    writes for any text a host hands over as UTF-16. The framework's own
    check lets some truncated sequences through (JUCE 8.0.6's does), and its
    reader then runs past their end. */
bool isWellFormedUtf8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;

        if (length == 0 || i + length > bytes.size() || lead == 0xC0 || lead == 0xC1 || lead > 0xF4)
            return false;

        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);

        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + k];

            if ((next >> 6) != 0x2)
                return false;

            code = (code << 6) | (next & 0x3F);
        }

        const std::uint32_t shortest[] { 0, 0, 0x80, 0x800, 0x10000 };

        if (code == 0 || code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;

        i += length;
    }

    return true;
}
} // namespace

namespace
{
using namespace Steinberg;

tarnwick::vst3::ConnectedPlugin* vst3 = nullptr;
juce::MemoryBlock vst3DefaultState;

/** Counts as hosts get them wrong: mostly sound, now and then anything. */
int32 anyCount (FuzzedDataProvider& input, int32 sound)
{
    switch (input.ConsumeIntegralInRange (0, 7))
    {
        case 0:  return input.ConsumeIntegral<int32>();
        case 1:  return input.ConsumeIntegralInRange<int32> (-2, 4);
        default: return sound;
    }
}

/** One process call of fields drawn each on its own. A bus array holds as
    many buses as the call counts, and a bus as many channels as it counts,
    up to the 16 buses and 64 channels a wrapper ever reads (a host that
    counts more than it gives cannot be told from one that does not);
    whether each array and channel is there, the counts against the
    plug-in's arrangement, the sample count and size, the parameter queues
    and the transport are the input's. Samples have room for 64 bits. */
struct FuzzedProcessCall
{
    static constexpr int32 mostSamples = 4 * 4096 + 7;

    explicit FuzzedProcessCall (FuzzedDataProvider& input)
    {
        data.processMode = input.ConsumeBool() ? Vst::kRealtime : Vst::kOffline;
        data.symbolicSampleSize = input.ConsumeIntegralInRange (0, 15) == 0 ? anyCount (input, Vst::kSample64) : Vst::kSample32;
        data.numSamples = input.ConsumeIntegralInRange (0, 15) == 0 ? input.ConsumeIntegralInRange (std::numeric_limits<int32>::min(), mostSamples)
                                                                    : input.ConsumeIntegralInRange<int32> (0, 1100);
        samples = (size_t) juce::jmax (0, data.numSamples);

        data.numInputs = anyCount (input, 1);
        data.inputs = makeBuses (input, data.numInputs, inputs, 0.9f);
        data.numOutputs = anyCount (input, 1);
        data.outputs = makeBuses (input, data.numOutputs, outputs, 0.0f);

        if (input.ConsumeBool())
        {
            context.state = input.ConsumeIntegral<uint32>();
            context.sampleRate = anyDouble (input);
            context.tempo = anyDouble (input);
            context.projectTimeMusic = anyDouble (input);
            context.projectTimeSamples = input.ConsumeIntegral<int64>();
            data.processContext = &context;
        }

        for (int queue = input.ConsumeIntegralInRange (0, 3); --queue >= 0;)
        {
            std::vector<tarnwick::vst3::ParameterChanges::Point> points ((size_t) input.ConsumeIntegralInRange (0, 4));

            for (auto& point : points)
                point = { input.ConsumeBool() ? input.ConsumeIntegral<int32>() : input.ConsumeIntegralInRange<int32> (0, 1100),
                          input.ConsumeBool() ? anyDouble (input) : (double) input.ConsumeProbability<float>() };

            const auto id = input.ConsumeBool() ? parameterId (input.ConsumeIntegralInRange (0, 4)) : input.ConsumeIntegral<uint32>();
            const auto claimed = input.ConsumeIntegralInRange (0, 7) == 0 ? std::optional<int32> (anyCount (input, 1)) : std::nullopt;
            changes.add (id, std::move (points), claimed);
        }

        data.inputParameterChanges = input.ConsumeBool() ? &changes : nullptr;
    }

    /** Whether every output channel the call gave holds finite samples of at
        most 0.99, read in the size the call names. */
    void requireCleanOutputs() const
    {
        if (data.outputs == nullptr)
            return;

        for (const auto* channel : outputs.written)
            for (size_t i = 0; i < samples; ++i)
            {
                const double sample = data.symbolicSampleSize == Vst::kSample64 ? (*channel)[i] : reinterpret_cast<const float*> (channel->data())[i];

                // The clipper's ceiling is the float nearest 0.99, which a
                // loud block reaches, in either sample size.
                if (! (std::abs (sample) <= (double) 0.99f))
                    tarnwick::fuzz::fail ("a VST3 output sample not finite or above 0.99", sample);
            }
    }

    /** The buses of one direction: what the host hands over, and the memory
        behind it. The first two channels of the first two buses have memory
        of their own; every other channel shares one buffer, as a host may
        hand one buffer to channels it does not use. */
    struct Buses
    {
        std::vector<Vst::AudioBusBuffers> host;
        std::vector<std::vector<void*>> pointers;
        std::vector<std::vector<double>> storage;
        std::vector<double> shared;
        std::vector<const std::vector<double>*> written;
    };

    Vst::AudioBusBuffers* makeBuses (FuzzedDataProvider& input, int32 count, Buses& buses, float level)
    {
        if (input.ConsumeIntegralInRange (0, 7) == 0)
            return nullptr;

        const auto numBuses = (size_t) juce::jlimit<int32> (1, tarnwick::guards::mostBuses, count);
        const auto length = juce::jmax ((size_t) 1, samples);
        buses.host.assign (numBuses, {});
        buses.pointers.assign (numBuses, {});
        buses.storage.assign (4, std::vector<double> (length, 0.0));
        buses.shared.assign (length, 0.0);
        buses.written = { &buses.shared };
        juce::Random random (input.ConsumeIntegral<juce::int64>());

        const auto fill = [&] (std::vector<double>& channel)
        {
            for (size_t i = 0; i < samples; ++i)
            {
                if (data.symbolicSampleSize == Vst::kSample64)
                    channel[i] = level * (2.0 * random.nextDouble() - 1.0);
                else
                    reinterpret_cast<float*> (channel.data())[i] = level * (2.0f * random.nextFloat() - 1.0f);
            }
        };

        fill (buses.shared);

        for (size_t b = 0; b < numBuses; ++b)
        {
            auto& host = buses.host[b];
            host.numChannels = anyCount (input, 2);
            const auto numChannels = (size_t) juce::jlimit<int32> (0, tarnwick::guards::mostChannels, host.numChannels);
            buses.pointers[b].assign (numChannels, nullptr);

            for (size_t c = 0; c < numChannels; ++c)
            {
                if (input.ConsumeIntegralInRange (0, 15) == 0)
                    continue;

                auto& channel = b < 2 && c < 2 ? buses.storage[2 * b + c] : buses.shared;

                if (&channel != &buses.shared)
                {
                    fill (channel);
                    buses.written.push_back (&channel);
                }

                buses.pointers[b][c] = channel.data();
            }

            if (input.ConsumeIntegralInRange (0, 15) != 0)
                host.channelBuffers32 = reinterpret_cast<float**> (buses.pointers[b].data());
        }

        return buses.host.data();
    }

    static Vst::ParamID parameterId (int index)
    {
        const char* const ids[] { "RUIN", "VIBE", "MIX", "WIDTH", "FREEZE" };
        return tarnwick::vst3ParameterId (ids[index]);
    }

    size_t samples = 0;
    Buses inputs, outputs;
    Vst::ProcessContext context {};
    tarnwick::vst3::ParameterChanges changes;
    Vst::ProcessData data;
};

/** Every input finds the VST3 as a fresh instance is: its first state,
    switched off. A state restore costs more than most inputs, so it is
    brought back only before the first VST3 call of an input, and only when
    an earlier input used it. */
bool vst3Used = false, vst3InThisInput = false;

void useFreshVst3()
{
    if (std::exchange (vst3InThisInput, true))
        return;

    if (std::exchange (vst3Used, true))
    {
        vst3->setState (vst3DefaultState);
        vst3->component->setActive (false);
    }
}

/** The host's calls around processing: a set-up at any rate and block size,
    buses and the component switched on or off. */
void setUpVst3 (FuzzedDataProvider& input)
{
    useFreshVst3();
    auto processor = tarnwick::vst3::queryInterface<Vst::IAudioProcessor> (vst3->component.ptr);
    Vst::ProcessSetup setup { input.ConsumeBool() ? Vst::kRealtime : Vst::kOffline, anyCount (input, Vst::kSample32),
                              anyBlockSize (input), anySampleRate (input) };
    processor->setupProcessing (setup);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
        vst3->component->activateBus (Vst::kAudio, direction, input.ConsumeIntegralInRange (0, 7) == 0 ? anyCount (input, 0) : 0,
                                      input.ConsumeIntegralInRange (0, 7) != 0);

    vst3->component->setActive (input.ConsumeIntegralInRange (0, 7) != 0);
}
} // namespace

namespace
{
// One processor for the whole run, as a host keeps a loaded plug-in: building
// one per input cost most of the fuzzer's time.
TarnwickAudioProcessor* processorForAllInputs = nullptr;
juce::MemoryBlock defaultState;

/** Back to what a fresh processor is: the default parameters, no play head,
    stereo, prepared (which returns every stage to silence). */
TarnwickAudioProcessor& freshProcessor()
{
    auto& processor = *processorForAllInputs;
    processor.setPlayHead (nullptr);
    processor.setStateInformation (defaultState.getData(), (int) defaultState.getSize());

    // The restore leaves alone a parameter whose plain value already is its
    // default, such as FREEZE after the host sent it a normalised -1.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    setLayout (processor, 2);
    // A low rate keeps the capture buffer that preparing clears small.
    processor.setRateAndBufferSizeDetails (8000.0, 64);
    processor.prepareToPlay (8000.0, 64);
    return processor;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: libFuzzer ends the process with exit()
    processorForAllInputs = new TarnwickAudioProcessor();
    processorForAllInputs->getStateInformation (defaultState);

    vst3 = new tarnwick::vst3::ConnectedPlugin(); // one instance for every input

    if (! vst3->connected)
        tarnwick::fuzz::fail ("the VST3 bundle did not load", 0.0);

    vst3DefaultState = vst3->getState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider input (data, size);

    // One input in 32 starts from a processor no host has prepared yet: a
    // new processor costs as much as several inputs on the kept one.
    std::unique_ptr<TarnwickAudioProcessor> unprepared;

    if (input.ConsumeIntegralInRange (0, 31) == 0)
        unprepared = std::make_unique<TarnwickAudioProcessor>();

    auto& processor = unprepared != nullptr ? *unprepared : freshProcessor();
    vst3InThisInput = false;
    FuzzedPlayHead playHead;
    juce::MemoryBlock saved;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block;
    bool hostSentValueOutsideRange = false; // a parameter may keep it until restored

    for (int call = 0; call < 48 && input.remaining_bytes() > 0; ++call)
    {
        switch (input.ConsumeIntegralInRange (0, 9))
        {
            case 0:
            {
                setLayout (processor, input.ConsumeBool() ? 2 : 1);
                const double rate = anySampleRate (input);
                const int blockSize = anyBlockSize (input);
                processor.setRateAndBufferSizeDetails (rate, blockSize);
                processor.prepareToPlay (rate, blockSize);
                break;
            }

            case 1:
            {
                // Now and then a block several times longer than announced.
                const int channels = processor.getTotalNumOutputChannels();
                const int length = input.ConsumeIntegralInRange (0, 15) == 0
                                       ? juce::jmin (1 << 15, processor.getBlockSize() * input.ConsumeIntegralInRange (2, 5) + 1)
                                       : anyBlockSize (input);
                block.setSize (channels, length, false, false, true);
                const auto noise = input.ConsumeFloatingPointInRange (0.0f, 4.0f);
                juce::Random random (input.ConsumeIntegral<juce::int64>());

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (c, i, noise * (2.0f * random.nextFloat() - 1.0f));

                if (block.getNumSamples() > 0 && input.ConsumeBool())
                    block.setSample (0, input.ConsumeIntegralInRange (0, block.getNumSamples() - 1),
                                     (float) anyDouble (input));

                processor.processBlock (block, midi);
                tarnwick::fuzz::requireCleanOutput (block);
                break;
            }

            case 2:
            {
                const float value = anyNormalisedValue (input);
                hostSentValueOutsideRange = hostSentValueOutsideRange || ! (value >= 0.0f && value <= 1.0f);
                processor.getParameters()[input.ConsumeIntegralInRange (0, 4)]->setValueNotifyingHost (value);
                break;
            }

            case 3:
            {
                if (input.ConsumeIntegralInRange (0, 5) == 0)
                {
                    processor.setPlayHead (nullptr);
                    break;
                }

                juce::AudioPlayHead::PositionInfo position;
                position.setIsPlaying (input.ConsumeBool());

                if (input.ConsumeBool()) position.setBpm (anyDouble (input));
                if (input.ConsumeBool()) position.setPpqPosition (anyDouble (input));

                playHead.position = input.ConsumeIntegralInRange (0, 7) == 0 ? juce::Optional<juce::AudioPlayHead::PositionInfo>()
                                                                              : juce::Optional<juce::AudioPlayHead::PositionInfo> (position);
                processor.setPlayHead (&playHead);
                break;
            }

            case 4:
                processor.getStateInformation (saved);
                break;

            case 5:
            {
                auto restored = saved;

                if (restored.getSize() > 0 && input.ConsumeBool())
                    static_cast<char*> (restored.getData())[input.ConsumeIntegralInRange<size_t> (0, restored.getSize() - 1)]
                        = (char) input.ConsumeIntegral<uint8_t>();

                processor.setStateInformation (restored.getData(), (int) restored.getSize());

                if (! hostSentValueOutsideRange)
                    tarnwick::fuzz::requireParametersInRange (processor);

                break;
            }

            case 6:
            {
                // Typed text, taken only where the wrappers take it. (The
                // wrappers hand over text the framework has read from the
                // host's UTF-16; its reader of UTF-8 trusts the bytes, so the
                // fuzzer gives it well-formed ones.)
                auto& parameter = *processor.getParameters()[input.ConsumeIntegralInRange (0, 4)];
                const auto typed = input.ConsumeRandomLengthString (24);

                if (! isWellFormedUtf8 (typed))
                    break;

                const auto text = juce::String::fromUTF8 (typed.c_str(), (int) typed.size());

                if (tarnwick::guards::acceptsText (parameter, text))
                {
                    const float value = parameter.getValueForText (text);

                    if (! (value >= 0.0f && value <= 1.0f))
                        tarnwick::fuzz::fail ("text the wrappers accept gives a value outside 0 ... 1", value);

                    parameter.setValueNotifyingHost (value);
                }

                break;
            }

            case 7:
                setUpVst3 (input);
                break;

            case 8:
            {
                useFreshVst3();
                FuzzedProcessCall call (input);
                vst3->process (call.data);
                call.requireCleanOutputs();
                tarnwick::fuzz::requireHostValuesInRange (*vst3);
                break;
            }

            default:
                processor.releaseResources();
                break;
        }
    }

    processor.setPlayHead (nullptr);

    // What the plug-in left for the message thread, as a host's loop would
    // dispatch it between audio callbacks.
    if (vst3InThisInput)
        tarnwick::runMessageLoop();

    return 0;
}
