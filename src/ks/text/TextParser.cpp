#include "ks/text/TextParser.h"

#include <new>

#include "ks/memory/Allocation.h"

namespace ks::text {

bool TextFontOverride::matches(u32 value) const {
    switch (matchMode) {
    case MatchEqual:
        return value == mask;
    case MatchAny:
        return (value & mask) != 0;
    case MatchAll:
        return (value & mask) == mask;
    default:
        return false;
    }
}

void TextParser::operator delete(void* p) {
    ks::memory::free(p);
}

ks::fnd::RefPtr<TextObject> TextParser::parse(const ks::fnd::RefPtr<FontSet>& fontSet, const u32* text,
                                              const TextParseParam& param) {
    if (text == nullptr || m_pool == nullptr) return {};
    ks::fnd::RefPtr<TextObject> object(new (m_pool, 8) TextObject(m_pool));
    if (!object) return {};

    fontIndexStack.reset(static_cast<u8>(param.fontIndex));
    colorStack.reset(param.color);
    sizeStack.reset(GlyphSize{param.glyphWidth, param.glyphHeight});
    glyphFlagStack.reset(param.glyphFlag != 0 ? 1 : 0);
    renderingSwitchStack.reset(param.renderingSwitch != 0 ? 1 : 0);
    glyphModeStack.clear();
    variantMaskStack.reset(0xFFFFFFFFu);
    layerMaskStack.reset(param.layerMask);
    weightStack.reset(param.weight);
    spacingStack.reset(TextSpacing{param.letterSpacing, param.lineSpacing});
    fixedAdvanceStack.reset(NoFixedAdvance);
    proportionalStack.reset(param.proportional != 0 ? 1 : 0);
    fontMaskStack.reset(0xFFFFFFFFu);
    m_cellWidth = param.cellWidth;
    m_overrideCount = param.overrideCount < MaxFontOverrides ? param.overrideCount : MaxFontOverrides;
    for (u32 i = 0; i < m_overrideCount; ++i)
        m_overrides[i] = param.overrides[i];
    lastPlacedGlyph = -1;
    overlay = false;
    m_fontSet = fontSet.get();
    m_text = object.get();
    applyFontState();

    interpretCodes(text);

    m_text = nullptr;
    m_fontSet = nullptr;
    m_request.font = nullptr;
    m_request.rule = nullptr;
    return object;
}

void TextParser::applyFontState() {
    m_request.fontIndex = fontIndexStack.top();
    m_request.size = sizeStack.top();
    m_request.renderingSwitch = renderingSwitchStack.top();
    m_request.font = m_fontSet != nullptr ? m_fontSet->getFont(m_request.fontIndex) : nullptr;
    m_request.rule = nullptr;
    if (m_request.font != nullptr) {
        const u32 value = fontMaskStack.top() & m_request.font->getOwnerFlags();
        for (u32 i = 0; i < m_overrideCount; ++i)
            if (m_overrides[i].matches(value)) {
                m_request.rule = &m_overrides[i];
                m_request.size =
                    GlyphSize{static_cast<i32>(m_overrides[i].sizeWidth), static_cast<i32>(m_overrides[i].sizeHeight)};
                break;
            }
    }
}

i32 TextParser::emitChar(u32 codePoint) {
    return placeGlyphEntry(codePoint, true);
}

i32 TextParser::emitPlaceholder() {
    const i32 index = placeGlyphEntry(u32{' '}, false);
    if (index < 0) return index;
    TextEntry& e = m_text->getEntry(static_cast<u32>(index));
    e.offsetX = e.offsetY = 0;
    e.advanceX = 0;
    e.width = 0;
    e.color &= 0x00FFFFFFu; // alpha 0
    return index;
}

i32 TextParser::placeGlyphEntry(u32 codePoint, bool mayOverlay) {
    if (m_text == nullptr) return -1;
    const TextFont* font = m_request.font;
    u32 code = codePoint;
    bool empty = false;
    if (font == nullptr || !font->hasGlyph(code)) {
        if (font != nullptr && font->hasGlyph(u32{'?'}))
            code = '?';
        else
            empty = true;
    }

    TextEntry* e = m_text->append();
    if (e == nullptr) return -1;
    const i32 index = static_cast<i32>(m_text->getEntryCount() - 1);
    e->kind = TextEntryGlyph;
    e->fontIndex = m_request.fontIndex;
    e->renderingSwitch = m_request.renderingSwitch;
    e->color = colorStack.top();
    e->layerMask = layerMaskStack.top();
    e->weight = weightStack.top();
    e->flags = glyphFlagStack.top() != 0 ? GlyphFlagUser : 0;
    if (empty) {
        e->codePoint = 0;
        e->flags |= GlyphFlagEmpty;
        e->glyphMode = glyphModeStack.empty() ? 0 : glyphModeStack.top();
    } else {
        e->codePoint = code;
        e->glyphMode = glyphModeStack.empty() ? font->getGlyphMode() : glyphModeStack.top();
        e->variant = variantMaskStack.top() & font->getVariantBits();
        e->width = font->getGlyphWidth(code, m_request.size.width, m_request.size.height);
        e->height = static_cast<f32>(m_request.size.height);
        if (const TextFontOverride* rule = m_request.rule) {
            e->ruleValues[0] = rule->values[0];
            e->ruleValues[1] = rule->values[1];
            if (rule->classFlag != 0) e->flags |= GlyphFlagOverrideClass;
        }
        const f32 letter = spacingStack.top().letter;
        if (fixedAdvanceStack.top() != NoFixedAdvance) {
            e->advanceX = static_cast<f32>(fixedAdvanceStack.top());
        } else if (proportionalStack.top() != 0) {
            e->advanceX = e->width + letter;
        } else {
            const f32 cell = static_cast<f32>(m_cellWidth != 0 ? static_cast<i32>(m_cellWidth) : m_request.size.width);
            e->offsetX = (cell - e->width) * 0.5f;
            e->advanceX = cell + letter;
        }
    }

    // Drawn over the glyph just before it, centred, taking over its advances.
    if (mayOverlay && overlay && lastPlacedGlyph >= 0 && lastPlacedGlyph == index - 1) {
        TextEntry& prev = m_text->getEntry(static_cast<u32>(lastPlacedGlyph));
        e->offsetX = prev.offsetX + (prev.width - e->width) * 0.5f;
        e->advanceX = prev.advanceX;
        e->advanceY = prev.advanceY;
        prev.advanceX = 0;
        prev.advanceY = 0;
        e->flags |= GlyphFlagStacked;
        e->ruleValues[0] = e->ruleValues[1] = 0;
    }
    lastPlacedGlyph = index;
    return index;
}

i32 TextParser::placeZeroWidthGlyph() {
    u32 code = 0x20;
    if (const TextFont* font = m_request.font) {
        for (u32 c = 0x20; c <= 0xFE; ++c)
            if (font->hasGlyph(c)) {
                code = c;
                break;
            }
    }
    const i32 index = placeGlyphEntry(code, false);
    if (index < 0) return index;
    TextEntry& e = m_text->getEntry(static_cast<u32>(index));
    e.offsetX = e.offsetY = 0;
    e.advanceX = e.advanceY = 0;
    e.width = e.height = 0;
    return index;
}

void TextParser::emitLineBreak() {
    if (m_text == nullptr) return;
    TextEntry* e = m_text->append();
    if (e == nullptr) return;
    e->kind = TextEntryLineBreak;
    e->fontIndex = m_request.fontIndex;
    e->advanceY = m_request.font != nullptr ? m_request.font->getLineHeight(m_request.size.height)
                                            : static_cast<f32>(m_request.size.height);
    e->advanceY += spacingStack.top().line;
    ++m_text->lineCount;
}

void TextParser::emitAdvance(f32 width, f32 height) {
    if (m_text == nullptr) return;
    TextEntry* e = m_text->append();
    if (e == nullptr) return;
    e->kind = TextEntrySpacing;
    e->width = width;
    e->height = height;
    e->advanceX = width;
}

ks::fnd::RefPtr<TextObject> parse(TextParser& parser, const ks::fnd::RefPtr<FontSet>& fontSet, const u32* text,
                                  const TextParseParam& param) {
    return parser.parse(fontSet, text, param);
}

} // namespace ks::text
