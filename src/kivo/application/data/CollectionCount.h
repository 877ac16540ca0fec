#pragma once
// Collection counts the encyclopedia's top page and achievement overlay show: each answer holds
// the total in its high 32 bits and the obtained count in its low 32 bits.
#include <span>
#include <vector>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

inline constexpr u32 CollectionTotal(u64 counts) {
    return static_cast<u32>(counts >> 32);
}
inline constexpr u32 CollectionObtained(u64 counts) {
    return static_cast<u32>(counts);
}

// The battle-record collection: the challenge table (game-data word 70, a row per challenge id)
// gives each challenge one value byte per kind 1-9 after its two bytes (0: none). A kind's total
// counts its distinct values, obtained those of the challenges whose bit is set. The whole
// collection sums the overlay's kinds 1-7 and 9; kind 0 (or one past 9) counts nothing.
inline constexpr u32 ChallengeKindColumn = 2;
inline constexpr int RecordKinds = 9;
u64 CountRecordCollectionKind(const DataTable& challenges, const u8* bits, u32 bitCount, int kind);
u64 CountRecordCollection(const DataTable& challenges, const u8* bits, u32 bitCount);
inline constexpr u32 ChallengeTableWord = 70;
struct ARMY;
// The army's obtained ids as a bit set indexed by the id (items 0-760, abilities 1000-1731):
// every id it ever held, and the base item of each custom item it holds.
inline constexpr u32 LastCollectedId = 1731;
inline constexpr u32 ObtainedBitBytes = LastCollectedId / 8 + 1;
void ArmyObtainedBits(const ARMY& army, u8 (&bits)[ObtainedBitBytes]);
// The item collection of category 1-6 over the army's obtained items.
u64 CountItemCollection(int category);

// A row of the achievement table: the game flag that marks it achieved and its membership in
// the eight achievement groups.
struct AchievementRow {
    i32 flagRow = 0;
    u8 members[8] = {};
};
// The achievement table of the system data (membership bytes 4-11, the flag row an i32 at 12);
// empty without one.
std::vector<AchievementRow> AchievementTable();
// Over the rows: every non-zero membership byte (only byte `group` when it is 0-7) counts as one
// existing achievement, achieved when the row's flag is non-zero.
u64 CountAchievements(std::span<const AchievementRow> rows, int group);

} // namespace Kivo::Application
