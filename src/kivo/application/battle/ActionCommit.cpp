#include "kivo/application/battle/ActionCommit.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionRules.h"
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

} // namespace Kivo::Application
