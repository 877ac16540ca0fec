#pragma once
// Builds the encyclopedia's two data files: a header of u32 offsets (0x20C bytes for the main
// file 700/0, 0x28 for the text file 700/1), each naming a sub-table or a block of condition
// code placed after it on a 16-byte boundary. Unset words are 0 (no table).
#include <map>
#include <string>
#include <vector>

#include "writers/GameDataWriter.h"

namespace kivo::tools {

namespace encyclopedia_words {
// Main file.
constexpr u32 Labels = 0x08, Groups = 0x0c, Chart = 0x10, Records = 0x14;
constexpr u32 Texts6 = 0x18, Texts7 = 0x20, Texts8 = 0x1c;
constexpr u32 Entries6 = 0x24, Entries7 = 0x2c, Entries8 = 0x28, Entries2 = 0x30;
constexpr u32 CharacterConditions = 0x34;
// The story chart: its block, and the condition code of its rows (list 0).
constexpr u32 ChartBlock = 0x84, ChartConditions = 0x3c;
// The condition code of list 2, 4, 6, 7 or 8.
constexpr u32 Conditions(int list) { return list == 2 ? 0x40 : list == 4 ? 0x44 : list == 6 ? 0x4c : list == 7 ? 0x50 : 0x54; }
// The pages' flag scripts (one keyed block).
constexpr u32 FlagScripts = 0x7c;
constexpr u32 MainHeaderBytes = 0x20C;
// Text file.
constexpr u32 ListTexts = 0x0c, Texts2 = 0x10, Texts4 = 0x14, Entries4 = 0x20;
// The movie articles (text kind 1): their entries and texts.
constexpr u32 Entries1 = 0x1c, Texts1 = 0x08;
constexpr u32 TextHeaderBytes = 0x28;
} // namespace encyclopedia_words

constexpr u32 kEncyclopediaRecordStride = 56;
constexpr u32 kEncyclopediaEntryStride = 18;
constexpr u32 kEncyclopediaTextStride = 48;
constexpr u32 kEncyclopediaGroupStride = 24;

class EncyclopediaFileWriter {
public:
    explicit EncyclopediaFileWriter(u32 headerBytes) : headerBytes_(headerBytes) {}
    SubTableWriter& table(u32 word, u32 stride);
    void setBlock(u32 word, Bytes bytes) { blocks_[word] = std::move(bytes); }
    Bytes build() const;

private:
    u32 headerBytes_;
    std::map<u32, SubTableWriter> tables_;
    std::map<u32, Bytes> blocks_;
};

// The story chart's block: a 16-byte head (node and region counts at 4 and 6), the regions
// (32 bytes: label word, head node at 20) and the nodes (64 bytes: entry, kind, region, x, y,
// eight link words at 32, four direction targets at 48; 0xFFFF is none).
struct EncyclopediaChartRegion {
    u32 label = 0;
    i32 head = -1;
};
struct EncyclopediaChartNode {
    u16 entry = 0xFFFF;
    u16 kind = 1;
    i16 region = 0;
    float x = 0.0f, y = 0.0f;
    std::vector<u16> links; // at most eight
    u16 directions[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}; // up, right, down, left
};
Bytes encyclopediaChartBlock(const std::vector<EncyclopediaChartRegion>& regions, const std::vector<EncyclopediaChartNode>& nodes);

// The condition code of a list: an indexed block whose entry 15 holds one case per entry row,
// in row order, each the listing of its condition ("CompareVariable 2 >= 1"). Empty on a listing
// error, with the reason.
Bytes encyclopediaConditions(const std::vector<std::string>& rows, std::string* error);

// The flag scripts the pages run as they show an entry: one keyed block, the script of text
// kind `kind` for `key` (an entry id, a character's list position, a song's row) under key
// kind * 512 + key, each the listing of its sequence ("SetVariable 2087 1"). Empty on a listing
// error or a key out of range, with the reason.
struct EncyclopediaFlagScript {
    int kind = 0;
    int key = 0;
    std::string listing;
};
Bytes encyclopediaFlagScripts(const std::vector<EncyclopediaFlagScript>& scripts, std::string* error);

} // namespace kivo::tools
