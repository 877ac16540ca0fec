#pragma once
// The game variables' descriptor tables: the main table (block 3 of the common event data,
// file 900/20) and the short space's table (block 4). Rows hold one u32 descriptor each.
#include <vector>

#include "writers/GameDataWriter.h"

namespace kivo::tools {

// Descriptors of game variables by kind.
u32 bitVariable(u32 byteIndex, u32 bit);      // kind 1
u32 nibbleVariable(u32 index, bool high);     // kind 2, byte 512 + index
u32 byteVariable(u32 index);                  // kind 3, byte 1024 + index
u32 wordVariable(u32 index);                  // kind 4, bytes 1152 + 2 index
constexpr u32 kClearMark = 1u << 29;

constexpr int kMainVariableBlock = 3;
constexpr int kShortVariableBlock = 4;

class VariableTableWriter {
public:
    VariableTableWriter();

    // Row `row` of the main table.
    void setVariable(u32 row, u32 descriptor);
    // Row `row` of the short space's table (kinds 1-3 over the short areas).
    void setShortVariable(u32 row, u32 descriptor);

    SubTableWriter& variables() { return main_; }
    Bytes mainTable() const { return main_.build(); }
    Bytes shortTable() const { return short_.build(); }
    // Puts both tables into their blocks of a common event pack's block list.
    void placeIn(std::vector<Bytes>& commonBlocks) const;
    // A common event pack that holds only the two tables.
    Bytes commonPack() const;

private:
    SubTableWriter main_{4};
    SubTableWriter short_{4};
};

} // namespace kivo::tools
