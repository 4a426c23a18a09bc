#pragma once

namespace tarnwick::guards
{
/** Whether UTF-8 text, spaces around it aside, is a plain decimal number
    (digits, an optional point and exponent) whose value is finite: no "nan",
    "inf", hexadecimal or trailing words, and no exponent long enough to
    overflow the framework's parser. Text from a host or a shared file that
    is no number must not become one. */
bool isFiniteNumberText (const char* utf8);

/** Whether the text is one of the words the framework reads as a switch's
    state ("on", "yes", "true", "off", "no", "false", any letter case). */
bool isSwitchWord (const char* utf8);
} // namespace tarnwick::guards
