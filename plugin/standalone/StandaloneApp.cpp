// The standalone program: the plug-in in its own window, playing through an
// audio device of its own. It is JUCE's standalone window with two additions:
// without a desktop to open the window on it says so and ends, instead of
// crashing; without an audio device it stays open and says why it is silent.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
/** Why no audio device is open: which device types were tried and what they
    found. Empty while a device is open. */
juce::String whyNoAudioDevice (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return {};

    juce::StringArray found;

    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        found.add (type->getTypeName() + ": " + (names.isEmpty() ? juce::String ("no output devices")
                                                                  : names.joinIntoString (", ") + " (could not be opened)"));
    }

    return "no audio device could be opened (" + (found.isEmpty() ? juce::String ("no audio system found")
                                                                   : found.joinIntoString ("; "))
           + "); the window stays open without sound: choose a device under Options > Audio/MIDI Settings";
}

class TarnwickStandaloneApp : public juce::JUCEApplication
{
public:
    TarnwickStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The desktop's display list is empty when the X server cannot be
        // reached; creating a window then would take the program down.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "tarnwick: cannot open a window: no X display could be reached (DISPLAY is \""
                      << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\")" << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false);
        window->setVisible (true);

        if (const auto reason = whyNoAudioDevice (window->getDeviceManager()); reason.isNotEmpty())
            std::cerr << "tarnwick: " << reason << std::endl;
    }

    void shutdown() override
    {
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        quit();
    }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TarnwickStandaloneApp();
}
