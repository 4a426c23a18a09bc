#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace tarnwick::guards
{
/** The values a host's process calls set, by parameter, since the edit
    controller last took them: kept on the audio thread, taken or forgotten
    on the host's, with neither a lock nor an allocation after `resize`. An
    index past the parameters is ignored. */
class ValuesFromProcess
{
public:
    /** Before any call that processes: no value kept. */
    void resize (std::size_t count)
    {
        values = std::make_unique<Value[]> (count);
        size = count;
    }

    void keep (std::size_t index, float value) noexcept
    {
        if (index >= size)
            return;

        values[index].value.store (value, std::memory_order_relaxed);
        values[index].kept.store (true, std::memory_order_release);
    }

    /** A value the host set since is newer than the one kept. */
    void forget (std::size_t index) noexcept
    {
        if (index < size)
            values[index].kept.store (false, std::memory_order_relaxed);
    }

    /** Calls `take (index, value)` for each value kept, and keeps it no
        longer; one kept meanwhile is taken next time. */
    template <typename Take>
    void takeEach (Take&& take)
    {
        for (std::size_t i = 0; i < size; ++i)
            if (values[i].kept.exchange (false, std::memory_order_acquire))
                take (i, values[i].value.load (std::memory_order_relaxed));
    }

private:
    struct Value
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> kept { false };
    };

    std::unique_ptr<Value[]> values;
    std::size_t size = 0;
};
} // namespace tarnwick::guards
