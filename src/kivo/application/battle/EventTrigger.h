#pragma once
// The checks of the battle event triggers: each pass refills the list's state record from the
// current battle and marks every trigger whose condition now holds, posting its event.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;

struct TriggerCondition {
    u8 kind = 0; // 0-14
    u8 argument = 0;
    u16 threshold = 0;
};

struct TriggerCheckEntry {
    u16 row = 0; // row of the game data's trigger table
    const TriggerCondition* condition = nullptr;
    u8 satisfied = 0;
};

struct TriggerStateRecord {
    u8 gateFlag = 0;
    i16 counterA = 0;
    i16 counterB = 0;
    i16 counterC = 0;
    u16 zeroWord = 0;
    i16 counterD = 0;
    u8 openFlag = 0;
    u32 limitValue = 0;
    u16 counterE = 0;
};

struct TriggerList {
    TriggerCheckEntry* entries = nullptr;
    u32 count = 0;
    TriggerStateRecord state;
};

// What the second check is given besides the list.
struct TriggerCheckBArgs {
    u16 count = 0; // taken from the battle
    u16 flag = 0;
};

// The checks that belong to the battle state's own rules (first table kinds 0, 12 and 14,
// second table kind 1). `table` is 0 for the first check, 1 for the second. Without a rule
// installed these kinds are not satisfied.
using TriggerStateRule = bool (*)(int table, const TriggerCheckEntry& entry, u8 rowByte,
                                  const TriggerStateRecord& state);
void SetTriggerStateRule(TriggerStateRule rule);

// Fills the state record from the battle's trigger counters.
void RefillTriggerState(TriggerStateRecord& state, const Battle* battle);

// Both answer how many entries they newly satisfied.
int EventTriggerChecksA(TriggerList& list);
int EventTriggerChecksB(TriggerList& list, const TriggerCheckBArgs& args);

} // namespace Kivo::Application
