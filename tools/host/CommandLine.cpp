/*
 * Gives the command-line tools their argument list, their help and version answers and their error
 * line. A status from answerHelpOrVersion() means the request has been answered and the tool can
 * exit with it; an empty result means it should carry on.
 */
#include "CommandLine.h"

#include <iostream>

namespace tarnwick::cli
{
juce::StringArray arguments (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

juce::String versionText (const Tool& tool)
{
    return juce::String (tool.name) + " " JucePlugin_VersionString " (" JucePlugin_Name " " JucePlugin_VersionString ", "
           + juce::SystemStats::getJUCEVersion() + ")";
}

std::optional<int> answerHelpOrVersion (const Tool& tool, const juce::StringArray& args)
{
    // Tested first, so help wins when both options are given.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << tool.usage;
        return done;
    }

    if (args.contains ("--version"))
    {
        std::cout << versionText (tool) << std::endl;
        return done;
    }

    return std::nullopt;
}

int fail (const Tool& tool, const juce::String& message, Status status)
{
    std::cerr << tool.name << ": error: " << message << std::endl;
    return status;
}
} // namespace tarnwick::cli
