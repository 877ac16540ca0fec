#include "kivo/application/menu/MenuSelectHelp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/core/GameFrame.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSelectHelpListener.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuDrawParamManager.h"
#include "kivo/framework/MenuInputLayer.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FormatText.h"
#include "ks/font/FontProvider.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ks/text/Text.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace Flags = Framework::MenuWindowFlags;
using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;

namespace {

MenuSelectHelp* g_selectHelp = nullptr;

constexpr int CommonWindowLayout = 1;
constexpr int AnchorsPart = 12, MarkerPart = 13, TextBoxPart = 14;
constexpr i32 NavigationRow = 61;
constexpr i32 SeOpen = 33, SeClose = 3, SeMove = 1, SeHover = 101;
constexpr u32 ButtonCancel = 0x2, ButtonHelp = 0x200;
constexpr i32 DefaultTextMoveMs = 100;
constexpr f32 RightSideFrom = 540.0f;
constexpr i32 KindTextRowBase = 3195;

MenuWindow* LayerRoot(int layer) {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(layer);
    return r != nullptr ? r->root : nullptr;
}

bool PointerInput() {
    return Framework::g_menuInputState.source == Framework::InputSourcePointer;
}

// The pointer's release: the touch that may close the help.
bool PointerReleased() {
    return (Framework::g_menuInputState.pointer.release & Framework::PointerButton::Left) != 0;
}

// Starts a window's close animation (a window without one closes at its next update).
void StartCloseAnim(MenuWindow* w) {
    if (w == nullptr || (w->flags & Flags::ClosedForGood) != 0) return;
    w->flags &= ~(Flags::DestroyOnClose | Flags::Active);
    if (MenuWindow::StartWindowAnim(static_cast<Framework::MenuWindowWrap*>(w)->transition, w)) {
        w->flags |= Flags::Transition;
        w->Send(Msg::CloseStarted);
    }
}

template <class T> T* MakeFactoryWindow() {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Msg::Create;
    w->Open(0, &message);
    w->flags |= Flags::FromFactory;
    return w;
}

} // namespace

SelectHelpKindRow GetSelectHelpKind(i32 row) {
    SelectHelpKindRow out;
    const DataTable t = MenuDataManager::Section(SelectHelpKindWord);
    if (!t.present() || row < 0 || row >= t.Count()) return out;
    const DataRow r = t.Row(row);
    out.kind = r.I32(0);
    out.textId = r.I32(4);
    return out;
}

i32 GetSelectHelpKindText(i32 kind, i32 id) {
    const DataTable t = MenuDataManager::Section(SelectHelpTextWord);
    if (!t.present()) return -1;
    for (i32 i = 0; i < t.Count(); ++i) {
        const DataRow r = t.Row(i);
        if (r.I32(0) == kind && r.I32(4) == id) return r.I32(8);
    }
    return -1;
}

i32 GetDefaultSelectHelpText() {
    const DataTable t = MenuDataManager::Section(SelectHelpDefaultWord);
    return t.present() && t.Count() > 0 ? t.Row(0).I32(0) : -1;
}

u32 CutSelectHelpText(const char* text, char* out, u32 capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const u32 length = text != nullptr ? static_cast<u32>(std::strlen(text)) : 0;
    u32 kept = std::min(length, capacity - 1);
    // Back to the start of the character the cut falls in.
    if (kept < length)
        while (kept > 0 && (static_cast<u8>(text[kept]) & 0xC0) == 0x80)
            --kept;
    if (kept > 0) std::memcpy(out, text, kept);
    out[kept] = '\0';
    return kept;
}

i32 FindSelectHelpTarget(const SelectHelpPoint* targets, i32 count, i32 current, int direction) {
    if (targets == nullptr || current < 0 || current >= count) return -1;
    constexpr f64 StepsPerRadian = 651.8986;
    constexpr f64 Tau = 6.283185307179586;
    const i32 cx = static_cast<i32>(targets[current].x), cy = static_cast<i32>(targets[current].y);
    i32 best = -1;
    i32 bestScore = 0;
    for (i32 i = 0; i < count; ++i) {
        if (i == current || !targets[i].enabled) continue;
        const f64 dx = static_cast<f64>(targets[i].x) - cx, dy = static_cast<f64>(targets[i].y) - cy;
        const i32 raw = static_cast<i32>(std::atan2(dx, -dy) * StepsPerRadian) - direction * 1024;
        i32 angle = ((raw % 4096) + 4096) % 4096;
        if (angle >= 2048) angle -= 4096;
        if (angle > 959 || angle < -959) continue;
        const f64 s = std::fabs(std::sin(angle * Tau / 4096.0));
        const i32 score = static_cast<i32>(std::sqrt(dx * dx + dy * dy) * (0.5 + 0.45 * s));
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void SetTextAlpha(MenuDrawObject* text, u8 alpha) {
    auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(text);
    if (t == nullptr) return;
    t->color = (t->color & 0x00FFFFFFu) | static_cast<u32>(alpha) << 24;
    t->SetAlpha(alpha);
}

// ---- The marker.

MenuSelectHelpIcon* MenuSelectHelpIcon::Create() {
    return MakeFactoryWindow<MenuSelectHelpIcon>();
}

u64 MenuSelectHelpIcon::Procedure(const WindowMsg& msg) {
    if (msg.id != Msg::Create) return 0;
    (void)LoadLayout(CommonWindowLayout, MarkerPart);
    image = FindDrawObject(ImagePane);
    frame = FindDrawObject(FramePane);
    SetPriority(69);
    SetSelected(false);
    flags &= ~Flags::Enabled;
    flags |= Flags::StopWhenClosed;
    MenuWindow::SetInputEnable(this, false);
    MenuWindow::AddChild(LayerRoot(1), this);
    StartLayoutAnim("ANIM_UPDATE", true);
    return 0;
}

void MenuSelectHelpIcon::SetSelected(bool on) {
    selected = on ? 1 : 0;
    char name[48];
    std::snprintf(name, sizeof name, "com_parts00_select_icon_%04d_00", on ? 0 : 1);
    if (auto* i = dynamic_cast<Framework::MenuImageDrawObject*>(image)) i->SetTextureId(FindIconTextureId(name));
    if (frame != nullptr) frame->SetVisible(on, true);
}

void MenuSelectHelpIcon::Place(i32 px, i32 py) {
    MenuWindow::SetScreenPosition(this, px, py);
    PlaceLayoutRoot(static_cast<f32>(px), static_cast<f32>(py));
    flags |= Flags::Active;
    MenuWindow::Open(LayerRoot(1), this, nullptr);
    MenuWindow::SetInputEnable(this, true);
}

void MenuSelectHelpIcon::Deactivate() {
    flags &= ~Flags::Active;
    MenuWindow::SetInputEnable(this, false);
    MenuWindow::Hide(this, true);
}

// ---- The text box.

MenuSelectHelpText* CreateMenuSelectHelpText() {
    return MakeFactoryWindow<MenuSelectHelpText>();
}

u64 MenuSelectHelpText::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        (void)LoadLayout(CommonWindowLayout, TextBoxPart);
        frames[0] = FindDrawObject(FramePanes[0]);
        frames[1] = FindDrawObject(FramePanes[1]);
        text = FindDrawObject(TextPane);
        baseY = text != nullptr ? text->y : 0.0f;
        SetTextAlpha(text, 0);
        if (text != nullptr) text->SetVisible(false, true);
        // Not drawn until the help opens it.
        flags &= ~Flags::Enabled;
        flags |= Flags::StopWhenClosed;
        MenuWindow::AddChild(LayerRoot(1), this);
        SetPriority(68);
        break;
    case Msg::OpenStarted:
        onRight = 0;
        closed = 0;
        break;
    case Msg::CloseFinished:
        closed = 1;
        break;
    default:
        break;
    }
    return 0;
}

void MenuSelectHelpText::SetText(const char* shown, bool right, u8 alpha) {
    const bool stayedLeft = onRight == 0 && !right;
    onRight = right ? 1 : 0;
    if (text == nullptr) return;
    Framework::SetDrawObjectText(text, shown != nullptr ? shown : "");
    SetTextAlpha(text, alpha);
    text->SetPosition(text->x, baseY);
    text->SetVisible(true, true);
    // Measured on the pane, whose laid-out lines are what the box shows.
    const i32 count = GetTextLineCount(text);
    const i32 newLines = std::clamp(count, 3, 15);
    const auto* pane = dynamic_cast<const ks::lyt::TextPane*>(text->pane);
    const i32 paneLine = pane != nullptr ? GetTextPaneLineHeight(*pane) : 0;
    f32 line = count > 0 ? GetTextLineExtent(text) / static_cast<f32>(count) : 0.0f;
    if (line <= 0.0f) line = static_cast<f32>(paneLine);
    lineHeight = line > 0.0f ? line : (lineHeight > 0.0f ? lineHeight : 32.0f);
    nn::diag::LogVerbose(1,
                         "menu: select help text: %d line%s of %g (the pane's line height %d), the box %d lines high",
                         count, count == 1 ? "" : "s", static_cast<double>(lineHeight), paneLine, newLines);
    // The frames keep their margin around the text: the first text takes the layout's text
    // height away, later ones the last text's.
    const f32 after = newLines * lineHeight;
    const f32 textHeight = text->h;
    f32 change = 0.0f;
    bool first = true;
    for (MenuDrawObject* f : frames) {
        if (f == nullptr || f->IsDummy()) continue;
        const f32 height = f->h - textHeight + after;
        if (first) change = height - f->h;
        first = false;
        f->SetHeight(height);
    }
    lines = newLines;
    text->SetHeight(after);
    // A box on the left stands on the lower anchor, so it keeps its bottom edge.
    if (stayedLeft && change != 0.0f)
        MenuWindow::SetScreenPosition(this, static_cast<int>(x), static_cast<int>(y - change));
    const MenuDrawObject* frame = frames[0] != nullptr && !frames[0]->IsDummy() ? frames[0] : nullptr;
    nn::diag::LogVerbose(1, "menu: select help text box: frame %g high (%+g)%s",
                         static_cast<double>(frame != nullptr ? frame->h : 0.0f), static_cast<double>(change),
                         stayedLeft && change != 0.0f ? ", moved up by the change" : "");
}

// ---- The text box's measures.

namespace {

const ks::text::Text* LaidOutText(const MenuDrawObject* object) {
    const auto* pane = object != nullptr ? dynamic_cast<const ks::lyt::TextPane*>(object->pane) : nullptr;
    const ks::lyt::TextFont* font = pane != nullptr ? pane->getTextFont() : nullptr;
    return font != nullptr ? font->getText() : nullptr;
}

} // namespace

i32 GetTextLineCount(const MenuDrawObject* object) {
    return object != nullptr ? Framework::GetTextPaneLineCount(object->pane) : 0;
}

f32 GetTextLineExtent(const MenuDrawObject* object) {
    const ks::text::Text* laid = LaidOutText(object);
    return laid != nullptr && !laid->lines.empty() ? std::max(0.0f, laid->bounds[3] - laid->bounds[1]) : 0.0f;
}

i32 GetTextPaneLineHeight(const ks::lyt::TextPane& pane) {
    const ks::lyt::TextParam* param = pane.getTextParam();
    if (param == nullptr) return 0;
    namespace ts = ks::lyt::text_style;
    const u8* style = param->getStyle();
    i64 size = ks::util::loadLE32(style + ts::FixedLineAdvance);
    if (size == 0)
        size = std::max<i64>(0, std::lround(ks::util::loadLEF32(style + ts::GlyphHeight) +
                                            ks::util::loadLEF32(style + ts::LineSpacing)));
    if (size == 0) {
        const ks::lyt::TextFont* drawer = pane.getTextFont();
        const ks::text::font::Font* font = drawer != nullptr ? drawer->getFont() : nullptr;
        size = font != nullptr ? static_cast<i64>(std::ceil(font->getLineHeight())) : 0;
    }
    const i64 scale = std::llround(param->getData().scale[1] * 65536.0f);
    return static_cast<i32>((scale * size) >> 16);
}

// ---- The select help.

MenuSelectHelp::MenuSelectHelp() {
    g_selectHelp = this;
}

MenuSelectHelp::~MenuSelectHelp() {
    for (MenuSelectHelpIcon* icon : icons)
        MenuWindow::StartClose(icon);
    if (g_selectHelp == this) g_selectHelp = nullptr;
}

MenuSelectHelp* MenuSelectHelp::Current() {
    return g_selectHelp;
}

MenuSelectHelp* MenuSelectHelp::Create() {
    if (g_selectHelp != nullptr) return g_selectHelp;
    MenuSelectHelp* w = MakeFactoryWindow<MenuSelectHelp>();
    if (w == nullptr) return nullptr;
    w->SetPriority(70);
    w->closed = 1;
    MenuSystemButton::AddOwner(w);
    return w;
}

void MenuSelectHelp::OnCreate() {
    const bool loaded = LoadLayout(CommonWindowLayout, AnchorsPart);
    upperAnchor = FindDrawObject(UpperAnchorPane);
    lowerAnchor = FindDrawObject(LowerAnchorPane);
    textBox = CreateMenuSelectHelpText();
    if (upperAnchor != nullptr) upperAnchor->SetVisible(false, true);
    if (lowerAnchor != nullptr) lowerAnchor->SetVisible(false, true);
    remembered = 0;
    targetCount = 0;
    current = -1;
    flags &= ~Flags::Enabled;
    flags |= Flags::StopWhenClosed;
    refreshRequested = 0;
    MenuWindow::SetInputEnable(this, false);
    MenuWindow::AddChild(LayerRoot(1), this);
    Framework::RegisterContextWindow(this);
    const int anchors = (upperAnchor != nullptr && !upperAnchor->IsDummy() ? 1 : 0) +
                        (lowerAnchor != nullptr && !lowerAnchor->IsDummy() ? 1 : 0);
    nn::diag::LogVerbose(1, "menu: select help: %s, %d of 2 anchors, text box %s",
                         loaded ? "layout 1 part 12" : "no layout 1 part 12", anchors,
                         textBox != nullptr && textBox->text != nullptr && !textBox->text->IsDummy() ? "with its text"
                                                                                                     : "without text");
}

bool MenuSelectHelp::CanOpen() const {
    if (closed == 0 || MenuBlockFlags[15] != 0 || blockCountdown != 0) return false;
    for (int c = 1; c <= 16; ++c)
        if (Graphics::GetScreenFadeState(c) != 1) return false;
    if (OrganizeFade* fade = OrganizeFade::Instance(); fade != nullptr && (fade->state != 2 || fade->mode == 1))
        return false;
    if (const MenuConfirmWindow* confirm = g_confirmWindows.main; confirm != nullptr &&
                                                                  confirm->state != MenuConfirmWindow::Closed &&
                                                                  confirm->state != MenuConfirmWindow::Created)
        return false;
    const MenuWindow* root = LayerRoot(0);
    return root == nullptr || (root->flags & Flags::Transition) == 0;
}

void MenuSelectHelp::OnSystemButtonDecide() {
    const MenuSystemButton* button = MenuSystemButton::Get();
    if (!CanOpen() || (button != nullptr && (button->systemFlags & MenuSystemButton::FlagUsable) == 0)) return;
    OpenSelectHelp();
    SetGameModeHooks(OverlayIdle2, IsSelectHelpClosed, UpdateSelectHelpLayer);
    Framework::ClearInputButtons(0xFFFFFFFFu);
}

void MenuSelectHelp::AddListener(MenuSelectHelpListener* l) {
    if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
}

void MenuSelectHelp::RemoveListener(MenuSelectHelpListener* l) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

const char* SelectHelpKindText(const SelectHelpKindRow& row, i32 id) {
    i32 textId = -1;
    switch (row.kind) {
    case 0:
        textId = row.textId;
        break;
    case 24:
        return g_battleDataManager.GetTable104Text2(static_cast<u16>(id));
    case 25:
        return g_battleDataManager.GetTextPair(id + KindTextRowBase).second;
    case 26:
        return g_battleDataManager.GetActionText2(static_cast<u16>(id));
    case 28:
        // Abilities through their row's text reference, the rest by the army's item records.
        return GetItemText(GetItemRecords(), static_cast<ITEM_ID>(id));
    case 44:
        // A negative id, or one past the table, names action 0.
        return g_battleDataManager.GetMovementActionHelp(id);
    default:
        if ((row.kind >= 1 && row.kind <= 23) || (row.kind >= 29 && row.kind <= 42))
            textId = GetSelectHelpKindText(row.kind, id);
        break;
    }
    if (textId < 0) return nullptr;
    const char* text = GetMenuText(textId, 1);
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

u32 BuildRowKindText(i32 id, char* out, u32 capacity) {
    if (out == nullptr || capacity == 0) return 0;
    out[0] = '\0';
    const int row = id & 0xFF;
    const char* label = g_battleDataManager.GetRowText(row, (id & 0x100) != 0 ? 1 : 0);
    const char* ability = g_battleDataManager.GetRowText(row, 2);
    const char* format = g_battleDataManager.GetTextPair(SelectHelpRowTemplate).first;
    if (format == nullptr) return 0;
    Platform::FormatText(out, static_cast<int>(capacity), format, label != nullptr ? label : "",
                         ability != nullptr ? ability : "");
    return static_cast<u32>(std::strlen(out));
}

const char* MenuSelectHelp::Explain(i32 index) {
    const Framework::SelectHelpCapture& c = Framework::g_menuDrawParamManager.entries[index];
    const SelectHelpKindRow row = GetSelectHelpKind(c.helpTag);
    if (row.kind == HelpLineKind) {
        char line[HelpTextCapacity] = {};
        (void)MenuHelp::GetText(line);
        (void)CutSelectHelpText(line, textBuffer, sizeof textBuffer);
        helpLineTarget = index;
        return textBuffer;
    }
    return SelectHelpKindText(row, c.userId);
}

void MenuSelectHelp::BuildTargets() {
    Framework::MenuDrawParamManager& m = Framework::g_menuDrawParamManager;
    targetCount = m.count;
    while (static_cast<i32>(icons.size()) < targetCount) {
        MenuSelectHelpIcon* icon = MenuSelectHelpIcon::Create();
        if (icon == nullptr) break;
        icons.push_back(icon);
    }
    targetCount = std::min(targetCount, static_cast<i32>(icons.size()));
    for (i32 i = targetCount; i < static_cast<i32>(icons.size()); ++i)
        icons[i]->Deactivate();
    enabled.assign(targetCount, 1);
    texts.assign(targetCount, nullptr);
    helpLineTarget = -1;
    i32 first = -1;
    i64 nearest = 0;
    for (i32 i = 0; i < targetCount; ++i) {
        const Framework::SelectHelpCapture& c = m.entries[i];
        const i64 x = static_cast<i64>(c.x), y = static_cast<i64>(c.y);
        if (first < 0 || x * x + y * y < nearest) {
            first = i;
            nearest = x * x + y * y;
        }
        if (remembered != 0 && static_cast<i16>(x) == rememberedX && static_cast<i16>(y) == rememberedY &&
            static_cast<i32>(c.paneHash) == rememberedTag)
            first = i, nearest = -1;
        icons[i]->Place(static_cast<i32>(c.x), static_cast<i32>(c.y));
        texts[i] = Explain(i);
    }
    current = first;
    if (helpLineTarget >= 0) current = helpLineTarget;
    nn::diag::LogVerbose(1, "menu: select help: %d targets, target %d first", targetCount, current);
    SelectTarget(current, true);
}

void MenuSelectHelp::SelectTarget(i32 index, bool immediate) {
    if (textBox == nullptr) return;
    if (index < 0 || index >= targetCount) {
        remembered = 0;
        const i32 id = GetDefaultSelectHelpText();
        textBox->SetText(id >= 0 ? GetMenuText(id, 0) : "", false, 255);
        PlaceText(false, immediate);
        for (MenuSelectHelpIcon* icon : icons)
            icon->SetSelected(false);
        return;
    }
    const Framework::SelectHelpCapture& c = Framework::g_menuDrawParamManager.entries[index];
    rememberedX = static_cast<i16>(c.x);
    rememberedY = static_cast<i16>(c.y);
    rememberedTag = static_cast<i32>(c.paneHash);
    remembered = 1;
    const f32 x = PointerInput() ? Framework::g_menuInputState.pointer.x : c.x;
    const bool right = x > RightSideFrom;
    const char* text = texts[index];
    if (text == nullptr && GetSelectHelpKind(c.helpTag).kind == SelectHelpBuiltKind &&
        BuildRowKindText(c.userId, textBuffer, sizeof textBuffer) != 0)
        text = textBuffer;
    if (text != nullptr) {
        textBox->SetText(text, right, index == helpLineTarget ? helpLineAlpha : 255);
        nn::diag::LogVerbose(1, "menu: select help: target %d (row %d) at %d,%d: \"%s\"", index, c.helpTag,
                             static_cast<int>(c.x), static_cast<int>(c.y), text);
    }
    PlaceText(right, immediate);
    for (i32 i = 0; i < static_cast<i32>(icons.size()); ++i)
        icons[i]->SetSelected(i == index);
}

void MenuSelectHelp::PlaceText(bool upper, bool immediate) {
    MenuDrawObject* anchor = upper ? upperAnchor : lowerAnchor;
    if (textBox == nullptr || anchor == nullptr) return;
    const MenuDrawObject::Rect r = anchor->GetPaneRect(true);
    f32 y = r.y;
    if (!upper && textBox->frames[0] != nullptr) y += r.h - textBox->frames[0]->h;
    if (!immediate && y == textBox->lastY) return;
    textBox->lastY = y;
    MenuWindow::StartMove(textBox->move, textBox, static_cast<int>(r.x), static_cast<int>(y),
                          immediate ? 0 : DefaultTextMoveMs, 0);
}

i32 MenuSelectHelp::HitTestTarget(f32 px, f32 py) const {
    if (icons.empty() || icons[0]->image == nullptr) return -1;
    const f32 w = icons[0]->image->w, h = icons[0]->image->h;
    const i32 x = static_cast<i32>(px + w / 2), y = static_cast<i32>(py + h / 2);
    for (i32 i = 0; i < targetCount; ++i) {
        const Framework::SelectHelpCapture& c = Framework::g_menuDrawParamManager.entries[i];
        if (c.x <= x && x < c.x + w && c.y <= y && y < c.y + h) return i;
    }
    return -1;
}

void MenuSelectHelp::Refresh() {
    current = -1;
    for (MenuSelectHelpIcon* icon : icons)
        icon->SetSelected(false);
    Framework::g_menuDrawParamManager.CaptureSelectHelp();
    BuildTargets();
    RequestPointerShape(NavigationRow, 0);
}

void MenuSelectHelp::Close() {
    (void)Framework::PlaySe(SeClose, 0, true, 1.0f);
    StartCloseAnim(textBox);
    for (MenuSelectHelpIcon* icon : icons)
        icon->Deactivate();
    phase = PhaseClosing;
    nn::diag::LogVerbose(1, "menu: select help: closing");
}

void MenuSelectHelp::OnUpdate() {
    switch (phase) {
    case PhaseCapture:
        for (i32 i = 0; i < static_cast<i32>(icons.size()); ++i)
            icons[i]->SetSelected(i == current);
        Framework::g_menuDrawParamManager.CaptureSelectHelp();
        phase = PhaseBuild;
        break;
    case PhaseBuild:
        BuildTargets();
        if (textBox != nullptr) {
            textBox->flags |= Flags::Active;
            MenuWindow::SetInputEnable(textBox, true);
            MenuWindow::Open(LayerRoot(1), textBox, nullptr);
        }
        RequestPointerShape(NavigationRow, 0);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        phase = PhaseInteractive;
        break;
    case PhaseInteractive:
        if (refreshRequested != 0) {
            refreshRequested = 0;
            Refresh();
        } else {
            RequestPointerShape(NavigationRow, 0);
        }
        break;
    case PhaseClosing:
        if (textBox != nullptr && textBox->closed == 0) break;
        if ((flags & Flags::ClosedForGood) == 0 && (flags & Flags::Transition) == 0) {
            flags &= ~Flags::DestroyOnClose;
            flags |= Flags::Active;
            if (MenuWindow::StartWindowAnim(transition, this)) {
                flags |= Flags::Transition;
                Send(Msg::CloseStarted);
            }
        }
        MenuWindow::SetInputEnable(this, false);
        break;
    default:
        break;
    }
}

void MenuSelectHelp::OnInput() {
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    if (PointerInput()) {
        if (in.pointer.hold != 0 || PointerReleased()) {
            const i32 hit = HitTestTarget(in.pointer.x, in.pointer.y);
            if (hit >= 0 && hit != current) {
                (void)Framework::PlaySe(SeHover, 0, true, 1.0f);
                current = hit;
                SelectTarget(current, false);
            }
        }
        if (PointerReleased()) {
            if (openedByTouch != 0)
                openedByTouch = 0;
            else
                Close();
        }
        return;
    }
    if ((in.trigger & (ButtonCancel | ButtonHelp)) != 0) {
        Close();
        return;
    }
    if (current < 0) return;
    int direction = -1;
    if ((in.trigger & Framework::MenuButton::Up) != 0)
        direction = 0;
    else if ((in.trigger & Framework::MenuButton::Right) != 0)
        direction = 1;
    else if ((in.trigger & Framework::MenuButton::Down) != 0)
        direction = 2;
    else if ((in.trigger & Framework::MenuButton::Left) != 0)
        direction = 3;
    if (direction < 0) return;
    std::vector<SelectHelpPoint> points(targetCount);
    for (i32 i = 0; i < targetCount; ++i)
        points[i] = {Framework::g_menuDrawParamManager.entries[i].x, Framework::g_menuDrawParamManager.entries[i].y,
                     enabled[i] != 0};
    const i32 next = FindSelectHelpTarget(points.data(), targetCount, current, direction);
    if (next >= 0 && next != current) {
        (void)Framework::PlaySe(SeMove, 0, true, 1.0f);
        current = next;
        SelectTarget(current, false);
    }
}

u64 MenuSelectHelp::Procedure(const WindowMsg& msg) {
    // The countdown after the confirm window and the release of the opening touch.
    const MenuConfirmWindow* confirm = g_confirmWindows.main;
    if (confirm != nullptr && confirm->state != MenuConfirmWindow::Closed &&
        confirm->state != MenuConfirmWindow::Created)
        blockCountdown = 3;
    else if (blockCountdown > 0)
        --blockCountdown;
    if (openedByTouch != 0 && (Framework::g_menuInputState.pointer.hold & Framework::PointerButton::Left) == 0 &&
        !PointerReleased())
        openedByTouch = 0;
    switch (msg.id) {
    case Msg::Create:
        OnCreate();
        break;
    case Msg::OpenStarted:
        (void)Framework::PlaySe(SeOpen, 0, true, 1.0f);
        refreshRequested = 0;
        current = -1;
        phase = PhaseCapture;
        for (MenuSelectHelpListener* l : std::vector<MenuSelectHelpListener*>(listeners))
            l->OnSelectHelpOpened();
        nn::diag::LogVerbose(1, "menu: select help: opened%s", openedByTouch != 0 ? " by touch" : "");
        break;
    case Msg::Update:
        if (closed == 0) OnUpdate();
        break;
    case Msg::CloseFinished:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        closed = 1;
        for (MenuSelectHelpListener* l : std::vector<MenuSelectHelpListener*>(listeners))
            l->OnSelectHelpClosed();
        nn::diag::LogVerbose(1, "menu: select help: closed");
        break;
    case Msg::Input: {
        const Framework::MenuModalStack& modal = Framework::g_menuSystem.modal;
        const bool focused = closed == 0 && (modal.top == this || Framework::CurrentFocusStack().focus == this);
        if (focused) {
            if (phase == PhaseInteractive) OnInput();
            Framework::g_menuInputLayer.helpRequest = 0;
        } else if (closed != 0) {
            const Framework::MenuInputState& in = Framework::g_menuInputState;
            // The pointer opens the help through the system button.
            const bool helpButton = padOpening != 0 && !PointerInput() && in.trigger == ButtonHelp;
            if (helpButton && CanOpen()) Framework::g_menuInputLayer.helpRequest = 1;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void OpenSelectHelp() {
    MenuSelectHelp* w = g_selectHelp;
    if (w == nullptr) return;
    w->closed = 0;
    w->flags &= ~Flags::Active;
    w->openedByTouch = PointerInput() ? 1 : 0;
    // Opened in layer 1's time: its transition counts that layer's frames.
    Framework::MenuSystem& menus = Framework::g_menuSystem;
    const u32 frame = menus.currentFrame;
    menus.currentFrame = menus.frameCounters[1];
    MenuWindow::Open(LayerRoot(1), w, nullptr);
    menus.currentFrame = frame;
    w->flags |= Flags::Active;
}

void DestroySelectHelp() {
    MenuSelectHelp* w = g_selectHelp;
    if (w == nullptr) return;
    MenuSystemButton::RemoveOwner(w);
    if (w->textBox != nullptr) MenuWindow::Destroy(w->textBox);
    MenuWindow::Destroy(w);
    g_selectHelp = nullptr;
}

bool IsSelectHelpClosed() {
    return g_selectHelp == nullptr || g_selectHelp->closed != 0;
}

void UpdateSelectHelpLayer() {
    Framework::UpdateMenuLayer(1, true, false);
}

} // namespace Kivo::Application
