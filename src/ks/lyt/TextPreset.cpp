#include "ks/lyt/TextPreset.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE32;
using ks::util::storeLEF32;

namespace {

TextPresetTagPool* g_tagPool = nullptr;

// Style offsets of the tag entry's one-byte fields, after the first (which fills a word).
constexpr u32 kTagByteTargets[10] = {404, 405, 409, 42, 338, 339, 143, 415, 69, 70};

struct Span {
    u16 offset;
    u16 size;
};
struct Group {
    Span spans[2];
};

// Which style bytes each lock bit keeps, word by word; a size 0 span is none.
constexpr Span W(u16 o, u16 n = 4) {
    return {o, n};
}
constexpr Span B(u16 o) {
    return {o, 1};
}
constexpr Span R(u16 first, u16 last) {
    return {first, static_cast<u16>(last - first + 4)};
}
constexpr Group G(Span a, Span b = {0, 0}) {
    return {{a, b}};
}

constexpr Group kLockGroups[3][32] = {
    {G(W(0x1A6, 128)), G(W(0x10)),       G(W(0x154)),      G(W(0x18, 8), B(0x199)),
     G(B(0x194)),      G(B(0x195)),      G(B(0x197)),      G(B(0x198)),
     G(W(0x20, 8)),    G(R(0x00, 0x08)), G(W(0x0C)),       G(R(0x2C, 0x34)),
     G(W(0x38)),       G(B(0x44)),       G(B(0x196)),      G(R(0x58, 0x5C)),
     G(R(0x48, 0x50)), G(W(0x54)),       G(W(0x64)),       G(B(0x68)),
     G(B(0x6A)),       G(B(0x6B)),       G(R(0x7C, 0x80)), G(R(0x6C, 0x74)),
     G(W(0x78)),       G(W(0x88)),       G(B(0x8C)),       G(B(0x8D)),
     G(B(0x8E)),       G(R(0x90, 0x98)), G(R(0xA0, 0xA8)), G(R(0xB0, 0xB8))},
    {G(R(0xC0, 0xC8)), G(W(0x9C)),         G(W(0xAC)),         G(W(0xBC)),  G(W(0xCC)),         G(R(0xD0, 0xD8)),
     G(R(0xE0, 0xE8)), G(R(0xF0, 0xF8)),   G(R(0x100, 0x108)), G(W(0xDC)),  G(W(0xEC)),         G(W(0xFC)),
     G(W(0x10C)),      G(W(0x110)),        G(R(0x114, 0x118)), G(B(0x11C)), G(B(0x11D)),        G(B(0x11E)),
     G(B(0x11F)),      G(R(0x120, 0x128)), G(R(0x12C, 0x134)), G(W(0x138)), G(R(0x13C, 0x144)), G(W(0x148)),
     G(B(0x14C)),      G(B(0x14D)),        G(B(0x14E)),        G(B(0x150)), G(B(0x14F)),        G(B(0x151)),
     G(B(0x19B)),      G(B(0x19C))},
    {G(B(0x19D)),        G(W(0x15C)),        G({0, 0}),          G(B(0x19E)), G(W(0x160)), G(B(0x28)),
     G(B(0x29)),         G(B(0x2A)),         G(B(0x152)),        G(B(0x8F)),  G(B(0x153)), G(R(0x164, 0x168)),
     G(R(0x16C, 0x170)), G(R(0x174, 0x178)), G(B(0x45)),         G(B(0x46)),  G(B(0x47)),  G(R(0x17C, 0x180)),
     G(B(0x19F)),        G(R(0x184, 0x188)), G(R(0x18C, 0x190)), G(B(0x1A0)), G(B(0x1A1)), G(B(0x1A2)),
     G(B(0x1A3)),        G(B(0x1A4)),        G(B(0x1A5))},
};

} // namespace

void TextPresetTag::read(const u8* e) {
    std::memcpy(fontName, e, sizeof fontName);
    fontName[sizeof fontName - 1] = '\0';
    for (u32 i = 0; i < 2; ++i)
        glyphSize[i] = loadLEF32(e + 128 + 4 * i);
    for (u32 i = 0; i < 12; ++i)
        ruleValues[i] = loadLEF32(e + 136 + 4 * i);
    letterSpacing = loadLEF32(e + 184);
    italicAngle = loadLEF32(e + 188);
    unused = static_cast<i32>(loadLE32(e + 192));
    state = static_cast<i32>(loadLE32(e + 196));
    std::memcpy(bytes, e + 200, sizeof bytes);
}

void TextPresetTag::applyTo(u8* s) const {
    std::memset(s + 422, 0, 128);
    std::memcpy(s + 422, fontName, std::strlen(fontName));
    storeLEF32(s + 24, glyphSize[0]);
    storeLEF32(s + 28, glyphSize[1]);
    for (u32 i = 0; i < 12; ++i)
        storeLEF32(s + 356 + 4 * i, ruleValues[i]);
    storeLEF32(s + 16, letterSpacing);
    storeLEF32(s + 348, italicAngle);
    storeLE32(s + 340, bytes[0]);
    for (u32 i = 0; i < 10; ++i)
        s[kTagByteTargets[i]] = bytes[1 + i];
}

TextPresetTagPool::~TextPresetTagPool() {
    finalize();
}

void TextPresetTagPool::operator delete(void* p) {
    ks::memory::free(p);
}

bool TextPresetTagPool::initialize(ks::memory::MemoryPool* p, u32 n) {
    finalize();
    if (p == nullptr || n == 0) return false;
    void* m = p->allocate(static_cast<u64>(n) * sizeof(TextPresetTag), 64);
    if (m == nullptr) return false;
    pool = p;
    block = static_cast<TextPresetTag*>(m);
    capacity = n;
    for (u32 i = n; i-- > 0;) {
        ::new (&block[i]) TextPresetTag();
        block[i].next = freeHead;
        freeHead = &block[i];
    }
    freeCount = n;
    return true;
}

void TextPresetTagPool::finalize() {
    if (block != nullptr) pool->free(block);
    block = nullptr;
    freeHead = nullptr;
    capacity = freeCount = 0;
}

TextPresetTag* TextPresetTagPool::take() {
    TextPresetTag* t = freeHead;
    if (t == nullptr) return nullptr;
    freeHead = t->next;
    --freeCount;
    t->reset();
    t->pooled = true;
    return t;
}

bool TextPresetTagPool::giveBack(TextPresetTag* t) {
    if (t == nullptr || block == nullptr || t < block || t >= block + capacity) return false;
    t->next = freeHead;
    freeHead = t;
    ++freeCount;
    return true;
}

TextPresetTagPool* getTextPresetTagPool() {
    return g_tagPool;
}
void setTextPresetTagPool(TextPresetTagPool* pool) {
    g_tagPool = pool;
}

void TextPresetHolder::clear() {
    while (head != nullptr) {
        TextPresetTag* t = head;
        head = t->next;
        // A pooled node whose pool is gone went with the pool's block.
        if (t->pooled) {
            if (g_tagPool != nullptr) g_tagPool->giveBack(t);
            continue;
        }
        t->~TextPresetTag();
        if (allocator != nullptr) allocator->free(t);
    }
    tail = nullptr;
    count = 0;
    tagCount = 0;
    filled = false;
}

bool TextPresetHolder::copy(const void* data, u32 size) {
    using namespace text_preset;
    clear();
    const u8* d = static_cast<const u8*>(data);
    if (d == nullptr || size < TagsOffset || std::memcmp(d, Version, sizeof Version) != 0) return false;
    const i32 n = static_cast<i32>(loadLE32(d + TagCountOffset));
    // The count is outside input: a negative count or one the data cannot hold copies nothing.
    if (n < 0 || static_cast<u64>(n) * TagSize > size - TagsOffset) return false;
    std::memcpy(style, d + StyleOffset, StyleSize);
    tagCount = n;
    for (i32 i = 0; i < n; ++i) {
        TextPresetTag* t = g_tagPool != nullptr ? g_tagPool->take() : nullptr;
        if (t == nullptr) {
            void* m =
                allocator != nullptr ? allocator->allocate(sizeof(TextPresetTag), alignof(TextPresetTag)) : nullptr;
            if (m == nullptr) break; // the entries copied so far stay
            t = ::new (m) TextPresetTag();
        }
        t->read(d + TagsOffset + static_cast<u64>(i) * TagSize);
        t->next = nullptr;
        (tail != nullptr ? tail->next : head) = t;
        tail = t;
        ++count;
    }
    filled = true;
    return true;
}

const TextPresetTag* TextPresetHolder::findTag(i32 state) const {
    for (const TextPresetTag* t = head; t != nullptr; t = t->next)
        if (t->state == state) return t;
    return nullptr;
}

void applyPresetStyle(const u8* preset, u8* style, const u32 locks[3]) {
    for (u32 w = 0; w < 3; ++w)
        for (u32 bit = 0; bit < 32; ++bit) {
            if ((locks[w] >> bit) & 1u) continue;
            for (const Span& s : kLockGroups[w][bit].spans)
                if (s.size != 0) std::memcpy(style + s.offset, preset + s.offset, s.size);
        }
}

} // namespace ks::lyt
