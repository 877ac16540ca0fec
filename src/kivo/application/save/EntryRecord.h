#pragma once
// The battle entry record that a saved game carries in block 5, and the game-image hooks that
// the program installs: the entry record, the battle's item copy and the item records rebuilt
// after a load.
#include "common/Types.h"

namespace Kivo::Application {

class ENTRY_MANAGER;
struct ARMY;
struct ARMY_SAVE_PART;
struct BATTLE_SAVE_PART;
struct GameImageSerialisers;
struct SaveReadCursor;
struct SaveWriteStream;

constexpr u32 EntryRecordUnits = 12;

// The entry record: the entry army's first name record, 55 bytes (the file record count, then
// zeros), 12 unit records of 960 bytes (the entry file's record n, then the n-th in-use roster
// unit of the entry's army: in-use byte, roster slot, name block, unit record; zero-filled),
// the entry army's stock and item slots, two zero words and the short item instances (the entry
// keeps none: written empty). At most 12 file records are kept.
void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry);
// Reads what WriteEntryRecord wrote; a count above 12 or a cut record fails the cursor and
// leaves the entry cleared.
void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry);
// The battle part's item copy from the item-record object, where the battle's custom items
// are (the army's before it exists).
void RefreshBattleItems(BATTLE_SAVE_PART& battle);
// After the army block: the item-record object's custom slots from the army's, so look-ups of
// custom items see the loaded ones.
void RebuildItemRecords(const ARMY& army, const ARMY_SAVE_PART& part);

void InstallEntryAndItemSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
