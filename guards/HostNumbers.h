#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace tarnwick::guards
{
/** The longest block a wrapper, and the processor, prepares its buffers for. A host announces
    the longest it will send, and could announce billions of samples; more
    than this is prepared as this much, and a longer block runs in pieces. */
inline constexpr int longestBlock = 1 << 16;

/** Whether a number a host sent fits the type it is cast to: a cast of NaN,
    an infinity or a value beyond the type's range is undefined. */
template <typename T>
bool fitsIn (double value) noexcept
{
    if (! std::isfinite (value))
        return false;

    if constexpr (std::is_integral_v<T>)
    {
        // -lowest is a power of two, exact as a double, unlike max.
        static_assert (std::is_signed_v<T>);
        constexpr double lowest = (double) std::numeric_limits<T>::lowest();
        return value >= lowest && value < -lowest;
    }
    else
        return std::abs (value) <= (double) std::numeric_limits<T>::max();
}
} // namespace tarnwick::guards
