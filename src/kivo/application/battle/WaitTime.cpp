#include "kivo/application/battle/WaitTime.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/application/unit/UnitStatRules.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
constexpr u32 TimerKind = 2;
constexpr int StopStatus = 14;
constexpr i64 MpPeriodDefault = 28;
constexpr u16 MpPeriodAbilityFirst = 156;
constexpr i64 MpGain = 128;
constexpr i64 MpGainPerCard = 207;
constexpr i64 HpSpread = 205;
constexpr i64 HpPercent = 204;
constexpr i64 HpPeriod = 206;
constexpr i64 PostponedWait = 27;
constexpr u16 MpCard = 12;
constexpr u16 HpCard = 11;

bool Stopped(const UNIT& unit) {
    return unit.HasStatus(StopStatus);
}

u32 CountCards(const UNIT_RING& ring, u16 card) {
    u32 n = 0;
    for (u32 i = ring.head % 5; i != ring.tail % 5; i = (i + 1) % 5)
        if (ring.entries[i] == card) ++n;
    return n;
}

bool RingEmpty(const UNIT_RING& ring) {
    return ring.head % 5 == ring.tail % 5;
}

i32 Clamp(i64 v, i64 lo, i64 hi) {
    return static_cast<i32>(v < lo ? lo : v > hi ? hi : v);
}

// The carry bytes are signed 8-bit; a period above 128 leaves a remainder that is kept whole
// as far as the byte holds it.
i8 StoreCarry(i64 v) {
    return static_cast<i8>(Clamp(v, 0, 127));
}

void Regenerate(UNIT& unit, i32 ticks, u32* random) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    UNIT_PARAM& p = unit.param;
    // A period of 0 from the game data gains nothing instead of dividing by it.
    const i32 period = GetUnitMpPeriod(unit);
    if (period > 0) {
        const i64 gain =
            data.Constant(MpGain) + static_cast<i64>(CountCards(p.ring, MpCard)) * data.Constant(MpGainPerCard);
        const i64 acc = static_cast<i64>(unit.mpRegenCarry) + ticks;
        const i64 mp = p.pool1 + (acc / period) * gain;
        p.pool1 =
            static_cast<u16>(Clamp(mp, 0, static_cast<i16>(p.derived[1]) < 0 ? 0 : static_cast<i16>(p.derived[1])));
        unit.mpRegenCarry = StoreCarry(acc % period);
    }
    const u32 cards = RingEmpty(p.ring) ? 0 : CountCards(p.ring, HpCard);
    if (cards < 1) {
        unit.hpRegenCarry = 0;
        return;
    }
    const i64 r = random != nullptr ? BattleRandom(random) : 0;
    const i64 spread = data.Constant(HpSpread);
    const i64 width = 2 * spread + 1 > 0 ? 2 * spread + 1 : 1;
    const i64 amount =
        r % width - spread + static_cast<i64>(data.Constant(HpPercent)) * static_cast<i16>(p.derived[0]) / 100;
    const i64 hpPeriod = data.Constant(HpPeriod);
    if (hpPeriod <= 0) return;
    const i64 acc = static_cast<i64>(unit.hpRegenCarry) + ticks;
    const i64 hp = p.pool0 + amount * cards * (acc / hpPeriod);
    const i64 maxHp = static_cast<i16>(p.derived[0]) < 0 ? 0 : static_cast<i16>(p.derived[0]);
    p.pool0 = static_cast<u16>(Clamp(hp, 0, maxHp));
    unit.hpRegenCarry = StoreCarry(acc % hpPeriod);
}

bool CellTaken(const Battle& battle, PackedCell cell) {
    for (const UNIT& u : battle.units)
        if (u.inUse != 0 && u.param.withdrawn == 0 && u.cell == cell) return true;
    return false;
}

} // namespace

i32 GetEarliestStatusEvent(const UNIT_STATUS_RECORD& block) {
    i32 best = -1;
    const DataTable table = g_battleDataManager.Entry(StatusTableEntry);
    for (int s = 0; s < StatusCount; ++s) {
        if (!IsStatusBitSet(block, s)) continue;
        const DataRow row = table.RowOrFirst(s);
        auto take = [&](i32 candidate) {
            if (best == -1 || candidate < best) best = candidate;
        };
        if (row.U8(0) == TimerKind) take(static_cast<u16>(GetStatusCounter(block, s)));
        const i32 period = row.U8(2);
        if (period != 0) take(period - GetStatusTickCounter(block, s));
    }
    return best;
}

void BuildWaitList(const Battle& battle, WaitList& out) {
    out.count = 0;
    for (u32 i = 0; i < MapObjectCount && out.count < WaitListCapacity; ++i) {
        const MAP_OBJECT& m = battle.mapObjects[i];
        if (m.inUse == 0 || m.timerKind != 1 || (m.timer & 0x8000) != 0) continue;
        out.entries[out.count++] = WaitListEntry{m.timer, WaitListMapObject + static_cast<i32>(i)};
    }
    for (u32 i = 0; i < BattleUnitCount && out.count < WaitListCapacity; ++i) {
        const UNIT& u = battle.units[i];
        if (u.inUse == 0 || u.param.withdrawn != 0) continue;
        const i32 wait = Stopped(u) ? NoWaitEvent : u.param.equipSum;
        const i32 event = GetEarliestStatusEvent(u.param.status);
        const i32 expiry = event == -1 ? NoWaitEvent : event;
        out.entries[out.count++] = WaitListEntry{expiry < wait ? expiry : wait, static_cast<i32>(i)};
    }
    // Insertion sort: stable, so equal values keep the build order, and nothing allocated.
    for (u32 i = 1; i < out.count; ++i) {
        const WaitListEntry e = out.entries[i];
        u32 j = i;
        for (; j > 0 && out.entries[j - 1].sortValue > e.sortValue; --j)
            out.entries[j] = out.entries[j - 1];
        out.entries[j] = e;
    }
}

i32 GetUnitMpPeriod(const UNIT& unit) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    if (!IsUnitSimulated(unit)) {
        const UnitAbilityContext context{unit.param.classId, unit.param.growthLevel, unit.param.unitId};
        for (u32 i = 0; i < 4; ++i) {
            const u16 id = unit.param.abilities.slots[i].id;
            if (!CheckUnitCanUseAbility(id, context)) continue;
            if (id >= MpPeriodAbilityFirst && id < MpPeriodAbilityFirst + 4)
                return data.Constant(MpPeriodDefault + 1 + (id - MpPeriodAbilityFirst));
        }
    }
    return data.Constant(MpPeriodDefault);
}

void AdvanceUnitWait(UNIT& unit, i32 ticks, u32* random, int process) {
    if (!Stopped(unit))
        unit.param.equipSum = static_cast<u16>(Clamp(static_cast<i64>(unit.param.equipSum) - ticks, 0, 65535));
    RunStatusTurn(unit.param.status, ticks, &unit, random, process);
    if (IsUnitAbleToAct(&unit) && !Stopped(unit)) Regenerate(unit, ticks, random);
}

void CountDownMapObjectTimer(MAP_OBJECT& object, i32 ticks) {
    if (object.timer == 0) return;
    const i32 left = static_cast<i16>(object.timer) - ticks;
    object.timer = static_cast<u16>(left > 0 ? left : 0);
    if (object.timer == 0) {
        object.expired = 1;
        object.timerFlag = 0;
    }
}

UNIT* ChooseNextActingUnit(Battle& battle, u32* random, const EntryCell* cells, u32 cellCount, bool* arrived) {
    if (arrived != nullptr) *arrived = false;
    for (UNIT& u : battle.units) {
        if (u.inUse == 0 || u.param.withdrawn >= 2 || u.param.equipSum != 0 || Stopped(u)) continue;
        if (u.param.withdrawn == 0) {
            if (u.entryCountdown > 0) --u.entryCountdown;
            return &u;
        }
        // Waiting to enter.
        if (u.entryCountdown >= 1) {
            SetWaitValue(u.param, CalcUnitEquipSum(u.param));
            --u.entryCountdown;
            continue;
        }
        const EntryCell* free[6];
        u32 n = 0;
        for (u32 i = 0; i < cellCount && i < 6; ++i)
            if (!CellTaken(battle, cells[i].cell)) free[n++] = &cells[i];
        if (n == 0) {
            const u16 wait = static_cast<u16>(g_battleDataManager.Constant(PostponedWait));
            u.param.equipSum = wait;
            u.param.equipSum2 = wait;
            continue; // the countdown is already out: it stays 0 while no cell is free
        }
        const u32 r = random != nullptr ? BattleRandom(random) : 0;
        const EntryCell& at = *free[r % n];
        u.SetGridPosition(at.cell);
        u.SetDirection(at.facing);
        u.param.withdrawn = 0;
        u.entryCountdown = 0;
        if (arrived != nullptr) *arrived = true;
        return &u;
    }
    return nullptr;
}

} // namespace Kivo::Application
