#include "kivo/application/battle/ActionCommit.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

void SetElementShift(i8 shift[8], u32 element, i32 v) {
    static constexpr u8 Partner[9] = {0, 2, 3, 4, 5, 6, 1, 8, 7};
    if (element == 0 || element > 8) return;
    shift[element - 1] = static_cast<i8>(std::clamp(v, -100, 100));
    shift[Partner[element] - 1] = static_cast<i8>(std::clamp(-(v / 2), -100, 100));
}

void TurnToward(UNIT& unit, PackedCell cell) {
    const i32 dx = cell.SignedX() - unit.cell.SignedX();
    const i32 dy = cell.SignedY() - unit.cell.SignedY();
    if (dx == 0 && dy == 0) return;
    u8 facing;
    if (std::abs(dy) < std::abs(dx))
        facing = dx > 0 ? 0 : 2;
    else
        facing = dy < 1 ? 3 : 1;
    unit.SetDirection(facing);
}

bool HasKnockedBackTarget(const ActionResult* results, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const ActionResult& r = results[i];
        if (r.targetIndex < 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& o = r.entries[k].targetOutcome;
            if ((o.flags & OutcomeFlag::knockedBack) && (o.display == 2 || o.display == 3)) return true;
        }
    }
    return false;
}

u16 GetActionTypeHpCost(const ACTION_REF& action) {
    if (action.kind != 3 && action.kind != 4) return 0;
    const DataRow row = GetActionRow(action);
    return row.U8(7) == 1 ? row.U16(8) : 0;
}

void BuildResultMasks(const ActionEvaluation& e, const Battle& battle, u32 out[8]) {
    for (u32 i = 0; i < 8; ++i)
        out[i] = 0;
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.targetIndex < 0) continue;
        const u32 bit = 1u << (static_cast<u32>(r.targetIndex) & 31);
        if (static_cast<u32>(r.targetIndex) < battle.objects.count) {
            const OBJECT* o = battle.objects.entries[r.targetIndex];
            if (o != nullptr && o->IsUnit() && o->inUse != 0) out[0] |= 1u << (static_cast<const UNIT*>(o)->slot & 31);
        }
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& t = r.entries[k].targetOutcome;
            if (t.flags & OutcomeFlag::knockedBack) out[1] |= bit;
            if (t.noteFlag != 0) out[2] |= bit;
            if (t.display == 9) out[3] |= bit;
            if (t.display == 7 || t.display == 8) out[4] |= bit;
            if (t.display == 10 || t.display == 11) out[5] |= bit;
            if (t.display == 12) out[6] |= bit;
        }
        if ((r.flags & ResultFlag::critical) && r.entryCount > 0) out[7] |= bit;
    }
}

bool EvaluationDiffers(const ActionEvaluation& e, const ForecastUnitStates& recorded) {
    auto plainKind = [](u8 k) {
        return k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 18 || k == 19 || k == 20 || k == 41 || k == 73;
    };
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const ActionEffectEntry& entry = r.entries[k];
            if (!plainKind(entry.actorOutcome.effectKind) || !plainKind(entry.targetOutcome.effectKind)) return true;
            if (entry.targetOutcome.display != 0 || (entry.entryFlags & 0x17) != 0) return true;
        }
    }
    for (i32 s = 0; s < ForecastUnitCount; ++s) {
        const ForecastUnitState& a = e.unitStates.units[s];
        const ForecastUnitState& b = recorded.units[s];
        if (a.hp != b.hp || a.mp != b.mp || a.percentParam != b.percentParam) return true;
        for (u32 j = 0; j < 11; ++j)
            if (a.statuses.bytes[j] != b.statuses.bytes[j]) return true;
        if ((a.statuses.bytes[11] != 0) != (b.statuses.bytes[11] != 0)) return true;
        for (u32 j = 0; j < 4; ++j)
            if (a.traits[j] != b.traits[j]) return true;
    }
    return false;
}

} // namespace Kivo::Application
