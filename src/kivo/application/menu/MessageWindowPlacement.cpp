// Where a message window stands: beside its speaker or at a fixed point, inside the text area
// of its slot, with the tail aimed at the speaker, the name plate and the face.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuTextDrawObject;

MessagePoint MessagePositionTable[15] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 0}, {960, 544}};

namespace {

constexpr int MessageLayoutId = 3;
constexpr int MarkerVariant = 3;
constexpr u32 MarkerPanes[9] = {0x2B3F81C9u, 0xB55B146Au, 0xCBEA68D7u, 0x5C38B15Fu, 0x2C5245D0u,
                                0xBCED5841u, 0xC25C24FCu, 0x5B557546u, 0xEE1CB326u};
// The gap between the anchor and the balloon by band.
constexpr i32 BandGap[3] = {224, 192, 192};
constexpr i32 TailClearance = 16;
constexpr i32 PortraitSize = 512;
constexpr i32 ScreenWidth = 1920;

// The layout's own size of an object (a record object keeps it in its record).
f32 LayoutWidth(const MenuDrawObject* o) {
    if (o->pane != nullptr) return static_cast<f32>(o->paneW);
    return o->record != nullptr ? static_cast<f32>(static_cast<i16>(o->record[12] | (o->record[13] << 8))) : o->w;
}

void SetShown(MenuDrawObject* o, bool visible) {
    if (o != nullptr) o->SetVisible(visible, true);
}

// How a kind stands against its anchor: 0 above, 1 by where the tail pointed, 2 below.
int VerticalRule(int kind) {
    if (kind <= 8) return kind % 3;
    if (kind == 10) return 2;
    return 0; // 9, 11, 12
}

bool KeepsUpperHalf(int kind, bool tailFollows, u32 tailUp) {
    switch (kind) {
    case 0:
    case 3:
    case 6:
    case 9:
    case 11:
    case 12:
        return true;
    case 1:
    case 4:
    case 7:
        return tailFollows && tailUp != 1;
    default:
        return false;
    }
}

// Which portrait frame holds the face: 1 when the balloon stands above its speaker.
int FaceSide(int kind, bool tailFollows, u32 tailUp) {
    switch (kind) {
    case 2:
    case 5:
    case 8:
    case 10:
        return 0;
    case 1:
    case 4:
    case 7:
    case 14:
        return tailFollows && tailUp != 1 ? 1 : 0;
    default:
        return 1;
    }
}

// The first page's last-line index of a laid-out text.
int FirstPageLastLine(const MenuTextDrawObject* t) {
    if (t == nullptr || t->text.state == nullptr) return 0;
    return t->text.state->firstPageLines;
}

} // namespace

void MessageWindow::Place() {
    MessagePositionTable[9] = {anchorX, 88};
    MessagePositionTable[10] = {anchorX, 800};
    MessagePositionTable[11] = MessagePositionTable[12] = {anchorX, anchorY};
    const int kind = positionKind >= 0 && positionKind < 15 ? positionKind : 14;
    const MessagePoint base = MessagePositionTable[kind];

    // The width, with room for the speaker's area.
    const f32 centre = speakerArea->x + speakerArea->w / 2.0f;
    const f32 left = std::min(framePane->x, centre - static_cast<f32>(speakerReserve) / 2.0f);
    const f32 right = std::max(framePane->x + framePane->w, centre + static_cast<f32>(speakerReserve) / 2.0f);
    const f32 w = right - left;
    if (layoutVariant == 0) basePane->SetPosition(left, basePane->y);
    const f32 h = basePane->h;

    f32 y = base.y;
    if (kind <= 12) {
        int rule = VerticalRule(kind);
        int band = rule == 2 ? 1 : 0;
        if (rule == 1) {
            if (tailFollows == 0) {
                rule = 2;
                band = 2;
            } else {
                rule = tailUp == 0 ? 0 : 2;
                band = tailUp == 0 ? 0 : 1;
            }
        }
        const f32 gap = noGap != 0 ? 0.0f : static_cast<f32>(BandGap[band]);
        y = rule == 0 ? anchorY - gap - h + static_cast<f32>(vOffset[0]) : anchorY + gap + static_cast<f32>(vOffset[band]);
    } else if (kind == 14) {
        f32 hh = h;
        const MenuTextDrawObject* t = CurrentText();
        const int last = FirstPageLastLine(t);
        const f32 line = t != nullptr ? static_cast<f32>(t->GetLineHeight(0)) : 0.0f;
        if (GetLanguage() == 0) {
            if (last != 0) hh += static_cast<f32>(last - 1) * line;
        } else if (last > 2 && textSlot == 2) {
            hh += static_cast<f32>(last - 2) * line;
        }
        y = 544.0f - hh / 2.0f;
    }

    f32 x = base.x;
    bool clamp = true;
    switch (kind) {
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 14:
        if (hideFrame != 0) {
            x = (basePane->x - CurrentTextX()) + (ScreenWidth - static_cast<f32>(textWidth)) / 2.0f;
            clamp = false;
        } else {
            x = base.x - w / 2.0f;
        }
        break;
    case 6:
    case 7:
    case 8:
    case 12:
        x = base.x - w;
        break;
    default:
        break;
    }
    if (kind <= 12) {
        const f32 shift = tail[tailSide & 1]->w / 2.0f + TailClearance;
        x += (tailSide & 1) != 0 ? shift : -shift;
    }
    x += offsetX;
    y += offsetY;

    if (clamp) {
        const MenuDrawObject* area = textArea[textSlot < 5 ? textSlot : 0];
        const f32 ax = area->x, ay = area->y, ar = area->x + area->w, ab = area->y + area->h;
        if (layoutVariant == 1) {
            x = std::max(std::min(x, ar - w), ax);
        } else {
            x = std::min(std::max(x, ax), ar - w);
        }
        y = std::min(std::max(y, ay), ab - h);
        if (kind != 13 && kind != 14 && fixedVertical == 0) {
            const f32 middle = ay + area->h / 2.0f;
            if (KeepsUpperHalf(kind, tailFollows != 0, tailUp)) {
                if (y + h > middle) y = middle - h;
            } else if (y < middle) {
                y = middle;
            }
        }
    }

    placement[0] = x;
    placement[1] = y;
    placement[2] = w;
    placement[3] = h;
    for (MenuDrawObject* t : tail)
        SetShown(t, false);
    Framework::MenuWindow::SetScreenPosition(this, 0, 0);
    tail[tailSide & 1]->ResetPosition(true);
    tail[2 + (tailSide & 1)]->ResetPosition(true);
    for (MenuDrawObject* m : tailMarker)
        m->ResetPosition(true);
    tailOrigin->ResetPosition(true);
    RefreshLayout(false);
    Framework::MenuWindow::SetScreenPosition(this, static_cast<int>(x - basePane->x), static_cast<int>(y - basePane->y));

    const f32 downTailY = this->y + basePane->y + tail[tailSide & 1]->y;
    tailUp = anchorY < downTailY ? 1 : 0;
    if (tailFollows != 0) PlaceTail();

    ShowNamePlate();
    if (extraHeight > 0) {
        portraitFrame[0]->Move(true, 0.0f, static_cast<f32>(extraHeight));
        portraitFrame[1]->Move(true, 0.0f, static_cast<f32>(extraHeight));
        forwardArrow->Move(true, 0.0f, static_cast<f32>(extraHeight));
    }
    PlaceFace();
}

f32 MessageWindow::CurrentTextX() const {
    return textPane[textSlot < 5 ? textSlot : 0]->x;
}

void MessageWindow::PlaceTail() {
    const u32 side = tailSide & 1;
    MenuDrawObject* pane = tail[tailUp * 2 + side];
    const int kind = positionKind;
    const bool fixedKind = kind == 13 || kind == 14;
    const MenuDrawObject* area = textArea[textSlot < 5 ? textSlot : 0];

    f32 t = side == 0 ? anchorX - (tail[0]->w + TailClearance) : static_cast<f32>(anchorX + TailClearance);
    t -= this->x + basePane->x + pane->x;
    const f32 m = static_cast<f32>(textWidth > 0 ? textWidth : minTextWidth) - pane->w;
    const f32 frameLeft = this->x + basePane->x + framePane->x;
    const f32 frameRight = frameLeft + framePane->w;
    if (t < 0.0f) {
        // The window follows the tail to the left as far as the text area lets it.
        if (!fixedKind) {
            const f32 dx = std::min(0.0f, std::max(t, area->x - frameLeft));
            if (dx < 0.0f) Framework::MenuWindow::SetScreenPosition(this, static_cast<int>(this->x + dx), static_cast<int>(this->y));
        }
        t = 0.0f;
    } else if (t > m) {
        if (!fixedKind) {
            const f32 dx = std::max(0.0f, std::min(t - m, area->x + area->w - frameRight));
            if (dx > 0.0f) Framework::MenuWindow::SetScreenPosition(this, static_cast<int>(this->x + dx), static_cast<int>(this->y));
        }
        t = m;
    }
    const f32 down = tailUp == 0 ? static_cast<f32>(extraHeight) : 0.0f;
    pane->Move(true, t, down);
    tailMarker[0]->Move(true, t, static_cast<f32>(extraHeight));
    tailMarker[1]->Move(true, t, static_cast<f32>(extraHeight));
    tailMarker[2]->Move(true, t, 0.0f);
    tailMarker[3]->Move(true, t, 0.0f);

    // The open animation grows out of the tail.
    const MenuDrawObject* marker = tailMarker[tailUp != 0 ? 2 + side : side];
    if (animRoot->w > 0.0f && animRoot->h > 0.0f)
        animRoot->SetPaneOrigin((marker->x + tailOrigin->x) / animRoot->w, (marker->y + tailOrigin->y) / animRoot->h);

    if (tailMode == 2) return;
    char name[24];
    std::snprintf(name, sizeof name, tailUp == 1 ? "hige_up_%02d" : "hige_down_%02d",
                  static_cast<int>(side) + (tailMode == 1 ? 2 : 0));
    SetShown(pane, true);
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(pane)) image->SetTextureId(FindIconTextureId(name));
}

void MessageWindow::ShowNamePlate() {
    for (MenuDrawObject* p : namePlate) {
        SetShown(p, false);
        p->ResetPosition(true);
    }
    if (speakerName == nullptr || speakerName[0] == '\0') return;
    MenuDrawObject* plate = namePlate[tailUp == 1 ? 1 : 0];
    if (tailUp == 1) plate->Move(true, 0.0f, static_cast<f32>(extraHeight));
    SetShown(plate, true);
    MenuDrawObject* text = plate->FindChild("name_text");
    if (text == nullptr || text->IsDummy()) return;
    text->SetWidth(LayoutWidth(text));
    Framework::SetDrawObjectText(text, speakerName);
}

void MessageWindow::ApplyTextWidth() {
    if (textWidth == 0) return;
    const f32 width = static_cast<f32>(textWidth + frameMargin);
    const f32 dx = width - framePane->w;
    framePane->SetWidth(width);
    basePane->SetWidth(basePane->w + dx);
    this->width += dx;
    if (layoutVariant == 1) {
        speakerArea->Move(true, dx, 0.0f);
        portraitFrame[0]->Move(true, dx, 0.0f);
        portraitFrame[1]->Move(true, dx, 0.0f);
    } else {
        backArrow->ResetPosition(true);
        forwardArrow->ResetPosition(true);
        backArrow->Move(true, dx, 0.0f);
        forwardArrow->Move(true, dx, 0.0f);
    }
}

void MessageWindow::ApplyExtraHeight() {
    if (textSlot == 1 || extraHeight <= 0) return;
    framePane->SetHeight(framePane->h + static_cast<f32>(extraHeight));
}

namespace {

// A text pane's glyph height, from its layout style (0 without one).
f32 PaneGlyphHeight(const MenuDrawObject* o) {
    const auto* pane = o != nullptr ? dynamic_cast<const ks::lyt::TextPane*>(o->pane) : nullptr;
    const ks::lyt::TextParam* p = pane != nullptr ? pane->getTextParam() : nullptr;
    const u8* style = p != nullptr ? p->getStyle() : nullptr;
    return style != nullptr ? ks::util::loadLEF32(style + ks::lyt::text_style::GlyphHeight) : 0.0f;
}

// The style template of a page whose last line has index `lastLine`.
int TemplateOfPage(int lastLine) {
    return std::clamp(lastLine, 0, 3);
}

} // namespace

void MessageWindow::ApplyPageStyle(int p) {
    if (textSlot == 1) return;
    MenuTextDrawObject* t = CurrentText();
    if (t == nullptr || t->text.state == nullptr) return;
    const MenuDrawObject* style = styleTemplate[TemplateOfPage(t->text.GetPage(p).lines)];
    const auto* from = dynamic_cast<const ks::lyt::TextPane*>(style->pane);
    auto* to = dynamic_cast<ks::lyt::TextPane*>(t->pane);
    const ks::lyt::TextParam* source = from != nullptr ? from->getTextParam() : nullptr;
    ks::lyt::TextParam* target = to != nullptr ? to->getTextParam() : nullptr;
    if (style->IsDummy() || source == nullptr || target == nullptr || source == target) return;
    // The template's font size goes into the text's own style, as a text preset writes it.
    namespace ts = ks::lyt::text_style;
    u8* own = target->getMutableStyle();
    const u8* wanted = source->getStyle();
    bool changed = false;
    for (const u32 at : {ts::GlyphWidth, ts::GlyphHeight}) {
        if (std::memcmp(own + at, wanted + at, 4) == 0) continue;
        std::memcpy(own + at, wanted + at, 4);
        changed = true;
    }
    if (!changed) return;
    t->text.state->needsRedraw = 1;
    nn::diag::LogVerbose(0, "kivo: message: page %d of %d lines takes style template %d (glyphs %.0f)", p + 1,
                         int(t->text.GetPage(p).lines) + 1, TemplateOfPage(t->text.GetPage(p).lines),
                         double(ks::util::loadLEF32(own + ts::GlyphHeight)));
}

i32 MessageWindow::MeasureExtraHeight() {
    MenuTextDrawObject* t = CurrentText();
    if (t == nullptr || t->text.state == nullptr) return 0;
    const f32 own = PaneGlyphHeight(t);
    const f32 areaHeight = textArea[textSlot < 5 ? textSlot : 0]->h;
    const f32 lineOffset = t->y;
    i32 most = 0;
    for (int p = 0; p < t->text.state->pageCount; ++p) {
        const int lastLine = t->text.GetPage(p).lines;
        if (lastLine <= 2) continue;
        const f32 wanted = PaneGlyphHeight(styleTemplate[TemplateOfPage(lastLine)]);
        const f32 line = static_cast<f32>(t->GetLineHeight(0)) * (own > 0.0f && wanted > 0.0f ? wanted / own : 1.0f);
        const f32 over = line * static_cast<f32>(lastLine + 1) + lineOffset - areaHeight;
        if (over > static_cast<f32>(most)) most = static_cast<i32>(over);
    }
    return most;
}

void MessageWindow::PlaceFace() {
    faceRequested = 1;
    const MenuDrawObject* frame = portraitFrame[FaceSide(positionKind, tailFollows != 0, tailUp)];
    if (faceNoMirror != 0)
        if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(portrait)) image->SetMirror(false, false);
    const f32 fx = layoutVariant == 1 ? frame->x + frame->w - PortraitSize : frame->x;
    const f32 fy = frame->y + frame->h - PortraitSize;
    portrait->SetPosition(fx + faceOffsetX, fy + faceOffsetY);
}

void MessageWindow::UpdateFace() {
    if (faceShown != 0 || faceRequested == 0 || hideFrame != 0) return;
    portrait->SetBrightness(255);
    if (faceCallback != nullptr) faceShown = faceCallback(portrait, faceUser, faceFrameId) ? 1 : 0;
    SetShown(portrait, faceShown != 0);
}

void MessageWindow::MeasureMessage(const MESSAGE_PARAM* record) {
    if (record == nullptr) return;
    auto* t = dynamic_cast<MenuTextDrawObject*>(textPane[record->textSlot < 5 ? record->textSlot : 0]);
    if (t == nullptr) return;
    if (t->text.state == nullptr) t->text.Reset();
    Platform::TextState* s = t->text.state;
    if (s == nullptr) return;
    f32 width = 0.0f;
    if (record->text == nullptr || record->text[0] == '\0') {
        t->text.SetText(" ", 3, t->fontIndex);
        t->text.Interpret(nullptr);
        width = static_cast<f32>(s->width + choiceIndentX);
    } else {
        // The layout writes into the text it walks: it measures a copy.
        const u64 length = Platform::TextLength(record->text);
        char* copy = static_cast<char*>(Ov::Memory::Allocate(length + 1, 8, Ov::Memory::MS_MENU, "MessageWindow", __LINE__));
        if (copy == nullptr) return;
        std::memcpy(copy, record->text, length + 1);
        t->text.SetText(copy, 3, t->fontIndex);
        ApplyMessageArgs(t->text, record);
        char* reflowed = nullptr;
        if (GetLanguage() != 0) {
            // Measured as it will be shown: with its arguments in and broken by its language.
            const u64 capacity = (length + 1024) * 5 / 4;
            reflowed = static_cast<char*>(Ov::Memory::Allocate(capacity, 8, Ov::Memory::MS_MENU, "MessageWindow", __LINE__));
            if (reflowed != nullptr) {
                ReflowMessageText(t, reflowed, capacity);
                t->text.SetText(reflowed, 3, t->fontIndex);
            }
        }
        t->text.Interpret(nullptr);
        width = static_cast<f32>(s->width);
        if (TextChoiceStart(record->text) >= 0) width += static_cast<f32>(choiceIndentX);
        t->text.SetText("", 3, t->fontIndex);
        Ov::Memory::Free(reflowed);
        Ov::Memory::Free(copy);
    }
    width = std::min(width, LayoutWidth(t));
    if (width > static_cast<f32>(widestText)) {
        widestText = static_cast<i32>(width);
        const i32 most = static_cast<i32>(LayoutWidth(framePane)) - frameMargin;
        textWidth = std::max(minTextWidth, std::min(widestText, most));
    }
}

void ReflowMessageText(MenuTextDrawObject* t, char* out, u64 capacity) {
    Platform::TextState* s = t->text.state;
    const u16 box = s != nullptr ? s->boxWidth : 0;
    if (s != nullptr && box == 0) s->boxWidth = static_cast<u16>(std::clamp(LayoutWidth(t), 0.0f, 65535.0f));
    t->text.Reflow(out, capacity, 8); // 8: the current text language
    if (s != nullptr) s->boxWidth = box;
}

void ApplyMessageArgs(Platform::TextObject& text, const MESSAGE_PARAM* record) {
    Platform::TextState* s = text.state;
    if (s == nullptr || record == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        if (record->argType[i] == 1) {
            s->args[i] = static_cast<u64>(static_cast<u32>(record->argInt[i]));
        } else if (record->argType[i] == 7 || record->argType[i] == 8) {
            s->args[i] = record->argPtr[i] != nullptr ? reinterpret_cast<u64>(record->argPtr[i])
                                                      : static_cast<u64>(static_cast<u32>(record->argInt[i]));
        }
    }
}

i32 TextChoiceStart(const char* text) {
    if (text == nullptr) return -1;
    const u8* lengths = Platform::GetControlCodeLengthTable();
    for (const char* p = text; *p != '\0';) {
        if (Platform::IsMarker(p, Platform::ControlMarker)) {
            const char* code = p + Platform::MarkerLength;
            // Its one-byte argument n (stored n + 1) counts the lines from 1.
            if (static_cast<u8>(*code) == 0x8C) return code[1] != '\0' ? static_cast<u8>(code[1]) - 2 : -1;
            if (*code == '\0') break;
            p = Platform::SkipControlCode(code, lengths);
            continue;
        }
        ++p;
    }
    return -1;
}

u64 MessageWindowLayoutInitializer::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    (void)LoadLayout(MessageLayoutId, MarkerVariant);
    for (int i = 0; i < 9; ++i) {
        const MenuDrawObject* marker = Framework::FindDrawObjectByPaneHash(drawObjects, MarkerPanes[i]);
        MessagePositionTable[i] = {static_cast<i16>(marker->x), static_cast<i16>(marker->y)};
    }
    return 0;
}

void PreloadMessageWindowLayout() {
    auto* w = Framework::NewMenuWindow<MessageWindowLayoutInitializer>();
    if (w == nullptr) return;
    w->Open(0, nullptr);
    Framework::MenuWindow::Destroy(w);
}

} // namespace Kivo::Application
