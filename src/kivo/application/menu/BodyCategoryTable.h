#pragma once
// The category icon and name of each equipment body-part kind (0-6).
#include <unordered_map>

#include "common/Types.h"

namespace Kivo::Application {

struct BodyCategoryInfo {
    u8 iconNumber;
    u8 iconUserId;
    u16 nameTextId; // text table id / 1000, row id mod 1000
};
static_assert(sizeof(BodyCategoryInfo) == 4);

// Built once before the game starts and never changed.
extern const std::unordered_map<u8, BodyCategoryInfo> BODY_CATEGORY_TABLE;

// Kind 0 with `alternate` (the unit's first slot holds a record whose byte 13 is set) has an
// icon of its own and no name. Kinds above 6 have no entry: they answer {0, 0, 0}.
BodyCategoryInfo GetBodyCategoryInfo(u8 kind, bool alternate);

} // namespace Kivo::Application
