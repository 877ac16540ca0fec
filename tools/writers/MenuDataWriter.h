#pragma once
// Builds the menu data file (file 500/10241): a header of u32 words, each the offset from the
// file start of one section (0: none), the sections being sub-tables as the game-data writer
// makes them. Only the sections given are written.
#include <map>
#include <string>
#include <vector>

#include "writers/GameDataWriter.h"

namespace kivo::tools {

struct MenuListParamDesc {
    std::string package;
    std::string pane;
    i32 values[2] = {};
};

// A command-table row: menu text ids of the name and the second texts (0 none), the icon-table row.
struct MenuCommandRowDesc {
    u16 nameTextId = 0;
    u16 iconRow = 0;
    u16 secondTextId = 0;
    u16 pointerTextId = 0;
};

struct MenuIconRowDesc {
    u16 icon = 0;
    bool square = false;
};

class MenuDataWriter {
public:
    static constexpr u32 kHeaderWords = 92;
    static constexpr u32 kListParamWord = 86;
    static constexpr u32 kCommandTableWord = 22;
    static constexpr u32 kIconTableWord = 23;
    static constexpr u32 kMonthTableWord = 24;

    SubTableWriter& table(u32 word, u32 stride = 16);
    // The list-parameter table: rows {package label +0, pane label +8, i32 +16, i32 +20}.
    void setListParams(const std::vector<MenuListParamDesc>& rows);
    // The command table (8-byte rows) and the icon table (4-byte rows {u16 icon, u8 square}).
    void setCommandTable(const std::vector<MenuCommandRowDesc>& rows);
    void setIconTable(const std::vector<MenuIconRowDesc>& rows);
    // The month-length table: row m - 1 (4-byte rows), first byte the days of month m.
    void setMonthTable(const std::vector<u8>& days);
    // Any bytes at a word (damaged sections for tests).
    void setBlock(u32 word, Bytes bytes) { blocks_[word] = std::move(bytes); }

    Bytes build() const;

private:
    std::map<u32, SubTableWriter> tables_;
    std::map<u32, Bytes> blocks_;
};

} // namespace kivo::tools
