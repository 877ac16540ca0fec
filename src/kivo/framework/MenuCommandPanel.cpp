#include "kivo/framework/MenuCommandPanel.h"

#include <tuple>

#include "kivo/application/battlemenu/BattleConfirm.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {

constexpr const char* FadeIn = "MenuFadeIn";
constexpr const char* FadeOut = "MenuFadeOut";

} // namespace

MenuCommandPanel::~MenuCommandPanel() {
    RemoveModalWindow(g_menuSystem.modal, this);
    if (subPanel != nullptr && subPanel->parentPanel == this) subPanel->parentPanel = nullptr;
    if (parentPanel != nullptr && parentPanel->subPanel == this) parentPanel->subPanel = nullptr;
}

u64 MenuCommandPanel::Procedure(const WindowMsg& msg) {
    if (shownPanel != 0) return ShownProcedure(msg);
    if (msg.id != WindowMsgId::Update) return 0;
    switch (openState) {
    case Opening: {
        // The derived panel places itself (beside its unit) once its size is known.
        f32 px = posX, py = posY;
        GetPanelPosition(px, py);
        posX = px;
        posY = py;
        MenuWindow::SetScreenPosition(this, static_cast<int>(px), static_cast<int>(py));
        if (skipFadeIn == 0) StartLayoutAnim(FadeIn, true);
        openState = OpenAnim;
        break;
    }
    case OpenAnim:
        openState = Active;
        SetVisible(visibleOnOpen != 0);
        visibleOnOpen = 1;
        break;
    case Active:
        if (inputEnable != 0) OnInput(g_menuInputState);
        break;
    case Closing:
        PlayCloseEffect();
        openState = Closed;
        break;
    default:
        break;
    }
    // Every frame, also once the panel has faded out: a confirmation it started still reports.
    OnUpdate();
    prevState = openState;
    return 0;
}

void MenuCommandPanel::Close(bool immediate) {
    Kivo::Application::ResetBattleConfirmAndHud();
    if (shownPanel != 0) {
        if (openState == Closed) return;
        StartClose(immediate);
        if (immediate) FinishShownClose();
        return;
    }
    StopLayoutAnim(FadeIn, true);
    CloseButtons(immediate);
    RemoveModalWindow(g_menuSystem.modal, this);
    if (openState == Closed) return;
    openState = Closing;
    if (immediate) {
        PlayCloseEffect();
        openState = Closed;
    }
}

bool MenuCommandPanel::CloseNow() {
    if (shownPanel != 0 && openState != Closed) {
        StartClose(true);
        FinishShownClose();
        return true;
    }
    CloseButtons(true);
    RemoveModalWindow(g_menuSystem.modal, this);
    openState = Closed;
    SetVisible(false);
    return true;
}

void MenuCommandPanel::PlayCloseEffect() {
    SetVisible(false);
    RemoveModalWindow(g_menuSystem.modal, this);
    StartLayoutAnim(FadeOut, true);
}

bool MenuCommandPanel::CanAcceptInput() {
    if (openState != Active || inputEnable == 0) return false;
    const MenuWindow* top = g_menuSystem.modal.top;
    return top == nullptr || top == this || (buttonWindow != nullptr && top == buttonWindow);
}

void MenuCommandPanel::CancelBySystem() {
    Reset();
    keepOpen = 0;
    OnCancel();
    PlayMenuSe(MenuSe::Cancel, 1.0f);
}

void MenuCommandPanel::CancelChain() {
    OnCancel();
    if (parentPanel != nullptr) parentPanel->CancelChain();
}

void MenuCommandPanel::GetPanelPosition(f32& outX, f32& outY) {
    std::tie(outX, outY) = GetPosition();
}

bool MenuCommandPanel::NotifyDecide(const ContextMenuInfo& entry) {
    if (decideCallback) decideCallback(entry);
    if (finishOnDecide != 0) Close(false);
    return openState == Closing;
}

void MenuCommandPanel::LoadPanelLayout() {
    if (layoutBound != 0) return;
    layoutBound = 1;
    const int layoutId = GetLayoutIdByName(LayoutName);
    if (layoutId < 0 || !LoadLayout(layoutId, 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the command panel runs without its panes", LayoutName);
    for (int c = 0; c < 6; ++c) {
        const CommandPanelPane::Column& h = CommandPanelPane::Columns[c];
        columns[c].frame = FindDrawObject(h.frame);
        columns[c].list = FindDrawObject(h.list);
        columns[c].cursor = FindDrawObject(h.cursor);
    }
    backdrop = FindDrawObject(CommandPanelPane::Backdrop);
    mainList = FindDrawObject(CommandPanelPane::MainList);
    boundsObject = FindDrawObject(CommandPanelPane::Bounds);
    storedHashes[0] = CommandPanelPane::StoredA;
    storedHashes[1] = CommandPanelPane::StoredB;
    storedHashes[2] = CommandPanelPane::StoredC;
    SetPriority(Priority);
    keepOpen = 1;
}

void MenuCommandPanel::SetVisible(bool show) {
    SetActive(show);
    // A shown panel's cells are its layout's: a hidden panel (behind its sub panel) draws none.
    if (shownPanel != 0) SetLayoutShown(show);
    if (!show && nameBalloon != nullptr) MenuWindow::Hide(nameBalloon, false);
}

void MenuCommandPanel::SetInputEnabled(bool enable, bool show) {
    inputEnable = enable ? 1 : 0;
    SetVisible(enable && show);
}

PanelCursor MenuCommandPanel::FindEntryByCommand(i32 command) const {
    for (int g = 0; g < groupCount; ++g)
        for (size_t i = 0; i < groups[g].size(); ++i)
            if (groups[g][i].value == command) return PanelCursor{g, static_cast<i32>(i)};
    return PanelCursor{};
}

PanelCursor MenuCommandPanel::PointerEntry() const {
    if (shownPanel == 0 || pointerCell.group < 0) return PanelCursor{};
    // On the main column the command is the entry; on a row's empty place there is none.
    if (pointerCell.index == -1) return MainCommandCount() > 0 ? PanelCursor{0, pointerCell.group} : PanelCursor{};
    if (pointerCell.index < 0) return PanelCursor{};
    return GroupCursor(pointerCell.group, pointerCell.index);
}

PanelCursor MenuCommandPanel::GetPointedEntry(const MenuInputState& input) const {
    if (input.source == InputSourcePointer) return PointerEntry();
    return cursor;
}

const ContextMenuInfo* MenuCommandPanel::GetEntry(int group, int index) const {
    if (group < 0 || group >= groupCount || index < 0 || static_cast<size_t>(index) >= groups[group].size())
        return nullptr;
    return &groups[group][static_cast<size_t>(index)];
}

void MenuCommandPanel::SetCursorMemory(PanelCursor c, bool placed) {
    cursor = c;
    cursorPlaced = placed ? 1 : 0;
}

MenuCommandPanel::Bounds MenuCommandPanel::GetPanelBounds() const {
    if (boundsObject == nullptr || boundsObject->IsDummy()) return Bounds{0, 0, 1920, 1080};
    const MenuDrawObject::Rect r = boundsObject->GetPaneRect(false);
    return Bounds{r.x, r.y, r.x + r.w, r.y + r.h};
}

MenuDrawObject::Rect MenuCommandPanel::GetBackdropRect(bool update) const {
    if (backdrop == nullptr || backdrop->IsDummy()) return MenuDrawObject::Rect{};
    return backdrop->GetPaneRect(update);
}

MenuDrawObject::Rect MenuCommandPanel::PanelRect() const {
    // A panel opened through Show measures its frame, sized to its cells by the build.
    if (shownPanel != 0 && panelFrame != nullptr && !panelFrame->IsDummy()) return panelFrame->GetPaneRect(false);
    MenuDrawObject::Rect r = GetBackdropRect(false);
    if (r.w <= 0 || r.h <= 0) r = MenuDrawObject::Rect{0, 0, width, height};
    return r;
}

bool MenuCommandPanel::HitTestChain(const MenuInputState& input, const f32* position) const {
    if (input.source != InputSourcePointer) return false;
    const f32* pos = position;
    for (const MenuCommandPanel* p = this; p != nullptr; p = p->subPanel) {
        if ((p->flags & MenuWindowFlags::AcceptsInput) == 0) break;
        if (p->openState != Closed && p->IsPointerOverEntry()) {
            if (pos == nullptr) return true;
            const MenuDrawObject::Rect r = p->PanelRect();
            if (pos[0] > p->x + r.x && pos[0] < p->x + r.x + r.w && pos[1] > p->y + r.y && pos[1] < p->y + r.y + r.h)
                return true;
        }
        pos = nullptr;
    }
    return false;
}

void MenuCommandPanel::DecideEntry(PanelCursor at) {
    const ContextMenuInfo* entry = GetEntry(at.group, at.index);
    if (entry == nullptr) return;
    if (entry->enabled == 0) {
        OnDisabledDecide();
        return;
    }
    cursor = at;
    const ContextMenuInfo copy = *entry;
    OnDecide(copy);
}

void MenuCommandPanel::CancelInput() {
    OnCancel();
}

} // namespace Kivo::Framework
