#pragma once

#include "TempoPlayHead.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The framework's standalone window with what a musician needs around the
    plug-in: in its Options menu a tempo, kept between runs, that the
    repeater follows, and the factory presets, the one the values are named
    in the title; and a JACK graph joined when a JACK server runs and no
    audio device was chosen before. */
class StandaloneWindow : public juce::StandaloneFilterWindow,
                         private juce::Timer
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet& settings);
    ~StandaloneWindow() override;

    /** Why no audio device is open, or nothing while one is. */
    juce::String whyNoAudioDevice();

private:
    static constexpr int tempoItem = 100, firstPresetItem = 1000;

    juce::PropertySet& settings;
    TempoPlayHead playHead;

    void buttonClicked (juce::Button*) override;
    void askForTempo();
    void setTempo (double bpm);
    /** Tells the user that the tempo typed was not taken as typed. */
    void sayTempoWasNotTaken (const juce::String& message);
    void attachPlayHead();
    void loadFactoryPreset (size_t index);
    juce::String heldPreset();
    void timerCallback() override;
    void joinJackWhenItRuns (bool deviceChosenBefore);
    bool jackServerRuns();
};
