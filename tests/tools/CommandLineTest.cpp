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
    const auto errorFile = scratch.getChildFile ("stderr.txt");
    // The shell takes the program as $0 and the arguments as "$@", so spaces in them need no
    // escaping. Because of exec the tool replaces the shell, and the exit code read below is the
    // tool's own.
    juce::StringArray command { "sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERRORS\"", program };
    command.addArray (arguments);

    juce::ChildProcess process;
    // Must be set before the start, since the child process takes its environment from this one.
    setenv ("ERRORS", errorFile.getFullPathName().toRawUTF8(), 1);
    EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut)) << program;
    // Reads to the end of the output before waiting. The other way round, a tool that filled the
    // pipe would block and the wait would run out.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // The redirection empties the file at the start of each run, so errors from an earlier run
    // cannot appear here.
    return { (int) process.getExitCode(), output, errorFile.loadFileAsString() };
}

// An empty path means that the tool was not built; the test then skips it with a note.
struct ToolCase
{
    const char* name;
    juce::String path;
    juce::StringArray failingRun; // well formed, but its work cannot be done
};

class CommandLine : public tarnwick::test::InScratchFolder
{
protected:
    // The parent folder is not there, so opening the file for writing fails whatever rights the
    // user has.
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
        EXPECT_TRUE (help.output.startsWith (juce::String ("usage: ") + tool.name + " ")) << help.output;
        EXPECT_TRUE (help.output.contains ("--version")) << help.output;
        EXPECT_TRUE (help.error.isEmpty()) << help.error;

        const auto version = runApart (tool.path, { "--version" }, directory);
        EXPECT_EQ (version.exitCode, 0);
        EXPECT_TRUE (version.output.startsWith (juce::String (tool.name) + " " TARNWICK_PROJECT_VERSION " (TARNWICK " TARNWICK_PROJECT_VERSION ", JUCE v"))
            << version.output;
        EXPECT_EQ (juce::StringArray::fromLines (version.output.trim()).size(), 1) << version.output;

        // Without DISPLAY the windowed program has no display to open, which is its failing run.
        // The unknown option runs under the same condition and must still give 2, so the command
        // line is judged before the window.
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        unsetenv ("DISPLAY");
        const auto unknown = runApart (tool.path, { "--no-such-option", "x" }, directory);
        EXPECT_EQ (unknown.exitCode, 2);
        EXPECT_TRUE (unknown.output.isEmpty()) << unknown.output;
        const auto failing = runApart (tool.path, tool.failingRun, directory);
        EXPECT_EQ (failing.exitCode, 1) << failing.error;

        // Puts the variable back for the next tool. The checks in between are EXPECTs, which do
        // not leave the function, so a failed one cannot skip this.
        if (display.isNotEmpty())
            setenv ("DISPLAY", display.toRawUTF8(), 1);

        for (const auto& run : { unknown, failing })
        {
            EXPECT_TRUE (run.error.startsWith (juce::String (tool.name) + ": error: ")) << run.error;
            // trim removes the final line break, so a one-line message counts as 1.
            EXPECT_EQ (juce::StringArray::fromLines (run.error.trim()).size(), 1) << run.error;
        }
    }
}
} // namespace
