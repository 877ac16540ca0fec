#pragma once
// The game's font renderer: one object for the whole run, published through g_fontRenderer.
// It holds the fonts by slot, the special fonts picked by role, the control-code length table
// and the conditional stepping over codes, the two name texts and the text colour.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Font.h"

namespace ks::text {
class Text;
}
namespace Ov::Text {
class TextParserKesto;
class TextFormatterKesto;
} // namespace Ov::Text

namespace Kivo::Platform {

class TextObject;
struct TextGeometry;

// How a walk prepares a slot's font before measuring with it.
struct FontPreparation {
    u32 size = 0;   // quarter pixels
    u32 height = 0; // quarter pixels
    f32 scale = 1.0f;
    u32 effect1Size = 0, effect2Size = 0, effect4Size = 0;
    f32 effectColor[4] = {};
    bool bold = false;
};

// Sets a slot's text font up for measuring and drawing at the preparation's size (quarter
// pixels times the scale), with the non-zero effect sizes as per-kind overrides.
void PrepareTextFont(Ov::Graphics::TextFont& font, const FontPreparation& preparation);
// A text font's own size byte (its size value; 0: none).
inline u8 FontSizeByte(const Ov::Graphics::TextFont& font) {
    return static_cast<u8>(font.value0 > 255 ? 255 : font.value0);
}
// Measuring in a slot's text font (quarter pixels at the prepared size; 0 for no glyph).
inline i32 GlyphAdvance(Ov::Graphics::TextFont& font, u32 code) {
    return static_cast<i32>(font.GetGlyphMetric(code));
}
inline i32 GlyphKerning(Ov::Graphics::TextFont& font, u32 first, u32 second) {
    return static_cast<i32>(font.GetKerning(first, second));
}
// The size value the package reader gives its outline fonts: texts that set no size of their own
// are laid out at 24 pixels.
inline constexpr u32 OutlineFontSize = 96;

namespace FontUtil {
class FontMemoryObjectClass {
public:
    virtual ~FontMemoryObjectClass() = default;
};
} // namespace FontUtil

// The first record of a tagged text's header, as it stands in the text.
struct TextHeader {
    u8 bytes[5] = {};
    u32 Word() const { return bytes[0] | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24; }
};
inline constexpr u32 HeaderFlagMarkers = 0x400000; // bit 6 of the third byte
inline constexpr u32 HeaderFlagOption = 0x800000;  // bit 7 of the third byte

struct IconEntry {
    u16 glyph = 0;  // index into iconGlyphCodes
    u16 action = 0; // index into the action lists, 0 = none
    u8 reserved = 0;
    u8 defaultStyle = 0;
};
struct IconGlyphCode {
    u32 code = 0;
    u8 kind = 0; // 0 plain glyph of kind font element 3, 2 a device button
};
// One icon style's action lists: per action the glyph codes of its assigned buttons.
struct ButtonGlyphTable {
    std::vector<std::vector<u32>> actions;
    // Per action and glyph, the label glyph drawn over the base glyph (missing: none).
    std::vector<std::vector<u32>> labels;
};

class BaseFontRenderer : public FontUtil::FontMemoryObjectClass {
public:
    static constexpr int FontSlotCount = 34;
    static constexpr u32 GlyphWorkEntries = 4096;

    BaseFontRenderer();
    ~BaseFontRenderer() override;
    BaseFontRenderer(const BaseFontRenderer&) = delete;
    BaseFontRenderer& operator=(const BaseFontRenderer&) = delete;

    // The cursor points at a code byte; it moves past the code (the base only skips).
    virtual void StepControlCode(const char** cursor, const char** resume, TextObject* text, bool* taken);

    // The text font of a slot, or null: what texts are measured with and drawn in.
    Ov::Graphics::TextFont* GetFont(int slot) const;
    void SetFont(int slot, std::shared_ptr<Ov::Graphics::TextFont> font);
    // The button-icon font slot for icon style k, falling back to the first that is set; -1.
    int GetIconFontSlot(int style) const;

    f32 screenProjection[16];
    u16 lineHeight = 16;
    u8* controlCodeLengths = nullptr; // 54 bytes, owned
    const char* secondNameText;
    const char* firstNameText;
    u32 textColor = 0xFFFFFFFFu;
    u8 textColorBias[4] = {};
    u8 textColorEffective[4] = {255, 255, 255, 255};
    int language = 1; // 8: the program-wide language
    u8 joinRunLength = 0;
    std::shared_ptr<Ov::Graphics::TextFontProvider> fontProvider;
    std::vector<std::shared_ptr<Ov::Graphics::TextBitmapFontAsset>> bitmapAssets;
    std::shared_ptr<Ov::Graphics::TextFontAsset> fontAssets[FontSlotCount];
    std::shared_ptr<Ov::Graphics::TextFont> fonts[FontSlotCount]; // slot 0: the debug font
    i32 kindFonts[4] = {-1, -1, -1, -1};
    i32 iconFonts[5] = {-1, -1, -1, -1, -1};
    ButtonGlyphTable buttonGlyphTables[5];
    std::vector<IconEntry> iconEntries;
    std::vector<IconGlyphCode> iconGlyphCodes;
    u32 widestIconCodes[3] = {};
    // Four key-configuration icon tables of 31 code lists each (lists 28-30 from the system
    // data's glyph rows 42-44).
    std::vector<std::vector<u32>> keyConfigIconTables[4];
    u32 joinCharsMin = 0, joinCharsMax = 0;
    std::set<u32> joinChars;
    std::set<u32> conditionChars;

    // Drawing state of the code-stream routines (TextDraw.cpp).
    Ov::Graphics::CommandContext drawListA;
    Ov::Graphics::CommandContext drawListB;
    // Submitted geometries, one chain per frame parity; a chain goes when its frame's list is cleared.
    TextGeometry* releaseLists[2] = {};
    int releaseIndex = 0;
    // Two byte buffers with room for a text's glyphs, reserved when the renderer is made.
    std::vector<u8> glyphWork[2];
    std::unique_ptr<Ov::Text::TextParserKesto> textParser;       // made on first use, area "layout"
    std::unique_ptr<Ov::Text::TextFormatterKesto> textFormatter; // likewise
    std::vector<u32> codeStream;
    u8 defaultStyleWord = 0;
    u8 styleWord = 0;
    u8 presetWord = 0; // the preset ConfigureTextStyle applies
    u8 capitalize = 0;
    u8 drawFontSlot = 0;
    u8 globalAlpha = 255;
    u32 optionWord = 0;
    u32 defaultSecondColor = 0xFFFFFFFFu;
    f32 originX = 0, originY = 0;
    // The label fonts of device icons: styles other than 2 and 3, style 2, style 3 (-1: none).
    i32 labelFontSlots[3] = {-1, -1, -1};
    // The two system options that decide how codes 0xB0 and 0xB1 stop a text.
    u8 segmentOptionA = 0;
    u8 segmentOptionB = 0;
    char digitOne[2] = {'1', 0};

    // Reads font package (fileId, index) through the file layer into the slots; a package that
    // cannot be read or fails its checks is logged with its file and index and changes nothing.
    bool LoadBinaryPackage(unsigned int fileId, unsigned int index);
    // The same load; the bytes are dropped unread.
    bool LoadBinaryAllPackage(unsigned int fileId, unsigned int index);

    // Frees the geometries of one release list.
    void ClearReleaseList(int index);
    // The frame step: the other list becomes current and is emptied, so a geometry lives through
    // the frame it was submitted in and the next one.
    void FlipReleaseList();

private:
    bool lengthsInMenuArea = false;
};

class FontRenderer final : public BaseFontRenderer {
public:
    // Makes the marker strings and the renderer once; every call resets both name texts.
    static FontRenderer* Create();
    // The game's teardown: deletes the renderer, clears the pointer, frees the marker strings.
    static void Release();

    // Conditional codes (0x95, 0xAB-0xAF, 0xB4, 0xB5) branch; 0x93/0x94 enter a name text.
    void StepControlCode(const char** cursor, const char** resume, TextObject* text, bool* taken) override;

    // Asks the graphics manager for the text font provider the packages' fonts are made in.
    void CreateFontProvider();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
};

// The stepping of FontRenderer::StepControlCode; without a renderer the names are empty and no
// character is a condition character.
void StepConditionalCode(const BaseFontRenderer* renderer, const char** cursor, const char** resume, TextObject* text,
                         bool* taken);

} // namespace Kivo::Platform

namespace Kivo::Application {

// The renderer's two text objects, both in the "layout" area over the engine's own: the parser
// of the game's codes and the formatter.
std::unique_ptr<Ov::Text::TextParserKesto> CreateTextParser();
std::unique_ptr<Ov::Text::TextFormatterKesto> CreateTextFormatter();
// The 54 code lengths of codes 0x80-0xB5 that the renderer's walkers step by.
void InitFontStyleTable(u8* table);

} // namespace Kivo::Application

namespace Kivo::Platform {

// The slot the menus' texts use: the package's first font.
inline constexpr int SampleFontSlot = 1;

// The one renderer (null before Create and after Release).
extern FontRenderer* g_fontRenderer;

// The program's default empty text.
const char* EmptyText();

void SetSecondNameText(const char* text);
void SetFirstNameText(const char* text);
const char* GetSecondNameText();
const char* GetFirstNameText();
// The first character of a name text, decoded (after its header); 0 for none.
u32 GetFirstNameInitial();
u32 GetSecondNameInitial();

// textColor = *color; each byte of the effective colour = colour byte + bias byte (mod 256).
void SetFontColor(const u32* color);
bool IsConditionChar(u32 code);
// Copies the 5-byte record after a U+F8FC marker (zeros past a NUL).
void ReadTextHeader(TextHeader& out, const char* record);
// Removes dest's header in place, then appends src without its header, never writing more
// than `capacity` bytes (the NUL included): what does not fit is cut at a character boundary.
void AppendTaggedText(char* dest, u64 capacity, const char* src);
std::string CodePointToString(u32 code);

} // namespace Kivo::Platform
