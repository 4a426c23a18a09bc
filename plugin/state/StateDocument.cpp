#include "StateDocument.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace tarnwick
{
namespace
{
/** The XML text of a blob in the framework's binary format (the magic
    "VC2!", the text's length, the text, a zero byte), or nothing when the
    blob is not in that format. */
std::string_view documentText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto* end = std::find (text, text + juce::jmax (0, juce::jmin (sizeInBytes - 8, declaredLength)), '\0');
    return { text, (size_t) (end - text) };
}

/** Reads a state document into a value tree as juce::ValueTree::fromXml
    makes one: each element a tree named after its tag, its attributes the
    tree's properties, text left out. Project files are shared, and the
    framework's XML parser trusts its input (it reads past the end of text
    that is not valid UTF-8, recurses once per level of nesting, expands DTD
    entities into themselves and can loop for ever), so the document is read
    with expat, a parser made for untrusted input. A document that is not
    well-formed UTF-8 XML, that has a DTD, that nests deeper than 64 levels,
    has more than 64 attributes in an element or runs longer than 16 MiB
    gives an invalid tree. (The plug-in writes two attributes an element; a
    value tree looks its properties up one by one, so a hundred thousand
    attributes would take seconds.) */
class DocumentReader
{
public:
    static juce::ValueTree read (std::string_view text)
    {
        constexpr size_t longestDocument = 16 << 20;

        if (text.empty() || text.size() > longestDocument)
            return {};

        DocumentReader reader;
        const bool parsed = XML_Parse (reader.parser, text.data(), (int) text.size(), XML_TRUE) == XML_STATUS_OK;
        return parsed && ! reader.refused ? reader.root : juce::ValueTree();
    }

    ~DocumentReader() { XML_ParserFree (parser); }

private:
    static constexpr size_t deepestNesting = 64, mostAttributes = 64;

    DocumentReader() : parser (XML_ParserCreate ("UTF-8"))
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& reader = *static_cast<DocumentReader*> (userData);

        size_t attributeCount = 0;

        while (attributes[2 * attributeCount] != nullptr)
            ++attributeCount;

        if (reader.open.size() == deepestNesting || attributeCount > mostAttributes)
            return reader.refuse();

        juce::ValueTree tree { juce::Identifier (juce::String::fromUTF8 (name)) };

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            tree.setProperty (juce::Identifier (juce::String::fromUTF8 (attribute[0])), juce::String::fromUTF8 (attribute[1]), nullptr);

        if (reader.open.empty())
            reader.root = tree;
        else
            reader.open.back().appendChild (tree, nullptr);

        reader.open.push_back (tree);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        // After a refusal expat may still close the element it stopped in.
        if (auto& open = static_cast<DocumentReader*> (userData)->open; ! open.empty())
            open.pop_back();
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<DocumentReader*> (userData)->refuse();
    }

    XML_Parser parser;
    std::vector<juce::ValueTree> open;
    juce::ValueTree root;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE (DocumentReader)
};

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
    auto restored = DocumentReader::read (documentText (data, sizeInBytes));

    if (! restored.isValid() || ! restored.getType().toString().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    dropNonNumericValues (restored);
    keepParametersItDoesNotName (apvts, restored);
    apvts.replaceState (restored);
}
} // namespace tarnwick
