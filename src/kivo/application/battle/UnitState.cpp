#include "kivo/application/unit/UnitVisuals.h"
#include "kivo/application/battle/UnitState.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/event/DefeatDrops.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr UnitStateFlags StateTable[UnitStateCount] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 1, 0},
                                                       {0, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 1, 0}, {1, 0, 0, 0, 0, 0},
                                                       {0, 1, 0, 1, 1, 1}, {0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}};
constexpr u32 RewardCap = 9999;
constexpr u32 UnitBossByte = 62;      // unit row, byte
constexpr u32 UnitHeldThreeTurns = 6; // unit row, byte

UnitStateServices g_services;

constexpr u8 DropDelayFrames = 30;

u32 RewardByte(int v) {
    return static_cast<u32>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Saturate(u8& counter) {
    if (counter < 255) ++counter;
}

void AddReward(u32& total, u32 value) {
    total = total + value > RewardCap ? RewardCap : total + value;
}

// The map objects a unit brought along fade out with it.
void FadeOwnedMapObjects(UNIT& unit) {
    if (unit.battle == nullptr) return;
    for (MAP_OBJECT& m : unit.battle->mapObjects) {
        if (m.inUse == 0 || m.kind != MAP_OBJECT::KindSpecial || m.ownerUnit != unit.slot) continue;
        m.fadeOut = 1;
        m.mark = 0;
    }
}

void DownUnit(UNIT& unit) {
    SetUnitStatus(unit.param.status, 0, 3, &unit);
    DestroyPickBody(unit);
}

// A unit the stage gives a last word (its entry record's byte) falls as one lost for good and
// speaks its defeat line before it fades.
constexpr u32 EntryDefeatLineByte = 25;
bool HasLastWord(const UNIT& unit) {
    const u8* entry = GetUnitEntry(unit);
    return entry != nullptr && entry[EntryDefeatLineByte] != 0;
}

void TallyLeaveField(UNIT& unit, u32 state) {
    DownUnit(unit);
    Battle* b = unit.battle;
    if (b == nullptr) return;
    if (unit.param.side == 2 || unit.param.side == 3) {
        AddReward(b->rewardA, unit.pendingState[1]);
        AddReward(b->rewardB, unit.pendingState[2]);
        const u8 boss = g_battleDataManager.UnitRow(unit.param.unitId).U8(UnitBossByte);
        if (boss != 0) b->lastBossByte = boss;
        Saturate(b->defeatedByClass[unit.param.flags & 7]);
    } else if (unit.param.side == 1) {
        if (state == 6) Saturate(b->downedCount);
        if (GetUnitStateFlags(state).lostForGood) Saturate(b->lostCount);
    }
}

} // namespace

const UnitStateFlags& GetUnitStateFlags(u32 state) {
    return StateTable[state < UnitStateCount ? state : 0];
}

void RemoveFromField(UNIT& unit) {
    if (unit.param.side == 1) {
        unit.param.withdrawn = 2;
    } else {
        unit.inUse = 0;
    }
}

void ApplyStateResult(UNIT& unit, u32 state) {
    const UnitStateFlags& f = GetUnitStateFlags(state);
    if (f.lostForGood && g_battleManager.battleMode == 0 && unit.param.templateMarker != 0) --unit.param.templateMarker;
    if (f.leavesField) RemoveFromField(unit);
}

u32 GetDefeatState(const UNIT& unit) {
    // The sneak-in mode keeps the units its entry records hold off the field.
    if (g_battleManager.battleMode == 2 && IsUnitActive(&unit) && !IsUnitOnField(&unit)) return 8;
    if (unit.param.variantFlags & 0x20) return 3;
    if ((unit.param.flags & 0x20) || g_battleDataManager.UnitRow(unit.param.unitId).U8(UnitHeldThreeTurns) != 0)
        return 5;
    if (unit.param.side != 1) return HasLastWord(unit) ? 4 : 2;
    return g_battleManager.battleMode == 1 ? 4 : 1;
}

void LeaveFieldWithDrops(UNIT& unit, int) {
    FadeOwnedMapObjects(unit);
    unit.param.status = UNIT_STATUS_RECORD{};
    for (int i = 0; i < 4; ++i) {
        unit.param.traits[i] = 0;
        unit.param.traitValues[i] = 0;
    }
    if (g_services.executeTreasureAction != nullptr) g_services.executeTreasureAction(unit);
    if (unit.battle == nullptr) return;
    if (AddEntryExtraDrops(unit.battle->loot, GetUnitEntry(unit), unit, &unit.battle->random) > 0)
        DropAtUnitCell(*unit.battle, unit.cell, unit);
    if (unit.param.pool0 != 0) unit.battle->dropDelay = DropDelayFrames;
}

u32 DefeatLineFlag(const UNIT& unit, u32 state) {
    return state == 4 && HasLastWord(unit) ? 1 : 0;
}

void QueueDefeat(UNIT& unit, const UNIT* attacker, u32 applyNow) {
    const bool speaks = HasLastWord(unit);
    const u32 state = unit.param.side == 1 || speaks ? 4 : 2;
    const UNIT* units = unit.battle != nullptr ? unit.battle->units : nullptr;
    unit.pendingState[0] = state;
    unit.pendingState[1] = units != nullptr ? RewardByte(CalcDefeatRewardA(attacker, unit, units)) : 0;
    unit.pendingState[2] = units != nullptr ? RewardByte(CalcDefeatRewardB(attacker, unit, units)) : 0;
    ChangeState(unit, state, (unit.param.variantFlags & 0x40) ? 0 : 1, speaks ? 1 : 0, applyNow, 0);
}

void SetUnitStateServices(const UnitStateServices& services) {
    g_services = services;
}

void ChangeState(UNIT& unit, u32 state, u32 a, u32 b, u32 applyNow, u16 value) {
    const UnitStateFlags& f = GetUnitStateFlags(state);
    FadeOwnedMapObjects(unit);
    if (f.entryEffect) {
        if (state == 1) {
            if (unit.param.side == 1 && unit.battle != nullptr) Saturate(unit.battle->downedCount);
            DownUnit(unit);
        } else if (state == 5) {
            SetUnitStatus(unit.param.status, 2, 3, &unit);
        }
    } else if (f.leavesField) {
        TallyLeaveField(unit, state);
    }
    if (a == 1 && f.mayDrop && g_services.dropAtDefeat != nullptr) g_services.dropAtDefeat(unit, unit.battle);
    if (f.reportsItems && g_battleManager.battleMode == 0 && (unit.param.side == 1 || unit.param.reportFlag != 0) &&
        g_services.reportItems != nullptr)
        g_services.reportItems(unit);
    unit.param.pool0 = 0;
    unit.param.equipSum = static_cast<u16>(CalcUnitEquipSum(unit.param));
    for (int i = 0; i < 4; ++i) {
        unit.param.traits[i] = 0;
        unit.param.traitValues[i] = 0;
    }
    for (u32& w : unit.pendingState)
        w = 0;
    if (f.leavesField && applyNow == 1 && g_services.cancelCellEvents != nullptr)
        g_services.cancelCellEvents(unit.battle, unit.slot);
    if (applyNow != 1) {
        ApplyStateResult(unit, state);
        return;
    }
    if (state == 3) {
        LeaveFieldWithDrops(unit, 1);
        return;
    }
    const DefeatRequest request{state, a, g_battleManager.battleMode == 1 ? 0 : b, value};
    if (unit.motionFlags & 1) {
        unit.pendingDefeat = request; // released when the lock drops
        return;
    }
    unit.SetPerform(PerformDead, &request);
}

} // namespace Kivo::Application
