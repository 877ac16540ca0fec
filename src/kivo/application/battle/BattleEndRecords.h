#pragma once
// What the turn end, the battle-end check, the weather step and the card drops read of a
// battle beyond its units: the battle set-up's rule bytes and the battle's end and weather
// state.
#include "common/Types.h"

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
