// The operations menu code calls on a draw object it looked up: geometry, colours, fades,
// the child look-up and the window's draw loop. On the shared dummy every one does nothing.
#include <cstring>

#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"

namespace Kivo::Framework {

namespace {

ks::lyt::PaneParamData* Data(ks::lyt::PaneBase* pane) {
    return pane != nullptr && pane->getParam() != nullptr ? &pane->getParam()->getData() : nullptr;
}

f32 AlignShift(u32 origin, f32 size) {
    if (origin == 1) return size * 0.5f;
    if (origin == 2) return size;
    return 0.0f;
}

// The pane's global position, brought up to date from the root down when stale or forced.
void RecomputeGlobal(ks::lyt::PaneBase* pane, bool force) {
    if (!force && pane->isTransformValid()) return;
    ks::lyt::PaneBase* chain[64];
    int n = 0;
    for (ks::lyt::PaneBase* p = pane; p != nullptr && n < 64; p = p->getParent())
        chain[n++] = p;
    static constexpr f32 zero[2] = {0.0f, 0.0f};
    static constexpr f32 one[2] = {1.0f, 1.0f};
    for (int i = n - 1; i >= 0; --i)
        if (chain[i]->getParam() != nullptr)
            ks::lyt::PaneBase::updateGlobalTransform(*chain[i]->getParam(), ks::lyt::PaneTransformInput{}, zero, one,
                                                     chain[i]->getFlags());
}

} // namespace

u32 MenuDrawObject::GetPaneHash() const {
    return pane != nullptr && pane->getParam() != nullptr ? pane->getParam()->hashId : 0;
}

MenuDrawObject* MenuDrawObject::FindChild(const char* name) {
    if (pane == nullptr || list == nullptr || name == nullptr) return nullptr;
    for (ks::lyt::PaneBase* c = pane->getFirstChild(); c != nullptr; c = c->getNext()) {
        const ks::lyt::PaneParamData* d = Data(c);
        if (d == nullptr || std::strcmp(d->name, name) != 0) continue;
        for (u32 i = listIndex + 1; i < list->count; ++i)
            if (list->objects[i] != nullptr && list->objects[i]->pane == c) return list->objects[i];
        return &DummyDrawObject();
    }
    return nullptr;
}

void MenuDrawObject::SetPositionXRaw(f32 px) {
    if (IsDummy()) return;
    x = px;
    if (ks::lyt::PaneParamData* d = Data(pane)) d->position[0] = px;
}

void MenuDrawObject::SetPositionYRaw(f32 py) {
    if (IsDummy()) return;
    y = py;
    if (ks::lyt::PaneParamData* d = Data(pane)) d->position[1] = py;
}

void MenuDrawObject::SetPosition(f32 px, f32 py) {
    SetPositionXRaw(px);
    SetPositionYRaw(py);
}

void MenuDrawObject::SetWidth(f32 width) {
    if (IsDummy()) return;
    w = width;
    if (pane != nullptr && pane->getParam() != nullptr) {
        const f32 wh[2] = {w, h};
        pane->setSize(wh);
    }
}

void MenuDrawObject::SetHeight(f32 height) {
    if (IsDummy()) return;
    h = height;
    if (pane != nullptr && pane->getParam() != nullptr) {
        const f32 wh[2] = {w, h};
        pane->setSize(wh);
    }
}

i32 MenuDrawObject::GetPositionX() const {
    if (pane != nullptr) return paneX;
    return static_cast<i32>(offsetX) + (record != nullptr ? RecordS16(record, 8) : 0);
}

i32 MenuDrawObject::GetPositionY() const {
    if (pane != nullptr) return paneY;
    return static_cast<i32>(offsetY) + (record != nullptr ? RecordS16(record, 10) : 0);
}

MenuDrawObject::Rect MenuDrawObject::GetPaneRect(bool forceUpdate) const {
    const ks::lyt::PaneParamData* d = Data(pane);
    if (d == nullptr) return {x, y, w, h};
    RecomputeGlobal(pane, forceUpdate);
    // The pane's live size: what SetWidth/SetHeight and its animations give it.
    const ks::lyt::PaneParamBase* p = pane->getParam();
    Rect r{p->globalPosition[0], p->globalPosition[1], p->currentSize[0], p->currentSize[1]};
    r.x -= AlignShift(d->originX, r.w);
    r.y -= AlignShift(d->originY, r.h);
    return r;
}

bool MenuDrawObject::IsTouchInside() const {
    if (owner == nullptr || (owner->flags & MenuWindowFlags::Active) == 0 || !IsVisible()) return false;
    if (GetInputSource() != InputSourcePointer) return false;
    const Rect r = GetPaneRect(false);
    // The pointer and the pane rectangles are both in layout units.
    const i32 px = static_cast<i32>(g_menuInputState.pointer.x);
    const i32 py = static_cast<i32>(g_menuInputState.pointer.y);
    const i32 x0 = static_cast<i32>(r.x), y0 = static_cast<i32>(r.y);
    return px >= x0 && px < x0 + static_cast<i32>(r.w) && py >= y0 && py < y0 + static_cast<i32>(r.h);
}

namespace {
MenuColorLookup g_menuColorLookup = nullptr;

// An RGBA colour (red in the low byte) as the four floats of a text style's colour slot.
void StoreStyleColor(u8* style, u32 offset, u32 rgba) {
    f32 c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = static_cast<f32>((rgba >> (8 * k)) & 0xFFu) / 255.0f;
    std::memcpy(style + offset, c, sizeof c);
}
} // namespace

void SetMenuColorLookup(MenuColorLookup lookup) {
    g_menuColorLookup = lookup;
}

u32 LookUpMenuColor(u32 index) {
    return g_menuColorLookup != nullptr ? g_menuColorLookup(index) : 0xFFFFFFFFu;
}

void MenuDrawObject::SetTextColor(u32 code) {
    auto* text = dynamic_cast<MenuTextDrawObject*>(this);
    if (IsDummy() || text == nullptr) return;
    colorCode = code;
    u32 slots[4];
    for (int k = 0; k < 4; ++k)
        slots[k] = LookUpMenuColor((code >> (8 * k)) & 0xFFu);
    const bool fourthOn = ((code >> 24) & 0xFFu) != ColorSlotOff;
    // A text drawn by the object: its fill colour on all four corners.
    const u32 fill[4] = {slots[0], slots[0], slots[0], slots[0]};
    SetColors(fill);
    text->color2 = slots[1];
    auto* textPane = dynamic_cast<ks::lyt::TextPane*>(pane);
    auto* param = textPane != nullptr ? textPane->getTextParam() : nullptr;
    if (param == nullptr) return;
    // A pane's text: its style's four colour slots, then the text laid out again so that its
    // glyph runs take them.
    namespace ts = ks::lyt::text_style;
    u8* style = param->getMutableStyle();
    StoreStyleColor(style, ts::Color, slots[0]);
    StoreStyleColor(style, ts::OutlineColor, slots[1]);
    StoreStyleColor(style, ts::ShadowColor, slots[2]);
    if (fourthOn) StoreStyleColor(style, ts::FurtherColor, slots[3]);
    style[ts::FurtherSwitch] = fourthOn ? 1 : 0;
    if (text->text.state != nullptr && text->text.state->text != nullptr)
        text->RefreshPaneText();
    else if (param->getText() != nullptr)
        textPane->setText(param->getText());
}

void MenuDrawObject::SetColor(u32 rgba) {
    const u32 four[4] = {rgba, rgba, rgba, rgba};
    SetColors(four);
}

void MenuDrawObject::SetColors(const u32 rgba[4]) {
    if (IsDummy()) return;
    const bool equal = rgba[0] == rgba[1] && rgba[1] == rgba[2] && rgba[2] == rgba[3];
    auto apply = [&](u32* corners, u16& drawFlags) {
        for (int i = 0; i < 4; ++i)
            corners[i] = rgba[i];
        drawFlags = equal ? (drawFlags | DrawFlagEqualCorners) : (drawFlags & ~DrawFlagEqualCorners);
    };
    if (auto* image = dynamic_cast<MenuImageDrawObject*>(this)) {
        apply(image->colors, image->imageFlags);
        // A pane image is drawn by the layout: its vertices carry the colours.
        if (auto* imagePane = dynamic_cast<ks::lyt::ImagePane*>(pane)) {
            f32 corners[4][4];
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k)
                    corners[i][k] = ColorByteToFloat(static_cast<u8>(rgba[i] >> (8 * k)));
            (void)imagePane->setVertexColors(corners);
        }
    } else if (auto* text = dynamic_cast<MenuTextDrawObject*>(this)) {
        apply(text->cornerColors, text->drawFlags);
        text->color = rgba[0];
    } else if (auto* gauge = dynamic_cast<MenuGaugeDrawObject*>(this)) {
        for (int i = 0; i < 4; ++i)
            gauge->barColors[i] = rgba[i];
        gauge->gaugeFlags = equal ? (gauge->gaugeFlags | MenuGaugeDrawObject::OneBarColor)
                                  : (gauge->gaugeFlags & ~MenuGaugeDrawObject::OneBarColor);
    }
}

void MenuDrawObject::SetAlpha(u8 a) {
    if (IsDummy()) return;
    alpha = a;
    if (ks::lyt::PaneParamData* d = Data(pane)) d->color[3] = ColorByteToFloat(a);
}

void MenuDrawObject::SetBrightness(u8 b) {
    if (IsDummy()) return;
    brightness = b;
    if (ks::lyt::PaneParamData* d = Data(pane))
        for (int i = 0; i < 3; ++i)
            d->color[i] = ColorByteToFloat(b);
}

void MenuDrawObject::SetPattern(u16 p) {
    if (IsDummy()) return;
    pattern = p;
}

void MenuDrawObject::SetPatternOff(bool off) {
    if (IsDummy()) return;
    flags = off ? (flags | FlagPatternOff) : (flags & ~FlagPatternOff);
}

void MenuDrawObject::SetUserData(CustomDraw callback, u64 user) {
    if (auto* image = dynamic_cast<MenuImageDrawObject*>(this)) {
        image->customDraw = callback;
        image->customUser = user;
    } else if (auto* group = dynamic_cast<MenuGroupDrawObject*>(this)) {
        group->customDraw = callback;
        group->customUser = user;
    }
}

void MenuDrawObject::SetUserId(u16 id) {
    if (IsDummy()) return;
    userId = id;
}

void MenuDrawObject::SetValue64(i64 v) {
    if (IsDummy()) return;
    value64 = v;
    if (pane != nullptr && pane->getParam() != nullptr) pane->getParam()->userValue = v;
}

void MenuDrawObject::SetValueWord(u16 word) {
    if (IsDummy()) return;
    valueWord = word;
    if (pane != nullptr && pane->getParam() != nullptr) pane->getParam()->valueWord = word;
}

void MenuDrawObject::StartFade(f32 from, f32 to, f32 delay, f32 frames, u32 curve, bool hideAtEnd) {
    if (IsDummy()) return;
    fade.from = from;
    fade.to = to;
    fade.delay = delay;
    fade.elapsed = 0;
    fade.duration = frames;
    fade.ease = curve;
    fade.hideAtEnd = hideAtEnd ? 1 : 0;
}

void MenuDrawObject::StartFade(int frames, bool setFrom, u32 easeType, bool hideAtEnd, f32 from, f32 to) {
    ks::lyt::PaneParamData* d = IsDummy() ? nullptr : Data(pane);
    if (d == nullptr) return;
    if (setFrom)
        d->color[3] = from;
    else
        from = d->color[3];
    if (frames > 0)
        StartFade(from, to, 0.0f, static_cast<f32>(frames), easeType, hideAtEnd);
    else
        d->color[3] = to;
}

void MenuDrawObjectList::SetEnabled(bool enabled) {
    flags = enabled ? (flags | RootVisible) : (flags & ~RootVisible);
    if (ks::lyt::PaneParamData* d = Data(root)) d->hidden = enabled ? 0 : 1;
    if (root != nullptr)
        if (ks::lyt::PaneParamData* d = Data(root->getFirstChild())) d->hidden = enabled ? 0 : 1;
}

void DrawDrawObjects(const MenuDrawObjectList* list, Ov::Graphics::CommandContext& context, MenuDrawState& state,
                     bool includeListItems) {
    if (list == nullptr) return;
    for (u32 i = 0; i < list->count; ++i) {
        MenuDrawObject* o = list->objects[i];
        if (o == nullptr || !o->IsVisible()) continue;
        if (!includeListItems && o->insideList != 0) continue;
        // Every object starts from the window's own factors: Draw may change them.
        MenuDrawState s = state;
        o->Draw(context, s);
    }
}

MenuDrawObject* MenuWindow::FindDrawObject(const MenuDrawObjectList* list, u32 hash) {
    return FindDrawObjectByPaneHash(list, hash);
}

int MenuDrawObject::GetHeight() const {
    if (pane != nullptr && pane->getParam() != nullptr) return static_cast<int>(pane->getParam()->getData().size[1]);
    return static_cast<int>(h + offsetY);
}

int MenuTextDrawObject::GetLineHeight(int) const {
    // The record carries one spacing for every line of the text.
    const Kivo::Platform::TextState* s = text.state;
    if (s == nullptr) return 0;
    const i64 size = text.LineHeight();
    const i64 scaled = (static_cast<i64>(s->scaleY) * size) >> 16;
    const i32 spacing = lineSpacing >= 100 ? 0 : lineSpacing;
    return static_cast<int>(scaled * (spacing + 1));
}

} // namespace Kivo::Framework
