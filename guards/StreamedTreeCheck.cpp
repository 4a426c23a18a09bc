#include "StreamedTreeCheck.h"

#include <cstdint>
#include <cstring>

namespace tarnwick::guards
{
namespace
{
/** Walks the bytes as the framework's reader would, in the format that
    juce::ValueTree::writeToStream and juce::var::writeToStream write. */
class StreamedTreeWalker
{
public:
    StreamedTreeWalker (const void* data, std::size_t size) noexcept
        : next (static_cast<const std::uint8_t*> (data)), end (next + size)
    {
    }

    bool tree (int depth) noexcept
    {
        std::int32_t properties = 0, children = 0;

        if (depth > deepestNesting || ++trees > mostTrees || ! nonEmptyString() || ! count (properties))
            return false;

        if ((propertiesSeen += properties) > mostProperties)
            return false;

        for (std::int32_t i = 0; i < properties; ++i)
            if (! nonEmptyString() || ! value (depth))
                return false;

        if (! count (children))
            return false;

        for (std::int32_t i = 0; i < children; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    bool atEnd() const noexcept { return next == end; }

private:
    // The wrapper keeps one tree with one property there. Every name becomes
    // an entry in the framework's string pool, whose cost grows with the
    // square of the names, so a trailer may hold only a few hundred.
    static constexpr int deepestNesting = 16;
    static constexpr std::int64_t mostTrees = 256, mostProperties = 256;
    std::int64_t trees = 0, propertiesSeen = 0;

    enum Marker : std::uint8_t { int32 = 1, boolTrue = 2, boolFalse = 3, float64 = 4, text = 5, int64 = 6, array = 7, binary = 8 };

    std::size_t remaining() const noexcept { return (std::size_t) (end - next); }

    bool skip (std::size_t bytes) noexcept
    {
        if (bytes > remaining())
            return false;

        next += bytes;
        return true;
    }

    /** A string is its bytes up to a terminating zero. */
    bool nonEmptyString() noexcept
    {
        const auto* zero = static_cast<const std::uint8_t*> (std::memchr (next, 0, remaining()));

        if (zero == nullptr || zero == next)
            return false;

        next = zero + 1;
        return true;
    }

    /** A compressed int: a byte with the sign and the number of bytes that
        follow (at most 4), then the magnitude, little-endian. */
    bool compressedInt (std::int32_t& result) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = *next++;
        const int bytes = sizeByte & 0x7f;

        if (bytes > 4 || (std::size_t) bytes > remaining())
            return false;

        std::uint32_t magnitude = 0;

        for (int i = 0; i < bytes; ++i)
            magnitude |= (std::uint32_t) next[i] << (8 * i);

        next += bytes;

        if (magnitude > 0x7fffffffu)
            return false;

        result = (sizeByte & 0x80) != 0 ? -(std::int32_t) magnitude : (std::int32_t) magnitude;
        return true;
    }

    /** A count of items that each take at least one byte, so it can't be
        more than the bytes left. */
    bool count (std::int32_t& result) noexcept
    {
        return compressedInt (result) && result >= 0 && (std::size_t) result <= remaining();
    }

    bool value (int depth) noexcept
    {
        std::int32_t size = 0;

        if (depth > deepestNesting || ! compressedInt (size) || (size > 0 && (std::size_t) size > remaining()))
            return false;

        if (size <= 0)
            return true; // read as an empty value, with nothing after the size

        const auto marker = *next++;
        const auto payload = (std::size_t) size - 1;

        switch (marker)
        {
            case int32:     return skip (4);
            case int64:
            case float64:   return skip (8);
            case boolTrue:
            case boolFalse: return true;
            case array:
            {
                std::int32_t items = 0;

                if (! count (items))
                    return false;

                for (std::int32_t i = 0; i < items; ++i)
                    if (! value (depth + 1))
                        return false;

                return true;
            }
            case text:
            case binary:
            default:        return skip (payload);
        }
    }

    const std::uint8_t* next;
    const std::uint8_t* end;
};
} // namespace

bool isBoundedStreamedTree (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return false;

    StreamedTreeWalker walker (data, size);
    return walker.tree (0) && walker.atEnd();
}
} // namespace tarnwick::guards
