#include "kivo/application/menu/MenuNoticeWindow.h"

#include <string>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/ScriptMachine.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FormatText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

MenuNoticeWindow* g_noticeWindow = nullptr;

enum : int { PaneRoot = 0, PaneIcon = 1, PaneMain = 2, PaneTextA = 3, PaneTextB = 4 };
constexpr int TextBufferSize = 256;
constexpr i32 NameTextBase = 12000;
constexpr u32 TextColour = 0xFFFFFFFFu, WarningColour = 0xFF0000FFu;
// Pane rectangles are in quarter pointer units (as the draw objects' own touch test reads them).
constexpr f32 PointerToPane = 0.25f;

void StopSlides(MenuDrawObject* root) {
    StopPaneAnim(root, "MenuSlideIn");
    StopPaneAnim(root, "MenuSlideOut");
}

// Sets the text, lays it out and sets its plain form again, so control codes do not show.
void SetPlainText(MenuDrawObject* object, const char* text) {
    Framework::SetDrawObjectText(object, text);
    if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(object)) {
        const std::string plain = Framework::PlainPageText(t->text, 0, -1);
        Framework::SetDrawObjectText(object, plain.c_str());
    }
}

bool Inside(const MenuDrawObject::Rect& r, f32 x, f32 y) {
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

} // namespace

NoticeTableRow ReadNoticeRow(const DataTable& table, u32 kind) {
    NoticeTableRow row;
    if (!table.present() || kind >= static_cast<u32>(table.Count())) return row;
    const DataRow r = table.Row(kind);
    row.displayFrames = r.I32(0);
    row.condition = r.U8(4);
    row.iconNumber = r.I32(8);
    row.textId = r.I32(12);
    row.textId2 = r.I32(16);
    return row;
}

NoticeTableRow GetNoticeRow(u32 kind) {
    return ReadNoticeRow(MenuDataManager::Section(MenuNoticeTableWord), kind);
}

NoticeGate CurrentNoticeGate() {
    NoticeGate gate;
    gate.screenClear = (Graphics::g_screenFades.compositeColour >> 24) < 255 &&
                       Graphics::GetScreenFadeState(Graphics::ScreenFadeAllChannels) == 1;
    gate.saveLoadUp = g_menuSaveLoadManager != nullptr && g_menuSaveLoadManager->window != nullptr;
    // The event's script group runs while it is started.
    const ScriptGroup* event = ScriptGetGroup(0);
    gate.eventRunning = event != nullptr && (event->flags & ScriptGroupStarted) != 0;
    gate.worldMapScene = g_gameStateSwitch.sceneKind == WorldmapSceneKind || g_worldmapManager != nullptr;
    gate.worldMapReady = g_worldmapManager != nullptr && g_worldmapManager->mapShown != 0;
    const Battle* battle = GetCurrentBattle();
    gate.battleAllows = battle == nullptr || (battle->noticeHold == 0 && battle->noticePermit != 0);
    return gate;
}

MenuNoticeWindow::MenuNoticeWindow() {
    g_noticeWindow = this;
}

MenuNoticeWindow::~MenuNoticeWindow() {
    if (g_noticeWindow == this) g_noticeWindow = nullptr;
}

MenuNoticeWindow* MenuNoticeWindow::Current() {
    return g_noticeWindow;
}

void MenuNoticeWindow::DestroyResident() {
    MenuNoticeWindow* w = g_noticeWindow;
    g_noticeWindow = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

MenuNoticeWindow* MenuNoticeWindow::Create() {
    auto* w = Framework::NewMenuWindow<MenuNoticeWindow>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Msg::Create;
    w->Open(0, &message);
    w->flags |= Flags::FromFactory;
    w->flags &= ~Flags::ListEdgeShading;
    MenuWindow::Open(Framework::GetMenuRootWindow(3)->root, w, nullptr);
    return w;
}

MenuDrawObject* MenuNoticeWindow::Pane(int slot, int which) const {
    return FindByPaneHash(drawObjects, SlotPanes[slot][which]);
}

void MenuNoticeWindow::OnCreate() {
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || !LoadLayout(layout, 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; notices show nothing", LayoutName);
    SetPriority(90);
    int found = 0;
    for (int s = 0; s < SlotCount; ++s) {
        MenuDrawObject* root = Pane(s, PaneRoot);
        found += root->IsDummy() ? 0 : 1;
        SetShown(root, false);
    }
    const DataTable table = MenuDataManager::Section(MenuNoticeTableWord);
    nn::diag::LogVerbose(1, "menu: notice window: %d of %d slots, touch area %s, %d notice kinds", found, SlotCount,
                         FindByPaneHash(drawObjects, TouchAreaPane)->IsDummy() ? "missing" : "found",
                         table.present() ? table.Count() : 0);
}

void MenuNoticeWindow::ResetSlots() {
    for (int s = 0; s < SlotCount; ++s) {
        slots[s] = Slot{};
        MenuDrawObject* root = Pane(s, PaneRoot);
        StopSlides(root);
        SetShown(root, false);
    }
    nextSlot = 0;
}

void MenuNoticeWindow::AnimateSlots() {
    for (int s = 0; s < SlotCount; ++s) {
        Slot& slot = slots[s];
        if (slot.rootHash == 0) continue;
        MenuDrawObject* root = FindByPaneHash(drawObjects, slot.rootHash);
        switch (slot.state) {
        case SlotSlidingIn:
            if (!IsPaneAnimPlaying(root, "MenuSlideIn")) slot.state = SlotShown;
            break;
        case SlotShown:
            slot.timer -= 1.0f;
            if (slot.timer < 0.0f) {
                StopSlides(root);
                PlayPaneAnim(root, "MenuSlideOut");
                slot.state = SlotSlidingOut;
            }
            break;
        case SlotSlidingOut:
            if (!IsPaneAnimPlaying(root, "MenuSlideOut")) slot.state = SlotFree;
            break;
        default:
            break;
        }
    }
}

int MenuNoticeWindow::AllocSlot() {
    // nextSlot, the two after it, then the one before it.
    static constexpr int Order[SlotCount] = {0, 1, 2, SlotCount - 1};
    const int first = nextSlot;
    for (int step : Order) {
        const int s = (first + step) % SlotCount;
        if (slots[s].state != SlotFree) continue;
        slots[s].state = SlotReserved;
        nextSlot = static_cast<u8>((first + 1) % SlotCount);
        return s;
    }
    return -1;
}

int MenuNoticeWindow::TakeNotices(GAME_PROGRESS_RECORD& record, const NoticeGate& gate) {
    if (!gate.screenClear || isOpen == 0 || NoticeCount(record) == 0 || gate.saveLoadUp || gate.eventRunning) return 0;
    bool allFree = true;
    for (const Slot& s : slots)
        allFree = allFree && s.state == SlotFree;
    if (allFree) nextSlot = 0;
    NoticeEntry taken[SlotCount];
    int slotOf[SlotCount] = {};
    int count = 0;
    for (int i = 0; i < NoticeCount(record) && count < SlotCount;) {
        const NoticeEntry entry = GetNotice(record, i);
        const bool worldMapNotice = GetNoticeRow(entry.kind).condition == NoticeConditionWorldMap;
        const bool eligible = worldMapNotice ? gate.worldMapScene && gate.worldMapReady : gate.battleAllows;
        if (!eligible) {
            ++i;
            continue;
        }
        const int slot = AllocSlot();
        if (slot < 0) break;
        taken[count] = entry;
        slotOf[count++] = slot;
        RemoveNotice(record, i);
    }
    for (int k = 0; k < count; ++k)
        ShowNotice(slotOf[k], taken[k], 60 * (count - 1));
    return count;
}

void MenuNoticeWindow::ShowNotice(int slot, const NoticeEntry& entry, int extraFrames) {
    if (slot < 0 || slot >= SlotCount) return;
    const NoticeTableRow row = GetNoticeRow(entry.kind);
    MenuDrawObject* root = Pane(slot, PaneRoot);
    MenuDrawObject* main = Pane(slot, PaneMain);
    MenuDrawObject* textA = Pane(slot, PaneTextA);
    MenuDrawObject* textB = Pane(slot, PaneTextB);
    const i32 icon = row.iconNumber + (entry.kind == 1 ? static_cast<i32>(entry.first) - 1 : 0);
    char name[32];
    std::snprintf(name, sizeof name, "notice_icon_%04d_00", static_cast<int>(icon));
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(Pane(slot, PaneIcon)))
        image->SetTextureId(FindIconTextureId(name));
    SetShown(textA, false);
    SetShown(textB, false);
    SetShown(main, false);
    char text[TextBufferSize] = {};
    const char* shown = nullptr;
    switch (entry.kind) {
    case 0:
        SetPlainText(textA, GetMenuText(row.textId));
        SetShown(textA, true);
        Platform::FormatText(text, sizeof text, GetMenuText(row.textId2), static_cast<int>(entry.first),
                             static_cast<int>(entry.second));
        SetPlainText(textB, text);
        SetShown(textB, true);
        break;
    case 1:
        Platform::FormatText(text, sizeof text, GetMenuText(row.textId), static_cast<int>(entry.first));
        shown = text;
        break;
    case 4:
        Platform::FormatText(text, sizeof text, GetMenuText(row.textId),
                             GetMenuText(static_cast<i32>(entry.first) + NameTextBase));
        shown = text;
        break;
    case 2:
    case 3:
    case 5:
    case 6:
        shown = GetMenuText(row.textId);
        break;
    default:
        break;
    }
    if (shown != nullptr) {
        SetPlainText(main, shown);
        SetShown(main, true);
    }
    const u32 colour = entry.kind == WarningKind ? WarningColour : TextColour;
    if (entry.kind <= 6) {
        for (MenuDrawObject* o : {main, textA, textB})
            o->SetColor(colour);
    }
    SetShown(root, true);
    StopSlides(root);
    PlayPaneAnim(root, "MenuSlideIn");
    slots[slot] = Slot{SlotPanes[slot][PaneRoot], static_cast<f32>(row.displayFrames + extraFrames), SlotSlidingIn};
    const i32 se = entry.kind == WarningKind ? SeWarning : SeNotice;
    const i32 played = Framework::PlaySe(se, 0, true, 1.0f);
    nn::diag::LogVerbose(1, "kivo: notice {%u, %u, %u} in slot %d: icon %s, \"%s\" for %d frames; sound %d %s",
                         entry.kind, entry.first, entry.second, slot, name,
                         shown != nullptr ? shown : GetMenuText(row.textId), row.displayFrames + extraFrames, se,
                         played > 0 ? "plays" : "refused");
}

void MenuNoticeWindow::OnTouch(f32 x, f32 y) {
    touched = 0;
    MenuDrawObject* area = FindByPaneHash(drawObjects, TouchAreaPane);
    if (area->IsDummy() || !Inside(area->GetPaneRect(false), x, y)) return;
    for (int s = 0; s < SlotCount; ++s) {
        Slot& slot = slots[s];
        MenuDrawObject* root = Pane(s, PaneRoot);
        if (slot.state == SlotShown) {
            StopSlides(root);
            PlayPaneAnim(root, "MenuSlideOut");
            slot.state = SlotSlidingOut;
        }
        if (root->IsVisible() && Inside(root->GetPaneRect(false), x, y)) touched = 1;
    }
}

u64 MenuNoticeWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        OnCreate();
        break;
    case Msg::OpenStarted:
        Framework::AddInputWindow(this);
        ResetSlots();
        isOpen = 1;
        break;
    case Msg::CloseFinished:
        ResetSlots();
        Framework::RemoveInputWindow(this);
        break;
    case Msg::Destroy:
        Framework::RemoveInputWindow(this);
        break;
    case Msg::Input: {
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        if (in != nullptr && (in->pointer.trigger & Framework::PointerButton::Left) != 0)
            OnTouch(in->pointer.x * PointerToPane, in->pointer.y * PointerToPane);
        break;
    }
    case Msg::Update:
        AnimateSlots();
        (void)TakeNotices(GetProgressRecord(), CurrentNoticeGate());
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
