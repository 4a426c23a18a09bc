#include "NumberText.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace tarnwick::guards
{
bool isFiniteNumberText (const char* utf8)
{
    const auto trimmed = juce::String::fromUTF8 (utf8).trim();
    auto c = trimmed.getCharPointer();
    const auto digits = [&c]
    {
        int count = 0;
        for (; c.isDigit(); ++c)
            ++count;
        return count;
    };

    if (*c == '-' || *c == '+')
        ++c;

    int mantissaDigits = digits();

    if (*c == '.')
    {
        ++c;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return false;

    if (*c == 'e' || *c == 'E')
    {
        ++c;

        if (*c == '-' || *c == '+')
            ++c;

        int leadingZeros = 0;
        for (; *c == '0'; ++c)
            ++leadingZeros;

        // The framework's parser adds up the exponent in an int, which a
        // shared project could overflow with a long one; any exponent of five
        // digits gives zero or infinity anyway, so such a value counts as
        // missing too.
        const int exponentDigits = digits();

        if (leadingZeros + exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    return c.isEmpty() && std::isfinite (trimmed.getDoubleValue());
}

bool isSwitchWord (const char* utf8)
{
    // The words the framework's switch parameters read, as it reads them:
    // whole, in any letter case.
    const auto word = juce::String::fromUTF8 (utf8).toLowerCase();
    return juce::StringArray { "on", "yes", "true", "off", "no", "false" }.contains (word);
}
} // namespace tarnwick::guards
