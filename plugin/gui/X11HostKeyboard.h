#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the keyboard with the host around the plug-in's window.

    On Linux a click in a plug-in's window makes the framework take the X
    keyboard focus from the host's window, and the keys the plug-in has no use
    for are lost: the space bar no longer starts the host's transport. Here the
    window takes keys only while a value box is pressed or typed into;
    otherwise they go past it to the host's window it sits in. Only a window
    the plug-in puts into a host's window is touched: not the standalone
    program's. */
class X11HostKeyboard final : private juce::MouseListener,
                           private juce::FocusChangeListener,
                           private juce::ComponentListener
{
public:
    X11HostKeyboard (juce::Component& editor, bool inHostsWindow);
    ~X11HostKeyboard() override;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    void follow (juce::Component* focused);
    void takeKeys (bool take);
    bool typing (juce::Component* focused) const;
    bool opensTextEditor (juce::Component* pressed) const;

    juce::Component& editor;
    const bool active;
    bool keysTaken = true; // as the framework makes the window
    bool valueBoxPressed = false;
};
