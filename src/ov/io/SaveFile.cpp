#include "ov/io/SaveFile.h"

#include <cstdio>
#include <cstring>

#include "ks/memory/Allocation.h"
#include "ks/util/MD5.h"
#include "ov/io/SaveFileScrambler.h"
#include "ks/util/LittleEndian.h"

namespace Ov::IO {
namespace {

using ks::util::loadLE32;
using ks::util::storeLE32;

constexpr u32 kBufferAlignment = 16;

void tell(const char** why, const char* text) {
    if (why != nullptr) *why = text;
}

// Allocates and decodes one found entry into `buffer`; the buffer is marked owned even when
// the allocation or the decode fails, so the requester's release covers it.
bool loadEntry(const SaveFileEntry& entry, SaveEntryBuffer& buffer, ks::memory::MemoryPool* pool,
               const char** why) {
    buffer.size = entry.size;
    buffer.owned = 1;
    buffer.data = nullptr;
    if (entry.size < SaveFile::EntrySizeLimit) {
        // A zero-sized entry still gets a block, so "no buffer" always means failure.
        const u64 bytes = entry.size != 0 ? entry.size : 1;
        buffer.data = ks::memory::allocateFromPool(pool, bytes, kBufferAlignment);
    }
    if (buffer.data == nullptr) {
        tell(why, entry.size >= SaveFile::EntrySizeLimit ? "an entry is too large" : "no room for an entry");
        return false;
    }
    if (!SaveFileReader::decode(entry, buffer.data)) {
        tell(why, "an entry's check sum does not match its bytes");
        return false;
    }
    return true;
}

// Finds `kind` and loads it. Absent is only a failure when the entry is required.
enum class Load { Loaded, Absent, Failed };
Load loadKind(const SaveFileReader& reader, u32 kind, SaveEntryBuffer& buffer, ks::memory::MemoryPool* pool,
              const char** why) {
    SaveFileEntry entry;
    switch (reader.find(kind, entry, why)) {
    case SaveFileFindResult::Absent:
        return Load::Absent;
    case SaveFileFindResult::Broken:
        return Load::Failed;
    case SaveFileFindResult::Found:
        break;
    }
    return loadEntry(entry, buffer, pool, why) ? Load::Loaded : Load::Failed;
}

// A required entry: absent is a failure too.
bool loadRequired(const SaveFileReader& reader, u32 kind, SaveEntryBuffer& buffer, ks::memory::MemoryPool* pool,
                  const char** why, const char* absent) {
    const Load load = loadKind(reader, kind, buffer, pool, why);
    if (load == Load::Absent) tell(why, absent);
    return load == Load::Loaded;
}

} // namespace

// Paths ----------------------------------------------------------------------

namespace SaveFile {

Path makePath(const char* prefix, u32 number) {
    Path path{};
    std::snprintf(path.text, sizeof path.text, "%s%s%08d.SAV", Root, prefix, static_cast<int>(number));
    return path;
}

Path gamePath(u32 slot) {
    return makePath(GamePrefix, slot);
}
Path systemPath() {
    return makePath(SystemPrefix, 0);
}

bool parseGameFileName(const char* name, u32& slot) {
    const size_t prefixLength = std::strlen(GamePrefix);
    if (name == nullptr || std::strncmp(name, GamePrefix, prefixLength) != 0) return false;
    const char* p = name + prefixLength;
    if (*p == 0 || *p == '.') return false;
    u64 value = 0;
    for (; *p != 0 && *p != '.'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<u64>(*p - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    slot = static_cast<u32>(value);
    return true;
}

} // namespace SaveFile

// Writer ---------------------------------------------------------------------

SaveFileWriter::SaveFileWriter(u8* buffer, u32 capacity) : m_buffer(buffer), m_capacity(capacity) {}

bool SaveFileWriter::begin() {
    if (m_buffer == nullptr || m_capacity < SaveFile::HeaderSize) {
        m_failed = true;
        return false;
    }
    std::memset(m_buffer, 0, SaveFile::HeaderSize);
    std::memcpy(m_buffer, SaveFile::Magic, sizeof SaveFile::Magic);
    m_size = SaveFile::HeaderSize;
    return true;
}

u32 SaveFileWriter::getEntryCount() const {
    return m_size >= SaveFile::HeaderSize ? loadLE32(m_buffer + SaveFile::CountOffset) : 0;
}

bool SaveFileWriter::addEntry(u32 kind, const void* data, u32 size) {
    const u64 distance = SaveFile::entryDistance(size);
    if (m_size < SaveFile::HeaderSize || kind > SaveFile::EntryKindMax || size >= SaveFile::EntrySizeLimit ||
        (size != 0 && data == nullptr) || m_size + distance > m_capacity) {
        m_failed = true;
        return false;
    }
    u8* entry = m_buffer + m_size;
    std::memset(entry, 0, static_cast<size_t>(distance));
    storeLE32(entry + SaveFile::EntryTypeOffset, SaveFile::EntryTypeBase + kind);
    storeLE32(entry + SaveFile::EntrySizeOffset, size);
    u8* digest = entry + SaveFile::EntryDigestOffset;
    ks::util::calcMD5(digest, data, size);
    u32 flags = SaveFile::FlagDigest;
    storeLE32(entry + SaveFile::EntryFlagsOffset, flags);

    u8* payload = entry + SaveFile::EntryHeaderSize;
    if (size != 0) std::memcpy(payload, data, size);
    SaveFileScrambler::scramble(payload, size, SaveFileScrambler::tableOffset(digest, true));

    flags |= SaveFile::FlagWritten;
    storeLE32(entry + SaveFile::EntryFlagsOffset, flags);
    storeLE32(entry + SaveFile::EntryDistanceOffset, static_cast<u32>(distance));
    storeLE32(m_buffer + SaveFile::CountOffset, loadLE32(m_buffer + SaveFile::CountOffset) + 1);
    m_size += static_cast<u32>(distance);
    return true;
}

// Reader ---------------------------------------------------------------------

bool SaveFileReader::hasMagic() const {
    return m_image != nullptr && m_length >= SaveFile::HeaderSize &&
           std::memcmp(m_image, SaveFile::Magic, sizeof SaveFile::Magic) == 0;
}

u32 SaveFileReader::getEntryCount() const {
    return m_length >= SaveFile::HeaderSize ? loadLE32(m_image + SaveFile::CountOffset) : 0;
}

const char* SaveFileReader::markFault() const {
    if (m_image == nullptr || m_length == 0) return "the file is empty";
    if (m_length < SaveFile::HeaderSize) return "the file is shorter than a save file's header";
    return "the file does not start with a save file's mark";
}

SaveFileFindResult SaveFileReader::find(u32 kind, SaveFileEntry& entry, const char** why) const {
    if (!hasMagic()) {
        tell(why, markFault());
        return SaveFileFindResult::Broken;
    }
    const u32 count = getEntryCount();
    u64 offset = SaveFile::HeaderSize;
    for (u32 i = 0; i < count; ++i) {
        if (offset + SaveFile::EntryHeaderSize > m_length) {
            tell(why, "an entry's header lies past the end of the file");
            return SaveFileFindResult::Broken;
        }
        const u8* header = m_image + offset;
        const u32 type = loadLE32(header + SaveFile::EntryTypeOffset);
        if (type < SaveFile::EntryTypeBase || type > SaveFile::EntryTypeBase + SaveFile::EntryKindMax)
            return SaveFileFindResult::Absent;
        const u32 size = loadLE32(header + SaveFile::EntrySizeOffset);
        const u32 distance = loadLE32(header + SaveFile::EntryDistanceOffset);
        if (offset + SaveFile::EntryHeaderSize + size > m_length) {
            tell(why, "an entry's bytes run past the end of the file");
            return SaveFileFindResult::Broken;
        }
        if (type == SaveFile::EntryTypeBase + kind) {
            entry.offset = static_cast<u32>(offset);
            entry.type = type;
            entry.flags = loadLE32(header + SaveFile::EntryFlagsOffset);
            entry.size = size;
            entry.distance = distance;
            std::memcpy(entry.digest, header + SaveFile::EntryDigestOffset, sizeof entry.digest);
            entry.data = header + SaveFile::EntryHeaderSize;
            return SaveFileFindResult::Found;
        }
        // A distance that does not pass the header would revisit entries.
        if (distance < SaveFile::EntryHeaderSize) {
            tell(why, "an entry does not lead to the next one");
            return SaveFileFindResult::Broken;
        }
        offset += (static_cast<u64>(distance) + 3) & ~u64(3);
    }
    return SaveFileFindResult::Absent;
}

bool SaveFileReader::decode(const SaveFileEntry& entry, void* destination) {
    if (destination == nullptr || entry.data == nullptr) return false;
    u8* out = static_cast<u8*>(destination);
    if (entry.size != 0) std::memcpy(out, entry.data, entry.size);
    const bool hasDigest = (entry.flags & SaveFile::FlagDigest) != 0;
    SaveFileScrambler::unscramble(out, entry.size, SaveFileScrambler::tableOffset(entry.digest, hasDigest));
    u8 digest[16];
    ks::util::calcMD5(digest, out, entry.size);
    return std::memcmp(digest, entry.digest, sizeof digest) == 0;
}

// Files ----------------------------------------------------------------------

SaveIoError assembleGameImage(u8* buffer, u32 capacity, const GameSaveData& game, u32& length) {
    SaveFileWriter writer(buffer, capacity);
    writer.begin();
    if (game.info2.data != nullptr) writer.addEntry(SaveEntryKind_Info2, game.info2.data, game.info2.size);
    if (game.info3.data != nullptr) writer.addEntry(SaveEntryKind_Info3, game.info3.data, game.info3.size);
    writer.addEntry(SaveEntryKind_Body, game.body.data, game.body.size);
    if (game.info4.data != nullptr) writer.addEntry(SaveEntryKind_Info4, game.info4.data, game.info4.size);
    length = writer.failed() ? 0 : writer.getSize();
    return writer.failed() ? SaveIoError::Other : SaveIoError::Success;
}

SaveIoError assembleSystemImage(u8* buffer, u32 capacity, const SystemSaveData& system, u32& length) {
    SaveFileWriter writer(buffer, capacity);
    writer.begin();
    u8 version[4];
    storeLE32(version, system.version);
    writer.addEntry(SaveEntryKind_SystemVersion, version, sizeof version);
    writer.addEntry(SaveEntryKind_Body, system.data, system.size);
    length = writer.failed() ? 0 : writer.getSize();
    return writer.failed() ? SaveIoError::Other : SaveIoError::Success;
}

SaveIoError parseGameImage(const u8* image, u64 length, GameSaveData& game, ks::memory::MemoryPool* pool,
                           const char** why) {
    const SaveFileReader reader(image, length);
    if (!reader.hasMagic()) {
        tell(why, reader.markFault());
        return SaveIoError::Broken;
    }
    if (!loadRequired(reader, SaveEntryKind_Body, game.body, pool, why, "the file holds no game entry"))
        return SaveIoError::Broken;
    if (loadKind(reader, SaveEntryKind_Info2, game.info2, pool, why) == Load::Failed) return SaveIoError::Broken;
    if (loadKind(reader, SaveEntryKind_Info3, game.info3, pool, why) == Load::Failed) return SaveIoError::Broken;
    return SaveIoError::Success;
}

SaveIoError parseSystemImage(const u8* image, u64 length, SystemLoadData& system, ks::memory::MemoryPool* pool,
                             const char** why) {
    const SaveFileReader reader(image, length);
    if (!reader.hasMagic()) {
        tell(why, reader.markFault());
        return SaveIoError::Broken;
    }
    SaveFileEntry version;
    const SaveFileFindResult found = reader.find(SaveEntryKind_SystemVersion, version, why);
    if (found != SaveFileFindResult::Found || version.size != 4) {
        if (found != SaveFileFindResult::Broken) tell(why, "the file holds no version entry of 4 bytes");
        return SaveIoError::Broken;
    }
    u8 value[4];
    if (!SaveFileReader::decode(version, value)) {
        tell(why, "an entry's check sum does not match its bytes");
        return SaveIoError::Broken;
    }
    if (!loadRequired(reader, SaveEntryKind_Body, system.body, pool, why, "the file holds no system data entry"))
        return SaveIoError::Broken;
    return SaveIoError::Success;
}

void releaseGameInfo(SaveEntryBuffer (&storage)[3]) {
    for (SaveEntryBuffer& b : storage) {
        ks::memory::free(b.data);
        b = SaveEntryBuffer{};
    }
}

SaveIoError parseGameInfoImage(const u8* image, u64 length, SaveEntryBuffer (&storage)[3], LoadGameInfoResult& result,
                               ks::memory::MemoryPool* pool, const char** why) {
    result = LoadGameInfoResult{};
    for (SaveEntryBuffer& b : storage)
        b = SaveEntryBuffer{};
    const SaveFileReader reader(image, length);
    if (!reader.hasMagic()) {
        tell(why, reader.markFault());
        return SaveIoError::Broken;
    }
    SaveEntryBuffer* found[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        const Load load = loadKind(reader, SaveEntryKind_Info2 + i, storage[i], pool, why);
        if (load == Load::Failed) {
            releaseGameInfo(storage);
            return SaveIoError::Broken;
        }
        if (load == Load::Loaded) found[i] = &storage[i];
    }
    result.info2 = found[0];
    result.info3 = found[1];
    result.info4 = found[2];
    return SaveIoError::Success;
}

} // namespace Ov::IO
