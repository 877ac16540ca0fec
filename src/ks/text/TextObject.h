#pragma once
// A parsed text: the entries the parser appended (glyphs, line breaks, spacing) and what the
// formatter laid out. Entries live in the parser's pool.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::text {

enum TextEntryKind : u8 {
    TextEntryGlyph = 0,
    TextEntryLineBreak = 1,
    TextEntrySpacing = 2,
};

// Glyph flag bits.
constexpr u16 GlyphFlagUser = 0x01;          // the parser's glyph-flag stack was 1
constexpr u16 GlyphFlagStacked = 0x02;       // drawn over the glyph before it
constexpr u16 GlyphFlagGroupBase = 0x04;     // the base a stacked group stands on
constexpr u16 GlyphFlagEmpty = 0x08;         // the font had neither the code point nor "?"
constexpr u16 GlyphFlagOverrideClass = 0x10; // the matched font override rule's class flag

// Placement kind of the first glyph of a closed stacked group.
constexpr u8 GlyphPlacementGroupTop = 4;

// Offsets are relative to the entry's pen position; the pen moves by the advances. The
// formatter writes the pen position (x, y).
struct TextEntry {
    u8 kind = TextEntryGlyph;
    u8 fontIndex = 0;
    u8 glyphMode = 0;
    u8 placement = 0;
    u16 flags = 0;
    u8 renderingSwitch = 0;
    u32 codePoint = 0;
    u32 color = 0;
    u32 variant = 0;
    u32 layerMask = 0; // the layer the drawing of numbers may dim or hide
    u8 weight = 0;
    i32 ruleValues[2] = {}; // the matched font override rule's values
    f32 offsetX = 0;
    f32 offsetY = 0;
    f32 advanceX = 0;
    f32 advanceY = 0;
    f32 width = 0;
    f32 height = 0;
    f32 groupHalf = 0; // how far a group base was widened for a wider glyph on top
    f32 x = 0;
    f32 y = 0;
};

class TextObject : public ks::fnd::IntrusiveRefCounter {
public:
    explicit TextObject(ks::memory::MemoryPool* pool) : m_pool(pool) {}
    ~TextObject() override;
    static void operator delete(void* p);

    // A new zeroed entry at the end, or null when the pool is exhausted (the text is then
    // marked truncated and stays as far as it got).
    TextEntry* append();

    u32 getEntryCount() const { return m_count; }
    TextEntry& getEntry(u32 i) { return m_entries[i]; }
    const TextEntry& getEntry(u32 i) const { return m_entries[i]; }

    u32 lineCount = 1;
    bool hasStackedGlyphs = false;
    bool truncated = false;
    f32 width = 0; // laid-out size, written by the formatter
    f32 height = 0;

private:
    ks::memory::MemoryPool* m_pool;
    TextEntry* m_entries = nullptr;
    u32 m_count = 0;
    u32 m_capacity = 0;
};

} // namespace ks::text
