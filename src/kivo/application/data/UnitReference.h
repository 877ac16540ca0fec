#pragma once
// Unit references: a unit named by where its record lives (the army roster, the battle entry
// records, the unit name table, or a generic unit) and the name such a reference shows.
#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

enum UnitRefKind : u8 {
    UnitRefRoster = 0,  // id: the roster slot
    UnitRefEntry = 1,   // id: the battle entry record number
    UnitRefNameNumber = 2,
    UnitRefGeneric = 3,
};

struct UnitRef {
    u16 id = 0;
    u8 kind = 0;
    i8 entryIndex = -1; // negative: none
};

// The displayed name of a reference: unit id 1 (and name number 1) is the player's own name;
// a roster unit shows its name record, the others the unit name table's text. Null for other
// kinds, an empty roster slot or a missing entry record.
const char* GetUnitRefName(const UnitRef& ref);
struct UNIT_PARAM;
// The name a battle unit goes by: an army unit's roster name record, any other unit its unit id's
// name (the player's own name for unit 1); null when neither has one.
const char* GetBattleUnitName(const UNIT_PARAM& param);

// The name record a reference stands for. Texts made from game data carry the current language
// + 1 as their stamp and are cut to 56 bytes (at a character boundary).
STORED_NAME GetUnitNameData(const UnitRef& ref);

// The battle entry record of the reference's entry index; null when it has none.
const u8* GetUnitEntry(const UnitRef& ref);

} // namespace Kivo::Application
