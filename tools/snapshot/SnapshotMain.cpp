// tarnwick-snapshot: draws TARNWICK's window, with the parameters set from the
// command line, into a PNG file with JUCE's software renderer. No display
// is needed.

#include "CommandLine.h"
#include "PresetFiles.h"
#include "gui/PluginEditor.h"
#include "PluginHost.h"

#include <iostream>

namespace
{
// Built on each call instead of held in a constant, because the text takes in
// parameterSettingsHelp(), which therefore doesn't run during static initialisation.
tarnwick::cli::Tool tool()
{
    return { "tarnwick-snapshot",
             "usage: tarnwick-snapshot OUTPUT.png [--preset NAME] [--set ID=VALUE ...] [--scale S]\n"
             "       tarnwick-snapshot --list-presets | --help | --version\n\n"
             "Draws TARNWICK's window into a PNG file; no display is needed.\n\n"
             "  --preset NAME    a factory preset (any letter case) or a .vstpreset file;\n"
             "                   --set then changes single parameters\n"
             "  --set ID=VALUE   set a parameter; repeat for several\n"
             "  --scale S        draw at S times the window's size, 0.25 to 4 (default 1)\n"
             "  --list-presets   list the factory presets and stop\n\n"
             "Parameter values: " + tarnwick::parameterSettingsHelp() + "\n" };
}

// The default status suits a bad command line; callers pass cli::failed when the arguments were
// fine but the work itself went wrong.
int fail (const juce::String& message, tarnwick::cli::Status status = tarnwick::cli::badUsage)
{
    return tarnwick::cli::fail (tool(), message, status);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The picture goes to a temporary file first and replaces the target only after the encoder
    // reports success, so a failed write leaves an existing picture as it was.
    juce::TemporaryFile temporary (file);
    juce::PNGImageFormat png;
    bool written = false;

    // The stream lives only inside this if, so it is flushed and closed before the temporary file
    // is moved over the target.
    if (auto stream = temporary.getFile().createOutputStream())
        written = png.writeImageToStream (image, *stream);

    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwick::cli::arguments (argc, argv);

    if (const auto answered = tarnwick::cli::answerHelpOrVersion (tool(), args))
        return *answered;

    // Listing wins wherever the option stands, and any other arguments are then ignored.
    if (args.contains ("--list-presets"))
    {
        juce::String listing, error;

        if (! tarnwick::listFactoryPresets (listing, error))
            return fail (error, tarnwick::cli::failed);

        std::cout << listing;
        return tarnwick::cli::done;
    }

    // The output name plus whole pairs makes an odd count: "out.png --scale 2" is 3. The loop
    // below relies on this when it reads args[i + 1].
    if (args.isEmpty() || args[0].startsWith ("-") || args.size() % 2 != 1)
        return fail (args.isEmpty() ? "no output file given" : "expected OUTPUT.png first, then pairs of option and value");

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).hasFileExtension ("png"))
        return fail ("OUTPUT takes a file name ending in .png (the output is a PNG picture), not '" + args[0] + "'");

    // Declared before the processor and editor so that JUCE's GUI support is up first and shut
    // down last.
    juce::ScopedJuceInitialiser_GUI juce;
    TarnwickAudioProcessor processor;
    // Settings are collected here and applied after the loop, so --set overrides --preset
    // whichever comes first on the command line.
    juce::StringArray settings;
    float scale = 1.0f;

    for (int i = 1; i < args.size(); i += 2)
    {
        const auto value = args[i + 1];
        juce::String error;

        // Text that isn't a number reads as 0, so it fails the range test like any out-of-range
        // scale and ends in the last branch's message.
        if (args[i] == "--scale" && value.getFloatValue() >= 0.25f && value.getFloatValue() <= 4.0f)
        {
            scale = value.getFloatValue();
        }
        else if (args[i] == "--preset")
        {
            tarnwick::VstPreset preset;

            if (! tarnwick::loadPreset (value, preset, error))
                return fail (error);

            // The processor reads its own state from the front of the
            // component state and leaves the wrapper's part behind it alone.
            processor.setStateInformation (preset.componentState.getData(), (int) preset.componentState.getSize());
        }
        else if (args[i] == "--set" && value.containsChar ('='))
        {
            settings.add (value);
        }
        else
        {
            return fail ("expected --preset NAME, --set ID=VALUE or --scale 0.25..4, not '" + args[i] + " " + value + "'");
        }
    }

    for (const auto& setting : settings)
    {
        juce::String error;

        // Only the first "=" splits the setting, and only the ID is put in upper case: "mix=a=b"
        // becomes ID "MIX" with value "a=b".
        if (! tarnwick::setParameterFromText (processor, setting.upToFirstOccurrenceOf ("=", false, false).toUpperCase(),
                                              setting.fromFirstOccurrenceOf ("=", false, false), error))
            return fail (error);
    }

    // Created once the preset and settings are in the processor, so the window starts from the
    // final values.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // The scale multiplies both sides of the image: an 800 by 600 window at 2 gives 1600 by 1200
    // pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    // An editor must go before its processor; the image holds its own pixels and stays usable.
    editor.reset();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    if (! writePng (image, file))
        return fail ("cannot write '" + file.getFullPathName() + "'", tarnwick::cli::failed);

    return tarnwick::cli::done;
}
