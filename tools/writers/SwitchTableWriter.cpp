#include "writers/SwitchTableWriter.h"

#include "writers/NamedFields.h"

namespace kivo::tools {

namespace {

constexpr NamedField kFields[] = {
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
    return setNamedField(rows_.back(), kFields, field, value);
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
