#pragma once

#include "dsp/Character.h"

#include <array>

/** TARNWICK's five parameters: the one home of their IDs, names, ranges,
    defaults and value texts. The processor, the window, the LV2 data, the
    tools, the benchmark and the tests all read them from here. */
namespace tarnwick::parameters
{
/** How a parameter's values read: a range, one of named items, or off and on. */
enum class Kind
{
    range,
    items,
    toggle
};

struct Definition
{
    const char* id;   // a host sees the hash of this string
    const char* name;
    float start, end, step, defaultValue;
    Kind kind = Kind::range;
    bool percent = false; // in percent of the factor the signal path takes
};

inline constexpr Definition ruin { "RUIN", "Ruin", 0.0f, 1.0f, 0.0001f, 0.0f };
inline constexpr Definition vibe { "VIBE", "Vibe", 0.0f, 2.0f, 1.0f, 0.0f, Kind::items };
inline constexpr Definition mix { "MIX", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, Kind::range, true };
inline constexpr Definition width { "WIDTH", "Width", 0.0f, 150.0f, 0.1f, 100.0f, Kind::range, true };
inline constexpr Definition freeze { "FREEZE", "Freeze", 0.0f, 1.0f, 1.0f, 0.0f, Kind::toggle };

/** In the order the host lists them. */
inline constexpr std::array<const Definition*, 5> all { &ruin, &vibe, &mix, &width, &freeze };

/** VIBE's items: the degrader's three characters. */
inline constexpr std::array<const char*, 3> characterNames { "Tape", "Tube", "Digital" };

/** MIX and WIDTH are percentages; the signal path takes factors. */
inline constexpr float percentToFactor = 0.01f;
} // namespace tarnwick::parameters
