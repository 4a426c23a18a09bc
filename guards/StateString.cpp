/*
 * Checks the text in one forward pass without copying it: the decimal size is read and bounded
 * first, the number of characters it implies is worked out, and the rest must match that number
 * exactly.
 */
#include "StateString.h"

#include <cstring>

namespace tarnwick::guards
{
namespace
{
bool isEncodingCharacter (char c) noexcept
{
    return c == '.' || c == '+' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

bool isStateString (const char* text, std::size_t size) noexcept
{
    if (text == nullptr)
        return false;

    const char* const end = text + size;
    const char* next = text;
    std::size_t bytes = 0;

    for (; next != end && *next >= '0' && *next <= '9'; ++next)
    {
        bytes = bytes * 10 + (std::size_t) (*next - '0');

        if (bytes > largestStateBytes)
            return false;
    }

    if (next == text || bytes == 0 || next == end || *next++ != '.')
        return false;

    // Six bits per character, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6
    // characters.
    const std::size_t characters = (bytes * 8 + 5) / 6;

    if ((std::size_t) (end - next) < characters)
        return false;

    for (std::size_t i = 0; i < characters; ++i)
        if (! isEncodingCharacter (next[i]))
            return false;

    for (next += characters; next != end; ++next)
        if (*next != '\0')
            return false;

    return true;
}
} // namespace tarnwick::guards
