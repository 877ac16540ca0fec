#include "ks/archive/ArchiveAccessor.h"

#include <cstring>

#include "ks/archive/NameHash.h"
#include "ks/util/LittleEndian.h"

namespace ks::archive {
namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

bool hasHeader(const u8* p, u64 size) {
    return p != nullptr && size >= kArchiveHeaderSize && p[0] == 'A' && p[1] == 'R' && p[2] == 'C' && p[3] == 0 &&
           loadLE16(p + 4) == kArchiveVersion;
}

// Everything from the last '.' on is the extension; answers the stem length.
std::size_t stemLength(const char* s, std::size_t length, bool* hasDot) {
    const void* dot = nullptr;
    for (std::size_t i = length; i > 0; --i) {
        if (s[i - 1] == '.') {
            dot = s + i - 1;
            break;
        }
    }
    *hasDot = dot != nullptr;
    return dot != nullptr ? static_cast<std::size_t>(static_cast<const char*>(dot) - s) : length;
}

} // namespace

bool isValidArchive(const void* archive, u64 archiveSize) {
    return hasHeader(static_cast<const u8*>(archive), archiveSize);
}

const void* ArchiveAccessor::find(const void* const& archive, FoundEntry& result, Traverser& traverser,
                                  u64 archiveSize) {
    result = FoundEntry{};
    const u8* base = static_cast<const u8*>(archive);
    if (!hasHeader(base, archiveSize)) return nullptr;
    const u32 entryCount = loadLE16(base + 6);
    const u32 offsetCount = loadLE16(base + 8);
    if (entryCount == 0) return nullptr;

    const u64 size = archiveSize;
    const u64 tableEnd = kArchiveHeaderSize + 4ull * offsetCount;
    if (tableEnd > size) return nullptr;

    u64 pos = (tableEnd + 31) & ~static_cast<u64>(31);
    for (u32 i = 0; i < entryCount; ++i) {
        if (pos > size || size - pos < 20) return nullptr;
        const u8* r = base + pos;
        ArchiveRecord rec;
        rec.type = loadLE32(r);
        rec.shortId = loadLE16(r + 4);
        rec.index = loadLE16(r + 6);
        rec.nameHash = loadLE32(r + 8);
        rec.group = r[12];
        rec.longIdFlag = r[13];
        rec.nameLength = r[14];
        rec.longId = loadLE32(r + 16);
        rec.name = reinterpret_cast<const char*>(r + 20);
        if (size - pos - 20 < rec.nameLength) return nullptr;
        const u64 next = pos + recordSize(rec.nameLength);

        // A damaged record is left out; the walk goes on with the next one.
        bool usable =
            rec.index < offsetCount && rec.nameLength > 0 && std::memchr(rec.name, 0, rec.nameLength) != nullptr;
        if (usable) {
            const u64 headerAt = loadLE32(base + kArchiveHeaderSize + 4ull * rec.index);
            if (headerAt > size || size - headerAt < 8) {
                usable = false;
            } else {
                const u8* h = base + headerAt;
                ArchiveEntryHeader header;
                header.size = loadLE32(h);
                header.alignment = loadLE16(h + 4);
                header.flag = h[6];
                const u64 a = header.alignment;
                const u64 payloadAt = headerAt + ((8 + a - 1) & ~(a - 1));
                if (payloadAt > size || size - payloadAt < header.size) {
                    usable = false;
                } else {
                    header.payload = base + payloadAt;
                    if (traverser.match(rec, header)) {
                        result.data = header.payload;
                        result.size = header.size;
                        result.name = rec.name;
                        result.id = rec.id();
                        result.flag = header.flag;
                        return result.data;
                    }
                }
            }
        }
        pos = next;
    }
    return nullptr;
}

bool Traverser_type_id::match(const ArchiveRecord& record, const ArchiveEntryHeader&) {
    return record.type == type && record.group == group && record.id() == id;
}

bool Traverser_type_index::match(const ArchiveRecord& record, const ArchiveEntryHeader&) {
    if (record.type != type || record.group != group) return false;
    if (counter == position) return true;
    ++counter;
    return false;
}

bool Traverser_counter::match(const ArchiveRecord&, const ArchiveEntryHeader&) {
    ++count;
    return false;
}

bool Traverser_counter_type::match(const ArchiveRecord& record, const ArchiveEntryHeader&) {
    if (record.type == type && record.group == group) ++count;
    return false;
}

bool namesMatchWithoutExtension(const char* a, const char* b) {
    const std::size_t la = std::strlen(a);
    const std::size_t lb = std::strlen(b);
    bool dotA = false;
    bool dotB = false;
    const std::size_t sa = stemLength(a, la, &dotA);
    const std::size_t sb = stemLength(b, lb, &dotB);
    if (dotA && dotB) return sa == sb && std::memcmp(a, b, sa) == 0;
    if (dotA) return sa == lb && std::memcmp(a, b, sa) == 0;
    if (dotB) return sb == la && std::memcmp(a, b, sb) == 0;
    return la == lb && std::memcmp(a, b, la) == 0;
}

bool Traverser_filename::match(const ArchiveRecord& record, const ArchiveEntryHeader&) {
    if (record.group != group || name == nullptr) return false;
    if (exact && record.nameHash != hash) return false;
    const char* a = record.name;
    // The first two bytes decide before any string walk; the second byte is only looked at
    // when the first is not the terminator.
    if (a[0] != name[0]) return false;
    if (a[0] != '\0' && a[1] != name[1]) return false;
    if (exact) return std::strcmp(a, name) == 0;
    return namesMatchWithoutExtension(a, name);
}

bool Traverser_type_filename::match(const ArchiveRecord& record, const ArchiveEntryHeader& header) {
    return record.type == type && Traverser_filename::match(record, header);
}

const void* findByTypeAndId(const void* archive, FoundEntry& result, u32 type, u32 id, u8 group, u64 archiveSize) {
    Traverser_type_id t(type, id, group);
    return ArchiveAccessor::find(archive, result, t, archiveSize);
}

const void* findByName(const void* archive, FoundEntry& result, const char* name, u32 type, bool exact, u8 group,
                       u64 archiveSize) {
    Traverser_type_filename t(name, calcNameHash(name), group, exact, type);
    return ArchiveAccessor::find(archive, result, t, archiveSize);
}

} // namespace ks::archive
