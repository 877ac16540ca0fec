#pragma once
// What the turn end, the battle-end check, the weather step and the card drops read of a
// battle beyond its units: the battle set-up's rule bytes and the battle's end and weather
// state.
#include "common/Types.h"
#include "kivo/application/unit/UnitGeneration.h"

namespace Kivo::Application {

// The rule bytes of the battle set-up. `present` 0: the battle has no set-up record, and the
// rule constants stand in where the rules name them.
struct BattleRuleSetup {
    u8 present = 0;
    u8 heroMustSurvive = 0;
    u8 extraEnemyKind = 0; // unit kinds 2 and 3 both count as enemies
    u8 fixedWeather = 0;
    u8 noDrop = 0;
    u8 maxDrops = 0;       // drops in use at once
    u8 turnThreshold = 0;  // turns after which cards drop near the acting unit
    u8 dropChance[3] = {}; // by force state
};

// One unit the stage may send in at a turn's end, made from its unit template (see
// MakeUnitParamFromTemplate).
struct ReinforcementCandidate {
    u8 candidateKind = 0; // 2: a reinforcement
    u8 weight = 0;
    u8 unitKind = 0; // 2 or 3
    u8 disabled = 0;
    u8 templateRow[UnitTemplateBytes] = {};
    u8 hpReduction = 0; // percent of the maximum taken off
    u8 cards[4] = {};   // card codes pushed into its ring
};
constexpr u32 ReinforcementCandidateCapacity = 16;

// The reinforcement rules of the battle set-up. `present` 0: no reinforcements.
struct ReinforcementSetup {
    u8 present = 0;
    u8 kind2Target = 0;         // 0: by game progress
    u8 progressTargets[6] = {}; // the kind-2 target for game progress 1-6
    u8 kind2Limit = 0;
    u8 kind3Target = 0;
    u8 kind3Limit = 0;
    i8 countdownLow = 0; // turns a new unit waits before it enters
    i8 countdownHigh = 0;
    u8 level = 0;    // the level of a template row without one
    u8 progress = 0; // the game-progress value when the battle was set up (1-6)
    u8 candidateCount = 0;
    ReinforcementCandidate candidates[ReinforcementCandidateCapacity];
};

// Who side 3 stands with: the favoured side and whether it is set, and the balance that the
// third-side mode 5 weighs. The mode is a stage setting kept beside it.
struct BattleRelationRecord {
    i8 favouredSide = 0;
    u8 favourSet = 0;
    i32 balance = 0;
    u8 thirdSideMode = 0; // 0-5; above 5 side 3 stands with no one
};

struct BattleEndState {
    u32 kind = 0;    // the end check applies to kind 0 only
    u32 endRule = 0; // 0: no end check
    u32 phase = 0;   // 22: the battle is over
    u32 pendingMessage = 0;
    u8 endCheckRequest = 0;
    u8 ended = 0;          // 1 victory, 2 defeat
    u8 endArgument = 0;    // the argument the ending sequence was started with
    i8 weatherLevel = 1;   // 1-5
    u8 weatherMode = 0;    // 2: the weather system is held
    u8 weatherType = 1;    // what the weather system shows
    u8 weatherMessage = 0; // the weather-message option
    u8 dropMissCounter = 0;
    u8 forceState = 0; // 0-2
    u32 era = 0;       // the game's era value
};

} // namespace Kivo::Application
