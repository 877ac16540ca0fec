#pragma once
// A step's resource lists (stage block kind 1): u16, u16, i16 list count at 4, u16, u32 list
// offsets from the block start at 8; a list is i16 type (1-6), i16 element count, i16 elements.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct StepResourceList {
    i16 type = 0;
    std::vector<i16> elements;
};

Bytes stepResourceLists(const std::vector<StepResourceList>& lists);

} // namespace kivo::tools
