#pragma once
// Fonts the layouts name, and the text fonts their text panes are set in. Both keep their
// tables in the font pool.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::text::font {
class Font;
class FontProvider;
} // namespace ks::text::font

namespace ks::lyt {

class FontSet;
class TextFont;

// Named fonts (by name hash); the fonts are their owners'.
class FontManager : public ks::fnd::UnCopyable {
public:
    static constexpr u32 Capacity = 64;

    explicit FontManager(ks::memory::MemoryPool* fontPool);
    ~FontManager();
    static void operator delete(void* p);

    bool isValid() const { return entries != nullptr; }
    // False when the table is full or the name is taken or missing.
    bool add(const char* name, ks::text::font::Font* font);
    ks::text::font::Font* find(const char* name) const;
    // Forgets the named fonts and empties the program-wide text font provider (its fonts and
    // font names); the destructor starts with it.
    void clear();
    u32 getCount() const { return count; }

    // Registers `name` for engine font number `index` with the program-wide text font provider,
    // so text panes that name it find that font; false without a provider or when the name is
    // taken.
    static bool registerFontName(const char* name, u8 index);
    // The engine font a layout's font name resolves to through the program-wide provider.
    static ks::text::font::Font* findFont(const char* name);

private:
    struct Entry {
        u32 hash;
        ks::text::font::Font* font;
    };

    ks::memory::MemoryPool* pool;
    Entry* entries = nullptr;
    u32 count = 0;
};

// Font-name hash of the text font provider: A-Z folded to lower case, h = h * 33 + byte, then
// h += h >> 5. Look-ups fold too, so a style's "Title" finds the font registered as "title".
u32 fontNameHash(const char* name);

// The text fonts by font index, each with one counted reference, the font names the layouts
// register for those indices, and the engine font provider whose font table the indices name.
// The newest provider is the program-wide one.
class TextFontProvider : public ks::fnd::UnCopyable, public ks::fnd::SingletonPtr<TextFontProvider> {
public:
    static constexpr u32 MaxFonts = 16;
    static constexpr u32 NameBucketCount = 64;

    explicit TextFontProvider(ks::memory::MemoryPool* fontPool) : pool(fontPool) {}
    ~TextFontProvider() override;
    static void operator delete(void* p);

    // Replaces (and releases) the font held at `index`; false past the table.
    bool setFont(u32 index, TextFont* font);
    TextFont* getFont(u32 index) const { return index < MaxFonts ? fonts[index] : nullptr; }
    // False when a name of the same hash is registered already (the first one stays), for a
    // null name, or when the pool has no room for it.
    bool registerFontName(const char* name, u8 index);
    // The index registered for `name`; false when there is none.
    bool findFontIndex(const char* name, u8* index) const;
    u32 getFontNameCount() const { return nameCount; }

    // Holds one reference to `provider` (null drops the one held).
    void setFontProvider(ks::text::font::FontProvider* provider);
    ks::text::font::FontProvider* getFontProvider() const { return fontProvider; }
    // The engine font registered for `name` (case-blind) in the engine provider's font table;
    // null when the name, the provider or the table entry is missing.
    ks::text::font::Font* findFont(const char* name) const;
    // The font a pane falls back to when its name is not found.
    void setDefaultFontIndex(u8 index) { defaultFontIndex = index; }
    u8 getDefaultFontIndex() const { return defaultFontIndex; }
    ks::text::font::Font* getDefaultFont() const;
    // The font at `index` of the engine provider's font table, or null.
    ks::text::font::Font* getEngineFont(u32 index) const;

    // Keeps `set` (owned) as the font set, destroying the one before when it differs.
    void setFontSet(FontSet* set);
    const FontSet* getFontSet() const { return fontSet; }

    // Releases the fonts, forgets the names and drops the engine font provider; the font set
    // stays.
    void clear();
    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    struct NameNode {
        NameNode* next;
        u32 hash;
        u8 index;
    };
    struct NameBucket {
        NameNode* head = nullptr;
        NameNode* tail = nullptr;
        u32 count = 0;
    };

    const NameNode* findName(u32 hash) const;

    ks::memory::MemoryPool* pool;
    TextFont* fonts[MaxFonts] = {};
    NameBucket names[NameBucketCount];
    u32 nameCount = 0;
    ks::text::font::FontProvider* fontProvider = nullptr;
    u8 defaultFontIndex = 0;
    FontSet* fontSet = nullptr;
};

} // namespace ks::lyt
