#pragma once
// The font set of the layouts, read from an archive's "fontset" entry: for each font name that
// text styles use, the engine font it stands for, and other engine fonts for some pane states.
//
// Payload (little endian): a 16-byte header {u32 version (1), u32 font count, 8 bytes 0}, then
// per font: char name[64], char secondName[64] (the engine font, as registered with the text
// font provider), u32 sub-entry count, u32 0, then that many sub-entries {u32 pane state, u32 0,
// char fontName[64]}. Names are zero-terminated inside their fields.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class FontSet : public ks::fnd::UnCopyable {
public:
    static constexpr u32 Version = 1;
    static constexpr u32 HeaderSize = 16;
    static constexpr u32 NameSize = 64;
    static constexpr u32 FontRecordSize = 2 * NameSize + 8;
    static constexpr u32 SubEntrySize = 8 + NameSize;
    static constexpr u32 BucketCount = 64;

    struct SubEntry {
        u32 state;
        char fontName[NameSize];
    };
    struct Entry {
        Entry* next; // in its bucket
        u32 hash;
        char name[NameSize];
        char secondName[NameSize];
        SubEntry* subEntries;
        u32 subEntryCount;
    };

    explicit FontSet(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~FontSet() { clear(); }
    static void operator delete(void* p);

    // Replaces the table with the payload's; false (the set left empty) unless the version is 1,
    // every record lies inside `size` bytes, every name is terminated and the pool has room. A
    // name that comes twice keeps its first record.
    bool read(const void* payload, u64 size);
    void clear();

    // h = h * 33 + byte over the name's bytes taken as signed, then h + (h >> 5).
    static u32 nameHash(const char* name);
    const Entry* find(const char* name) const;
    // The engine font for text of font `name` on a pane in `state`: the sub-entry of that
    // state, else the second name; null when the set has no such font.
    const char* fontNameFor(const char* name, u8 state) const;
    u32 getCount() const { return count; }

private:
    ks::memory::MemoryPool* pool;
    Entry* buckets[BucketCount] = {};
    u32 count = 0;
};

} // namespace ks::lyt
