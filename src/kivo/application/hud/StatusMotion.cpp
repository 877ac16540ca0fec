#include "kivo/application/hud/StatusMotion.h"

#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace {

constexpr u32 EndsWithBattleByte = 9;
constexpr u32 IconMotionByte = 14;
constexpr u32 DisplayPriorityByte = 114;
constexpr i32 IconMotion = 4;

bool IsSet(const UNIT_STATUS_RECORD& s, i32 status) {
    return ((s.bytes[status >> 3] >> (status & 7)) & 1) != 0;
}

} // namespace

i32 GetStatusMotion(i32 status) {
    switch (status) {
    case 4:
        return 11;
    case 5:
        return 1;
    case 10:
        return 12;
    case 15:
        return 8;
    default:
        break;
    }
    if (status < 0 || status >= StatusCount) return -1;
    return g_battleDataManager.statusTable().Row(status).U8(IconMotionByte) != 0 ? IconMotion : -1;
}

i32 GetTopStatus(const UNIT_STATUS_RECORD& statuses) {
    const DataTable table = g_battleDataManager.statusTable();
    i32 top = -1;
    u8 best = 0;
    for (i32 s = 0; s < StatusCount; ++s) {
        if (!IsSet(statuses, s)) continue;
        const u8 priority = table.Row(s).U8(DisplayPriorityByte);
        if (priority == 0 || GetStatusMotion(s) == -1) continue;
        // Ascending ids: a later status of the same priority never takes over.
        if (top == -1 || priority < best) {
            top = s;
            best = priority;
        }
    }
    return top;
}

int ClearEndOfBattleStatuses(UNIT_STATUS_RECORD& statuses, UNIT* unit) {
    const DataTable table = g_battleDataManager.statusTable();
    int cleared = 0;
    for (i32 s = 0; s < StatusCount; ++s) {
        if (!IsSet(statuses, s) || table.Row(s).U8(EndsWithBattleByte) == 0) continue;
        ClearUnitStatus(statuses, s, unit);
        ++cleared;
    }
    return cleared;
}

} // namespace Kivo::Application
