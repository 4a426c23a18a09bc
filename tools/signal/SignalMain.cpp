// tarnwick-signal: writes the built-in drum-and-bass test loop to a WAV file,
// so that the renderer has an input file to work on.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "PluginHost.h"
#include "TestSignal.h"

#include <iostream>

namespace
{
const tarnwick::cli::Tool tool { "tarnwick-signal",
                                 "usage: tarnwick-signal OUTPUT.wav [SECONDS [SAMPLE_RATE]]\n"
                                 "       tarnwick-signal --help | --version\n\n"
                                 "Writes the built-in drum-and-bass loop (120 bpm, stereo, 24-bit WAV):\n"
                                 "SECONDS long (more than 0, up to 3600; default 8) at SAMPLE_RATE (8000 to 768000,\n"
                                 "default 48000).\n" };
} // namespace

// Arguments are checked in full before any audio is made, so a rejected command line never reaches
// writeWavFile.
int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool, args))
        return *answered;

    // A leading dash is taken as an option, so an output file whose name starts with one has to be
    // given as ./-name.wav.
    if (args.isEmpty() || args.size() > 3 || args[0].startsWith ("-"))
        return tarnwick::cli::fail (tool, "expected OUTPUT.wav [SECONDS [SAMPLE_RATE]]", tarnwick::cli::badUsage);

    // These values stay in force for arguments left out, because the size tests below skip
    // parseNumber: "loop.wav 2" gives 2 seconds at 48000.
    double seconds = 8.0, sampleRate = 48000.0;
    const bool numbers = (args.size() < 2 || tarnwick::parseNumber (args[1], seconds))
                      && (args.size() < 3 || tarnwick::parseNumber (args[2], sampleRate));

    // The ranges are written as negated inside-tests so that NaN is refused too; every comparison
    // with NaN is false, and a test such as seconds <= 0.0 would let it through.
    if (! numbers || ! (seconds > 0.0 && seconds <= 3600.0) || ! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return tarnwick::cli::fail (tool, "SECONDS must be more than 0 and up to 3600, SAMPLE_RATE 8000 to 768000", tarnwick::cli::badUsage);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    // The extension test ignores letter case, so LOOP.WAV passes.
    if (! file.hasFileExtension ("wav"))
        return tarnwick::cli::fail (tool, "OUTPUT takes a file name ending in .wav (the output is a WAV file), not '" + file.getFileName() + "'",
                                    tarnwick::cli::badUsage);

    const auto signal = tarnwick::makeTestSignal (sampleRate, seconds, 2);

    if (! tarnwick::writeWavFile (file, signal, sampleRate, 24))
        return tarnwick::cli::fail (tool, "cannot write '" + file.getFullPathName() + "'", tarnwick::cli::failed);

    return tarnwick::cli::done;
}
