// tarnwick-bench: what TARNWICK costs per stereo sample frame at 48 kHz, for the
// whole chain and for each stage alone, next to a stock JUCE state-variable
// filter over the same buffer. The ratios to the stock filter are the figures
// to compare across machines and runs.

#include "BuildPaths.h"
#include "CommandLine.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "TestSignal.h"

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else // without valgrind, the rows of instruction counts stay empty
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <array>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int framesPerPass = 1 << 16;
constexpr int passes = 15;

using Clock = std::chrono::steady_clock;
using BlockFunction = std::function<void (juce::AudioBuffer<float>&)>;

const juce::AudioBuffer<float>& input()
{
    static const auto signal = tarnwick::makeTestSignal (sampleRate, framesPerPass / sampleRate, 2);
    return signal;
}

/** Nanoseconds per frame of one pass over the input, cut into blocks and run
    through `process` block by block. */
double timeOnePass (int blockSize, const BlockFunction& process)
{
    static juce::AudioBuffer<float> work (2, framesPerPass);
    work.makeCopyOf (input(), true);
    const auto start = Clock::now();

    for (int i = 0; i < framesPerPass; i += blockSize)
    {
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, i, juce::jmin (blockSize, framesPerPass - i));
        process (block);
    }

    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    return elapsed.count() / framesPerPass;
}

std::unique_ptr<TarnwickAudioProcessor> preparedProcessor (int blockSize, float ruin, int vibe, bool freeze)
{
    auto processor = std::make_unique<TarnwickAudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (const tarnwick::parameters::Definition& definition, float value)
    {
        auto* parameter = processor->apvts.getParameter (definition.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    set (tarnwick::parameters::ruin, ruin);
    set (tarnwick::parameters::vibe, (float) vibe);
    set (tarnwick::parameters::freeze, freeze ? 1.0f : 0.0f);
    return processor;
}

struct Row
{
    juce::String name;
    std::function<BlockFunction (int blockSize)> make;
};

const auto& vibeNames = tarnwick::parameters::characterNames;

/** JUCE's state-variable filter as it comes: a 20 kHz stereo low-pass. */
std::shared_ptr<juce::dsp::StateVariableTPTFilter<float>> stockFilter (int blockSize)
{
    auto filter = std::make_shared<juce::dsp::StateVariableTPTFilter<float>>();
    filter->prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    filter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter->setCutoffFrequency (20000.0f);
    return filter;
}

/** Makes a stage prepared with the given arguments, whatever the block size. */
template <typename Stage, typename... Arguments>
auto prepared (Arguments... arguments)
{
    return [=] (int)
    {
        auto instance = std::make_shared<Stage>();
        instance->prepare (arguments...);
        return instance;
    };
}

std::vector<Row> rows()
{
    std::vector<Row> list;

    list.push_back ({ "stock filter (unit)", [] (int blockSize)
    {
        auto filter = stockFilter (blockSize);

        return BlockFunction ([filter] (juce::AudioBuffer<float>& block)
        {
            juce::dsp::AudioBlock<float> audio (block);
            filter->process (juce::dsp::ProcessContextReplacing<float> (audio));
        });
    } });

    list.push_back ({ "stock filter, channels together", [] (int blockSize)
    {
        auto filter = stockFilter (blockSize);

        return BlockFunction ([filter] (juce::AudioBuffer<float>& block)
        {
            auto* left = block.getWritePointer (0);
            auto* right = block.getWritePointer (1);

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                left[i] = filter->processSample (0, left[i]);
                right[i] = filter->processSample (1, right[i]);
            }
        });
    } });

    const auto chain = [] (float ruin, int vibe, bool freeze)
    {
        return [=] (int blockSize)
        {
            std::shared_ptr<TarnwickAudioProcessor> processor = preparedProcessor (blockSize, ruin, vibe, freeze);
            return BlockFunction ([processor] (juce::AudioBuffer<float>& block)
            {
                juce::MidiBuffer midi;
                processor->processBlock (block, midi);
            });
        };
    };

    for (float ruin : { 0.0f, 0.05f, 0.5f, 1.0f })
        for (int vibe : { 0, 1, 2 })
            list.push_back ({ "chain RUIN " + juce::String (ruin, 2) + " " + vibeNames[(size_t) vibe], chain (ruin, vibe, false) });

    for (float ruin : { 0.5f, 1.0f })
        list.push_back ({ "chain RUIN " + juce::String (ruin, 2) + " Tape, frozen", chain (ruin, 0, true) });

    // The built VST3 as a host runs it, through JUCE's VST3 hosting: the
    // plug-in's wrapper, its parameter changes and its buses included.
    const juce::File bundle (tarnwick::build::vst3Bundle);

    if (bundle.exists())
    {
        for (const char* ruin : { "0.00", "0.05", "0.50", "1.00" })
        {
            list.push_back ({ juce::String ("built VST3, RUIN ") + ruin + " Tape", [=] (int blockSize)
            {
                juce::String error;
                std::shared_ptr<juce::AudioPluginInstance> plugin = tarnwick::loadVst3 (bundle, 2, sampleRate, blockSize, error);

                if (plugin == nullptr || ! tarnwick::setParameterFromText (*plugin, tarnwick::parameters::ruin.id, ruin, error))
                {
                    std::fprintf (stderr, "tarnwick-bench: %s\n", error.toRawUTF8());
                    std::exit (1);
                }

                return BlockFunction ([plugin] (juce::AudioBuffer<float>& block)
                {
                    juce::MidiBuffer midi;
                    plugin->processBlock (block, midi);
                });
            } });
        }
    }

    // Each stage alone, prepared as the processor prepares it. Stages that
    // keep state live as long as the block function that runs them.
    const auto stage = [] (auto makeStage, auto run)
    {
        return [=] (int blockSize)
        {
            std::shared_ptr instance = makeStage (blockSize);
            return BlockFunction ([instance, run] (juce::AudioBuffer<float>& block) { run (*instance, block); });
        };
    };

    const auto outputStage = [] (int blockSize)
    {
        auto output = std::make_shared<tarnwick::OutputStage>();
        output->prepare (2, blockSize);
        // A silent dry copy of the block's size: fresh memory could hold
        // anything, denormals included, and slow the mix down.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        output->keepDry (silence);
        return output;
    };

    const auto repeater = prepared<tarnwick::SliceRepeater> (sampleRate, 2);
    const auto degrader = prepared<tarnwick::Degrader> (2);
    const auto toneFilter = prepared<tarnwick::ToneFilter> (sampleRate, 2);

    list.push_back ({ "harness alone (empty block)", [] (int) { return BlockFunction ([] (juce::AudioBuffer<float>&) {}); } });
    list.push_back ({ "stage dry copy", stage (outputStage, [] (auto& s, auto& b) { s.keepDry (b); }) });

    for (float ruin : { 0.5f, 1.0f })
        for (bool freeze : { false, true })
            list.push_back ({ "stage repeater RUIN " + juce::String (ruin, 2) + (freeze ? ", frozen" : ""),
                              stage (repeater, [=] (auto& s, auto& b) { s.process (b, ruin, freeze, {}); }) });

    for (float ruin : { 0.05f, 0.5f, 1.0f })
        for (int vibe : { 0, 1, 2 })
            list.push_back ({ "stage degrader RUIN " + juce::String (ruin, 2) + " " + vibeNames[(size_t) vibe],
                              stage (degrader, [=] (auto& s, auto& b) { s.process (b, ruin, vibe); }) });

    list.push_back ({ "stage tone filter", stage (toneFilter, [] (auto& s, auto& b) { s.process (b, 0.5f); }) });
    list.push_back ({ "stage width, mix, clipper", stage (outputStage, [] (auto& s, auto& b) { s.process (b, 1.2f, 0.7f); }) });

    return list;
}
} // namespace

/** The chain's figures against the targets: its cost at 512-sample blocks as
    a ratio to the stock filter, and the cost per frame at 64 samples as a
    ratio to that at 512, each the largest over the chain rows it covers. The
    16-sample ratio is printed beside them, without a target. */
void printTargets (const std::map<juce::String, std::array<double, 3>>& measured, double stockAt512)
{
    struct Target
    {
        const char* what;
        std::function<bool (const juce::String&)> covers;
        std::function<double (const std::array<double, 3>&)> figure;
        double atMost; // 0: none
    };

    const auto chain = [] (const juce::String& name) { return name.startsWith ("chain"); };
    const auto ofStock = [stockAt512] (const std::array<double, 3>& ns) { return ns[2] / stockAt512; };

    const Target targets[] {
        { "every setting x stock", chain, ofStock, 1.0 },
        { "RUIN 0.5 and 1 x stock", [] (const juce::String& n) { return n.startsWith ("chain RUIN 0.50") || n.startsWith ("chain RUIN 1.00"); }, ofStock, 0.70 },
        { "RUIN 0 x stock", [] (const juce::String& n) { return n.startsWith ("chain RUIN 0.00"); }, ofStock, 0.75 },
        { "per frame, 64 vs 512 samples", chain, [] (const std::array<double, 3>& ns) { return ns[1] / ns[2]; }, 1.10 },
        { "per frame, 16 vs 512 samples", chain, [] (const std::array<double, 3>& ns) { return ns[0] / ns[2]; }, 0.0 },
    };

    std::printf ("\nTargets (512-sample blocks unless said; the largest over the chain rows):\n");

    for (const auto& target : targets)
    {
        double largest = 0.0;
        juce::String worst;

        for (const auto& [name, ns] : measured)
        {
            if (target.covers (name) && target.figure (ns) > largest)
            {
                largest = target.figure (ns);
                worst = name;
            }
        }

        const juce::String verdict = target.atMost > 0.0 ? juce::String::formatted ("at most %.2f: %s", target.atMost, largest <= target.atMost ? "met" : "NOT met")
                                                         : juce::String ("no target");
        std::printf ("  %-30s %6.3f  (%s; %s)\n", target.what, largest, verdict.toRawUTF8(), worst.toRawUTF8());
    }
}

/** Runs the whole chain over the input at one RUIN (Tape), with callgrind's
    instrumentation on only while the blocks are processed. */
int countInstructions (float ruin, int blockSize)
{
    auto processor = preparedProcessor (blockSize, ruin, 0, false);
    juce::AudioBuffer<float> work;
    work.makeCopyOf (input(), true);
    juce::MidiBuffer midi;

    CALLGRIND_START_INSTRUMENTATION;

    for (int i = 0; i < framesPerPass; i += blockSize)
    {
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, i, blockSize);
        processor->processBlock (block, midi);
    }

    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

/** Instructions per frame of the whole chain, counted by callgrind in a child
    run of this program; 0 when valgrind is not there. */
double instructionsPerFrame (float ruin, int blockSize)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto output = juce::File::createTempFile ("callgrind");
    juce::ChildProcess child;

    if (! child.start (juce::StringArray { "valgrind", "--tool=callgrind", "--instr-atstart=no",
                                           "--callgrind-out-file=" + output.getFullPathName(),
                                           self.getFullPathName(), "--count-instructions", juce::String (ruin),
                                           juce::String (blockSize) }))
        return 0.0;

    child.readAllProcessOutput();
    double total = 0.0;

    for (const auto& line : juce::StringArray::fromLines (output.loadFileAsString()))
        if (line.startsWith ("totals:"))
            total = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

    output.deleteFile();
    return total / framesPerPass;
}

int main (int argc, char* argv[])
{
    const tarnwick::cli::Tool tool { "tarnwick-bench",
                                     "usage: tarnwick-bench [--only TEXT]\n"
                                     "       tarnwick-bench --help | --version\n\n"
                                     "Prints what the chain and each stage cost per frame; --only TEXT keeps\n"
                                     "the rows whose names hold TEXT, next to the stock filter.\n" };
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool, args))
        return *answered;

    juce::ScopedJuceInitialiser_GUI juce;

    // The benchmark runs itself under callgrind to count instructions.
    if (args.size() == 3 && args[0] == "--count-instructions")
        return countInstructions (args[1].getFloatValue(), args[2].getIntValue());

    if (! args.isEmpty() && ! (args.size() == 2 && args[0] == "--only"))
        return tarnwick::cli::fail (tool, "expected no option or --only TEXT", tarnwick::cli::badUsage);

    const juce::String only = args[1];
    const int blockSizes[] { 16, 64, 512 };

    std::printf ("TARNWICK cost per stereo frame at 48 kHz (best of %d passes of %d frames)\n", passes, framesPerPass);
    std::printf ("%-34s", "");
    for (int blockSize : blockSizes)
        std::printf ("   %4d: ns/frame  x stock", blockSize);
    std::printf ("\n");

    double unit[3] {};
    std::map<juce::String, std::array<double, 3>> measured;

    for (const auto& row : rows())
    {
        if (only.isNotEmpty() && measured.size() > 0 && ! row.name.contains (only))
            continue;

        std::printf ("%-34s", row.name.toRawUTF8());

        // The block sizes take turns, pass by pass, so that a slow spell of
        // the machine weighs on all three alike; the best pass counts.
        BlockFunction process[3];
        std::array<double, 3> best { 1e30, 1e30, 1e30 };

        for (int b = 0; b < 3; ++b)
            process[b] = row.make (blockSizes[b]);

        for (int pass = 0; pass < passes; ++pass)
            for (int b = 0; b < 3; ++b)
                best[(size_t) b] = juce::jmin (best[(size_t) b], timeOnePass (blockSizes[b], process[b]));

        for (int b = 0; b < 3; ++b)
        {
            if (! (unit[b] > 0.0))
                unit[b] = best[(size_t) b];

            std::printf ("   %14.2f  %7.3f", best[(size_t) b], best[(size_t) b] / unit[b]);
        }

        measured[row.name] = best;

        std::printf ("\n");
        std::fflush (stdout);
    }

    if (only.isNotEmpty())
        return 0;

    printTargets (measured, unit[2]);

    std::printf ("\nInstructions per stereo frame, whole chain, Tape (callgrind):\n%-10s", "");
    for (int blockSize : blockSizes)
        std::printf ("   %4d", blockSize);
    std::printf ("\n");

    for (float ruin : { 0.0f, 0.5f, 1.0f })
    {
        std::printf ("  RUIN %.1f", ruin);

        for (int blockSize : blockSizes)
        {
            const double count = instructionsPerFrame (ruin, blockSize);

            if (count > 0.0)
                std::printf (" %6.1f", count);
            else
                std::printf ("  (no valgrind)");
        }

        std::printf ("\n");
    }

    return 0;
}
