#include "writers/SwitchTableWriter.h"

namespace kivo::tools {

namespace {

struct SwitchField {
    const char* name;
    u32 offset;
    u32 width; // 1 or 2
    bool isSigned;
};

constexpr SwitchField kFields[] = {
    {"map", 0, 2, false},       {"flag", 2, 2, false},           {"mirrorFlag", 4, 2, false},
    {"localMap", 6, 2, true},   {"localBit", 8, 2, false},       {"enabled", 14, 1, false},
    {"animStop", 16, 1, false}, {"animOnInstant", 17, 1, false}, {"animOff", 18, 1, false},
};

} // namespace

void SwitchTableWriter::addRow() {
    rows_.emplace_back(RowSize, 0);
}

bool SwitchTableWriter::set(std::string_view field, i64 value) {
    if (rows_.empty()) return false;
    for (const SwitchField& f : kFields) {
        if (field != f.name) continue;
        const i64 lo = f.isSigned ? -(i64(1) << (8 * f.width - 1)) : 0;
        const i64 hi = f.isSigned ? (i64(1) << (8 * f.width - 1)) - 1 : (i64(1) << (8 * f.width)) - 1;
        if (value < lo || value > hi) return false;
        Bytes& r = rows_.back();
        if (f.width == 1)
            r[f.offset] = static_cast<u8>(value);
        else
            putU16(r, f.offset, static_cast<u16>(value));
        return true;
    }
    return false;
}

Bytes SwitchTableWriter::build() const {
    Bytes out(16, 0);
    putU32(out, 4, static_cast<u32>(rows_.size()));
    putU32(out, 8, 16);
    putU32(out, 12, RowSize);
    for (const Bytes& r : rows_)
        appendBytes(out, r);
    return out;
}

} // namespace kivo::tools
