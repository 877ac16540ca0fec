#pragma once
// Applying the outcomes of an executed action to the live units: hit and magic points, statuses,
// traits, wait counters, facing, cell, side, withdrawal and the battle-wide counts the effect
// kinds change.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct UNIT_PARAM;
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

// What the action's command gives the outcomes: its origin (the result's option value; 0 for
// none) and whether the struck unit notes its attacker (the critical flag).
struct OutcomeCommand {
    i32 origin = 0;
    u8 attackerRing = 0;
};

// How a unit that changes sides hands its queued loot to the new side (the force records'
// stock); none installed: the loot stays queued.
using LootGrant = bool (*)(Battle& battle, u32 side, u16 id);
void SetOutcomeLootGrant(LootGrant grant);
// The text of a row of the battle's message table (null when it has none).
const char* BattleMessageText(i32 row);
LootGrant GetOutcomeLootGrant();

void ApplyUnitOutcome(const UnitOutcome& outcome, const OutcomeApplyContext& context, UNIT* actor,
                      const OutcomeCommand* command, const OutcomePresentation& presentation);

// The reactions that take no hit points: pop-ups over the unit's position, a log line when the
// context has a log and the sound. Displays 7 and 8 a parry, 10 and 11 an evasion, 9 a guard.
void ShowMissReaction(const OutcomeApplyContext& context, i32 display, UNIT& unit, u8 actorSlot, u8 unitSlot,
                      const OutcomeCommand* command);
// An evasion or a guard seen while an action's entries apply; nothing for a negative slot.
void ShowEvadeReaction(const OutcomeApplyContext& context, u8 actorSlot, UNIT& unit, i16 unitSlot, i32 origin);
void ShowGuardReaction(const OutcomeApplyContext& context, u8 actorSlot, UNIT& unit, i16 unitSlot, i32 origin);
// An outcome's sound at full volume (logged).
void PlayOutcomeSound(i32 id);
// A pop-up of `kind` placed at a map position (the object's display position).
void PostHudPopupAt(const Vec4& position, u32 kind, u32 value);

// The graphic the outcome's unit will have after a character change (effect kinds 55-58); 0 for
// other kinds or an object that is not a unit.
u16 GetTransformGraphic(const UnitOutcome& outcome, const Battle* battle);
// Hands an applied action to the battle's action record (NoteBattleAction).
struct ActionEvaluation;
void NotifyActionApplied(const OutcomeApplyContext& context, const ActionEvaluation& action, const UNIT* actor);

// The unit's defeat record: the state and the slots of the actor (255: none) and of the unit.
void SetDefeatRecord(UNIT& unit, u32 state, const UNIT* actor);
// Adds to the unit's points counter, up to 65,535; the amount added.
u32 AddUnitParamPoints(UNIT_PARAM& param, i32 value);

} // namespace Kivo::Application
