#pragma once
// The game image's thirteen blocks: the two game writers and the masked reader over the live
// game state. Readers adapt to the image's version and read through cursors bounded by their
// block, so a short or damaged block keeps the state it does not reach.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/save/SaveStream.h"

namespace Kivo::Framework {
class SaveDataBase;
}

namespace Kivo::Application {

class ENTRY_MANAGER;

namespace GameImageVersions {
constexpr u32 Current = 0x81000102;
} // namespace GameImageVersions

// Mask bits of ReadGameImage; the load path reads with LoadMask.
namespace GameImageMask {
constexpr u32 Army = 1u << 0, RefreshGraphics = 1u << 1, Flags = 1u << 2, Progress = 1u << 3, FortuneRing = 1u << 4,
              Packed = 1u << 6, Entry = 1u << 7, Records30 = 1u << 8, BattleItems = 1u << 9, ProgressToo = 1u << 10,
              Record80 = 1u << 11, Record75 = 1u << 12, Army250 = 1u << 13, StoredBlob = 1u << 14, Record16 = 1u << 15;
constexpr u32 LoadMask = 0xFBDF;
} // namespace GameImageMask

constexpr u32 ItemInstanceSize = 94;
struct ITEM_INSTANCES {
    u8 instances[IndividualItemCount][ItemInstanceSize]; // ids 3000-3999
    u32 numbers[IndividualItemCount];                    // acquisition numbers
    u32 next;
};
static_assert(sizeof(ITEM_INSTANCES) == 98004);

// The order numbers of the custom item slots and the last number given.
struct ITEM_SLOTS_TAIL {
    i32 order[CustomItemSlots];
    i32 value;
};

struct SAVE_VALUE_PAIR {
    u8 value;
    u32 word;
};

// Parts of a roster entry that the save carries beside the army's own entry record.
struct ROSTER_SAVE_PART {
    u32 value1;
    u8 part128[128];
    SAVE_VALUE_PAIR table[100];
    u32 value2;
    u8 part256[256];
    u8 part128b[128];
    u8 part192[192];
};

// Army fields that the army record does not hold.
struct ARMY_SAVE_PART {
    u32 armyWord;
    u8 flagByte;
    SAVE_VALUE_PAIR table80[80];
    ITEM_SLOTS_TAIL slotsTail;
    u32 words[2];
    ITEM_INSTANCES items;
    u8 value7[7];
    u8 slotsInUse[11]; // bit i: custom item slot i is in use
    u8 record250[250];
    ROSTER_SAVE_PART roster[ArmyRosterSlots];
};

struct PROGRESS_ENTRY {
    u64 value;
    u16 word;
};

// The game-progress record: its order part (the roster and item orders) and the rest.
struct GAME_PROGRESS_RECORD {
    PROGRESS_ENTRY entries[80];
    GAME_PROGRESS_WORK work;
    u32 valueA32;
    u16 valueA16;
    u8 valueA8[2];
    u16 valueA16b;
    u8 table512[512];
    u8 table68[68];
    u8 table2688[2688];
    u64 value64;
    u8 table7040[7040];
    // (the sortie slots follow the roster order in the stored form; they are the army-side
    // progress record's, GAME_PROGRESS::sortieSlots)
    u32 valueB32;
    u16 valueB16;
    u8 valueB8[2];
    u32 valueB32b;
    u8 count;
    u8 table120[120];
};

// Records of the battle manager and the game core that the image carries.
struct BATTLE_SAVE_RECORD30 {
    u8 a[46];
    u8 b[46];
    u8 c;
    u8 flag; // 0 or 1
    u16 value;
};
struct BATTLE_SAVE_PART {
    u8 packed8[8]; // block 4: the game core's eight byte values
    BATTLE_SAVE_RECORD30 records30[30];
    u8 record80[80];
    u8 record75[75];
    u8 flag16; // block 12 {flag; value; 8-bit value; 13 bytes}
    i32 value16;
    u8 byte16;
    u8 bytes16[13];
    CUSTOM_ITEM_SLOT itemSlots[CustomItemSlots]; // block 7: the battle's item copy
    ITEM_SLOTS_TAIL itemSlotsTail;
    ITEM_INSTANCES items;
    // Block 5 values beside the entry record.
    u32 entryValue;
    u8 entryByte;
    u8 entryLowByte;
    u32 entryLast;
};

// Serialisers of nested records owned by other subsystems. An absent one leaves its record out
// of the image; the unit records, custom item tables and old names have their own forms
// (UnitRecordStream.h) unless a hook replaces them.
struct GameImageSerialisers {
    void (*writeUnitRecord)(SaveWriteStream& out, const UNIT_PARAM& param) = nullptr;
    void (*readUnitRecord)(u32 version, SaveReadCursor& in, UNIT_PARAM& param) = nullptr;
    void (*writeItemSlots)(SaveWriteStream& out, const CUSTOM_ITEM_SLOT* slots, const ITEM_SLOTS_TAIL& tail) = nullptr;
    void (*readItemSlots)(u32 version, SaveReadCursor& in, CUSTOM_ITEM_SLOT* slots, ITEM_SLOTS_TAIL& tail) = nullptr;
    void (*writeItemInstance)(SaveWriteStream& out, const u8* instance, bool full) = nullptr;
    void (*readItemInstance)(u32 version, SaveReadCursor& in, u8* instance, bool full) = nullptr;
    void (*writeFlagStore)(SaveWriteStream& out) = nullptr;
    void (*readFlagStore)(u32 version, SaveReadCursor& in) = nullptr;
    void (*resetEventStateAfterLoad)(bool fortuneRingRead) = nullptr;
    void (*writeFortuneRing)(SaveWriteStream& out) = nullptr;
    void (*resetFortuneRing)() = nullptr;
    void (*readFortuneRing)(u32 version, SaveReadCursor& in) = nullptr;
    void (*writeEntry)(SaveWriteStream& out, const ENTRY_MANAGER& entry) = nullptr;
    void (*readEntry)(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry) = nullptr;
    // Before block 1: the global byte copied into the flag store; before block 7: the battle's
    // items copied into the battle part.
    void (*beforeFlagStore)() = nullptr;
    void (*refreshBattleItems)(BATTLE_SAVE_PART& battle) = nullptr;
    // After block 0: the custom item records and the 1,000 item parameters rebuilt.
    void (*rebuildItemRecords)(const ARMY& army, const ARMY_SAVE_PART& part) = nullptr;
    // A name of the oldest form (`size` bytes) converted into `out` (at most `cut` bytes).
    void (*convertLegacyName)(const u8* text, u32 size, char* out, u32 cut) = nullptr;
};
void SetGameImageSerialisers(const GameImageSerialisers& serialisers);

// The army stock's stream form: counts of ids 0-760, the 1,000 spell counts, the second-block
// and instance bit sets (3,658 bytes). The reader takes every older form by version.
void WriteArmyStock(SaveWriteStream& out, const ArmyStock& stock);
void ReadArmyStock(u32 version, SaveReadCursor& in, ArmyStock& stock);

// Everything the game image carries. `gameProgress` is the army's side of the progress record
// (sortie slots and lifetime counters); without one those fields are written as empty and
// skipped on reading.
struct GameImageState {
    ARMY* army;
    ARMY_SAVE_PART* armyPart;
    GAME_PROGRESS_RECORD* progress;
    BATTLE_SAVE_PART* battle;
    ENTRY_MANAGER* entry;
    GAME_PROGRESS* gameProgress = nullptr;
    // The battle manager's earned-challenge bits (EarnedChallengeSize bytes); without them the
    // block is written empty and skipped on reading.
    u8* earnedChallenges = nullptr;
};

// Block 13 carries the army state that blocks 0-12 have no place for: the money, the ids ever
// obtained, the progress record's two lifetime counters and the funds spent, then the story's
// battle counters, deployment list and won-map bits. Its payload starts with its own
// version word; later versions only append. An image without it loads with no money, the
// obtained ids taken from the stock and the counters at 0.
constexpr u32 ArmyExtensionBlock = 13;
namespace ArmyExtensionVersion {
constexpr u32 First = 1;
constexpr u32 FundsSpent = 2;   // appends the funds spent
constexpr u32 StoryRecords = 3; // appends the battle counters, the deployment list and the map bits
constexpr u32 PointPool = 4;    // appends the army's point pool
constexpr u32 SelectSeen = 5;   // appends the new marks the equipment select dialog has shown
constexpr u32 Current = SelectSeen;
} // namespace ArmyExtensionVersion
constexpr u32 ArmyExtensionSize = 4 + 4 + sizeof(ARMY::knownIds) + 4 + 4 + 4 + sizeof(GAME_PROGRESS::battleCounters) +
                                  sizeof(GAME_PROGRESS::deploymentList) + sizeof(GAME_PROGRESS::mapBattleBits) +
                                  sizeof(ARMY::pointPool) + sizeof(ARMY::selectSeenBits);
void WriteArmyExtensionBlock(SaveWriteStream& out, const ARMY& army, const GAME_PROGRESS* progress);
void ReadArmyExtensionBlock(SaveReadCursor& in, ARMY& army, GAME_PROGRESS* progress);
// What an image without block 13 leaves.
void ResetArmyExtension(ARMY& army, GAME_PROGRESS* progress);
// Block 14 keeps the challenges ever met in this game, so that a once-only reward is not given
// again after a load. Its payload starts with its own version word; later versions only append.
// An image without it loads with every bit clear; a block without a version or cut short damages
// the image and also leaves every bit clear.
constexpr u32 EarnedChallengeBlock = 14;
namespace EarnedChallengeVersion {
constexpr u32 First = 1;
constexpr u32 Current = First;
} // namespace EarnedChallengeVersion
constexpr u32 EarnedChallengeSize = 128;
void WriteEarnedChallengeBlock(SaveWriteStream& out, const u8* bits);
void ReadEarnedChallengeBlock(SaveReadCursor& in, u8* bits);
// The game's own state (the army, the entry manager and the records here).
GameImageState GetGameImageState();
GAME_PROGRESS_RECORD& GetProgressRecord();
// The game date the progress record keeps in its first date fields (the birthday of a new game).
GAME_DATE GetProgressDate();
void SetProgressDate(const GAME_DATE& date);
// The progress record's seventeen 32-bit period counters (saved with it); a counter outside
// them reads 0 and steps nothing. Stepping wraps like the stored word.
constexpr int ProgressCounterCount = 17;
u32 GetPeriodCounter(int counter);
void StepPeriodCounter(int counter, i32 step);
// The play-time frame counter the progress record keeps (at byte 15968), counted once per
// display frame and held at its limit.
constexpr u32 ProgressPlayFramesAt = 15968;
constexpr u64 ProgressPlayFrameLimit = 1892159999999ull;
u64 GetProgressPlayFrames();
void AdvanceProgressPlayFrames();

// The block writers (always in the current form) and readers of one block's payload.
void WriteArmyBlock(SaveWriteStream& out, const GameImageState& state);
void ReadArmyBlock(u32 version, SaveReadCursor& in, const GameImageState& state);
// The second name never survives a load: the army block's reader leaves it so.
void EmptySecondName(ARMY& army);
// The sortie slots are read into and written from `sortie` (empty slots without one).
void WriteProgressBlock(SaveWriteStream& out, const GAME_PROGRESS_RECORD& progress,
                        const GAME_PROGRESS* sortie = nullptr);
void ReadProgressBlock(u32 version, SaveReadCursor& in, GAME_PROGRESS_RECORD& progress, const ARMY& army,
                       GAME_PROGRESS* sortie = nullptr);
// Block 5: four zero bytes, the entry record, the free space of the version, the entry values.
void ReadEntryBlock(u32 version, SaveReadCursor& in, const GameImageState& state);

// Writes every block (or those without the battle) into `image` and clears the progress
// record's changed flag. Returns the used size, 0 when the image could not be set up or the
// state did not fit.
u32 WriteGameImage(Kivo::Framework::SaveDataBase& image, const GameImageState& state);
u32 WriteGameImageNoBattle(Kivo::Framework::SaveDataBase& image, const GameImageState& state);
u32 WriteGameImage();
u32 WriteGameImageNoBattle();
// The game state a battle restarts from: blocks 0, 1, 2, 4, 8, 9, 10, 12 and the army
// extension; the progress record keeps its changed flag. Block 11 of a save carries it.
u32 WriteGameStateSnapshot(Kivo::Framework::SaveDataBase& image, const GameImageState& state);
// Applies the blocks of `image` that `mask` selects. False when the block walk found the image
// damaged; the blocks found before the damage are still applied.
bool ReadGameImage(const Kivo::Framework::SaveDataBase& image, u32 mask, const GameImageState& state);
int ReadGameImage(u32 mask);
// Reads the loaded game image with LoadMask; with `resync` the console activity follows the
// loaded story stage; the system profile's leading value is raised to the listed saves'; the
// changed flag is cleared.
void ApplyLoadedGameImage(bool resync = false);

// The battle manager's record of block 8: 80 bytes, or the 16-byte form of older saves (the
// rest cleared).
void ReadVersionedManagerRecord(u8 (&record)[80], u32 version, SaveReadCursor& in);
void WriteVersionedManagerRecord(const u8 (&record)[80], SaveWriteStream& out);
// The 80 bytes at `source` appended at the stream's cursor, which moves past them.
constexpr u32 ManagerRecordBytes = 80;
void AppendBlock80(const u8* source, SaveWriteStream& out);

} // namespace Kivo::Application
