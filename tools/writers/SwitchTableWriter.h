#pragma once
// Switch tables: a 16-byte header {u32 0, u32 row count, u32 offset of row 0 (16), u32 row
// stride (20)}, then the rows. Fields are set by name; unnamed fields are 0.
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class SwitchTableWriter {
public:
    static constexpr u32 RowSize = 20;
    // Starts a new row.
    void addRow();
    // False when the name is no field or the value does not fit it.
    bool set(std::string_view field, i64 value);
    u32 count() const { return static_cast<u32>(rows_.size()); }
    Bytes build() const;

private:
    std::vector<Bytes> rows_;
};

} // namespace kivo::tools
