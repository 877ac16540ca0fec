#pragma once
// Builds ARC archives: typed, named entries, each payload aligned for use in place.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// The engine name hash: h = h * 33 + c over the bytes, then h + (h >> 5).
u32 arcNameHash(std::string_view name);

// Bytes a directory record takes for a name of nameLength bytes (terminating zero included).
u32 arcRecordSize(u32 nameLength);

struct ArcEntry {
    u32 type = 0; // four-character tag, see fourCC
    u32 id = 0;   // short id when !longId (must fit 16 bits), else the long id
    bool longId = false;
    std::string name;    // stored zero-terminated
    u16 alignment = 128; // payload alignment, a power of two
    u8 flag = 0;         // entry flag handed to the reader unchanged
    u8 group = 0;
    std::optional<u32> hash; // stored name hash; the real hash of the name when empty
    Bytes payload;
};

class ArcWriter {
public:
    explicit ArcWriter(std::string archiveName = {}) : name_(std::move(archiveName)) {}

    // Adds an entry; the returned reference stays valid until the next add.
    ArcEntry& add(std::string_view type, u32 id, std::string_view name, Bytes payload);
    ArcEntry& addLongId(std::string_view type, u32 id, std::string_view name, Bytes payload);
    // Adds another archive as an entry's payload (a nested pack).
    ArcEntry& addArchive(std::string_view type, u32 id, std::string_view name, const ArcWriter& inner);
    // A texture pack entry ("pac" or "BMT"): an 8-byte head whose 16-bit word at byte 4 is the
    // alignment, then the archive at the first multiple of it at or after byte 8.
    ArcEntry& addPack(std::string_view type, u32 id, std::string_view name, const ArcWriter& inner,
                      u16 alignment = 16);

    // Format version written into the header (0x0100 is the only one readers accept).
    void setVersion(u16 version) { version_ = version; }

    std::size_t entryCount() const { return entries_.size(); }

    // Serialises the archive: header, offset table, 32-byte aligned directory, then each
    // entry header on a boundary of its alignment (at least 8) followed by its payload.
    Bytes build() const;

    // Offset of the entry header of entry i in the last build, for tests that damage it.
    static constexpr u64 kHeaderSize = 48;
    static u64 offsetTableAt(std::size_t i) { return kHeaderSize + 4 * i; }
    static u64 directoryAt(std::size_t entryCount) { return alignUp(kHeaderSize + 4 * entryCount, 32); }

private:
    std::string name_;
    u16 version_ = 0x0100;
    std::vector<ArcEntry> entries_;
};

} // namespace kivo::tools
