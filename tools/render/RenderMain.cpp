// tarnwick-render: runs audio through a built TARNWICK VST3 bundle, the way a
// host would, and writes the result to a WAV file.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "FactoryPresets.h"
#include "PluginHost.h"
#include "TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>

namespace
{
const char* const usage = R"(usage: tarnwick-render [options] --out OUTPUT.wav
       tarnwick-render --list-presets | --help | --version

Runs audio through the TARNWICK VST3 plug-in and writes the result.

  --in FILE          input WAV or AIFF, mono or stereo (default: a built-in
                     drum-and-bass loop at 120 bpm)
  --out FILE         output WAV file (required)
  --preset NAME      start from a factory preset (or a .vstpreset file's path);
                     --set then changes single parameters
  --list-presets     list the factory presets and stop
  --set ID=VALUE     set a parameter; repeat for several (the values below)
  --change N:ID=VALUE  change a parameter as a host's automation does: from
                     the first block that starts at or after sample N
  --transport MODE   playing (default), stopped, or none (no play head)
  --bpm BPM          host tempo (default 120)
  --start PPQ        host start position in quarter notes (default 0)
  --block N          block size in samples (default 512)
  --rate HZ          sample rate of the built-in signal (default 48000)
  --seconds S        length of the built-in signal (default 8)
  --channels N       channels of the built-in signal, 1 or 2 (default 2)
  --bits N           output bit depth: 16, 24 or 32 (float, the default)
  --plugin PATH      the VST3 bundle (default: the one this build made)
  --quiet            no progress output
)";

struct Options
{
    juce::File plugin { TARNWICK_VST3_BUNDLE };
    juce::File input, output;
    juce::String preset;
    std::vector<std::pair<juce::String, juce::String>> parameters;
    std::vector<std::pair<juce::int64, std::pair<juce::String, juce::String>>> changes; // by sample
    tarnwick::TransportSettings transport { tarnwick::TransportSettings::Mode::playing, 120.0, 0.0 };
    int blockSize = 512;
    double sampleRate = 48000.0;
    double seconds = 8.0;
    int channels = 2;
    int bits = 32;
    bool quiet = false;
};

struct UsageError
{
    juce::String message;
};

/** An input file that cannot be read or used. */
struct InputFailure
{
    juce::String message;
};

tarnwick::cli::Tool tool()
{
    return { "tarnwick-render", usage + juce::String ("\nParameter values: ") + tarnwick::parameterSettingsHelp() + "\n" };
}

int fail (const juce::String& message, tarnwick::cli::Status status)
{
    return tarnwick::cli::fail (tool(), message, status);
}

double numberArgument (const juce::String& flag, const juce::String& text, double min, double max)
{
    double value = 0.0;

    if (! tarnwick::parseNumber (text, value) || value < min || value > max)
        throw UsageError { flag + " takes a number from " + juce::String (min) + " to " + juce::String (max)
                           + ", not '" + text + "'" };

    return value;
}

int wholeArgument (const juce::String& flag, const juce::String& text, int min, int max)
{
    const double value = numberArgument (flag, text, min, max);

    if (std::floor (value) < value)
        throw UsageError { flag + " takes a whole number, not '" + text + "'" };

    return (int) value;
}

Options parseArguments (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto flag = args[i];

        if (flag == "--quiet")
        {
            options.quiet = true;
            continue;
        }

        if (i + 1 >= args.size())
            throw UsageError { flag.startsWith ("--") ? flag + " needs a value" : "unexpected argument '" + flag + "'" };

        const auto value = args[++i];
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (flag == "--in")              options.input = cwd.getChildFile (value);
        else if (flag == "--out")        options.output = cwd.getChildFile (value);
        else if (flag == "--plugin")     options.plugin = cwd.getChildFile (value);
        else if (flag == "--preset")     options.preset = value;
        else if (flag == "--bpm")        options.transport.bpm = numberArgument (flag, value, 1.0, 999.0);
        else if (flag == "--start")      options.transport.startPpq = numberArgument (flag, value, -1.0e6, 1.0e9);
        else if (flag == "--block")      options.blockSize = wholeArgument (flag, value, 1, 65536);
        else if (flag == "--rate")       options.sampleRate = numberArgument (flag, value, 8000.0, 768000.0);
        else if (flag == "--seconds")    options.seconds = numberArgument (flag, value, 0.0, 3600.0);
        else if (flag == "--channels")   options.channels = wholeArgument (flag, value, 1, 2);
        else if (flag == "--set")
        {
            if (! value.containsChar ('='))
                throw UsageError { "--set takes ID=VALUE, not '" + value + "'" };

            options.parameters.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim().toUpperCase(),
                                             value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (flag == "--change")
        {
            const auto at = value.upToFirstOccurrenceOf (":", false, false);
            const auto assignment = value.fromFirstOccurrenceOf (":", false, false);

            if (! value.containsChar (':') || ! assignment.containsChar ('='))
                throw UsageError { "--change takes SAMPLE:ID=VALUE, not '" + value + "'" };

            options.changes.push_back ({ (juce::int64) wholeArgument (flag, at, 0, std::numeric_limits<int>::max()),
                                         { assignment.upToFirstOccurrenceOf ("=", false, false).trim().toUpperCase(),
                                           assignment.fromFirstOccurrenceOf ("=", false, false).trim() } });
        }
        else if (flag == "--bits")
        {
            options.bits = wholeArgument (flag, value, 16, 32);

            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                throw UsageError { "--bits takes 16, 24 or 32, not '" + value + "'" };
        }
        else if (flag == "--transport")
        {
            using Mode = tarnwick::TransportSettings::Mode;
            static const std::map<juce::String, Mode> modes { { "playing", Mode::playing },
                                                              { "stopped", Mode::stopped },
                                                              { "none", Mode::none } };
            const auto found = modes.find (value);

            if (found == modes.end())
                throw UsageError { "--transport takes playing, stopped or none, not '" + value + "'" };

            options.transport.mode = found->second;
        }
        else
        {
            throw UsageError { "unknown option '" + flag + "'" };
        }
    }

    if (options.output == juce::File())
        throw UsageError { "no output file given (--out FILE)" };

    // In the order they come; changes at one sample in the order given.
    std::stable_sort (options.changes.begin(), options.changes.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });
    return options;
}

/** Where the audio comes from: a file read piece by piece, or the built-in loop. */
class Source
{
public:
    explicit Source (const Options& options)
    {
        if (options.input == juce::File())
        {
            generated = tarnwick::makeTestSignal (options.sampleRate, options.seconds, options.channels);
            sampleRate = options.sampleRate;
            channels = options.channels;
            length = generated.getNumSamples();
            return;
        }

        juce::String error;
        reader = tarnwick::openAudioFile (options.input, error);

        if (reader == nullptr)
            throw InputFailure { error };

        if (reader->numChannels > 2)
            throw InputFailure { "'" + options.input.getFileName() + "' has " + juce::String (reader->numChannels)
                               + " channels; TARNWICK takes mono or stereo" };

        sampleRate = reader->sampleRate;
        channels = (int) reader->numChannels;
        length = reader->lengthInSamples;
    }

    void read (juce::AudioBuffer<float>& chunk, juce::int64 start)
    {
        if (reader != nullptr)
        {
            if (! reader->read (&chunk, 0, chunk.getNumSamples(), start, true, true))
                throw InputFailure { "reading the input failed part-way" };
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                chunk.copyFrom (c, 0, generated, c, (int) start, chunk.getNumSamples());
        }
    }

    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 length = 0;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> generated;
};

void reportProgress (double fraction, int& lastTenth)
{
    const int tenth = (int) (fraction * 10.0);

    if (tenth > lastTenth)
    {
        lastTenth = tenth;
        std::cerr << "\rtarnwick-render: " << tenth * 10 << "%" << (tenth == 10 ? "\n" : "") << std::flush;
    }
}

int render (const Options& options)
{
    Source source (options);

    juce::String error;
    tarnwick::VstPreset preset;

    if (options.preset.isNotEmpty() && ! tarnwick::loadPreset (options.preset, preset, error))
        return fail (error, tarnwick::cli::badUsage);

    auto plugin = tarnwick::loadVst3 (options.plugin, source.channels, source.sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        return fail (error, tarnwick::cli::failed);

    if (options.preset.isNotEmpty() && ! tarnwick::restoreVstPreset (*plugin, preset))
        return fail ("the plug-in did not take the preset '" + options.preset + "'", tarnwick::cli::failed);

    for (const auto& [id, value] : options.parameters)
        if (! tarnwick::setParameterFromText (*plugin, id, value, error))
            return fail (error, tarnwick::cli::badUsage);

    // Each change checked before the render, applied when its block comes.
    for (const auto& change : options.changes)
        if (! tarnwick::checkParameterText (change.second.first, change.second.second, error))
            return fail (error, tarnwick::cli::badUsage);

    auto nextChange = options.changes.begin();

    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (auto stream = temporary.getFile().createOutputStream())
    {
        juce::WavAudioFormat wav;
        auto* created = wav.createWriterFor (stream.get(), source.sampleRate, (unsigned int) source.channels,
                                             options.bits, {}, 0);

        if (created != nullptr)
        {
            stream.release(); // the writer owns it now
            writer.reset (created);
        }
    }

    if (writer == nullptr)
        return fail ("cannot write '" + options.output.getFullPathName() + "'", tarnwick::cli::failed);

    auto playHead = std::make_unique<tarnwick::HostPlayHead> (options.transport, source.sampleRate);
    auto* head = options.transport.mode == tarnwick::TransportSettings::Mode::none ? nullptr : playHead.get();

    // Whole blocks per chunk, so that the plug-in sees the same blocks as it
    // would in one pass over the file.
    const int chunkLength = options.blockSize * juce::jmax (1, 65536 / options.blockSize);
    const bool showProgress = ! options.quiet && source.length > (juce::int64) (20.0 * source.sampleRate);
    juce::AudioBuffer<float> chunk (source.channels, chunkLength);
    int lastTenth = 0;

    for (juce::int64 start = 0; start < source.length; start += chunkLength)
    {
        const int length = (int) juce::jmin ((juce::int64) chunkLength, source.length - start);
        chunk.setSize (source.channels, length, false, false, true);
        source.read (chunk, start);
        tarnwick::renderInPlace (*plugin, chunk, options.blockSize, head, [&] (int blockStart)
        {
            for (; nextChange != options.changes.end() && nextChange->first <= start + blockStart; ++nextChange)
                tarnwick::setParameterFromText (*plugin, nextChange->second.first, nextChange->second.second, error);
        });

        if (! writer->writeFromAudioSampleBuffer (chunk, 0, length))
            return fail ("writing '" + options.output.getFullPathName() + "' failed", tarnwick::cli::failed);

        if (showProgress)
            reportProgress ((double) (start + length) / (double) source.length, lastTenth);
    }

    writer.reset();
    plugin->releaseResources();

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot move the result to '" + options.output.getFullPathName() + "'", tarnwick::cli::failed);

    if (! options.quiet)
        std::cerr << "tarnwick-render: wrote " << options.output.getFullPathName() << " (" << source.length
                  << " samples, " << source.channels << " channel(s), " << source.sampleRate << " Hz)" << std::endl;

    return tarnwick::cli::done;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool(), args))
        return *answered;

    if (args.contains ("--list-presets"))
    {
        juce::String listing, error;

        if (! tarnwick::listFactoryPresets (listing, error))
            return fail (error, tarnwick::cli::failed);

        std::cout << listing;
        return tarnwick::cli::done;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        return render (parseArguments (args));
    }
    catch (const UsageError& e)
    {
        return fail (e.message, tarnwick::cli::badUsage);
    }
    catch (const InputFailure& e)
    {
        return fail (e.message, tarnwick::cli::failed);
    }
}
