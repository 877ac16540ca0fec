#pragma once
// Text presets: a named text style kept in a text preset archive, with tag entries that
// replace parts of it while a pane is in one state. A text pane that names a preset keeps a
// copy in a holder and applies it to its own style, except for the groups its lock masks keep.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

namespace text_preset {
constexpr u8 Version[4] = {1, 1, 1, 0};
constexpr u32 StyleOffset = 16; // after the version and 12 bytes
constexpr u32 StyleSize = 624;  // the leading part of a text style record
constexpr u32 TagCountOffset = StyleOffset + StyleSize;
constexpr u32 TagsOffset = TagCountOffset + 16; // the count and 12 bytes
constexpr u32 TagSize = 240;
constexpr u32 LockMaskOffset = 948; // three u32 words in the pane's style record
} // namespace text_preset

// One tag entry: what a state replaces in the preset's style.
struct TextPresetTag {
    TextPresetTag* next = nullptr;
    char fontName[128] = {};
    f32 glyphSize[2] = {1.0f, 1.0f};
    f32 ruleValues[12] = {}; // style offsets 356-403 in order
    f32 letterSpacing = 0;
    f32 italicAngle = 0;
    i32 unused = 0;
    i32 state = -1;
    u8 bytes[11] = {};   // style 340 (as a word), 404, 405, 409, 42, 338, 339, 143, 415, 69, 70
    bool pooled = false; // a node of the tag pool's block, never freed on its own

    void reset() { *this = TextPresetTag(); }
    // Reads a 240-byte entry.
    void read(const u8* entry);
    // Overwrites the parts of a preset style this entry names.
    void applyTo(u8* style) const;
};

// The tag-entry nodes of every holder come from here first (a fixed block with a free list);
// a node outside the block belongs to its holder's allocator.
class TextPresetTagPool {
public:
    static constexpr u32 DefaultCapacity = 16192;

    ~TextPresetTagPool();
    // Made in the layout pool.
    static void operator delete(void* p);
    // False (no pool) when `pool` has no room.
    bool initialize(ks::memory::MemoryPool* pool, u32 capacity);
    void finalize();
    TextPresetTag* take();
    // False when the node is not one of the pool's.
    bool giveBack(TextPresetTag* tag);
    u32 getFreeCount() const { return freeCount; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    TextPresetTag* block = nullptr;
    u32 capacity = 0;
    TextPresetTag* freeHead = nullptr;
    u32 freeCount = 0;
};

// The layout system's tag pool; null before the layout module made it.
TextPresetTagPool* getTextPresetTagPool();
void setTextPresetTagPool(TextPresetTagPool* pool);

class TextPresetHolder {
public:
    explicit TextPresetHolder(ks::memory::MemoryPool* allocator) : allocator(allocator) {}
    ~TextPresetHolder() { clear(); }
    TextPresetHolder(const TextPresetHolder&) = delete;
    TextPresetHolder& operator=(const TextPresetHolder&) = delete;

    // Copies preset data (version, style, tag entries). Data of another version, or shorter
    // than its own tag count says, is not copied and leaves the holder empty.
    bool copy(const void* data, u32 size);
    void clear();

    bool isEmpty() const { return !filled; }
    const u8* getStyle() const { return style; }
    u8* getStyle() { return style; }
    i32 getTagCount() const { return tagCount; }
    u32 getListCount() const { return count; }
    const TextPresetTag* getFirstTag() const { return head; }
    // The first entry for `state`, or null.
    const TextPresetTag* findTag(i32 state) const;

private:
    ks::memory::MemoryPool* allocator;
    u8 style[text_preset::StyleSize] = {};
    i32 tagCount = 0;
    TextPresetTag* head = nullptr;
    TextPresetTag* tail = nullptr;
    u32 count = 0;
    bool filled = false;
};

// Copies every field group of `preset` into `style` whose bit is clear in `locks` (three
// words); bytes that no group names stay as they are.
void applyPresetStyle(const u8* preset, u8* style, const u32 locks[3]);

} // namespace ks::lyt
