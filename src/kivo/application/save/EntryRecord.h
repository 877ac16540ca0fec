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

// The entry record is the stage snapshot the entry manager keeps (the army as the stage began:
// name record, team block, twelve sortie entries, stock, item slots, money and deploy count,
// the kept half of the upgrade records and their order numbers).
void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry);
// A damaged record fails the cursor and leaves the snapshot as it was.
void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry);
// The battle part's item copy: the custom slots from the item-record object, where the
// battle's custom items are (the army's before it exists), and the item instances with their
// numbers from the program's army part.
void RefreshBattleItems(BATTLE_SAVE_PART& battle);
// After the army block: the item-record object's custom slots from the army's, so look-ups of
// custom items see the loaded ones.
void RebuildItemRecords(const ARMY& army, const ARMY_SAVE_PART& part);

void InstallEntryAndItemSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
