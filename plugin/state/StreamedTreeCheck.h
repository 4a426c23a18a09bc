#pragma once

#include <cstddef>

namespace tarnwick
{
/** Whether juce::ValueTree::readFromData can read these bytes safely: every
    string ends inside them, every count and size fits in what is left, and
    trees and arrays nest at most a few levels deep. The framework's reader
    trusts the counts it finds, so a hostile count would make it allocate
    gigabytes, loop for billions of steps or recurse until the stack runs out. */
bool isBoundedStreamedTree (const void* data, std::size_t size) noexcept;
} // namespace tarnwick
