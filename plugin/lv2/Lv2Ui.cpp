/*
 * Shows the processor's editor in a frame inside the host's window and carries parameter values
 * both ways. portEvent sets the host's values on the parameters, whose listener calls come back to
 * parameterValueChanged; takingHostValue is set meanwhile, so that they are not written to the
 * host again. Edits in the window reach the host through the same listener. A gesture marks its
 * parameter as held in the plug-in, and portEvent ignores that port until the gesture ends.
 */
#include "Lv2Ui.h"

#include "Lv2Ports.h"
#include "dsp/FastMath.h"

#include <lv2/atom/atom.h>

#include <cstring>

namespace tarnwick::lv2
{
Lv2Ui::Lv2Ui (Lv2Plugin& p, const Host& h, const LV2_Options_Option* options)
    : plugin (p), host (h), editor (plugin.getProcessor().createEditorIfNeeded())
{
    for (auto* parameter : plugin.getProcessor().getParameters())
        parameter->addListener (this);

    frame.addAndMakeVisible (*editor);
    frame.setOpaque (true);
    frame.addToDesktop (0, host.parent);
    // Gives the editor and frame a size even when the options hold no scale factor; takeOptions
    // may then replace it, before the frame is shown.
    setScaleFactor (1.0f);
    takeOptions (options);
    frame.setVisible (true);
}

Lv2Ui::~Lv2Ui()
{
    for (auto* parameter : plugin.getProcessor().getParameters())
        parameter->removeListener (this);

    // A window closed in the middle of a drag ends no gesture: what it held
    // goes back to the host, or its port would be ignored from then on.
    for (int index = 0; index < (int) parameters::all.size(); ++index)
    {
        if (! plugin.isHeldByWindow (index))
            continue;

        plugin.setHeldByWindow (index, false);

        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch (host.touch->handle, firstParameter + (std::uint32_t) index, false);
    }

    // The processor has to forget its active editor before the editor is deleted, or it would keep
    // a dangling pointer.
    plugin.getProcessor().editorBeingDeleted (editor.get());
    editor.reset();
    frame.removeFromDesktop();
}

LV2UI_Widget Lv2Ui::widget() { return frame.getWindowHandle(); }

void Lv2Ui::takeOptions (const LV2_Options_Option* options)
{
    if (host.map == nullptr)
        return;

    const auto key = host.map->map (host.map->handle, LV2_UI__scaleFactor);
    const auto floatType = host.map->map (host.map->handle, LV2_ATOM__Float);

    // The host's array has no length: an entry with key 0 ends it.
    for (; options != nullptr && options->key != 0; ++options)
    {
        if (options->key == key && options->type == floatType && options->size == sizeof (float) && options->value != nullptr)
        {
            float value;
            std::memcpy (&value, options->value, sizeof (value));
            setScaleFactor (value);
        }
    }
}

void Lv2Ui::setScaleFactor (float newScale)
{
    // NaN would pass through the clamp, so it is caught first and gives 1, as do infinity, zero
    // and negative factors. Otherwise 0.1 becomes 0.25 and 10 becomes 8.
    scale = std::isfinite (newScale) && newScale > 0.0f ? std::clamp (newScale, 0.25f, 8.0f) : 1.0f;
    editor->setScaleFactor (scale);
    fitToEditor();
}

void Lv2Ui::fitToEditor()
{
    // The scale is a transform on the editor, so its local bounds stay unscaled; seen from the
    // frame, a 400 by 300 editor at scale 2 measures 800 by 600.
    const auto bounds = frame.getLocalArea (editor.get(), editor->getLocalBounds());

    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, bounds.getWidth(), bounds.getHeight());

    frame.setSize (bounds.getWidth(), bounds.getHeight());
}

void Lv2Ui::idle() { messages.dispatchPending(); }

void Lv2Ui::portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    const auto index = parameterIndexOf (port);

    // Format 0 is a plain float; ports that carry no parameter, such as audio or latency, have
    // index -1.
    if (index < 0 || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (value));
    auto& parameter = *plugin.getProcessor().getParameters()[index];
    auto& ranged = static_cast<juce::RangedAudioParameter&> (parameter);
    const auto& definition = *parameters::all[(size_t) index];

    // While the window holds the parameter, a value from the host would pull the control away from
    // the user's drag.
    if (! std::isfinite (value) || plugin.isHeldByWindow (index))
        return;

    const auto normalised = ranged.convertTo0to1 (std::clamp (value, definition.start, definition.end));

    // An unchanged value stops here, without notifying the listeners.
    if (fastmath::sameBits (normalised, parameter.getValue()))
        return;

    const juce::ScopedValueSetter<bool> fromHost (takingHostValue, true);
    parameter.setValueNotifyingHost (normalised);
}

void Lv2Ui::parameterValueChanged (int index, float normalisedValue)
{
    // Only what the window changes, on the host's UI thread, goes back:
    // the audio thread applies the host's own values.
    if (takingHostValue || ! juce::MessageManager::existsAndIsCurrentThread() || host.write == nullptr)
        return;

    const auto& parameter = static_cast<juce::RangedAudioParameter&> (*plugin.getProcessor().getParameters()[index]);
    const float value = parameter.convertFrom0to1 (normalisedValue);
    // Ports count from firstParameter, which is 9, so parameter 0 is written to port 9, in its own
    // range and not as 0 to 1.
    host.write (host.controller, firstParameter + (std::uint32_t) index, sizeof (float), 0, &value);
}

void Lv2Ui::parameterGestureChanged (int index, bool starting)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Set before the host is told, so that a port event sent from within the touch call already
    // meets the new state.
    plugin.setHeldByWindow (index, starting);

    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch (host.touch->handle, firstParameter + (std::uint32_t) index, starting);
}
} // namespace tarnwick::lv2
