// tarnwick-render: runs audio through a built TARNWICK plug-in, VST3, LV2 or
// CLAP, the way a host of that format would, and writes the result to a WAV file.

#include "AudioFiles.h"
#include "BuildPaths.h"
#include "CommandLine.h"
#include "PresetFiles.h"
#include "PluginHost.h"
#include "RenderedPlugin.h"
#include "TestSignal.h"

#if TARNWICK_HAS_LV2_HOST
 #include "RenderedLv2.h"
#endif

#if TARNWICK_HAS_CLAP_HOST
 #include "RenderedClap.h"
#endif

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>

namespace
{
// tool() appends the parameter list to this text, which is what "the values below" under --set
// points to. The defaults named here repeat the initialisers in Options, and the limits repeat the
// checks in parseArguments, so a change to one needs the same change in the other.
const char* const usage = R"(usage: tarnwick-render [options] --out OUTPUT.wav
       tarnwick-render --list-presets | --help | --version

Runs audio through the TARNWICK plug-in, as a VST3 or an LV2 host runs it,
and writes the result.

  --in FILE          input WAV or AIFF, mono or stereo (default: a built-in
                     drum-and-bass loop at 120 bpm)
  --out FILE         output WAV file (required)
  --preset NAME      start from a factory preset (or, through the VST3, a
                     .vstpreset file's path); --set then changes single
                     parameters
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
  --plugin PATH      the plug-in: a VST3 bundle (.vst3), an LV2 bundle (.lv2)
                     or a CLAP file (.clap); the LV2 takes stereo (a mono
                     input goes to both its inputs); default: the VST3 this
                     build made, or its LV2 where it made no VST3
  --bypass           switch the plug-in off as a host's bypass does
  --quiet            no progress output
)";

// What parseArguments fills in. The initialisers are the defaults of flags that are not given; an
// empty `input` selects the built-in signal and an empty `preset` restores none.
struct Options
{
    juce::File plugin { juce::String (tarnwick::build::vst3Bundle).isNotEmpty() ? tarnwick::build::vst3Bundle : tarnwick::build::lv2Bundle };
    juce::File input, output;
    juce::String preset;
    std::vector<tarnwick::ParameterValue> parameters;
    // Each position counts samples from the start of the render. parseArguments leaves the list
    // sorted, which render() relies on because it walks the list only once.
    std::vector<std::pair<juce::int64, tarnwick::ParameterValue>> changes; // by sample
    tarnwick::TransportSettings transport { tarnwick::TransportSettings::Mode::playing, 120.0, 0.0 };
    int blockSize = 512;
    double sampleRate = 48000.0;
    double seconds = 8.0;
    int channels = 2;
    int bits = 32;
    bool quiet = false, bypass = false;
};

// Thrown for a bad command line. main() turns it into the badUsage status, while an InputFailure
// ends as failed.
struct UsageError
{
    juce::String message;
};

/** An input file that cannot be read or used. */
struct InputFailure
{
    juce::String message;
};

// The juce::String in the middle is what makes the + signs join text, as two plain literals could
// not be added.
tarnwick::cli::Tool tool()
{
    return { "tarnwick-render", usage + juce::String ("\nParameter values: ") + tarnwick::parameterSettingsHelp() + "\n" };
}

// Returns the exit status, so that an error path in render() or main() can be a single return
// statement.
int fail (const juce::String& message, tarnwick::cli::Status status)
{
    return tarnwick::cli::fail (tool(), message, status);
}

// Both limits are allowed values: --bpm accepts 999 but throws for 0.5.
double numberArgument (const juce::String& flag, const juce::String& text, double min, double max)
{
    double value = 0.0;

    if (! tarnwick::parseNumber (text, value) || value < min || value > max)
        throw UsageError { flag + " takes a number from " + juce::String (min) + " to " + juce::String (max)
                           + ", not '" + text + "'" };

    return value;
}

// Parses as a double so that a fraction is refused rather than cut off: for 2.5 the floor is 2,
// which is less, so it throws. Both limits are ints, so a number between them fits the cast at the
// end.
int wholeArgument (const juce::String& flag, const juce::String& text, int min, int max)
{
    double value = 0.0;

    if (! tarnwick::parseNumber (text, value) || value < min || value > max || std::floor (value) < value)
        throw UsageError { flag + " takes a whole number from " + juce::String (min) + " to " + juce::String (max)
                           + ", not '" + text + "'" };

    return (int) value;
}

/** ID=VALUE as --set and --change take it, checked. */
tarnwick::ParameterValue parameterValue (const juce::String& assignment)
{
    tarnwick::ParameterValue value;
    juce::String error;

    // Splits at the first '=', so " mix = 0.5" becomes the ID "MIX" and the text "0.5". Without a
    // '=' the whole text would be taken as the ID and the value would be empty, which is why both
    // callers look for one first.
    if (! tarnwick::parameterValueFromText (assignment.upToFirstOccurrenceOf ("=", false, false).trim().toUpperCase(),
                                            assignment.fromFirstOccurrenceOf ("=", false, false).trim(), value, error))
        throw UsageError { error };

    return value;
}

// Works from left to right and throws at the first problem. A repeated flag replaces its earlier
// value, except --set and --change, which add to their lists. Checks that concern the whole
// command line wait until after the loop, since flags may come in any order.
Options parseArguments (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto flag = args[i];

        // These two take no value, so they are handled before the next argument is consumed. The
        // conditional expression picks the member itself, and the assignment then sets it.
        if (flag == "--quiet" || flag == "--bypass")
        {
            (flag == "--quiet" ? options.quiet : options.bypass) = true;
            continue;
        }

        // Only the last argument can get here without a successor. In "--out a.wav take", the
        // stray "take" is reported as unexpected, not as a flag without its value.
        if (i + 1 >= args.size())
            throw UsageError { flag.startsWith ("--") ? flag + " needs a value" : "unexpected argument '" + flag + "'" };

        // The increment consumes the value, so the loop never looks at it as a flag, even if it
        // starts with "--".
        const auto value = args[++i];
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        // getChildFile resolves a relative path against the working directory and takes an
        // absolute path as it stands.
        if (flag == "--in")              options.input = cwd.getChildFile (value);
        else if (flag == "--out")        options.output = cwd.getChildFile (value);
        else if (flag == "--plugin")     options.plugin = cwd.getChildFile (value);
        else if (flag == "--preset")     options.preset = value;
        else if (flag == "--bpm")        options.transport.bpm = numberArgument (flag, value, 1.0, 999.0);
        else if (flag == "--start")      options.transport.startPpq = numberArgument (flag, value, -1.0e6, 1.0e9);
        else if (flag == "--block")      options.blockSize = wholeArgument (flag, value, 1, 65536);
        else if (flag == "--rate")       options.sampleRate = numberArgument (flag, value, 8000.0, 768000.0);
        else if (flag == "--seconds")
        {
            options.seconds = numberArgument (flag, value, 0.0, 3600.0);

            // numberArgument includes its lower limit, so a length of 0 passes there and has to be
            // refused here.
            if (! (options.seconds > 0.0))
                throw UsageError { "--seconds takes a number more than 0 and up to 3600, not '" + value + "'" };
        }
        else if (flag == "--channels")   options.channels = wholeArgument (flag, value, 1, 2);
        else if (flag == "--set")
        {
            if (! value.containsChar ('='))
                throw UsageError { "--set takes ID=VALUE, not '" + value + "'" };

            options.parameters.push_back (parameterValue (value));
        }
        else if (flag == "--change")
        {
            // "48000:MIX=0.5" splits into "48000" and "MIX=0.5". The '=' is then looked for in the
            // second part only, so one in front of the colon does not count.
            const auto at = value.upToFirstOccurrenceOf (":", false, false);
            const auto assignment = value.fromFirstOccurrenceOf (":", false, false);

            if (! value.containsChar (':') || ! assignment.containsChar ('='))
                throw UsageError { "--change takes SAMPLE:ID=VALUE, not '" + value + "'" };

            // The position is parsed as an int, so the latest is sample 2147483647, about 12.4
            // hours at 48000 Hz. It is stored as int64 to compare directly with the positions in
            // render().
            options.changes.push_back ({ (juce::int64) wholeArgument ("--change's SAMPLE", at, 0, std::numeric_limits<int>::max()),
                                         parameterValue (assignment) });
        }
        else if (flag == "--bits")
        {
            // Compares text, not numbers, so "24.0" is refused and getIntValue below only ever
            // sees one of the three.
            if (! juce::StringArray { "16", "24", "32" }.contains (value.trim()))
                throw UsageError { "--bits takes 16, 24 or 32, not '" + value + "'" };

            options.bits = value.trim().getIntValue();
        }
        else if (flag == "--transport")
        {
            using Mode = tarnwick::TransportSettings::Mode;
            // The lookup is case-sensitive: "Playing" is refused.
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

    // The extension test ignores case, so "OUT.WAV" passes. render() writes WAV whatever the name
    // says, hence the check.
    if (! options.output.hasFileExtension ("wav"))
        throw UsageError { "--out takes a file name ending in .wav (the output is a WAV file), not '" + options.output.getFileName() + "'" };

    // render() replaces the output file at its end, which would overwrite the input.
    if (options.output == options.input)
        throw UsageError { "--out names the input file '" + options.input.getFileName() + "'; the output goes elsewhere" };

    // In the order they come; changes at one sample in the order given.
    std::stable_sort (options.changes.begin(), options.changes.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });
    return options;
}

/** Where the audio comes from: a file read piece by piece, or the built-in loop. */
class Source
{
public:
    // Sets the three public members from whichever source is used. With an input file they come
    // from the file, so --rate, --seconds and --channels then have no effect.
    explicit Source (const Options& options)
    {
        if (options.input == juce::File())
        {
            generated = tarnwick::makeTestSignal (options.sampleRate, options.seconds, options.channels);
            sampleRate = options.sampleRate;
            channels = options.channels;
            // Taken from the buffer rather than worked out from the seconds, so that render()
            // never asks read() for samples beyond it.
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

    // Fills the whole of `chunk` from sample `start`. The caller gives it the source's channel
    // count and keeps start plus its length within `length`, as the copy from the built-in signal
    // does no clipping of its own.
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
    // Null for the built-in signal, which is how read() tells the two sources apart.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> generated;
};

// The caller keeps `lastTenth` between calls, so a tenth is printed once at most: 0.37 gives 3 and
// prints 30%, and 0.39 then prints nothing. The carriage return rewrites the same line.
void reportProgress (double fraction, int& lastTenth)
{
    const int tenth = (int) (fraction * 10.0);

    if (tenth > lastTenth)
    {
        lastTenth = tenth;
        std::cerr << "\rtarnwick-render: " << tenth * 10 << "%" << (tenth == 10 ? "\n" : "") << std::flush;
    }
}

/** The plug-in in the format its path names. */
std::unique_ptr<tarnwick::RenderedPlugin> load (const Options& options, const Source& source, juce::String& error)
{
    if (options.plugin.hasFileExtension ("lv2"))
    {
       #if TARNWICK_HAS_LV2_HOST
        return tarnwick::renderThroughLv2 (options.plugin, source.channels, source.sampleRate, options.blockSize, error);
       #else
        error = "this build of tarnwick-render has no LV2 host (it needs Debian's liblilv-dev)";
        return nullptr;
       #endif
    }

    if (options.plugin.hasFileExtension ("clap"))
    {
       #if TARNWICK_HAS_CLAP_HOST
        return tarnwick::renderThroughClap (options.plugin, source.channels, source.sampleRate, options.blockSize, error);
       #else
        error = "this build of tarnwick-render has no CLAP host (it is built with the CLAP)";
        return nullptr;
       #endif
    }

    // Any other extension, or none, is taken as a VST3.
    return tarnwick::renderThroughVst3 (options.plugin, source.channels, source.sampleRate, options.blockSize, error);
}

// The source is opened first because the plug-in is created with its rate and channel count. The
// preset comes before the single parameters, so that --set changes what the preset left.
int render (const Options& options)
{
    Source source (options);
    juce::String error;
    auto plugin = load (options, source, error);

    if (plugin == nullptr)
        return fail (error, tarnwick::cli::failed);

    if (options.preset.isNotEmpty() && ! plugin->restorePreset (options.preset, error))
        return fail (error, tarnwick::cli::badUsage);

    for (const auto& value : options.parameters)
        if (! plugin->setParameter (value, error))
            return fail (error, tarnwick::cli::failed);

    if (options.bypass)
        plugin->bypass();

    auto nextChange = options.changes.begin();
    const int outputChannels = plugin->outputChannels();

    // The audio goes to a temporary file, so a render that fails part-way leaves an existing
    // output as it was. It is declared before the writer and so destroyed after it: the file is
    // closed before it is deleted.
    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (auto stream = temporary.getFile().createOutputStream())
    {
        juce::WavAudioFormat wav;
        auto* created = wav.createWriterFor (stream.get(), source.sampleRate, (unsigned int) outputChannels,
                                             options.bits, {}, 0);

        // createWriterFor takes over the stream only when it succeeds. On failure `stream` still
        // owns it and frees it, so the release must stay inside this branch.
        if (created != nullptr)
        {
            stream.release(); // the writer owns it now
            writer.reset (created);
        }
    }

    if (writer == nullptr)
        return fail ("cannot write '" + options.output.getFullPathName() + "'", tarnwick::cli::failed);

    tarnwick::HostPlayHead playHead (options.transport, source.sampleRate);
    const bool hasTransport = options.transport.mode != tarnwick::TransportSettings::Mode::none;

    // Whole blocks per chunk, so that the plug-in sees the same blocks as it
    // would in one pass over the file.
    const int chunkLength = options.blockSize * juce::jmax (1, 65536 / options.blockSize);
    const bool showProgress = ! options.quiet && source.length > (juce::int64) (20.0 * source.sampleRate);
    // The plug-in works in place, so the buffer needs the larger of the two channel counts: two
    // for mono in and stereo out. Its length is 65536 with blocks of 512, and 65000 with blocks of
    // 1000.
    juce::AudioBuffer<float> chunk (juce::jmax (source.channels, outputChannels), chunkLength);
    juce::AudioBuffer<float> input (source.channels, chunkLength);
    int lastTenth = 0;

    // An empty source skips the loop and still gives a WAV file, one without samples.
    for (juce::int64 start = 0; start < source.length; start += chunkLength)
    {
        // Only the last chunk can be shorter: 384000 samples in chunks of 65536 make five full
        // ones and one of 56320.
        const int length = (int) juce::jmin ((juce::int64) chunkLength, source.length - start);
        // The last argument keeps the memory already allocated, which suffices because `length`
        // never exceeds chunkLength.
        input.setSize (source.channels, length, false, false, true);
        chunk.setSize (chunk.getNumChannels(), length, false, false, true);
        source.read (input, start);

        for (int c = 0; c < source.channels; ++c)
            chunk.copyFrom (c, 0, input, c, 0, length);

        for (int blockStart = 0; blockStart < length; blockStart += options.blockSize)
        {
            // With blocks of 512, a change at sample 700 waits for the block that starts at 1024,
            // and one at 0 comes before the first block. One later than the last block's start is
            // not applied.
            for (; nextChange != options.changes.end() && nextChange->first <= start + blockStart; ++nextChange)
                plugin->setParameter (nextChange->second, error);

            const int blockLength = juce::jmin (options.blockSize, length - blockStart);
            // Refers to the chunk's memory without copying, so what the plug-in writes lands in
            // `chunk`.
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), chunk.getNumChannels(), blockStart, blockLength);
            // The position is that of the block's first sample, so the play head advances only
            // afterwards.
            plugin->process (block, hasTransport ? playHead.getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>());
            playHead.advance (blockLength);
        }

        // A view of the output channels alone, as `chunk` has more when a stereo input meets a
        // mono output.
        const juce::AudioBuffer<float> output (chunk.getArrayOfWritePointers(), outputChannels, length);

        if (! writer->writeFromAudioSampleBuffer (output, 0, length))
            return fail ("writing '" + options.output.getFullPathName() + "' failed", tarnwick::cli::failed);

        // The last chunk makes the fraction exactly 1, so the line reaches 100% and its line
        // break.
        if (showProgress)
            reportProgress ((double) (start + length) / (double) source.length, lastTenth);
    }

    // Deleting the writer completes the WAV header and closes the file, which must happen before
    // the temporary file is moved.
    writer.reset();
    plugin->release();

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot move the result to '" + options.output.getFullPathName() + "'", tarnwick::cli::failed);

    if (! options.quiet)
        std::cerr << "tarnwick-render: wrote " << options.output.getFullPathName() << " (" << source.length
                  << " samples, " << outputChannels << " channel(s), " << source.sampleRate << " Hz)" << std::endl;

    return tarnwick::cli::done;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool(), args))
        return *answered;

    // Looked for among all the arguments before any are parsed, so it needs no --out.
    if (args.contains ("--list-presets"))
    {
        juce::String listing, error;

        if (! tarnwick::listFactoryPresets (listing, error))
            return fail (error, tarnwick::cli::failed);

        std::cout << listing;
        return tarnwick::cli::done;
    }

    // Declared outside the try block so that JUCE's message system outlives the plug-in in
    // render(), also when an exception unwinds it.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        // Parsing finishes before render() starts, so a bad command line is reported before any
        // audio file or plug-in is opened.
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
