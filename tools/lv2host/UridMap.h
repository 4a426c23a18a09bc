#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace tarnwick::lv2
{
/** The URID map every LV2 host provides: one number per URI. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                           { return static_cast<UridMap*> (self)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
};
} // namespace tarnwick::lv2
