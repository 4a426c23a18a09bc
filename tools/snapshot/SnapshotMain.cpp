// tarnwick-snapshot: draws TARNWICK's window, with the parameters set from the
// command line, into a PNG file with JUCE's software renderer. No display
// is needed.

#include "FactoryPresets.h"
#include "gui/PluginEditor.h"
#include "PluginHost.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "tarnwick-snapshot: error: " << message << std::endl;
    return 2;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temporary (file);
    juce::PNGImageFormat png;
    bool written = false;

    if (auto stream = temporary.getFile().createOutputStream())
        written = png.writeImageToStream (image, *stream);

    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--list-presets"))
    {
        juce::String listing, error;

        if (! tarnwick::listFactoryPresets (listing, error))
            return fail (error);

        std::cout << listing;
        return 0;
    }

    if (args.isEmpty() || args[0].startsWith ("-") || args.size() % 2 != 1)
    {
        std::cerr << "usage: tarnwick-snapshot OUTPUT.png [--preset NAME] [--set ID=VALUE ...] [--scale S]\n"
                     "       tarnwick-snapshot --list-presets\n"
                     "  NAME: a factory preset or a .vstpreset file; --set then changes single parameters\n"
                     "  ID=VALUE: " << tarnwick::parameterSettingsHelp() << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TarnwickAudioProcessor processor;
    juce::StringArray settings;
    float scale = 1.0f;

    for (int i = 1; i < args.size(); i += 2)
    {
        const auto value = args[i + 1];
        juce::String error;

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

        if (! tarnwick::setParameterFromText (processor, setting.upToFirstOccurrenceOf ("=", false, false).toUpperCase(),
                                              setting.fromFirstOccurrenceOf ("=", false, false), error))
            return fail (error);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    editor.reset();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    if (! writePng (image, file))
        return fail ("cannot write '" + file.getFullPathName() + "'");

    return 0;
}
