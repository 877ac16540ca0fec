#pragma once
// The 89 statuses of a battle unit: whether one is in effect, setting and clearing them with
// their side effects, the turn-end countdown, the statuses that follow from hit points and
// terrain, the idle pose they impose, and the tests the rules and the HUD make on them.
//
// The status block of the parameters: bytes 0-11 the status bits, 12-27 the byte counters,
// 28-35 four 16-bit counters, 36-45 the linked bytes, 46 the hold of status 2.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;
struct PackedCell;

constexpr int StatusCount = 89;
namespace StatusBlock {
constexpr u32 byteCounters = 12;
constexpr u32 byteCounterCount = 16;
constexpr u32 wordCounters = 28;
constexpr u32 wordCounterCount = 4;
constexpr u32 linkedBytes = 36;
constexpr u32 linkedByteCount = 10;
constexpr u32 status2Hold = 46;
} // namespace StatusBlock

// The slots (bit n: slot n mod 32) the computer side is thinking for in battle record 1; the
// AI's think sets it.
extern u32 g_thinkingUnitMask;

// In battle record 1 with its bit in the thinking mask.
bool IsUnitSimulated(const UNIT& unit);
// A simulated unit ignores the statuses whose row marks them as ignored in thinking.
bool IsStatusSuppressed(const UNIT& unit, int status);
bool IsStatusBitSet(const UNIT_STATUS_RECORD& block, int status);

struct StatusChange {
    bool done = false;
    i32 value = 0;
};
// Immunity by equipment and abilities belongs to the battle rules, which install it.
using StatusImmunityRule = bool (*)(const UNIT_STATUS_RECORD& block, int status, const UNIT* unit);
void SetStatusImmunityRule(StatusImmunityRule rule);
// Status 88 changes the parameter record by its row's two parameters, and `revert`s that when
// it ends; the change belongs to the battle rules, which install it (nothing until then).
using StatusParamChangeRule = void (*)(UNIT_PARAM& param, const DataRow& statusRow, bool revert);
void SetStatusParamChangeRule(StatusParamChangeRule rule);

bool CanSetStatus(const UNIT_STATUS_RECORD& block, int status, const UNIT* unit);
// Ends the statuses it replaces, stores the held turn count (statuses 0 and 2 to 3 turns)
// and, when it was off, turns it on with its side effects on the unit.
StatusChange SetUnitStatus(UNIT_STATUS_RECORD& block, int status, int turns, UNIT* unit);
StatusChange ClearUnitStatus(UNIT_STATUS_RECORD& block, int status, UNIT* unit);
int GetStatusCounter(const UNIT_STATUS_RECORD& block, int status);
// The turn-end countdown; false when status 0 (down) ran out, which queues state 4.
bool RunStatusCountdown(UNIT_STATUS_RECORD& block, UNIT* unit, int mode);
bool EndUnitTurn(UNIT& unit, int mode);
void UpdateCriticalStatus(UNIT& unit);
// The status the terrain of `cell` gives the unit standing there (0 none; 86 and 87 are the
// hazards), with the unit's immunities.
int GetTerrainStatusAt(const UNIT& unit, PackedCell cell);
void UpdateTerrainStatus(UNIT& unit);
void UpdateStatusPose(UNIT& unit);

bool IsUnitAbleToMove(const UNIT* unit);
bool CanTakeTurn(const UNIT* unit);
bool IsUnitStatus0(const UNIT& unit);
bool HasLastingStatus5(const UNIT& unit);
// Status 11 shows unless the unit's reaction performance is in its state 5.
bool IsUnitStatus11Shown(const UNIT& unit);
// Ability 80's level (0-5) with trait 47's extra level; nothing while down (status 0 or 2).
int GetAbility80Level(const UNIT& unit);
// Ability 188's level, at least 1 under status 37; nothing while down.
int GetAbility188Level(const UNIT& unit);
bool HasAbility188(const UNIT& unit);
// Not under status 34, and the unit's side may field one more unit.
bool CanFieldAnother(const UNIT& unit);

} // namespace Kivo::Application
