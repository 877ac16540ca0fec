#pragma once
// Applying the outcomes of an executed action to the live units: hit and magic points, statuses,
// traits, wait counters, facing, cell, side, withdrawal and the battle-wide counts the effect
// kinds change.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionLog;

struct OutcomeApplyContext {
    Battle* battle = nullptr;
    u32* random = nullptr;
    ActionLog* log = nullptr;
    u8 reactionFlag = 0;
};

// Presentation bytes: 0 show, 1 the damage shown now, 2 the look-at timer, 3 the attacker ring.
struct OutcomePresentation {
    u8 bytes[4] = {};
};

// How a unit that changes sides hands its queued loot to the new side (the force records'
// stock); none installed: the loot stays queued.
using LootGrant = bool (*)(Battle& battle, u32 side, u16 id);
void SetOutcomeLootGrant(LootGrant grant);
LootGrant GetOutcomeLootGrant();

void ApplyUnitOutcome(const UnitOutcome& outcome, const OutcomeApplyContext& context, UNIT* actor,
                      const ACTION_REF* command, const OutcomePresentation& presentation);

} // namespace Kivo::Application
