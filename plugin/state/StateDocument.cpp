#include "StateDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace tarnwick
{
// Project files are shared, and the framework's XML parser trusts its input:
// it reads past the end of text that is not valid UTF-8, recurses once per
// level of nesting, expands DTD entities into themselves, and loops for ever
// on a processing instruction followed by text inside an element. So a state
// document reaches it only if it is plain, well-formed XML of the kind the
// plug-in writes: an optional declaration, then elements with quoted
// attributes (each name once per element), text, comments and the predefined
// or numeric character references, at most 64 levels deep.
namespace
{
class PlainXml
{
public:
    PlainXml (const char* begin, const char* finish) : c (begin), end (finish) {}

    bool isWellFormed()
    {
        skipSpaceAndComments();

        if (startsWith ("<?xml"))
        {
            if (! skipPast ("?>"))
                return false;

            skipSpaceAndComments();
        }

        if (! element())
            return false;

        skipSpaceAndComments();
        return c == end;
    }

private:
    static constexpr int deepestNesting = 64;

    const char* c;
    const char* end;

    bool startsWith (const char* prefix) const
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - c) >= length && std::memcmp (c, prefix, length) == 0;
    }

    bool skipPast (const char* terminator)
    {
        for (; c < end; ++c)
            if (startsWith (terminator))
                return (c += std::strlen (terminator)), true;

        return false;
    }

    static bool isSpace (char x) { return x == ' ' || x == '\t' || x == '\r' || x == '\n'; }
    static bool isNameChar (char x) { return juce::CharacterFunctions::isLetterOrDigit (x) || x == '_' || x == ':' || x == '-' || x == '.'; }

    void skipSpace() { while (c < end && isSpace (*c)) ++c; }

    void skipSpaceAndComments()
    {
        for (skipSpace(); startsWith ("<!--") && skipPast ("-->"); skipSpace()) {}
    }

    bool name (const char*& start)
    {
        start = c;

        if (c == end || ! (juce::CharacterFunctions::isLetter (*c) || *c == '_' || *c == ':'))
            return false;

        while (c < end && isNameChar (*c))
            ++c;

        return true;
    }

    /** &amp; &lt; &gt; &quot; &apos; or &#N; / &#xN; for a character that exists. */
    bool reference()
    {
        ++c;
        const auto* semicolon = std::find (c, end, ';');

        if (semicolon == end || semicolon - c > 10)
            return false;

        const juce::String body (c, (size_t) (semicolon - c));
        c = semicolon + 1;

        if (juce::StringArray { "amp", "lt", "gt", "quot", "apos" }.contains (body))
            return true;

        const bool hex = body.startsWith ("#x");
        const auto digits = body.substring (hex ? 2 : 1);

        if (! body.startsWith ("#") || digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return false;

        const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
        return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    bool attributes()
    {
        // An attribute may appear once in an element. The framework would keep
        // both copies of a repeated "value", and the check of its number would
        // see only the first.
        std::unordered_set<std::string_view> names;

        for (;;)
        {
            const bool spaced = c < end && isSpace (*c);
            skipSpace();

            if (c < end && (*c == '>' || *c == '/'))
                return true;

            const char* start;

            if (! spaced || ! name (start) || ! names.emplace (start, (size_t) (c - start)).second)
                return false;

            skipSpace();

            if (c == end || *c++ != '=')
                return false;

            skipSpace();

            if (c == end || (*c != '"' && *c != '\''))
                return false;

            const char quote = *c++;

            while (c < end && *c != quote)
                if (*c == '<' || (*c == '&' && ! reference()))
                    return false;
                else if (*c != '&')
                    ++c;

            if (c++ == end)
                return false;
        }
    }

    bool element()
    {
        const char* openNames[deepestNesting];
        size_t openLengths[deepestNesting];
        int depth = 0;

        for (;;)
        {
            if (c == end || *c != '<')
                return false;

            ++c;

            if (c < end && *c == '/')
            {
                ++c;
                const char* closing;

                if (depth == 0 || ! name (closing) || (size_t) (c - closing) != openLengths[depth - 1]
                    || std::memcmp (closing, openNames[depth - 1], openLengths[depth - 1]) != 0)
                    return false;

                skipSpace();

                if (c == end || *c++ != '>')
                    return false;

                if (--depth == 0)
                    return true;
            }
            else
            {
                const char* opening;

                if (depth == deepestNesting || ! name (opening))
                    return false;

                const auto length = (size_t) (c - opening);

                if (! attributes())
                    return false;

                if (*c == '/')
                {
                    if (++c == end || *c++ != '>')
                        return false;

                    if (depth == 0)
                        return true;
                }
                else
                {
                    ++c; // '>'
                    openNames[depth] = opening;
                    openLengths[depth] = length;
                    ++depth;
                }
            }

            if (! content())
                return false;
        }
    }

    /** Text, comments and references up to the next tag. */
    bool content()
    {
        while (c < end)
        {
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (*c == '<')
            {
                return true;
            }
            else if (*c == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++c;
            }
        }

        return false;
    }
};

bool isPlainDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto* end = text + juce::jmax (0, juce::jmin (sizeInBytes - 8, declaredLength));
    end = std::find (text, end, '\0');

    return juce::CharPointer_UTF8::isValidString (text, (int) (end - text)) && PlainXml (text, end).isWellFormed();
}

bool isFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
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

void dropNonNumericValues (juce::ValueTree& state)
{
    // A value that is not a finite number counts as missing, like a child
    // without a value: its parameter takes its default.
    for (auto child : state)
    {
        const auto& value = child["value"];
        const bool finite = value.isString() ? isFiniteNumber (value.toString()) : std::isfinite ((double) value);

        if (child.hasProperty ("value") && ! finite)
            child.removeProperty ("value", nullptr);
    }
}

void keepParametersItDoesNotName (const juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& restored)
{
    // The container would set a parameter that the document leaves out to its
    // default. It keeps its value instead, written into the child the container
    // appends for it, so that saving again keeps it too.
    juce::StringArray ids;

    for (auto* parameter : apvts.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    ids.sortNatural();

    for (const auto& id : ids)
    {
        if (restored.getChildWithProperty ("id", id).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        if (const auto current = apvts.getRawParameterValue (id)->load(); std::isfinite (current))
            child.setProperty ("value", current, nullptr);

        restored.appendChild (child, nullptr);
    }
}
} // namespace

void StateDocument::write (juce::AudioProcessorValueTreeState& apvts, juce::MemoryBlock& destData)
{
    // A host can set a parameter to NaN; it is saved without a value, so
    // that it comes back at its default, as the audio path reads it.
    auto state = apvts.copyState();
    dropNonNumericValues (state);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void StateDocument::read (juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes)
{
    if (! isPlainDocument (data, sizeInBytes))
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    dropNonNumericValues (restored);
    keepParametersItDoesNotName (apvts, restored);
    apvts.replaceState (restored);
}
} // namespace tarnwick
