#pragma once
// The engine parser of the game's texts: interprets the in-band control codes U+100C00 to
// U+100C15 (some followed by one argument unit) while it places the glyphs.
#include "common/Types.h"
#include "ks/text/TextParser.h"

namespace Ov::Text {

// Control codes of game texts.
enum TextControlCode : u32 {
    TextCodeLineBreak = 0x100C00,
    TextCodeZeroWidthGlyph = 0x100C01,
    TextCodeGlyphFlagOn = 0x100C02,
    TextCodeGlyphFlagOff = 0x100C03,
    TextCodeGlyphFlagPop = 0x100C04,
    TextCodeRenderingOn = 0x100C05,
    TextCodeRenderingOff = 0x100C06,
    TextCodeRenderingPop = 0x100C07,
    TextCodeBlank = 0x100C08,    // i32 width
    TextCodeFontPush = 0x100C09, // font index in the low byte
    TextCodeFontPop = 0x100C0A,
    TextCodeOverlayBegin = 0x100C0B, // font index in the low byte: the icon font, placed in line
    TextCodeOverlayEnd = 0x100C0C,
    TextCodeColorPush = 0x100C0D, // u32 RGBA
    TextCodeColorPop = 0x100C0E,
    TextCodeGlyphModePush = 0x100C0F, // mode 0-2 in the low byte
    TextCodeGlyphModePop = 0x100C10,
    TextCodeGroupMark = 0x100C11,
    TextCodeGroupClose = 0x100C12,
    TextCodeVariantPush = 0x100C13, // u32 mask
    TextCodeVariantPop = 0x100C14,
    TextCodeIgnored = 0x100C15,
};

// Box-drawing line: a run of them is drawn as one glyph as wide as the run.
constexpr u32 TextRunGlyph = 0x2500;

class KivosTextParser final : public ks::text::TextParser {
public:
    explicit KivosTextParser(ks::memory::MemoryPool* pool) : ks::text::TextParser(pool) {}

protected:
    void interpretCodes(const u32* text) override;

private:
    void flushPendingRun();

    u32 m_pendingRunGlyph = 0;
    u32 m_pendingRunLength = 0;
    bool m_groupOpen = false; // between a group's mark and close
};

} // namespace Ov::Text
