#pragma once

#include "AtomPort.h"

#include <lilv/lilv.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::lv2
{
/** The plug-in's ports as this host connects them: audio ports per block,
    control ports to values of their own, atom ports to sequence buffers. */
struct Ports
{
    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<float> controls;
    std::map<std::string, uint32_t> controlsBySymbol;
    std::unique_ptr<AtomPort> atomIn, atomOut;

    /** The value of the control input port with that symbol, or null. */
    float* control (const std::string& symbol)
    {
        const auto found = controlsBySymbol.find (symbol);
        return found != controlsBySymbol.end() ? &controls[found->second] : nullptr;
    }
};

/** Connects every port of the instance as an LV2 host does: control ports
    to their defaults (the enabled port to !bypass, free-wheeling on), atom
    ports to buffers of their own. Audio ports are the caller's, per block.
    False, with a reason in `error`, for a port of a kind it does not know. */
bool connectPorts (LilvWorld*, const LilvPlugin*, LilvInstance*, UridMap&, bool bypass, Ports&, std::string& error);
} // namespace tarnwick::lv2
