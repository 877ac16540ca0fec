#include "kivo/application/battle/UnitStatus.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

u32 g_thinkingUnitMask = 0;

namespace {

StatusImmunityRule g_immunityRule = nullptr;
StatusParamChangeRule g_paramChangeRule = nullptr;
constexpr int ParamChangeStatus = 88;

constexpr u32 StatusTableEntry = 27;
constexpr u32 TraitTableEntry = 14;
namespace Column {
constexpr u32 counterKind = 0;
constexpr u32 counterPosition = 1;
constexpr u32 linked = 2;
constexpr u32 linkedPosition = 3;
constexpr u32 refusedVariant20 = 12;
constexpr u32 refusedSide2Variant80 = 13;
constexpr u32 noEndPopup = 16;
constexpr u32 ignoredInThinking = 20;
constexpr u32 relations = 21; // + status
} // namespace Column
constexpr u8 RelationEnds = 1;
constexpr u8 RelationPrevents = 2;
constexpr u32 TraitLasting = 41; // trait row, byte; 2: one turn
constexpr u8 TraitExtraAbility80Level = 47;
constexpr u64 ReactionStateHidesStatus11 = 5;
constexpr u8 DownedState = 4;
constexpr i64 Status2Restore = 303;
constexpr i64 Status23Scale = 36;
constexpr i64 Status24Scale = 37;
constexpr u32 StatusEndedPopup = 30;

DataRow StatusRow(int s) {
    return g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(s);
}

bool Valid(int s) {
    return s >= 0 && s < StatusCount;
}

void SetBit(UNIT_STATUS_RECORD& block, int s, bool on) {
    u8& b = block.bytes[s >> 3];
    b = static_cast<u8>(on ? b | (1u << (s & 7)) : b & ~(1u << (s & 7)));
}

void StoreCounter(UNIT_STATUS_RECORD& block, const DataRow& row, int value) {
    const u32 pos = row.U8(Column::counterPosition);
    switch (row.U8(Column::counterKind)) {
    case 1:
        if (pos < StatusBlock::byteCounterCount)
            block.bytes[StatusBlock::byteCounters + pos] = static_cast<u8>(value > 255 ? 255 : value);
        break;
    case 2:
        if (pos < StatusBlock::wordCounterCount) {
            const i16 v = static_cast<i16>(value > 32767 ? 32767 : value);
            block.bytes[StatusBlock::wordCounters + 2 * pos] = static_cast<u8>(v & 0xFF);
            block.bytes[StatusBlock::wordCounters + 2 * pos + 1] = static_cast<u8>((v >> 8) & 0xFF);
        }
        break;
    default:
        break;
    }
}

// The equipment sum scaled by statuses 23 and 24.
void ScaleEquipSum(UNIT& unit, i64 constant, bool back) {
    const i32 c = g_battleDataManager.Constant(constant);
    const i64 v = unit.param.equipSum;
    if (!back) {
        unit.param.equipSum = static_cast<u16>(v * c / 100);
    } else {
        unit.param.equipSum = c != 0 ? static_cast<u16>(v * 100 / c) : 0;
    }
}

} // namespace

void SetStatusImmunityRule(StatusImmunityRule rule) {
    g_immunityRule = rule;
}

void SetStatusParamChangeRule(StatusParamChangeRule rule) {
    g_paramChangeRule = rule;
}

bool IsUnitSimulated(const UNIT& unit) {
    return unit.battle != nullptr && unit.battle->index == 1 && ((g_thinkingUnitMask >> (unit.slot % 32)) & 1);
}

bool IsStatusSuppressed(const UNIT& unit, int status) {
    return IsUnitSimulated(unit) && StatusRow(status).U8(Column::ignoredInThinking) != 0;
}

bool IsStatusBitSet(const UNIT_STATUS_RECORD& block, int s) {
    return Valid(s) && ((block.bytes[s >> 3] >> (s & 7)) & 1);
}

int GetStatusCounter(const UNIT_STATUS_RECORD& block, int s) {
    if (!Valid(s)) return 0;
    const DataRow row = StatusRow(s);
    const u32 pos = row.U8(Column::counterPosition);
    switch (row.U8(Column::counterKind)) {
    case 1:
        return pos < StatusBlock::byteCounterCount ? block.bytes[StatusBlock::byteCounters + pos] : 0;
    case 2:
        return pos < StatusBlock::wordCounterCount
                   ? static_cast<i16>(block.bytes[StatusBlock::wordCounters + 2 * pos] |
                                      (block.bytes[StatusBlock::wordCounters + 2 * pos + 1] << 8))
                   : 0;
    default:
        return 0;
    }
}

bool CanSetStatus(const UNIT_STATUS_RECORD& block, int s, const UNIT* unit) {
    if (!Valid(s)) return false;
    const DataRow row = StatusRow(s);
    if (unit != nullptr) {
        const u16 variant = unit->param.variantFlags;
        if (row.U8(Column::refusedSide2Variant80) && unit->param.side == 2 && (variant & 0x80)) return false;
        if (row.U8(Column::refusedVariant20) && (variant & 0x20)) return false;
    }
    if (g_immunityRule != nullptr && g_immunityRule(block, s, unit)) return false;
    for (int i = 0; i < StatusCount; ++i)
        if (IsStatusBitSet(block, i) && row.U8(Column::relations + static_cast<u32>(i)) == RelationPrevents)
            return false;
    return true;
}

StatusChange SetUnitStatus(UNIT_STATUS_RECORD& block, int s, int turns, UNIT* unit) {
    if (!CanSetStatus(block, s, unit)) return {};
    const DataRow row = StatusRow(s);
    if (turns <= 0 && row.U8(Column::counterKind) == 2) return {};
    for (int i = 0; i < StatusCount; ++i)
        if (i != s && IsStatusBitSet(block, i) && row.U8(Column::relations + static_cast<u32>(i)) == RelationEnds)
            ClearUnitStatus(block, i, unit);
    if (turns < 0) turns = 0;
    if ((s == 0 || s == 2) && turns > 3) turns = 3;
    StoreCounter(block, row, turns);
    if (row.U8(Column::linked) != 0) {
        const u32 pos = row.U8(Column::linkedPosition);
        if (pos < StatusBlock::linkedByteCount) block.bytes[StatusBlock::linkedBytes + pos] = 0;
    }
    if (IsStatusBitSet(block, s)) return {true, turns}; // a refresh of the count only
    SetBit(block, s, true);
    if (unit != nullptr) {
        if (s == 21) RecalcUnitParam(unit->param);
        if (s == 23) ScaleEquipSum(*unit, Status23Scale, false);
        if (s == 24) ScaleEquipSum(*unit, Status24Scale, false);
        if (s == ParamChangeStatus && g_paramChangeRule != nullptr) g_paramChangeRule(unit->param, row, false);
        UpdateStatusPose(*unit);
    }
    return {true, turns};
}

StatusChange ClearUnitStatus(UNIT_STATUS_RECORD& block, int s, UNIT* unit) {
    if (!IsStatusBitSet(block, s)) return {false, s};
    if (s == 2) {
        if (unit != nullptr) {
            const i32 restore = static_cast<i32>(static_cast<i64>(unit->param.derived[0]) *
                                                 g_battleDataManager.Constant(Status2Restore) / 100);
            ChangeHitPoints(*unit, restore, false, nullptr);
            unit->display.SetMotion(0, static_cast<i8>(unit->facing), true);
        }
        block.bytes[StatusBlock::status2Hold] = 0;
    }
    if (unit != nullptr) {
        if (s == 23) ScaleEquipSum(*unit, Status23Scale, true);
        if (s == 24) ScaleEquipSum(*unit, Status24Scale, true);
    }
    SetBit(block, s, false);
    if (unit != nullptr) {
        if (s == ParamChangeStatus && g_paramChangeRule != nullptr) g_paramChangeRule(unit->param, StatusRow(s), true);
        if (s == 21) RecalcUnitParam(unit->param);
        UpdateStatusPose(*unit);
    }
    return {true, s};
}

bool RunStatusCountdown(UNIT_STATUS_RECORD& block, UNIT* unit, int mode) {
    bool alive = true;
    for (int s = 0; s < StatusCount; ++s) {
        if (!IsStatusBitSet(block, s)) continue;
        const DataRow row = StatusRow(s);
        if (row.U8(Column::counterKind) != 1) continue;
        if (s == 2 && block.bytes[StatusBlock::status2Hold] != 0) continue;
        const int counter = GetStatusCounter(block, s);
        if (counter > 1) {
            StoreCounter(block, row, counter - 1);
            continue;
        }
        StoreCounter(block, row, 0);
        if (s == 0) {
            // The down count ran out: the unit is lost. The state change is queued for the
            // unit-state code, which applies it with its drops.
            if (unit != nullptr) {
                unit->pendingState[0] = DownedState;
                unit->pendingState[1] = 0;
                unit->pendingState[2] = 0;
            }
            alive = false;
            continue;
        }
        const StatusChange cleared = ClearUnitStatus(block, s, unit);
        if (mode == 1 && cleared.done && row.U8(Column::noEndPopup) == 0)
            PostHudPopupMessage(unit, StatusEndedPopup, static_cast<u32>(s));
    }
    return alive;
}

bool EndUnitTurn(UNIT& unit, int mode) {
    if (unit.turnsTaken != 255) ++unit.turnsTaken;
    unit.actionFlags = static_cast<u8>(unit.actionFlags & ~0x6u);
    unit.previousTurnValue = unit.turnValue;
    const bool alive = RunStatusCountdown(unit.param.status, &unit, mode);
    const DataTable traits = g_battleDataManager.Entry(TraitTableEntry);
    for (int i = 0; i < 4; ++i) {
        if (traits.RowOrFirst(unit.param.traits[i]).U8(TraitLasting) != 2) continue;
        unit.param.traits[i] = 0;
        unit.param.traitValues[i] = 0;
    }
    return alive;
}

void UpdateCriticalStatus(UNIT& unit) {
    const u32 current = unit.param.pool0;
    if (current != 0 && unit.param.derived[0] / 10u >= current) {
        SetUnitStatus(unit.param.status, 3, 0, &unit);
    } else {
        ClearUnitStatus(unit.param.status, 3, &unit);
    }
}

int GetTerrainStatusAt(const UNIT& unit, PackedCell cell) {
    const u16 move = GetUnitMoveKind(unit);
    if ((move & 0xFF) == 6) return 0;
    int t = GetTerrainRow(GetUnitTerrainAt(unit, cell)).U8(TerrainColumn::status);
    if (t == 87 && (move >> 8) == 10) t = 0;
    if (t == 86 && !IsUnitSimulated(unit) && (UnitHasAbility(unit.param, 171) || UnitHasAbility(unit.param, 179)))
        t = 0;
    return t;
}

void UpdateTerrainStatus(UNIT& unit) {
    const int t = GetTerrainStatusAt(unit, unit.cell);
    if (t != 0 && unit.inUse != 0 && unit.param.withdrawn == 0) {
        SetUnitStatus(unit.param.status, t, 0, &unit);
    } else {
        ClearUnitStatus(unit.param.status, 86, &unit);
        ClearUnitStatus(unit.param.status, 87, &unit);
    }
}

void UpdateStatusPose(UNIT& unit) {
    u8 pose = (unit.param.flags & 0x20) ? 96 : 0;
    // Lowest priority first: a later status overrides an earlier one.
    static constexpr struct {
        int status;
        u8 pose;
    } Poses[] = {{23, 97}, {24, 98}, {18, 98}, {14, 22}, {11, 16}, {0, 13}, {2, 13}, {4, 13}};
    for (const auto& p : Poses)
        if (unit.HasStatus(p.status)) pose = p.pose;
    unit.idlePose = pose;
}

bool IsUnitAbleToMove(const UNIT* unit) {
    return IsUnitAbleToAct(unit) && unit->param.withdrawn == 0 && !unit->HasStatus(4) && !unit->HasStatus(11) &&
           !unit->HasStatus(14);
}

bool CanTakeTurn(const UNIT* unit) {
    if (unit == nullptr || unit->inUse == 0) return false;
    const u8 w = unit->param.withdrawn;
    return (w == 0 || w == 1 || w == 6) && !unit->HasStatus(1) && !unit->HasStatus(14);
}

bool IsUnitStatus0(const UNIT& unit) {
    return unit.HasStatus(0);
}

bool HasLastingStatus5(const UNIT& unit) {
    return unit.HasStatus(5) && GetStatusCounter(unit.param.status, 5) > 1;
}

bool IsUnitStatus11Shown(const UNIT& unit) {
    // The reaction's work area starts with its state byte.
    const bool reacting = unit.perform != nullptr && unit.perform->kind == PerformReaction &&
                          (unit.performWork[0] & 0xFF) == ReactionStateHidesStatus11;
    return unit.HasStatus(11) && !reacting;
}

int GetAbility80Level(const UNIT& unit) {
    if (unit.HasStatus(0) || unit.HasStatus(2)) return 0;
    int level = GetUnitAbilityLevel(unit.param, 80);
    if (level == 0) return 0;
    if (!IsUnitSimulated(unit))
        for (u8 t : unit.param.traits)
            if (t == TraitExtraAbility80Level) {
                ++level;
                break;
            }
    return level > 5 ? 5 : level;
}

int GetAbility188Level(const UNIT& unit) {
    if (unit.HasStatus(0) || unit.HasStatus(2)) return 0;
    const int level = GetUnitAbilityLevel(unit.param, 188);
    return level == 0 && unit.HasStatus(37) ? 1 : level;
}

bool HasAbility188(const UNIT& unit) {
    return !unit.HasStatus(0) && !unit.HasStatus(2) && GetUnitAbilityLevel(unit.param, 188) != 0;
}

bool CanFieldAnother(const UNIT& unit) {
    return !unit.HasStatus(34) && CanSideFieldMore(unit.battle, unit.param.side, 1);
}

} // namespace Kivo::Application
