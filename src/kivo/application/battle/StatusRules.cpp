#include "kivo/application/battle/StatusRules.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/framework/SoundEffects.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
namespace Column {
constexpr u32 kind = 0;
constexpr u32 position = 1;
constexpr u32 tickPeriod = 2;
constexpr u32 tickCounter = 3;
constexpr u32 tickPercent = 4;
constexpr u32 tickSpread = 5;
constexpr u32 clearedByDamage = 7;
constexpr u32 ailment = 11;
constexpr u32 silentExpiry = 16;
} // namespace Column
constexpr u32 TimerKind = 2;
constexpr i64 DamageOverTimeFloor = 86;
constexpr i64 RegenerationFloor = 90;
constexpr i32 DamageSound = 2132;
constexpr u32 RegenerationEffect = 2;
constexpr u32 PopupDamage = 1;
constexpr u32 PopupHeal = 2;
constexpr u32 PopupStatusEnded = 30;

struct Immunity {
    u8 status;
    u16 abilities[2];
};
constexpr Immunity ImmunityTable[] = {
    {4, {179, 168}},  {5, {179, 169}}, {9, {167, 0}},    {10, {172, 0}}, {11, {179, 166}}, {14, {179, 174}},
    {15, {179, 171}}, {18, {175, 0}},  {21, {179, 178}}, {22, {176, 0}}, {24, {173, 0}},
};

DataRow StatusRow(int s) {
    return g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(s);
}

bool ImmunityRule(const UNIT_STATUS_RECORD&, int status, const UNIT* unit) {
    return unit != nullptr && IsStatusBlockedByAbility(*unit, status);
}

void StoreTimer(UNIT_STATUS_RECORD& block, u32 pos, i32 value) {
    if (pos >= StatusBlock::wordCounterCount) return;
    const u16 v = static_cast<u16>(value < 0 ? 0 : value > 32767 ? 32767 : value);
    block.bytes[StatusBlock::wordCounters + 2 * pos] = static_cast<u8>(v & 0xFF);
    block.bytes[StatusBlock::wordCounters + 2 * pos + 1] = static_cast<u8>(v >> 8);
}

// The periodic draw: r % (2v + 1) + m * d / 100 - v, one roll (none without a state).
i32 TickAmount(const DataRow& row, const UNIT& unit, u32* random) {
    const i32 m = static_cast<i16>(unit.param.derived[0]);
    const i32 d = row.U8(Column::tickPercent);
    const i32 v = row.U8(Column::tickSpread);
    const i32 r = random != nullptr ? static_cast<i32>(BattleRandom(random)) : 0;
    return r % (2 * v + 1) + m * d / 100 - v;
}

} // namespace

bool IsStatusBlockedByAbility(const UNIT& unit, int status) {
    if (IsUnitSimulated(unit)) return false;
    for (const Immunity& i : ImmunityTable) {
        if (i.status != status) continue;
        for (u16 a : i.abilities)
            if (a != 0 && GetUnitAbilityLevel(unit.param, a) > 0) return true;
    }
    return false;
}

bool CanInflictStatus(const UNIT_STATUS_RECORD& block, int status, const UNIT* unit) {
    if (unit != nullptr && IsStatusBlockedByAbility(*unit, status)) return false;
    return CanSetStatus(block, status, unit);
}

void InstallStatusRules() {
    SetStatusImmunityRule(&ImmunityRule);
}

void ClearAilments(UNIT_STATUS_RECORD& block, UNIT* unit) {
    for (int s = 0; s < StatusCount; ++s)
        if (IsStatusBitSet(block, s) && StatusRow(s).U8(Column::ailment) != 0) ClearUnitStatus(block, s, unit);
}

namespace {
void ListStatusesWith(const UNIT_STATUS_RECORD& block, StatusList& list, u32 column, u32 mode) {
    list.count = 0;
    list.mode = mode;
    for (int s = 0; s < StatusCount; ++s)
        if (IsStatusBitSet(block, s) && StatusRow(s).U8(column) != 0) list.ids[list.count++] = static_cast<u8>(s);
}
} // namespace

void ListRemovableStatuses(const UNIT_STATUS_RECORD& block, StatusList& list) {
    ListStatusesWith(block, list, 10, 0);
}

void ListAilments(const UNIT_STATUS_RECORD& block, StatusList& list) {
    ListStatusesWith(block, list, Column::ailment, 1);
}

u32 CountAilments(const UNIT_STATUS_RECORD& block) {
    StatusList list;
    ListAilments(block, list);
    return list.count;
}

int GetStatusTickCounter(const UNIT_STATUS_RECORD& block, int status) {
    const DataRow row = StatusRow(status);
    const u32 pos = row.U8(Column::tickCounter);
    if (row.U8(Column::tickPeriod) == 0 || pos >= StatusBlock::linkedByteCount) return 0;
    return block.bytes[StatusBlock::linkedBytes + pos];
}

void RunStatusTurn(UNIT_STATUS_RECORD& block, i32 elapsed, UNIT* unit, u32* random, int mode) {
    for (int s = 0; s < StatusCount; ++s) {
        if (!IsStatusBitSet(block, s)) continue;
        const DataRow row = StatusRow(s);
        if (row.U8(Column::kind) == TimerKind) {
            const i64 left = static_cast<i64>(GetStatusCounter(block, s)) - elapsed;
            const u32 pos = row.U8(Column::position);
            if (left > 0) {
                StoreTimer(block, pos, static_cast<i32>(left));
            } else {
                StoreTimer(block, pos, 0);
                const bool cleared = ClearUnitStatus(block, s, unit).done;
                if (mode == 1 && cleared && row.U8(Column::silentExpiry) == 0 && unit != nullptr)
                    PostHudPopupMessage(unit, PopupStatusEnded, static_cast<u32>(s));
            }
        }
        // A status that its timer just ended still ticks in this pass.
        const i32 period = row.U8(Column::tickPeriod);
        const u32 pos = row.U8(Column::tickCounter);
        if (period == 0 || pos >= StatusBlock::linkedByteCount) continue;
        u8& counter = block.bytes[StatusBlock::linkedBytes + pos];
        i64 c = static_cast<i64>(elapsed) + counter;
        while (c >= period) {
            ApplyStatusTick(s, unit, random, mode);
            c -= period;
        }
        counter = static_cast<u8>(c < 0 ? 0 : c);
    }
}

void ApplyStatusTick(int status, UNIT* unit, u32* random, int mode) {
    if (unit == nullptr) return;
    const DataRow row = StatusRow(status);
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    if (status == 15 || status == 86 || status == 87) {
        i32 damage = TickAmount(row, *unit, random);
        const i32 floor = data.Constant(DamageOverTimeFloor);
        if (damage < floor) damage = floor;
        const u64 result = ApplyDamage(*unit, damage, nullptr);
        if (mode == 1) {
            PostHudPopupMessage(unit, PopupDamage, static_cast<u32>(result & 0xFFFFFFFFu), 1);
            if (status != 87) Kivo::Framework::PlaySe(DamageSound, 0, true, 1.0f);
        }
    } else if (status == 33) {
        i32 heal = TickAmount(row, *unit, random);
        const i32 floor = data.Constant(RegenerationFloor);
        if (heal < floor) heal = floor;
        const i32 healed = ChangeHitPoints(*unit, heal, false, nullptr);
        if (mode == 1) {
            PostHudPopupMessage(unit, PopupHeal, static_cast<u32>(healed), 1);
            const QsEffHandle effect = EffectCreate(RegenerationEffect, 0);
            if (effect != 0) {
                const Vec4 at = unit->GetDisplayPosition();
                EffectSetPosition(effect, at.x, at.y, at.z);
            }
        }
    }
}

i32 HealUnit(UNIT& unit, i32 amount, bool show, const UNIT* actor) {
    UNIT_PARAM& p = unit.param;
    if (amount <= 0 || unit.HasStatus(0)) return 0;
    const i32 before = p.pool0;
    p.pool0 = static_cast<u16>(std::min<i32>(before + amount, p.derived[0]));
    if (actor != nullptr) unit.lastHealer = actor->slot;
    if (show) PostHudPopupMessage(&unit, PopupHeal, static_cast<u32>(p.pool0 - before), 1);
    return p.pool0 - before;
}

i32 AddUnitMp(UNIT& unit, i32 amount) {
    UNIT_PARAM& p = unit.param;
    const i32 before = p.pool1;
    p.pool1 = static_cast<u16>(std::clamp<i32>(before + amount, 0, p.derived[1]));
    return p.pool1 - before;
}

i32 SubUnitMp(UNIT& unit, i32 amount) {
    UNIT_PARAM& p = unit.param;
    const i32 before = p.pool1;
    p.pool1 = static_cast<u16>(std::max<i32>(0, before - amount));
    return before - p.pool1;
}

u64 ApplyDamage(UNIT& unit, i32 amount, const UNIT* attacker) {
    const i32 hp = unit.param.pool0;
    // A negative amount heals nothing here: damage only ever lowers hit points.
    i32 dealt = amount < hp ? amount : hp;
    if (dealt < 0) dealt = 0;
    unit.param.pool0 = static_cast<u16>(hp - dealt);
    if (attacker != nullptr) unit.lastAttacker = attacker->slot;
    if (unit.battle != nullptr && unit.unitKind < BattleForceCount) {
        u32& total = unit.battle->forceDamage[unit.unitKind];
        total += static_cast<u32>(dealt);
    }
    for (int s = 0; s < StatusCount; ++s)
        if (IsStatusBitSet(unit.param.status, s) && StatusRow(s).U8(Column::clearedByDamage) != 0)
            ClearUnitStatus(unit.param.status, s, &unit);
    if (!unit.HasStatus(0) && !unit.HasStatus(2) && unit.param.pool0 == 0) {
        // The state's `b` asks for the defeat line; the attacker is named by the last attacker above.
        const u32 state = GetDefeatState(unit);
        ChangeState(unit, state, 1, DefeatLineFlag(unit, state), 1, 0);
    }
    return static_cast<u64>(static_cast<u32>(amount)) << 32 | static_cast<u32>(dealt);
}

void GetLastingStatusFlags(LastingStatusFlags& out, const UNIT& unit) {
    const bool lasting5 = HasLastingStatus5(unit);
    out.status5 = lasting5 ? 1 : 0;
    out.computerControlled = lasting5 || unit.param.blockCHead != 0 ? 1 : 0;
}

} // namespace Kivo::Application
