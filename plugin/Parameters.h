#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** TARNWICK's five parameters: the one home of their IDs, names, ranges,
    defaults and value texts. The processor, the window, the tools, the
    benchmark and the tests all read them from here. */
namespace tarnwick::parameters
{
struct Definition
{
    const char* id;   // a host sees the hash of this string
    const char* name;
    float start, end, step, defaultValue;
};

inline constexpr Definition ruin { "RUIN", "Ruin", 0.0f, 1.0f, 0.0001f, 0.0f };
inline constexpr Definition vibe { "VIBE", "Vibe", 0.0f, 2.0f, 1.0f, 0.0f };
inline constexpr Definition mix { "MIX", "Mix", 0.0f, 100.0f, 0.1f, 100.0f };      // percent
inline constexpr Definition width { "WIDTH", "Width", 0.0f, 150.0f, 0.1f, 100.0f }; // percent
inline constexpr Definition freeze { "FREEZE", "Freeze", 0.0f, 1.0f, 1.0f, 0.0f };

/** In the order the host lists them. */
inline constexpr std::array<const Definition*, 5> all { &ruin, &vibe, &mix, &width, &freeze };

/** VIBE's items: the degrader's three characters. */
enum Character { tape = 0, tube = 1, digital = 2 };
inline constexpr std::array<const char*, 3> characterNames { "Tape", "Tube", "Digital" };

/** VIBE's raw value as the character it selects: truncated toward zero,
    any value but 0 and 1 meaning "Digital"; a NaN selects "Tape", as the
    parameter's own conversion and VIBE's default do. */
int characterOf (float vibeValue) noexcept;

/** MIX and WIDTH are percentages; the signal path takes factors. */
inline constexpr float percentToFactor = 0.01f;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace tarnwick::parameters
