/*
 * Turns the text given for a parameter into one canonical spelling, or into an error that says
 * what is accepted. The id is looked up first; a definition with choices is then matched against
 * words, and one without is parsed as a number and checked against its range. Failure returns an
 * empty string and sets `error`, while success leaves `error` as it was.
 */
#include "ParameterValueText.h"

#include <cmath>
#include <cstdlib>

namespace tarnwick
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    // An empty text also leaves `end` at the string's end, hence the separate check; "3 x" stops
    // at the space and fails.
    return ! utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

const parameters::Definition* definitionFor (const juce::String& parameterId)
{
    for (const auto* definition : parameters::all)
        if (parameterId == definition->id)
            return definition;

    return nullptr;
}

juce::StringArray choicesFor (const parameters::Definition& definition)
{
    // Matched by address, so a copy of a definition would have no choices and be read as a number.
    if (&definition == &parameters::vibe)
        return { parameters::characterNames.data(), (int) parameters::characterNames.size() };

    if (&definition == &parameters::freeze)
        return { "off", "on" };

    return {};
}

juce::String knownParameterIds()
{
    juce::StringArray ids;

    for (const auto* definition : parameters::all)
        ids.add (definition->id);

    return ids.joinIntoString (", ");
}

juce::String canonicalParameterText (const juce::String& parameterId, const juce::String& text, juce::String& error)
{
    const auto* definition = definitionFor (parameterId);

    if (definition == nullptr)
    {
        error = "unknown parameter '" + parameterId + "' (known: " + knownParameterIds() + ")";
        return {};
    }

    const auto choices = choicesFor (*definition);

    if (choices.isEmpty())
    {
        double value = 0.0;

        if (! parseNumber (text, value) || value < definition->start || value > definition->end)
        {
            error = juce::String (definition->id) + " takes a number from " + juce::String (definition->start) + " to "
                  + juce::String (definition->end) + ", not '" + text + "'";
            return {};
        }

        return juce::String (value);
    }

    // The order matters: off and on spellings alternate, so that the remainder below picks the
    // choice: "TRUE" is index 5, and 5 % 2 = 1 gives "on".
    const auto aliases = definition == &parameters::freeze ? juce::StringArray { "off", "on", "0", "1", "false", "true" }
                                                           : choices;
    const int index = aliases.indexOf (text.trim(), true);

    if (index < 0)
    {
        error = juce::String (definition->id) + " takes one of " + choices.joinIntoString ("/") + ", not '" + text + "'";
        return {};
    }

    return choices[index % choices.size()];
}
} // namespace tarnwick
