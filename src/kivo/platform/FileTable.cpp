#include "kivo/platform/FileTable.h"

namespace Kivo::Platform {

namespace {

u16 LoadU16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}

u32 LoadU32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

} // namespace

bool ParseFileTableHeader(const u8* bytes, u64 size, FileTableHeader* out, std::string* why) {
    if (bytes == nullptr || size < FileTableHeader::Size)
        return Fail(why, "shorter than its " + std::to_string(FileTableHeader::Size) + "-byte header");
    FileTableHeader h;
    h.hashCount = LoadU16(bytes + 0x02);
    h.entryCount = LoadU16(bytes + 0x04);
    h.dataOffset = LoadU32(bytes + 0x08);
    h.stringOffset = LoadU32(bytes + 0x0C);
    const u64 entriesStart = FileTableHeader::Size + u64(FileTableHeader::HashRecordSize) * h.hashCount;
    const u64 rangesStart = entriesStart + u64(FileTableHeader::EntrySize) * h.entryCount;
    if (rangesStart > size)
        return Fail(why, std::to_string(h.hashCount) + " hash records and " + std::to_string(h.entryCount) +
                             " entries do not fit in " + std::to_string(size) + " bytes");
    if (h.dataOffset > size) return Fail(why, "element records start past the end of the file");
    if (h.stringOffset > size) return Fail(why, "string pool starts past the end of the file");
    for (u32 i = 0; i < h.entryCount; ++i) {
        const u8* e = bytes + entriesStart + u64(FileTableHeader::EntrySize) * i;
        const u16 rangeCount = LoadU16(e + 10);
        const u16 nameCount = LoadU16(e + 12);
        const u16 firstName = LoadU16(e + 14);
        const u32 rangeOffset = LoadU32(e + 16);
        if (rangesStart + rangeOffset + u64(FileTableHeader::RangeRecordSize) * rangeCount > size)
            return Fail(why, "entry " + std::to_string(i) + " has range records past the end of the file");
        if (u32(firstName) + nameCount > h.hashCount)
            return Fail(why, "entry " + std::to_string(i) + " names hash records past the hash list");
    }
    if (out != nullptr) *out = h;
    return true;
}

} // namespace Kivo::Platform
