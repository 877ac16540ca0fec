#pragma once
// Builds menu parts-data blocks: window records with their draw records, the "TEX0" chip list
// and the "CHIP" sprite tables. The text form, one item a line ('#' starts a comment):
//   pack id=7
//   chip id=1 number=3
//   sprite chip=1 table=0 u=0 v=0 w=8 h=8 palette=0      (appended to that table)
//   window index=0 x=0 y=0 w=200 h=100 priority=0 flags=1
//   group|image|text|list|number|gauge id= index= depth= visible= z= x= y= w= h= <tail fields>
// A draw record belongs to the window above it; its tail fields are named per kind
// (partsRecordFields). Values may be decimal or 0x hexadecimal.
#include <map>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct PartsRecordField {
    const char* name;
    u32 offset;
    u32 width; // 1, 2 or 4 bytes
};

// The tail fields of a record kind (1-6); empty for another kind.
std::vector<PartsRecordField> partsRecordFields(u8 kind);
// Record bytes of a kind (1-6), 0 for another.
u32 partsRecordLength(u8 kind);

struct PartsRecordDesc {
    u8 kind = 1;
    i16 id = 0;
    u8 index = 0;
    u8 depth = 0;
    u8 flags = 1;
    i8 z = 0;
    i16 x = 0, y = 0, w = 0, h = 0;
    std::map<std::string, i64> fields; // tail fields by name
};

struct PartsWindowDesc {
    int index = 0;
    i16 x = 0, y = 0, w = 0, h = 0;
    i8 priority = 0;
    u32 flags = 1;
    std::vector<PartsRecordDesc> records;
};

struct PartsSpriteDesc {
    u16 u = 0, v = 0, w = 0, h = 0;
    u8 palette = 0;
};

struct PartsDataDesc {
    i16 packId = 0;
    std::vector<std::pair<i16, u16>> chips;                             // chip id, chip number
    std::map<i16, std::map<int, std::vector<PartsSpriteDesc>>> sprites; // chip id -> table -> rows
    std::vector<PartsWindowDesc> windows;
};

bool parsePartsDataText(const std::string& text, PartsDataDesc& out, std::string& error);
// The block; window offsets count from its start, the sprite-table offsets from their section.
Bytes partsDataBlock(const PartsDataDesc& desc);

} // namespace kivo::tools
