#pragma once

#include <cstddef>

namespace tarnwick::guards
{
/** Whether juce::ValueTree::readFromData can read these bytes safely and
    promptly: every string ends inside them, every count and size fits in
    what is left, trees and arrays nest at most a few levels deep, and there
    are at most a few hundred trees and properties. The framework's reader
    trusts the counts it finds, so a hostile count would make it allocate
    gigabytes, loop for billions of steps or recurse until the stack runs
    out, and each new name costs more than the one before. */
bool isBoundedStreamedTree (const void* data, std::size_t size) noexcept;
} // namespace tarnwick::guards
