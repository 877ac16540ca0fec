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

i32 TextParser::emitChar(u32 codePoint) {
    return emitGlyphRecord(codePoint);
}

i32 TextParser::emitPlaceholder() {
    const i32 i = emitGlyphRecord(u32{' '});
    if (i < 0) return i;
    TextGlyph& g = m_glyphs[static_cast<u32>(i)];
    g.advance = g.extent = g.alpha = 0;
    g.x = g.y = g.width = g.height = 0;
    g.texelWidth = g.texelHeight = 0;
    return i;
}

i32 TextParser::placeZeroWidthGlyph() {
    u32 code = 0x20;
    if (ks::text::font::Font* font = currentFont()) {
        for (u32 c = 0x20; c <= 0xFE; ++c)
            if (font->findFontForCode(c) != nullptr) {
                code = c;
                break;
            }
    }
    // Not drawn over the glyph before it, whatever the overlay mode.
    const u8 mode = overlayMode;
    overlayMode = 0;
    const i32 i = emitGlyphRecord(code);
    overlayMode = mode;
    if (i < 0) return i;
    TextGlyph& g = m_glyphs[static_cast<u32>(i)];
    g.x = g.y = g.width = g.height = 0;
    g.advance = g.extent = g.lineAdvance = 0;
    g.texelWidth = g.texelHeight = 0;
    return i;
}

void TextParser::emitLineBreak() {
    TextGlyph* g = appendRecord();
    g->flags = TextGlyphControl;
    g->code = TextCodeLineBreak;
    if (ks::text::font::Font* font = currentFont()) {
        font->findFontForCode(fallbackCharacter);
        g->lineAdvance = g->lineHeight = font->getLineHeight();
    }
    ++m_lineCount;
}

void TextParser::emitAdvance(f32 width, f32 height) {
    TextGlyph* g = appendRecord();
    g->flags = TextGlyphControl;
    g->code = TextCodeAdvance;
    g->advance = g->extent = width;
    g->lineAdvance = g->lineHeight = height;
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
    glyphFlagStack.reset(s.glyphFlag != 0 ? 1 : 0);
    renderingSwitchStack.reset(s.bold); // the switch is the bold face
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
    interpretCodes(decodeCodes(decoder, m_settings.source).data());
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
    if (glyphFlagStack.top() != 0) g.flags |= TextGlyphUser;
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

ks::fnd::RefPtr<Text> parse(TextParser& parser, const ks::fnd::RefPtr<ks::text::font::FontProvider>& provider,
                            const u32* codes, const TextParseParam& param) {
    if (codes == nullptr) return {};
    TextParserSettings s;
    s.slant = param.value1;
    s.fontIndex = static_cast<u8>(param.fontIndex);
    s.color = param.color;
    s.size[0] = static_cast<u32>(param.glyphWidth > 0 ? param.glyphWidth : 0);
    s.size[1] = static_cast<u32>(param.glyphHeight > 0 ? param.glyphHeight : 0);
    s.glyphFlag = param.glyphFlag;
    s.bold = param.renderingSwitch != 0 ? 1 : 0;
    s.layerMask = param.layerMask;
    s.weight = param.weight;
    s.spacing[0] = param.letterSpacing;
    s.spacing[1] = param.lineSpacing;
    s.proportional = param.proportional;
    s.cellWidth = param.cellWidth;
    s.overrideCount = param.overrideCount < MaxFontOverrides ? param.overrideCount : MaxFontOverrides;
    for (u32 i = 0; i < s.overrideCount; ++i)
        s.overrides[i] = param.overrides[i];
    return parser.createText(provider, s, codes);
}

std::vector<u32> decodeCodes(ks::util::StringParser& decoder, const void* source) {
    decoder.reset(source);
    std::vector<u32> codes;
    codes.reserve(decoder.length() + 1);
    while (!decoder.isEnd()) {
        const void* before = decoder.cursor;
        const u32 c = decoder.advance();
        if (decoder.cursor == before) break;
        if (c != 0) codes.push_back(c);
    }
    codes.push_back(0);
    return codes;
}

} // namespace ks::text
