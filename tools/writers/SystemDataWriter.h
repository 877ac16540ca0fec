#pragma once
// Builds system data (resource 300, index 0): a 56-byte header of u32 offsets (words 2-13)
// locating its sections: the conditional-value table (word 2), the condition list (word 3),
// section 5 (word 7), the overlay size (word 9), the text alias table (word 11) and the
// button-icon lists (words 12 and 13), and the achievement table (word 18; words 14-17 are 0).
// Every word 2-13 names a section; those not filled (word 4 among them: the variable descriptor
// tables are common event data, VariableTableWriter.h) are empty tables.
#include <string>
#include <string_view>
#include <vector>

#include "writers/GameDataWriter.h"
#include "writers/VariableTableWriter.h"

namespace kivo::tools {

class SystemDataWriter {
public:
    static constexpr u32 kHeaderSize = 76;

    SystemDataWriter();

    // Byte 28 of row id of the conditional-value table.
    void setConditionalCode(u32 id, i8 code);
    // Appends a condition row {i16 id, i16 variable row, i16 threshold, i8 result, 1 byte}.
    void addCondition(i16 id, i16 variableRow, i16 threshold, i8 result);
    // Appends an alias row: the label to replace and its replacements for variants 1-3.
    void addAlias(std::string_view label, std::string_view variant1, std::string_view variant2,
                  std::string_view variant3);

    // Row 1 of the section at word 9: the screenshot overlay's width and height.
    void setOverlaySize(u32 width, u32 height);
    // A section 5 row: two texts addressed from the section plus its word at +12.
    void addSection5Row(std::string_view first, std::string_view second);
    // A row of the icon-code list (word 12): u16 code, u16 value, two bytes.
    void addIconCode(u16 code, u16 value, u8 a, u8 b);
    // Row `row` of the glyph-code list (word 13): u32 code, kind byte at +4.
    void setGlyphCode(u32 row, u32 code, u8 kind);

    // Row `movie` of the movie sound-cue table (word 10): the cue with the voice setting off,
    // then on (0: no cue).
    void setMovieSoundCue(u32 movie, i32 voiceOff, i32 voiceOn);

    // Appends an achievement row: its membership in the eight achievement groups (bytes 4-11)
    // and the variable row that marks it achieved (i32 at 12).
    void addAchievement(const u8 (&members)[8], i32 flagRow);

    SubTableWriter& conditionalValues() { return codes_; }
    // The world map's overview (words 4-6): an area row {u16 key, u8 marker id, u16 shown
    // variable @10, u16 state variable @12, u8 shop @15}; a route row from row 1 {u8 marker @1,
    // u8 marker @2, u16 open variable @4}; a navigation row {u8 from (0: the row above's), u8
    // to, u8 0, u8 direction key, u8 route mark}.
    void addOverviewArea(u16 key, u8 marker, u16 shownVariable, u16 stateVariable, u8 shop);
    void addOverviewRoute(u8 a, u8 b, u16 openVariable);
    void addNavigationRow(u8 from, u8 to, u8 direction, bool needsRoute);

    Bytes build() const;

private:
    SubTableWriter codes_{32};
    SubTableWriter conditions_{8};
    SubTableWriter aliases_{32};
    SubTableWriter overlay_{8};
    SubTableWriter iconCodes_{8};
    SubTableWriter achievements_{16};
    u32 achievementRows_ = 0;
    SubTableWriter glyphCodes_{8};
    SubTableWriter movieCues_{8};
    SubTableWriter overviewAreas_{16};
    SubTableWriter overviewRoutes_{8};
    SubTableWriter navigation_{5};
    u32 areaRows_ = 0, routeRows_ = 1, navigationRows_ = 1;
    std::vector<std::pair<std::string, std::string>> section5_;
    u32 conditionRows_ = 0;
    u32 aliasRows_ = 0;
    u32 iconRows_ = 0;
};

// A keyed pack: {u32 0, i32 count n, u32 offset[n + 1], u32 id[n]}, entries on 16-byte
// boundaries, entry i's id ids[i].
Bytes keyedPack(const std::vector<std::pair<u32, Bytes>>& entries);

} // namespace kivo::tools
