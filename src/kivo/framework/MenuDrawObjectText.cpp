#include "kivo/framework/MenuDrawObjectText.h"

#include <algorithm>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ks/text/Text.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Framework {

namespace {

// The font renderer places texts in the 1920 by 1080 screen; menus lie in 480 by 270.
constexpr f32 ScreenPixelsPerMenuUnit = 1920.0f / 480.0f;

} // namespace

void DrawMenuText(Ov::Graphics::CommandContext& context, const MenuDrawState& state, Kivo::Platform::TextObject& text,
                  f32 x, f32 y) {
    Kivo::Platform::FontRenderer* renderer = Kivo::Platform::g_fontRenderer;
    if (renderer == nullptr || text.state == nullptr || text.state->text == nullptr || context.buffer == nullptr)
        return;
    f32 px[4] = {x, x, x, x}, py[4] = {y, y, y, y};
    TransformCorners(state.matrix, px, py);
    Ov::Graphics::CommandContext& list = renderer->drawListA;
    // The renderer's list borrows the context's memory: what it records lives as long as the
    // context's own commands, and it is taken in before anything else can record after it.
    if (list.buffer != context.buffer) list.SetAllocator(context.buffer);
    list.Clear();
    const f32 keptX = renderer->originX, keptY = renderer->originY;
    const u8 keptAlpha = renderer->globalAlpha;
    const u32 keptColor = text.state->color;
    renderer->originX = px[0] * ScreenPixelsPerMenuUnit;
    renderer->originY = py[0] * ScreenPixelsPerMenuUnit;
    // The state's factors are in the colour already.
    renderer->globalAlpha = 255;
    text.state->color = ModulateColor(state.color, state.alpha, state.brightness);
    text.Draw();
    text.state->color = keptColor;
    renderer->globalAlpha = keptAlpha;
    renderer->originX = keptX;
    renderer->originY = keptY;
    if (list.GetFirst() != nullptr) context.PushSubList(list);
    list.Clear();
}

i32 RecordTextLineOffset(const Kivo::Platform::TextObject& text) {
    const Kivo::Platform::TextState* s = text.state;
    if (s == nullptr) return 0;
    // The explicit line size, else the cell (the font size, else a quarter glyph height).
    const u32 size = text.LineHeight();
    return static_cast<i32>((static_cast<u64>(static_cast<u32>(s->scaleY)) * size) >> 16);
}

void DrawRecordText(Ov::Graphics::CommandContext& context, const MenuDrawState& state, f32 x, f32 y,
                    Kivo::Platform::TextObject& text, i32 lineOffset) {
    if (text.state == nullptr || text.state->text == nullptr || text.state->text[0] == '\0') return;
    if (lineOffset == 0) lineOffset = RecordTextLineOffset(text);
    // The text's own line origin stands a line above its box; the offset is in screen pixels.
    DrawMenuText(context, state, text, x, y + static_cast<f32>(lineOffset) / ScreenPixelsPerMenuUnit);
}

void SetDrawObjectText(MenuDrawObject* o, const char* text) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(o);
    if (t == nullptr) return;
    if (t->text.state == nullptr) t->text.Reset();
    // The text is read again at every page and redraw: a text-table row stays where it is (its
    // address finds its variant tags), any other text is copied, since callers often pass a
    // buffer of their own that does not outlive the call.
    const char* shown = text != nullptr ? text : "";
    if (!Kivo::Platform::IsTextTableRow(shown)) {
        t->ownedText.assign(shown, Kivo::Platform::TextLength(shown));
        shown = t->ownedText.c_str();
    }
    t->text.SetText(shown, 3, t->fontIndex);
    if (t->text.state != nullptr) t->text.Interpret(nullptr);
    ShowDrawObjectPage(t, 0, -1);
}

std::string PlainPageText(const Kivo::Platform::TextObject& text, int page, i32 glyphs) {
    namespace P = Kivo::Platform;
    std::string out;
    const P::TextState* s = text.state;
    if (s == nullptr || s->text == nullptr) return out;
    const char* p = P::SkipTextHeader(s->text);
    if (page > 0) {
        if (page >= s->pageCount || s->pages == nullptr || page - 1 >= s->pageTableCount) return out;
        const u64 length = P::TextLength(s->text);
        const i16 start = s->pages[page - 1].start;
        p = start >= 0 && static_cast<u64>(start) <= length ? s->text + start : s->text + length;
    }
    const u8* lengths = P::GetControlCodeLengthTable();
    i32 shown = 0;
    while (*p != '\0' && (glyphs < 0 || shown < glyphs)) {
        if (P::IsMarker(p, P::ControlMarker)) {
            const char* code = p + P::MarkerLength;
            const u8 c = static_cast<u8>(*code);
            if (c == 0 || c == 0x86) break; // the page ends
            if (c == 0x80) out.push_back('\n');
            p = P::SkipControlCode(code, lengths);
            continue;
        }
        if (P::IsMarker(p, P::SubstitutionMarkerA) || P::IsMarker(p, P::SubstitutionMarkerB) ||
            P::IsMarker(p, P::TagMarker)) {
            p += P::MarkerLength;
            if (*p != '\0') ++p;
            continue;
        }
        u32 cp = 0;
        u64 n = 0;
        P::DecodeUtf8Char(&cp, &n, p);
        if (n == 0) n = 1;
        out.append(p, n);
        p += n;
        ++shown;
    }
    return out;
}

void ShowDrawObjectPage(MenuDrawObject* o, int page, i32 glyphs) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(o);
    if (t == nullptr || t->pane == nullptr) return;
    auto* pane = dynamic_cast<ks::lyt::TextPane*>(t->pane);
    Kivo::Platform::TextState* s = t->text.state;
    // The pane shows the page as the text object builds it: its codes' colours, icons and pen
    // offsets included.
    if (pane != nullptr && s != nullptr && s->text != nullptr) {
        s->currentPage = static_cast<u8>(std::max(page, 0));
        s->glyphLimit = static_cast<i16>(glyphs < 0 ? -1 : std::min<i32>(glyphs, 0x7FFF));
        if (ShowTextOnPane(*pane, t->text)) return;
    }
    SetDrawObjectPaneText(t, PlainPageText(t->text, page, glyphs).c_str());
}

void SetDrawObjectPaneText(MenuDrawObject* o, const char* plain) {
    auto* pane = o != nullptr ? dynamic_cast<ks::lyt::TextPane*>(o->pane) : nullptr;
    if (pane != nullptr) pane->setText(plain != nullptr ? plain : "");
}

f32 GetDrawObjectTextWidth(MenuDrawObject* o) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(o);
    return t != nullptr && t->text.state != nullptr ? static_cast<f32>(t->text.state->width) : 0.0f;
}

f32 GetDrawObjectDrawnTextWidth(MenuDrawObject* o) {
    auto* pane = o != nullptr ? dynamic_cast<ks::lyt::TextPane*>(o->pane) : nullptr;
    const ks::lyt::TextFont* font = pane != nullptr ? pane->getTextFont() : nullptr;
    const ks::text::Text* text = font != nullptr ? font->getText() : nullptr;
    if (text != nullptr && text->bounds[2] > text->bounds[0]) return text->bounds[2] - text->bounds[0];
    return GetDrawObjectTextWidth(o);
}

void CopyDrawObjectFromTemplate(MenuDrawObject* from, MenuDrawObject* to, const char* text) {
    if (from == nullptr || to == nullptr || from->IsDummy() || to->IsDummy() || from == to) return;
    to->SetVisible(from->IsVisible(), true);
    to->SetAlpha(from->alpha);
    to->SetPositionXRaw(from->GetLocalPosition().x);
    if (text != nullptr) SetDrawObjectText(to, text);
    auto* fromImage = dynamic_cast<MenuImageDrawObject*>(from);
    auto* toImage = dynamic_cast<MenuImageDrawObject*>(to);
    if (fromImage != nullptr && toImage != nullptr) {
        toImage->texture = fromImage->texture;
        toImage->SetTextureId(fromImage->textureId);
    }
}

} // namespace Kivo::Framework
