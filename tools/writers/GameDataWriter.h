#pragma once
// Builds the game's table files: sub-tables with the 16-byte header {u32 word, i32 row count,
// i32 row-0 offset, i32 stride} and their rows, labels stored after the rows as 64-bit offsets
// from the sub-table start; and the game-data file, a header of 94 u32 words each locating
// one block, every sub-table with a row 0.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class SubTableWriter {
public:
    explicit SubTableWriter(u32 stride = 16) : stride_(stride) { rows_.resize(1); }

    u32 stride() const { return stride_; }
    u32 rowCount() const { return static_cast<u32>(rows_.size()); }
    // Makes sure rows 0 to n - 1 exist.
    void ensureRows(u32 n);

    void setU8(u32 row, u32 at, u8 v);
    void setU16(u32 row, u32 at, u16 v);
    void setU32(u32 row, u32 at, u32 v);
    void setU64(u32 row, u32 at, u64 v);
    void setI8(u32 row, u32 at, i8 v) { setU8(row, at, static_cast<u8>(v)); }
    void setI16(u32 row, u32 at, i16 v) { setU16(row, at, static_cast<u16>(v)); }
    void setI32(u32 row, u32 at, i32 v) { setU32(row, at, static_cast<u32>(v)); }
    void setF32(u32 row, u32 at, f32 v);
    void setBytes(u32 row, u32 at, const Bytes& bytes);
    // A 64-bit offset field pointing at a NUL-terminated string stored after the rows.
    void setLabel(u32 row, u32 at, std::string_view label);

    // Stored row count (the real number of rows unless overridden) and the first word.
    void setCount(i32 count) { count_ = count; }
    void setWord0(u32 word) { word0_ = word; }

    Bytes build() const;

private:
    Bytes& rowBytes(u32 row, u32 end);

    u32 stride_;
    std::vector<Bytes> rows_;
    std::vector<std::pair<u64, std::string>> labels_; // byte offset in the row area, text
    std::optional<i32> count_;
    u32 word0_ = 0;
};

// A block of offsets: {u32 0, u32 count, count u32 offsets from the block start}, entries
// following the offsets on 16-byte boundaries.
Bytes offsetBlock(const std::vector<Bytes>& entries);

// An "ash" packed entry: "ash\0", the u32 unpacked size, then the bytes as one zlib stream.
Bytes ashBlock(const Bytes& raw);

// The weapon overlay's place in one frame of a record: offsets and layer value.
struct OverlayPlace {
    i16 x = 0;
    i16 y = 0;
    i16 layer = 0;
};
// An overlay record: its number (the graphic row's overlay record number, +12) and its places
// by frame group 0-15, for motions 0-1 and then for motions 2-3.
struct OverlayRecord {
    i32 number = 0;
    OverlayPlace places[2][16] = {};
};
constexpr u32 kOverlayRecordStride = 260;
// One entry of the overlay record block (word 77): a sub-table of records.
Bytes overlayRecordTable(const std::vector<OverlayRecord>& records);

class GameDataWriter {
public:
    static constexpr u32 kHeaderWords = 97;

    // The sub-table at header word `word`, created with the stride on first use.
    SubTableWriter& table(u32 word, u32 stride = 16);
    bool hasTable(u32 word) const { return tables_.count(word) != 0; }
    // Any block at a word as it stands (blocks of offsets, raw test data).
    void setBlock(u32 word, Bytes bytes) { blocks_[word] = std::move(bytes); }

    // Words without a table or block point at a shared sub-table whose every row is zero (its
    // one row 0 repeats, stride 0); words 2-12 and 77 at an empty block of offsets; words 0,
    // 1, 31 and 32 are 0.
    Bytes build() const;

private:
    std::map<u32, SubTableWriter> tables_;
    std::map<u32, Bytes> blocks_;
};

// The computer side's rows: AI parameter rows, tactic rows, route points, the behaviour
// rule-set index and the behaviour rules, at the header words the game reads them from.
namespace ai_rows {
constexpr u32 paramWord = 29;
constexpr u32 tacticWord = 45;
constexpr u32 routeWord = 60;
constexpr u32 ruleSetWord = 33;
constexpr u32 ruleWord = 34;
constexpr u32 paramStride = 98; // 88 copied weight bytes, the route id at 94, the retry mode at 96
constexpr u32 tacticStride = 28;
constexpr u32 routeStride = 2;
constexpr u32 ruleSetStride = 4;
constexpr u32 ruleStride = 38;

struct TacticCondition {
    u8 type = 255; // 255: empty, always holds
    i16 p = 0;
    i16 q = 0;
};
struct TacticRow {
    u8 last = 0;
    u8 placement = 0;
    u8 category = 0;
    TacticCondition conditions[4];
};
struct BehaviourCondition {
    i16 side = 0;
    i16 code = 0;
    i16 p = 0;
    i16 q = 0;
};
struct BehaviourRule {
    u16 group = 0;
    u8 last = 0;
    u8 combine = 0;
    u16 kind = 0;
    u16 type = 0;
    u16 arg = 0;
    i16 value = 0;
    u16 targetKind = 0;
    u16 filterCode = 0;
    i16 filterValue = 0;
    std::optional<BehaviourCondition> a;
    std::optional<BehaviourCondition> b;
};

// The 16-bit word at byte `at` (below 88) of AI parameter row `row`.
void setParamWord(GameDataWriter& w, u32 row, u32 at, i16 value);
void setParamRoute(GameDataWriter& w, u32 row, i16 routeId);
void setParamRetryMode(GameDataWriter& w, u32 row, i8 mode);
void setTacticRow(GameDataWriter& w, u32 row, const TacticRow& tactic);
// The route's points from `firstRow` on, then the end mark; answers the row after it.
u32 writeRoute(GameDataWriter& w, u32 firstRow, const std::vector<std::pair<i8, i8>>& points);
// Rule set `set` as `rules` from rule row `firstRule` on; answers the row after the last.
u32 writeRuleSet(GameDataWriter& w, u32 set, u32 firstRule, const std::vector<BehaviourRule>& rules);
} // namespace ai_rows

} // namespace kivo::tools
