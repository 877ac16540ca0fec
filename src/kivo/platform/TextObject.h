#pragma once
// The game's handle on one displayable text: a tagged text, the parameters it is laid out with
// and the results of its last layout (widest line, page table, glyph counts). The state lives
// in a block allocated on the first Reset (area "MENU") and kept for the object's life.
#include <vector>

#include "common/Types.h"

namespace ks::text {
class TextParser;
}

namespace Kivo::Platform {

class TextObject;

// The record of a text argument (control code 0x83) and of the one-text of code 0x84.
struct ArgumentText {
    const char* form0 = nullptr;   // the text
    const char* form1 = nullptr;   // the plural form
    const char* oneText = nullptr; // shown by 0x84 in place of the number 1
    u64 reserved[2] = {};
};

struct TextEventContext {
    TextObject* text = nullptr;
    const char* position = nullptr;
    u16* penX = nullptr;
    u16* lineY = nullptr;
    u32 reserved[3] = {};
    u32 codePoint = 0;
    i32 advance = 0;
    i32 charIndex = 0; // characters passed before this event
};

enum TextEventType : int {
    TextEventWrapBefore = 0, // drawing: a line break is about to be made for a wide code
    TextEventWrapAfter = 1,  // drawing: a line was broken
    TextEventSegment = 2,    // drawing: a centred segment starts or ends
    TextEventIcon = 7,       // drawing: an icon; result bit 2 clear asks for its device glyphs
    TextEventBegin = 3,
    TextEventEnd = 4,
    TextEventGlyph = 8,
};

class ITextDrawListener {
public:
    virtual ~ITextDrawListener() = default;
    virtual u32 OnTextEvent(int type, TextEventContext* context) = 0;
    virtual bool OnControlCode(u8 code, TextEventContext* context) = 0;
    virtual int GetControlCodeWidth(u8, TextEventContext*) { return 0; }
    virtual bool IsSpecial() { return false; }
};

struct TextPageEntry {
    i16 start = 0;
    u16 glyphs = 0;
    u8 lines = 0;
};

enum TextStateFlags : u32 {
    TextFlagShadow = 0x1,
    TextFlagHeaderOption = 0x2,
    TextFlagOption4 = 0x4,
    TextFlagMarkers = 0x8,
    TextFlagNoStyle1 = 0x20,
    TextFlagBreakAnywhere = 0x40,
    TextFlagIcons = 0x80,
    TextFlagWordWrap = 0x200,
    TextFlagDeviceIcon = 0x400,
    TextFlagBold = 0x800,
};

struct TextState {
    const void* defaultTextRecord;
    ITextDrawListener* drawListener;
    u32 flags;
    u32 color;
    i32 revealLimit;
    i32 scaleX, scaleY;
    const char* text;
    const char* variantTag1;
    const char* variantTag2;
    u64 args[4];
    u8 argKinds[4];
    i16 firstPageOffset;
    u16 firstPageGlyphs;
    u8 firstPageLines;
    u8 maxLinesPerPage;
    TextPageEntry* pages; // pages 2 and later
    u16 totalGlyphs;
    i16 glyphLimit;
    f32 offsetX, offsetY;
    f32 baseX, baseY;
    f32 fontScale;
    f32 textHeight;
    u16 width;
    u16 lastLineTrail;
    u16 boxWidth;
    u16 glyphRevealCost;
    i16 letterSpacing;
    i8 shadowX, shadowY;
    u8 alignment;
    u8 stylePreset;
    u8 fontSlot;
    u8 pageCount;
    u8 currentPage;
    u8 argCount;
    u8 lineHeight;
    u8 colorIndex;
    u8 conditionMode;
    u8 hangWidth;
    u8 fixedAdvance;
    u8 cellSize;
    u8 useHeaderLayout;
    u8 proportional;
    u8 needsRedraw;
    u8 pageFilled;
    u8 frameCounter;
    u8 fullCellTrail;
    u8 effect1Size, effect2Size, effect4Size;
    u8 singleLine;
    u8 revealAll; // the typewriter shows the rest of the page
    u8 iconStyle;
    u8 inputDevice;
    f32 effectColor[4];
    // Not in the laid-out record: the page table's entry count, so a layout that changes the
    // page count reallocates it.
    u8 pageTableCount;
};

inline constexpr int MaxTextPages = 16;

// The icon style that new texts take (0-4: the button-icon fonts by device tag); set by the
// key configuration.
extern u8 g_textIconStyle;

class TextObject {
public:
    TextObject();
    virtual ~TextObject();
    // A working copy: a state of its own with the source's style, box, scale, colour, alignment
    // and page tables. The text it shows is the source's (text buffers are never owned or
    // copied) and no listener is attached. Without memory the copy has no state.
    TextObject(const TextObject& source);
    TextObject& operator=(const TextObject&) = delete;

    virtual void Tick();

    void Reset();
    // Stores the text for modes 3 and 4 (null becomes the empty text), none for other modes.
    void SetText(const char* text, int mode, int fontSlot);
    void Update(ITextDrawListener* listener);
    void Setup(const char* text, int mode, int fontSlot, ITextDrawListener* listener);
    void SetAlignment(int mode);
    f32 GetTextHeight() const { return state != nullptr ? state->textHeight : 0.0f; }

    // Lays the text out (see TextInterpreter.cpp). With `out` it also writes a copy in which
    // every automatic line break is an explicit code and insertions and conditions are
    // resolved, at most `outCapacity` bytes with its NUL.
    void Interpret(ITextDrawListener* listener, char* out = nullptr, u64 outCapacity = 0);
    // The same copy laid out with the line-break rule of `language` on for the pass (8: the
    // current text language): anywhere for ja and zh (0x40), at word ends for the others (0x200).
    void Reflow(char* out, u64 outCapacity, int language);
    // Switches the wrap flag of the renderer's language (0x40 ja/zh, 0x200 the others).
    void SetWrapFlag(bool on);
    void PrepareFonts();
    // Line height in pixels (or quarter pixels with quarterUnits).
    u32 LineHeight() const;
    u32 CellSize() const;
    // Start offset, glyphs and lines of page i (0 = page 1).
    TextPageEntry GetPage(int page) const;

    // Builds the current page's code stream and submits it as a text draw command of the font
    // renderer (TextDraw.cpp); nothing without a text, renderer or scale.
    void Draw();
    // The same stream, terminated by 0, without listener events or submission.
    std::vector<u32> ToString();

    TextState* state = nullptr;
    u8 quarterUnits = 0;
    u8 plainIcons = 0;
    u8 wrapEnabled = 1;
};

// The line-break lists that the menu data set-up installs: characters that may not start a
// line and characters that may not end one (tagged texts; their headers are skipped).
// Whether `text` is a row of the loaded text table (its address finds the row's variant tags).
bool IsTextTableRow(const char* text);

void SetLineBreakLists(const char* noLineStart, const char* noLineEnd);
// The menu data's lists: rows 49 and 50 of its menu text table 19.
inline constexpr i32 MenuNoLineStartText = 19049;
inline constexpr i32 MenuNoLineEndText = 19050;
void InstallMenuLineBreakLists();
bool IsNoLineStart(u32 code);
bool IsNoLineEnd(u32 code);

class BaseFontRenderer;
// The parser style before each build: the common settings and the style preset.
void ConfigureTextStyle(BaseFontRenderer& renderer, const TextObject& text);
// Appends 0, lays the stream out and queues a text draw command (opcode 0x30) in draw list A;
// the geometry joins the current release list. An empty stream queues nothing.
void SubmitCodes(BaseFontRenderer& renderer, const TextObject& text);
// The parser that lays code streams out (in-band style, font and icon codes), made on first use.
ks::text::TextParser* CodeStreamParser(BaseFontRenderer& renderer);
// The codes of the icon whose code byte (0xB2 or 0xB3) is at `code`; the device glyphs only
// with `useDeviceGlyph`.
void AppendIconCodes(BaseFontRenderer& renderer, const char* code, const TextObject& text, bool useDeviceGlyph);

// Formats a number for code 0x84 (style 1 groups digits); answers the length.
int FormatTextNumber(char* out, u64 size, i32 value, int style, int language);

} // namespace Kivo::Platform
