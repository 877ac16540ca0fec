#pragma once
// Program-start values of the battle manager and the battle entry record, and the small
// clearing routines that other records' set-up shares with them.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

struct MapAmbience;

// A fade value with its flag: opaque unless the menu data says otherwise.
struct AlphaRecord {
    u8 flag = 0;
    u32 value = 0;
    u8 alpha = 255;
};

// The compact copy of one battle state that the battle flow keeps per snapshot.
struct BattleSnapshotRecord {
    struct Unit {
        u32 word = 0;
        u8 flag = 0;
        u64 words[4] = {};
    };
    struct Pair {
        u32 first = 0;
        u32 second = 0;
    };
    struct Item {
        u16 id = 0;
        u16 value = 0;
    };
    Unit units[30];
    Pair listA[15];
    Pair listB[16];
    Pair listC[16];
    Pair listD[13];
    ArmyStock stock{};
    u32 word = 0;
    Item items[75][6];
    u32 closing = 0;
};

// The manager's ring of battle snapshots, with one spare record after it.
struct BattleSnapshotRing {
    static constexpr int SlotCount = 32;
    struct Slot {
        u8 flags[4] = {};
        u32 word = 0;
        i32 first = -1;
        u32 next = 0;
        i32 second = -1;
        BattleSnapshotRecord snapshot;
    };
    u64 head = 0;
    Slot slots[SlotCount];
    u8 after = 0;
    BattleSnapshotRecord spare;
};

// Flag 0, value 0, alpha 255.
void InitAlphaRecord(AlphaRecord& record);
// As InitAlphaRecord; with the menu data loaded, alpha is int(row 63 / 100 * 255) of its
// constants (row 63 read as a signed value).
void ResetAlphaRecord(AlphaRecord& record);
// Empties the stored name of each of the 85 custom item slots (text, the byte after it, the
// default name id and the language tag); the in-use byte and the rest of each slot stay.
void ClearItemSlotNames(CUSTOM_ITEM_SLOT entries[CustomItemSlots]);
// The units' entries, the four lists, the stock, the words and the second word of every item.
void ClearBattleSnapshot(BattleSnapshotRecord& record);
// The head word; per slot its flags and words (the two markers -1) and its snapshot; the byte
// after the ring and the spare record.
void ClearSnapshotRing(BattleSnapshotRing& ring);
// Every field of the map ambience back to its start value.
void ClearMapAmbience(MapAmbience& record);

// Run once by static initialisers, before the game main.
void InitBattleManagerStatics();
void InitEntryManagerStatics();

} // namespace Kivo::Application
