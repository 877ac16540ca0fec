#include "kivo/application/battle/ActionHeaderRecord.h"

#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::storeLE16;
using ks::util::storeLE32;

void WriteActionHeaderRecord(const ActionHeaderRecord& r, u8 out[ActionHeaderRecord::StreamSize]) {
    out[0] = r.header[0];
    out[1] = r.header[1];
    out[2] = r.header[2];
    out[3] = r.count;
    u8* p = out + 4;
    for (const ActionHeaderEntry& e : r.entries) {
        p[0] = e.type;
        p[1] = e.flag != 0 ? 1 : 0;
        storeLE16(p + 2, static_cast<u16>(e.value));
        storeLE16(p + 4, static_cast<u16>(e.x));
        storeLE16(p + 6, static_cast<u16>(e.y));
        p += 8;
    }
    for (i32 v : r.values) {
        storeLE32(p, static_cast<u32>(v));
        p += 4;
    }
}

bool ReadActionHeaderRecord(const u8* data, u64 size, ActionHeaderRecord& out) {
    if (data == nullptr || size < ActionHeaderRecord::StreamSize) return false;
    if (data[3] > ActionHeaderRecord::MaxEntries) return false;
    ActionHeaderRecord r;
    r.header[0] = data[0];
    r.header[1] = data[1];
    r.header[2] = data[2];
    r.count = data[3];
    const u8* p = data + 4;
    for (ActionHeaderEntry& e : r.entries) {
        e.type = p[0];
        e.flag = p[1] != 0 ? 1 : 0;
        e.value = static_cast<i16>(loadLE16(p + 2));
        e.x = static_cast<i16>(loadLE16(p + 4));
        e.y = static_cast<i16>(loadLE16(p + 6));
        p += 8;
    }
    for (i32& v : r.values) {
        v = static_cast<i32>(loadLE32(p));
        p += 4;
    }
    out = r;
    return true;
}

bool ActionHeaderRecordsEqual(const ActionHeaderRecord& a, const ActionHeaderRecord& b, const u8* valueTypes) {
    for (u32 i = 0; i < 3; ++i)
        if (a.header[i] != b.header[i]) return false;
    if (a.count != b.count) return false;
    for (u32 i = 0; i < ActionHeaderRecord::MaxEntries; ++i) {
        const ActionHeaderEntry& x = a.entries[i];
        const ActionHeaderEntry& y = b.entries[i];
        if (x.type != y.type) return false;
        const bool withValues = valueTypes != nullptr && ((valueTypes[x.type >> 3] >> (x.type & 7)) & 1);
        if (withValues && (x.value != y.value || x.x != y.x || x.y != y.y)) return false;
    }
    return true;
}

} // namespace Kivo::Application
