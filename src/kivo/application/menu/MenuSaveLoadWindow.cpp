#include "kivo/application/menu/MenuSaveLoadWindow.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadProgressIcon.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/save/VoiceCue.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuRequestFlags.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application::MenuSaveLoad {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;
using namespace SaveLoadSteps;

namespace {

constexpr const char* LayoutName = "mn_save_load";
constexpr int BlockWord = 15;
constexpr u32 BlockBit = 0x8;
constexpr int FadeChannel = 2;
constexpr u32 FadeFrames = 12;
constexpr u32 FadeOpaque = 0xFF000000u;
// Pad buttons of the list: the sort menu and deleting the cursor entry.
constexpr u32 SortButtonBit = 1u << 10, DeleteButtonBit = 1u << 14;
constexpr u32 RowDeleteButton = RowPane::DeleteButton;
constexpr int NewSaveMarkVariable = 3715;

enum Sound : i32 { SeDecide = 2, SeCancel = 3, SeRefused = 4, SeSorted = 49, SeSuccess = 60, SeError = 61 };

void Se(i32 id) {
    Framework::PlaySe(id, 0, false, 1.0f);
}

void SetBlockBit(bool on) {
    MenuBlockFlags[BlockWord] = on ? MenuBlockFlags[BlockWord] | BlockBit : MenuBlockFlags[BlockWord] & ~BlockBit;
}

bool PointerInput() {
    return Framework::GetMenuInputState()->source == Framework::InputSourcePointer;
}

MenuSaveLoadManager& Manager() {
    return *g_menuSaveLoadManager;
}

bool DecoderIdle() {
    return g_menuSaveLoadManager == nullptr || g_menuSaveLoadManager->decoder == nullptr ||
           g_menuSaveLoadManager->decoder->IsIdle();
}

template <class W> W* MakeWindow() {
    W* w = Framework::NewMenuWindow<W>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg create;
    create.head = Msg::Create;
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

// The button's decide runs `f`; hovering it plays the hover sound.
void OnDecide(Framework::MenuDrawObject* button, std::function<void()> f) {
    ks::lyt::PaneBase* p = button->pane;
    if (p == nullptr) return;
    p->onDecideCallback = {[f](unsigned long, unsigned long) { f(); }, {0, 0}};
    p->onSelectCallback = {[](unsigned long, unsigned long) { Framework::PlaySe(101, 0, false, 1.0f); }, {0, 0}};
    p->setResponseEnable(true);
}

void ShowItemChildren(Framework::MenuDrawObject* o, u32 hash, bool visible) {
    if (auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(o)) lo->SetItemChildVisible(hash, visible);
}

Framework::MenuListTable* ListTable(Framework::MenuDrawObject* o) {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(o);
    return lo != nullptr ? lo->table : nullptr;
}

} // namespace

// Background -------------------------------------------------------------------------

u64 MenuSaveLoadWindow::MenuSaveLoadBackground::Procedure(const WindowMsg& msg) {
    if (msg.id != Msg::Draw || tint[3] <= 0.0f || msg.param3 == 0) return 0;
    // The game screen drawn so far, blurred and tinted in place behind the window.
    const std::shared_ptr<Ov::Graphics::Texture> screen = Kivo::Platform::GetCurrentScreenBuffer().target;
    if (screen == nullptr) return 0;
    auto& commands = *reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3);
    commands.SetState1B(1);
    commands.SetDepthValue(0);
    commands.SetStateFlag(1, false);
    commands.PushTextureSlot(0, screen.get());
    commands.PushRecord3F(tint);
    return 0;
}

// Construction --------------------------------------------------------------------------

MenuSaveLoadWindow::MenuSaveLoadWindow() {
    MenuSystemButton::AddOwner(this);
    if (g_menuSaveLoadManager != nullptr) ResetThumbnailSlots(g_menuSaveLoadManager->thumbnailSlots.get());
}

MenuSaveLoadWindow::~MenuSaveLoadWindow() {
    MenuSystemButton::RemoveOwner(this);
    ReleaseInputMode();
    if (g_menuSaveLoadManager != nullptr) {
        ResetThumbnailSlots(g_menuSaveLoadManager->thumbnailSlots.get());
        if (g_menuSaveLoadManager->window == this) g_menuSaveLoadManager->window = nullptr;
    }
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    MenuHelp::Release(this);
}

void MenuSaveLoadWindow::ReleaseInputMode() {
    if (inputModePushed == 0) return;
    inputModePushed = 0;
    InputModeStack::Pop();
}

void MenuSaveLoadWindow::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    SetPointerMode(Framework::g_menuSystem.inputMode == 3);
}

u64 MenuSaveLoadWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        OnCreate();
        break;
    case Msg::Destroy:
        RestoreRequestFlags();
        ReleaseInputMode();
        break;
    case Msg::Update:
        if (thumbnail != nullptr) (void)UpdateSaveWindowResources(thumbnail);
        Step();
        break;
    case Msg::OpenStarted:
        OnOpenStart();
        break;
    case Msg::DrawPass:
        if (g_menuSaveLoadManager != nullptr && g_menuSaveLoadManager->decoder != nullptr)
            g_menuSaveLoadManager->decoder->Tick();
        if (listReady != 0) UpdateDisplaySlots();
        break;
    case Msg::Input:
        OnInput();
        break;
    case Msg::ListEvent:
        OnListEvent(msg.param1, i32(msg.param2));
        break;
    default:
        break;
    }
    return 0;
}

void MenuSaveLoadWindow::OnCreate() {
    ReadMenuCursorRect(savedCursorRect);
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the save/load window runs without its panes", LayoutName);
    // The rows, the sort and the close buttons answer the pointer through their panes.
    flags |= Framework::MenuWindowFlags::LayoutPointer;
    listObject = FindByPaneHash(drawObjects, SaveLoadPane::List);
    sortButton = FindByPaneHash(drawObjects, SaveLoadPane::SortButton);
    deleteGuide = FindByPaneHash(drawObjects, SaveLoadPane::DeleteGuide);
    Framework::MenuDrawObject* close = FindByPaneHash(drawObjects, SaveLoadPane::CloseButton);
    OnDecide(close, [this] { CancelAtIdle(); });
    OnDecide(sortButton, [this] {
        if (state == Idle) OpenSortMenu();
    });
    SetPriority(71);
    transition.level = 0.0f;
    transition.progress = 0.0f;

    background = MakeWindow<MenuSaveLoadBackground>();
    if (background != nullptr) {
        background->transition.level = 0.0f;
        background->transition.progress = 0.0f;
        background->SetActive(true);
        MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, background, nullptr);
    }
    Framework::MenuWindowArg create;
    create.head = Msg::Create;
    contextMenu = Framework::CreateContextMenuWindow(0, &create);
    if (contextMenu != nullptr) {
        contextMenu->onSelect = [this](i16 value) {
            contextMenuChoice = value;
            if (contextMenu != nullptr) contextMenu->Close();
        };
        contextMenu->onCancel = [this] {
            contextMenuChoice = -1;
            if (contextMenu != nullptr) contextMenu->Close();
        };
        contextMenu->onClosed = [this] { contextMenuClosed = 1; };
    }
    // The tint comes from a pane of the layout that is not shown itself.
    Framework::MenuDrawObject* tintSource = FindByPaneHash(drawObjects, SaveLoadPane::TintSource);
    tintSource->SetVisible(false, true);
    if (background != nullptr) {
        const f32* c = tintSource->pane != nullptr ? tintSource->pane->extraColor : nullptr;
        for (int i = 0; i < 3; ++i)
            background->tint[i] = c != nullptr ? c[i] : 0.0f;
        background->tint[3] = 0.0f;
    }
    state = WaitOperation;
    if (blocking != 0) SetBlockBit(true);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
}

void MenuSaveLoadWindow::OnOpenStart() {
    if (g_menuSaveLoadManager != nullptr && g_menuSaveLoadManager->decoder != nullptr)
        g_menuSaveLoadManager->decoder->Reset();
    flags &= ~(Framework::MenuWindowFlags::CursorOwned | Framework::MenuWindowFlags::Active);
    if (mode == 1 && thumbnail != nullptr) {
        if (altSave != 0)
            thumbnail->Start(2, 0);
        else
            thumbnail->Start(1, openValue);
    }
    MenuSystemButton* button = MenuSystemButton::Get();
    savedButtonMode = button != nullptr ? button->mode : 4;
    blocking = 1;
    savedBlockWord = MenuBlockFlags[BlockWord];
    MenuBlockFlags[BlockWord] = 0;
    if (inputModePushed == 0) {
        InputModeStack::Push(priority);
        inputModePushed = 1;
    }
}

// State machine --------------------------------------------------------------------------

void MenuSaveLoadWindow::SetState(i32 next) {
    // While it blocks, the system button is held off everywhere but at the list.
    if (blocking != 0 && next != state) {
        if (next == Idle) SetBlockBit(false);
        if (state == Idle) SetBlockBit(true);
    }
    state = next;
}

void MenuSaveLoadWindow::SaveRequestFlags() {
    if (savedRequestFlags != -1) return;
    i32 bits = 0;
    for (int i = 0; i < Framework::GlobalRequestFlagCount; ++i) {
        if (Framework::g_globalRequestFlags[i] != 0) bits |= 1 << i;
        Framework::g_globalRequestFlags[i] = 0;
    }
    savedRequestFlags = bits;
}

void MenuSaveLoadWindow::RestoreRequestFlags() {
    if (savedRequestFlags == -1) return;
    for (int i = 0; i < Framework::GlobalRequestFlagCount; ++i)
        if ((savedRequestFlags >> i & 1) != 0) Framework::g_globalRequestFlags[i] = 1;
}

bool MenuSaveLoadWindow::StepFade(bool closing) {
    using namespace Kivo::Graphics;
    switch (subStep) {
    case 0:
        SetScreenFade(FadeChannel, {FadeOpaque, FadeFrames, ScreenFadeDefaultPriority});
        subStep = 1;
        return false;
    case 1: {
        if (GetScreenFadeState(FadeChannel) != 1) return false;
        if (!closing) {
            SaveRequestFlags();
            reopenedSystemButton = 0;
            MenuSystemButton* button = MenuSystemButton::Get();
            if (button != nullptr && (button->flags & Framework::MenuWindowFlags::Active) == 0) {
                reopenedSystemButton = 1;
                MenuSystemButton::OpenFor(0, this);
            } else if (button != nullptr && button->mode != 0) {
                MenuSystemButton::SetMode(0);
            }
            MenuSystemButton::SetHidden(true);
            flags |= Framework::MenuWindowFlags::Active;
            shown = 1;
            captionPending = 1;
            if (background != nullptr) background->tint[3] = 1.0f;
        } else {
            MenuHelp::Close();
            shown = 0;
            if (background != nullptr) background->tint[3] = 0.0f;
            RestoreRequestFlags();
            flags &= ~Framework::MenuWindowFlags::Active;
        }
        SetScreenFade(FadeChannel, {0, FadeFrames, ScreenFadeDefaultPriority});
        subStep = 2;
        return false;
    }
    default:
        return GetScreenFadeState(FadeChannel) == 1;
    }
}

const SaveListEntry* MenuSaveLoadWindow::CursorEntry() const {
    return cursorIndex >= 0 && size_t(cursorIndex) < list.entries.size() ? &list.entries[size_t(cursorIndex)] : nullptr;
}

void MenuSaveLoadWindow::Step() {
    switch (state) {
    case WaitOperation:
        if (!HasOperation()) SetState(WaitListing);
        return;
    case WaitListing:
        if (!ListingBusy()) SetState(BuildList);
        return;
    case BuildList: StepBuildList(); return;
    case FillList: StepFillList(); return;
    case FadeIn:
        if (StepFade(false)) {
            subStep = 0;
            SetState(Idle);
        }
        return;
    case Idle:
        // A console activity launched from the system's menu takes over from the list.
        if (g_gameStateSwitch.modeWord == 3 && IsActivityLaunchPending()) CancelAtIdle();
        return;
    case Question: StepQuestion(); return;
    case Answer:
    case Message: StepAnswer(); return;
    case Run: StepRun(); return;
    case Result: StepResult(); return;
    case SuccessMessage: StepSuccessMessage(); return;
    case ErrorMessage:
        errorDisplay.Update();
        if (errorDisplay.phase == SaveLoadErrorDisplay::Shown) {
            errorDisplay.phase = SaveLoadErrorDisplay::Idle;
            SetState(Idle);
        }
        return;
    case Delete: StepDelete(); return;
    case SortMenu: StepSortMenu(); return;
    case Redraw:
        if (subStep < 2) {
            ++subStep;
            return;
        }
        if (GetConfirmWindowState() != MenuConfirmWindow::Closed) return;
        FinishResort();
        subStep = 0;
        SetState(Idle);
        return;
    case Closing: StepClosing(); return;
    default:
        return;
    }
}

void MenuSaveLoadWindow::StepBuildList() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m != nullptr && g_systemSaveData != nullptr)
        list.Build(transfer != 0 ? SaveListMode::Transfer
                   : mode == 1   ? SaveListMode::Save
                                 : SaveListMode::Load,
                   *m, *g_systemSaveData);
    // The rows around the first cursor get their thumbnails asked for first.
    if (m != nullptr)
        for (int i = 0; i < 3 && !list.entries.empty(); ++i)
            if (!list.RequestThumbnail(list.IndexOfSlot(list.initialSlot) + i, *m)) break;
    subStep = 0;
    SetState(FillList);
}

// Once the capture and the decoder are idle: a frame's pause, the rows filled and the cursor
// placed, then the list shown under its caption.
void MenuSaveLoadWindow::StepFillList() {
    if (thumbnail != nullptr && !thumbnail->IsReady()) return;
    if (!DecoderIdle()) return;
    if (subStep == 0) {
        subStep = 1;
        return;
    }
    if (subStep == 1) {
        if (!list.FillRows([this](i32 rows) { ShowListRows(rows); })) return;
        ResetRows();
        const u8 wanted = PointerInput() ? 1 : 0;
        pointerMode = 0xFF;
        SetPointerMode(wanted != 0);
        MoveCursorToSlot(list.initialSlot);
        subStep = 2;
        return;
    }
    listReady = 1;
    listObject->SetVisible(true, true);
    captionText = transfer != 0 ? SaveLoadText::CaptionTransfer
                  : mode == 1   ? SaveLoadText::CaptionSave
                                : SaveLoadText::CaptionLoad;
    subStep = 0;
    SetState(FadeIn);
}

// The chosen row's question (or notice) by the window's use.
void MenuSaveLoadWindow::StepQuestion() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    WriteMenuCursorRect(savedCursorRect);
    touchDebounce = 2;
    const SaveListEntry* e = CursorEntry();
    if (e == nullptr) {
        SetState(Idle);
        return;
    }
    if (transfer != 0) {
        if (m == nullptr || FirstFreeSlot(*m) < 0) {
            OpenNotice(GetMenuTextEntry(SaveLoadText::NoFreeSlot));
            SetState(Message);
            return;
        }
        OpenQuestion(SaveLoadText::AskTransfer);
    } else if (mode == 1) {
        // A new save asks nothing; nothing else is written without a yes.
        if (e->kind == SaveListEntry::NewSave) {
            SetState(Run);
            return;
        }
        OpenQuestion(SaveLoadText::AskOverwrite);
    } else {
        // A slot whose header was refused is never loaded: the damaged notice comes at once.
        const SaveSlotEntry* slot = m != nullptr ? m->Slot(e->slot) : nullptr;
        if (slot == nullptr || IsClearedOrEmpty(*slot)) {
            const u32 version = slot != nullptr ? slot->FormatVersion() : 0;
            errorDisplay.Set(3, 0, 0, version > NewestLoadableVersion ? 1 : 0);
            Se(SeError);
            SetState(ErrorMessage);
            return;
        }
        OpenQuestion(SaveLoadText::AskLoad);
    }
    subStep = -1;
    SetState(Answer);
}

// The question's or notice's close: a yes to a question runs the operation.
void MenuSaveLoadWindow::StepAnswer() {
    const i32 s = GetConfirmWindowState();
    if (s == MenuConfirmWindow::Finished) {
        subStep = GetConfirmWindowCursor();
        CloseConfirmWindow();
    } else if (s == MenuConfirmWindow::Closed) {
        const bool yes = state == Answer && subStep == 0;
        subStep = 0;
        SetState(yes ? Run : Idle);
    }
}

void MenuSaveLoadWindow::StepRun() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (HasOperation()) return;
    const SaveListEntry* e = CursorEntry();
    if (e == nullptr || m == nullptr) {
        SetState(Idle);
        return;
    }
    if (transfer != 0 && m->Slot(e->slot)->FormatVersion() > NewestLoadableVersion) {
        errorDisplay.Set(6, 0, 0, 1);
        Se(SeError);
        SetState(ErrorMessage);
        return;
    }
    StartOperation();
}

void MenuSaveLoadWindow::StepResult() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (mode == 1) {
        // The save goes on behind the progress icon; the window is done.
        if (const SaveListEntry* e = CursorEntry(); e != nullptr && m != nullptr && m->thumbnailSlots != nullptr)
            m->thumbnailSlots[e->slot].state = ThumbnailSlot::Older;
        WriteMenuCursorRect(savedCursorRect);
        SetHideFlag(false);
        finished = 1;
        SetState(Finished);
        return;
    }
    TakeLoadResult();
}

void MenuSaveLoadWindow::StepSuccessMessage() {
    if (!NoticeClosed()) return;
    WriteMenuCursorRect(savedCursorRect);
    if (transfer != 0) {
        SaveLoad::GameImage().Release();
        SetState(Idle);
        return;
    }
    SetHideFlag(false);
    finished = 1;
    SetState(Finished);
    // Loaded in the running game: it takes effect at once; from the title the title does it.
    if (fromTitle == 0) {
        ApplyLoadedGameImage(true);
        SaveLoad::GameImage().Release();
    }
}

// The sort menu's close: a chosen order re-sorts the saves.
void MenuSaveLoadWindow::StepSortMenu() {
    const bool closed = contextMenu == nullptr || contextMenuClosed != 0 ||
                        contextMenu->state == Framework::MenuContextMenu::Closed;
    if (!closed) return;
    if (contextMenuChoice < 0 || g_systemSaveData == nullptr) {
        SetState(Idle);
        return;
    }
    SetSaveListSortMode(*g_systemSaveData, contextMenuChoice == 1 ? 1 : 0);
    if (list.firstSaveIndex < 0) {
        SetState(Idle);
        return;
    }
    PrepareResort();
    subStep = 0;
    SetState(Redraw);
}

void MenuSaveLoadWindow::StepClosing() {
    if (!StepFade(true)) return;
    if (thumbnail != nullptr && !thumbnail->IsIdle()) return;
    if (!DecoderIdle()) return;
    WriteMenuCursorRect(savedCursorRect);
    SetState(Closed);
    if (blackAfterClose != 0 && Kivo::Graphics::GetScreenFadeTarget(0) >> 24 <= 128)
        Kivo::Graphics::SetScreenFade(0, {FadeOpaque, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
}

void MenuSaveLoadWindow::StartOperation() {
    MenuSaveLoadManager& m = Manager();
    SaveListEntry& e = list.entries[size_t(cursorIndex)];
    if (g_systemSaveData != nullptr) list.RecordOrder(*g_systemSaveData);
    if (mode == 1) {
        const u8* jpeg = thumbnail != nullptr ? thumbnail->Jpeg() : nullptr;
        const i32 size = thumbnail != nullptr ? thumbnail->JpegSize() : 0;
        const bool started =
            altSave != 0 ? SaveLoad::saveGameDataFull(e.slot, jpeg, size) : SaveLoad::saveGameData(e.slot, jpeg, size);
        if (!started) {
            FailToStart("save", e.slot);
            return;
        }
        Se(SeSuccess);
        if (e.kind == SaveListEntry::NewSave && g_systemSaveData != nullptr) {
            // The new save leads the kept order.
            SystemSaveData& s = *g_systemSaveData;
            u8* order = s.saveLoadData + 1;
            const u32 count = std::min<u32>(SaveListOrderCount(s), SaveListOrderCapacity - 1);
            std::memmove(order + 1, order, count);
            order[0] = u8(e.slot);
            s.saveSlot = u16(count + 1);
        }
        e.justSaved = 1;
        e.rowDirty = 1;
        e.thumbShown = 0;
        e.rowDrawn = 0;
        MenuSaveLoadProgressIcon::Show();
    } else {
        g_gameMainResultByte = 0;
        // The window shows its own load's failure; the program-wide reporter stays out of it.
        SetSaveLoadErrorReporting(false);
        bool started;
        if (transfer == 0)
            started = SaveLoad::loadGameData(e.slot);
        else
            started = SaveLoad::transferGameData(e.slot, FirstFreeSlot(m));
        if (!started) {
            SetSaveLoadErrorReporting(true);
            g_gameMainResultByte = 1;
            FailToStart(transfer != 0 ? "transfer" : "load", e.slot);
            return;
        }
    }
    SetState(Result);
}

void MenuSaveLoadWindow::FailToStart(const char* what, int slot) {
    // No operation was installed: nothing was written or read, and the player is told so.
    nn::diag::LogVerbose(0, "save/load window: the %s of slot %d could not start", what, slot);
    errorDisplay.Set(2, 0, 0, 0);
    Se(SeError);
    SetState(ErrorMessage);
}

void MenuSaveLoadWindow::TakeLoadResult() {
    Framework::SaveLoadManager* r = Request();
    if (HasOperation() && r->state != Framework::SaveLoadManager::StateError) return;
    SetSaveLoadErrorReporting(true);
    const SaveListEntry* e = CursorEntry();
    const SaveSlotEntry* slot = e != nullptr ? Manager().Slot(e->slot) : nullptr;
    const bool present = HasOperation();
    i32 code = 0;
    u8 versionError = 0;
    bool ok = false;
    if (!present || r->resultCode == 0) {
        const u32 version = slot != nullptr ? slot->FormatVersion() : 0;
        if (slot == nullptr || IsClearedOrEmpty(*slot)) {
            code = 3;
            versionError = version > NewestLoadableVersion && transfer == 0 ? 1 : 0;
        } else if (version <= NewestLoadableVersion || transfer != 0) {
            ok = true;
        } else {
            versionError = 1;
        }
    } else {
        code = i32(r->resultCode);
    }
    if (ok) {
        Se(SeSuccess);
        nn::diag::LogVerbose(1, "save/load window: slot %d %s", e != nullptr ? e->slot : -1,
                             transfer != 0 ? "transferred" : "loaded");
        if (transfer == 0) {
            if (g_systemSaveData != nullptr) {
                RefreshVoiceCueTable();
                const int taken = PlayVoiceAfterLoad(
                    SoundVoiceGroups(), *g_systemSaveData, g_voiceCueTable.randomState, [](int group) {
                        nn::diag::LogVerbose(1, "save/load window: the greeting plays voice group %d", group);
                        PlayRandomVoiceCue(group);
                    });
                if (taken < 0) nn::diag::LogVerbose(1, "save/load window: no greeting after the load");
                g_systemSaveData->dirty = 0;
            }
            OpenNotice(GetMenuTextEntry(SaveLoadText::Loaded));
        } else {
            OpenNotice(GetMenuTextEntry(SaveLoadText::Transferred));
        }
        SetState(SuccessMessage);
        g_gameMainResultByte = 1;
        ClearOperation();
        return;
    }
    const u64 value = present ? r->resultDetail : 0;
    nn::diag::LogVerbose(0, "save/load window: %s of slot %d failed with code %d (detail %llu)",
                         transfer != 0 ? "transfer" : "load", e != nullptr ? e->slot : -1, code,
                         static_cast<unsigned long long>(value));
    if (transfer != 0 && present && code == 4) {
        SetState(Idle);
    } else {
        errorDisplay.Set(code, value, 0, versionError);
        Se(SeError);
        SetState(ErrorMessage);
    }
    // The refused game image is not kept.
    ClearOperation();
    SaveLoad::GameImage().Release();
    g_gameMainResultByte = 1;
}

void MenuSaveLoadWindow::StepDelete() {
    const i32 s = GetConfirmWindowState();
    switch (subStep) {
    case 0:
        OpenQuestion(SaveLoadText::AskDelete);
        subStep = 2;
        return;
    case 2:
    case 4:
        if (s == MenuConfirmWindow::Finished) {
            const i32 answer = GetConfirmWindowCursor();
            CloseConfirmWindow();
            if (answer != 0) {
                subStep = 1;
            } else if (subStep == 2) {
                subStep = 3;
            } else {
                subStep = 5;
                g_gameMainResultByte = 0;
                const SaveListEntry* e = CursorEntry();
                SetSaveLoadErrorReporting(false);
                if (e == nullptr || !SaveLoad::deleteSaveData(e->slot)) {
                    SetSaveLoadErrorReporting(true);
                    subStep = 1;
                }
            }
        } else if (s == MenuConfirmWindow::Closed) {
            // The question did not open: the second one is asked (again).
            OpenQuestion(SaveLoadText::AskDeleteAgain);
            subStep = 4;
        }
        return;
    case 3:
        if (s != MenuConfirmWindow::Closed) return;
        OpenQuestion(SaveLoadText::AskDeleteAgain);
        subStep = 4;
        return;
    case 1:
        if (s != MenuConfirmWindow::Closed) return;
        subStep = 0;
        SetState(Idle);
        return;
    case 5: {
        if (s != MenuConfirmWindow::Closed || !OperationOver()) return;
        SetSaveLoadErrorReporting(true);
        g_gameMainResultByte = 1;
        Framework::SaveLoadManager* r = Request();
        subStep = 0;
        if (r != nullptr && HasOperation() && r->resultCode != 0) {
            errorDisplay.Set(i32(r->resultCode), r->resultDetail, 0, 0);
            Se(SeError);
            ClearOperation();
            SetState(ErrorMessage);
            return;
        }
        ClearOperation();
        Se(SeSuccess);
        const i32 removed = cursorIndex;
        list.RemoveEntry(removed, Manager());
        Framework::MenuListTable* table = ListTable(listObject);
        ShowListRows(i32(list.entries.size()));
        list.rowsFilled = i32(list.entries.size());
        if (list.entries.empty()) {
            cursorIndex = cursorTop = -1;
        } else {
            cursorIndex = std::min(removed, i32(list.entries.size()) - 1);
            if (table != nullptr) (void)table->SetCursor(cursorIndex, true);
            cursorTop = cursorIndex;
        }
        SetState(Idle);
        return;
    }
    default:
        subStep = 0;
        SetState(Idle);
        return;
    }
}

// The sort menu ---------------------------------------------------------------------------

void MenuSaveLoadWindow::OpenSortMenu() {
    contextMenuChoice = -1;
    contextMenuClosed = 0;
    captionPending = 1;
    if (blocking != 0) SetBlockBit(false);
    state = SortMenu;
    const u8 sortMode = g_systemSaveData != nullptr ? SaveListSortMode(*g_systemSaveData) : 0;
    Framework::ContextMenuInfo items[2];
    items[0].textId = i16(-65018);
    items[0].value = 0;
    items[0].enabled = 1;
    items[1].textId = i16(-65017);
    items[1].value = 1;
    items[1].enabled = 1;
    // The current order's item carries the mark.
    items[sortMode == 1 ? 1 : 0].marker = 1;
    if (contextMenu != nullptr) {
        const Framework::MenuVec2 at = sortButton->GetLocalPosition();
        contextMenu->Popup(items, 2, i32(at.x), i32(at.y));
    }
    Se(SeDecide);
}

void MenuSaveLoadWindow::PrepareResort() {
    const SaveListEntry* e = CursorEntry();
    cursorSlotAfterSort = e != nullptr ? e->slot : !list.entries.empty() ? list.entries.front().slot : -1;
    list.refreshSlots.clear();
    if (list.firstSaveIndex < 0 || g_systemSaveData == nullptr || g_menuSaveLoadManager == nullptr) return;
    // The page around the remembered slot in the new order gets its pictures asked for while
    // the re-sort waits.
    SaveSlotList sorted;
    sorted.entries = list.entries;
    sorted.firstSaveIndex = list.firstSaveIndex;
    sorted.Sort(SaveListSortMode(*g_systemSaveData), Manager());
    const Framework::MenuListTable* table = ListTable(listObject);
    const i32 page = table != nullptr && table->VisibleRows() > 0 ? table->VisibleRows() : 4;
    const i32 at = sorted.IndexOfSlot(cursorSlotAfterSort);
    for (i32 i = std::max(0, at - page);
         i < std::min(i32(sorted.entries.size()), at + page) && list.refreshSlots.size() < 32; ++i)
        list.refreshSlots.push_back(sorted.entries[size_t(i)].slot);
}

void MenuSaveLoadWindow::FinishResort() {
    if (g_systemSaveData == nullptr || g_menuSaveLoadManager == nullptr) return;
    list.Sort(SaveListSortMode(*g_systemSaveData), Manager());
    list.RecordOrder(*g_systemSaveData);
    ResetRows();
    UpdateDisplaySlots();
    MoveCursorToSlot(cursorSlotAfterSort);
    Se(SeSorted);
    list.refreshSlots.clear();
}

// Cursor, input and list events -------------------------------------------------------------

void MenuSaveLoadWindow::MoveCursorToSlot(int slot) {
    if (list.entries.empty()) {
        cursorIndex = cursorTop = -1;
        return;
    }
    const i32 index = list.IndexOfSlot(slot);
    cursorIndex = index;
    cursorTop = std::max(0, index - 1);
    Framework::MenuListTable* table = ListTable(listObject);
    if (table == nullptr) return;
    if (table->itemCount > table->VisibleRows() && table->VisibleRows() > 0)
        (void)table->MoveCursorTo(cursorTop, index, true);
    else
        (void)table->SetCursor(index, true);
}

void MenuSaveLoadWindow::ShowListRows(i32 rows) {
    // The layout's rows past the list's are not shown; the rows are the list's items, built
    // from its template panes.
    Framework::MenuListDrawObject* lo = ListObject();
    if (auto* grid = lo != nullptr ? dynamic_cast<ks::lyt::ListPane*>(lo->pane) : nullptr) {
        for (u32 i = 0; i < grid->getDrawListCount(); ++i)
            if (ks::lyt::PaneBase* item = grid->getDrawList()[i]; item->getParam() != nullptr)
                item->getParam()->getData().hidden = static_cast<i32>(i) < rows ? 0 : 1;
    }
    if (Framework::MenuListTable* table = ListTable(listObject)) table->SetItemCount(rows);
}

Framework::MenuListDrawObject* MenuSaveLoadWindow::ListObject() const {
    return dynamic_cast<Framework::MenuListDrawObject*>(listObject);
}

void MenuSaveLoadWindow::ResetRows() {
    for (SaveListEntry& e : list.entries) {
        e.rowDirty = 1;
        e.thumbShown = 0;
        e.rowDrawn = 0;
    }
    cursorIndex = -1;
    Framework::MenuListDrawObject* lo = ListObject();
    if (lo == nullptr) return;
    // The rows' own buttons choose or delete their entry (pointer input).
    for (int i = 0; i < lo->GetItemCount(); ++i) {
        const auto install = [this, lo, i](u32 hash, i32 next) {
            ks::lyt::PaneBase* p = lo->FindItemChild(u32(i), hash);
            if (p == nullptr) return;
            p->onDecideCallback = {[this, i, next](unsigned long, unsigned long) {
                                       if (pointerMode == 1) ChooseEntry(i, next);
                                   },
                                   {0, 0}};
            p->setResponseEnable(true);
        };
        install(RowPane::MainButton, Question);
        install(RowPane::DeleteButton, Delete);
    }
}

void MenuSaveLoadWindow::DrawRow(int index) {
    if (index < 0 || size_t(index) >= list.entries.size() || g_menuSaveLoadManager == nullptr) return;
    SaveListEntry& entry = list.entries[size_t(index)];
    const SaveSlotEntry* slot = Manager().Slot(entry.slot);
    if (slot == nullptr) return;
    RowSettings settings;
    settings.language = GetLanguage();
    settings.variable3715 = GetVariable(GameFlagWorkStore(), NewSaveMarkVariable) != 0;
    settings.mode = transfer != 0 ? SaveListMode::Transfer : mode == 1 ? SaveListMode::Save : SaveListMode::Load;
    settings.pointerMode = pointerMode == 1;
    const RowView view = DescribeRow(entry, *slot, settings);
    if (Framework::MenuListDrawObject* lo = ListObject()) {
        for (u32 hash : RowPane::Drawn)
            if (ks::lyt::PaneBase* p = lo->FindItemChild(u32(index), hash))
                p->getParam()->getData().hidden = view.Shows(hash) ? 0 : 1;
        for (const RowView::Text& t : view.texts)
            if (auto* p = dynamic_cast<ks::lyt::TextPane*>(lo->FindItemChild(u32(index), t.pane)))
                p->setText(t.text.c_str());
        if (view.deleteButton >= 0)
            if (ks::lyt::PaneBase* p = lo->FindItemChild(u32(index), RowPane::DeleteButton))
                p->getParam()->getData().hidden = view.deleteButton != 0 ? 0 : 1;
    }
    entry.rowDrawn = 1;
    entry.thumbShown = 0;
}

void MenuSaveLoadWindow::PlaceRowImages() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) return;
    Framework::MenuListDrawObject* lo = ListObject();
    for (size_t i = 0; i < list.entries.size(); ++i) {
        SaveListEntry& e = list.entries[i];
        if (e.rowDrawn == 0 || e.thumbShown != 0) continue;
        ks::lyt::PaneBase* image = lo != nullptr ? lo->FindItemChild(u32(i), RowPane::Image) : nullptr;
        const MenuDynamicTexture* shown = nullptr;
        if (e.justSaved != 0) {
            // The row shows the capture it was just saved with.
            if (thumbnail != nullptr && thumbnail->renderTarget != nullptr) {
                if (savedImage.BackEndTexture() != thumbnail->renderTarget.get()) savedImage.UseBackEnd(thumbnail->renderTarget);
                shown = &savedImage;
            }
        } else if (m->thumbnailSlots != nullptr) {
            ThumbnailSlot& t = m->thumbnailSlots[e.slot];
            if (t.state == ThumbnailSlot::Requested) UploadSlotThumbnail(e.slot);
            if (t.state == ThumbnailSlot::Holds || t.state == ThumbnailSlot::Older) shown = &t.holder;
        }
        if (image != nullptr) {
            if (shown != nullptr) Framework::MenuImageDrawObject::SetTextureResource(image, shown);
            image->getParam()->getData().hidden = shown != nullptr ? 0 : 1;
        }
        if (shown != nullptr) e.thumbShown = 1;
    }
}

void MenuSaveLoadWindow::SetPointerMode(bool on) {
    if (transfer != 0) {
        ShowItemChildren(listObject, RowDeleteButton, false);
        deleteGuide->SetVisible(false, true);
        return;
    }
    const u8 value = on ? 1 : 0;
    if (value == pointerMode) return;
    pointerMode = value;
    // Pointer users delete from each row; pad users through the guide's button.
    ShowItemChildren(listObject, RowDeleteButton, on);
    deleteGuide->SetVisible(!on, true);
}

void MenuSaveLoadWindow::ChooseEntry(i32 index, i32 next) {
    if (state != Idle || index < 0 || size_t(index) >= list.entries.size()) return;
    Se(SeDecide);
    cursorIndex = index;
    cursorTop = index;
    subStep = 0;
    SetState(next);
}

void MenuSaveLoadWindow::CancelAtIdle() {
    if (state != Idle || finished != 0) return;
    SetHideFlag(false);
    finished = 1;
    cancelled = 1;
    Se(SeCancel);
}

void MenuSaveLoadWindow::ShowCaption() {
    if (shown != 0 && captionPending != 0) {
        captionPending = 0;
        MenuHelp::SetText(this, 0, GetMenuTextEntry(captionText), 255, true);
    } else if (shown == 0) {
        MenuHelp::Release(this);
    }
}

void MenuSaveLoadWindow::OnInput() {
    ShowCaption();
    if (state == Idle || state == SortMenu)
        SetBlockBit(false);
    else if (state != Closed)
        SetBlockBit(true);
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    SetPointerMode(in.source == Framework::InputSourcePointer);
    if (state != Idle) return;
    if (touchDebounce > 0) {
        --touchDebounce;
        return;
    }
    if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
        CancelAtIdle();
        return;
    }
    if (in.source == Framework::InputSourcePointer) return;
    if ((in.trigger & SortButtonBit) != 0) {
        OpenSortMenu();
        return;
    }
    if ((in.trigger & DeleteButtonBit) != 0 && transfer == 0 && cursorIndex >= 0) {
        const SaveListEntry* e = CursorEntry();
        if (e != nullptr && e->kind == SaveListEntry::NewSave)
            Se(SeRefused);
        else if (e != nullptr)
            ChooseEntry(cursorIndex, Delete);
        return;
    }
    // The rest moves the list's cursor or decides its row (list events 2 and 3).
    if (Framework::MenuListTable* table = ListTable(listObject)) table->TakeInput(in);
}

void MenuSaveLoadWindow::OnListEvent(u64 event, i32 item) {
    switch (event) {
    case 2:
        if (item >= 0) {
            cursorIndex = item;
            cursorTop = item;
        }
        return;
    case 3:
        ChooseEntry(item, Question);
        return;
    case 4:
        CancelAtIdle();
        return;
    default:
        return;
    }
}

void MenuSaveLoadWindow::UpdateDisplaySlots() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr || list.entries.empty()) return;
    // The rows the list shows: from its top row, as many as fit, no further than the rows made.
    i32 first = -1, last = -1;
    if (Framework::MenuListTable* table = ListTable(listObject); table != nullptr && list.rowsFilled > 0) {
        first = std::clamp(table->GetTopIndex(), 0, list.rowsFilled - 1);
        last = std::min(first + std::max(table->VisibleRows(), 1) - 1, list.rowsFilled - 1);
    }
    (void)list.UpdateVisibleRows(first, last, *m, DecoderIdle(), [this](int index) { DrawRow(index); });
    if (m->thumbnailSlots != nullptr)
        for (const SaveListEntry& e : list.entries)
            if (m->thumbnailSlots[e.slot].state == ThumbnailSlot::Requested) UploadSlotThumbnail(e.slot);
    PlaceRowImages();
}

// Leaving -----------------------------------------------------------------------------------

void MenuSaveLoadWindow::FinishClose(bool destroy) {
    if (leaving != 0) return;
    leaving = 1;
    // Left while its own operation ran: failures are the reporter's again.
    if (state == Result || (state == Delete && subStep == 5)) SetSaveLoadErrorReporting(true);
    if (g_menuSaveLoadManager != nullptr && g_menuSaveLoadManager->decoder != nullptr)
        g_menuSaveLoadManager->decoder->StopRequests();
    if (reopenedSystemButton != 0) {
        MenuSystemButton::Close(this, destroy);
    } else if (MenuSystemButton* button = MenuSystemButton::Get();
               button != nullptr && button->mode != savedButtonMode) {
        MenuSystemButton::SetMode(savedButtonMode);
    }
}

void MenuSaveLoadWindow::Hide() {
    FinishClose(false);
    subStep = 0;
    state = Closing;
    if (blocking != 0) SetBlockBit(true);
    if (thumbnail != nullptr) SetSaveLoadWindowCloseFlag(thumbnail);
    listReady = 0;
}

void MenuSaveLoadWindow::CloseAndDestroy() {
    FinishClose(true);
    MenuBlockFlags[BlockWord] = savedBlockWord;
    if (background != nullptr) MenuWindow::Destroy(background);
    background = nullptr;
    if (contextMenu != nullptr) MenuWindow::Destroy(contextMenu);
    contextMenu = nullptr;
    state = Closed;
    list.entries.clear();
    listReady = 0;
    RestoreRequestFlags();
    MenuWindow::Destroy(this);
}

void CloseSaveLoadWindow(MenuSaveLoadWindow* w) {
    if (w != nullptr) w->Hide();
}

void DestroySaveLoadWindow(MenuSaveLoadWindow* w) {
    if (w != nullptr) w->CloseAndDestroy();
}

// The greeting after a load --------------------------------------------------------------------

std::span<const VoiceGroupEntry> SoundVoiceGroups() {
    static std::vector<VoiceGroupEntry> groups;
    static const u8* source = nullptr;
    constexpr u32 RowSize = 8;
    i32 count = 0;
    const u8* entries = Framework::CommonParamRows(1, RowSize, &count);
    if (entries != source) {
        source = entries;
        groups.clear();
        for (const u8* at = entries; count > 0; --count, at += RowSize)
            groups.push_back(
                VoiceGroupEntry{at[0], at[1], at[2], at[3], ks::util::loadLE16(at + 4), ks::util::loadLE16(at + 6)});
    }
    return groups;
}

int PlayVoiceAfterLoad(std::span<const VoiceGroupEntry> table, SystemSaveData& s, u32 randomState,
                       void (*play)(int group)) {
    int candidates[VoiceCandidateCapacity];
    int count = 0, available = 0, prefer = -1, fallback = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        const VoiceGroupEntry& e = table[i];
        if (prefer < 0 && e.prefer != 0) prefer = int(i);
        if (fallback < 0 && e.fallback != 0) fallback = int(i);
        if (!s.SystemFlag(e.availableFlag)) continue;
        ++available;
        // Candidates past the list's room are not drawn from.
        if (!s.SystemFlag(e.heardFlag) && count < VoiceCandidateCapacity) candidates[count++] = int(i);
    }
    int taken = -1;
    if (count > 0) {
        if (count == available && prefer > 0)
            taken = prefer;
        else
            taken = candidates[int(((randomState * 214013u + 2531011u) >> 16 & 0x7FFF) % u32(count))];
    } else {
        if (available > 0)
            for (const VoiceGroupEntry& e : table)
                s.SetSystemFlag(e.heardFlag, false);
        if (fallback > 0) taken = fallback;
    }
    if (taken < 0) return -1;
    if (play != nullptr) play(table[size_t(taken)].group);
    s.SetSystemFlag(table[size_t(taken)].heardFlag, true);
    return taken;
}

} // namespace Kivo::Application::MenuSaveLoad
