// tarnwick-signal: writes the built-in drum-and-bass test loop to a WAV file,
// so that the renderer has an input file to work on.

#include "AudioFiles.h"
#include "PluginHost.h"
#include "TestSignal.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 4 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: tarnwick-signal OUTPUT.wav [SECONDS [SAMPLE_RATE]]\n";
        return 2;
    }

    double seconds = 8.0, sampleRate = 48000.0;
    const bool numbers = (argc <= 2 || tarnwick::parseNumber (argv[2], seconds))
                      && (argc <= 3 || tarnwick::parseNumber (argv[3], sampleRate));

    if (! numbers || ! (seconds > 0.0 && seconds <= 3600.0) || ! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
    {
        std::cerr << "tarnwick-signal: error: SECONDS must be 0 to 3600 and SAMPLE_RATE 8000 to 768000\n";
        return 2;
    }

    const auto signal = tarnwick::makeTestSignal (sampleRate, seconds, 2);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! tarnwick::writeWavFile (file, signal, sampleRate, 24))
    {
        std::cerr << "tarnwick-signal: error: cannot write '" << file.getFullPathName() << "'\n";
        return 1;
    }

    return 0;
}
