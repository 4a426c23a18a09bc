// The LV2 entry points: the plug-in's descriptor and its window's, as C
// functions over the Lv2Plugin and Lv2Ui classes. Nothing thrown may cross
// into the host.

#include "Lv2Features.h"
#include "Lv2Plugin.h"
#include "Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
using tarnwick::lv2::Lv2Plugin;
using tarnwick::lv2::Lv2Ui;
using tarnwick::lv2::featureData;

// The handles are the very pointers that instantiate and instantiateUi returned, so each must be
// cast back to the class it was made from. Neither function checks for null.
Lv2Plugin& pluginOf (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }
Lv2Ui& uiOf (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

// Ownership passes to the host with release() and ends in the descriptor's cleanup function, which
// deletes the object. The host sees null both when create declines and when construction throws.
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        // Set before the processor is made, so that code asking JUCE for the plug-in format during
        // construction already gets LV2.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
        return Lv2Plugin::create (sampleRate, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

// Save comes first and restore second, as the LV2 struct orders them. The host's flags and
// features are not used.
const LV2_State_Interface stateInterface {
    [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
    {
        try
        {
            return pluginOf (handle).save (store, state);
        }
        catch (...)
        {
            return LV2_STATE_ERR_UNKNOWN;
        }
    },
    [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
    {
        try
        {
            return pluginOf (handle).restore (retrieve, state);
        }
        catch (...)
        {
            return LV2_STATE_ERR_UNKNOWN;
        }
    },
};

// The functions are matched by position: connect, activate, run, deactivate, cleanup, extension
// data. Deactivating does nothing, so the buffers stay prepared until the next activate or the
// cleanup.
const LV2_Descriptor pluginDescriptor {
    JucePlugin_LV2URI,
    instantiate,
    [] (LV2_Handle handle, uint32_t port, void* data) { pluginOf (handle).connect (port, data); },
    [] (LV2_Handle handle) { pluginOf (handle).activate(); },
    [] (LV2_Handle handle, uint32_t frames) { pluginOf (handle).run (frames); },
    [] (LV2_Handle) {},
    [] (LV2_Handle handle) { delete &pluginOf (handle); },
    [] (const char* uri) -> const void* { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Instance access hands over the plug-in's own LV2_Handle, which is the Lv2Plugin pointer from
    // instantiate. That works only with window and plug-in in the same process.
    auto* plugin = featureData<Lv2Plugin> (features, LV2_INSTANCE_ACCESS_URI);
    auto* parent = featureData<void> (features, LV2_UI__parent);

    if (plugin == nullptr || parent == nullptr || widget == nullptr)
        return nullptr;

    try
    {
        // Unlike the plug-in and the parent, the resize, touch and map features may be null here,
        // as the host need not offer them.
        const Lv2Ui::Host host { write, controller, parent, featureData<const LV2UI_Resize> (features, LV2_UI__resize),
                                 featureData<const LV2UI_Touch> (features, LV2_UI__touch),
                                 featureData<const LV2_URID_Map> (features, LV2_URID__map) };
        auto* ui = new Lv2Ui (*plugin, host, featureData<const LV2_Options_Option> (features, LV2_OPTIONS__options));
        *widget = ui->widget();
        return ui;
    }
    catch (...)
    {
        return nullptr;
    }
}

// Zero tells the host to go on calling; any other value would mean that the window has been
// closed.
const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle)
{
    uiOf (handle).idle();
    return 0;
} };

// The host gets this struct from the UI descriptor, so the handle passed in is the window's,
// although its type is named LV2_Handle.
const LV2_Options_Interface uiOptions {
    [] (LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_SUCCESS; },
    [] (LV2_Handle handle, const LV2_Options_Option* options) -> uint32_t
    {
        uiOf (handle).takeOptions (options);
        return LV2_OPTIONS_SUCCESS;
    },
};

const LV2UI_Descriptor uiDescriptor {
    JucePlugin_LV2URI ":UI",
    instantiateUi,
    [] (LV2UI_Handle handle) { delete &uiOf (handle); },
    [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        uiOf (handle).portEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void*
    {
        // What is answered here must match the lv2:extensionData line in ui.ttl.
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &uiOptions;

        return nullptr;
    },
};
} // namespace

// Hosts look these two functions up by name in the library, so the names must stay unmangled.
extern "C"
{
// Hosts count the index up from 0 until they get null, so a library with one plug-in answers only
// 0.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &pluginDescriptor : nullptr; }
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index) { return index == 0 ? &uiDescriptor : nullptr; }
}
