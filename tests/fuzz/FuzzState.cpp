// Restores arbitrary bytes as saved state, then checks that every parameter
// is finite and inside its range and that a processed block stays finite.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: libFuzzer ends the process with exit()
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    TarnwickAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    tarnwick::fuzz::requireParametersInRange (processor);

    processor.setRateAndBufferSizeDetails (8000.0, 64);
    processor.prepareToPlay (8000.0, 64);
    juce::AudioBuffer<float> block (2, 64);

    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, (float) ((i * 37 + c * 11) % 23) / 11.0f - 1.0f);

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    tarnwick::fuzz::requireCleanOutput (block);
    return 0;
}
