#pragma once
// Parts data: window definitions stored as data. A block holds window records (a head and
// the draw records of one window), the "TEX0" chip list that names the chip textures of the
// block, and the "CHIP" sprite tables that cut sprites out of them. Every read is bounded by
// the block's size: a bad window or section is taken as absent.
//
// Block header: u32 tag (not read), u16 window count n @4, i16 pack id @6, n u32 window
// offsets @8 (0 = none), then u32 offset of the sprite-table section and u32 offset of the
// chip list; every offset counts from the block's start.
#include "common/Types.h"

namespace Kivo::Framework {

namespace PartsRecordKind {
enum : u8 { Group = 1, Image = 2, Text = 3, List = 4, Number = 5, Gauge = 6 };
}

// Bytes of a draw record of `kind`; 0 for a kind outside 1-6.
u32 PartsRecordLength(u8 kind);

inline constexpr u32 PartsWindowHeadSize = 16;
inline constexpr u32 PartsRecordHeadSize = 16;
inline constexpr u32 PartsMaxRecordLength = 80;
inline constexpr u32 PartsSpriteSize = 8;

// One 8-byte sprite entry: texel origin and a packed word of width (bits 0-11), height
// (12-23) and palette (24-31).
struct PartsSprite {
    u16 u = 0;
    u16 v = 0;
    u32 packed = 0;
    u16 Width() const { return static_cast<u16>(packed & 0xFFF); }
    u16 Height() const { return static_cast<u16>((packed >> 12) & 0xFFF); }
    u8 Palette() const { return static_cast<u8>(packed >> 24); }
};

// A validated window record: every draw record lies inside the block and has a valid kind.
struct PartsWindow {
    const u8* head = nullptr; // the 16-byte head, null for the empty window
    u16 count = 0;
    const u8* records = nullptr;

    i8 PriorityOffset() const;
    i16 X() const;
    i16 Y() const;
    i16 Width() const;
    i16 Height() const;
    u32 Flags() const;
};

class PartsData {
public:
    // False (and no block) for a block too short for its header or its offset table. The
    // sections are checked here too: one that lies outside the block is taken as absent.
    bool Parse(const u8* data, u64 size);
    bool IsValid() const { return data != nullptr; }
    const u8* GetData() const { return data; }
    u64 GetSize() const { return size; }
    u16 GetWindowCount() const { return windowCount; }
    i16 GetPackId() const { return packId; }
    bool HasChipList() const { return chipList != 0; }
    bool HasSpriteTables() const { return spriteTables != 0; }

    // The window at `index`: false with a log line naming the pack when the record or one of
    // its draw records runs past the block or has a kind outside 1-6. An index without a
    // record gives true and the empty window.
    bool GetWindow(int index, PartsWindow& out) const;

    // Chip list entries in order; the walk ends at the list's count, at a zero-length entry
    // and at the end of the block.
    u32 GetChipCount() const { return chipCount; }
    bool GetChip(u32 i, i16& chipId, u16& chipNumber) const;
    // The chip number the list gives `chipId`; false when it is not listed.
    bool FindChip(i16 chipId, u16& chipNumber) const;
    // The chip code of a chip number: the pack id in the high half.
    u32 ChipCode(u16 chipNumber) const { return static_cast<u32>(static_cast<u16>(packId)) << 16 | chipNumber; }

    // `count` sprite entries from row `row` of table `table` of the chip's table set; false
    // when the tables do not hold them. A negative table number uses table 0.
    bool GetSprites(i16 chipId, int table, int row, int count, PartsSprite* out) const;

private:
    const u8* data = nullptr;
    u64 size = 0;
    u16 windowCount = 0;
    i16 packId = 0;
    u32 spriteTables = 0;
    u32 chipList = 0;
    u32 chipCount = 0;
};

// Record `sub` (8 bytes) of entry `id & 0xFF` in group `id >> 8` of a block's chip tables, the
// entry's records starting at its `index`-th offset (0 for a negative index); false for a block
// not loaded, an id of 0, a negative sub or an empty group. The draw objects take their sprite
// rectangles through it.
bool GetChipRecord(const PartsData& resource, i32 id, int index, int sub, PartsSprite& out);
// `count` records from `sub` on, all or none.
bool GetChipRecords(const PartsData& resource, i32 id, int index, int sub, int count, PartsSprite* out);

// Little-endian field reads of a draw record (records may sit at any address).
u8 RecordU8(const u8* record, u32 at);
i8 RecordS8(const u8* record, u32 at);
u16 RecordU16(const u8* record, u32 at);
i16 RecordS16(const u8* record, u32 at);
u32 RecordU32(const u8* record, u32 at);

// The shared all-zero draw record of pane objects and missing records.
const u8* ZeroPartsRecord();

} // namespace Kivo::Framework
