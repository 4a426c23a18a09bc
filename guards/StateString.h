#pragma once

#include <cstddef>

namespace tarnwick::guards
{
/** The largest state the LV2 wrapper decodes: the plug-in reads at most
    16 MiB of document, and the framework's blob adds a few bytes. */
inline constexpr std::size_t largestStateBytes = (16u << 20) + 64u;

/** Whether the text is a state as the framework's LV2 wrapper stores it
    (juce::MemoryBlock::toBase64Encoding: the decoded size in decimal, a
    point, then exactly the characters of that many bytes in the framework's
    alphabet, then nothing but terminating zeros) of 1 to
    largestStateBytes bytes. The framework's decoder trusts the size: a negative
    one, or one beyond what the characters hold, allocates gigabytes or
    throws through the host's C callback. */
bool isStateString (const char* text, std::size_t size) noexcept;
} // namespace tarnwick::guards
