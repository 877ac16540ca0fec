#include "ov/text/KivosTextParser.h"

namespace Ov::Text {

void KivosTextParser::interpretCodes(const u32* text) {
    m_pendingRunGlyph = 0;
    m_pendingRunLength = 0;
    m_groupOpen = false;
    overlayMode = 0;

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
            // The switch is the bold face.
            renderingSwitchStack.push(code == TextCodeRenderingOn ? 1 : 0);
            boldStack.push(code == TextCodeRenderingOn ? 1 : 0);
            applyFontState();
            break;
        case TextCodeRenderingPop:
            if (renderingSwitchStack.pop() | boldStack.pop()) applyFontState();
            break;
        case TextCodeBlank:
            emitAdvance(static_cast<f32>(static_cast<i32>(argument)), 0.0f);
            break;
        // A pushed font draws at the style its assets hold: the renderer prepares each slot's
        // font before it lays a text out.
        case TextCodeFontPush:
            fontIndexStack.push(static_cast<u8>(argument));
            break;
        case TextCodeFontPop:
            fontIndexStack.pop();
            break;
        case TextCodeOverlayBegin:
            flushPendingRun();
            fontIndexStack.push(static_cast<u8>(argument));
            break;
        case TextCodeOverlayEnd:
            fontIndexStack.pop();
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
            m_groupOpen = true;
            break;
        case TextCodeGroupClose:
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
            // The glyphs since the mark stand centred over the group's first.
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

} // namespace Ov::Text
