#pragma once

#include "Lv2Plugin.h"
#include "MessageThreads.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>


namespace tarnwick::lv2
{
/** The plug-in's window inside an LV2 host's, on the host's UI thread. It
    shows the processor's own editor, and what the editor changes reaches the
    host as port writes, drags and clicks framed by touches, so that the
    host's controls, automation and presets follow it. Port changes from the
    host reach the editor through the parameters. */
class Lv2Ui final : private juce::AudioProcessorParameter::Listener
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        LV2UI_Widget parent = nullptr;
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
        const LV2_URID_Map* map = nullptr;
    };

    /** Opens the window at the scale factor among the host's options. */
    Lv2Ui (Lv2Plugin&, const Host&, const LV2_Options_Option* options);
    ~Lv2Ui() override;

    LV2UI_Widget widget();

    /** A control port's value, as the host shows it. */
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);

    /** Dispatches the framework's messages: the host's idle call. */
    void idle();

    /** Takes the scale factor, when the options hold one as a float. */
    void takeOptions (const LV2_Options_Option* options);

private:
    void parameterValueChanged (int index, float normalisedValue) override;
    void parameterGestureChanged (int index, bool starting) override;

    void setScaleFactor (float scale);
    void fitToEditor();

    /** The window the host's holds: the editor on black. */
    struct Frame final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    Lv2Plugin& plugin;
    const Host host;
    // The host's UI thread is the framework's message thread from before the
    // window is made until after it is gone.
    HostDrivenMessages messages;
    Frame frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    float scale = 1.0f;
    bool takingHostValue = false;
};
} // namespace tarnwick::lv2
