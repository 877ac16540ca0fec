#pragma once
// The game's save and load calls: each builds one operation of the save/load request record
// (the save header, the slot information and the images it carries) and installs it; the
// completion steps keep the slot display records and the game and system images up to date.
#include "common/Types.h"

namespace Kivo::Framework {
class SaveLoadManager;
}

namespace Kivo::Application {

using SAVELOAD_REQUEST = Kivo::Framework::SaveLoadManager;

struct GAME_DATE_TIME {
    int year, month, day, hour, minute, second;
};
// Second in bits 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25, year from bit 26.
u64 PackDateTime(const GAME_DATE_TIME& t);
// The local date and time from the platform clock.
GAME_DATE_TIME GetLocalDateTime();

// Bit sets: bit n in bit n % 8 of byte n / 8. For each of the 85 custom items whose bit is set
// in `customBits`, marks its base item (the row of its five variants), bit 627 + i / 5.
void MarkCustomItemBases(u8* itemBits, const u8* customBits);

// The collection of a category over the item rows 0-760 and the ability rows 1000-1731 whose
// category (byte 0 of the category-table row their byte 2 selects) is `category`: each distinct
// non-zero collection index (u16 +150 of an item row, +62 of an ability row) counts once in
// `total`, and once in `obtained` when some row carrying it has its id's bit set in `bits`
// (`bitBytes` long; ids past it count as not obtained).
struct CollectionCount {
    u32 total;
    u32 obtained;
};
CollectionCount CountCollection(const u8* bits, u32 bitBytes, int category);

namespace SaveLoad {

constexpr u32 SaveHeaderSize = 40;
constexpr u32 SaveHeaderTag = 0x10000003;
constexpr u32 FullGameFileSize = 0x2F0000;
constexpr u32 GameFileSize = 0x90000;
constexpr u32 SystemFileSize = 0x40000;
constexpr int SuspendSlot = 101;

// The 32-byte summary of the save header: the progress value, the save time, the flag-store
// texts, the leader's class and level and the flags; `flag` is the battle flag.
void fillSlotSummary(u8 summary[32], bool flag);
// The 40-byte save header around the summary.
void WriteSaveHeader(u8 out[SaveHeaderSize], bool battle);

// Each returns false when no operation could be installed (no save IO or no memory). The
// thumbnail is copied; the second pointer and size are not used.
bool saveGameDataFull(int slot, const void* thumbnail, int thumbnailSize, const void* = nullptr, int = 0);
bool saveGameData(int slot, const void* thumbnail, int thumbnailSize, const void* = nullptr, int = 0);
bool loadGameData(int slot);
bool deleteSaveData(int slot);
bool enumGameData();
bool saveSystemData(bool reapply);
bool loadSystemData(bool* done, bool = false);
bool transferGameData(int sourceSlot, int targetSlot);
// How the last loaded game starts: 1 (the battle) for a suspend save made in battle, which
// carries the battle's items, else 2 (the world map).
int GetResumeMode();
// Once: whether the scene entered after that load goes on with the suspended battle.
bool TakeBattleResume();

// Applies the system image to the system save data: the defaults first; block 1 is read when
// the image's version is not newer than the game's, and the listeners are told whenever the
// block exists. With `release` the image's buffer is freed.
void ApplySystemImage(bool release);

} // namespace SaveLoad

} // namespace Kivo::Application
