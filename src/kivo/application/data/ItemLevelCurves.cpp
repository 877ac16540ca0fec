#include "kivo/application/data/ItemLevelCurves.h"

#include <algorithm>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u32 ItemTableEntry = 15;
constexpr u32 CurveCategoryByte = 142;
constexpr u32 CurveExcludedByte = 139;
constexpr u32 ItemLevelByte = 96;
constexpr u32 MaxCurveRows = 30;
constexpr i32 MaxItemRows = 0x10000;

struct CurveSide {
    const u8* map;
    u32 valueByte; // 25 attack, 26 defence
    i64 baseRow;   // rule constant of the value at level 1
    i64 growthRow; // rule constant of the growth per level, in hundredths
};

void BuildCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves, const CurveSide& side, const u8* categories,
                 u32 categoryCount) {
    const DataTable items = data.Entry(ItemTableEntry);
    const i32 base = data.Constant(side.baseRow);
    const i32 growth = data.Constant(side.growthRow);
    // Items are named by 16-bit ids; a larger stored count is damaged data, not more items.
    const i32 rowCount = std::clamp(items.Count(), 0, MaxItemRows);
    for (u32 n = 0; n < categoryCount; ++n) {
        const u8 c = categories[n];
        DataRow rows[MaxCurveRows];
        u32 count = 0;
        for (i32 k = 1; k < rowCount && count < MaxCurveRows; ++k) {
            const DataRow row = items.Row(k);
            if (row.U8(CurveCategoryByte) == c && row.U8(CurveExcludedByte) == 0) rows[count++] = row;
        }
        // Ascending by level; the first of equal levels keeps its place.
        for (u32 i = 0; i < count; ++i) {
            u32 best = i;
            for (u32 j = i + 1; j < count; ++j)
                if (rows[j].U8(ItemLevelByte) < rows[best].U8(ItemLevelByte)) best = j;
            const DataRow picked = rows[best];
            for (u32 j = best; j > i; --j)
                rows[j] = rows[j - 1];
            rows[i] = picked;
        }
        const u8 group = c < ItemCurveCategories ? side.map[c] : 0;
        if (group == 0 || group > ItemCurveGroups) continue;
        f32 value = 0.0f;
        u32 next = 0;
        for (i32 l = 0; l < static_cast<i32>(ItemCurveLevels); ++l) {
            while (next < count && rows[next].U8(ItemLevelByte) == l) {
                const i32 top = (l - 1) * growth / 100 + base;
                // A zero top from the game data leaves the value at 0 instead of dividing by it.
                value = top != 0 ? static_cast<f32>(rows[next].U8(side.valueByte)) / static_cast<f32>(top) : 0.0f;
                ++next;
            }
            curves.curves[group - 1][l] = value;
        }
    }
}

} // namespace

void InitCurveMaps(ItemLevelCurves& curves) {
    for (u32 c = 0; c < ItemCurveCategories; ++c) {
        curves.attackMap[c] = 0;
        curves.defenceMap[c] = 0;
    }
    for (u8 c = 1; c <= 18; ++c)
        curves.attackMap[c] = c;
    curves.attackMap[27] = 19;
    curves.defenceMap[18] = 20;
    for (u8 c = 19; c <= 26; ++c)
        curves.defenceMap[c] = static_cast<u8>(c + 3);
    curves.defenceMap[27] = 21;
}

void BuildAttackCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves) {
    static constexpr u8 Categories[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 27};
    BuildCurves(data, curves, CurveSide{curves.attackMap, 25, 267, 268}, Categories, sizeof Categories);
}

void BuildDefenceCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves) {
    static constexpr u8 Categories[] = {18, 27, 19, 20, 21, 22, 23, 24, 25, 26};
    BuildCurves(data, curves, CurveSide{curves.defenceMap, 26, 269, 270}, Categories, sizeof Categories);
}

void BuildItemLevelCurves(const BATTLE_DATA_MANAGER& data, ItemLevelCurves& curves) {
    curves = ItemLevelCurves{};
    InitCurveMaps(curves);
    BuildAttackCurves(data, curves);
    BuildDefenceCurves(data, curves);
}

} // namespace Kivo::Application
