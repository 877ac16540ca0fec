#include "ov/text/KivosTextParser.h"

namespace Ov::Text {

using ks::text::TextEntry;

void KivosTextParser::interpretCodes(const u32* text) {
    m_pendingRunGlyph = 0;
    m_pendingRunLength = 0;
    m_groupOpen = false;
    i32 mark = -1;

    for (const u32* p = text;; ++p) {
        const u32 code = *p;
        // Codes with an argument read the next unit; a terminator there ends the text, so
        // nothing past it is read.
        u32 argument = 0;
        switch (code) {
        case TextCodeBlank:
        case TextCodeFontPush:
        case TextCodeOverlayBegin:
        case TextCodeColorPush:
        case TextCodeGlyphModePush:
        case TextCodeVariantPush:
            argument = *++p;
            if (argument == 0) {
                flushPendingRun();
                return;
            }
            break;
        default:
            break;
        }

        switch (code) {
        case 0:
            flushPendingRun();
            return;
        case 0x0A:
        case TextCodeLineBreak:
            flushPendingRun();
            emitLineBreak();
            break;
        case 0x0D:
        case TextCodeIgnored:
            break;
        case TextRunGlyph:
            m_pendingRunGlyph = TextRunGlyph;
            ++m_pendingRunLength;
            break;
        case TextCodeZeroWidthGlyph:
            placeZeroWidthGlyph();
            break;
        case TextCodeGlyphFlagOn:
            glyphFlagStack.push(1);
            break;
        case TextCodeGlyphFlagOff:
            glyphFlagStack.push(0);
            break;
        case TextCodeGlyphFlagPop:
            glyphFlagStack.pop();
            break;
        case TextCodeRenderingOn:
        case TextCodeRenderingOff:
            renderingSwitchStack.push(code == TextCodeRenderingOn ? 1 : 0);
            // Laid out as glyph records, the switch is the bold face.
            if (getText() == nullptr) {
                boldStack.push(code == TextCodeRenderingOn ? 1 : 0);
                applyStyle();
            }
            applyFontState();
            break;
        case TextCodeRenderingPop:
            if (renderingSwitchStack.pop()) applyFontState();
            if (getText() == nullptr && boldStack.pop()) applyStyle();
            break;
        case TextCodeBlank:
            emitAdvance(static_cast<f32>(static_cast<i32>(argument)), 0.0f);
            break;
        case TextCodeFontPush:
            fontIndexStack.push(static_cast<u8>(argument));
            applyFontState();
            break;
        case TextCodeFontPop:
            if (fontIndexStack.pop()) applyFontState();
            break;
        case TextCodeOverlayBegin:
            flushPendingRun();
            fontIndexStack.push(static_cast<u8>(argument));
            applyFontState();
            overlay = true;
            break;
        case TextCodeOverlayEnd:
            overlay = false;
            if (fontIndexStack.pop()) applyFontState();
            break;
        case TextCodeColorPush:
            colorStack.push(argument);
            break;
        case TextCodeColorPop:
            colorStack.pop();
            break;
        case TextCodeGlyphModePush:
            if (static_cast<u8>(argument) <= 2) glyphModeStack.push(static_cast<u8>(argument));
            break;
        case TextCodeGlyphModePop:
            glyphModeStack.pop();
            break;
        case TextCodeGroupMark:
            mark = lastPlacedGlyph;
            m_groupOpen = getText() == nullptr;
            break;
        case TextCodeGroupClose:
            if (mark != -1) closeStackedGroup(mark);
            mark = -1;
            m_groupOpen = false;
            overlayMode = 0;
            break;
        case TextCodeVariantPush:
            variantMaskStack.push(argument);
            break;
        case TextCodeVariantPop:
            variantMaskStack.pop();
            break;
        default:
            flushPendingRun();
            emitChar(code);
            // Glyph records of a group stand over the group's first, centred on it.
            if (m_groupOpen) overlayMode = 1;
            break;
        }
    }
}

void KivosTextParser::flushPendingRun() {
    if (m_pendingRunLength == 0) return;
    const ks::text::GlyphSize top = sizeStack.top();
    sizeStack.push(ks::text::GlyphSize{static_cast<i32>(m_pendingRunLength) * top.width, top.height});
    applyFontState();
    emitChar(m_pendingRunGlyph);
    m_pendingRunLength = 0;
    if (sizeStack.size() > 1) {
        sizeStack.pop();
        applyFontState();
    }
}

void KivosTextParser::closeStackedGroup(i32 mark) {
    ks::text::TextObject* text = getText();
    if (text == nullptr || mark < 0 || static_cast<u32>(mark) >= text->getEntryCount()) return;
    TextEntry& base = text->getEntry(static_cast<u32>(mark));
    base.flags |= ks::text::GlyphFlagGroupBase;
    text->hasStackedGlyphs = true;

    for (i32 i = mark + 1; i <= lastPlacedGlyph; ++i) {
        TextEntry& e = text->getEntry(static_cast<u32>(i));
        if (e.kind != ks::text::TextEntryGlyph) continue;
        e.advanceX = 0;
        e.advanceY = 0;
        if ((e.flags & ks::text::GlyphFlagStacked) != 0) {
            e.offsetX = text->getEntry(static_cast<u32>(i - 1)).offsetX;
            continue;
        }
        e.flags |= ks::text::GlyphFlagStacked;
        if (i != mark + 1) continue;
        // The first glyph stands centred on the base; a wider one widens the base by half the
        // difference. Its pen sits after the base's advance.
        e.placement = ks::text::GlyphPlacementGroupTop;
        if (e.width > base.width) {
            const f32 half = (e.width - base.width) * 0.5f;
            base.offsetX += half;
            base.advanceX += half;
            base.groupHalf = half;
        }
        e.offsetX = base.offsetX + (base.width - e.width) * 0.5f - base.advanceX;
    }
}

} // namespace Ov::Text
