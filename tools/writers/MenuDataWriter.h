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

// A named-entry (command) table row: menu text ids of the name and the second texts (0 none),
// the icon-table row.
struct MenuCommandRowDesc {
    u16 nameTextId = 0;
    u16 iconRow = 0;
    u16 secondTextId = 0;
    u16 pointerTextId = 0;
};

// The (menu name, entry name) pair that menus find a named-entry row by.
struct MenuEntryName {
    std::string menu;
    std::string entry;
};

// A system-dialogue voice row (word 29): {kind + 1, number, cue, cue with the voice option}.
struct MenuVoiceRowDesc {
    u8 kind = 0;
    u8 number = 0;
    u16 cue = 0;
    u16 voiceCue = 0;
};

struct MenuIconRowDesc {
    u16 icon = 0;
    bool square = false;
};

// A step notice row (word 25): the notice id, the four step ids (A-C, then D) it is given at
// and the four variables (0 none) that must be set for it.
struct MenuStepNoticeDesc {
    u16 notice = 0;
    i32 steps[4] = {};
    u16 variables[4] = {};
};

// A notice table row (word 84), one per notice kind: frames shown, the condition (2: a
// world-map notice), the number in "notice_icon_%04d_00" and two menu text ids.
struct MenuNoticeRowDesc {
    i32 displayFrames = 0;
    u8 condition = 0;
    i32 icon = 0;
    i32 textId = 0;
    i32 textId2 = 0;
};

// The select help's tables: per explanation row its kind and (kind 0) menu text id; per kind
// and target id a menu text id; the text shown while nothing is chosen.
struct MenuSelectHelpKindDesc {
    i32 kind = 0;
    i32 textId = -1;
};
struct MenuSelectHelpTextDesc {
    i32 kind = 0;
    i32 id = 0;
    i32 textId = 0;
};

class MenuDataWriter {
public:
    static constexpr u32 kHeaderWords = 92;
    static constexpr u32 kListParamWord = 86;
    static constexpr u32 kCommandTableWord = 22;
    static constexpr u32 kIconTableWord = 23;
    static constexpr u32 kMonthTableWord = 24;
    static constexpr u32 kStepNoticeWord = 25;
    static constexpr u32 kVoiceTableWord = 29;
    static constexpr u32 kVoiceRemapWord = 30;
    static constexpr u32 kDayTableWord = 35;
    static constexpr u32 kColourTableWord = 36;
    static constexpr u32 kColourSetWord = 38; // a u32 colour code a row: four colour-table rows
    static constexpr u32 kOrganizeEffectWord = 37;
    static constexpr u32 kConstantsWord = 40;
    static constexpr u32 kConfirmLabelWord = 47;
    static constexpr u32 kNoticeTableWord = 84;
    static constexpr u32 kSelectHelpDefaultWord = 85;
    static constexpr u32 kSelectHelpKindWord = 87;
    static constexpr u32 kSelectHelpTextWord = 88;
    static constexpr u32 kPointerShapeWord = 91;
    static constexpr u32 kShopStockWord = 28;
    static constexpr u32 kShopLimitedWord = 31;

    SubTableWriter& table(u32 word, u32 stride = 16);
    // The list-parameter table: rows {package label +0, pane label +8, i32 +16, i32 +20}.
    void setListParams(const std::vector<MenuListParamDesc>& rows);
    // The named-entry table (24-byte rows: four u16, the menu name label +8, the entry name
    // label +16) and the icon table (4-byte rows {u16 icon, u8 square}).
    void setCommandTable(const std::vector<MenuCommandRowDesc>& rows, const std::vector<MenuEntryName>& names = {});
    void setIconTable(const std::vector<MenuIconRowDesc>& rows);
    // The step notice table: 44-byte rows {u16 notice +16, i32 step ids +20..+32, u16
    // variables +36..+42}.
    void setStepNotices(const std::vector<MenuStepNoticeDesc>& rows);
    // The notice table: 20-byte rows {i32 frames, u8 condition +4, i32 icon +8, i32 text +12,
    // i32 second text +16}, row = notice kind.
    void setNoticeTable(const std::vector<MenuNoticeRowDesc>& rows);
    // The select-help tables: word 87 rows {i32 kind, i32 menu text id} by explanation row,
    // word 88 rows {i32 kind, i32 id, i32 menu text id}, word 85 one row {i32 default text}.
    void setSelectHelp(const std::vector<MenuSelectHelpKindDesc>& kinds,
                       const std::vector<MenuSelectHelpTextDesc>& texts, i32 defaultText);
    // The month-length table: row m - 1 (4-byte rows), first byte the days of month m.
    void setMonthTable(const std::vector<u8>& days);
    // The voice tables: word 29 rows, word 30 rows {number, replacement}.
    void setVoiceTables(const std::vector<MenuVoiceRowDesc>& voices, const std::vector<std::pair<u8, u8>>& remap);
    // The day table: byte +1 of row d for day d (2-byte rows).
    void setDayTable(const std::vector<u8>& values);
    // The pointer-shape table (word 91): 2-byte rows {shape + 1, 0 for none; secondary mark}.
    void setPointerShapeTable(const std::vector<std::pair<u8, u8>>& rows);
    // Row `row` of the constants section (word 40): its first u32 (a value or an RGBA colour,
    // red in the low byte).
    void setConstant(u32 row, u32 value);
    // Any bytes at a word (damaged sections for tests).
    void setBlock(u32 word, Bytes bytes) { blocks_[word] = std::move(bytes); }

    Bytes build() const;

private:
    std::map<u32, SubTableWriter> tables_;
    std::map<u32, Bytes> blocks_;
};

} // namespace kivo::tools
