#pragma once
// The class list of the organize menu: 36-byte entries of the classes the army can use, the
// class records of the progress record that say which are available, and the organize
// preparation that recounts the equipped copies and unlocks classes by owned items.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

struct PROGRESS_ENTRY;

constexpr u32 ClassRecords = 80;
constexpr u8 ClassListLevel = 50;
constexpr u8 RequiredItemCategory = 35;

struct ClassListEntry {
    u32 word0;
    i8 variant[2];
    u8 level;
    u8 variantCount;
    u8 classId;
    u8 unitCount;
    u8 sortKey; // byte 168 of the class row
    u8 newMark;
    i8 shownVariant;
    u8 shownNew;
    i16 itemCount;
    i16 params[8]; // class parameters 3-10 at level 50
    i16 paramA;
    i16 paramB;
};
static_assert(sizeof(ClassListEntry) == 36);

// The class requirement table is the menu data's section at this word: a 16-bit item id per
// class, the row count being the class limit. Without it no class requires an item.
constexpr u32 ClassItemMenuWord = 90;

// Fills one entry for each listed class 1-79 that has a look, sorted by the class row's byte
// 168; the new-mark bits of the class records are updated as they are read. Answers the count.
u32 BuildClassListEntries(ClassListEntry out[ClassRecords]);
// The class list's sort order: by the entries' order byte, ascending.
int CompareClassListEntries(const void* a, const void* b);
// The class's required item when its record is of category 35, else 0.
u16 GetClassRequiredItem(u32 classId);
// The class-change item of a class: the class's required item (one table, one rule).
inline u16 GetClassItemId(u32 classId) {
    return GetClassRequiredItem(classId);
}
// The classes 1-79 the class records make available, in class order, into `out` (room for 79).
// Answers the count.
u32 FillClassChangeRows(u8* out);
// Base + (level - 1) x growth / 10 of the class row's ten pairs; the first held at 9,999, the
// others at 999; the second 0 when byte 95 of the row is set.
void CalcClassBaseParams(i32 out[10], u32 classId, i32 level);

// Makes class c available for unit u in its class record (look bytes and flag bits by the
// unit row's two kind bytes); nothing for a class above 79.
void ApplySlotDefinition(PROGRESS_ENTRY& record, u32 classId, u16 unitId, bool second);

// Zeroes the counts and bit sets of a stock block except bytes 1,522-1,535 and from 3,672.
void ClearStockCounts(ArmyStock& block);
// The equipped tally from scratch: equipment into the first block, carried items into the
// second, counts held at their cap. With `sortie` the current battle's side-1 units are counted
// (none without a battle), else the roster.
void RecountEquippedItems(bool sortie);
// Classes not yet listed whose required item the stock owns become available.
void UnlockClassesByItems(bool sortie);
// Before organize opens: the recount and the unlocks, sortie in the organize modes 2 and 3.
void PrepareOrganize(u8 organizeMode);

} // namespace Kivo::Application
