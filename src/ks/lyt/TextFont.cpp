#include "ks/lyt/TextFont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ks/font/FontAsset.h"
#include "ks/font/FontProvider.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/FontSet.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/memory/Allocation.h"
#include "ks/text/NumberTextParser.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/TextFormatter.h"
#include "ks/text/TextDrawer.h"
#include "ks/text/TextRenderer.h"
#include "ks/util/StringParser.h"

namespace ks::lyt {

namespace {

namespace ts = text_style;

// One float step above the float nearest to pi / 180, as every degree conversion here uses.
constexpr f32 kDegToRad = 0.017453294f;

ks::text::NumberTextParser* gNumberParser = nullptr;
ks::text::StandardTextParser* gTextParser = nullptr;

u32 colorByte(f32 c) {
    if (!(c > 0.0f)) return 0;
    if (c > 1.0f) return 255;
    return static_cast<u32>(std::lround(c * 255.0f));
}

// RGB of an f32 RGBA colour as bytes with the given alpha byte, R in the low byte.
u32 packRgb(const f32 c[4], u32 alpha) {
    return colorByte(c[0]) | colorByte(c[1]) << 8 | colorByte(c[2]) << 16 | (alpha & 0xFF) << 24;
}

f32 clamp02(f32 v) {
    if (v > 2.0f) return 2.0f;
    if (!(v > 0.0f)) return 0.0f;
    return v;
}

ks::text::font::FontProvider* engineProvider() {
    TextFontProvider* p = TextFontProvider::getInstance();
    return p != nullptr ? p->getFontProvider() : nullptr;
}

// The decimal part's digits grouped by threes from the right with `group`.
std::string groupDigits(const char* number, char group) {
    std::string s(number);
    std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    std::size_t end = start;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
        ++end;
    for (std::size_t at = end; at > start + 3; at -= 3)
        s.insert(at - 3, 1, group);
    return s;
}

} // namespace

ks::text::NumberTextParser* layoutNumberParser() {
    if (gNumberParser == nullptr) {
        // On the C heap: the parsers outlive any one layout pool.
        void* m = std::malloc(sizeof(ks::text::NumberTextParser));
        if (m == nullptr) return nullptr;
        gNumberParser = ::new (m) ks::text::NumberTextParser(nullptr);
        gNumberParser->addReference();
    }
    return gNumberParser;
}

ks::text::TextParser* layoutTextParser() {
    if (gTextParser == nullptr) {
        void* d = std::malloc(sizeof(ks::util::UTF8Parser));
        void* m = d != nullptr ? std::malloc(sizeof(ks::text::StandardTextParser)) : nullptr;
        if (m == nullptr) {
            std::free(d);
            return nullptr;
        }
        gTextParser = ::new (m) ks::text::StandardTextParser(nullptr, u32{' '}, ::new (d) ks::util::UTF8Parser());
        gTextParser->addReference();
    }
    return gTextParser;
}

void releaseLayoutTextParsers() {
    if (gNumberParser != nullptr) gNumberParser->releaseReference();
    if (gTextParser != nullptr) gTextParser->releaseReference();
    gNumberParser = nullptr;
    gTextParser = nullptr;
}

TextFont::TextFont() = default;

TextFont::~TextFont() {
    setFont(nullptr);
}

void TextFont::operator delete(void* p) {
    ks::memory::free(p);
}

f32 TextFont::styleF32(u32 offset) const {
    f32 v = 0;
    if (style != nullptr) std::memcpy(&v, style + offset, 4);
    return v;
}

u32 TextFont::styleU32(u32 offset) const {
    u32 v = 0;
    if (style != nullptr) std::memcpy(&v, style + offset, 4);
    return v;
}

void TextFont::setFont(ks::text::font::Font* f) {
    if (f != nullptr) f->addReference();
    if (font != nullptr) font->releaseReference();
    font = f;
}

void TextFont::setParser(ks::text::TextParser* p) {
    parser = ks::fnd::RefPtr<ks::text::TextParser>(p);
}

bool TextFont::bind(const u8* styleRecord, TextParam* paramObject, PaneBase* ownerPane) {
    style = styleRecord;
    param = paramObject;
    owner = ownerPane;
    appliedSpacing[0] = styleF32(ts::LetterSpacing);
    appliedSpacing[1] = styleF32(ts::LineSpacing);
    selectFont();
    return font != nullptr;
}

void TextFont::selectFont() {
    missingFont = 0;
    TextFontProvider* provider = TextFontProvider::getInstance();
    if (provider == nullptr) {
        setFont(nullptr);
        return;
    }
    const char* name = style != nullptr ? reinterpret_cast<const char*>(style + kTextFontName.offset) : "";
    // With a font set the style's name is the set's, which names the engine font by pane state;
    // without one it is the engine font's own name.
    ks::text::font::Font* found = nullptr;
    if (const FontSet* set = provider->getFontSet()) {
        const char* engineName = set->fontNameFor(name, owner != nullptr ? owner->getState() : 0);
        if (engineName != nullptr) found = provider->findFont(engineName);
    } else {
        found = provider->findFont(name);
    }
    if (found == nullptr) {
        found = provider->getDefaultFont();
        missingFont = 1;
    }
    setFont(found);
}

void TextFont::reset() {
    setFont(nullptr);
    text.reset();
    parser.reset();
    style = nullptr;
    param = nullptr;
    owner = nullptr;
    lastColorValid = lastScaleValid = lastNumberValid = 0;
}

void TextFont::dropText() {
    lastColorValid = lastScaleValid = 0;
    text.reset();
}

void TextFont::buildSettings(ks::text::TextParserSettings& s) const {
    auto rule = [&](u32 i, u32 sizeOffset, u32 valuesOffset, u32 spacingOffset, u32 mask) {
        ks::text::TextFontOverride& r = s.overrides[i];
        r.sizeWidth = r.sizeHeight = styleByte(sizeOffset);
        r.values[0] = static_cast<i32>(styleF32(valuesOffset));
        r.values[1] = static_cast<i32>(styleF32(valuesOffset + 4));
        for (u32& w : r.spacing)
            w = 0;
        if (spacingOffset != 0) {
            r.spacing[0] = static_cast<u32>(styleF32(spacingOffset));
            r.spacing[2] = static_cast<u32>(styleF32(spacingOffset + 4));
        }
        r.mask = mask;
        r.matchMode = ks::text::TextFontOverride::MatchAny;
        r.classFlag = 0;
    };
    rule(0, ts::Rule1Size, ts::Rule1Values, 0, 1);
    rule(1, ts::Rule2Size, ts::Rule2Values, ts::Rule2Spacing, 2);
    rule(2, ts::Rule3Size, ts::Rule3Values, ts::Rule3Spacing, 4);
    s.overrides[2].classFlag = styleByte(ts::Rule3Class) != 0 ? 1 : 0;
    rule(3, ts::Rule4Size, ts::Rule4Values, 0, 8);
    s.overrideCount = 4;

    const u32 height = static_cast<u32>(std::max(0.0f, styleF32(ts::GlyphHeight)));
    const u32 width =
        styleByte(ts::SeparateWidth) != 0 ? static_cast<u32>(std::max(0.0f, styleF32(ts::GlyphWidth))) : height;
    s.size[0] = width;
    s.size[1] = height;
    s.fontIndex = font != nullptr ? static_cast<u8>(font->getDatabaseIndex()) : 0;
    f32 c[4];
    std::memcpy(c, style + ts::Color, sizeof c);
    s.color = packRgb(c, 255);
    s.reduction = styleF32(ts::Reduction);
    s.spacing[0] = appliedSpacing[0];
    s.spacing[1] = appliedSpacing[1];
    s.proportional = styleByte(ts::Proportional);
    s.italic = styleByte(ts::Italic);
    s.slant = std::sin(styleF32(ts::ItalicAngle) * kDegToRad);
    s.outlineOn = styleByte(ts::OutlineOn);
    s.outlineWidth = styleByte(ts::OutlineWidth);
    s.outlineBorder[0] = 0.0f;
    s.outlineBorder[1] = 1.0f;
    std::memcpy(c, style + ts::OutlineColor, sizeof c);
    s.outlineColor = packRgb(c, colorByte(c[3]));
    s.shadowOn = styleByte(ts::ShadowOn);
    std::memcpy(c, style + ts::ShadowColor, sizeof c);
    s.shadowColor = packRgb(c, colorByte(c[3]));
    s.shadowOffset[0] = styleF32(ts::ShadowOffset);
    s.shadowOffset[1] = styleF32(ts::ShadowOffset + 4);
    s.shadowBlur = styleByte(ts::ShadowBlur);
    s.shadowBorder[0] = styleF32(ts::ShadowBorder);
    s.shadowBorder[1] = 1.0f - styleF32(ts::ShadowBorder + 4);
}

void TextFont::setText(const char* source) {
    lastNumber = INT_MIN;
    lastNumberValid = 1;
    dropText();
    if (source == nullptr || !parser) return;
    layOut(*parser, source, nullptr);
}

void TextFont::setCodes(const u32* codes, ks::text::TextParser* codeParser) {
    lastNumber = INT_MIN;
    lastNumberValid = 1;
    dropText();
    if (codes == nullptr || codeParser == nullptr) return;
    layOut(*codeParser, nullptr, codes);
}

void TextFont::layOut(ks::text::TextParser& p, const char* source, const u32* codes) {
    if (font == nullptr || style == nullptr) return;
    ks::text::font::FontProvider* provider = engineProvider();
    if (provider == nullptr) return;
    ks::text::TextParserSettings s;
    buildSettings(s);
    if (missingFont != 0) s.color = MissingFontColor;
    s.source = source;
    const ks::fnd::RefPtr<ks::text::font::FontProvider> fonts(provider);
    text = codes != nullptr ? p.createText(fonts, s, codes) : p.createText(fonts, s);
    if (text) Profiler::count(&Profiler::Counters::textsComposed);
    applyTextEffects();
}

void TextFont::takeText(const ks::fnd::RefPtr<ks::text::Text>& shared) {
    lastNumber = INT_MIN;
    lastNumberValid = 1;
    dropText();
    text = shared;
    if (text) text->changed = 1;
}

void TextFont::setNumber(i32 value) {
    if (lastNumberValid != 0 && value == lastNumber) return;
    char out[32];
    const bool limit = styleByte(ts::LimitDigits) != 0;
    ks::text::printLimitedNumber(out, sizeof out, value, limit ? styleByte(ts::DigitCount) : 0,
                                 limit && styleByte(ts::ZeroFill) != 0);
    layNumber(out);
    lastNumber = value;
    lastNumberValid = 1;
}

void TextFont::setNumberText(const char* number) {
    lastNumberValid = 0;
    layNumber(number);
}

void TextFont::layNumber(const char* number) {
    dropText();
    if (number == nullptr || font == nullptr || style == nullptr) return;
    ks::text::font::FontAsset* zero = font->findFontForCode(u32{'0'});
    ks::text::font::FontProvider* provider = engineProvider();
    if (zero == nullptr || provider == nullptr) return;
    ks::text::TextParserSettings s;
    buildSettings(s);
    if (missingFont != 0) s.color = MissingFontColor;
    // Digits in cells as wide as the widest digit (and its outline).
    ks::text::font::FontStyle fs;
    fs.width = static_cast<i32>(s.size[0]);
    fs.height = static_cast<i32>(s.size[1]);
    fs.reduction = s.reduction;
    fs.outlineWidth = s.outlineOn != 0 ? s.outlineWidth : 0;
    fs.blurRadius = s.shadowBlur;
    fs.shadow = s.shadowOn;
    zero->setStyle(fs);
    f32 widest = 0;
    for (u32 d = '0'; d <= '9'; ++d)
        if (const ks::text::font::GlyphMetrics* m = zero->getGlyphMetrics(d)) widest = std::max(widest, m->imageWidth);
    if (s.outlineOn != 0) widest += static_cast<f32>(s.outlineWidth);
    s.cellWidth = static_cast<u32>(widest);
    s.proportional = 0;

    ks::text::NumberTextParser* numbers = layoutNumberParser();
    if (numbers == nullptr) return;
    const bool grouping = styleByte(ts::Grouping) != 0;
    std::string source = grouping ? groupDigits(number, ',') : std::string(number);
    numbers->decimalChar = grouping || styleByte(ts::NoDecimal) != 0 ? 0 : '.';
    numbers->groupChar = grouping ? ',' : 0;
    numbers->groupSize = 3;
    numbers->decimalAdvance = styleByte(ts::DecimalAdvance);
    numbers->groupAdvance = grouping ? styleByte(ts::GroupAdvance) : 0;
    numbers->leadingZeroLayer = styleByte(ts::ZeroFill);
    s.source = source.c_str();
    text = numbers->createText(ks::fnd::RefPtr<ks::text::font::FontProvider>(provider), s);
    if (text) Profiler::count(&Profiler::Counters::textsComposed);
    applyTextEffects();
}

void TextFont::applyTextEffects() {
    ks::text::Text* t = text.get();
    if (t == nullptr || style == nullptr) return;
    const bool emboss = styleByte(ts::EmbossOn) != 0;
    t->embossOn = emboss ? 1 : 0;
    if (emboss) {
        t->embossHighlightBlend = styleByte(ts::EmbossHighlightBlend);
        t->embossShadowBlend = styleByte(ts::EmbossShadowBlend);
        t->embossDepth = styleByte(ts::EmbossDepth);
        t->embossGloss = styleByte(ts::EmbossGloss);
        f32 c[4];
        std::memcpy(c, style + ts::EmbossHighlight, sizeof c);
        for (u32 i = 0; i < 4; ++i)
            t->embossHighlightColor[i] = static_cast<u8>(colorByte(c[i]));
        std::memcpy(c, style + ts::EmbossShadow, sizeof c);
        for (u32 i = 0; i < 4; ++i)
            t->embossShadowColor[i] = static_cast<u8>(colorByte(c[i]));
        const f32 e = styleF32(ts::EmbossElevation) * kDegToRad, a = styleF32(ts::EmbossAzimuth) * kDegToRad;
        t->embossLightVector[0] = std::cos(e) * std::sin(a);
        t->embossLightVector[1] = -std::cos(e) * std::cos(a);
        t->embossLightVector[2] = std::sin(e);
    }
    bool gradation = styleByte(ts::GradationOn) != 0;
    if (styleByte(ts::LimitDigits) != 0) gradation = gradation || styleByte(ts::ZeroFill) != 0;
    t->gradationOn = gradation ? 1 : 0;
    if (gradation) {
        const u8 flags = styleByte(ts::GradationFlags);
        t->perGlyphHorizontalGradation = (flags & 0x01) != 0 ? 1 : 0;
        t->perGlyphVerticalGradation = (flags & 0x10) != 0 ? 1 : 0;
        t->gradationBlend = styleByte(ts::GradationBlend);
        t->gradationType = styleByte(ts::GradationType);
        t->gradationRotate = styleF32(ts::GradationRotation) * kDegToRad;
        std::memcpy(t->gradationColors, style + ts::GradationColors, sizeof t->gradationColors);
        t->gradationRatio[0] = styleF32(ts::GradationRatio);
        t->gradationRatio[1] = styleF32(ts::GradationRatio + 4);
    }
    layout();
    // The glyph images are asked for now, so they are in the glyph cache when drawn.
    ks::text::font::FontAssetDatabase* assets =
        t->getFontProvider() != nullptr ? t->getFontProvider()->getAssets() : nullptr;
    if (assets == nullptr) return;
    for (const ks::text::TextGlyph& g : t->glyphs) {
        if ((g.flags & (ks::text::TextGlyphControl | ks::text::TextGlyphNoImage)) != 0) continue;
        if (ks::text::font::FontAsset* asset = assets->get(g.font)) {
            u32 cell[2];
            asset->renderGlyph(cell, g.key, g.cell, false);
        }
    }
}

void TextFont::layout() {
    ks::text::Text* t = text.get();
    if (t == nullptr || style == nullptr) return;
    ks::text::TextFormatSettings f;
    const u32 h = styleU32(ts::HorizontalAlignment);
    f.horizontalMode = h >= 1 && h <= 4 ? static_cast<i32>(h) : 0;
    const u32 v = styleU32(ts::VerticalAlignment);
    f.verticalMode = v <= 2 ? static_cast<i32>(v) : (v == 3 ? 0 : 2);
    if (param != nullptr) {
        f.boxWidth = param->currentSize[0];
        f.boxHeight = param->currentSize[1];
    }
    f.fixedLineAdvance = styleU32(ts::FixedLineAdvance);
    f.fixedBaseline = styleU32(ts::FixedBaseline);
    f.leftOverhang = 1;
    if (styleByte(ts::AutoWidth) != 0) {
        f.horizontalMode = 0;
        f.boxWidth = 0;
        f.wrapWidth = 0;
    }
    if (styleByte(ts::AutoHeight) != 0) {
        f.verticalMode = 0;
        f.boxHeight = 0;
    }
    if (!t->glyphs.empty()) ks::text::TextFormatter().format(t, f);
    laidOutSize[0] = f.boxWidth > 0 ? f.boxWidth : t->bounds[2] - t->bounds[0];
    laidOutSize[1] = f.boxHeight > 0 ? f.boxHeight : t->bounds[3] - t->bounds[1];
    t->changed = 1;
}

void TextFont::applySpacing(f32 letter, f32 line) {
    ks::text::Text* t = text.get();
    const f32 dx = letter - appliedSpacing[0], dy = line - appliedSpacing[1];
    appliedSpacing[0] = letter;
    appliedSpacing[1] = line;
    if (t == nullptr) return;
    t->changed = 1;
    for (ks::text::TextGlyph& g : t->glyphs) {
        if ((g.flags & ks::text::TextGlyphControl) != 0) continue;
        g.advance += dx;
        g.extent += dx;
        g.lineAdvance += dy;
        g.lineHeight += dy;
    }
    layout();
}

void TextFont::draw(const DrawContext& context) {
    ks::text::Text* t = text.get();
    if (t == nullptr || param == nullptr || style == nullptr) return;
    const PaneParamData& d = param->getData();

    // Origin offset, pane scale, rotation, position, then the layout's view.
    f32 o[2] = {0, 0};
    const f32 origins[2] = {param->runtimeOrigin[0], param->runtimeOrigin[1]};
    for (u32 i = 0; i < 2; ++i) {
        if (origins[i] == 2.0f)
            o[i] = -d.size[i];
        else if (origins[i] == 1.0f)
            o[i] = -d.size[i] * 0.5f;
    }
    if (styleU32(ts::VerticalAlignment) == 3) o[1] -= t->firstBaseline;
    const f32 sx = param->drawScale[0], sy = param->drawScale[1];
    const f32 r = std::fabs(param->drawRotation) >= 1e-5f ? param->drawRotation * kDegToRad : 0.0f;
    const f32 c = std::cos(r), sn = std::sin(r);
    const f32 px = param->drawPosition[0] + context.offset[0], py = param->drawPosition[1] + context.offset[1];
    const f32 vx = context.viewScale[0], vy = context.viewScale[1];
    ks::text::TextDrawState state;
    f32* m = state.world;
    m[0] = sx * c * vx;
    m[1] = sx * sn * vy;
    m[4] = -sy * sn * vx;
    m[5] = sy * c * vy;
    m[12] = (o[0] * sx * c - o[1] * sy * sn + px) * vx + context.viewOffset[0];
    m[13] = (o[0] * sx * sn + o[1] * sy * c + py) * vy + context.viewOffset[1];

    // Colours: the pane's colour (its text colour's alpha multiplied in) and, for the vertex
    // colour, the pane colour times the outline colour, corrected by the pane's correction.
    const f32* pane = param->globalColor;
    f32 textColor[4], outline[4];
    std::memcpy(textColor, style + ts::Color, sizeof textColor);
    std::memcpy(outline, style + ts::OutlineColor, sizeof outline);
    for (u32 i = 0; i < 3; ++i)
        state.modifierColor[i] = static_cast<u8>(colorByte(pane[i]));
    state.modifierColor[3] = static_cast<u8>(colorByte(pane[3] * textColor[3]));
    const f32 w = d.correctionW;
    const f32 f0 = clamp02(colorCorrectionFactors[0] + 1.0f), tt = clamp02(colorCorrectionFactors[1] + 1.0f);
    for (u32 i = 0; i < 3; ++i) {
        const f32 mixed = pane[i] * outline[i] * (1.0f - w) + d.color2[i] * w;
        state.vertexColor[i] = mixed * f0 * tt + 0.5f - 0.5f * tt;
    }
    state.vertexColor[3] = outline[3];
    state.scale[0] = param->globalScale[0];
    state.scale[1] = param->globalScale[1];
    state.renderCode = d.spriteMode;
    state.furtherCodes[0] = styleByte(ts::FurtherCode1);
    state.furtherCodes[1] = styleByte(ts::FurtherCode2);
    state.screen = context.screen;
    state.layer = static_cast<u8>(context.layer);
    state.subLayer = context.subLayer;
    if (styleByte(ts::ReverseGlyphs) != 0) state.glyphOrder = 2;
    state.cacheSwitch = drawStateByte;
    if (styleByte(ts::LimitDigits) != 0 && styleByte(ts::ZeroFill) != 0) {
        state.furtherSwitch = 1;
        state.spareBytes[0] = styleByte(ts::ZeroFillSwitch) != 0 ? 1 : 0;
    }
    state.colorAdjustFactors[0] = colorCorrectionFactors[0];
    state.colorAdjustFactors[1] = colorCorrectionFactors[1];
    for (u32 i = 0; i < 3; ++i)
        state.colorAdjustColor[i] = d.color2[i];
    state.colorAdjustColor[3] = w;

    u32 word;
    std::memcpy(&word, state.modifierColor, 4);
    const bool scaleChanged =
        lastScaleValid == 0 || std::fabs(lastScale[0] - sx) > 1e-5f || std::fabs(lastScale[1] - sy) > 1e-5f;
    if (lastColorValid == 0 || word != lastColor || scaleChanged || lastFactors[0] != colorCorrectionFactors[0] ||
        lastFactors[1] != colorCorrectionFactors[1])
        t->changed = 1;
    lastColor = word;
    lastColorValid = 1;
    lastScale[0] = sx;
    lastScale[1] = sy;
    lastScaleValid = 1;
    lastFactors[0] = colorCorrectionFactors[0];
    lastFactors[1] = colorCorrectionFactors[1];

    if (t->getFontProvider() == nullptr) return;
    ks::text::TextDrawer drawer;
    drawer.drawText(*t, state);
    ++context.batchCount;
}

} // namespace ks::lyt
