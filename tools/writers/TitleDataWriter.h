#pragma once
// Writes the title data file: a header of u32 offsets, the character-creation question table
// (word 8), the unit-template table (word 28) and five sound bank images (words 32-48).
//   table: +0 u32 row count, +4 u32 last index (question table) or row count (templates),
//          +8 i32 offset of row 0 from the table, +12 i32 row stride; the rows follow.
#include <array>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct TitleDataSpec {
    static constexpr u32 MinQuestionStride = 57;
    // Rows shorter than the stride are padded with zeros.
    std::vector<Bytes> questionRows;
    u32 questionStride = MinQuestionStride;
    std::vector<Bytes> templateRows;
    u32 templateStride = 64;
    // Empty banks leave their header word 0.
    std::array<Bytes, 5> banks;
};

constexpr u32 TitleDataHeaderSize = 64;

Bytes WriteTitleData(const TitleDataSpec& spec);

} // namespace kivo::tools
