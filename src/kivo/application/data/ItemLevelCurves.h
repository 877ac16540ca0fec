#pragma once
// The item level curves: for each curve group, the attack or defence value that an item of
// that group is worth at each unit level 0-50. Built once when the game data is read, so that
// scaling equipment down for a level limit costs one table read.
#include "common/Types.h"

namespace Kivo::Application {

class BATTLE_DATA_MANAGER;

constexpr u32 ItemCurveCategories = 28;
constexpr u32 ItemCurveGroups = 29;
constexpr u32 ItemCurveLevels = 51;

struct ItemLevelCurves {
    u8 attackMap[ItemCurveCategories] = {};  // item category -> group (0 none)
    u8 defenceMap[ItemCurveCategories] = {}; // item category -> group (0 none)
    f32 curves[ItemCurveGroups][ItemCurveLevels] = {};

    // The value of group `group` (1-29) at `level`; 0 outside.
    f32 Value(u32 group, i32 level) const {
        if (group < 1 || group > ItemCurveGroups || level < 0 || level >= static_cast<i32>(ItemCurveLevels))
            return 0.0f;
        return curves[group - 1][level];
    }
};

void InitCurveMaps(ItemLevelCurves& curves);
void BuildAttackCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves);
void BuildDefenceCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves);
void BuildItemLevelCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves);

} // namespace Kivo::Application
