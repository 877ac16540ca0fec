#pragma once
// The framework's text parser: a game text and a style in, a parsed text object out.
#include <memory>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/font/FontProvider.h"
#include "ks/text/TextParser.h"
#include "ov/text/TextObject.h"

namespace ks::text {
class Text;
}

namespace Ov::Text {

// The fonts a text is parsed with: the font provider whose font table the font indices name.
struct FontHandle {
    ks::fnd::RefPtr<ks::text::font::FontProvider> provider;
};

// A zero-terminated sequence of code points, control codes included.
struct TextString {
    const u32* codes = nullptr;
};

// The parse style, in the engine's order (see ks::text::TextParseParam for what each does).
struct TextParseStyle {
    f32 value1;
    u32 fontIndex;
    u32 color; // RGBA; parsed with the top byte forced to 0xFF
    u32 value4;
    u32 value5;
    i32 glyphWidth;
    i32 glyphHeight;
    i32 value8;
    i32 value9;
    u32 value10;
    f32 value11;
    u32 value12;
    f32 value13;
    u32 glyphFlag;
    i32 value15;
    i32 value16;
    u32 value17;
    f32 value18;
    u8 value19[4];
    u8 renderingSwitch;
};

// What a game code stream (characters and in-band codes) is laid out with: the font renderer
// sets it before each build. Colours are RGBA8 with R in the low byte; sizes are quarter pixels.
struct TextCodeStyle {
    u8 fontSlot = 0;
    i16 letterSpacing = 0;
    u32 color = 0xFFFFFFFFu;
    u32 secondColor = 0xFFFFFFFFu;
    i8 shadowOffset[2] = {0, 0};
    u8 shadowOn = 0;
    u8 effectOn = 0;
    u8 effectKind = 0;
    u32 effectColor = 0;
    // Carried for the renderer; glyph records have no use for them yet.
    u8 styleFlag1 = 0;
    u8 thirdOption = 0;
    i32 glyphWidth = 32;
    i32 glyphHeight = 32;
};

class TextParser {
public:
    TextParser() = default;
    virtual ~TextParser() = default;

    TextParser(const TextParser&) = delete;
    TextParser& operator=(const TextParser&) = delete;

    virtual void ResetStyle() = 0;
    virtual ks::fnd::RefPtr<ks::text::TextParser>& GetEngineParser() = 0;
    // A new text object (the caller owns it), or null.
    virtual std::unique_ptr<TextObject> Parse(const FontHandle& font, const TextString& text) = 0;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
};

class TextParserKesto final : public TextParser {
public:
    // Makes its engine parser in memory area 24, "layout".
    TextParserKesto();
    ~TextParserKesto() override = default;

    void ResetStyle() override;
    ks::fnd::RefPtr<ks::text::TextParser>& GetEngineParser() override { return m_engineParser; }
    std::unique_ptr<TextObject> Parse(const FontHandle& font, const TextString& text) override;

    TextParseStyle& GetStyle() { return m_style; }

    // The code-stream path: the style below, laid out as glyph records over the provider's fonts.
    TextCodeStyle& GetCodeStyle() { return m_codeStyle; }
    void ResetCodeStyle() { m_codeStyle = TextCodeStyle{}; }
    // Null without provider, engine parser or codes.
    ks::fnd::RefPtr<ks::text::Text> ParseCodes(ks::text::font::FontProvider* provider, const u32* codes);

private:
    TextParseStyle m_style{};
    TextCodeStyle m_codeStyle{};
    ks::fnd::RefPtr<ks::text::TextParser> m_engineParser;
};

} // namespace Ov::Text
