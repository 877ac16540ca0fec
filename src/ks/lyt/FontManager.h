#pragma once
// Fonts the layouts name, and the text fonts their text panes are set in. Both keep their
// tables in the font pool.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::text {
class TextFont;
}

namespace ks::lyt {

// A text font of the layouts, shared by the panes that use it.
class TextFont : public ks::fnd::IntrusiveRefCounter {
public:
    static void operator delete(void* p);
};

// Named fonts (by name hash); the fonts are their owners'.
class FontManager : public ks::fnd::UnCopyable {
public:
    static constexpr u32 Capacity = 64;

    explicit FontManager(ks::memory::MemoryPool* fontPool);
    ~FontManager();
    static void operator delete(void* p);

    bool isValid() const { return entries != nullptr; }
    // False when the table is full or the name is taken or missing.
    bool add(const char* name, ks::text::TextFont* font);
    ks::text::TextFont* find(const char* name) const;
    void clear() { count = 0; }
    u32 getCount() const { return count; }

private:
    struct Entry {
        u32 hash;
        ks::text::TextFont* font;
    };

    ks::memory::MemoryPool* pool;
    Entry* entries = nullptr;
    u32 count = 0;
};

// The text fonts by font index, each with one counted reference.
class TextFontProvider : public ks::fnd::UnCopyable {
public:
    static constexpr u32 MaxFonts = 16;

    explicit TextFontProvider(ks::memory::MemoryPool* fontPool) : pool(fontPool) {}
    ~TextFontProvider() { clear(); }
    static void operator delete(void* p);

    // Replaces (and releases) the font held at `index`; false past the table.
    bool setFont(u32 index, TextFont* font);
    TextFont* getFont(u32 index) const { return index < MaxFonts ? fonts[index] : nullptr; }
    void clear();
    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    ks::memory::MemoryPool* pool;
    TextFont* fonts[MaxFonts] = {};
};

} // namespace ks::lyt
