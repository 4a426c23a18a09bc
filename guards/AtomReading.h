#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick::guards
{
/** The bytes of an atom sequence a plug-in may read: what its header
    claims, but never more than the buffer the host gave (`capacity`, in
    bytes, header included), and nothing when the header does not fit or is
    not a sequence's. */
inline std::size_t readableSequenceBytes (const LV2_Atom_Sequence* sequence, std::uint32_t sequenceType,
                                          std::size_t capacity) noexcept
{
    if (sequence == nullptr || capacity < sizeof (LV2_Atom_Sequence) || sequence->atom.type != sequenceType
        || sequence->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return 0;

    const std::size_t claimed = sizeof (LV2_Atom) + sequence->atom.size;
    return claimed <= capacity ? claimed : capacity;
}

/** Calls `handle` with every event of a sequence that lies whole within its
    first `bytes` bytes, in order, and stops at the first that does not. */
template <typename Handle>
void forEachEvent (const LV2_Atom_Sequence* sequence, std::size_t bytes, Handle&& handle)
{
    if (sequence == nullptr || bytes <= sizeof (LV2_Atom_Sequence))
        return;

    const auto* start = reinterpret_cast<const std::uint8_t*> (sequence);
    const auto* end = start + bytes;
    const auto* next = start + sizeof (LV2_Atom_Sequence);

    while (next < end && (std::size_t) (end - next) >= sizeof (LV2_Atom_Event))
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (next);
        const std::size_t size = sizeof (LV2_Atom_Event) + event->body.size;

        if (size > (std::size_t) (end - next))
            return;

        handle (*event);
        next += lv2_atom_pad_size ((std::uint32_t) size);
    }
}

/** Calls `handle` with the key and value of every property of an object
    atom that lies whole within the object, and stops at the first that
    does not. The object itself must lie whole in memory the plug-in may
    read, as an event that forEachEvent hands over does. */
template <typename Handle>
void forEachProperty (const LV2_Atom_Object& object, Handle&& handle)
{
    if (object.atom.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto* body = reinterpret_cast<const std::uint8_t*> (&object.body);
    const auto* end = body + object.atom.size;
    const auto* next = body + sizeof (LV2_Atom_Object_Body);

    while (next < end && (std::size_t) (end - next) >= sizeof (LV2_Atom_Property_Body))
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (next);
        const std::size_t size = sizeof (LV2_Atom_Property_Body) + property->value.size;

        if (size > (std::size_t) (end - next))
            return;

        handle (property->key, property->value);
        next += lv2_atom_pad_size ((std::uint32_t) size);
    }
}

/** The URIDs of the numeric atom types. */
struct NumberTypes
{
    std::uint32_t intType, longType, floatType, doubleType;
};

/** A number of one of the four numeric atom types, when its body holds the
    bytes of its type: in an atom, or in an option a host hands over. */
inline std::optional<double> numberOf (std::uint32_t type, std::uint32_t size, const void* body, const NumberTypes& types) noexcept
{
    if (body == nullptr)
        return std::nullopt;

    if (type == types.intType && size == sizeof (std::int32_t))
        return (double) *static_cast<const std::int32_t*> (body);

    if (type == types.longType && size == sizeof (std::int64_t))
        return (double) *static_cast<const std::int64_t*> (body);

    if (type == types.floatType && size == sizeof (float))
        return (double) *static_cast<const float*> (body);

    if (type == types.doubleType && size == sizeof (double))
        return *static_cast<const double*> (body);

    return std::nullopt;
}

inline std::optional<double> atomNumber (const LV2_Atom& atom, const NumberTypes& types) noexcept
{
    return numberOf (atom.type, atom.size, &atom + 1, types);
}

} // namespace tarnwick::guards
