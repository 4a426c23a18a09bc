#pragma once

#include <memory>

namespace tarnwick::lv2
{
/** The framework's message thread, which runs while no window of the
    plug-in is open (its timers, its asynchronous updates). One for all
    instances in the process. */
class PluginMessageThread
{
public:
    PluginMessageThread();
    ~PluginMessageThread();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** While a window is open, the host's UI thread is the framework's message
    thread instead, and the host's idle calls dispatch its messages. */
class HostDrivenMessages
{
public:
    HostDrivenMessages();
    ~HostDrivenMessages();

    void dispatchPending();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
} // namespace tarnwick::lv2
