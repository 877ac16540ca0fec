#include "kivo/application/unit/LinkedGroup.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace {

DataRow SpellRow(const BATTLE_DATA_MANAGER& data, u16 id) {
    return data.abilityTable().RowOrFirst(id >= 1000 && id <= 1999 ? id - 1000 : 0);
}

} // namespace

void LinkedGroup::ConsumeUsed(UNIT_PARAM& unit, ARMY& army) {
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.linkedIds[i];
        if (id == 0 || IsItemFlag81Set(id) || unit.linkedIdFlags[i] != InUse) continue;
        if (!HasStock(army.stock, id)) continue;
        RemoveStock(army, id);
        unit.linkedIdFlags[i] = UsedUp;
    }
}

int LinkedGroup::CollectFree(const UNIT_PARAM& unit, u16 out[4]) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.linkedIds[i];
        if (id == 0 || unit.linkedIdFlags[i] != Free) continue;
        bool seen = false;
        for (int k = 0; k < n; ++k)
            seen = seen || out[k] == id;
        if (!seen) out[n++] = id;
    }
    return n;
}

int LinkedGroup::AddSpellCandidates(const UNIT_PARAM& unit, ActionCandidate* list, int count, int mode) {
    u16 ids[4];
    const int n = CollectFree(unit, ids);
    for (int i = 0; i < n; ++i) {
        if (!IsSpellUsable(g_battleDataManager, ids[i])) continue;
        if (mode == 1 && SpellRow(g_battleDataManager, ids[i]).U8(54) == 0) continue;
        list[count++] = ActionCandidate{CandidateKindSpell, ids[i], 0, GetItemAttr120(ids[i])};
        if (count > 255) break;
    }
    return count;
}

bool IsSpellUsable(const BATTLE_DATA_MANAGER& data, u16 id) {
    const DataRow row = SpellRow(data, id);
    return row.U8(17) == 0 && row.U16(4) != 0;
}

} // namespace Kivo::Application
