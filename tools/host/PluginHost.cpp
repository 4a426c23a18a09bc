/*
 * Loads a VST3 bundle, sets its parameters from typed text and runs audio through it block by
 * block. loadVst3 hands back an instance already prepared, so a caller can restore a preset or set
 * parameters and go straight to renderInPlace. Text passes through canonicalParameterText before
 * it is used, and findParameter then bridges the ID strings used here and the numeric IDs a hosted
 * plug-in reports. The play head's sample count moves on between blocks, so a block sees the
 * transport as it stands at its own start.
 */
#include "PluginHost.h"

#include "Parameters.h"
#include "ParameterValueText.h"

namespace tarnwick
{
HostPlayHead::HostPlayHead (TransportSettings s, double rate) : settings (s), sampleRate (rate) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (settings.bpm);
    info.setIsPlaying (settings.mode == TransportSettings::Mode::playing);

    const double seconds = (double) samplesPlayed / sampleRate;
    info.setTimeInSamples (samplesPlayed);
    info.setTimeInSeconds (seconds);
    // Beats run on from the start position: at 48000 Hz and 120 bpm, 24000 samples are 0.5 s,
    // which is 0.5 * 120 / 60 = 1 quarter note past startPpq.
    info.setPpqPosition (settings.startPpq + seconds * settings.bpm / 60.0);
    return info;
}

void HostPlayHead::advance (int numSamples)
{
    // A transport that is not playing keeps its count at 0, so it reports startPpq for the whole
    // render.
    if (settings.mode == TransportSettings::Mode::playing)
        samplesPlayed += numSamples;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, int numChannels,
                                                     double sampleRate, int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no VST3 bundle at '" + bundle.getFullPathName() + "'";
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "'" + bundle.getFullPathName() + "' holds no VST3 plug-in that loads";
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        // The format's own reason is already in `error`, so it is read on the right before the
        // longer message replaces it.
        error = "the plug-in in '" + bundle.getFullPathName() + "' failed to load: " + error;
        return nullptr;
    }

    // One channel gives mono and two give stereo, the same set on input and output; a count of 0
    // gives a disabled set, refused below before the plug-in is asked.
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (channelSet.isDisabled() || ! instance->setBusesLayout (layout))
    {
        error = "the plug-in does not accept " + juce::String (numChannels) + " channel(s); it takes mono or stereo";
        return nullptr;
    }

    // The layout is settled before this point because prepareToPlay readies the plug-in for the
    // buses it has then. This first call stores the rate and block size that the processor's
    // getters report.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

bool restoreVstPreset (juce::AudioPluginInstance& plugin, const VstPreset& preset)
{
    // getExtensions calls back the visit method that fits the plug-in's format, before it returns.
    // An instance that is no VST3 never reaches visitVST3Client, so `restored` stays false and the
    // caller sees a failure.
    struct Restorer : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { restored = client.setPreset (file); }

        juce::MemoryBlock file;
        bool restored = false;
    };

    // Only the chunks the preset's reader checked reach the SDK's loader.
    Restorer restorer;
    restorer.file = writeVstPreset (preset);
    plugin.getExtensions (restorer);
    return restorer.restored;
}

juce::uint32 vst3ParameterId (const juce::String& parameterId)
{
    // This must give the number JUCE's VST3 wrapper gives the same string, or lookups in a hosted
    // plug-in miss. "MIX" is 77, 73, 88: 77 * 31 + 73 = 2460, then 2460 * 31 + 88 = 76348. Longer
    // IDs wrap in unsigned arithmetic, and the mask clears the top bit because VST3 keeps IDs
    // above 0x7fffffff for the host.
    juce::uint32 hash = 0;

    for (auto t = parameterId.getCharPointer(); ! t.isEmpty();)
        hash = 31u * hash + (juce::uint32) t.getAndAdvance();

    return hash & 0x7fffffffu;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& parameterId)
{
    // A hosted plug-in names its parameter by the decimal number, "76348" for MIX, while the
    // plug-in's own processor uses "MIX" itself; comparing both lets one function serve either.
    const auto hostedId = juce::String (vst3ParameterId (parameterId));

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == hostedId || withId->getParameterID() == parameterId)
                return parameter;

    return nullptr;
}

juce::String parameterSettingsHelp()
{
    juce::StringArray settings;

    for (const auto* definition : parameters::all)
    {
        const auto choices = choicesFor (*definition);
        // An empty choice list marks a numeric parameter, shown by its range.
        settings.add (juce::String (definition->id) + "="
                      + (choices.isEmpty() ? juce::String (definition->start) + ".." + juce::String (definition->end)
                                           : choices.joinIntoString ("|")));
    }

    return settings.joinIntoString ("  ");
}

bool checkParameterText (const juce::String& parameterId, const juce::String& text, juce::String& error)
{
    return canonicalParameterText (parameterId, text, error).isNotEmpty();
}

bool parameterValueFromText (const juce::String& parameterId, const juce::String& text, ParameterValue& value, juce::String& error)
{
    const auto canonical = canonicalParameterText (parameterId, text, error);

    if (canonical.isEmpty())
        return false;

    // The dereference relies on canonicalParameterText having accepted the ID above.
    const auto choices = choicesFor (*definitionFor (parameterId));
    // A choice becomes its place in the list, so Digital in Tape|Tube|Digital is 2; a number keeps
    // its own units, so "50" is 50.
    value = { parameterId, canonical, choices.isEmpty() ? canonical.getFloatValue() : (float) choices.indexOf (canonical) };
    return true;
}

bool setParameterFromText (juce::AudioProcessor& processor, const juce::String& parameterId,
                           const juce::String& text, juce::String& error)
{
    const auto canonical = canonicalParameterText (parameterId, text, error);

    if (canonical.isEmpty())
        return false;

    auto* parameter = findParameter (processor, parameterId);

    if (parameter == nullptr)
    {
        error = "the plug-in has no parameter " + parameterId;
        return false;
    }

    // getValueForText turns the text into the normalised 0 to 1 value that setValueNotifyingHost
    // takes, so the plug-in's own conversion does the scaling.
    parameter->setValueNotifyingHost (parameter->getValueForText (canonical));
    return true;
}

void renderInPlace (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize,
                    HostPlayHead* playHead, const std::function<void (int)>& beforeBlock)
{
    processor.setPlayHead (playHead);
    juce::MidiBuffer midi;
    const int total = audio.getNumSamples();

    // blockSize must be positive, or `start` would never reach the end.
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const int length = juce::jmin (blockSize, total - start);
        // This buffer refers to the caller's samples from `start` on and copies nothing, which is
        // what makes the render in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        if (beforeBlock)
            beforeBlock (start);

        processor.processBlock (block, midi);
        // Events the processor left in the buffer must not come back as input to the next block.
        midi.clear();

        if (playHead != nullptr)
            playHead->advance (length);
    }

    // The play head belongs to the caller and may be gone before the processor is.
    processor.setPlayHead (nullptr);
}
} // namespace tarnwick
