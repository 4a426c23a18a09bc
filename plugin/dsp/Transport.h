#pragma once

namespace tarnwick
{
/** What the host's play head says at the start of a block, with fallbacks
    for what it leaves out. */
struct Transport
{
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;
};
} // namespace tarnwick
