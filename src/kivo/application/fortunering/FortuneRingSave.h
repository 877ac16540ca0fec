#pragma once
// The fortune ring in the save image: the 50 snapshot records, the 50 slot headers, a summary
// and the tree as (parent id, node id) pairs, and the action log each header carries. Writers
// write the current layout; readers take every layout from 0x81000013 on and convert the older
// ones. A reader that meets short or bad bytes fails the cursor.
#include "common/Types.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "kivo/application/save/SaveStream.h"

namespace Kivo::Application {

struct GameImageSerialisers;

// Versions at which the ring's stream forms changed.
namespace FortuneRingVersion {
constexpr u32 Oldest = 0x81000013;       // up to it: no loot records in a body
constexpr u32 FourByteHalf = 0x81000021; // from it: the byte and i16 of the four-byte record
constexpr u32 FourByteWhole = 0x81000029;
constexpr u32 TenEntry = 0x81000039;
constexpr u32 TenEntrySub = 0x81000040; // from it: no leading words, a sub-record after the pairs
constexpr u32 LogFourByte = 0x81000056; // up to it: logs of 4-byte entries
constexpr u32 LogTagged4 = 0x81000057;  // tagged entries with 4-byte payloads
constexpr u32 LogTagged6 = 0x81000083;  // up to it: tag-2 payloads of 6 bytes
constexpr u32 ViewGroup = 0x81000064;
constexpr u32 ViewGroupWord = 0x81000067;
constexpr u32 ViewGroupWhole = 0x81000090;
constexpr u32 FrontlineBytes = 0x81000078;
constexpr u32 DropItemUpgrade = 0x81000095; // up to it: the drop byte is upgraded
constexpr u32 SlotSixth = 0x81000096;       // from it: the unit slot's sixth field
constexpr u32 UnitsPresentMask = 0x81000102;
} // namespace FortuneRingVersion

// The action log's entries. Tag 1: {kind << 1, 0, value}; tag 2: {flags, kind, value, e, b}
// with flags = (c << 2) & 0x7C plus 3 when d is set, else 1. An entry that does not fit sets
// the overflow byte and writes nothing.
void AppendLogEntry1(ActionLogRecord& log, u8 kind, i16 value);
void AppendLogEntry2(ActionLogRecord& log, u8 kind, u8 b, u8 c, i16 value, bool d, u8 e);
void AppendLogKind1(ActionLogRecord& log, u8 a, u8 b, u8 c);
void AppendLogKind2(ActionLogRecord& log, u8 a, u8 b, u8 c);
void AppendLogKind4(ActionLogRecord& log, u8 a, u8 b, u8 c);
void AppendLogKind5(ActionLogRecord& log, u8 a, u8 b, u8 c);

constexpr u32 FortuneRingLogStreamSize = 248;
constexpr u32 FortuneRingHeaderStreamSize = 320;

void WriteLog(const ActionLogRecord& log, SaveWriteStream& out);
bool ReadLog(ActionLogRecord& log, u32 version, SaveReadCursor& in);
// The side record and the nine words after it: 56 bytes.
void WriteSideRecord36(const FortuneRingSlotHeader& header, SaveWriteStream& out);
bool ReadSideRecord36(FortuneRingSlotHeader& header, SaveReadCursor& in);
void WriteSlotHeader(const FortuneRingSlotHeader& header, u32 version, SaveWriteStream& out);
bool ReadSlotHeader(FortuneRingSlotHeader& header, u32 version, SaveReadCursor& in);
// One dropped item of a battle state in its 10-byte form: a word (item id, age), the in-use,
// display, content and covered bytes, and the cell. The reader upgrades the display byte of
// old saves; it does not check the values.
void WriteDropItemRecord(const DropItemSnapshot& record, SaveWriteStream& out);
void ReadDropItemRecord(DropItemSnapshot& record, u32 version, SaveReadCursor& in);
// The challenges as the body's ten-entry record: their count, the ten (id, state) pairs and the
// statistics as its sub-record. Before 0x81000040 the reader skips the two leading words and
// leaves the statistics as they were.
void WriteTenEntryRecord(const FortuneRingChallenges& record, u32 version, SaveWriteStream& out);
void ReadTenEntryRecord(FortuneRingChallenges& record, u32 version, SaveReadCursor& in);
// The four-byte record: its u8, i16 and u8, then 4 reserved bytes. The reader takes the form of
// the save's version (none before 0x81000021, the u8 and i16 alone before 0x81000029).
void WriteFourByteRecord(const FortuneRingFourByteRecord& record, u32 version, SaveWriteStream& out);
void ReadFourByteRecord(FortuneRingFourByteRecord& record, u32 version, SaveReadCursor& in);
// How many unit records a saved state holds: up to the last present one of records 3-29; without
// one, 3 when record 2 is present, else 1 plus record 1's presence byte.
u8 CountSavedUnits(const BattleSnapshot& state);
// The battle-state body of a record (with the byte its tail keeps for the view flags).
void WriteBattleSnapshot(const FortuneRingSnapshotRecord& record, u32 version, SaveWriteStream& out);
bool ReadBattleSnapshot(FortuneRingSnapshotRecord& record, u32 version, SaveReadCursor& in);
void WriteSnapshotTail(const FortuneRingSnapshotRecord& record, SaveWriteStream& out);
bool ReadSnapshotTail(FortuneRingSnapshotRecord& record, u32 version, SaveReadCursor& in);
void WriteSnapshotRecord(const FortuneRingSnapshotRecord& record, u32 version, SaveWriteStream& out);
bool ReadSnapshotRecord(FortuneRingSnapshotRecord& record, u32 version, SaveReadCursor& in);

// Nothing without a root.
void WriteFortuneRingBlock(const FortuneRingRoot& ring, u32 version, SaveWriteStream& out);
// An empty block leaves the ring without a tree. A block whose tree does not hold together
// (an id outside 1-50 or used twice, a parent not read yet, a node without its header) fails
// and leaves the store empty.
bool ReadFortuneRingBlock(FortuneRingRoot& ring, u32 version, SaveReadCursor& in);
// Every record, header and node freed and the tree forgotten.
void ClearFortuneRingStore(FortuneRingRoot& ring);

// The view-flag byte of an old body: bit 0 when game flag row 2197 is clear; bit i + 1 when the
// battle's challenge i (its condition row present) is met. The current battle's challenges, or
// those given.
struct ChallengeBlock;
u8 ComputeViewFlags();
u8 ComputeViewFlags(const ChallengeBlock* challenges);
// A dropped-item display byte of an old save: kinds above 2 did not exist and read as 0.
u8 UpgradeDropItemByte(u8 value, u32 version);

// A game loaded outside a battle holds its history block here until the suspended battle is
// set up again; Take reads it into that battle's ring (true when the tree has a current moment
// to go on from) and forgets it. A block that fails its checks leaves the ring empty.
void HoldLoadedFortuneRingHistory(u32 version, SaveReadCursor& in);
void DropLoadedFortuneRingHistory();
bool HasLoadedFortuneRingHistory();
bool TakeLoadedFortuneRingHistory(FortuneRingRoot& ring);

// The game image's block 3 hooks for the ring the battle manager publishes.
void InstallFortuneRingSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
