#pragma once
// Program-start values of the battle manager and the battle entry record, and the small
// clearing routines that other records' set-up shares with them.
#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

struct MapAmbience;

// A fade value with its flag: opaque unless the menu data says otherwise.
struct AlphaRecord {
    u8 flag = 0;
    u32 value = 0;
    u8 alpha = 255;
};

// Flag 0, value 0, alpha 255.
void InitAlphaRecord(AlphaRecord& record);
// As InitAlphaRecord; with the menu data loaded, alpha is int(row 63 / 100 * 255) of its
// constants (row 63 read as a signed value).
void ResetAlphaRecord(AlphaRecord& record);
// Empties the stored name of each of the 85 custom item slots (text, the byte after it, the
// default name id and the language tag); the in-use byte and the rest of each slot stay.
void ClearItemSlotNames(CUSTOM_ITEM_SLOT entries[CustomItemSlots]);
// Every field of the map ambience back to its start value.
void ClearMapAmbience(MapAmbience& record);

// Run once by static initialisers, before the game main.
void InitBattleManagerStatics();
void InitEntryManagerStatics();

} // namespace Kivo::Application
