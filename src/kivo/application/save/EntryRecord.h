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

// {u32 record count; the entry file's records (196 bytes each); u8 unit count; per unit: u8
// roster slot, its name block and its unit record}. At most 64 records and 12 units (the
// in-use roster slots of the entry's army, in slot order).
void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry);
// Reads what WriteEntryRecord wrote; a count out of range fails the cursor and leaves the
// entry cleared.
void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry);
// The battle part's item copy from the army's custom item slots, which the battle uses.
void RefreshBattleItems(BATTLE_SAVE_PART& battle);
// After the army block: the item-record object's custom slots from the army's, so look-ups of
// custom items see the loaded ones.
void RebuildItemRecords(const ARMY& army, const ARMY_SAVE_PART& part);

void InstallEntryAndItemSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
