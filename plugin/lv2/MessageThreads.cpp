// The framework's own message thread for plug-ins on Linux, as its plug-in
// wrappers use it. Its thread makes the framework's X11 connection, so the
// framework's GUI module is read here with its X11 declarations, first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessageThreads.h"

#include "guards/WindowManagerAtoms.h"

// JUCE 8 moved it into a folder and namespace of its own.
#if __has_include(<juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>)
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
using juce::detail::HostDrivenEventLoop;
using juce::detail::MessageThread;
#else
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
using juce::HostDrivenEventLoop;
using juce::MessageThread;
#endif

namespace tarnwick::lv2
{
struct PluginMessageThread::Shared
{
    juce::SharedResourcePointer<MessageThread> thread;
};

// Both make the framework's X11 connection: the window-manager atoms exist
// on the server before it.
PluginMessageThread::PluginMessageThread() : shared ((guards::makeWindowManagerAtoms(), std::make_unique<Shared>())) {}
PluginMessageThread::~PluginMessageThread() = default;

struct HostDrivenMessages::Shared
{
    juce::SharedResourcePointer<HostDrivenEventLoop> loop;
};

HostDrivenMessages::HostDrivenMessages() : shared ((guards::makeWindowManagerAtoms(), std::make_unique<Shared>())) {}
HostDrivenMessages::~HostDrivenMessages() = default;

void HostDrivenMessages::dispatchPending() { shared->loop->processPendingEvents(); }
} // namespace tarnwick::lv2
