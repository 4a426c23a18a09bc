#include "StateDocument.h"

#include "guards/NumberText.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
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
    gives an invalid tree, and so does one with more than 65,536 elements or
    1,024 different element and attribute names. (The plug-in writes six
    elements of four names, two attributes each; a value tree looks its
    properties up one by one, and every new name goes into the framework's
    string pool at a cost that grows with the names already there, so a
    hundred thousand attributes or names would take seconds, and 16 MiB of
    elements two.) */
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
    static constexpr size_t deepestNesting = 64, mostAttributes = 64, mostNames = 1024, mostElements = 1 << 16;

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

        if (reader.open.size() == deepestNesting || ++reader.elements > mostElements || attributeCount > mostAttributes
            || ! reader.knowsFewNames (name, attributes))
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

    bool knowsFewNames (const XML_Char* element, const XML_Char** attributes)
    {
        names.emplace (element);

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            names.emplace (*attribute);

        return names.size() <= mostNames;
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
    std::unordered_set<std::string> names;
    size_t elements = 0;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE (DocumentReader)
};

bool namesAParameter (const juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& child)
{
    return apvts.getParameter (child["id"].toString()) != nullptr;
}

void dropNonNumericValues (const juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& state)
{
    // A parameter's value that is not a finite number counts as missing, like
    // a child without a value: the parameter takes its default. Children that
    // name no parameter are someone else's and keep whatever they hold.
    for (auto child : state)
    {
        if (! child.hasProperty ("value") || ! namesAParameter (apvts, child))
            continue;

        const auto& value = child["value"];

        if (! (value.isString() ? guards::isFiniteNumberText (value.toString().toRawUTF8()) : std::isfinite ((double) value)))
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

void StateDocument::write (juce::AudioProcessorValueTreeState& apvts, juce::MemoryBlock& destData, const Values& instead)
{
    // A host can set a parameter to NaN; it is saved without a value, so
    // that it comes back at its default, as the audio path reads it.
    auto state = apvts.copyState();
    dropNonNumericValues (apvts, state);

    for (const auto& [id, value] : instead)
        state.getChildWithProperty ("id", juce::String (id)).setProperty ("value", value, nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool StateDocument::read (juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes)
{
    auto restored = DocumentReader::read (documentText (data, sizeInBytes));

    if (! restored.isValid() || ! restored.getType().toString().equalsIgnoreCase (apvts.state.getType().toString()))
        return false;

    dropNonNumericValues (apvts, restored);
    keepParametersItDoesNotName (apvts, restored);
    apvts.replaceState (restored);
    return true;
}
} // namespace tarnwick
