#pragma once

#include "../Parameters.h"

#include <cstdint>

namespace tarnwick::lv2
{
/** The LV2 plug-in's ports, by index. The first nine keep the indices and
    symbols of the earlier builds, so that saved sessions connect as before;
    the parameters follow, in the order the host lists them. */
enum Port : std::uint32_t
{
    audioIn1,
    audioIn2,
    audioOut1,
    audioOut2,
    control,      // atom sequence in: the host's transport
    notify,       // atom sequence out, kept empty
    latency,
    freeWheeling,
    enabled,
    firstParameter
};

inline constexpr std::uint32_t numPorts = firstParameter + (std::uint32_t) parameters::all.size();

/** The parameter a port carries, in the order of parameters::all, or -1. */
inline constexpr int parameterIndexOf (std::uint32_t port) noexcept
{
    return port >= firstParameter && port < numPorts ? (int) (port - firstParameter) : -1;
}

/** The smallest atom sequence the plug-in reads or writes: what a host that
    names no sequence size must give (rsz:minimumSize). */
inline constexpr std::uint32_t smallestSequence = 4096;
} // namespace tarnwick::lv2
