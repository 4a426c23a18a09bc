// Every command-line tool answers the same way: --help and --version on
// standard output with status 0, a bad command line with status 2, work that
// fails with status 1, each error in one line on standard error.

#include "BuildPaths.h"
#include "ToolHelpers.h"

namespace
{
struct Run
{
    int exitCode;
    juce::String output, error;
};

/** Runs a tool with its standard output and error kept apart. */
Run runApart (const juce::String& program, const juce::StringArray& arguments, const juce::File& scratch)
{
    // The shell's redirection empties this file at the start of each run, so its text is read into
    // the result before the next run can replace it.
    const auto errorFile = scratch.getChildFile ("stderr.txt");
    // The first word after the script becomes $0, the rest "$@": for --help the shell runs the
    // program with that one argument. The quotes keep arguments with spaces whole, and exec puts
    // the tool in the shell's place, so the exit status is the tool's own.
    juce::StringArray command { "sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERRORS\"", program };
    command.addArray (arguments);

    juce::ChildProcess process;
    // Set before the start, because the child takes its environment from this process. Passing the
    // path as a variable spares quoting it inside the script.
    setenv ("ERRORS", errorFile.getFullPathName().toRawUTF8(), 1);
    EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut)) << program;
    // Read to its end before the wait: a tool that filled the pipe with no one reading would block
    // and never finish.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output, errorFile.loadFileAsString() };
}

struct ToolCase
{
    const char* name;
    // Empty when the tool isn't part of this build; the tests then pass over it.
    juce::String path;
    juce::StringArray failingRun; // well formed, but its work cannot be done
};

class CommandLine : public tarnwick::test::InScratchFolder
{
protected:
    // A path in a folder that doesn't exist. The name itself is well formed, so the tool gets past
    // its command line and fails at the work, with status 1 rather than 2.
    juce::String unwritable (const char* file) const { return directory.getChildFile ("no-such-folder").getChildFile (file).getFullPathName(); }

    std::vector<ToolCase> tools() const
    {
        return {
            { "tarnwick-render", tarnwick::build::renderTool, { "--quiet", "--seconds", "1", "--out", unwritable ("out.wav") } },
            { "tarnwick-signal", tarnwick::build::signalTool, { unwritable ("out.wav"), "1" } },
            { "tarnwick-snapshot", tarnwick::build::snapshotTool, { unwritable ("out.png") } },
            { "tarnwick-presets", tarnwick::build::presetsTool, { directory.getChildFile ("missing.json").getFullPathName() } },
            // The program fails where it cannot open its window: without a display.
            { "tarnwick", tarnwick::build::standaloneProgram, {} },
        };
    }
};

TEST_F (CommandLine, EveryToolSharesOneGrammarAndItsExitStatuses)
{
    for (const auto& tool : tools())
    {
        SCOPED_TRACE (tool.name);

        if (tool.path.isEmpty())
        {
            std::cout << "[   INFO   ] " << tool.name << " is not built in this configuration\n";
            continue;
        }

        const auto help = runApart (tool.path, { "--help" }, directory);
        EXPECT_EQ (help.exitCode, 0);
        // The space after the name matters, as "tarnwick" is also the beginning of the other
        // tools' names.
        EXPECT_TRUE (help.output.startsWith (juce::String ("usage: ") + tool.name + " ")) << help.output;
        EXPECT_TRUE (help.output.contains ("--version")) << help.output;
        EXPECT_TRUE (help.error.isEmpty()) << help.error;

        const auto version = runApart (tool.path, { "--version" }, directory);
        EXPECT_EQ (version.exitCode, 0);
        EXPECT_TRUE (version.output.startsWith (juce::String (tool.name) + " " TARNWICK_PROJECT_VERSION " (TARNWICK " TARNWICK_PROJECT_VERSION ", JUCE v"))
            << version.output;
        EXPECT_EQ (juce::StringArray::fromLines (version.output.trim()).size(), 1) << version.output;

        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        // Taken away so that the windowed program can't open its window. The bad option is tried
        // without a display too: status 2 there shows that the command line is judged before a
        // window is opened.
        unsetenv ("DISPLAY");
        const auto unknown = runApart (tool.path, { "--no-such-option", "x" }, directory);
        EXPECT_EQ (unknown.exitCode, 2);
        EXPECT_TRUE (unknown.output.isEmpty()) << unknown.output;
        const auto failing = runApart (tool.path, tool.failingRun, directory);
        EXPECT_EQ (failing.exitCode, 1) << failing.error;

        // Put back before the next tool, whose --help and --version run in the usual environment.
        // Nothing is restored if there was no display to begin with.
        if (display.isNotEmpty())
            setenv ("DISPLAY", display.toRawUTF8(), 1);

        for (const auto& run : { unknown, failing })
        {
            EXPECT_TRUE (run.error.startsWith (juce::String (tool.name) + ": error: ")) << run.error;
            // Trimmed first, so the line break that ends the message isn't counted as a second
            // line.
            EXPECT_EQ (juce::StringArray::fromLines (run.error.trim()).size(), 1) << run.error;
        }
    }
}
// What a tool cannot do it refuses, with status 2 and one line naming the
// option, what it takes (the real range or the choices) and what it got;
// output names of another format and an output that would overwrite the
// input are refused before any work.
TEST_F (CommandLine, ToolsRefuseWhatTheyCannotDoAndSayWhatTheyTake)
{
    // A real file of one second, so that the case naming it as both input and output is refused
    // for that reason and not because the input is missing.
    const auto input = directory.getChildFile ("in.wav");
    ASSERT_EQ (runApart (tarnwick::build::signalTool, { input.getFullPathName(), "1" }, directory).exitCode, 0);
    const auto out = directory.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::String tool;
        juce::StringArray arguments;
        const char* says;
    };

    // The numbers sit at or beside the limits: 0 is just below the smallest block of 1, and for
    // seconds it is the excluded end of the range. 20 bits lies between two depths that are taken,
    // so it shows that the choices are a list and not a range.
    const Case cases[] {
        { tarnwick::build::renderTool, { "--bits", "8", "--out", out }, "--bits takes 16, 24 or 32, not '8'" },
        { tarnwick::build::renderTool, { "--bits", "20", "--out", out }, "--bits takes 16, 24 or 32, not '20'" },
        { tarnwick::build::renderTool, { "--change", "abc:RUIN=1", "--out", out },
          "--change's SAMPLE takes a whole number from 0 to 2147483647, not 'abc'" },
        { tarnwick::build::renderTool, { "--block", "0", "--out", out }, "--block takes a whole number from 1 to 65536, not '0'" },
        { tarnwick::build::renderTool, { "--seconds", "0", "--out", out }, "--seconds takes a number more than 0 and up to 3600, not '0'" },
        { tarnwick::build::renderTool, { "--out", directory.getChildFile ("out.mp3").getFullPathName() },
          "--out takes a file name ending in .wav (the output is a WAV file), not 'out.mp3'" },
        { tarnwick::build::renderTool, { "--in", input.getFullPathName(), "--out", input.getFullPathName() },
          "--out names the input file 'in.wav'" },
        { tarnwick::build::signalTool, { out, "0" }, "SECONDS must be more than 0 and up to 3600" },
        { tarnwick::build::signalTool, { directory.getChildFile ("out.mp3").getFullPathName(), "1" },
          "OUTPUT takes a file name ending in .wav (the output is a WAV file), not 'out.mp3'" },
        { tarnwick::build::snapshotTool, { directory.getChildFile ("out.jpg").getFullPathName() },
          "OUTPUT takes a file name ending in .png (the output is a PNG picture)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ").toStdString());

        if (c.tool.isEmpty())
            continue;

        const auto run = runApart (c.tool, c.arguments, directory);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.error.contains (c.says)) << run.error;
        EXPECT_EQ (juce::StringArray::fromLines (run.error.trim()).size(), 1) << run.error;
    }

    // An output opened before the check would have cut the input down to nothing or a bare header.
    // A second of audio is well over 1000 bytes, so the size alone tells.
    EXPECT_GT (input.getSize(), 1000) << "the input is left as it was";
    EXPECT_FALSE (directory.getChildFile ("out.mp3").exists());
}
} // namespace
