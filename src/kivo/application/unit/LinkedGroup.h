#pragma once
// The four linked ids of a unit record, items or spells tied to the unit, each with a flag:
// 0 free, 1 in use, 2 used up.
#include "common/Types.h"

namespace Kivo::Application {

struct ARMY;
struct UNIT_PARAM;
class BATTLE_DATA_MANAGER;

// An entry of the computer side's action candidate list.
struct ActionCandidate {
    u16 kind = 0; // 5: a spell or item use
    u16 id = 0;
    u32 value = 0;
    u16 derived = 0;
};
constexpr u16 CandidateKindSpell = 5;

struct LinkedGroup {
    static constexpr u8 Free = 0, InUse = 1, UsedUp = 2;
    // Takes one of every id in use out of the army stock (when it holds one and the id is
    // consumable) and marks it used up.
    static void ConsumeUsed(UNIT_PARAM& unit, ARMY& army);
    // The distinct free ids in slot order; answers how many (0-4).
    static int CollectFree(const UNIT_PARAM& unit, u16 out[4]);
    // Appends {5, id, 0} for each usable free spell (mode 1: also byte 54 of its row) at
    // `count`; stops right after a write that takes the count past 255. The list needs room
    // for the entry written at 255.
    static int AddSpellCandidates(const UNIT_PARAM& unit, ActionCandidate* list, int count, int mode);
};

// Spell row (id - 1000; row 0 outside 1000-1999) with byte 17 clear and an action number.
bool IsSpellUsable(const BATTLE_DATA_MANAGER& data, u16 id);

} // namespace Kivo::Application
