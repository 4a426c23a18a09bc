#pragma once

#include "NumberText.h"

namespace tarnwick::guards
{
/** Whether zero-terminated UTF-16 text from a host pairs every surrogate.
    The framework's reader takes the unit after a high surrogate as its low
    one, even the terminating zero, and reads on past the text's end. */
inline bool isWellFormedUtf16 (const char16_t* text) noexcept
{
    for (; *text != 0; ++text)
    {
        const bool high = *text >= 0xd800 && *text <= 0xdbff, low = *text >= 0xdc00 && *text <= 0xdfff;

        if (low || (high && ! (text[1] >= 0xdc00 && text[1] <= 0xdfff)))
            return false;

        text += high ? 1 : 0;
    }

    return true;
}

/** Whether a host's text names a value of the parameter: one of a choice's
    items as the parameter writes them, a switch word or a number for a
    switch, a finite number for anything else. The framework's own reading
    turns any other text into a value (NaN from "nan", 0 from a word, the
    first item from an unknown name), which a host would then set. A
    template, so that the wrappers' copies can use it before the framework's
    headers are in. */
template <typename Parameter, typename Text>
bool acceptsText (const Parameter& parameter, const Text& text)
{
    const char* utf8 = text.toRawUTF8();

    if (parameter.isBoolean())
        return isSwitchWord (utf8) || isFiniteNumberText (utf8);

    if (parameter.isDiscrete())
        return parameter.getAllValueStrings().contains (text);

    return isFiniteNumberText (utf8);
}
} // namespace tarnwick::guards
