#pragma once

#include <algorithm>
#include <cmath>

namespace tarnwick
{
/** The degrader's three characters, in the order VIBE lists them. */
enum Character
{
    tape = 0,
    tube = 1,
    digital = 2
};

/** VIBE's raw value as the character it selects: truncated toward zero,
    any value but 0 and 1 meaning "Digital"; a NaN selects "Tape", as the
    parameter's own conversion and VIBE's default do. */
inline int characterOf (float vibeValue) noexcept
{
    // Bounding first keeps the cast to int defined and selects the same character.
    if (std::isnan (vibeValue))
        return tape;

    return (int) std::clamp (vibeValue, (float) tape, (float) digital);
}
} // namespace tarnwick
