// The standalone program: the plug-in in its own window, playing through an
// audio device of its own (see StandaloneWindow). Without a desktop to open
// the window on it says so and ends, instead of crashing; without an audio
// device it stays open and says why it is silent.

#include "StandaloneWindow.h"

#include <iostream>

namespace
{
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

        window = std::make_unique<StandaloneWindow> (getApplicationName(), *settings.getUserSettings());
        window->setVisible (true);

        if (const auto reason = window->whyNoAudioDevice(); reason.isNotEmpty())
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
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TarnwickStandaloneApp();
}
