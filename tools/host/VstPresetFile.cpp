/*
 * Turns a VstPreset into the bytes of a .vstpreset file and back, and builds the XML meta
 * information for one. Writing puts the chunk data straight after a fixed-size header and the
 * chunk list last, then returns to the header to fill in where the list starts. Reading follows
 * that path in reverse: header, list offset, list entries, then the data they point at. Numbers
 * are little-endian in both directions.
 */
#include "VstPresetFile.h"

namespace tarnwick
{
namespace
{
constexpr int classIdLength = 32;
// 4 + 4 + 32 + 8 = 48 bytes, so the list offset sits in bytes 40 to 47.
constexpr int headerSize = 4 + 4 + classIdLength + 8;
constexpr int listEntrySize = 4 + 8 + 8;
constexpr int maxListEntries = 128; // what the VST3 SDK's reader takes

// IDs in the file have no terminator, hence the fixed four bytes; the caller must know that they
// are present.
bool sameId (const void* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

struct Chunk
{
    char id[4];
    juce::int64 offset, size;
};

void writeChunk (juce::MemoryOutputStream& out, std::vector<Chunk>& chunks, const char* id, const juce::MemoryBlock& data)
{
    // The offset is taken before the data goes out and counts from the start of the file, so the
    // first chunk gets 48.
    Chunk chunk { { id[0], id[1], id[2], id[3] }, (juce::int64) out.getPosition(), (juce::int64) data.getSize() };
    out.write (data.getData(), data.getSize());
    chunks.push_back (chunk);
}
} // namespace

juce::String presetClassIdText (const juce::uint8 (&classId)[16])
{
    return juce::String::toHexString (classId, 16, 0).toUpperCase();
}

juce::MemoryBlock writeVstPreset (const VstPreset& preset)
{
    // The header write below copies 32 bytes whatever the string's length.
    jassert (preset.classId.length() == classIdLength);

    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    std::vector<Chunk> chunks;

    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (preset.classId.toRawUTF8(), classIdLength);
    out.writeInt64 (0); // where the chunk list starts, once it is known

    writeChunk (out, chunks, "Comp", preset.componentState);

    if (! preset.metaInfo.isEmpty())
        writeChunk (out, chunks, "Info", preset.metaInfo);

    const auto listOffset = (juce::int64) out.getPosition();
    out.write ("List", 4);
    out.writeInt ((int) chunks.size());

    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt64 (chunk.offset);
        out.writeInt64 (chunk.size);
    }

    // Back to byte 40, to overwrite the zero placeholder now that the list's position is known.
    out.setPosition (headerSize - 8);
    out.writeInt64 (listOffset);
    // The stream may allocate ahead of what it has written; flushing trims the block to the real
    // size before it is returned.
    out.flush();
    return file;
}

bool readVstPreset (const juce::MemoryBlock& file, VstPreset& preset, juce::String& error)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    const auto fits = [size] (juce::int64 offset, juce::int64 length)
    {
        // Comparing with size - offset avoids a sum that could overflow. With size 100, offset 90
        // and length 20, 20 exceeds the 10 bytes left and the range is refused.
        return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
    };

    if (size < headerSize || ! sameId (bytes, "VST3"))
        return (error = "not a VST3 preset file"), false;

    preset.classId = juce::String (bytes + 8, classIdLength);

    if (! preset.classId.containsOnly ("0123456789ABCDEFabcdef"))
        return (error = "its class ID is not 32 hex digits"), false;

    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + headerSize - 8);

    // The range check has to come before the ID comparison, which reads those bytes; 8 covers the
    // list's ID and its count.
    if (listOffset < headerSize || ! fits (listOffset, 8) || ! sameId (bytes + listOffset, "List"))
        return (error = "its chunk list is missing or lies outside the file"), false;

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);

    if (count < 1 || count > maxListEntries || ! fits (listOffset + 8, count * listEntrySize))
        return (error = "its chunk list claims " + juce::String (count) + " chunks that do not fit the file"), false;

    // The metaInfo.isEmpty() test in the loop relies on starting from an empty block, whatever the
    // caller passed in.
    preset.componentState.reset();
    preset.metaInfo.reset();
    bool hasComponentState = false;

    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * listEntrySize;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        if (! fits (offset, length))
            return (error = "chunk " + juce::String (entry, 4).quoted() + " lies outside the file"), false;

        // The first "Comp" wins. A flag records it, not the block's size, so a chunk of length 0
        // still counts as present.
        if (sameId (entry, "Comp") && ! hasComponentState)
        {
            preset.componentState.replaceAll (bytes + offset, (size_t) length);
            hasComponentState = true;
        }
        else if (sameId (entry, "Info") && preset.metaInfo.isEmpty())
        {
            preset.metaInfo.replaceAll (bytes + offset, (size_t) length);
        }
    }

    if (! hasComponentState)
        return (error = "it holds no plug-in state"), false;

    return true;
}

juce::String presetMetaInfo (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");

    const auto add = [&info] (const char* id, const juce::String& value)
    {
        auto* attribute = info.createNewChildElement ("Attr");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
    };

    add ("MediaType", "VstPreset");
    add ("PlugInName", JucePlugin_Name);
    add ("PlugInCategory", JucePlugin_Vst3Category);
    add ("Name", presetName);
    // JUCE would otherwise end the lines with CR LF.
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    return info.toString (format);
}
} // namespace tarnwick
