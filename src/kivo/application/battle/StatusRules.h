#pragma once
// The battle rules on top of the unit's statuses: whether a status can be inflicted (ability
// immunity and the blocking matrix), the pass that moves status timers and periodic ticks by
// elapsed wait time, damage over time and regeneration, and damage to a unit.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

// The unit answers an ability of the immunity table for the status (never while simulated).
bool IsStatusBlockedByAbility(const UNIT& unit, int status);
// The unit's flag words and abilities (with a unit), then the blocking matrix of the present
// statuses.
bool CanInflictStatus(const UNIT_STATUS_RECORD& block, int status, const UNIT* unit);
// Installs the ability immunity into the status setter, so every status set obeys it.
void InstallStatusRules();

// Every present status whose row marks it an ailment, in status order.
void ClearAilments(UNIT_STATUS_RECORD& block, UNIT* unit);

// The present statuses whose row has a column set, in status order. Mode 0 the removable list
// (column 10), mode 1 the ailments (column 11).
struct StatusList {
    u8 ids[89] = {};
    u32 count = 0;
    u32 mode = 0;
};
void ListRemovableStatuses(const UNIT_STATUS_RECORD& block, StatusList& list);
void ListAilments(const UNIT_STATUS_RECORD& block, StatusList& list);
u32 CountAilments(const UNIT_STATUS_RECORD& block);

// Moves every present status by `elapsed` ticks: timers count down (a timer reaching 0 clears
// the status, announced in mode 1 unless its row is silent) and periodic statuses tick once
// per period passed. Mode 0 only moves the timers and counters.
void RunStatusTurn(UNIT_STATUS_RECORD& block, i32 elapsed, UNIT* unit, u32* random, int mode);
// One periodic effect of status `status`: damage over time (15, 86, 87) or regeneration (33).
void ApplyStatusTick(int status, UNIT* unit, u32* random, int mode);
// The tick counter of a periodic status (0 for others).
int GetStatusTickCounter(const UNIT_STATUS_RECORD& block, int status);

// Lowers hit points by at most what is left, adds that to the side's damage total, clears the
// statuses that damage ends and requests the defeat at 0 hit points (not while down). Answers
// amount << 32 | dealt.
u64 ApplyDamage(UNIT& unit, i32 amount, const UNIT* attacker);
// Raises hit points by `amount` up to the maximum; a unit that is down (status 0) is not
// healed. Answers the hit points gained. `show` and `actor` are the presentation's.
i32 HealUnit(UNIT& unit, i32 amount, bool show, const UNIT* actor);
// Magic points up to the maximum, and down to 0; each answers the change made.
i32 AddUnitMp(UNIT& unit, i32 amount);
i32 SubUnitMp(UNIT& unit, i32 amount);

// {computer-controlled, lasting status 5}.
struct LastingStatusFlags {
    u8 computerControlled = 0;
    u8 status5 = 0;
};
void GetLastingStatusFlags(LastingStatusFlags& out, const UNIT& unit);

} // namespace Kivo::Application
