// The keyboard around the plug-in's window inside a host's X window, as a
// host embeds it, without a DAW: the window selects no key events (X passes
// the host's keys, the space bar among them, on to the host's window) until
// a value box is pressed; from the press it takes them, and the X focus with
// them, so that a value typed at once reaches the box; once the value is
// entered, keys and focus go back to the host's window. Needs a desktop: CTest runs
// it on Xvfb under a window manager.

#include "PluginProcessor.h"
#include "MessageLoop.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Last: Xlib's macros (None, Bool, ...) would rewrite the headers above.
#include <X11/Xlib.h>
#undef KeyPress // an event type there, the framework's class here

namespace
{
/** Runs the framework's messages until the condition holds, for at most
    five seconds (a bound on a failure, not a wait); returns the condition. */
template <typename Condition>
bool eventually (Condition&& condition)
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);;)
    {
        tarnwick::runMessageLoop();

        if (condition())
            return true;

        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

/** What the test sees of the X server, through a connection of its own. */
struct XServer
{
    Display* display = XOpenDisplay (nullptr);

    ~XServer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Whether any client selects key presses on the window: where none
        does, X passes them on to the window around it. */
    bool takesKeyPresses (Window window) const
    {
        XSync (display, False);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return (attributes.all_event_masks & KeyPressMask) != 0;
    }

    /** Whether the window and all around it are mapped: the framework's
        component shows before the window manager has mapped its window,
        and X gives the input focus only to a viewable window. */
    bool viewable (Window window) const
    {
        XSync (display, False);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return attributes.map_state == IsViewable;
    }

    Window focus() const
    {
        XSync (display, False);
        Window focused = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focused, &revertTo);
        return focused;
    }
};

/** A press and release of the left button, through the window's peer as the
    framework delivers the X server's button events. */
void click (juce::ComponentPeer& peer, juce::Point<float> at, bool release = true)
{
    const auto now = juce::Time::currentTimeMillis();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto pressure = juce::MouseInputSource::defaultPressure, orientation = juce::MouseInputSource::defaultOrientation;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, pressure, orientation, now);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, left, pressure, orientation, now + 1);

    if (release)
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, pressure, orientation, now + 80);
}

void release (juce::ComponentPeer& peer, juce::Point<float> at)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

/** The first value box the window holds (a knob's, inside the knob). */
juce::Label* firstValueBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isEditableOnSingleClick())
            return label;

        if (auto* inside = firstValueBox (*child))
            return inside;
    }

    return nullptr;
}

/** A point of the window with nothing on it but the panel. */
juce::Point<int> emptySpot (juce::Component& editor)
{
    for (int y = 10; y < editor.getHeight(); y += 10)
        for (int x = 10; x < editor.getWidth(); x += 10)
            if (editor.getComponentAt (x, y) == &editor)
                return { x, y };

    return {};
}

TEST (X11HostKeyboard, TheHostKeepsTheKeysButAValueBoxTakesThemFromItsPress)
{
    // The framework loads Xlib by name; it stays loaded, as in a host.
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();
    XServer x;
    ASSERT_NE (x.display, nullptr);

    // The host's window, managed by the window manager.
    juce::Component host;
    host.setSize (600, 500);
    host.setVisible (true);
    host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    ASSERT_NE (host.getWindowHandle(), nullptr) << "no display";
    const auto hostWindow = (Window) reinterpret_cast<std::uintptr_t> (host.getWindowHandle());
    ASSERT_TRUE (eventually ([&] { return host.isShowing() && x.viewable (hostWindow); })) << "the host's window on the screen";

    TarnwickAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setVisible (true);
    editor->addToDesktop (0, host.getWindowHandle());
    ASSERT_TRUE (eventually ([&] { return editor->isShowing(); }));

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto view = (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle());
    auto* box = firstValueBox (*editor);
    ASSERT_NE (box, nullptr);
    const auto boxCentre = editor->getLocalArea (box, box->getLocalBounds()).getCentre().toFloat();
    const auto panel = emptySpot (*editor).toFloat();
    ASSERT_NE (panel, juce::Point<float>());

    EXPECT_TRUE (eventually ([&] { return ! x.takesKeyPresses (view); })) << "in the host's window from the start";

    click (*peer, panel);
    EXPECT_TRUE (eventually ([&] { return ! x.takesKeyPresses (view) && x.focus() != view; })) << "after a click on the panel";

    // From the press on, without the framework's messages run in between.
    click (*peer, boxCentre, false);
    EXPECT_TRUE (x.takesKeyPresses (view)) << "with the button down on a value box";
    release (*peer, boxCentre);
    EXPECT_TRUE (eventually ([&] { return x.takesKeyPresses (view) && x.focus() == view; })) << "with the value box's text open";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (eventually ([&] { return ! x.takesKeyPresses (view) && x.focus() == hostWindow; }))
        << "once the value is entered, the host's window has the keys";

    editor->removeFromDesktop();
    editor.reset();
    host.removeFromDesktop();
    tarnwick::runMessageLoop();
}
} // namespace
