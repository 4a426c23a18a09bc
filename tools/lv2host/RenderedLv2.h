#pragma once

#include "RenderedPlugin.h"

namespace tarnwick
{
/** The LV2 bundle through Debian's LV2 host library, as an LV2 host runs
    it: its parameters set on their control ports, the transport sent as
    time:Position on its control atom port before every block, presets
    restored from the bundle by label. It takes stereo: a mono input goes to
    both of its inputs. Null with the reason in `error`. */
std::unique_ptr<RenderedPlugin> renderThroughLv2 (const juce::File& bundle, int channels, double sampleRate, int blockSize,
                                                  juce::String& error);
} // namespace tarnwick
