#pragma once
// The army as it stood when the current stage began, held by the entry manager: the head
// block, a team block, twelve sortie entries and the army part (stock, custom item slots,
// the upgrade records of the second-block items and their order numbers). The stream forms
// follow the save tags; writers always write the newest layout.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// Save tags at which the snapshot's stream form changed.
namespace StageSnapshotTag {
constexpr u32 Upgrades = 0x81000022;  // after it: the upgrade records and order data
constexpr u32 OldSortie = 0x81000071; // up to it: 456 dropped bytes in each sortie entry
constexpr u32 Orders = 0x81000097;    // from it: the order numbers and counter are stored
} // namespace StageSnapshotTag

// An upgrade record of a second-block item (ids 3000-3999): word 0 the base item id, then the
// upgradeable properties. Only the kept half (word 0 and 23 properties) survives a stage
// start; the army's own block carries the full record.
struct UpgradeRecord {
    static constexpr u32 Words = 47;
    static constexpr u32 KeptBytes = 48, OtherBytes = 46;
    u16 words[Words] = {};

    // Bit 0 of `full` adds the other half behind the kept one.
    static void Write(const UpgradeRecord& record, SaveWriteStream& out, u32 full);
    // Without the full record the other half reads as 0.
    static void Read(UpgradeRecord& record, SaveReadCursor& in, u32 full);
};

struct SortieEntry {
    u8 inUse = 0;
    char name[57] = {};
    u16 nameValue = 0;
    u8 nameByte = 0;
    u8 bytes[2] = {};
    UNIT_PARAM param{};

    static void Write(const SortieEntry& entry, u32 tag, SaveWriteStream& out);
    static bool Read(SortieEntry& entry, u32 tag, SaveReadCursor& in);
};

// The block old saves carry in each sortie entry: eight groups of {byte, byte, 55 bytes},
// read into `scratch` and dropped.
void SkipOldSortieBlock(u8 scratch[57], u32 tag, SaveReadCursor& in);

struct StageSnapshot {
    static constexpr u32 Entries = 12;
    char name[49] = {};
    u16 headValue = 0;
    u8 headByte = 0;
    u8 teamBlock[55] = {};
    SortieEntry entries[Entries];
    ArmyStock stock{};
    CUSTOM_ITEM_SLOT itemSlots[CustomItemSlots] = {};
    ITEM_SLOTS_TAIL itemSlotsTail{};
    UpgradeRecord upgrades[IndividualItemCount];
    u32 orderNumbers[IndividualItemCount] = {};
    u32 orderCounter = 0;
    u32 money = 0;
    i8 deployCount = 0;

    static void Write(const StageSnapshot& snapshot, u32 tag, SaveWriteStream& out);
    // A stream that ends early or holds a bad record fails the cursor and leaves the snapshot
    // as it was.
    static bool Read(StageSnapshot& snapshot, u32 tag, SaveReadCursor& in);
};

// The game image's item instances (94 bytes each, little-endian words) go through the upgrade
// record's form.
void InstallUpgradeRecordSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
