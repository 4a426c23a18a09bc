#pragma once

#include "TempoPlayHead.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The framework's standalone window with what a musician needs around the
    plug-in: a tempo in its Options menu, kept between runs, that the
    repeater follows; and a JACK graph joined when a JACK server runs and no
    audio device was chosen before. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet& settings);
    ~StandaloneWindow() override;

    /** Why no audio device is open, or nothing while one is. */
    juce::String whyNoAudioDevice();

private:
    static constexpr int tempoItem = 100;

    juce::PropertySet& settings;
    TempoPlayHead playHead;

    void buttonClicked (juce::Button*) override;
    void askForTempo();
    void setTempo (double bpm);
    /** Tells the user that the tempo typed was not taken as typed. */
    void sayTempoWasNotTaken (const juce::String& message);
    void attachPlayHead();
    void joinJackWhenItRuns (bool deviceChosenBefore);
    bool jackServerRuns();
};
