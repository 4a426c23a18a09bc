// The standalone program: the plug-in in its own window, playing through an
// audio device of its own (see StandaloneWindow). Without a desktop to open
// the window on it says so and ends, instead of crashing; without an audio
// device it stays open and says why it is silent.

#include "StandaloneWindow.h"

#include <dlfcn.h>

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

    void initialise (const juce::String& commandLine) override
    {
        if (answeredOnTheConsole (juce::StringArray::fromTokens (commandLine, true)))
            return;

        // The desktop's display list is empty when the X server cannot be
        // reached; creating a window then would take the program down.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "tarnwick: error: cannot open a window: no X display could be reached (DISPLAY is \""
                      << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\")" << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        followGdkScale();
        quietenJack();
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
    /** --help and --version are answered as the command-line tools answer
        them, without a window; anything else on the command line is an
        error. */
    bool answeredOnTheConsole (const juce::StringArray& arguments)
    {
        if (arguments.isEmpty())
            return false;

        if (arguments.contains ("--help") || arguments.contains ("-h"))
            std::cout << "usage: tarnwick [--help | --version]\n\n"
                         "TARNWICK in a window of its own, on the computer's audio input and output\n"
                         "(through JACK where a JACK server runs, else ALSA). Its audio settings,\n"
                         "tempo and last state are kept in ~/.config/TARNWICK.settings.\n";
        else if (arguments.contains ("--version"))
            std::cout << "tarnwick " JucePlugin_VersionString " (" JucePlugin_Name " " JucePlugin_VersionString ", "
                      << juce::SystemStats::getJUCEVersion() << ")" << std::endl;
        else
        {
            std::cerr << "tarnwick: error: unknown argument '" << arguments[0] << "' (tarnwick --help)" << std::endl;
            setApplicationReturnValue (2);
        }

        quit();
        return true;
    }

    /** A desktop that asks X programs for a scale through GDK_SCALE (as
        GTK's do) without the framework seeing it (it reads the display's
        own settings): the window is drawn at that scale. */
    static void followGdkScale()
    {
        const auto requested = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}).trim();
        auto& desktop = juce::Desktop::getInstance();

        if (requested.containsOnly ("0123456789") && requested.getIntValue() >= 2 && requested.getIntValue() <= 4
            && juce::approximatelyEqual (desktop.getDisplays().getPrimaryDisplay()->scale, 1.0))
            desktop.setGlobalScaleFactor ((float) requested.getIntValue());
    }

    /** libjack reports on standard error, several lines each time, that no
        server runs whenever the framework looks for one; that tells a
        musician without JACK nothing. (The framework sets its own reporter
        once it opens a JACK device.) */
    static void quietenJack()
    {
        using Reporter = void (*) (const char*);
        using SetReporter = void (*) (Reporter);

        if (auto* jack = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
            for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
                if (auto setReporter = reinterpret_cast<SetReporter> (dlsym (jack, name)))
                    setReporter ([] (const char*) {});
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TarnwickStandaloneApp();
}
