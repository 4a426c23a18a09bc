/*
 * Checks what a saved plug-in state contains and what restoring one may change. Most tests follow
 * one path: put known values into a processor, save its state or build a blob by hand, restore
 * that, then compare the five raw parameter values and often the newly saved blob as well. The
 * blobs built by hand cover partial documents, unknown children, values that are not numbers,
 * damaged bytes and very large documents. The tests share no processor, so what one leaves behind
 * cannot reach the next.
 */
#include "TestHelpers.h"

#include <chrono>
#include <limits>

namespace
{
using namespace tarnwick::test;

// The five parameters in the units that getRawParameterValue reports, not in the host's 0 to 1
// range: MIX 37.5 is held as 37.5, not as 0.375. The field order matters, because valuesOf and the
// constants below fill the struct by position.
struct Values
{
    float ruin, vibe, mix, width, freeze;
};

Values valuesOf (TarnwickAudioProcessor& processor)
{
    // The pointer is dereferenced unchecked, so an id that the processor does not have would crash
    // here instead of failing an expectation.
    const auto raw = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    return { raw ("RUIN"), raw ("VIBE"), raw ("MIX"), raw ("WIDTH"), raw ("FREEZE") };
}

// VIBE and FREEZE hold whole numbers and must match exactly. The three continuous parameters get a
// small tolerance, because a value such as 142.3 can pick up rounding on its way through the
// parameter's range.
void expectValues (TarnwickAudioProcessor& processor, Values expected)
{
    const auto actual = valuesOf (processor);
    EXPECT_NEAR (actual.ruin, expected.ruin, 1e-6);
    EXPECT_EQ (actual.vibe, expected.vibe);
    EXPECT_NEAR (actual.mix, expected.mix, 1e-4);
    EXPECT_NEAR (actual.width, expected.width, 1e-4);
    EXPECT_EQ (actual.freeze, expected.freeze);
}

void setValues (TarnwickAudioProcessor& processor, Values v)
{
    setParameter (processor, "RUIN", v.ruin);
    setParameter (processor, "VIBE", v.vibe);
    setParameter (processor, "MIX", v.mix);
    setParameter (processor, "WIDTH", v.width);
    setParameter (processor, "FREEZE", v.freeze);
}

const Values defaults { 0.0f, 0.0f, 100.0f, 100.0f, 0.0f };
// Differs from the defaults in every field, so a test that starts here can tell "left alone" from
// "reset to the default" for whichever parameter it looks at.
const Values changed { 0.4321f, 2.0f, 37.5f, 142.3f, 1.0f };

juce::MemoryBlock save (TarnwickAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (TarnwickAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** A blob as the framework writes it, around any bytes of document text. */
juce::MemoryBlock blobOfBytes (const std::string& utf8)
{
    juce::MemoryBlock blob;
    // On a little-endian machine the magic number lies in memory as 56 43 32 21, which is the text
    // "VC2!" that the first test looks for. The length counts the closing zero too: the 9 bytes of
    // <PARAMS/> store 10 and make a blob of 18 bytes.
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) utf8.size() + 1;
    blob.append (&magic, 4);
    blob.append (&length, 4);
    blob.append (utf8.data(), utf8.size());
    blob.append ("", 1);
    return blob;
}

// toStdString gives UTF-8, so the length in the blob counts bytes and not characters.
juce::MemoryBlock blobOf (const juce::String& xmlText) { return blobOfBytes (xmlText.toStdString()); }

// Skips the 8 bytes of magic and length and drops the closing zero, so a blob of 109 bytes yields
// the 100 bytes from offset 8. The blob must hold at least 9 bytes, or the count goes negative.
juce::String documentOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

//==============================================================================
TEST (State, FreshBlobIsTheFrameworksXmlBinaryOfTheDefaults)
{
    TarnwickAudioProcessor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // Stops the test here if the blob is too short, since the checks below read at offsets 4 and
    // size - 1.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = documentOf (blob);
    // A single space, not a line break, separates the XML declaration from the root element.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // In alphabetical order of id, which is the order a fresh processor writes its children in.
    // The loop below compares by index, so the order is part of the check.
    const std::pair<const char*, double> children[] { { "FREEZE", 0 }, { "MIX", 100 }, { "RUIN", 0 }, { "VIBE", 0 }, { "WIDTH", 100 } };
    ASSERT_EQ (xml->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        // Exactly two attributes, in a fixed order: an extra one would change the saved format
        // even if its id and value were right.
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), children[i].first);
        EXPECT_EQ (child->getDoubleAttribute ("value"), children[i].second) << children[i].first;
    }
}

TEST (State, RestoresAllFiveParameters)
{
    TarnwickAudioProcessor processor;
    setValues (processor, changed);
    const auto blob = save (processor);

    // Every field differs from the saved set, so a parameter that the restore skipped would show
    // up.
    setValues (processor, { 0.9f, 1.0f, 3.0f, 7.0f, 0.0f });
    restore (processor, blob);
    expectValues (processor, changed);

    // The same blob must also work in a processor that never held these values, and saving there
    // must give back identical bytes.
    TarnwickAudioProcessor another;
    restore (another, blob);
    expectValues (another, changed);
    EXPECT_EQ (save (another), blob);
}

TEST (State, AcceptsTheRootTagInAnyCaseAndWritesItBack)
{
    TarnwickAudioProcessor processor;
    // Lower case is accepted, and the next save must still say <params>: the root tag comes from
    // the restored document and is not normalised.
    restore (processor, blobOf (R"(<?xml version="1.0" encoding="UTF-8"?> <params><PARAM id="MIX" value="25.0"/></params>)"));

    EXPECT_EQ (processor.apvts.getRawParameterValue ("MIX")->load(), 25.0f);
    EXPECT_TRUE (documentOf (save (processor)).contains ("<params>"));

    // Mixed case again, this time without an XML declaration, which is optional.
    restore (processor, blobOf (R"(<Params><PARAM id="MIX" value="75.0"/></Params>)"));
    EXPECT_EQ (processor.apvts.getRawParameterValue ("MIX")->load(), 75.0f);
}

TEST (State, ADocumentWithOnlyMixLeavesTheOthersAsTheyAre)
{
    TarnwickAudioProcessor processor;
    setValues (processor, changed);
    // VIBE, RUIN, WIDTH and FREEZE are absent here, and an absent child means "keep the current
    // value". A child that is present without a value is treated differently, as a later test
    // shows.
    restore (processor, blobOf (R"(<PARAMS><PARAM id="MIX" value="12.5"/></PARAMS>)"));
    expectValues (processor, { changed.ruin, changed.vibe, 12.5f, changed.width, changed.freeze });

    const auto saved = save (processor);
    const auto xml = juce::parseXML (documentOf (saved));
    ASSERT_NE (xml, nullptr);
    // MIX leads because the restored document held it. The four it lacked follow in alphabetical
    // order.
    const char* order[] { "MIX", "FREEZE", "RUIN", "VIBE", "WIDTH" };
    ASSERT_EQ (xml->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), order[i]);

    // The values that stayed are saved with them, so a reload keeps them.
    TarnwickAudioProcessor reloaded;
    restore (reloaded, saved);
    expectValues (reloaded, { changed.ruin, changed.vibe, 12.5f, changed.width, changed.freeze });
}

TEST (State, AChildWithoutValueTakesTheDefault)
{
    TarnwickAudioProcessor processor;
    setValues (processor, changed);
    // MIX is present but has no value, so it goes to its default of 100 instead of staying at
    // 37.5. RUIN takes 0.5, and the three absent parameters keep what they had.
    restore (processor, blobOf (R"(<PARAMS><PARAM id="MIX"/><PARAM id="RUIN" value="0.5"/></PARAMS>)"));
    expectValues (processor, { 0.5f, changed.vibe, 100.0f, changed.width, changed.freeze });
}

TEST (State, KeepsChildrenItDoesNotKnowAndClampsOutOfRangeValues)
{
    TarnwickAudioProcessor processor;
    restore (processor, blobOf (R"(<PARAMS><PARAM id="WIDTH" value="400"/><PARAM id="RUIN" value="-3"/>)"
                                R"(<PARAM id="VIBE" value="9"/><PARAM id="COLOUR" value="7"/><NOTES text="hi"/>)"
                                R"(<PARAM id="TINT" value="red"/><NOTE value="Kick bus" id=""/><PARAM value="nan"/></PARAMS>)"));
    // WIDTH 400 clamps to 150, RUIN -3 to 0 and VIBE 9 to 2. MIX and FREEZE are not in the
    // document and stay at a fresh processor's 100 and 0.
    expectValues (processor, { 0.0f, 2.0f, 100.0f, 150.0f, 0.0f });

    // Children that name no parameter keep every attribute, whatever its
    // text, through the restore and every save after it.
    for (int round = 0; round < 2; ++round)
    {
        const auto text = documentOf (save (processor));
        EXPECT_TRUE (text.contains (R"(<PARAM id="COLOUR" value="7"/>)")) << text;
        EXPECT_TRUE (text.contains (R"(<NOTES text="hi"/>)")) << text;
        EXPECT_TRUE (text.contains (R"(<PARAM id="TINT" value="red"/>)")) << text;
        EXPECT_TRUE (text.contains (R"(<NOTE value="Kick bus" id=""/>)")) << text;
        EXPECT_TRUE (text.contains (R"(<PARAM value="nan"/>)")) << text;
        // Feeds the saved document back in, so the second round checks children that have been
        // through a save and another restore.
        restore (processor, save (processor));
    }
}

TEST (State, IgnoresBlobsThatAreNotOurs)
{
    // MIX is 5 here but 37.5 in the processors under test, so a damaged copy of this blob that got
    // through would be noticed.
    const auto valid = [] { TarnwickAudioProcessor p; setParameter (p, "MIX", 5.0f); return save (p); }();
    // The header survives and still announces the full length, while half of the bytes are gone.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);

    auto zeroLength = blobOf ("<PARAMS/>");
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = blobOf (R"(<PARAMS><PARAM id="MIX" value="5"/></PARAMS>)");
    // Four bytes of 0xff read as -1 in a signed 32-bit integer.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    auto otherMagic = valid;
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    // Where a case carries a readable MIX, it is 5 and not 37.5. The byte 0xe2 opens a three-byte
    // UTF-8 character: one case follows it with another opening byte, the other ends the text
    // right after it. Repeating an attribute makes XML ill-formed even though the MIX child beside
    // it is fine. The random bytes use a fixed seed, so each run sees the same ones.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "truncated", truncated },
        { "other magic", otherMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "another plug-in's XML", blobOf (R"(<OTHERSTATE><PARAM id="MIX" value="5"/></OTHERSTATE>)") },
        { "not XML", blobOf ("MIX=5") },
        { "not UTF-8", blobOfBytes ("<PARAMS><PARAM id=\"MIX\" value=\"5\"/><NOTE text=\"\xe2\xe2\"/></PARAMS>") },
        { "cut inside a character", blobOfBytes ("<PARAMS><PARAM id=\"MIX\" value=\"5\"/></PARAMS>\xe2") },
        { "an attribute twice", blobOf (R"(<PARAMS><PARAM id="RUIN" value="1x" value="nan"/><PARAM id="MIX" value="5"/></PARAMS>)") },
        { "random bytes", [] { juce::MemoryBlock b (4096); juce::Random r (1); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() },
    };

    for (const auto& [name, blob] : cases)
    {
        TarnwickAudioProcessor processor;
        setValues (processor, changed);
        const auto before = save (processor);
        restore (processor, blob);
        expectValues (processor, changed);
        // Comparing the whole blob also catches changes that no parameter shows, such as an
        // unknown child that was taken over from the rejected document.
        EXPECT_EQ (save (processor), before) << name;
    }

    TarnwickAudioProcessor processor;
    // A null pointer with a size that claims 100 bytes must be turned away before anything is
    // read.
    processor.setStateInformation (nullptr, 100);
    expectValues (processor, defaults);
}

TEST (State, NeverRestoresAValueThatIsNotAFiniteNumber)
{
    struct Case
    {
        const char* value;
        float expectedWidth;
    };

    // Not a finite number: like a missing value, the default. Numbers clamp.
    const Case cases[] { { "nan", 100.0f }, { "NaN", 100.0f }, { "inf", 100.0f }, { "-inf", 100.0f },
                         { "1e999", 100.0f }, { "-1e999", 100.0f }, { "abc", 100.0f }, { "", 100.0f },
                         { "0x10", 100.0f }, { "12abc", 100.0f }, { "1e-999", 0.0f }, { " 55.5 ", 55.5f },
                         { "1.2e2", 120.0f }, { "-0", 0.0f }, { "9999999", 150.0f }, { "1e", 100.0f },
                         // An exponent the framework's parser would overflow
                         // (caught by UBSan); leading zeros do not count.
                         { "0.0499e9997901976776", 100.0f }, { "5e-99999", 100.0f },
                         { "1e00000000000000000002", 100.0f }, { "12e-0001", 1.2f } };

    for (const auto& c : cases)
    {
        TarnwickAudioProcessor processor;
        // WIDTH starts at 142.3, which is none of the expected results, so a pass means that the
        // restore really wrote the parameter.
        setValues (processor, changed);
        // Puts the same text into WIDTH and RUIN, two parameters with different ranges: "1.2e2"
        // fits WIDTH as 120 but lies far above RUIN's upper end of 1.
        restore (processor, blobOf (juce::String (R"(<PARAMS><PARAM id="WIDTH" value=")") + c.value
                                    + R"("/><PARAM id="RUIN" value=")" + c.value + R"("/></PARAMS>)"));

        const auto v = valuesOf (processor);
        EXPECT_EQ (v.width, c.expectedWidth) << "'" << c.value << "'";
        // RUIN has no expected value of its own in the table. It only has to be finite and inside
        // its range.
        EXPECT_TRUE (std::isfinite (v.ruin) && v.ruin >= 0.0f && v.ruin <= 1.0f) << "'" << c.value << "'";

        // getValue is the normalised value that the host sees, so these must lie between 0 and 1
        // whatever the parameter's own units are.
        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
    }
}

TEST (State, AParameterTheHostSetToNaNIsSavedWithoutAValue)
{
    TarnwickAudioProcessor processor;
    setValues (processor, changed);
    // Goes in by the host's route, which does not pass through the checks made on a restored
    // document.
    processor.apvts.getParameter ("WIDTH")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    const auto text = documentOf (save (processor));
    // The value attribute is left out, so a reload treats WIDTH like a missing value and sets it
    // to 100, while the other four come back as saved.
    EXPECT_TRUE (text.contains (R"(<PARAM id="WIDTH"/>)")) << text;

    TarnwickAudioProcessor reloaded;
    restore (reloaded, save (processor));
    expectValues (reloaded, { changed.ruin, changed.vibe, changed.mix, 100.0f, changed.freeze });

    // The audio runs through the processor that was given the NaN, not through the reloaded one,
    // so the signal path itself has to cope with it.
    auto audio = noise (2, 4096, 0.8f, 5);
    processor.prepareToPlay (48000.0, 512);
    processInBlocks (processor, audio, 512);
    EXPECT_TRUE (allFiniteAndBounded (audio, 0.99f)) << "the block runs at the default width";
}

TEST (State, RestoresHostileMegabyteBlobsPromptly)
{
    // MIX is 7 in the crowded element, unlike the 37.5 that the processors start from, so
    // accepting that element would show.
    std::string deep ("<PARAMS>"), many ("<PARAMS>"), wide ("<PARAMS><PARAM id=\"MIX\" value=\"7\"");

    // 100,000 openings of 9 bytes each, about 900 kB, and none of them is closed.
    for (int i = 0; i < 100000; ++i)
        deep += "<a x=\"1\">";

    for (int i = 0; i < 100000; ++i)
        wide += " a" + std::to_string (i) + "=\"1\"";

    wide += "/></PARAMS>";

    // The values cycle from 0 to 99. The last index is 29,999, and 29,999 % 100 = 99, which is the
    // MIX expected below.
    for (int i = 0; i < 30000; ++i)
        many += R"(<PARAM id="MIX" value=")" + std::to_string (i % 100) + R"("/>)";

    many += "</PARAMS>";

    // Every name new: the framework keeps each in a pool whose cost grows
    // with the names already in it.
    std::string names ("<PARAMS>"), attributeNames ("<PARAMS>"), huge ("<PARAMS>");

    for (int i = 0; i < 300000; ++i)
        names += "<n" + std::to_string (i) + "/>";

    for (int i = 0; i < 100000; ++i)
        attributeNames += "<PARAM a" + std::to_string (i) + "=\"1\"/>";

    // Each child takes 28 bytes, so the loop ends at most 27 bytes past the limit of 16 MiB - 64.
    // With the closing tag and the 9 bytes of framing, the blob stays just under 16 MiB.
    while (huge.size() < (16u << 20) - 64)
        huge += R"(<PARAM id="MIX" value="42"/>)";

    // Comes after all the new names, so MIX would become 3 if the document were applied to its
    // end.
    names += R"(<PARAM id="MIX" value="3"/></PARAMS>)";
    attributeNames += R"(<PARAM id="MIX" value="3"/></PARAMS>)";
    huge += "</PARAMS>";
    const juce::String nested (deep), repeated (many), attributed (wide), named (names), attributeNamed (attributeNames),
        sixteenMegabytes (huge);

    // What MIX holds afterwards: a document that is not well-formed, has a
    // DTD, nests too deep or crowds an element with attributes changes
    // nothing; any other sets what it says.
    struct Case
    {
        const char* name;
        juce::String text;
        float mix;
    };

    // A row with changed.mix expects MIX to stay at 37.5. That includes the two documents full of
    // new names and the one of 16 MiB. In the CDATA row the PARAM is plain text and not an
    // element, so there is nothing to set.
    const Case cases[] {
        { "nested a megabyte deep", nested, changed.mix },
        { "entities that expand into themselves",
          R"(<?xml version="1.0"?><!DOCTYPE PARAMS [<!ENTITY a "&a;&a;">]><PARAMS><PARAM id="MIX" value="&a;"/></PARAMS>)",
          changed.mix },
        { "CDATA", R"(<PARAMS><![CDATA[<PARAM id="MIX" value="3"/>]]></PARAMS>)", changed.mix },
        { "an instruction followed by text inside an element", R"(<PARAMS><?x y?>text<PARAM id="MIX" value="3"/></PARAMS>)",
          3.0f },
        { "a megabyte of repeated children", repeated, 99.0f },
        { "a megabyte of attributes", attributed, changed.mix },
        { "300,000 different element names", named, changed.mix },
        { "100,000 different attribute names", attributeNamed, changed.mix },
        { "16 MiB of children", sixteenMegabytes, changed.mix },
    };

    // Far beyond what any of them takes (about 0.1 s each, a few times that
    // under the sanitizers): only a parser that loops or goes quadratic on
    // the megabyte gets near it.
    constexpr double longestRestoreSeconds = 10.0;

    for (const auto& c : cases)
    {
        // A new processor for each case, so neither values nor kept children carry over from the
        // one before.
        TarnwickAudioProcessor processor;
        setValues (processor, changed);
        // The time includes building the blob, because blobOf runs inside the measured call.
        const auto start = std::chrono::steady_clock::now();
        restore (processor, blobOf (c.text));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::cout << "  restoring " << c.name << " (" << c.text.getNumBytesAsUTF8() << " bytes) took "
                  << elapsed.count() * 1000.0 << " ms\n";

        EXPECT_LT (elapsed.count(), longestRestoreSeconds) << c.name;
        EXPECT_EQ (processor.apvts.getRawParameterValue ("MIX")->load(), c.mix) << c.name;

        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << c.name;
    }

    // Starts from the defaults, to show that 30,000 MIX children leave the other four parameters
    // alone.
    TarnwickAudioProcessor processor;
    restore (processor, blobOf (repeated));
    EXPECT_EQ (processor.apvts.getRawParameterValue ("MIX")->load(), 99.0f) << "the last child of an id wins";
    expectValues (processor, { 0.0f, 0.0f, 99.0f, 100.0f, 0.0f });

    // The loop looked at MIX alone. This checks that the rejected nested document left all five
    // values in place.
    TarnwickAudioProcessor guarded;
    setValues (guarded, changed);
    restore (guarded, blobOf (nested));
    expectValues (guarded, changed);
}
} // namespace
