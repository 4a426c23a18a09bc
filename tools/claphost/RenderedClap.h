#pragma once

#include "RenderedPlugin.h"

namespace tarnwick
{
/** The CLAP file as a CLAP host runs it: parameters sent as value events
    with the next call, in their own units; factory presets as the values
    the plug-in reads from their texts; the transport with every call; a
    bypass around the plug-in, as CLAP hosts bypass; a mono input through
    its mono ports. Null with the reason in `error`. */
std::unique_ptr<RenderedPlugin> renderThroughClap (const juce::File& file, int channels, double sampleRate, int blockSize,
                                                   juce::String& error);
} // namespace tarnwick
