/*
 * Adds a stored tempo, the factory presets and a start on JACK to the framework's standalone
 * window. The constructor restores the tempo, hands the play head to the processor, settles the
 * audio device type and starts a timer that keeps the title in step with the processor's values.
 * The Options button opens an asynchronous menu, whose callback passes the choice to the tempo
 * dialog, to a preset or to the framework's own handler. The processor holds a bare pointer to
 * this window's play head, so that pointer must be set again on a new processor and cleared before
 * the window goes.
 */
#include "StandaloneWindow.h"

#include "../presets/FactoryPresets.h"

namespace
{
const char* const tempoKey = "tempo";
// The framework's holder keeps its device setup under this key, so the spelling must match; here
// it is only tested for presence.
const char* const audioSetupKey = "audioSetup";
const char* const jackType = "JACK";
} // namespace

// The `false` leaves the settings with the caller. They are also held by reference here, so they
// must outlive the window.
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet& settingsToUse)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    &settingsToUse, false),
      settings (settingsToUse)
{
    // Goes straight to the play head, which limits the value (a stored 1000 becomes 300), and
    // comes before the attaching, so the processor starts with the restored tempo.
    playHead.setTempo (settings.getDoubleValue (tempoKey, TempoPlayHead::standard));
    attachPlayHead();
    joinJackWhenItRuns (settings.containsKey (audioSetupKey));
    startTimerHz (4);
}

StandaloneWindow::~StandaloneWindow()
{
    // The play head is a member and dies before the base class lets go of the processor, so the
    // pointer is cleared here. The callback lock keeps this from happening in the middle of a
    // block.
    if (auto* processor = getAudioProcessor())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (nullptr);
    }
}

void StandaloneWindow::attachPlayHead()
{
    // Attaching the same play head again changes nothing, so this may be called whenever the
    // processor might be a new one.
    if (auto* processor = getAudioProcessor())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (&playHead);
    }
}

void StandaloneWindow::joinJackWhenItRuns (bool deviceChosenBefore)
{
    // An earlier choice of device wins, even when a JACK server runs.
    if (deviceChosenBefore)
        return;

    auto& devices = getDeviceManager();

    // The server is looked for last, since that means a device scan. `true` makes JACK count as
    // the chosen type.
    if (devices.getCurrentAudioDeviceType() != jackType && jackServerRuns())
        devices.setCurrentAudioDeviceType (jackType, true);

    // In a JACK graph the input comes from other programs, not from a
    // microphone beside the speakers: nothing to guard against.
    if (devices.getCurrentAudioDeviceType() == jackType && devices.getCurrentAudioDevice() != nullptr)
        pluginHolder->getMuteInputValue().setValue (false);
}

bool StandaloneWindow::jackServerRuns()
{
    for (auto* type : getDeviceManager().getAvailableDeviceTypes())
    {
        if (type->getTypeName() == jackType)
        {
            // The framework wants a scan before the names are read. JACK lists names only when a
            // server answers, so an empty list means none runs.
            type->scanForDevices();
            return ! type->getDeviceNames (false).isEmpty();
        }
    }

    return false;
}

juce::String StandaloneWindow::whyNoAudioDevice()
{
    auto& devices = getDeviceManager();

    if (devices.getCurrentAudioDevice() != nullptr)
        return {};

    juce::StringArray found;

    // No device is open at this point, so a type that lists names failed to open them. One without
    // any gives, for example, "ALSA: no output devices".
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

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    // Items 1 to 4 carry the numbers that the framework's handleMenuResult acts on, so they must
    // not change. This window's own items start at 100, clear of them.
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addItem (tempoItem, TRANS ("Tempo...") + " (" + juce::String (playHead.getTempo(), 2) + " bpm)");
    menu.addSeparator();

    // The factory presets, as the plug-in formats' hosts list them.
    juce::PopupMenu presets;
    const auto& factory = tarnwick::builtInFactoryPresets();

    // The item number carries the preset's index: index 3 becomes 1003, and the callback subtracts
    // 1000 again.
    for (size_t i = 0; i < factory.size(); ++i)
        presets.addItem (firstPresetItem + (int) i, factory[i].name, true, factory[i].name == heldPreset());

    menu.addSubMenu (TRANS ("Factory Presets"), presets);
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    // The menu outlives this call and the window may close meanwhile, hence the SafePointer. A
    // result of 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options(), [window = SafePointer<StandaloneWindow> (this)] (int result)
    {
        if (window == nullptr || result == 0)
            return;

        if (result == tempoItem)
        {
            window->askForTempo();
            return;
        }

        if (result >= firstPresetItem)
        {
            window->loadFactoryPreset ((size_t) (result - firstPresetItem));
            return;
        }

        window->handleMenuResult (result);

        // Resetting makes a new processor.
        window->attachPlayHead();
    });
}

void StandaloneWindow::askForTempo()
{
    auto* dialog = new juce::AlertWindow (TRANS ("Tempo"),
                                          TRANS ("The tempo the slice repeater follows, in beats per minute")
                                              + " (" + juce::String (TempoPlayHead::slowest, 0) + " to "
                                              + juce::String (TempoPlayHead::fastest, 0) + ")",
                                          juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("bpm", juce::String (playHead.getTempo(), 2));
    dialog->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The final `true` deletes the dialog once it is dismissed, but after this callback has run,
    // so its text can still be read here.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
        [window = SafePointer<StandaloneWindow> (this), dialog] (int result)
        {
            const auto text = dialog->getTextEditorContents ("bpm").trim();

            if (window == nullptr || result != 1)
                return;

            // Only digits and points pass: "120.5" is taken, while "-5", "1e3" and "120,5" leave
            // the tempo as it was.
            if (! text.containsOnly ("0123456789.") || text.isEmpty())
            {
                window->sayTempoWasNotTaken (TRANS ("\"") + text + TRANS ("\" is not a tempo: it stays at ")
                                             + juce::String (window->playHead.getTempo(), 2) + " bpm.");
                return;
            }

            window->setTempo (text.getDoubleValue());

            // A difference means the play head limited the value: 500 became 300, and the user is
            // told so.
            if (! juce::approximatelyEqual (window->playHead.getTempo(), text.getDoubleValue()))
                window->sayTempoWasNotTaken (TRANS ("The tempo goes from ") + juce::String (TempoPlayHead::slowest, 0) + TRANS (" to ")
                                             + juce::String (TempoPlayHead::fastest, 0) + " bpm: " + text + TRANS (" became ")
                                             + juce::String (window->playHead.getTempo(), 2) + " bpm.");
        }), true);
}

void StandaloneWindow::setTempo (double bpm)
{
    playHead.setTempo (bpm);
    // Stores what the play head kept, not what was asked for, so the file agrees with the tempo in
    // use.
    settings.setValue (tempoKey, playHead.getTempo());
}

void StandaloneWindow::sayTempoWasNotTaken (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Tempo"), message, {}, this);
}

void StandaloneWindow::loadFactoryPreset (size_t index)
{
    const auto& factory = tarnwick::builtInFactoryPresets();

    if (index < factory.size() && getAudioProcessor() != nullptr)
        tarnwick::applyFactoryPreset (*getAudioProcessor(), factory[index]);

    // Updates the title at once instead of up to a quarter of a second later.
    timerCallback();
}

// The first match in list order wins; the result is empty when no preset matches or there is no
// processor.
juce::String StandaloneWindow::heldPreset()
{
    if (auto* processor = getAudioProcessor())
        for (const auto& preset : tarnwick::builtInFactoryPresets())
            if (tarnwick::holdsFactoryPreset (*processor, preset))
                return preset.name;

    return {};
}

// The title names the factory preset the values are, until one changes:
// after a preset is chosen, a saved state loaded or the values reset.
void StandaloneWindow::timerCallback()
{
    const auto held = heldPreset();
    const auto title = held.isEmpty() ? juce::String (JucePlugin_Name) : juce::String (JucePlugin_Name) + " - " + held;

    // Runs four times a second, so the window is renamed only when the title really differs.
    if (getName() != title)
        setName (title);
}
