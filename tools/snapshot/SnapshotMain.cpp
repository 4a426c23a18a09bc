// tarnwick-snapshot: draws TARNWICK's window, with the parameters set from the
// command line, into a PNG file with JUCE's software renderer. No display
// is needed.

#include "gui/PluginEditor.h"
#include "PluginHost.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto fail = [] (const juce::String& message)
    {
        std::cerr << "tarnwick-snapshot: error: " << message << std::endl;
        return 2;
    };

    if (args.isEmpty() || args[0].startsWith ("-"))
    {
        std::cerr << "usage: tarnwick-snapshot OUTPUT.png [--set ID=VALUE ...] [--scale S]\n"
                     "  ID=VALUE: " << tarnwick::parameterSettingsHelp() << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TarnwickAudioProcessor processor;
    float scale = 1.0f;

    for (int i = 1; i < args.size(); i += 2)
    {
        const auto value = args[i + 1];

        if (args[i] == "--scale" && value.getFloatValue() >= 0.25f && value.getFloatValue() <= 4.0f)
        {
            scale = value.getFloatValue();
            continue;
        }

        if (args[i] != "--set" || ! value.containsChar ('='))
            return fail ("expected --set ID=VALUE or --scale 0.25..4, not '" + args[i] + " " + value + "'");

        juce::String error;

        if (! tarnwick::setParameterFromText (processor, value.upToFirstOccurrenceOf ("=", false, false).toUpperCase(),
                                              value.fromFirstOccurrenceOf ("=", false, false), error))
            return fail (error);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    editor.reset();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::TemporaryFile temporary (file);
    juce::PNGImageFormat png;
    bool written = false;

    if (auto stream = temporary.getFile().createOutputStream())
        written = png.writeImageToStream (image, *stream);

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot write '" + file.getFullPathName() + "'");

    return 0;
}
