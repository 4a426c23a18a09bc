// Reading a host's atom sequences no further than they lie in its buffer.

#include "guards/AtomReading.h"

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>

#include <vector>

namespace
{
using namespace tarnwick::guards;

// The numbers are arbitrary, but must differ from each other and from 99, the answer of the map
// below, so that an atom of the wrong type can be told apart.
constexpr std::uint32_t sequenceType = 1, objectType = 2, floatType = 3, intType = 4, longType = 5, doubleType = 6;
const NumberTypes numbers { intType, longType, floatType, doubleType };

/** A sequence of `count` object events with one float property each. */
struct Sequence
{
    // Eight-byte words keep the atoms aligned as LV2 asks, and 512 of them give 4096 zeroed bytes,
    // so what follows the written events reads as zeros.
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t> (512);

    explicit Sequence (int count)
    {
        LV2_URID_Map map { nullptr, [] (LV2_URID_Map_Handle, const char*) -> LV2_URID { return 99; } };
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        // The map answers 99 to every URI, which leaves the forge's types equal, so the three used
        // here must be set apart before anything is written.
        forge.Sequence = sequenceType;
        forge.Object = objectType;
        forge.Float = floatType;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (storage.data()), storage.size() * 8);
        LV2_Atom_Forge_Frame frame, object;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);

        for (int i = 0; i < count; ++i)
        {
            lv2_atom_forge_frame_time (&forge, i);
            lv2_atom_forge_object (&forge, &object, 0, 7);
            lv2_atom_forge_key (&forge, 8);
            lv2_atom_forge_float (&forge, (float) i);
            // Popped before the next event begins: the forge adds each write to the size of every
            // frame still open, so an object left open would swallow its successors.
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &frame);
    }

    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    std::size_t capacity() const { return storage.size() * 8; }
};

/** How many events are read, each of which must lie whole in the buffer. */
int eventsRead (LV2_Atom_Sequence* sequence, std::size_t capacity)
{
    int events = 0;
    const auto* end = sequence != nullptr ? reinterpret_cast<const std::uint8_t*> (sequence) + capacity : nullptr;
    forEachEvent (sequence, readableSequenceBytes (sequence, sequenceType, capacity), [&] (const LV2_Atom_Event& event)
    {
        // The body starts right after the event's header, so both together must end by the
        // buffer's end, whatever size the sequence claims.
        EXPECT_LE (reinterpret_cast<const std::uint8_t*> (&event + 1) + event.body.size, end);
        ++events;
    });
    return events;
}

TEST (AtomReading, EventsAreReadOnlyWhereTheyLieWholeInTheHostsBuffer)
{
    Sequence three (3);
    EXPECT_EQ (eventsRead (three.get(), three.capacity()), 3);

    // A capacity that holds the header and the first event only.
    const auto firstEventEnd = sizeof (LV2_Atom_Sequence) + sizeof (LV2_Atom_Event) + lv2_atom_sequence_begin (&three.get()->body)->body.size;
    // The sequence's own size still covers all three events, so it is the capacity that cuts the
    // reading short.
    EXPECT_EQ (eventsRead (three.get(), firstEventEnd), 1);

    // One claiming more than the buffer holds: read to the buffer's end, the
    // zeros after its three events as empty events.
    Sequence claiming (3);
    claiming.get()->atom.size = 0xfffffff0u;
    EXPECT_GE (eventsRead (claiming.get(), claiming.capacity()), 3);

    Sequence longEvent (3);
    // The later events can be found only by stepping over the first, so a first event that
    // overruns the buffer leaves none to read.
    lv2_atom_sequence_begin (&longEvent.get()->body)->body.size = 0xfffffff0u;
    EXPECT_EQ (eventsRead (longEvent.get(), longEvent.capacity()), 0);

    Sequence other (3);
    other.get()->atom.type = objectType;
    EXPECT_EQ (eventsRead (other.get(), other.capacity()), 0);
    EXPECT_EQ (eventsRead (nullptr, 4096), 0);
    EXPECT_EQ (eventsRead (three.get(), 8), 0) << "a buffer smaller than the header";
}

TEST (AtomReading, APropertyThatDoesNotLieWholeInItsObjectEndsTheReading)
{
    Sequence one (1);
    auto* event = lv2_atom_sequence_begin (&one.get()->body);
    auto& object = reinterpret_cast<LV2_Atom_Object&> (event->body);
    int properties = 0;
    forEachProperty (object, [&] (std::uint32_t, const LV2_Atom&) { ++properties; });
    EXPECT_EQ (properties, 1);

    // The value now claims 4096 bytes while the object's own size stays as forged, so the property
    // reaches past its object and isn't handed on.
    lv2_atom_object_begin (&object.body)->value.size = 4096;
    properties = 0;
    forEachProperty (object, [&] (std::uint32_t, const LV2_Atom&) { ++properties; });
    EXPECT_EQ (properties, 0);
}

TEST (AtomReading, ANumberIsTakenOnlyFromAnAtomOfItsTypesSize)
{
    const float f = 2.5f;
    const double d = -1.0e300;
    const std::int32_t i = -7;
    const std::int64_t l = 1ll << 40;

    EXPECT_EQ (numberOf (floatType, 4, &f, numbers), 2.5);
    EXPECT_EQ (numberOf (doubleType, 8, &d, numbers), -1.0e300);
    EXPECT_EQ (numberOf (intType, 4, &i, numbers), -7.0);
    EXPECT_EQ (numberOf (longType, 8, &l, numbers), (double) (1ll << 40));
    // Type and size must agree: eight bytes called a float and four called a double both give
    // nothing, as do an unlisted type and a null body.
    EXPECT_FALSE (numberOf (floatType, 8, &d, numbers).has_value());
    EXPECT_FALSE (numberOf (doubleType, 4, &f, numbers).has_value());
    EXPECT_FALSE (numberOf (99, 4, &f, numbers).has_value());
    EXPECT_FALSE (numberOf (floatType, 4, nullptr, numbers).has_value());
}
} // namespace
