/*
 * Walks over a plug-in's ports once, sorts them by class and fills in a Ports. Control and atom
 * ports are connected here to memory that Ports owns, so that object has to outlive the instance's
 * use of them. For audio ports only the indices are noted, and the caller connects them before
 * running a block.
 */
#include "Lv2Ports.h"

#include "LilvPointers.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

namespace tarnwick::lv2
{
using tarnwick::lilv::Node;

bool connectPorts (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance, UridMap& urids,
                   bool bypass, Ports& ports, std::string& error)
{
    const auto uri = [world] (const char* text) { return Node (lilv_new_uri (world, text)); };
    // (The LV2 headers JUCE carries have no name for lv2:enabled.)
    const auto audioClass = uri (LV2_CORE__AudioPort), controlClass = uri (LV2_CORE__ControlPort),
               atomClass = uri (LV2_ATOM__AtomPort), inputClass = uri (LV2_CORE__InputPort),
               designationPredicate = uri (LV2_CORE__designation), enabled = uri (LV2_CORE_PREFIX "enabled"),
               freeWheeling = uri (LV2_CORE__freeWheeling);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Indexed by port number, so audio and atom ports leave their slots unused. The size is set
    // before the loop because the instance keeps pointers into this vector; resizing it later
    // would leave them dangling.
    ports.controls.assign (numPorts, 0.0f);

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            (isInput ? ports.audioIns : ports.audioOuts).push_back (p);
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            // lilv hands over a node that must be freed here; it stays null for a port without a
            // default, which then starts at 0.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            float& control = ports.controls[p];
            control = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);

            const Node designation (lilv_port_get (plugin, port, designationPredicate.get()));
            const auto designated = [&] (const Node& kind) { return designation != nullptr && lilv_node_equals (designation.get(), kind.get()); };

            // Replaces the default just read. The port's sense is the reverse of bypass: bypass on
            // gives 0.
            if (designated (enabled))
                control = bypass ? 0.0f : 1.0f;

            if (designated (freeWheeling))
                control = 1.0f; // rendering a file, not playing live

            // Outputs stay out of the map, so Ports::control() cannot hand one out for writing.
            if (isInput)
                ports.controlsBySymbol[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = p;

            lilv_instance_connect_port (instance, p, &control);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            // An AtomPort never resizes its storage, so this one connection holds for all later
            // blocks.
            auto& atom = isInput ? ports.atomIn : ports.atomOut;
            atom = std::make_unique<AtomPort> (urids, 65536);
            lilv_instance_connect_port (instance, p, atom->sequence());
        }
        else
        {
            error = "port " + std::to_string (p) + " is of a kind this host does not know";
            return false;
        }
    }

    return true;
}
} // namespace tarnwick::lv2
