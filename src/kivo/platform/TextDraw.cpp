// Drawing a text object: the current page is walked once more with the interpreter's rules and
// turned into a stream of 32-bit codes (characters and in-band attribute codes) that the
// framework's parser lays out; the result is queued as a text draw command.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/FontManager.h"
#include "ks/text/Text.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/memory/Memory.h"
#include "ov/text/TextFormatter.h"
#include "ov/text/TextParser.h"

namespace Kivo::Platform {

// One submitted geometry: the laid-out text and the record the draw command points at.
struct TextGeometry {
    TextGeometry* next = nullptr;
    ks::fnd::RefPtr<ks::text::Text> text;
    Ov::Graphics::ksGraphics::TextCommandRecord record{};
};

namespace {

constexpr const char* TextDrawSource = "Platform/Common/Graphics/Font/TextObject";

enum : u32 {
    CodeLineBreak = 0x100C00,
    CodeStyle1On = 0x100C02,
    CodeStyle1Off = 0x100C03,
    CodeStyle1Pop = 0x100C04,
    CodeBoldOn = 0x100C05,
    CodeBoldPop = 0x100C07,
    CodePenOffset = 0x100C08,
    CodeFontPush = 0x100C09,
    CodeFontPop = 0x100C0A,
    CodeIconFontPush = 0x100C0B,
    CodeIconFontPop = 0x100C0C,
    CodeColorPush = 0x100C0D,
    CodeColorPop = 0x100C0E,
    CodeOverlayStart = 0x100C11,
    CodeOverlayEnd = 0x100C12,
    CodeLayerPush = 0x100C13,
    CodeLayerPop = 0x100C14,
};

i32 Scaled(i32 value, i32 scale) {
    return static_cast<i32>((static_cast<i64>(value) * scale) >> 16);
}

i32 QuarterToUnits(i32 value, bool quarterUnits) {
    return quarterUnits ? value : static_cast<i32>(std::ceil(static_cast<f32>(value) * 0.25f));
}

u32 Capitalized(u32 code) {
    if (code >= 'a' && code <= 'z') return code - 32;
    if (code >= 0xE0 && code <= 0xFF) return code - 32;
    return code;
}
bool Capitalizable(u32 code) {
    return (code >= 1 && code <= 0x7F) || (code >= 0xC0 && code <= 0xFF);
}

void CountJoinRun(BaseFontRenderer& r, u32 code) {
    if (code >= r.joinCharsMin && code <= r.joinCharsMax && r.joinChars.count(code) != 0)
        ++r.joinRunLength;
    else
        r.joinRunLength = 0;
}

struct WalkOptions {
    bool events = false; // the draw listener is told
    bool shadow = false;
    bool tagged = false;
    bool submit = false;
};

class DrawWalk {
public:
    DrawWalk(BaseFontRenderer& renderer, TextObject& object, const WalkOptions& options)
        : R(renderer), obj(object), s(*object.state), opt(options),
          listener(options.events ? object.state->drawListener : nullptr) {}

    void Full();
    void Simple();

private:
    void Emit(u32 code) { R.codeStream.push_back(code); }
    // Bit 0 of a listener result pops a colour the listener pushed; bit 1 of a begin or line
    // event culls the line: its glyphs and icons add no codes until the next line event, while
    // the pen, the line and the other codes and events go on as if they were drawn.
    u32 Event(int type, const char* position, u32 code = 0) {
        if (listener == nullptr) return 0;
        u16 penX = static_cast<u16>(x);
        u16 lineY = static_cast<u16>(y);
        TextEventContext context;
        context.text = &obj;
        context.position = position;
        context.penX = &penX;
        context.lineY = &lineY;
        context.codePoint = code;
        context.charIndex = glyphs;
        const u32 result = listener->OnTextEvent(type, &context);
        if ((result & 1) != 0) Emit(CodeColorPop);
        return result;
    }
    void NewLine() {
        Emit(CodeLineBreak);
        x = startX;
        y += R.lineHeight;
        kernPrev = 0;
    }
    void LineBreak(const char* position) {
        NewLine();
        if (listener != nullptr) lineCulled = (Event(TextEventWrapAfter, position) & 2) != 0;
    }
    // A code as wide as `width` that would pass the right limit moves to the next line.
    void WrapFor(i32 width, const char* position) {
        if (width == 0 || x + width <= rightLimit) return;
        Event(TextEventWrapBefore, position);
        NewLine();
        lineCulled = (Event(TextEventWrapAfter, position) & 2) != 0;
    }
    i32 IconWidth(const char* code) const;
    void ControlCode(const char* marker);
    void Glyph(u32 code);
    void Insert(const char* text, const char* after) {
        if (resume != nullptr) return; // insertions do not nest, as in layout
        resume = after;
        pos = SkipTextHeader(text != nullptr ? text : EmptyText());
    }
    bool Prepare();

    BaseFontRenderer& R;
    TextObject& obj;
    TextState& s;
    WalkOptions opt;
    ITextDrawListener* listener;
    Ov::Graphics::TextFont* font = nullptr;
    const char* pos = nullptr;
    const char* resume = nullptr;
    i32 startX = 0, x = 0, y = 0, rightLimit = 0;
    i32 glyphLimit = 0, budget = 0, glyphs = 0;
    u32 cost = 0;
    u32 kernPrev = 0;
    u32 segmentOrdinal = 0;
    bool offsetsTimesFour = false;
    bool lineCulled = false;
    bool taken = false;
    bool stop = false;
    char numberBuffer[32] = {};
};

bool DrawWalk::Prepare() {
    R.codeStream.clear();
    if (s.scaleX == 0 || s.scaleY == 0) return false;
    obj.PrepareFonts();
    font = R.GetFont(s.fontSlot);
    glyphLimit = s.glyphLimit < 0 ? s.totalGlyphs : s.glyphLimit;
    budget = s.revealLimit;
    cost = s.glyphRevealCost;
    startX = static_cast<i32>(R.originX + s.offsetX);
    x = startX;
    y = static_cast<i32>(R.originY + s.offsetY);
    rightLimit = startX + s.boxWidth - ((s.flags & TextFlagBreakAnywhere) != 0 ? static_cast<i32>(obj.CellSize()) : 0);
    const TextPageEntry page = obj.GetPage(s.currentPage);
    const i32 offset = s.currentPage == 0 ? s.firstPageOffset : page.start;
    pos = s.text + std::clamp<i32>(offset, 0, static_cast<i32>(TextLength(s.text)));
    return true;
}

void DrawWalk::Simple() {
    if (!Prepare()) return;
    pos = SkipTextHeader(pos);
    i32 count = glyphLimit;
    if (cost != 0) count = std::min<i32>(count, s.revealLimit / static_cast<i32>(cost));
    while (count > 0 && *pos != 0) {
        if (IsMarker(pos, ControlMarker)) {
            pos = SkipControlCode(pos + MarkerLength, R.controlCodeLengths);
            continue;
        }
        u32 code = 0;
        u64 length = 0;
        if (!DecodeUtf8Char(&code, &length, pos) || length == 0) {
            ++pos;
            continue;
        }
        pos += length;
        if (R.capitalize != 0 && Capitalizable(code)) {
            code = Capitalized(code);
            R.capitalize = 0;
        }
        CountJoinRun(R, code);
        Emit(code);
        --count;
    }
    if (opt.submit) SubmitCodes(R, obj);
}

i32 DrawWalk::IconWidth(const char* code) const {
    if (!HasBytes(code + 1, 3) || R.iconEntries.empty()) return 0;
    u32 number = ArgByte(code + 1);
    if (number == 0 || number > R.iconEntries.size()) number = 1;
    const IconEntry& entry = R.iconEntries[number - 1];
    Ov::Graphics::TextFont* plainFont = R.GetFont(R.kindFonts[3]);
    Ov::Graphics::TextFont* iconFont = R.GetFont(R.GetIconFontSlot(s.iconStyle));
    i32 plain = 0;
    if (entry.glyph < R.iconGlyphCodes.size() && plainFont != nullptr)
        plain = GlyphAdvance(*plainFont, R.iconGlyphCodes[entry.glyph].code);
    i32 device = 0;
    const u8 style = static_cast<u8>(ArgByte(code + 3));
    const u32 variant = style == 2 ? 0x100 : style == 3 ? 0x500 : 0;
    if (static_cast<u8>(code[0]) == 0xB2 && entry.action != 0 && iconFont != nullptr && s.iconStyle < 5) {
        const auto& actions = R.buttonGlyphTables[s.iconStyle].actions;
        if (entry.action < actions.size())
            for (size_t i = 0; i < actions[entry.action].size() && i < 5; ++i)
                device += GlyphAdvance(*iconFont, actions[entry.action][i] + variant);
    }
    return QuarterToUnits(std::max(plain, device) + s.letterSpacing, obj.quarterUnits != 0);
}

void DrawWalk::ControlCode(const char* marker) {
    const char* codeByte = marker + MarkerLength;
    const u8 code = static_cast<u8>(*codeByte);
    const char* end = SkipControlCode(codeByte, R.controlCodeLengths);
    const bool complete = static_cast<u32>(end - codeByte) == ControlCodeLength(code, R.controlCodeLengths);
    const char* args = codeByte + 1;
    if (listener != nullptr) {
        u16 penX = static_cast<u16>(x);
        u16 lineY = static_cast<u16>(y);
        TextEventContext context;
        context.text = &obj;
        context.position = args;
        context.penX = &penX;
        context.lineY = &lineY;
        if ((s.flags & TextFlagBreakAnywhere) != 0) WrapFor(listener->GetControlCodeWidth(code, &context), args);
        if (listener->OnControlCode(code, &context)) Emit(CodeColorPop);
    }
    pos = end;
    if (!complete) return; // a code cut short by the text's end does nothing
    switch (code) {
    case 0x80:
        if (s.singleLine == 0) LineBreak(end);
        return;
    case 0x81:
        if (static_cast<u8>(args[1]) == 0xDE) {
            stop = true;
            return;
        }
        if ((s.flags & TextFlagWordWrap) != 0) {
            const i32 ahead = 2 * static_cast<i32>(ArgByte(args)) * (obj.quarterUnits != 0 ? 4 : 1);
            if (x - startX + ahead >= s.boxWidth) LineBreak(end);
        }
        return;
    case 0x82: {
        const u32 alpha = ArgByte(args + 3) * R.globalAlpha / 255u;
        Emit(CodeColorPush);
        Emit(ArgByte(args) | ArgByte(args + 1) << 8 | ArgByte(args + 2) << 16 | (alpha & 0xFF) << 24);
        return;
    }
    case 0x83: {
        const u32 slot = ArgByte(args);
        if (slot < 1 || slot > 4) return;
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
        const i32 value = static_cast<i32>(s.args[slot - 1]);
        const u32 oneSlot = ArgByte(args + 1);
        if (value == 1 && oneSlot >= 1 && oneSlot <= 4) {
            const auto* record =
                s.argKinds[oneSlot - 1] != 1 ? reinterpret_cast<const ArgumentText*>(s.args[oneSlot - 1]) : nullptr;
            Insert(record != nullptr && record->oneText != nullptr && *record->oneText != 0 ? record->oneText
                                                                                           : R.digitOne,
                   end);
            return;
        }
        const int language = R.language == 8 ? Kivo::Application::GetLanguage() : R.language;
        FormatTextNumber(numberBuffer, sizeof numberBuffer, value, static_cast<int>(ArgByte(args + 3)), language);
        Insert(numberBuffer, end);
        return;
    }
    case 0x85:
        cost = Arg16(args);
        return;
    case 0x86:
        stop = true;
        return;
    case 0x87:
        Emit(ArgByte(args) == 1 ? CodeStyle1Pop : CodeStyle1On);
        return;
    case 0x88: {
        const i32 n = static_cast<i8>(args[0]);
        x += n;
        Emit(CodePenOffset);
        Emit(static_cast<u32>(offsetsTimesFour ? n * 4 : n));
        return;
    }
    case 0x89:
        budget -= static_cast<i32>(ArgByte(args)) * 10;
        if (budget <= 0) stop = true;
        return;
    case 0x8C:
        offsetsTimesFour = true;
        return;
    case 0x8D:
        if (ArgByte(args + 1) != 1) {
            const f32 half = obj.quarterUnits != 0 ? s.boxWidth * 0.5f * 0.25f : s.boxWidth * 0.5f;
            x = startX + static_cast<i32>(half) - static_cast<i32>(ArgByte(args));
            kernPrev = 0;
            Emit(CodePenOffset);
            Emit(static_cast<u32>((x - startX) * 4));
        }
        Event(TextEventSegment, end);
        return;
    case 0x9B:
        Emit(CodeColorPop);
        return;
    case 0x9D:
        R.styleWord = static_cast<u8>(ArgByte(args));
        return;
    case 0x9E:
        R.styleWord = R.defaultStyleWord;
        return;
    case 0x9F:
        R.capitalize = 1;
        return;
    case 0xAA:
        Emit(ArgByte(args) == 1 ? CodeBoldPop : CodeBoldOn);
        return;
    case 0xB0:
    case 0xB1: {
        if ((code == 0xB0) != (R.segmentOptionA == 0)) return;
        const u32 n = segmentOrdinal++;
        if (n == 255 || (R.segmentOptionB != 0 && s.revealAll == 0 && n >= s.frameCounter)) stop = true;
        return;
    }
    case 0xB2:
    case 0xB3: {
        const i32 width = Scaled(IconWidth(codeByte), s.scaleX);
        if ((s.flags & TextFlagBreakAnywhere) != 0) WrapFor(width, end);
        // Without a listener the device glyphs are always asked for.
        bool device = true;
        if (listener != nullptr) device = (Event(TextEventIcon, end) & 4) == 0;
        if (!lineCulled) AppendIconCodes(R, codeByte, obj, device);
        x += width;
        kernPrev = 0;
        return;
    }
    default: {
        // Names, conditions and every other code: the renderer's hook. A name inside an
        // inserted text inserts nothing, or a name that names itself would repeat for ever.
        if ((code == 0x93 || code == 0x94) && resume != nullptr) return;
        const char* cursor = codeByte;
        const char* hookResume = resume;
        R.StepControlCode(&cursor, &hookResume, &obj, &taken);
        resume = hookResume;
        pos = cursor;
        return;
    }
    }
}

void DrawWalk::Glyph(u32 code) {
    if (glyphLimit == 0 || budget < 1) {
        stop = true;
        return;
    }
    if (R.capitalize != 0 && Capitalizable(code)) {
        code = Capitalized(code);
        R.capitalize = 0;
    }
    const bool quarter = obj.quarterUnits != 0;
    if (kernPrev != 0 && font != nullptr) {
        i32 kerning = GlyphKerning(*font, kernPrev, code);
        if (kerning != 0) x += Scaled(QuarterToUnits(kerning + s.letterSpacing, quarter), s.scaleX);
    }
    kernPrev = code;
    CountJoinRun(R, code);
    if (!lineCulled) Emit(code);
    i32 advance;
    if (s.proportional != 0)
        advance = font != nullptr ? GlyphAdvance(*font, code) : 0;
    else
        advance = s.fixedAdvance != 0 ? s.fixedAdvance : (font != nullptr ? FontSizeByte(*font) : 0);
    x += Scaled(QuarterToUnits(advance + s.letterSpacing, quarter), s.scaleX);
    --glyphLimit;
    budget -= static_cast<i32>(cost);
    ++glyphs;
}

void DrawWalk::Full() {
    if (!Prepare()) return;
    if (opt.tagged && !opt.submit) Emit((s.flags & TextFlagNoStyle1) != 0 ? CodeStyle1Off : CodeStyle1On);
    ConfigureTextStyle(R, obj);
    if (Ov::Text::TextParserKesto* parser = R.textParser.get()) {
        Ov::Text::TextCodeStyle& style = parser->GetCodeStyle();
        if (opt.shadow) style.shadowOn = 1;
        if (opt.tagged) style.styleFlag1 = R.optionWord != 0 && (s.flags & TextFlagNoStyle1) == 0 ? 1 : 0;
    }
    {
        const u32 begin = Event(TextEventBegin, pos);
        lineCulled = (begin & 2) != 0;
    }
    pos = SkipTextHeader(pos);
    while (!stop) {
        if (*pos == 0) {
            if (resume == nullptr) break;
            pos = resume;
            resume = nullptr;
            continue;
        }
        if (IsMarker(pos, ControlMarker)) {
            ControlCode(pos);
            continue;
        }
        if (IsMarker(pos, SubstitutionMarkerA) || IsMarker(pos, SubstitutionMarkerB)) {
            const char* substitutionResume = resume;
            StepSubstitution(&pos, &substitutionResume);
            resume = substitutionResume;
            continue;
        }
        u32 code = 0;
        u64 length = 0;
        if (!DecodeUtf8Char(&code, &length, pos) || length == 0) {
            ++pos;
            continue;
        }
        Glyph(code);
        if (!stop) pos += length;
    }
    if (opt.submit) SubmitCodes(R, obj);
    Event(TextEventEnd, pos);
}

// A renderer made before the layout area existed has text objects without their engine ones.
void MakeParser(BaseFontRenderer& r) {
    if (!r.textParser || !r.textParser->GetEngineParser()) r.textParser = Kivo::Application::CreateTextParser();
    if (!r.textFormatter || !r.textFormatter->GetEngineFormatter())
        r.textFormatter = Kivo::Application::CreateTextFormatter();
}

// Row-vector transforms: a = a * b.
void Multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            f32 v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[r * 4 + k] * b[k * 4 + c];
            t[r * 4 + c] = v;
        }
    std::memcpy(out, t, sizeof t);
}

} // namespace

void ConfigureTextStyle(BaseFontRenderer& renderer, const TextObject& text) {
    MakeParser(renderer);
    Ov::Text::TextParserKesto* parser = renderer.textParser.get();
    if (parser == nullptr || text.state == nullptr) return;
    const TextState& s = *text.state;
    parser->ResetStyle();
    parser->ResetCodeStyle();
    if (renderer.textFormatter) renderer.textFormatter->ResetFormat();
    Ov::Text::TextCodeStyle& style = parser->GetCodeStyle();
    style.fontSlot = s.fontSlot;
    style.letterSpacing = s.letterSpacing;
    const u32 alpha = ((s.color >> 24) * renderer.globalAlpha / 255u) & 0xFF;
    style.color = (s.color & 0x00FFFFFFu) | alpha << 24;
    style.secondColor = renderer.defaultSecondColor;
    style.shadowOffset[0] = s.shadowX;
    style.shadowOffset[1] = s.shadowY;
    const u32 alphaWord = u32(renderer.globalAlpha) << 24;
    switch (renderer.presetWord) {
    case 0:
        style.effectOn = 1;
        style.effectKind = 4;
        style.effectColor = 0xFF000000u;
        break;
    case 2:
        style.effectOn = 1;
        style.effectKind = 2;
        style.effectColor = 0xFF0000FFu;
        style.secondColor = 0x00FFFFu | alphaWord;
        break;
    case 6:
        style.effectOn = 1;
        style.effectKind = 2;
        style.effectColor = 0xFF000000u;
        break;
    case 7:
        style.effectOn = 1;
        style.effectKind = 2;
        style.effectColor = 0xFF4C92BBu;
        style.secondColor = 0xBCF0F7u | alphaWord;
        break;
    case 15:
        style.thirdOption = 1;
        break;
    default:
        break;
    }
    // The slot font's size, scaled like the text.
    Ov::Graphics::TextFont* font = renderer.GetFont(s.fontSlot);
    const i32 size = font != nullptr ? FontSizeByte(*font) : 0;
    style.glyphWidth = Scaled(size, s.scaleX);
    style.glyphHeight = Scaled(size, s.scaleY);
}

ks::text::TextParser* CodeStreamParser(BaseFontRenderer& renderer) {
    MakeParser(renderer);
    return renderer.textParser ? renderer.textParser->GetEngineParser().get() : nullptr;
}

void SubmitCodes(BaseFontRenderer& renderer, const TextObject& text) {
    std::vector<u32>& stream = renderer.codeStream;
    if (stream.empty() || text.state == nullptr) {
        stream.clear();
        return;
    }
    stream.push_back(0);
    MakeParser(renderer);
    ks::lyt::TextFontProvider* fonts = ks::lyt::TextFontProvider::getInstance();
    ks::text::font::FontProvider* provider = fonts != nullptr ? fonts->getFontProvider() : nullptr;
    ks::fnd::RefPtr<ks::text::Text> laid;
    if (renderer.textParser && provider != nullptr) laid = renderer.textParser->ParseCodes(provider, stream.data());
    stream.clear();
    if (!laid) return;
    if (renderer.textFormatter) renderer.textFormatter->FormatText(laid.get(), u32{renderer.lineHeight} * 4u);

    void* block = Ov::Memory::Allocate(sizeof(TextGeometry), 16, Ov::Memory::MS_MENU, TextDrawSource, 1);
    if (block == nullptr) return;
    auto* geometry = new (block) TextGeometry();
    geometry->text = laid;
    geometry->record.text = laid.get();
    geometry->record.alpha = renderer.globalAlpha;
    // Quarter-pixel glyphs at the text's place, then the screen projection.
    const TextState& s = *text.state;
    const f32 px = (renderer.originX + s.offsetX) * 4.0f, py = (renderer.originY + s.offsetY) * 4.0f;
    const f32 place[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, px * 0.25f, py * 0.25f, 0, 1};
    Multiply(geometry->record.matrix, place, renderer.screenProjection);

    const int list = renderer.releaseIndex & 1;
    geometry->next = renderer.releaseLists[list];
    renderer.releaseLists[list] = geometry;
    const Ov::Graphics::ksGraphics::TextCommandRecord* address = &geometry->record;
    renderer.drawListA.Append(0x30, sizeof address, &address);
}

void BaseFontRenderer::ClearReleaseList(int index) {
    TextGeometry*& head = releaseLists[index & 1];
    while (head != nullptr) {
        TextGeometry* next = head->next;
        head->~TextGeometry();
        Ov::Memory::Free(head);
        head = next;
    }
}

void BaseFontRenderer::FlipReleaseList() {
    releaseIndex = 1 - (releaseIndex & 1);
    ClearReleaseList(releaseIndex);
}

void AppendIconCodes(BaseFontRenderer& r, const char* code, const TextObject& text, bool useDeviceGlyph) {
    if (text.state == nullptr || r.iconEntries.empty() || !HasBytes(code + 1, 3)) return;
    const TextState& s = *text.state;
    const char* args = code + 1;
    u32 number = ArgByte(args);
    const IconEntry& entry = r.iconEntries[number >= 1 && number <= r.iconEntries.size() ? number - 1 : 0];
    if (entry.glyph >= r.iconGlyphCodes.size()) return;
    const IconGlyphCode& plain = r.iconGlyphCodes[entry.glyph];
    auto& out = r.codeStream;
    out.push_back(CodeStyle1Off);
    const bool plainFirst = static_cast<u8>(code[0]) != 0xB3 && entry.glyph != 0 && plain.kind == 0;
    auto plainGroup = [&] {
        out.push_back(CodeFontPush);
        out.push_back(static_cast<u32>(r.kindFonts[3]));
        out.push_back(plain.code);
        out.push_back(CodeFontPop);
    };
    if (plainFirst) plainGroup();
    if (useDeviceGlyph) {
        u32 device = ArgByte(args + 1);
        if (device == 0) device = entry.reserved;
        if (device == 0) device = s.inputDevice;
        u32 style = ArgByte(args + 2);
        if (style == 0) style = entry.defaultStyle;
        const u8 programDevice = Kivo::Framework::g_menuSystem.glyphMode;
        const bool styleAllowed = style != 3 || ((programDevice == 3) == (entry.reserved == 3));
        if (styleAllowed) {
            if (plainFirst) {
                out.push_back(CodeLayerPush);
                out.push_back(static_cast<u32>(-5));
                out.push_back(CodeOverlayStart);
            }
            if (entry.action == 0) {
                if (!plainFirst) plainGroup();
            } else {
                // Devices count from 1; anything else falls back to the text's icon style.
                const u32 table = device >= 1 && device <= 5 ? device - 1 : std::min<u32>(s.iconStyle, 4);
                const ButtonGlyphTable& buttons = r.buttonGlyphTables[table];
                const u32 variant = style == 2 ? 0x100 : style == 3 ? 0x500 : 0;
                const int labelSlot = r.labelFontSlots[style == 2 ? 1 : style == 3 ? 2 : 0];
                const int baseSlot = r.GetIconFontSlot(s.iconStyle);
                if (entry.action < buttons.actions.size()) {
                    const auto& glyphs = buttons.actions[entry.action];
                    for (size_t i = 0; i < glyphs.size() && i < 5; ++i) {
                        const u32 label = entry.action < buttons.labels.size() && i < buttons.labels[entry.action].size()
                                              ? buttons.labels[entry.action][i]
                                              : 0;
                        if (glyphs[i] != 0) {
                            out.push_back(CodeFontPush);
                            out.push_back(static_cast<u32>(baseSlot));
                            out.push_back(glyphs[i] + variant);
                            out.push_back(CodeFontPop);
                        }
                        if (label != 0) {
                            out.push_back(CodeIconFontPush);
                            out.push_back(static_cast<u32>(labelSlot));
                            out.push_back(label);
                            out.push_back(CodeIconFontPop);
                        }
                    }
                }
            }
            if (plainFirst) {
                out.push_back(CodeLayerPop);
                out.push_back(CodeOverlayEnd);
            }
        }
    }
    out.push_back(CodeStyle1Pop);
}

void TextObject::Draw() {
    BaseFontRenderer* renderer = g_fontRenderer;
    if (state == nullptr || state->text == nullptr || renderer == nullptr) return;
    TextState& s = *state;
    if (s.stylePreset != renderer->defaultStyleWord) {
        renderer->defaultStyleWord = s.stylePreset;
        renderer->presetWord = s.stylePreset;
    }
    renderer->drawFontSlot = s.fontSlot;
    const u16 savedLineHeight = renderer->lineHeight;
    if (s.lineHeight != 0) renderer->lineHeight = s.lineHeight;
    renderer->joinRunLength = 0;

    WalkOptions options;
    options.submit = true;
    options.events = true;
    const u32 f = s.flags;
    const bool shadow = (f & TextFlagShadow) != 0;
    if ((f & TextFlagHeaderOption) != 0) {
        options.tagged = true;
        options.shadow = shadow;
        DrawWalk(*renderer, *this, options).Full();
    } else if (s.drawListener == nullptr && (f == 0 || (shadow && (f & 0x4C) == 0))) {
        ConfigureTextStyle(*renderer, *this);
        if (shadow && renderer->textParser) renderer->textParser->GetCodeStyle().shadowOn = 1;
        DrawWalk(*renderer, *this, options).Simple();
    } else {
        options.shadow = shadow;
        DrawWalk(*renderer, *this, options).Full();
    }
    renderer->lineHeight = savedLineHeight;
}

std::vector<u32> TextObject::ToString() {
    BaseFontRenderer* renderer = g_fontRenderer;
    if (state == nullptr || state->text == nullptr || renderer == nullptr) return {};
    WalkOptions options;
    options.tagged = (state->flags & TextFlagHeaderOption) != 0;
    if (state->flags == 0 && state->drawListener == nullptr)
        DrawWalk(*renderer, *this, options).Simple();
    else
        DrawWalk(*renderer, *this, options).Full();
    // A copy, so the renderer's stream keeps its room for the next build.
    std::vector<u32> out = renderer->codeStream;
    renderer->codeStream.clear();
    out.push_back(0);
    return out;
}

} // namespace Kivo::Platform
