#pragma once
// Builds the 56-byte stream form of the battle's action-header record: four header bytes (the
// fourth the entry count), four entries {u8 type, u8 flag, i16 value, i16 x, i16 y}, five i32.
#include "writers/ArcBytes.h"

namespace kivo::tools {

struct ActionHeaderEntrySpec {
    u8 type = 0;
    u8 flag = 0;
    i16 value = 0;
    i16 x = 0;
    i16 y = 0;
};

class ActionHeaderWriter {
public:
    void setHeader(u8 a, u8 b, u8 c) { header_[0] = a, header_[1] = b, header_[2] = c; }
    // The stored count; normally the number of entries given.
    void setCount(u8 count) { count_ = count; }
    void setEntry(u32 i, const ActionHeaderEntrySpec& e) {
        if (i < 4) entries_[i] = e;
    }
    void setValue(u32 i, i32 v) {
        if (i < 5) values_[i] = v;
    }
    Bytes build() const;

private:
    u8 header_[3] = {};
    u8 count_ = 0;
    ActionHeaderEntrySpec entries_[4];
    i32 values_[5] = {};
};

} // namespace kivo::tools
