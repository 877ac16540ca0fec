#include "kivo/platform/FileTable.h"

#include <cstdio>
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "ov/memory/Memory.h"

namespace Kivo::Platform {

namespace {

constexpr const char* FileTableTag = "Kivo/Platform/Common/File/FileTable";

u16 LoadU16(const u8* p) {
    return ks::util::loadLE16(p);
}

u32 LoadU32(const u8* p) {
    return ks::util::loadLE32(p);
}

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

// Kind-0 elements carry their size in the pool right after the name's terminator.
i32 ElementFileSize(u32 kind, const u8* element, const char* name) {
    switch (kind) {
    case 0: {
        const u8* after = reinterpret_cast<const u8*>(name) + std::strlen(name) + 1;
        return static_cast<i32>(LoadU32(after));
    }
    case 2:
        return LoadU16(element + 2);
    case 3:
        return static_cast<i32>(LoadU32(element + 2));
    case 4:
        return LoadU16(element + 4);
    case 5:
        return static_cast<i32>(LoadU32(element + 4));
    default:
        return 0;
    }
}

// Kinds 2 and 3 keep their size over the upper half of the name reference, so their name
// reference is the lower half alone.
u32 NameReference(u32 kind, const u8* element) {
    return kind == 2 || kind == 3 ? LoadU16(element) : LoadU32(element);
}

} // namespace

u32 FileTableElementSize(u32 kind) {
    static const u32 sizes[8] = {4, 0, 4, 6, 6, 8, 0, 0};
    return sizes[kind & 7];
}

u32 FileTablePathHash(const char* path) {
    u32 h = 0x811C9DC5u;
    if (path == nullptr) return h;
    for (const char* c = path; *c != '\0'; ++c)
        h = (h * 0x01000193u) ^ static_cast<u32>(static_cast<i32>(static_cast<signed char>(*c)));
    return h;
}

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

bool ValidateFileTable(const u8* bytes, u64 size, FileTableHeader* out, std::string* why) {
    FileTableHeader h;
    if (!ParseFileTableHeader(bytes, size, &h, why)) return false;
    const u64 entriesStart = FileTableHeader::Size + u64(FileTableHeader::HashRecordSize) * h.hashCount;
    const u64 rangesStart = entriesStart + u64(FileTableHeader::EntrySize) * h.entryCount;
    for (u32 i = 0; i < h.entryCount; ++i) {
        const u8* e = bytes + entriesStart + u64(FileTableHeader::EntrySize) * i;
        const u16 rangeCount = LoadU16(e + 10);
        const u8* r = bytes + rangesStart + LoadU32(e + 16);
        for (u32 k = 0; k < rangeCount; ++k, r += FileTableHeader::RangeRecordSize) {
            const std::string where = "entry " + std::to_string(i) + " range " + std::to_string(k);
            const u16 count = LoadU16(r + 2);
            const u32 word = LoadU32(r + 4);
            const u32 kind = word >> 29;
            const u32 stride = FileTableElementSize(kind);
            // Kinds without a stride share one record for the whole range.
            const u64 records = count == 0 ? 0 : (stride == 0 ? 1 : count);
            const u64 recordBytes = stride < 4 ? 4 : stride;
            const u64 first = u64(h.dataOffset) + (word & 0x1FFFFFFFu);
            if (records != 0 && first + (records - 1) * stride + recordBytes > size)
                return Fail(why, where + " has element records past the end of the file");
            for (u64 n = 0; n < records; ++n) {
                const u8* element = bytes + first + n * stride;
                const u64 nameAt = u64(h.stringOffset) + u64(static_cast<u32>(NameReference(kind, element) * 8u));
                if (nameAt >= size) return Fail(why, where + " names a string past the end of the file");
                const void* end = std::memchr(bytes + nameAt, 0, size - nameAt);
                if (end == nullptr) return Fail(why, where + " names a string without its terminator");
                const u64 after = static_cast<u64>(static_cast<const u8*>(end) - bytes) + 1;
                if (kind == 0 && after + 4 > size) return Fail(why, where + " has a size past the end of the file");
            }
        }
    }
    if (out != nullptr) *out = h;
    return true;
}

void FileTable::Clear() {
    Ov::Memory::Free(buffer);
    *this = FileTable{};
}

bool FileTable::Adopt(u8* bytes, u64 bytesSize, bool clear, u16 tablePriority, std::string* why) {
    FileTableHeader h;
    if (!ValidateFileTable(bytes, bytesSize, &h, why)) {
        Ov::Memory::Free(bytes);
        flags = 0;
        return false;
    }
    Ov::Memory::Free(buffer);
    buffer = bytes;
    size = bytesSize;
    priority = static_cast<i16>(tablePriority);
    flags = static_cast<u16>(FlagLoaded | (clear ? FlagCleared : 0));
    hashCount = h.hashCount;
    entryCount = h.entryCount;
    hashes = buffer + FileTableHeader::Size;
    entries = buffer + FileTableHeader::Size + u64(FileTableHeader::HashRecordSize) * h.hashCount;
    ranges = entries + u64(FileTableHeader::EntrySize) * h.entryCount;
    data = buffer + h.dataOffset;
    strings = buffer + h.stringOffset;
    if (clear)
        for (i32 i = 0; i < entryCount; ++i)
            std::memset(entries + u64(FileTableHeader::EntrySize) * i + 4, 0, 4);
    return true;
}

bool FileTable::LoadFromMemory(const u8* bytes, u64 bytesSize, bool clear, u16 tablePriority, std::string* why) {
    u8* copy = static_cast<u8*>(
        Ov::Memory::Allocate(bytesSize != 0 ? bytesSize : 1, 16, Ov::Memory::MS_FILESYSTEM, FileTableTag, 281));
    if (copy == nullptr) {
        flags = 0;
        return Fail(why, "no memory for " + std::to_string(bytesSize) + " bytes");
    }
    if (bytesSize != 0) std::memcpy(copy, bytes, bytesSize);
    return Adopt(copy, bytesSize, clear, tablePriority, why);
}

const u8* FileTable::FindEntry(u16 fileId) const {
    for (i32 i = 0; i < entryCount; ++i) {
        const u8* e = entries + u64(FileTableHeader::EntrySize) * i;
        if (LoadU16(e) == fileId) return e;
    }
    return nullptr;
}

bool FileTable::Find(u16 fileId, u16 index, Element* out) const {
    if (!IsLoaded()) return false;
    const u8* e = FindEntry(fileId);
    if (e == nullptr || e[8] != 0) return false;
    const u16 rangeCount = LoadU16(e + 10);
    const u8* r = ranges + LoadU32(e + 16);
    for (u32 k = 0; k < rangeCount; ++k, r += FileTableHeader::RangeRecordSize) {
        const u16 first = LoadU16(r);
        const u16 count = LoadU16(r + 2);
        if (index < first || u32(index) >= u32(first) + count) continue;
        const u32 word = LoadU32(r + 4);
        const u32 kind = word >> 29;
        const u8* element = data + (word & 0x1FFFFFFFu) + u64(index - first) * FileTableElementSize(kind);
        const char* name = reinterpret_cast<const char*>(strings) + static_cast<u32>(NameReference(kind, element) * 8u);
        if (out != nullptr) {
            out->name = name;
            out->size = ElementFileSize(kind, element, name);
        }
        return true;
    }
    return false;
}

bool FileTable::FindHash(u32 hash, HashRecord* out) const {
    if (!IsLoaded()) return false;
    for (i32 i = 0; i < hashCount; ++i) {
        const u8* h = hashes + u64(FileTableHeader::HashRecordSize) * i;
        if (LoadU32(h) != hash) continue;
        if (out != nullptr) *out = {hash, LoadU16(h + 4), LoadU16(h + 6)};
        return true;
    }
    return false;
}

bool FileTable::FindName(u16 fileId, u32 hash, HashRecord* out) const {
    if (!IsLoaded()) return false;
    const u8* e = FindEntry(fileId);
    if (e == nullptr) return false;
    const u16 nameCount = LoadU16(e + 12);
    const u16 firstName = LoadU16(e + 14);
    for (u32 i = 0; i < nameCount; ++i) {
        const u8* h = hashes + u64(FileTableHeader::HashRecordSize) * (firstName + i);
        if (LoadU32(h) != hash) continue;
        if (out != nullptr) *out = {hash, LoadU16(h + 4), LoadU16(h + 6)};
        return true;
    }
    return false;
}

} // namespace Kivo::Platform
