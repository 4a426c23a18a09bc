// Restores arbitrary bytes as saved state: into a processor, then checks
// that every parameter is finite and inside its range and that a processed
// block stays finite; into the built VST3 through the host interface, where
// the framework's wrapper reads its trailer first, then checks that the host
// sees every parameter finite and inside 0 ... 1; and as the LV2 wrapper
// restores a saved state string, both the bytes as a string and the bytes
// encoded as the wrapper encodes them under a size of the input's choosing.

#include "FuzzChecks.h"
#include "guards/StateString.h"

namespace
{
tarnwick::vst3::ConnectedPlugin* vst3 = nullptr;

void restoreIntoTheVst3 (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block (data, size);
    vst3->setState (block);
    tarnwick::fuzz::requireHostValuesInRange (*vst3);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: libFuzzer ends the process with exit()
    vst3 = new tarnwick::vst3::ConnectedPlugin(); // one instance for every input

    if (! vst3->connected)
        tarnwick::fuzz::fail ("the VST3 bundle did not load", 0.0);

    return 0;
}

/** What the LV2 wrapper does with a saved state string. */
void restoreAsStateString (TarnwickAudioProcessor& processor, const char* text, size_t size)
{
    if (! tarnwick::guards::isStateString (text, size))
        return;

    juce::MemoryBlock blob;
    blob.fromBase64Encoding (juce::String (text, size));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    tarnwick::fuzz::requireParametersInRange (processor);
}

void restoreAsStateStrings (TarnwickAudioProcessor& processor, const uint8_t* data, size_t size)
{
    restoreAsStateString (processor, reinterpret_cast<const char*> (data), size);

    if (size < 4)
        return;

    // The encoding of the rest, under a size that the first four bytes give.
    const auto encoded = juce::MemoryBlock (data + 4, size - 4).toBase64Encoding();
    const auto text = juce::String (juce::ByteOrder::littleEndianInt (data)) + encoded.fromFirstOccurrenceOf (".", true, false);
    restoreAsStateString (processor, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    TarnwickAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    tarnwick::fuzz::requireParametersInRange (processor);
    restoreAsStateStrings (processor, data, size);

    processor.setRateAndBufferSizeDetails (8000.0, 64);
    processor.prepareToPlay (8000.0, 64);
    juce::AudioBuffer<float> block (2, 64);

    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, (float) ((i * 37 + c * 11) % 23) / 11.0f - 1.0f);

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    tarnwick::fuzz::requireCleanOutput (block);

    restoreIntoTheVst3 (data, size);
    return 0;
}
