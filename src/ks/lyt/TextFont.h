#pragma once
// The text font of a text pane: turns the pane's text style record into parser settings, has
// the string (or a number) laid out over the engine font the style names, formats it in the
// pane's box and draws it with the pane's transform and colours.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/lyt/LytFont.h"
#include "ks/text/Text.h"

namespace ks::text {
class TextParser;
class NumberTextParser;
struct TextParserSettings;
namespace font {
class Font;
}
} // namespace ks::text

namespace ks::lyt {

struct DrawContext;
struct UpdateContext;
class PaneBase;
class TextParam;

// Style record offsets the text font reads.
namespace text_style {
constexpr u32 Color = 0, LetterSpacing = 16, LineSpacing = 20, GlyphWidth = 24, GlyphHeight = 28;
constexpr u32 HorizontalAlignment = 32, VerticalAlignment = 36, AutoWidth = 40, AutoHeight = 41;
constexpr u32 OutlineColor = 44, OutlineWidth = 68, DecimalAdvance = 69, GroupAdvance = 70, Grouping = 71;
constexpr u32 ShadowColor = 72, ShadowOffset = 88, ShadowBorder = 96, ShadowBlur = 104, ShadowOn = 106;
constexpr u32 FurtherCode1 = 107, FurtherColor = 108, FurtherSwitch = 141, FurtherCode2 = 142;
constexpr u32 GradationColors = 144, GradationRotation = 272, GradationRatio = 276, GradationOn = 284;
constexpr u32 GradationFlags = 285, GradationBlend = 286, GradationType = 287;
constexpr u32 EmbossElevation = 288, EmbossAzimuth = 296, EmbossHighlight = 300, EmbossShadow = 316;
constexpr u32 EmbossOn = 332, EmbossHighlightBlend = 333, EmbossShadowBlend = 334, EmbossDepth = 336, EmbossGloss = 337;
constexpr u32 Rule2Size = 338, Rule1Size = 339, FixedLineAdvance = 340, FixedBaseline = 344, ItalicAngle = 348;
constexpr u32 Reduction = 352, Rule2Values = 356, Rule3Values = 364, Rule1Values = 372, Rule4Values = 380;
constexpr u32 Rule2Spacing = 388, Rule3Spacing = 396, Rule3Size = 143, Rule4Size = 415, Rule3Class = 417;
constexpr u32 Proportional = 404, Italic = 405, OutlineOn = 406, NoInitialText = 407, ReverseGlyphs = 408;
constexpr u32 SeparateWidth = 409, Wrap = 410, FurtherSize = 140;
constexpr u32 LimitDigits = 411, ZeroFill = 412, DigitCount = 413, ZeroFillSwitch = 414, NoDecimal = 416;
} // namespace text_style

class TextFont : public Font {
public:
    // Opaque magenta, the colour of a text whose font name was not found.
    static constexpr u32 MissingFontColor = 0xFFFF00FFu;

    TextFont();
    ~TextFont() override;
    static void operator delete(void* p);

    // Lays `text` out (null drops the text). Nothing is made without a parser or a font.
    void setText(const char* text) override;
    // The same over a zero-terminated stream of decoded codes (in-band style codes included),
    // laid out by `codeParser` with this style's settings.
    void setCodes(const u32* codes, ks::text::TextParser* codeParser);
    // Takes a text another pane laid out (shared, not laid out again); null drops the text.
    void takeText(const ks::fnd::RefPtr<ks::text::Text>& shared);
    const ks::fnd::RefPtr<ks::text::Text>& getTextRef() const { return text; }
    // Stores the style record, the parameter object and the owner pane, takes the style's
    // spacing and picks the font; true when a font was found.
    bool bind(const u8* style, TextParam* param, PaneBase* owner) override;
    void reset() override;
    void update(UpdateContext&) override {}
    void draw(const DrawContext& context) override;
    // The font the style names, else the provider's default font (marking the font missing).
    void selectFont() override;

    // A number in the style's digit limit and zero fill, laid out by the number parser; the
    // same value twice in a row does nothing.
    void setNumber(i32 value);
    void setNumberText(const char* text);
    void buildSettings(ks::text::TextParserSettings& settings) const;
    void applyTextEffects();
    void layout();

    ks::text::Text* getText() const { return text.get(); }
    ks::text::font::Font* getFont() const { return font; }
    // Takes another drawer's font for the texts laid out from now on.
    void takeFontOf(const TextFont& other) {
        if (other.font != font) setFont(other.font);
    }
    bool isFontMissing() const { return missingFont != 0; }
    const f32* getLaidOutSize() const { return laidOutSize; }
    void setParser(ks::text::TextParser* p);
    ks::text::TextParser* getParser() const { return parser.get(); }
    // Removes the applied spacing from every glyph, applies (dx, dy) instead and lays out again.
    void applySpacing(f32 letter, f32 line);
    const f32* getAppliedSpacing() const { return appliedSpacing; }

    u8 paneByte = 0;
    f32 colorAdjustColor[4] = {0, 0, 0, 0};
    f32 colorCorrectionFactors[2] = {0, 0};
    u8 drawStateByte = 0;

private:
    void dropText();
    u8 styleByte(u32 offset) const { return style != nullptr ? style[offset] : 0; }
    f32 styleF32(u32 offset) const;
    u32 styleU32(u32 offset) const;
    void setFont(ks::text::font::Font* f);
    void layNumber(const char* number);
    void layOut(ks::text::TextParser& p, const char* source, const u32* codes);

    f32 laidOutSize[2] = {0, 0};
    ks::fnd::RefPtr<ks::text::Text> text;
    ks::fnd::RefPtr<ks::text::TextParser> parser;
    ks::text::font::Font* font = nullptr; // one reference
    f32 appliedSpacing[2] = {0, 0};
    u32 lastColor = 0;
    f32 lastScale[2] = {0, 0};
    f32 lastFactors[2] = {0, 0};
    u8 lastColorValid = 0;
    u8 lastScaleValid = 0;
    i32 lastNumber = 0;
    u8 lastNumberValid = 0;
    u8 missingFont = 0;
};

// The number text parser of the layouts, made on first use; null without memory.
ks::text::NumberTextParser* layoutNumberParser();
// The standard parser text panes lay their strings out with, made on first use.
ks::text::TextParser* layoutTextParser();
// Releases both (the layout module's teardown).
void releaseLayoutTextParsers();

} // namespace ks::lyt
