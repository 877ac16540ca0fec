#include "writers/GameDataWriter.h"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace kivo::tools {

namespace {
void pad(Bytes& out, u64 alignment) {
    while (out.size() % alignment)
        out.push_back(0);
}
} // namespace

void SubTableWriter::ensureRows(u32 n) {
    if (rows_.size() < n) rows_.resize(n);
}

Bytes& SubTableWriter::rowBytes(u32 row, u32 end) {
    ensureRows(row + 1);
    Bytes& r = rows_[row];
    const u32 want = end > stride_ ? end : stride_;
    if (r.size() < want) r.resize(want, 0);
    return r;
}

void SubTableWriter::setU8(u32 row, u32 at, u8 v) {
    rowBytes(row, at + 1)[at] = v;
}
void SubTableWriter::setU16(u32 row, u32 at, u16 v) {
    putU16(rowBytes(row, at + 2), at, v);
}
void SubTableWriter::setU32(u32 row, u32 at, u32 v) {
    putU32(rowBytes(row, at + 4), at, v);
}
void SubTableWriter::setU64(u32 row, u32 at, u64 v) {
    putU64(rowBytes(row, at + 8), at, v);
}
void SubTableWriter::setF32(u32 row, u32 at, f32 v) {
    putF32(rowBytes(row, at + 4), at, v);
}
void SubTableWriter::setBytes(u32 row, u32 at, const Bytes& bytes) {
    Bytes& r = rowBytes(row, at + static_cast<u32>(bytes.size()));
    if (!bytes.empty()) std::memcpy(r.data() + at, bytes.data(), bytes.size());
}

void SubTableWriter::setLabel(u32 row, u32 at, std::string_view label) {
    rowBytes(row, at + 8);
    labels_.emplace_back(static_cast<u64>(row) * stride_ + at, std::string(label));
}

Bytes SubTableWriter::build() const {
    Bytes out(16, 0);
    putU32(out, 0, word0_);
    putU32(out, 4, static_cast<u32>(count_ ? *count_ : static_cast<i32>(rows_.size())));
    putU32(out, 8, 16);
    putU32(out, 12, stride_);
    for (const Bytes& r : rows_) {
        Bytes row = r;
        row.resize(stride_, 0); // a row never spills into the next one
        appendBytes(out, row);
    }
    for (const auto& [where, text] : labels_) {
        const u64 at = out.size();
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        putU64(out, 16 + where, at);
    }
    pad(out, 16);
    return out;
}

Bytes offsetBlock(const std::vector<Bytes>& entries) {
    Bytes out(8 + 4 * entries.size(), 0);
    putU32(out, 4, static_cast<u32>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        pad(out, 16);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, entries[i]);
    }
    return out;
}

Bytes ashBlock(const Bytes& raw) {
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(8 + packed, 0);
    std::memcpy(out.data(), "ash", 4);
    putU32(out, 4, static_cast<u32>(raw.size()));
    if (compress2(out.data() + 8, &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("ash block: zlib refused the bytes");
    out.resize(8 + packed);
    return out;
}

Bytes overlayRecordTable(const std::vector<OverlayRecord>& records) {
    SubTableWriter t(kOverlayRecordStride);
    t.ensureRows(static_cast<u32>(records.size()));
    if (records.empty()) t.setCount(0);
    for (u32 r = 0; r < records.size(); ++r) {
        t.setI32(r, 0, records[r].number);
        for (u32 half = 0; half < 2; ++half)
            for (u32 g = 0; g < 16; ++g) {
                // A group's fields run past its 8 bytes into the next one's: layer at +10.
                const u32 at = 128 * half + 8 * g;
                const OverlayPlace& p = records[r].places[half][g];
                t.setI16(r, at + 4, p.x);
                t.setI16(r, at + 6, p.y);
                t.setI16(r, at + 10, p.layer);
            }
    }
    return t.build();
}

SubTableWriter& GameDataWriter::table(u32 word, u32 stride) {
    auto it = tables_.find(word);
    if (it == tables_.end()) it = tables_.emplace(word, SubTableWriter(stride)).first;
    return it->second;
}

Bytes GameDataWriter::build() const {
    Bytes out(kHeaderWords * 4, 0);
    pad(out, 16);
    auto place = [&](const Bytes& block) {
        pad(out, 16);
        const u32 at = static_cast<u32>(out.size());
        appendBytes(out, block);
        return at;
    };

    // The shared empty table: one zero row that every index reaches.
    Bytes empty(16 + 256, 0);
    putU32(empty, 4, 1);
    putU32(empty, 8, 16);
    putU32(empty, 12, 0);
    const u32 emptyTableAt = place(empty);
    const u32 emptyBlockAt = place(offsetBlock({}));

    for (u32 w = 0; w < kHeaderWords; ++w) {
        u32 at = 0;
        if (auto b = blocks_.find(w); b != blocks_.end())
            at = place(b->second);
        else if (auto t = tables_.find(w); t != tables_.end())
            at = place(t->second.build());
        else if (w == 0 || w == 1 || w == 31 || w == 32)
            at = 0;
        else if ((w >= 2 && w <= 12) || w == 77)
            at = emptyBlockAt;
        else
            at = emptyTableAt;
        putU32(out, 4 * w, at);
    }
    return out;
}

namespace ai_rows {

void setParamWord(GameDataWriter& w, u32 row, u32 at, i16 value) {
    w.table(paramWord, paramStride).setI16(row, at, value);
}

void setParamRoute(GameDataWriter& w, u32 row, i16 routeId) {
    w.table(paramWord, paramStride).setI16(row, 94, routeId);
}

void setParamRetryMode(GameDataWriter& w, u32 row, i8 mode) {
    w.table(paramWord, paramStride).setI8(row, 96, mode);
}

void setTacticRow(GameDataWriter& w, u32 row, const TacticRow& t) {
    SubTableWriter& table = w.table(tacticWord, tacticStride);
    table.setU8(row, 0, t.last);
    table.setU8(row, 1, t.placement);
    table.setU8(row, 2, t.category);
    for (u32 k = 0; k < 4; ++k) {
        const u32 at = 4 + 6 * k;
        table.setU8(row, at, t.conditions[k].type);
        table.setI16(row, at + 2, t.conditions[k].p);
        table.setI16(row, at + 4, t.conditions[k].q);
    }
}

u32 writeRoute(GameDataWriter& w, u32 firstRow, const std::vector<std::pair<i8, i8>>& points) {
    SubTableWriter& table = w.table(routeWord, routeStride);
    u32 row = firstRow;
    for (const auto& [x, y] : points) {
        table.setI8(row, 0, x);
        table.setI8(row++, 1, y);
    }
    table.setI8(row, 0, -1);
    table.setI8(row++, 1, -1);
    return row;
}

u32 writeRuleSet(GameDataWriter& w, u32 set, u32 firstRule, const std::vector<BehaviourRule>& rules) {
    w.table(ruleSetWord, ruleSetStride).setI32(set, 0, static_cast<i32>(firstRule));
    SubTableWriter& table = w.table(ruleWord, ruleStride);
    u32 row = firstRule;
    auto condition = [&](u32 at, const std::optional<BehaviourCondition>& c) {
        table.setU16(row, at, c ? 1 : 0);
        if (!c) return;
        table.setI16(row, at + 2, c->side);
        table.setI16(row, at + 4, c->code);
        table.setI16(row, at + 6, c->p);
        table.setI16(row, at + 8, c->q);
    };
    for (const BehaviourRule& r : rules) {
        table.ensureRows(row + 1);
        table.setU16(row, 0, r.group);
        table.setU8(row, 2, r.last);
        table.setU8(row, 3, r.combine);
        table.setU16(row, 4, r.kind);
        table.setU16(row, 6, r.type);
        table.setU16(row, 8, r.arg);
        table.setI16(row, 10, r.value);
        table.setU16(row, 12, r.targetKind);
        table.setU16(row, 14, r.filterCode);
        table.setI16(row, 16, r.filterValue);
        condition(18, r.a);
        condition(28, r.b);
        ++row;
    }
    return row;
}

} // namespace ai_rows

} // namespace kivo::tools
