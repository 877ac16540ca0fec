#include "kivo/application/ai/AiRules.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/battle/BattleRandom.h"

namespace Kivo::Application {

bool AiPlanRecordsEqual(const AI_PLAN_RECORD& x, const AI_PLAN_RECORD& y) {
    for (int i = 0; i < 6; ++i)
        if (x.fields[i] != y.fields[i]) return false;
    return x.a == y.a && x.b == y.b;
}

void MergeAiTally(AI_TALLY_TARGET& target, const AI_TALLY_SOURCE& source) {
    target.total = static_cast<u8>(target.total + source.total);
    // Counts from outside are held to their arrays.
    const u32 have = source.count < 8 ? source.count : 8;
    if (target.count > 4) target.count = 4;
    for (u32 i = 0; i < have && target.count < 4; ++i)
        target.values[target.count++] = source.values[i];
}

void DropKind6Abilities(AI_ABILITY_SET& set) {
    const DataTable table = g_battleDataManager.abilityCategoryTable();
    for (int i = 0; i < 4; ++i) {
        if (table.Row(set.ids[i]).U8(41) != 6) continue;
        set.ids[i] = 0;
        set.values[i] = 0;
    }
}

bool IsAiTargetKindUsable(const AI_TARGET& target) {
    switch (target.kind) {
    case 2:
        return GetItemRecord(target.id).U8(ItemField::category) != 22;
    case 3:
        return target.id < 878 || target.id > 881;
    default:
        return false;
    }
}

f32 GetActionTableFactor(const u8* record) {
    const u16 id = loadLE16(record + 6);
    const DataTable index = g_battleDataManager.factorIndexTable();
    if (id == 0 || !index.present()) return 1.0f;
    const u8 row = index.Row(id).U8(2);
    return static_cast<f32>(g_battleDataManager.factorTable().Row(row).U16(10)) / 100.0f;
}

u8 PickRandomNonZero(const u8 values[4], u32* randomState) {
    u8 found[4];
    u32 count = 0;
    for (int i = 0; i < 4; ++i)
        if (values[i] != 0) found[count++] = values[i];
    if (count == 0) return 0;
    return found[BattleRandom(randomState) % count];
}

} // namespace Kivo::Application
