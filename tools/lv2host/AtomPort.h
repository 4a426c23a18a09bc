#pragma once

#include "UridMap.h"

#include <lv2/atom/forge.h>

#include <cstdint>
#include <vector>

namespace tarnwick::lv2
{
/** An atom sequence port's buffer, with a forge that writes events into it. */
class AtomPort
{
public:
    AtomPort (UridMap& urids, size_t capacity) : storage (capacity / sizeof (std::uint64_t) + 1)
    {
        lv2_atom_forge_init (&forge, &urids.feature);
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    /** Starts an empty input sequence; events follow through forge(). */
    LV2_Atom_Forge& beginInput()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (storage.data()), storage.size() * sizeof (std::uint64_t));
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        return forge;
    }

    void endInput() { lv2_atom_forge_pop (&forge, &frame); }

    /** Adds an object of the given type at the block's start, its body
        written by `body` through the forge. */
    template <typename Body>
    void object (LV2_URID type, Body&& body)
    {
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, type);
        body (forge);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    /** An output sequence is an empty chunk the size of the buffer. */
    void prepareOutput()
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (storage.data());
        atom->size = (uint32_t) (storage.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
        atom->type = forge.Chunk;
    }

private:
    std::vector<std::uint64_t> storage;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame frame {};
};
} // namespace tarnwick::lv2
