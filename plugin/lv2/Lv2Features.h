#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace tarnwick::lv2
{
/** The data of the feature the host gives under `uri`, or null when it gives
    none (or none with data). */
template <typename T>
T* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp ((*features)->URI, uri) == 0)
            return static_cast<T*> ((*features)->data);

    return nullptr;
}
} // namespace tarnwick::lv2
