#include "ks/lyt/FontSet.h"

#include <cstring>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

namespace {

// The name of a fixed field, when it ends inside the field.
bool copyName(char (&out)[FontSet::NameSize], const u8* field) {
    if (std::memchr(field, 0, FontSet::NameSize) == nullptr) return false;
    std::memcpy(out, field, FontSet::NameSize);
    return true;
}

} // namespace

void FontSet::operator delete(void* p) {
    ks::memory::free(p);
}

u32 FontSet::nameHash(const char* name) {
    u32 h = 0;
    for (const char* p = name; *p != 0; ++p)
        h = h * 33u + static_cast<u32>(static_cast<i32>(static_cast<signed char>(*p)));
    return h + (h >> 5);
}

void FontSet::clear() {
    for (Entry*& head : buckets) {
        for (Entry* e = head; e != nullptr;) {
            Entry* next = e->next;
            if (e->subEntries != nullptr) pool->free(e->subEntries);
            pool->free(e);
            e = next;
        }
        head = nullptr;
    }
    count = 0;
}

bool FontSet::read(const void* payload, u64 size) {
    clear();
    const u8* b = static_cast<const u8*>(payload);
    if (b == nullptr || pool == nullptr || size < HeaderSize || ks::util::loadLE32(b) != Version) return false;
    const u32 fonts = ks::util::loadLE32(b + 4);
    u64 at = HeaderSize;
    u32 i = 0;
    for (; i < fonts; ++i) {
        if (size - at < FontRecordSize) break;
        const u8* r = b + at;
        const u32 subCount = ks::util::loadLE32(r + 2 * NameSize);
        at += FontRecordSize;
        if (subCount > (size - at) / SubEntrySize) break;
        auto* e = static_cast<Entry*>(pool->allocateZeroed(sizeof(Entry), 16));
        if (e == nullptr) break;
        bool ok = copyName(e->name, r) && copyName(e->secondName, r + NameSize);
        if (ok && subCount != 0) {
            e->subEntries = static_cast<SubEntry*>(pool->allocateZeroed(u64(subCount) * sizeof(SubEntry), 16));
            ok = e->subEntries != nullptr;
            for (u32 s = 0; ok && s < subCount; ++s) {
                const u8* sub = b + at + u64(s) * SubEntrySize;
                e->subEntries[s].state = ks::util::loadLE32(sub);
                ok = copyName(e->subEntries[s].fontName, sub + 8);
            }
            e->subEntryCount = subCount;
        }
        at += u64(subCount) * SubEntrySize;
        if (!ok) {
            if (e->subEntries != nullptr) pool->free(e->subEntries);
            pool->free(e);
            break;
        }
        e->hash = nameHash(e->name);
        if (find(e->name) != nullptr) {
            if (e->subEntries != nullptr) pool->free(e->subEntries);
            pool->free(e);
            continue;
        }
        // Appended at the bucket's tail, so a bucket keeps the payload's order.
        Entry** link = &buckets[e->hash % BucketCount];
        while (*link != nullptr)
            link = &(*link)->next;
        *link = e;
        ++count;
    }
    if (i == fonts) return true;
    clear();
    return false;
}

const FontSet::Entry* FontSet::find(const char* name) const {
    if (name == nullptr) return nullptr;
    const u32 h = nameHash(name);
    for (const Entry* e = buckets[h % BucketCount]; e != nullptr; e = e->next)
        if (e->hash == h && std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

const char* FontSet::fontNameFor(const char* name, u8 state) const {
    const Entry* e = find(name);
    if (e == nullptr) return nullptr;
    for (u32 i = 0; i < e->subEntryCount; ++i)
        if (e->subEntries[i].state == state) return e->subEntries[i].fontName;
    return e->secondName;
}

} // namespace ks::lyt
