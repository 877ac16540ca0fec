#pragma once
// Fixed-size records whose fields the content script sets by name.
#include <span>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct NamedField {
    const char* name;
    u32 offset;
    u32 width; // 1 or 2
    bool isSigned;
};

// Stores `value` into the named field of `record`. False when the name is no field or the
// value does not fit it; the record is left as it was then.
inline bool setNamedField(Bytes& record, std::span<const NamedField> fields, std::string_view field,
                          i64 value) {
    for (const NamedField& f : fields) {
        if (field != f.name) continue;
        const i64 lo = f.isSigned ? -(i64(1) << (8 * f.width - 1)) : 0;
        const i64 hi = f.isSigned ? (i64(1) << (8 * f.width - 1)) - 1 : (i64(1) << (8 * f.width)) - 1;
        if (value < lo || value > hi) return false;
        if (f.width == 1)
            record[f.offset] = static_cast<u8>(value);
        else
            putU16(record, f.offset, static_cast<u16>(value));
        return true;
    }
    return false;
}

} // namespace kivo::tools
