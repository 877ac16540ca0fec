#include "ks/text/TextParser.h"

#include <new>

#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/util/StringParser.h"

namespace ks::text {

namespace {
// A pair's kerning widens the first glyph's step and box.
void addKerning(TextGlyph& first, const ks::text::font::Kerning& k) {
    first.advance += k.x;
    first.extent += k.x;
    first.lineAdvance += k.y;
    first.lineHeight += k.y;
}
} // namespace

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
    if (m_current != nullptr) return emitGlyphRecord(codePoint);
    return placeGlyphEntry(codePoint, true);
}

i32 TextParser::emitPlaceholder() {
    if (m_current != nullptr) {
        const i32 i = emitGlyphRecord(u32{' '});
        if (i < 0) return i;
        TextGlyph& g = m_glyphs[static_cast<u32>(i)];
        g.advance = g.extent = g.alpha = 0;
        g.x = g.y = g.width = g.height = 0;
        g.texelWidth = g.texelHeight = 0;
        return i;
    }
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
    if (m_current != nullptr) {
        TextGlyph* g = appendRecord();
        g->flags = TextGlyphControl;
        g->code = TextCodeLineBreak;
        if (ks::text::font::Font* font = currentFont()) {
            font->findFontForCode(fallbackCharacter);
            g->lineAdvance = g->lineHeight = font->getLineHeight();
        }
        ++m_lineCount;
        return;
    }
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
    if (m_current != nullptr) {
        TextGlyph* g = appendRecord();
        g->flags = TextGlyphControl;
        g->code = TextCodeAdvance;
        g->advance = g->extent = width;
        g->lineAdvance = g->lineHeight = height;
        return;
    }
    if (m_text == nullptr) return;
    TextEntry* e = m_text->append();
    if (e == nullptr) return;
    e->kind = TextEntrySpacing;
    e->width = width;
    e->height = height;
    e->advanceX = width;
}

// ---- createText ----

ks::fnd::RefPtr<Text> TextParser::createText(const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                                             const TextParserSettings& settings) {
    if (!provider) return {};
    m_settings = settings;
    if (m_settings.source == nullptr) m_settings.source = "";
    ks::fnd::RefPtr<Text> text(new Text());
    text->setFontProvider(provider.get());
    m_provider = provider.get();
    m_current = text.get();

    beginParse();
    parseBody();

    text->glyphs = m_glyphs;
    if (ks::text::font::FontTextureDatabase* textures = m_provider->getTextures())
        for (i32 p = text->pages.next(0); p >= 0; p = text->pages.next(static_cast<u32>(p) + 1))
            if (const ks::text::font::FontTexture* t = textures->get(static_cast<u32>(p));
                t != nullptr && t->externalStorage != 0) {
                text->externalStorage = 1;
                break;
            }
    text->lines.reserve(m_lineCount + 4);
    m_current = nullptr;
    m_provider = nullptr;
    m_rule = nullptr;
    return text;
}

ks::fnd::RefPtr<Text> TextParser::createText(const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                                             const TextParserSettings& settings, const u32* codes) {
    static const u32 kEmpty[1] = {0};
    m_sourceCodes = codes != nullptr ? codes : kEmpty;
    ks::fnd::RefPtr<Text> text = createText(provider, settings);
    m_sourceCodes = nullptr;
    return text;
}

void TextParser::beginParse() {
    const TextParserSettings& s = m_settings;
    layerMaskStack.reset(s.layerMask);
    fontIndexStack.reset(s.fontIndex);
    colorStack.reset(s.color);
    weightStack.reset(s.weight);
    outlineColorStack.reset(s.outlineColor);
    sizeStack.reset(GlyphSize{static_cast<i32>(s.size[0]), static_cast<i32>(s.size[1])});
    spacingStack.reset(TextSpacing{s.spacing[0], s.spacing[1]});
    fixedAdvanceStack.reset(NoFixedAdvance);
    boldStack.reset(s.bold);
    italicStack.reset(s.italic);
    outlineOnStack.reset(s.outlineOn);
    proportionalStack.reset(s.proportional);
    glyphModeStack.clear();
    fontMaskStack.reset(0xFFFFFFFFu);
    // The older path's stacks keep their defaults.
    glyphFlagStack.reset(0);
    renderingSwitchStack.reset(0);
    variantMaskStack.reset(0xFFFFFFFFu);
    m_cellWidth = s.cellWidth;
    m_overrideCount = s.overrideCount < MaxFontOverrides ? s.overrideCount : MaxFontOverrides;
    for (u32 i = 0; i < m_overrideCount; ++i)
        m_overrides[i] = s.overrides[i];
    m_lineCount = 0;
    overlayMode = 0;
    lastPlacedGlyph = -1;
    m_glyphs.clear();
    applyStyle();

    Text& t = *m_current;
    if (s.shadowOn != 0) t.shadowOn = 1;
    t.shadowBorder[0] = s.shadowBorder[0];
    t.shadowBorder[1] = s.shadowBorder[1];
    t.shadowOffset[0] = s.shadowOffset[0];
    t.shadowOffset[1] = s.shadowOffset[1];
    for (u32 i = 0; i < 4; ++i)
        t.shadowColor[i] = static_cast<u8>(s.shadowColor >> (8 * i));
    t.shadowBlur = static_cast<f32>(s.shadowBlur);
    t.outlineBorder[0] = s.outlineBorder[0];
    t.outlineBorder[1] = s.outlineBorder[1];
    t.slant = s.slant;
    t.translucentGlyph = t.translucentOutline = t.overlay = 0;
    t.changed = 1;
    m_lastPage = m_lastWeight = -1;
    m_cacheValid = 0;
    m_rule = nullptr;
}

void TextParser::parseBody() {
    if (m_sourceCodes != nullptr) {
        interpretCodes(m_sourceCodes);
        return;
    }
    // UTF-8 into code points, then the derived parser's interpretation.
    ks::util::UTF8Parser decoder;
    decoder.reset(m_settings.source);
    std::vector<u32> codes;
    codes.reserve(decoder.length() + 1);
    while (!decoder.isEnd()) {
        const void* before = decoder.cursor;
        const u32 c = decoder.advance();
        if (decoder.cursor == before) break;
        if (c != 0) codes.push_back(c);
    }
    codes.push_back(0);
    interpretCodes(codes.data());
}

ks::text::font::Font* TextParser::currentFont() const {
    ks::text::font::FontDatabase* fonts = m_provider != nullptr ? m_provider->getFonts() : nullptr;
    return fonts != nullptr ? fonts->get(fontIndexStack.top()) : nullptr;
}

const TextFontOverride* TextParser::matchRule(u32 value) const {
    for (u32 i = 0; i < m_overrideCount; ++i)
        if (m_overrides[i].matches(value)) return &m_overrides[i];
    return nullptr;
}

void TextParser::applyStyle() {
    ks::text::font::Font* font = currentFont();
    if (font == nullptr) return;
    font->invalidateCache();
    for (u32 i = 0; i < font->getAssetCount(); ++i) {
        ks::text::font::FontAsset* asset = font->getAsset(i);
        if (asset == nullptr) continue;
        const TextFontOverride* rule = matchRule(fontMaskStack.top() & asset->ownerFlags);
        ks::text::font::FontStyle style;
        style.width = rule != nullptr ? static_cast<i32>(rule->sizeWidth) : sizeStack.top().width;
        style.height = rule != nullptr ? static_cast<i32>(rule->sizeHeight) : sizeStack.top().height;
        if (rule != nullptr)
            for (u32 k = 0; k < 4; ++k)
                style.spacing[k] = static_cast<f32>(rule->spacing[k]);
        style.reduction = m_settings.reduction;
        style.outlineWidth = outlineOnStack.top() != 0 ? m_settings.outlineWidth : 0;
        style.blurRadius = m_settings.shadowBlur;
        style.shadow = m_settings.shadowOn;
        style.bold = boldStack.top();
        asset->setStyle(style);
    }
    if (outlineOnStack.top() != 0 && m_current != nullptr) m_current->outlineOn = 1;
}

TextGlyph* TextParser::appendRecord() {
    m_glyphs.emplace_back();
    return &m_glyphs.back();
}

i32 TextParser::emitGlyphRecord(u32 code) {
    if (code == 0) return -1;
    appendRecord();
    const i32 index = static_cast<i32>(m_glyphs.size() - 1);
    TextGlyph& g = m_glyphs.back();
    ks::text::font::Font* font = currentFont();
    ks::text::font::FontAsset* asset = font != nullptr ? font->findFontForCode(code) : nullptr;
    if (asset == nullptr && font != nullptr) {
        asset = font->findFontForCode(u32{'?'});
        code = '?';
    }
    if (asset == nullptr) {
        g = TextGlyph{};
        g.flags = TextGlyphControl;
        return index;
    }
    ks::text::font::FontAssetDatabase* assets = m_provider->getAssets();
    TextGlyph* prev = lastPlacedGlyph >= 0 ? &m_glyphs[static_cast<u32>(lastPlacedGlyph)] : nullptr;
    ks::text::font::FontAsset* prevAsset = prev != nullptr && assets != nullptr ? assets->get(prev->font) : nullptr;
    lastPlacedGlyph = index;

    const ks::text::font::GlyphKey key = *asset->getGlyphKey(code);
    const ks::text::font::GlyphMetrics m = *asset->getGlyphMetrics(code);
    g.key = key;
    g.cell = m.layout;
    g.x = m.left;
    g.y = m.top;
    g.width = m.cellImageWidth;
    g.height = m.cellImageHeight;
    g.texelX = m.texel[0];
    g.texelY = m.texel[1];
    g.texelWidth = m.texel[2];
    g.texelHeight = m.texel[3];
    g.page = static_cast<u8>(asset->getTextureId());
    g.font = static_cast<u8>(asset->getDatabaseIndex());
    g.glyphByte = glyphModeStack.empty() ? asset->getDefaultGlyphByte() : glyphModeStack.top();
    if (g.glyphByte == 0 && asset->ownerFlags == 0) g.flags |= TextGlyphNoGlyphByte;
    g.weight = weightStack.top();
    g.layerMask = layerMaskStack.top();
    g.code = code;
    g.alpha = 1.0f;
    g.color = colorStack.top();
    const bool outline = outlineOnStack.top() != 0;
    g.secondaryColor = outline ? outlineColorStack.top() : 0;

    const u32 value = fontMaskStack.top() & asset->ownerFlags;
    if (m_cacheValid == 0 || value != m_cachedMask) {
        m_rule = matchRule(value);
        m_cachedMask = value;
        m_cacheValid = 1;
    }
    ks::text::font::FontTextureDatabase* textures = m_provider->getTextures();
    if (const ks::text::font::FontTexture* t = textures != nullptr ? textures->get(g.page) : nullptr;
        t != nullptr && t->characterTint == 0)
        g.color |= 0x00FFFFFFu;
    if (italicStack.top() != 0) g.flags |= TextGlyphSlanted;
    if (proportionalStack.top() != 0) g.flags |= TextGlyphProportional;

    const f32 letter = spacingStack.top().letter;
    if (fixedAdvanceStack.top() != NoFixedAdvance) {
        g.advance = g.extent = static_cast<f32>(fixedAdvanceStack.top());
        g.flags &= static_cast<u16>(~TextGlyphProportional);
    } else if ((g.flags & TextGlyphProportional) != 0) {
        g.advance = m.advance + letter;
        g.extent = m.extent;
        if (prev != nullptr && (prev->flags & TextGlyphProportional) != 0) {
            if (prevAsset == asset ||
                (prevAsset != nullptr && prevAsset->ownerId == asset->ownerId && asset->ownerId >= 0)) {
                addKerning(*prev, asset->getKerning(prev->code, code));
            } else if (asset->inSecondSet(prev->code) || asset->inSecondSet(code)) {
                // Pairs across assets kern through the asset whose shared code set names them.
                addKerning(*prev, asset->getKerning(prev->code, code));
            } else if (prevAsset != nullptr && (prevAsset->inSecondSet(prev->code) || prevAsset->inSecondSet(code))) {
                addKerning(*prev, prevAsset->getKerning(prev->code, code));
            } else if ((prev->flags & TextGlyphOverlaid) == 0) {
                prev->advance = prev->extent + letter;
            }
        }
    } else {
        const f32 cell = static_cast<f32>(m_cellWidth != 0 ? static_cast<i32>(m_cellWidth) : sizeStack.top().width);
        g.advance = cell + letter;
        g.extent = cell;
        g.x = (cell - g.width) * 0.5f;
    }
    g.lineAdvance = spacingStack.top().line + m.lineHeight;
    g.lineHeight = m.lineHeight2;
    g.baseline = m.ascent;

    const f32 slant = m_settings.slant;
    if ((g.flags & TextGlyphSlanted) != 0) g.extent += slant * g.height;
    if (prev != nullptr && (prev->flags & TextGlyphSlanted) != 0 && (g.flags & TextGlyphSlanted) == 0) {
        prev->extent += slant * prev->height;
        prev->advance += slant * prev->height;
    }
    if (m.noImage != 0) g.flags |= TextGlyphNoImage;
    if (m_rule != nullptr && m_rule->classFlag != 0) {
        g.flags |= TextGlyphClass;
        if (m_rule->classFlag == 1) m_current->classSwitch = 1;
    }
    for (u32 i = 0; i < markedCodeCount && i < 8; ++i)
        if (markedCodes[i] == code) g.flags |= TextGlyphMarked;
    if (static_cast<i32>(g.page) != m_lastPage) {
        m_current->pages.insert(g.page);
        m_lastPage = g.page;
    }
    if (static_cast<i32>(g.weight) != m_lastWeight) {
        m_current->weights.insert(g.weight);
        m_lastWeight = g.weight;
    }
    if ((g.color >> 24) != 255) m_current->translucentGlyph = 1;
    if (outline && (g.secondaryColor >> 24) != 255) m_current->translucentOutline = 1;
    if (m_rule != nullptr) {
        g.ruleValues[0] = m_rule->values[0];
        g.ruleValues[1] = m_rule->values[1];
    }
    if (prev != nullptr && overlayMode != 0) {
        if (overlayMode == 3)
            g.x = prev->width - g.width;
        else if (overlayMode == 2)
            g.x = 0;
        else if (overlayMode == 1)
            g.x = (prev->width - g.width) * 0.5f + prev->x;
        g.flags |= TextGlyphOverlaid;
        g.advance = prev->advance;
        g.extent = prev->extent;
        prev->advance = prev->extent = 0;
        g.ruleValues[0] = g.ruleValues[1] = 0;
        m_current->overlay = 1;
    }
    return index;
}

ks::fnd::RefPtr<TextObject> parse(TextParser& parser, const ks::fnd::RefPtr<FontSet>& fontSet, const u32* text,
                                  const TextParseParam& param) {
    return parser.parse(fontSet, text, param);
}

} // namespace ks::text
