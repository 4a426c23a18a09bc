// The X11 calls go through the framework's own loaded copy of Xlib.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "X11HostKeyboard.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The X window the host's window holds, when the plug-in sits in a host's:
    the framework's wrapper puts the editor, or a component around it, on the
    desktop inside the host's window. */
struct EmbeddedWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;

    explicit operator bool() const { return display != nullptr && window != 0; }
};

EmbeddedWindow embeddedWindow (juce::Component& editor, bool inHostsWindow)
{
    auto* peer = editor.getPeer();

    if (! inHostsWindow || peer == nullptr)
        return {};

    return { juce::XWindowSystem::getInstance()->getDisplay(), (::Window) peer->getNativeHandle() };
}

/** Whether the window selects key events, and so receives those the X server
    would otherwise pass on to its parent, the host's window. */
void selectKeys (::Display* display, ::Window window, bool select)
{
    auto& x = *juce::X11Symbols::getInstance();
    XWindowAttributes attributes {};

    if (x.xGetWindowAttributes (display, window, &attributes) == 0)
        return;

    constexpr long keyEvents = KeyPressMask | KeyReleaseMask;
    const auto mask = select ? (attributes.your_event_mask | keyEvents) : (attributes.your_event_mask & ~keyEvents);
    x.xSelectInput (display, window, mask);
    // Keys typed at once after the press must find it selected: the server
    // has taken it before anything else happens here.
    x.xSync (display, False);
}

::Window parentOf (::Display* display, ::Window window, ::Window& root)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x.xFree (children);

    return parent;
}

bool managedByWindowManager (::Display* display, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto wmState = x.xInternAtom (display, "WM_STATE", True);

    if (wmState == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    x.xGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &remaining, &data);

    if (data != nullptr)
        x.xFree (data);

    return type != None;
}

/** The host's own top-level window around the plug-in's: the one the window
    manager manages, or the last before the screen's root. Key events there
    reach the host's keyboard handling (focusing the window the plug-in's
    sits in directly may hand them back to the plug-in: XEmbed forwards them). */
::Window hostTopLevel (::Display* display, ::Window window)
{
    ::Window root = 0;
    auto current = parentOf (display, window, root);

    while (current != 0 && current != root && ! managedByWindowManager (display, current))
    {
        const auto parent = parentOf (display, current, root);

        if (parent == 0 || parent == root)
            break;

        current = parent;
    }

    return current != root ? current : 0;
}

/** Hands the keyboard focus to the host's window when the plug-in's holds it. */
void returnFocus (::Display* display, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window focused = 0;
    int revertTo = 0;
    x.xGetInputFocus (display, &focused, &revertTo);

    if (focused != window)
        return;

    if (const auto host = hostTopLevel (display, window); host != 0)
        x.xSetInputFocus (display, host, RevertToParent, CurrentTime);
}
#endif
} // namespace

X11HostKeyboard::X11HostKeyboard (juce::Component& editorToFollow, bool inHostsWindow)
    : editor (editorToFollow), active (inHostsWindow)
{
    editor.addMouseListener (this, true);
    editor.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

X11HostKeyboard::~X11HostKeyboard()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeComponentListener (this);
    editor.removeMouseListener (this);
}

// A press on a value box opens the box's text editor when the button comes
// up. The window takes the keys from the press on, and keeps them whatever
// the focus does meanwhile, so that keys typed right after the click, queued
// behind it while the framework is busy, reach the box instead of going past
// it to the host.
void X11HostKeyboard::mouseDown (const juce::MouseEvent& event)
{
    valueBoxPressed = opensTextEditor (event.eventComponent);

    if (valueBoxPressed)
        takeKeys (true);
}

// The framework takes the focus when the button goes down. It goes back once
// the button is up: by then a click on a value box has opened the box's text
// editor, which keeps it (handing it back at the press would close that
// editor as the focus left).
void X11HostKeyboard::mouseUp (const juce::MouseEvent&)
{
    valueBoxPressed = false;
    follow (juce::Component::getCurrentlyFocusedComponent());
}

void X11HostKeyboard::globalFocusChanged (juce::Component* focused)
{
    follow (focused);
}

// The window appears on the desktop in the host's window.
void X11HostKeyboard::componentParentHierarchyChanged (juce::Component&)
{
    keysTaken = true;
    follow (juce::Component::getCurrentlyFocusedComponent());
}

bool X11HostKeyboard::typing (juce::Component* focused) const
{
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && editor.isParentOf (focused);
}

bool X11HostKeyboard::opensTextEditor (juce::Component* pressed) const
{
    auto* label = dynamic_cast<juce::Label*> (pressed);
    return label != nullptr && label->isEditableOnSingleClick() && editor.isParentOf (label);
}

void X11HostKeyboard::follow (juce::Component* focused)
{
    const auto take = valueBoxPressed || typing (focused);
    takeKeys (take);

#if JUCE_LINUX || JUCE_BSD
    const auto embedded = embeddedWindow (editor, active);

    if (! embedded)
        return;

    if (take)
    {
        editor.getPeer()->grabFocus();
    }
    else
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        returnFocus (embedded.display, embedded.window);
    }
#endif
}

void X11HostKeyboard::takeKeys (bool take)
{
#if JUCE_LINUX || JUCE_BSD
    const auto embedded = embeddedWindow (editor, active);

    if (! embedded || take == keysTaken)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    selectKeys (embedded.display, embedded.window, take);
    keysTaken = take;
#else
    juce::ignoreUnused (take);
#endif
}
