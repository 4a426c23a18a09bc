#pragma once

#include <juce_events/juce_events.h>

// The framework's own message pump, which it runs between host callbacks.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
#else
namespace juce
#endif
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tarnwick
{
/** Dispatches every message waiting for the framework's message thread, as
    a host's loop does between audio callbacks. */
inline void runMessageLoop()
{
   #if JUCE_MAJOR_VERSION >= 8
    using juce::detail::dispatchNextMessageOnSystemQueue;
   #else
    using juce::dispatchNextMessageOnSystemQueue;
   #endif

    while (dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace tarnwick
