#pragma once
// The engine's text parser: style stacks, the glyph-cache request they make, and the glyph
// placement that the derived parsers' code interpretation drives.
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/text/Text.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::util {
class StringParser;
}
namespace ks::text::font {
class Font;
class FontAsset;
class FontProvider;
} // namespace ks::text::font

namespace ks::text {

// A per-font rule: while the font mask stack's top ANDed with a font's owner flags matches the
// mask, glyphs of that font take the rule's size and carry its two values.
struct TextFontOverride {
    enum MatchMode : u32 {
        MatchEqual = 0, // the value equals the mask
        MatchAny = 1,   // the value shares a bit with the mask
        MatchAll = 2,   // every bit of the mask is in the value
    };
    u32 sizeWidth = 0;
    u32 sizeHeight = 0;
    i32 values[2] = {};
    u32 spacing[4] = {};
    u32 mask = 0;
    u32 matchMode = MatchEqual; // any other mode never matches
    u8 classFlag = 0;

    bool matches(u32 value) const;
};

constexpr u32 MaxFontOverrides = 4;

// The parse-parameter record of `parse`: font index, colour, glyph size, the initial glyph flag,
// the initial rendering switch (the bold face) and value1 (the slant) start the parse; the other
// numbered values are carried, as no layout reads them.
struct TextParseParam {
    f32 value1 = 0;
    u32 fontIndex = 0;
    u32 color = 0;
    u32 value4 = 0;
    u32 value5 = 0;
    i32 glyphWidth = 0;
    i32 glyphHeight = 0;
    f32 value8 = 0;
    f32 value9 = 0;
    u32 value10 = 0;
    f32 value11 = 0;
    u32 value12 = 0;
    f32 value13 = 0;
    u8 glyphFlag = 0;
    f32 value15 = 0;
    f32 value16 = 0;
    u8 value17 = 0;
    f32 value18 = 0;
    u8 value19[4] = {};
    u8 renderingSwitch = 0;
    // Start the layer-mask, weight, spacing and proportional stacks.
    u32 layerMask = 0;
    u8 weight = 0;
    f32 letterSpacing = 0;
    f32 lineSpacing = 0;
    u8 proportional = 1;
    u32 cellWidth = 0; // fixed cells: 0 takes the glyph size's width
    TextFontOverride overrides[MaxFontOverrides];
    u32 overrideCount = 0; // more than MaxFontOverrides counts as MaxFontOverrides
};

// Eight entries; the top is in force (entry 0 while empty). A push onto a full stack replaces
// the top; a pop leaves at least `Keep` entries.
template <class T, u32 Keep = 1> class StyleStack {
public:
    static constexpr u32 Capacity = 8;

    void reset(const T& v) {
        m_entries[0] = v;
        m_count = 1;
    }
    void clear() { m_count = 0; }
    void push(const T& v) {
        if (m_count < Capacity)
            m_entries[m_count++] = v;
        else
            m_entries[Capacity - 1] = v;
    }
    // True when an entry was removed.
    bool pop() {
        if (m_count <= Keep) return false;
        --m_count;
        return true;
    }
    bool empty() const { return m_count == 0; }
    u32 size() const { return m_count; }
    const T& top() const { return m_entries[m_count == 0 ? 0 : m_count - 1]; }

private:
    T m_entries[Capacity] = {};
    u32 m_count = 0;
};

struct GlyphSize {
    i32 width = 0;
    i32 height = 0;
};

// What createText lays a source out with: fonts come from the provider's font table, glyphs
// from its assets, pages from its textures.
struct TextParserSettings {
    TextFontOverride overrides[MaxFontOverrides];
    u32 overrideCount = 0;        // more than MaxFontOverrides counts as MaxFontOverrides
    const char* source = nullptr; // UTF-8; null is ""
    f32 slant = 0.3f;
    u8 fontIndex = 0;
    u32 layerMask = 0;
    u32 cellWidth = 0; // fixed cells: 0 takes the size's width
    u32 size[2] = {32, 32};
    f32 spacing[2] = {0, 0}; // letter, line
    f32 reduction = 1.0f;
    u32 color = 0xFFFFFFFFu;        // RGBA bytes, R in the low byte
    u32 outlineColor = 0xFF000000u; // opaque black
    f32 outlineBorder[2] = {0.0f, 1.0f};
    u8 outlineWidth = 2;
    u8 outlineOn = 0;
    u32 shadowColor = 0xFF000000u;
    f32 shadowBorder[2] = {0.0f, 1.0f};
    f32 shadowOffset[2] = {0, 0};
    u8 shadowBlur = 0;
    u8 shadowOn = 0;
    u8 weight = 0;
    u8 glyphFlag = 0; // starts the glyph-flag stack (TextGlyphUser)
    u8 bold = 0;
    u8 italic = 0;
    u8 proportional = 1;
};

struct TextSpacing {
    f32 letter = 0; // added to each advance
    f32 line = 0;   // added to each line advance
};

constexpr i16 NoFixedAdvance = -32768;

class TextParser : public ks::fnd::IntrusiveRefCounter {
public:
    explicit TextParser(ks::memory::MemoryPool* pool) : m_pool(pool) {}
    ~TextParser() override = default;
    static void operator delete(void* p);

    // Lays the settings' source out over the provider's fonts into a new text (4 line records
    // reserved; the formatter builds them). Null without provider.
    ks::fnd::RefPtr<Text> createText(const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                                     const TextParserSettings& settings);
    // The same over a zero-terminated code sequence that is already decoded (values past the
    // Unicode range included, as in-band codes and their arguments are); settings.source is unused.
    ks::fnd::RefPtr<Text> createText(const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                                     const TextParserSettings& settings, const u32* codes);

    ks::memory::MemoryPool* getPool() const { return m_pool; }

    StyleStack<u8> fontIndexStack;
    StyleStack<u32> colorStack;
    StyleStack<GlyphSize> sizeStack;
    StyleStack<u8> glyphFlagStack;
    StyleStack<u8> renderingSwitchStack;
    StyleStack<u8, 0> glyphModeStack; // starts empty; the font's own mode applies then
    StyleStack<u32> variantMaskStack;
    StyleStack<u32> layerMaskStack;
    StyleStack<u8> weightStack;
    StyleStack<TextSpacing> spacingStack;
    StyleStack<i16> fixedAdvanceStack; // NoFixedAdvance: the glyph's own spacing
    StyleStack<u8> proportionalStack;  // 0: every glyph centred in a cell of the same width
    StyleStack<u32> fontMaskStack;     // selects the override rule with the font's owner flags
    StyleStack<u32> outlineColorStack;
    StyleStack<u8> boldStack;
    StyleStack<u8> italicStack;
    StyleStack<u8> outlineOnStack;

    // Codes that mark their glyphs (TextGlyphMarked); set by derived parsers.
    u32 markedCodes[8] = {};
    u32 markedCodeCount = 0;
    // Glyphs drawn over the glyph before them: 0 off, 1 centred, 2 left, 3 right, other values
    // at their own position; set by derived parsers.
    u8 overlayMode = 0;

protected:
    virtual void interpretCodes(const u32* text) = 0;
    // createText's steps: the stacks and the text's effect settings from the settings, the walk
    // over the source (decoded as UTF-8 into interpretCodes), the font style of the stacks.
    virtual void beginParse();
    virtual void parseBody();
    virtual void applyStyle();

    const TextParserSettings& getSettings() const { return m_settings; }
    // The decoded codes of createText's code form; null when the settings' source is laid out.
    const u32* getSourceCodes() const { return m_sourceCodes; }
    // After a size or bold change: the current font's assets take the stacks' style.
    void applyFontState() { applyStyle(); }
    // The code whose font gives a line break its height (0 in the base).
    u32 fallbackCharacter = 0;

    // Places a glyph record (or "?", or a control record when the font has neither); answers its
    // index or -1. The advance is the fixed advance when one is pushed, else the glyph's advance
    // plus the letter spacing, or with proportional spacing off the cell plus the letter spacing.
    // While the overlay mode is set, the glyph is drawn over the glyph just before it.
    i32 emitChar(u32 codePoint);
    // A space (or "?") that keeps the font's line height but takes no room and shows nothing.
    i32 emitPlaceholder();
    // The first code point from U+0020 to U+00FE that the font has, with no extent at all.
    i32 placeZeroWidthGlyph();
    void emitLineBreak();
    void emitAdvance(f32 width, f32 height);

    i32 lastPlacedGlyph = -1;

private:
    // createText's emission: records into m_glyphs.
    i32 emitGlyphRecord(u32 code);
    TextGlyph* appendRecord();
    ks::text::font::Font* currentFont() const;
    const TextFontOverride* matchRule(u32 value) const;

    ks::text::font::FontProvider* m_provider = nullptr;
    Text* m_current = nullptr;
    TextParserSettings m_settings;
    std::vector<TextGlyph> m_glyphs;
    i32 m_lastPage = -1;
    i32 m_lastWeight = -1;
    u32 m_cachedMask = 0;
    u8 m_cacheValid = 0;
    const TextFontOverride* m_rule = nullptr;
    u32 m_lineCount = 0;
    const u32* m_sourceCodes = nullptr; // createText over decoded codes

    ks::memory::MemoryPool* m_pool;
    u32 m_cellWidth = 0;
    TextFontOverride m_overrides[MaxFontOverrides];
    u32 m_overrideCount = 0;
};

// The parse-parameter form of createText over decoded codes, with the provider's fonts.
ks::fnd::RefPtr<Text> parse(TextParser& parser, const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                            const u32* codes, const TextParseParam& param);

// The source through the decoder as zero-terminated code points (NULs dropped; a decoder that
// does not move ends the walk).
std::vector<u32> decodeCodes(ks::util::StringParser& decoder, const void* source);

} // namespace ks::text
