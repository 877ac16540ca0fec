#pragma once
// ARC archives: one block of typed, named entries, searched where it lies.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::archive {

constexpr u32 makeTypeTag(char a, char b, char c, char d) {
    return static_cast<u32>(static_cast<u8>(a)) | (static_cast<u32>(static_cast<u8>(b)) << 8) |
           (static_cast<u32>(static_cast<u8>(c)) << 16) | (static_cast<u32>(static_cast<u8>(d)) << 24);
}

constexpr u32 kTypeSARC = makeTypeTag('S', 'A', 'R', 'C');
constexpr u32 kTypeSAEX = makeTypeTag('S', 'A', 'E', 'X');
constexpr u32 kTypeTex = makeTypeTag('t', 'e', 'x', 0);
constexpr u32 kTypePac = makeTypeTag('p', 'a', 'c', 0);
constexpr u32 kTypeBMT = makeTypeTag('B', 'M', 'T', 0);
constexpr u32 kTypeBin = makeTypeTag('b', 'i', 'n', 0);

constexpr u16 kArchiveVersion = 0x0100;
constexpr u32 kArchiveHeaderSize = 48;

// A directory record as decoded from the archive bytes.
struct ArchiveRecord {
    u32 type;
    u16 shortId;
    u16 index; // into the offset table
    u32 nameHash;
    u8 group;
    u8 longIdFlag;
    u8 nameLength; // terminating zero included
    u32 longId;
    const char* name; // into the archive, zero-terminated

    u32 id() const { return longIdFlag != 0 ? longId : shortId; }
};

// An entry header as decoded, with the payload it leads to.
struct ArchiveEntryHeader {
    u32 size;
    u16 alignment;
    u8 flag;
    const void* payload;
};

// The result of a search; every field is zero when nothing was found.
struct FoundEntry {
    const void* data;
    u32 size;
    const char* name;
    u32 id;
    u8 flag;
};

class ArchiveAccessor {
public:
    class Traverser : public ks::fnd::UnCopyable {
    public:
        virtual bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) = 0;

    protected:
        Traverser() = default;
        ~Traverser() = default;
    };

    // Walks the directory and stops at the first entry the traverser accepts. Clears the
    // result first; answers the payload or null. Every offset, name and payload is checked
    // against `archiveSize`: a damaged record is passed over, nothing outside is read.
    static const void* find(const void* const& archive, FoundEntry& result, Traverser& traverser, u64 archiveSize);
};

// Magic "ARC\0", version 0x0100 and room for the header.
bool isValidArchive(const void* archive, u64 archiveSize);

// Bytes a directory record takes: 20 + the name length rounded up to 32.
constexpr u32 recordSize(u32 nameLength) {
    return (nameLength + 51u) & 0x1E0u;
}

class Traverser_type_id : public ArchiveAccessor::Traverser {
public:
    Traverser_type_id(u32 type, u32 id, u8 group) : type(type), id(id), group(group) {}
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    u32 type;
    u32 id;
    u8 group;
};

// Finds the n-th entry of a type, counting from 0.
class Traverser_type_index : public ArchiveAccessor::Traverser {
public:
    Traverser_type_index(u32 type, u16 position, u8 group) : type(type), position(position), group(group) {}
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    u32 type;
    u16 position;
    u16 counter = 0;
    u8 group;
};

// Accepts nothing; counts every record.
class Traverser_counter : public ArchiveAccessor::Traverser {
public:
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    u32 count = 0;
};

// Accepts nothing; counts the records of one type and group.
class Traverser_counter_type : public Traverser_counter {
public:
    Traverser_counter_type(u32 type, u8 group) : type(type), group(group) {}
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    u32 type;
    u8 group;
};

// Matches by name: exactly (hash and name), or with both names cut at their last '.'.
class Traverser_filename : public ArchiveAccessor::Traverser {
public:
    Traverser_filename(const char* name, u32 hash, u8 group, bool exact)
        : name(name), hash(hash), group(group), exact(exact) {}
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    const char* name;
    u32 hash;
    u8 group;
    bool exact;
};

class Traverser_type_filename : public Traverser_filename {
public:
    Traverser_type_filename(const char* name, u32 hash, u8 group, bool exact, u32 type)
        : Traverser_filename(name, hash, group, exact), type(type) {}
    bool match(const ArchiveRecord& record, const ArchiveEntryHeader& header) override;

    u32 type;
};

// The non-exact name rule: A is the record's name, B the wanted one.
bool namesMatchWithoutExtension(const char* a, const char* b);

const void* findByTypeAndId(const void* archive, FoundEntry& result, u32 type, u32 id, u8 group, u64 archiveSize);
const void* findByName(const void* archive, FoundEntry& result, const char* name, u32 type, bool exact, u8 group,
                       u64 archiveSize);

} // namespace ks::archive
