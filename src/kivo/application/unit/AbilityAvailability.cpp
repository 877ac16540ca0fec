#include "kivo/application/unit/AbilityAvailability.h"

#include <algorithm>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

static_assert(sizeof(ARMY_UNIT_SLOT::availableAbilities) * 8 == AbilityRows);

int CollectAvailableEntries(u8* bits, const AbilityQuery& query, u16* out) {
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    const u8 group = d.classTable().RowOrFirst(query.classId).U8(83);
    const u8 restriction = d.UnitRow(query.unitId).U8(83);
    const DataTable abilities = d.abilityKindTable();
    int counted = 0, listed = 0;
    // Rows past the table's count would read the next table's bytes.
    const i64 count = abilities.Count();
    const u32 rows = count < static_cast<i64>(AbilityRows) ? static_cast<u32>(std::max<i64>(count, 0)) : AbilityRows;
    for (u32 i = 0; i < rows; ++i) {
        const DataRow row = abilities.Row(i);
        if (!row.valid()) break;
        const u8 kind = row.U8(2);
        if (kind == 0 || kind == 6) continue;
        const u8 level = row.U8(16 + group);
        if (level == 0 || row.U8(94) != 0) continue;
        const u8 own = row.U8(101);
        if (restriction != 0 && own != 0 && restriction != own) continue;
        if (query.level < level) continue;
        if (((bits[i >> 3] >> (i & 7)) & 1) != 0) continue;
        // Row 0 is no ability: it is counted but never marked.
        if (i != 0) bits[i >> 3] = static_cast<u8>(bits[i >> 3] | (1u << (i & 7)));
        ++counted;
        if (row.U8(AbilityListedColumn) != 0 && listed < AvailableListLimit) out[listed++] = static_cast<u16>(i);
    }
    return counted;
}

bool UpdateLearnableAbilities(ARMY_UNIT_SLOT& entry, const AbilityQuery& query, u16* out) {
    constexpr u16 Unused = 0xFFFF;
    u16 own[AvailableListLimit];
    u16* listed = out != nullptr ? out : own;
    for (int i = 0; i < AvailableListLimit; ++i)
        listed[i] = Unused;
    const int n = CollectAvailableEntries(entry.availableAbilities, query, listed);
    const DataTable abilities = g_battleDataManager.abilityKindTable();
    for (int i = 0; i < AvailableListLimit && listed[i] != Unused; ++i) {
        const u8 g = abilities.RowOrFirst(listed[i]).U8(7);
        if (g >= 1 && g <= AbilityKindFlags) entry.kindFlags[g - 1] = 1;
    }
    return n > 0;
}

void UpdateEntryLearnableAbilities(ARMY_UNIT_SLOT& entry) {
    AbilityQuery q;
    q.classId = entry.param.classId;
    q.level = static_cast<u8>(entry.param.level);
    q.unitId = static_cast<u16>(GetUnitId(entry.param));
    const bool any = UpdateLearnableAbilities(entry, q);
    nn::diag::LogVerbose(1, "kivo: unit %u (class %d, level %u) %s", q.unitId, q.classId, q.level,
                         any ? "has newly available abilities" : "has no newly available ability");
}

} // namespace Kivo::Application
