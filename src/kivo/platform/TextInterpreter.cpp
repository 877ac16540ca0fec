// The text interpreter: one walk over a tagged text that expands insertions, obeys the control
// codes, measures glyphs, breaks lines and pages and, with an output buffer, writes the reflowed
// text. Every step is bounded by the text's NUL, and at 16 pages the layout ends capped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ov/memory/Memory.h"
#include "ov/util/KestoUtilities.h"

namespace Kivo::Platform {
namespace {

constexpr const char* TextObjectSource = "Platform/Common/Graphics/Font/TextObject";
constexpr u32 SoftHyphen = 0xAD;
constexpr u32 NoBreakSpace = 0xA0;

// A list keeps its own copy: the menu texts it comes from go when the text packs are released.
struct BreakList {
    std::string text;
    bool set = false;
    u32 low = 0, high = 0;
};
BreakList g_noLineStart, g_noLineEnd;

// Decodes the next character of a list, stepping over markers; false at the end.
bool NextListChar(const char*& p, u32& code) {
    while (*p != 0) {
        if (IsMarker(p, ControlMarker)) {
            p = SkipControlCode(p + MarkerLength);
            continue;
        }
        if (IsMarker(p, SubstitutionMarkerA) || IsMarker(p, SubstitutionMarkerB)) {
            p += MarkerLength;
            if (*p != 0) ++p;
            continue;
        }
        u64 length = 0;
        const bool ok = DecodeUtf8Char(&code, &length, p);
        p += length == 0 ? 1 : std::min<u64>(length, std::strlen(p));
        if (ok) return true;
    }
    return false;
}

void InstallList(BreakList& list, const char* text) {
    list = BreakList{};
    if (text == nullptr) return;
    list.text = SkipTextHeader(text);
    list.set = true;
    list.low = 0xFFFFFFFFu;
    const char* p = list.text.c_str();
    u32 code = 0;
    while (NextListChar(p, code)) {
        list.low = std::min(list.low, code);
        list.high = std::max(list.high, code);
    }
    if (list.low > list.high) list = BreakList{};
}

bool InList(const BreakList& list, u32 code) {
    if (!list.set || code < list.low || code > list.high) return false;
    const char* p = list.text.c_str();
    u32 c = 0;
    while (NextListChar(p, c))
        if (c == code) return true;
    return false;
}

int CurrentLanguage() {
    const int language = g_fontRenderer != nullptr ? g_fontRenderer->language : Kivo::Application::GetLanguage();
    return language == 8 ? Kivo::Application::GetLanguage() : language;
}

bool IsBreakAnywhereLanguage(int language) {
    return language == 0 || language == 5 || language == 6;
}

i32 QuarterToUnits(i32 value, bool quarterUnits) {
    return quarterUnits ? value : static_cast<i32>(std::ceil(static_cast<f32>(value) * 0.25f));
}

// The walking state, saved and restored as a unit.
struct Reader {
    const char* pos = nullptr;
    const char* resume = nullptr;
    u32 lastChar = 0;
    char* out = nullptr;
    char* softBreak = nullptr; // the pending candidate's code byte
    i32 penX = 0, lastAdvance = 0, lineTrail = 0, line = 0, widest = 0, committedWidest = 0, available = 0;
    u32 kernPrev = 0;
    u8 hang = 0;
    u16 pageGlyphs = 0, widthSinceSoft = 0, segmentWidth = 0;
    u16 glyphsSinceSoft = 0; // glyphs after the pending candidate: they move to the next page
    char* segmentCode = nullptr;
    u8 extraLineEnd = 0, capitalizeNext = 0, breakOpportunity = 0, taken = 0, fullCellTrail = 0, lastWasIcon = 0;
    u32 serial = 0; // the line a saved reader was saved on
};

class Walk {
public:
    Walk(TextObject& object, ITextDrawListener* listener, char* out, u64 capacity)
        : obj(object), s(*object.state), listener(listener), outStart(out),
          outLimit(out != nullptr && capacity > 0 ? out + capacity - 1 : out), outRoom(capacity > 0),
          outFull(out != nullptr && capacity == 0) {}

    void Run();

private:
    void Event(int type, const char* position, u32 code = 0, i32 advance = 0);
    void Emit(const char* bytes, u64 n);
    void Glyph(u32 code, u64 length);
    void ControlCode(const char* marker);
    void Insert(const char* text, const char* after);
    // Line ends: false when the soft-break check turned into a page break and moved the walk.
    bool LineEnd(bool automatic);
    void AutomaticBreak();
    void ClosePage(const char* nextStart);
    bool FinishSoftBreak();
    void FinishSegment();
    bool WrapOn() const;
    bool SoftBreaksActive() const;
    i32 ScaleX(i32 value) const;
    i32 IconWidth(const char* code, bool* device) const;
    u32 FirstGlyphAt(const char* p) const;
    void Save() {
        r.serial = lineSerial;
        saved.push_back(r);
    }
    // A saved reader the line can break at: saved on this line, after its first element.
    bool Breakable(const Reader& candidate) const { return candidate.serial == lineSerial && candidate.penX > 0; }
    void EndOfLineAdjust();

    TextObject& obj;
    TextState& s;
    ITextDrawListener* listener;
    char* outStart;
    char* outLimit; // the last byte, kept for the NUL
    bool outRoom;
    bool outFull; // a buffer without room takes nothing, not even the NUL
    Reader r;
    std::vector<Reader> saved;
    Ov::Graphics::TextFont* font = nullptr;
    int language = 1;
    bool breakAnywhere = false;
    bool stop = false;
    u32 lineSerial = 1;
    u8 pageLines[MaxTextPages] = {};
    i16 pageStart[MaxTextPages] = {};
    u16 pageGlyphs[MaxTextPages] = {};
    char numberBuffer[Ov::Util::Utilities::FormatIntegerCapacity] = {};
};

bool Walk::WrapOn() const {
    return (s.flags & (breakAnywhere ? TextFlagBreakAnywhere : TextFlagWordWrap)) != 0;
}

bool Walk::SoftBreaksActive() const {
    if (outStart != nullptr) return false;
    return (s.flags & TextFlagWordWrap) != 0 || ((s.flags & TextFlagBreakAnywhere) != 0 && obj.plainIcons != 0);
}

i32 Walk::ScaleX(i32 value) const {
    if (s.scaleX == 0x10000) return value;
    return static_cast<i32>((static_cast<i64>(value) * s.scaleX + 0x8000) >> 16);
}

void Walk::Event(int type, const char* position, u32 code, i32 advance) {
    if (listener == nullptr) return;
    u16 penX = static_cast<u16>(r.penX);
    const u32 height = obj.LineHeight();
    u16 lineY = static_cast<u16>(static_cast<u32>(r.line) *
                                 static_cast<u32>((static_cast<u64>(static_cast<u32>(s.scaleY)) * height) >> 16));
    TextEventContext context;
    context.text = &obj;
    context.position = position;
    context.penX = &penX;
    context.lineY = &lineY;
    context.codePoint = code;
    context.advance = advance;
    listener->OnTextEvent(type, &context);
}

void Walk::Emit(const char* bytes, u64 n) {
    if (r.out == nullptr || outFull) return;
    if (static_cast<u64>(outLimit - r.out) < n) {
        outFull = true;
        return;
    }
    std::memcpy(r.out, bytes, n);
    r.out += n;
}

void Walk::FinishSegment() {
    if (r.segmentCode == nullptr) return;
    u32 w = r.segmentWidth / 2u;
    if (obj.quarterUnits != 0) w /= 4u;
    r.segmentCode[1] = static_cast<char>(std::min<u32>(w, 254) + 1);
    r.segmentCode = nullptr;
}

void Walk::ClosePage(const char* nextStart) {
    if (s.pageCount >= MaxTextPages) {
        stop = true; // the layout ends with its 16th page; Finish records it
        return;
    }
    const int page = s.pageCount - 1;
    pageLines[page] = static_cast<u8>(r.line);
    pageGlyphs[page] = r.pageGlyphs;
    r.penX = 0;
    r.widthSinceSoft = 0;
    r.segmentWidth = 0;
    r.line = 0;
    r.kernPrev = 0;
    r.pageGlyphs = 0;
    r.lastAdvance = 0;
    r.breakOpportunity = 1;
    ++lineSerial;
    // A page that starts inside an inserted text starts, for drawing, where the text resumes.
    const char* mainPosition = r.resume != nullptr ? r.resume : nextStart;
    const std::ptrdiff_t offset = mainPosition - s.text;
    pageStart[page + 1] = static_cast<i16>(std::clamp<std::ptrdiff_t>(offset, 0, 0x7FFF));
    ++s.pageCount;
}

bool Walk::FinishSoftBreak() {
    char* candidate = r.softBreak;
    if (candidate == nullptr) return false;
    r.softBreak = nullptr;
    u32 w = r.widthSinceSoft / 2u;
    if (obj.quarterUnits != 0) w /= 4u;
    // Stored plus one like every argument, so the text keeps no zero byte.
    candidate[1] = static_cast<char>(std::min<u32>(w, 254) + 1);
    const i32 atCandidate = r.penX - r.widthSinceSoft;
    if (atCandidate + (r.widthSinceSoft & ~1) < r.available) return false;
    r.committedWidest = std::max(r.committedWidest, atCandidate);
    r.widest = r.committedWidest;
    r.penX = r.widthSinceSoft;
    if (s.maxLinesPerPage == 0 || r.line < s.maxLinesPerPage - 1) {
        ++r.line;
        return false;
    }
    candidate[2] = static_cast<char>(0xDE);
    const char* after = candidate + 3;
    r.pageGlyphs = static_cast<u16>(r.pageGlyphs - std::min(r.pageGlyphs, r.glyphsSinceSoft));
    ClosePage(after);
    s.pageFilled = 1;
    r.pos = after;
    return true;
}

void Walk::EndOfLineAdjust() {
    if (r.lastAdvance == 0) return;
    const i32 cell = static_cast<i32>(obj.CellSize());
    const i32 adjust = r.fullCellTrail != 0 ? r.lastAdvance : cell - r.lastAdvance;
    r.penX += adjust;
    r.widthSinceSoft = static_cast<u16>(r.widthSinceSoft + adjust);
    r.lineTrail = adjust;
    r.widest = std::max(r.widest, r.penX);
    r.lastAdvance = 0;
}

bool Walk::LineEnd(bool automatic) {
    EndOfLineAdjust();
    if (!automatic && FinishSoftBreak()) return false;
    FinishSegment();
    if ((s.flags & TextFlagHeaderOption) != 0) r.widest = std::max(r.widest, r.penX + r.extraLineEnd);
    r.penX = 0;
    r.widthSinceSoft = 0;
    r.lastAdvance = 0;
    ++r.line;
    ++lineSerial;
    r.kernPrev = 0;
    r.breakOpportunity = 1;
    r.hang = 0;
    return true;
}

void Walk::AutomaticBreak() {
    if (r.lastChar == SoftHyphen) Emit("\xC2\xAD", 2);
    Emit(ControlMarker, MarkerLength);
    Emit("\x80", 1);
    LineEnd(true);
}

u32 Walk::FirstGlyphAt(const char* p) const {
    while (IsMarker(p, ControlMarker))
        p = SkipControlCode(p + MarkerLength);
    u32 code = 0;
    u64 length = 0;
    DecodeUtf8Char(&code, &length, p);
    return code;
}

i32 Walk::IconWidth(const char* code, bool* usedDevice) const {
    const FontRenderer* renderer = g_fontRenderer;
    if (renderer == nullptr || !HasBytes(code + 1, 3) || renderer->iconEntries.empty()) return 0;
    u32 number = ArgByte(code + 1);
    if (number == 0 || number > renderer->iconEntries.size()) number = 1;
    const IconEntry& entry = renderer->iconEntries[number - 1];
    const int iconSlot = renderer->GetIconFontSlot(s.iconStyle);
    Ov::Graphics::TextFont* iconFont = renderer->GetFont(iconSlot);
    Ov::Graphics::TextFont* plainFont = renderer->GetFont(renderer->kindFonts[3]);
    i32 plain = 0;
    if (entry.glyph < renderer->iconGlyphCodes.size() && plainFont != nullptr)
        plain = GlyphAdvance(*plainFont, renderer->iconGlyphCodes[entry.glyph].code);
    i32 device = 0;
    const u8 style = static_cast<u8>(ArgByte(code + 3));
    const u32 variant = style == 2 ? 0x100 : style == 3 ? 0x500 : 0;
    if (static_cast<u8>(code[0]) == 0xB2 && entry.action != 0 && iconFont != nullptr && s.iconStyle < 5) {
        const auto& actions = renderer->buttonGlyphTables[s.iconStyle].actions;
        if (entry.action < actions.size()) {
            const auto& glyphs = actions[entry.action];
            for (size_t i = 0; i < glyphs.size() && i < 5; ++i)
                device += GlyphAdvance(*iconFont, glyphs[i] + variant);
        }
    }
    *usedDevice = device > plain;
    return std::max(plain, device);
}

void Walk::Insert(const char* text, const char* after) {
    // Insertions do not nest: an argument code inside an inserted text (a name that carries
    // one) inserts nothing, or a name naming its own slot would repeat for ever.
    if (r.resume != nullptr) return;
    r.resume = after;
    r.pos = SkipTextHeader(text != nullptr ? text : EmptyText());
}

void Walk::ControlCode(const char* marker) {
    const char* codeByte = marker + MarkerLength;
    const u8 code = static_cast<u8>(*codeByte);
    const char* end = SkipControlCode(codeByte);
    const bool complete = static_cast<u32>(end - codeByte) == ControlCodeLength(code);
    if (listener != nullptr) {
        u16 penX = static_cast<u16>(r.penX);
        u16 lineY = 0;
        TextEventContext context;
        context.text = &obj;
        context.position = codeByte + 1;
        context.penX = &penX;
        context.lineY = &lineY;
        listener->OnControlCode(code, &context);
    }
    // A code cut short by the text's end has no effect.
    if (!complete) {
        r.pos = end;
        return;
    }
    const char* args = codeByte + 1;
    auto copyCode = [&] { Emit(marker, static_cast<u64>(end - marker)); };
    r.pos = end;
    switch (code) {
    case 0x80:
        if (s.singleLine != 0) return;
        copyCode();
        LineEnd(false);
        return;
    case 0x81:
        copyCode();
        if (!SoftBreaksActive()) return;
        if (FinishSoftBreak()) return;
        r.softBreak = const_cast<char*>(codeByte);
        r.widthSinceSoft = 0;
        r.glyphsSinceSoft = 0;
        r.kernPrev = 0;
        r.breakOpportunity = 1;
        return;
    case 0x83: {
        const u32 slot = ArgByte(args);
        if (slot < 1 || slot > 4) return;
        s.argKinds[slot - 1] = static_cast<u8>(ArgByte(args + 1));
        s.argCount = std::max<u8>(s.argCount, static_cast<u8>(slot));
        const auto* record = reinterpret_cast<const ArgumentText*>(s.args[slot - 1]);
        if (record == nullptr) return;
        const u32 selector = ArgByte(args + 2);
        const bool plural =
            selector >= 1 && selector <= 4 && static_cast<i32>(s.args[selector - 1]) >= 2 && record->form1 != nullptr;
        Insert(plural ? record->form1 : record->form0, end);
        return;
    }
    case 0x84: {
        const u32 slot = ArgByte(args);
        if (slot < 1 || slot > 4) return;
        s.argKinds[slot - 1] = 1;
        s.argCount = std::max<u8>(s.argCount, static_cast<u8>(slot));
        const i32 value = static_cast<i32>(s.args[slot - 1]);
        const u32 oneSlot = ArgByte(args + 1);
        if (value == 1 && oneSlot >= 1 && oneSlot <= 4) {
            // A slot that holds a number holds no record.
            const auto* record =
                s.argKinds[oneSlot - 1] != 1 ? reinterpret_cast<const ArgumentText*>(s.args[oneSlot - 1]) : nullptr;
            Insert(record != nullptr && record->oneText != nullptr && *record->oneText != 0 ? record->oneText : "1",
                   end);
            return;
        }
        FormatTextNumber(numberBuffer, sizeof numberBuffer, value, static_cast<int>(ArgByte(args + 3)), language);
        Insert(numberBuffer, end);
        return;
    }
    case 0x85:
        copyCode();
        s.glyphRevealCost = static_cast<u16>(Arg16(args));
        return;
    case 0x86:
        copyCode();
        EndOfLineAdjust();
        if (FinishSoftBreak()) return;
        FinishSegment();
        ClosePage(end);
        return;
    case 0x87:
        copyCode();
        r.extraLineEnd = static_cast<u8>(ArgByte(args));
        r.kernPrev = 0;
        return;
    case 0x88:
        copyCode();
        r.penX += static_cast<i8>(args[0]);
        return;
    case 0x8C:
        copyCode();
        s.colorIndex = static_cast<u8>(ArgByte(args));
        return;
    case 0x8D:
        copyCode();
        if (ArgByte(args + 1) == 1) {
            FinishSegment();
            return;
        }
        FinishSegment();
        r.segmentCode = const_cast<char*>(codeByte);
        r.penX = 0;
        r.widthSinceSoft = 0;
        r.segmentWidth = 0;
        return;
    case 0x93:
    case 0x94:
    case 0x95:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
    case 0xB4:
    case 0xB5: {
        // A name inside an inserted text inserts nothing, like the argument codes.
        if ((code == 0x93 || code == 0x94) && r.resume != nullptr) return;
        const char* cursor = codeByte;
        bool taken = r.taken != 0;
        const char* resume = r.resume;
        StepConditionalCode(g_fontRenderer, &cursor, &resume, &obj, &taken);
        r.taken = taken ? 1 : 0;
        r.resume = resume;
        r.pos = cursor;
        return;
    }
    case 0x9F:
        copyCode();
        r.capitalizeNext = 1;
        return;
    case 0xA9:
        copyCode();
        obj.SetWrapFlag(obj.wrapEnabled != 0);
        return;
    case 0xAA:
        copyCode();
        if (ArgByte(args) == 1)
            s.flags &= ~u32(TextFlagBold);
        else
            s.flags |= TextFlagBold;
        obj.PrepareFonts();
        return;
    case 0xB2:
    case 0xB3: {
        bool device = false;
        i32 width = IconWidth(codeByte, &device) + s.letterSpacing;
        if (device) s.flags |= TextFlagDeviceIcon;
        width = ScaleX(QuarterToUnits(width, obj.quarterUnits != 0));
        if (r.out != nullptr && r.penX > 0 && r.penX + width > r.available && r.lastChar != NoBreakSpace) {
            if (r.breakOpportunity != 0) Save();
            AutomaticBreak();
        }
        copyCode();
        r.penX += width;
        r.widthSinceSoft = static_cast<u16>(r.widthSinceSoft + width);
        r.segmentWidth = static_cast<u16>(r.segmentWidth + width);
        r.widest = std::max(r.widest, r.penX);
        s.flags |= TextFlagIcons;
        r.kernPrev = 0;
        r.lastWasIcon = 1;
        return;
    }
    default:
        copyCode();
        return;
    }
}

void Walk::Glyph(u32 code, u64 length) {
    const char* bytes = r.pos;
    if (r.capitalizeNext != 0 && ((code >= 1 && code <= 0x7F) || (code >= 0xC0 && code <= 0xFF))) {
        if (code >= 'a' && code <= 'z')
            code -= 32;
        else if (code >= 0xE0)
            code -= 32;
        r.capitalizeNext = 0;
    }
    const bool quarter = obj.quarterUnits != 0;
    i32 kerning = 0;
    if (r.kernPrev != 0 && code != 0 && font != nullptr) {
        kerning = GlyphKerning(*font, r.kernPrev, code);
        if (kerning != 0) kerning = QuarterToUnits(kerning + s.letterSpacing, quarter);
    }
    i32 advance;
    if (s.proportional != 0)
        advance = font != nullptr ? GlyphAdvance(*font, code) : 0;
    else
        advance = s.fixedAdvance != 0 ? s.fixedAdvance : (font != nullptr ? FontSizeByte(*font) : 0);
    advance = QuarterToUnits(advance + s.letterSpacing, quarter);
    advance = ScaleX(advance);
    kerning = ScaleX(kerning);
    r.penX += kerning;
    r.widthSinceSoft = static_cast<u16>(r.widthSinceSoft + kerning);
    r.segmentWidth = static_cast<u16>(r.segmentWidth + kerning);
    r.kernPrev = code;
    s.hangWidth = 0;

    const bool reflow = r.out != nullptr;
    if (reflow && WrapOn() && r.penX > 0 && r.penX + advance > r.available) {
        if (!breakAnywhere) {
            if (code == ' ' && r.lastChar != NoBreakSpace) {
                AutomaticBreak();
                r.pos = bytes + length;
                return;
            }
            if (code == SoftHyphen) {
                AutomaticBreak();
                r.pos = bytes + length;
                return;
            }
            // A word that starts here moves down as it is.
            if (r.breakOpportunity != 0 && code != NoBreakSpace) {
                AutomaticBreak();
                r.pos = bytes;
                return;
            }
            // Move the whole word: back to the last break opportunity of this line.
            bool hung = false;
            while (!saved.empty()) {
                const Reader candidate = saved.back();
                saved.pop_back();
                if (!Breakable(candidate)) break; // a word wider than the line breaks where it overflows
                if (IsNoLineEnd(candidate.lastChar)) continue;
                if (IsNoLineStart(FirstGlyphAt(candidate.pos)) && !hung) {
                    hung = true;
                    continue;
                }
                r = candidate;
                AutomaticBreak();
                return;
            }
            AutomaticBreak();
            r.pos = bytes;
            return;
        }
        if ((r.lastWasIcon != 0 || IsNoLineEnd(r.lastChar)) && !saved.empty() && Breakable(saved.back())) {
            r = saved.back();
            saved.pop_back();
            AutomaticBreak();
            return;
        }
        if (IsNoLineStart(code) && r.hang == 0) {
            r.hang = 1;
            s.hangWidth = static_cast<u8>(std::clamp(advance, 0, 255));
        } else {
            AutomaticBreak();
            r.pos = bytes;
            return;
        }
    } else {
        r.hang = 0;
    }

    if (reflow && !breakAnywhere && r.breakOpportunity != 0 && code != NoBreakSpace) {
        Save();
        r.breakOpportunity = 0;
    }
    if (code != SoftHyphen) Emit(bytes, length);
    r.pos = bytes + length;
    r.lastChar = code;
    Event(TextEventGlyph, r.pos, code, advance);
    r.penX += advance;
    r.lastAdvance = advance;
    r.widthSinceSoft = static_cast<u16>(r.widthSinceSoft + advance);
    r.segmentWidth = static_cast<u16>(r.segmentWidth + advance);
    r.widest = std::max(r.widest, r.penX);
    ++r.pageGlyphs;
    ++r.glyphsSinceSoft;
    r.lastWasIcon = 0;
    if (reflow) {
        if (breakAnywhere) {
            if (!IsNoLineEnd(code)) Save();
        } else if ((code == ' ' || code == '-' || code == SoftHyphen) && r.resume == nullptr) {
            r.breakOpportunity = 1;
        }
    }
}

void Walk::Run() {
    obj.PrepareFonts();
    language = CurrentLanguage();
    breakAnywhere = IsBreakAnywhereLanguage(language);
    font = g_fontRenderer != nullptr ? g_fontRenderer->GetFont(s.fontSlot) : nullptr;

    r.pos = s.text;
    r.out = outStart;
    r.available = s.boxWidth - ((s.flags & TextFlagBreakAnywhere) != 0 ? static_cast<i32>(obj.CellSize()) : 0);
    r.fullCellTrail = s.fullCellTrail;
    s.argCount = 0;
    s.pageCount = 1;
    saved.reserve(16);
    Save();
    Event(TextEventBegin, s.text);
    r.pos = SkipTextHeader(s.text);

    while (!stop) {
        if (*r.pos == 0) {
            if (r.resume != nullptr) {
                r.pos = r.resume;
                r.resume = nullptr;
                continue;
            }
            // The end of the text ends its line; a soft break may still turn into a page break.
            EndOfLineAdjust();
            if (FinishSoftBreak()) continue;
            break;
        }
        if (IsMarker(r.pos, ControlMarker) || IsMarker(r.pos, SubstitutionMarkerA) ||
            IsMarker(r.pos, SubstitutionMarkerB)) {
            s.flags |= TextFlagMarkers;
            if (IsMarker(r.pos, ControlMarker)) {
                ControlCode(r.pos);
            } else {
                const char* resume = r.resume;
                StepSubstitution(&r.pos, &resume);
                r.resume = resume;
            }
            continue;
        }
        u32 code = 0;
        u64 length = 0;
        if (!DecodeUtf8Char(&code, &length, r.pos) || length == 0) {
            ++r.pos; // a byte that is no character is passed over
            continue;
        }
        Glyph(code, length);
    }

    // Finish: page results, widths, the page table.
    const int page = s.pageCount - 1;
    pageGlyphs[page] = r.pageGlyphs;
    pageLines[page] = static_cast<u8>(r.line);
    FinishSegment();
    s.width = static_cast<u16>(std::max(r.widest, 0));
    s.lastLineTrail = static_cast<u16>(r.lineTrail);
    s.firstPageOffset = 0;
    s.firstPageGlyphs = pageGlyphs[0];
    s.firstPageLines = pageLines[0];
    if (s.pageCount >= 2) {
        const u8 entries = static_cast<u8>(s.pageCount - 1);
        if (s.pages == nullptr || s.pageTableCount != entries) {
            Ov::Memory::Free(s.pages);
            s.pages = static_cast<TextPageEntry*>(
                Ov::Memory::Allocate(sizeof(TextPageEntry) * entries, 16, Ov::Memory::MS_MENU, TextObjectSource, 152));
            s.pageTableCount = s.pages != nullptr ? entries : 0;
            for (int i = 0; s.pages != nullptr && i < entries; ++i)
                new (&s.pages[i]) TextPageEntry{};
        }
        for (int i = 1; i <= s.pageTableCount; ++i)
            s.pages[i - 1] = {pageStart[i], pageGlyphs[i], pageLines[i]};
        if (s.pages == nullptr) s.pageCount = 1; // without a table only page 1 can be shown
    }
    u32 total = 0;
    for (int i = 0; i < s.pageCount; ++i)
        total += pageGlyphs[i];
    s.totalGlyphs = static_cast<u16>(std::min<u32>(total, 0xFFFF));
    if (r.out != nullptr && outRoom) *r.out = 0;
    Event(TextEventEnd, r.pos);
}

} // namespace

void TextObject::Interpret(ITextDrawListener* listener, char* out, u64 outCapacity) {
    if (state == nullptr || state->text == nullptr) {
        if (out != nullptr && outCapacity > 0) *out = 0;
        return;
    }
    Walk walk(*this, listener, out, outCapacity);
    walk.Run();
}

void TextObject::Reflow(char* out, u64 outCapacity, int language) {
    if (state == nullptr) {
        Interpret(nullptr, out, outCapacity);
        return;
    }
    if (language == 8) language = Kivo::Application::GetLanguage();
    const u32 bit = IsBreakAnywhereLanguage(language) ? TextFlagBreakAnywhere : TextFlagWordWrap;
    // A text whose pane already wraps keeps its flag after the pass.
    const u32 had = state->flags & bit;
    state->flags |= bit;
    Interpret(nullptr, out, outCapacity);
    state->flags = (state->flags & ~bit) | had;
}

void TextObject::SetWrapFlag(bool on) {
    if (state == nullptr) return;
    const u32 bit = IsBreakAnywhereLanguage(CurrentLanguage()) ? TextFlagBreakAnywhere : TextFlagWordWrap;
    if (on)
        state->flags |= bit;
    else
        state->flags &= ~bit;
}

void TextObject::PrepareFonts() {
    if (state == nullptr || g_fontRenderer == nullptr) return;
    const TextState& s = *state;
    auto prepare = [&](int slot) {
        Ov::Graphics::TextFont* font = g_fontRenderer->GetFont(slot);
        if (font == nullptr) return;
        FontPreparation p;
        if (s.fixedAdvance != 0) {
            p.size = s.fixedAdvance;
            p.height = s.cellSize;
        } else {
            p.size = p.height = FontSizeByte(*font) != 0 ? FontSizeByte(*font) : 8;
        }
        p.scale = s.fontScale;
        p.effect1Size = s.effect1Size;
        p.effect2Size = s.effect2Size;
        p.effect4Size = s.effect4Size;
        std::memcpy(p.effectColor, s.effectColor, sizeof p.effectColor);
        p.bold = (s.flags & TextFlagBold) != 0;
        PrepareTextFont(*font, p);
    };
    prepare(s.fontSlot);
    for (i32 slot : g_fontRenderer->kindFonts)
        if (slot >= 0) prepare(slot);
    for (i32 slot : g_fontRenderer->iconFonts)
        if (slot >= 0) prepare(slot);
}

void SetLineBreakLists(const char* noLineStart, const char* noLineEnd) {
    InstallList(g_noLineStart, noLineStart);
    InstallList(g_noLineEnd, noLineEnd);
}
void InstallMenuLineBreakLists() {
    // The menu data's two character sets, scanned when it was read.
    const Kivo::Application::MenuCharacterSet* sets = Kivo::Application::g_menuCharacterSets;
    SetLineBreakLists(sets[0].text != nullptr ? sets[0].text : "", sets[1].text != nullptr ? sets[1].text : "");
}
bool IsNoLineStart(u32 code) {
    return InList(g_noLineStart, code);
}
bool IsNoLineEnd(u32 code) {
    return InList(g_noLineEnd, code);
}

int FormatTextNumber(char* out, u64 size, i32 value, int style, int language) {
    char buffer[Ov::Util::Utilities::FormatIntegerCapacity] = {};
    Ov::Util::Kesto::KestoUtilities utilities;
    utilities.FormatInteger(buffer, value, style, language);
    buffer[sizeof buffer - 1] = 0;
    if (size == 0) return 0;
    const u64 n = std::min<u64>(std::strlen(buffer), size - 1);
    std::memcpy(out, buffer, n);
    out[n] = 0;
    return static_cast<int>(n);
}

} // namespace Kivo::Platform
