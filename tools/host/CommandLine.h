#pragma once

// What every command-line tool of the project answers the same way: --help
// on standard output, --version, errors in one line on standard error, and
// the exit statuses 0 (done), 1 (failed) and 2 (bad usage).

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick::cli
{
enum Status
{
    done = 0,
    failed = 1,
    badUsage = 2
};

struct Tool
{
    const char* name;
    juce::String usage; // printed by --help, ends with a line break
};

/** The arguments after the program's name, read as UTF-8. */
juce::StringArray arguments (int argc, char* argv[]);

/** The status for --help or --version anywhere among the arguments, after
    printing the usage or the version on standard output; nothing otherwise. */
std::optional<int> answerHelpOrVersion (const Tool&, const juce::StringArray& args);

/** "TOOL: error: MESSAGE", one line on standard error. Returns the status. */
int fail (const Tool&, const juce::String& message, Status);

/** "TOOL VERSION (TARNWICK VERSION, JUCE VERSION)". */
juce::String versionText (const Tool&);
} // namespace tarnwick::cli
