// tarnwick-lv2-data: writes the LV2 bundle's data (manifest.ttl, dsp.ttl,
// ui.ttl) from the plug-in's port layout and parameter definitions, which
// the build runs after linking the LV2 plug-in. The factory presets are
// added to the manifest afterwards, by the preset maker.
//
//   tarnwick-lv2-data BUNDLE_FOLDER PLUGIN_URI VERSION

#include "Lv2Ports.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using namespace tarnwick;
using namespace tarnwick::lv2;

// Builds three Turtle documents as strings and writes each one to a file of its own in the bundle
// folder. main hands the plug-in's URI to manifest, pluginData and uiData and passes what they
// return to write; pluginData has audioPort and parameterPort make its repeated port entries. The
// documents refer to each other by that URI and its ":UI" suffix, so a change to either has to be
// made in all three. They all open with the prefixes below, which must declare each short name the
// text after them uses. Text is inserted without escaping: the URI must be valid between angle
// brackets, and names and the version must hold no quote or backslash.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

/** A number as Turtle reads it back to the same float. */
std::string number (float value)
{
    // The longest results, such as -1.17549435e-38, take 15 characters, so 32 leave room to spare.
    char text[32];
    // Nine significant digits are enough to tell any two floats apart: 0.1f becomes 0.100000001,
    // while 1.0f becomes plain 1.
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

// Returns one port as a blank node in square brackets, without a separator after it: the caller
// puts the commas between ports. Channels count from 1, and any channel but 1 is designated right.
std::string audioPort (const std::string& uri, Port index, bool input, int channel)
{
    // The lower-case word goes into the symbol, which hosts use as an identifier, and the
    // capitalised one into the name people see: input channel 1 gives audio_in_1 and "Audio In 1".
    const std::string direction = input ? "in" : "out", name = input ? "In" : "Out";
    std::ostringstream port;
    // The group's URI must match one of the two groups pluginData declares, the plug-in's URI
    // followed by ":input" or ":output".
    port << "[\n\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
         << "\t\tlv2:index " << index << " ;\n"
         << "\t\tlv2:symbol \"audio_" << direction << "_" << channel << "\" ;\n"
         << "\t\tlv2:name \"Audio " << name << " " << channel << "\" ;\n"
         << "\t\tpg:group <" << uri << ":" << (input ? "input" : "output") << "> ;\n"
         << "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n\t]";
    return port.str();
}

// Turns a parameter's definition into a control input port, again as a bare blank node. The index
// comes from the caller, as the definition doesn't supply it.
std::string parameterPort (std::uint32_t index, const parameters::Definition& d)
{
    std::ostringstream port;
    // The id becomes the port's symbol, so it has to keep to letters, digits and underscores and
    // not start with a digit.
    port << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << index << " ;\n"
         << "\t\tlv2:symbol \"" << d.id << "\" ;\n"
         << "\t\tlv2:name \"" << d.name << "\" ;\n"
         << "\t\tlv2:default " << number (d.defaultValue) << " ;\n"
         << "\t\tlv2:minimum " << number (d.start) << " ;\n"
         << "\t\tlv2:maximum " << number (d.end) << " ;\n";

    if (d.percent)
        port << "\t\tunits:unit units:pc ;\n";

    if (d.kind == parameters::Kind::toggle)
        port << "\t\tlv2:portProperty lv2:toggled ;\n";

    // An enumeration's value is the position of the chosen item, hence the integer property beside
    // it.
    if (d.kind == parameters::Kind::items)
    {
        port << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";

        // Each label is paired with its place in the array, the first with 0, so reordering the
        // names changes what a stored value means. The labels are characterNames whichever
        // definition is passed.
        for (size_t item = 0; item < parameters::characterNames.size(); ++item)
            port << "\t\tlv2:scalePoint [ rdfs:label \"" << parameters::characterNames[item] << "\" ; rdf:value " << item << " ] ;\n";
    }

    port << "\t]";
    return port.str();
}

// Makes the text of dsp.ttl: the two port groups, then the plug-in with its fixed ports, then a
// port for each parameter.
std::string pluginData (const std::string& uri, const std::string& version)
{
    std::ostringstream ttl;
    // The plug-in's description is one Turtle statement, with semicolons between properties and
    // commas between ports. It is left open after the last fixed port, so that the loop below can
    // go on with the same list.
    ttl << prefixes
        << "<" << uri << ":input>\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"input\" ;\n\tlv2:name \"Input\" .\n\n"
        << "<" << uri << ":output>\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"output\" ;\n\tlv2:name \"Output\" .\n\n"
        << "<" << uri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
        << "\tdoap:name \"TARNWICK\" ;\n"
        << "\tdoap:maintainer [ a foaf:Person ; foaf:name \"Zobra\" ] ;\n"
        << "\tdoap:release [ a doap:Version ; doap:revision \"" << version << "\" ] ;\n"
        << "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 0 ;\n"
        << "\tui:ui <" << uri << ":UI> ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\topts:supportedOption bufs:maxBlockLength , bufs:sequenceSize ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tpg:mainInput <" << uri << ":input> ;\n"
        << "\tpg:mainOutput <" << uri << ":output> ;\n"
        << "\tlv2:port " << audioPort (uri, audioIn1, true, 1) << " , " << audioPort (uri, audioIn2, true, 2) << " , "
        << audioPort (uri, audioOut1, false, 1) << " , " << audioPort (uri, audioOut2, false, 2) << " , [\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tlv2:index " << control << " ;\n"
        << "\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports time:Position ;\n"
        << "\t\tlv2:designation lv2:control ;\n\t\trsz:minimumSize " << smallestSequence << " ;\n"
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n\t] , [\n"
        << "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tlv2:index " << notify << " ;\n"
        << "\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << latency << " ;\n"
        << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "\t\tunits:unit units:frame ;\n\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << freeWheeling << " ;\n"
        << "\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n\t\tlv2:designation lv2:freeWheeling ;\n"
        << "\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << enabled << " ;\n"
        << "\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n\t\tlv2:designation lv2:enabled ;\n"
        // A whole number, as lv2:enabled is (xsd:int), rather than a switch:
        // GStreamer's lv2 element starts every lv2:toggled port at false,
        // whatever its default, and would bypass the plug-in.
        << "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n\t]";

    // The comma comes before each port, which keeps the list valid however many parameters there
    // are. Indices follow the order of parameters::all: the entry at i = 2 gets firstParameter +
    // 2.
    for (size_t i = 0; i < parameters::all.size(); ++i)
        ttl << " , " << parameterPort (firstParameter + (std::uint32_t) i, *parameters::all[i]);

    // The full stop ends the statement begun above; without it the file would not parse.
    ttl << " .\n";
    return ttl.str();
}

std::string uiData (const std::string& uri)
{
    // The prefixes become a std::string first because two character pointers can't be added; the
    // neighbouring literals are joined by the compiler. Instance access is required, so a host
    // that can't give the UI the plug-in's instance can't open it.
    return std::string (prefixes) + "<" + uri + ":UI>\n"
           "\ta ui:X11UI ;\n"
           "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:noUserResize , ui:resize , ui:touch , opts:options , urid:map ;\n"
           "\tlv2:extensionData ui:idleInterface , opts:interface ;\n"
           "\topts:supportedOption ui:scaleFactor .\n";
}

// A host reads this file first and follows rdfs:seeAlso to the others, so the names here must be
// those main writes. Plug-in and UI name the same binary.
std::string manifest (const std::string& uri)
{
    // The preset maker adds the factory presets' entries, as pset:Preset.
    return std::string (prefixes) + "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n\n"
           "<" + uri + ">\n\ta lv2:Plugin ;\n\tlv2:binary <libTARNWICK.so> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
           "<" + uri + ":UI>\n\ta ui:X11UI ;\n\tlv2:binary <libTARNWICK.so> ;\n\trdfs:seeAlso <ui.ttl> .\n";
}

bool write (const std::string& path, const std::string& text)
{
    // Truncating replaces an earlier file whole, including anything added to the manifest since,
    // so presets must be added again after each run. The folder must already exist, as opening a
    // file doesn't create it.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    // A failed open also ends up here as false, since writing to a stream that didn't open does
    // nothing.
    return file.good();
}
} // namespace

int main (int argc, char* argv[])
{
    // The count includes the program's own name, so three arguments make 4. Status 2 marks wrong
    // usage, and 1 a file that couldn't be written.
    if (argc != 4)
    {
        std::fputs ("usage: tarnwick-lv2-data BUNDLE_FOLDER PLUGIN_URI VERSION\n", stderr);
        return 2;
    }

    const std::string bundle = argv[1], uri = argv[2], version = argv[3];

    // The first failure stops the chain: if dsp.ttl fails, the manifest is already written and
    // ui.ttl isn't tried.
    if (! write (bundle + "/manifest.ttl", manifest (uri)) || ! write (bundle + "/dsp.ttl", pluginData (uri, version))
        || ! write (bundle + "/ui.ttl", uiData (uri)))
    {
        std::fprintf (stderr, "tarnwick-lv2-data: cannot write the data into '%s'\n", bundle.c_str());
        return 1;
    }

    return 0;
}
