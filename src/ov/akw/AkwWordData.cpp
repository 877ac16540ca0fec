#include "ov/akw/AkwWordData.h"

namespace Ov::AKW {

namespace {

// Walks one character table {u16 count, entries {u16 character, u16 n, n x u16}}.
bool SkipCharTable(const u8* data, std::size_t length, std::size_t& at) {
    if (length - at < 2) return false;
    const u16 count = loadLE16(data + at);
    at += 2;
    for (u16 i = 0; i < count; ++i) {
        if (length - at < 4) return false;
        const u16 n = loadLE16(data + at + 2);
        at += 4;
        if ((length - at) / 2 < n) return false;
        at += 2u * n;
    }
    return true;
}

} // namespace

bool ParseAkwBlock(const u8* data, std::size_t length, AkwBlockLayout& layout) {
    if (data == nullptr || length < AkwHeaderSize) return false;
    if (loadLE32(data) != AkwPlainMarker) return false;
    AkwBlockLayout l;
    l.wordCount = loadLE16(data + 4);
    l.ignorableCountA = loadLE16(data + 6);
    l.ignorableCountB = loadLE16(data + 8);
    l.mappingCount = loadLE16(data + 10);

    std::size_t at = AkwHeaderSize;
    l.recordsOffset = at;
    if ((length - at) / AkwWordRecordSize < l.wordCount) return false;
    at += AkwWordRecordSize * l.wordCount;

    l.wordsOffset = at;
    for (u16 i = 0; i < l.wordCount; ++i) {
        const u8* record = data + l.recordsOffset + AkwWordRecordSize * i;
        if (record[3] >= AkwMatchKindCount) return false;
        const u8 bytes = record[1];
        if (length - at < bytes) return false;
        at += bytes;
    }
    if (at & 1) {
        if (length - at < 1) return false;
        ++at;
    }

    l.firstTableOffset = at;
    if (!SkipCharTable(data, length, at)) return false;
    l.secondTableOffset = at;
    if (!SkipCharTable(data, length, at)) return false;

    l.ignorableOffsetA = at;
    if ((length - at) / 2 < l.ignorableCountA) return false;
    at += 2u * l.ignorableCountA;
    l.ignorableOffsetB = at;
    if ((length - at) / 2 < l.ignorableCountB) return false;
    at += 2u * l.ignorableCountB;

    l.mappingsOffset = at;
    for (u16 i = 0; i < l.mappingCount; ++i) {
        if (length - at < 6) return false;
        const u16 n = loadLE16(data + at);
        at += 6;
        if ((length - at) / 4 < n) return false;
        at += 4u * n;
    }
    l.endOffset = at;
    layout = l;
    return true;
}

} // namespace Ov::AKW
