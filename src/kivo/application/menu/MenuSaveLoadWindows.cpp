#include "kivo/application/menu/MenuSaveLoadWindows.h"

#include <cinttypes>
#include <cstdio>

#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadProgressIcon.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FormatText.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/io/SaveIoManager.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::SaveLoadManager;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;

namespace {
char g_errorText[4096];
} // namespace

namespace SaveLoadSteps {

SaveLoadManager* Request() {
    return Framework::g_saveLoadManager;
}

bool HasOperation() {
    return Request() != nullptr && Request()->Current() != nullptr;
}

bool OperationOver() {
    return !HasOperation() || SaveLoadManager::HasError(Request());
}

void ClearOperation() {
    if (Request() != nullptr) Request()->ClearOperation();
}

bool ListingBusy() {
    Ov::IO::SaveIoManager* io = Request() != nullptr ? Request()->GetSaveIo() : nullptr;
    return io != nullptr && io->IsQueueBusy(1);
}

void OpenNotice(const char* text) {
    ConfirmParam p;
    p.message = text != nullptr ? text : "";
    p.countDown = 60;
    OpenConfirmWindow(&p);
}

void OpenQuestion(int textId) {
    OpenConfirmWindowDefault(textId, 60);
}

void OpenCancellableQuestion(int textId) {
    // No count-down: with it the dialog's choice would be cancelled before the player saw it.
    ConfirmParam p;
    OpenConfirmMessage(textId, nullptr, nullptr, nullptr, &p);
}

bool NoticeClosed() {
    const i32 s = GetConfirmWindowState();
    if (s == MenuConfirmWindow::Finished) CloseConfirmWindow();
    return s == MenuConfirmWindow::Closed;
}

} // namespace SaveLoadSteps

using namespace SaveLoadSteps;

namespace {

template <class W> W* CreateWindow(u64 param1) {
    W* w = Framework::NewMenuWindow<W>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg create;
    create.head = Msg::Create;
    create.param1 = param1;
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, w, nullptr);
    return w;
}

// After the listed saves' flags are merged, the option page's last rows and the name change
// start hidden again; kept apart so that the rule can change in one place.
void ClearFlagsAfterMerge(SystemSaveData& s) {
    s.SetSystemFlag(102, false);
    s.SetSystemFlag(101, false);
}

// What the listed saves carry goes into the system save before it is written: their flags,
// and the profile's leading value when theirs is larger.
void MergeListedSlotInfo(SystemSaveData& s, const SaveSlotInfo& listed) {
    for (u32 i = 0; i < sizeof s.systemFlags; ++i)
        s.systemFlags[i] = u8(s.systemFlags[i] | listed.flags[i]);
    if (ks::util::loadLE16(s.profile) < listed.leadingValue) ks::util::storeLE16(s.profile, listed.leadingValue);
    ClearFlagsAfterMerge(s);
}

void DestroyWindow(MenuWindow*& w) {
    if (w != nullptr) MenuWindow::Destroy(w);
    w = nullptr;
}

} // namespace

// Error notice -----------------------------------------------------------------

void SetSaveLoadErrorReporting(bool on) {
    if (g_menuSaveLoadErrorManager != nullptr) g_menuSaveLoadErrorManager->enabled = on ? 1 : 0;
}

bool SaveLoadErrorReporting() {
    return g_menuSaveLoadErrorManager == nullptr || g_menuSaveLoadErrorManager->enabled != 0;
}

const char* GetSaveLoadErrorText(i32 code, u64 value, i32 textVariant, bool retryForm) {
    if (code < 2) return nullptr;
    if (code == 3 && !retryForm) return GetMenuTextEntry(1086);
    char detail[24];
    std::snprintf(detail, sizeof detail, "%" PRIu64, value);
    const int text = retryForm ? (textVariant != 0 ? 1097 : 1098) : (textVariant != 0 ? 1099 : 1100);
    Platform::FormatText(g_errorText, sizeof g_errorText, GetMenuTextEntry(text), static_cast<const char*>(detail));
    return g_errorText;
}

void SaveLoadErrorDisplay::Set(i32 c, u64 v, i32 variant, u8 version) {
    code = c;
    value = v;
    textVariant = variant;
    versionError = version;
    phase = Open;
}

void SaveLoadErrorDisplay::Update() {
    switch (phase) {
    case Open: {
        const char* text =
            versionError != 0 ? GetMenuTextEntry(1087) : GetSaveLoadErrorText(code, value, textVariant, false);
        OpenNotice(text);
        nn::diag::LogVerbose(1, "save/load window: error %d: \"%s\"", code, text != nullptr ? text : "");
        phase = Waiting;
        return;
    }
    case Waiting:
        if (NoticeClosed()) phase = Shown;
        return;
    default:
        return;
    }
}

void SaveLoadErrorDisplay::UpdateWithRetry() {
    switch (phase) {
    case Open:
        OpenNotice(GetSaveLoadErrorText(code, value, textVariant, true));
        phase = Waiting;
        return;
    case Waiting:
        if (NoticeClosed()) phase = Shown;
        return;
    case Shown:
        OpenQuestion(2081);
        phase = Asking;
        return;
    case Asking: {
        const i32 s = GetConfirmWindowState();
        if (s == MenuConfirmWindow::Finished) {
            versionError = GetConfirmWindowCursor() != 0 ? 1 : 0;
            CloseConfirmWindow();
        } else if (s == MenuConfirmWindow::Closed) {
            phase = Answered;
        }
        return;
    }
    default:
        return;
    }
}

// Step windows -------------------------------------------------------------------

u64 SaveLoadStepWindow::Procedure(const WindowMsg& msg) {
    if (msg.id == Msg::OpenStarted) state = 1;
    if (msg.id == Msg::Update) Step();
    return 0;
}

// System load ------------------------------------------------------------------

void SystemLoadWindow::ErrorBranch() {
    if (code == i32(Ov::IO::SaveIoError::NotFound)) {
        // No system save yet: a fresh one is written and the title starts for the first time.
        finished = 1;
        state = 6;
        if (g_menuSaveLoadSystemManager != nullptr) g_menuSaveLoadSystemManager->OpenSave();
        g_firstStartRequested = 1;
        return;
    }
    error.Set(code, value, 1, 0);
    state = 4;
}

void SystemLoadWindow::Step() {
    switch (state) {
    case 1:
        if (HasOperation() && !SaveLoadManager::HasError(Request())) return;
        ClearOperation();
        (void)SaveLoad::loadSystemData(&noticeRequested);
        state = 2;
        return;
    case 2:
        if (!OperationOver()) return;
        code = i32(Request()->resultCode);
        value = Request()->resultDetail;
        if (code != 0) {
            ClearOperation();
            if (!noticeRequested) return ErrorBranch();
        } else {
            SaveLoad::ApplySystemImage(true);
            if (!noticeRequested) {
                finished = 1;
                state = 6;
                return;
            }
        }
        OpenNotice(GetMenuTextEntry(1101));
        state = 3;
        return;
    case 3:
        if (!NoticeClosed()) return;
        if (code != 0) return ErrorBranch();
        finished = 1;
        state = 6;
        return;
    case 4:
        error.Update();
        if (error.phase != SaveLoadErrorDisplay::Shown) return;
        nn::diag::LogVerbose(1, "system data: the system save could not be read (code %d); asking to create it", code);
        OpenQuestion(2080);
        state = 5;
        return;
    case 5: {
        const i32 s = GetConfirmWindowState();
        if (s == MenuConfirmWindow::Finished) {
            retryAnswer = GetConfirmWindowCursor();
            CloseConfirmWindow();
        } else if (s == MenuConfirmWindow::Closed) {
            if (retryAnswer == 0) {
                nn::diag::LogVerbose(1, "system data: a new system save is written");
                finished = 1;
                state = 6;
                if (g_menuSaveLoadSystemManager != nullptr) g_menuSaveLoadSystemManager->OpenSave();
            } else {
                (void)SaveLoad::loadSystemData(&noticeRequested);
                state = 2;
            }
        }
        return;
    }
    default:
        return;
    }
}

// System save ------------------------------------------------------------------

void SystemSaveWindow::Step() {
    switch (state) {
    case 1: {
        if (ListingBusy()) return;
        MenuSaveLoadManager* m = g_menuSaveLoadManager;
        SystemSaveData* s = g_systemSaveData;
        bool listed = false;
        if (m != nullptr)
            for (int slot = 0; slot < int(SaveSlotTable::SlotCount) && !listed; ++slot) {
                const SaveSlotEntry& e = *m->Slot(slot);
                listed = e.state.load(std::memory_order_acquire) != SaveSlotEntry::Unseen &&
                         (slot == 0 || slot == SaveLoad::SuspendSlot || e.summary[30] == 0);
            }
        if (listed && s != nullptr) MergeListedSlotInfo(*s, m->CurrentSlotInfo());
        (void)SaveLoad::saveSystemData(true);
        MenuSaveLoad::MenuSaveLoadProgressIcon::Show();
        state = 2;
        return;
    }
    case 2:
        if (!OperationOver()) return;
        if (SaveLoadManager::HasError(Request())) {
            code = i32(Request()->resultCode);
            value = Request()->resultDetail;
            ClearOperation();
            state = 3;
            return;
        }
        finished = 1;
        state = 5;
        return;
    case 3:
        error.Set(code, value, 1);
        state = 4;
        return;
    case 4:
        error.UpdateWithRetry();
        if (error.phase != SaveLoadErrorDisplay::Answered) return;
        if (error.versionError != 0) {
            finished = 1;
            state = 5;
            return;
        }
        (void)SaveLoad::saveSystemData(false);
        MenuSaveLoad::MenuSaveLoadProgressIcon::Show();
        state = 2;
        return;
    default:
        return;
    }
}

// Continue ---------------------------------------------------------------------

int NewestSavedSlot() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) return -1;
    int best = -1;
    u64 bestTime = 0;
    for (int slot = 0; slot < int(SaveSlotTable::SlotCount); ++slot) {
        const SaveSlotEntry& e = *m->Slot(slot);
        // A slot whose header was refused shows as damaged data and is never loaded.
        if (e.state.load(std::memory_order_acquire) != SaveSlotEntry::HasData || MenuSaveLoad::IsClearedOrEmpty(e))
            continue;
        const u64 t = ks::util::loadLE64(e.summary + 8);
        if (best < 0 || t > bestTime) {
            best = slot;
            bestTime = t;
        }
    }
    return best;
}

u64 ContinueWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        suspendMode = msg.param1 != 0 ? 1 : 0;
        break;
    case Msg::OpenStarted:
        state = 1;
        break;
    case Msg::CloseStarted:
        // The notice's flag bit goes out with the next system save.
        if (noticeShown != 0 && g_systemSaveData != nullptr) g_systemSaveData->dirty = 1;
        break;
    case Msg::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

void ContinueWindow::Step() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    switch (state) {
    case 1:
        if (!HasOperation()) state = 2;
        return;
    case 2:
        if (ListingBusy()) return;
        if (suspendMode != 0 && g_systemSaveData != nullptr && !g_systemSaveData->SystemFlag(0)) {
            g_systemSaveData->SetSystemFlag(0, true);
            noticeShown = 1;
            OpenNotice(GetMenuTextEntry(1105));
            state = 3;
            return;
        }
        state = 4;
        return;
    case 3:
        if (g_confirmWindows.main == nullptr || NoticeClosed()) state = 4;
        return;
    case 4: {
        int chosen = -1;
        if (suspendMode != 0) {
            const SaveSlotEntry* e = m != nullptr ? m->Slot(SaveLoad::SuspendSlot) : nullptr;
            if (e != nullptr && e->state.load(std::memory_order_acquire) != SaveSlotEntry::Unseen)
                chosen = SaveLoad::SuspendSlot;
        } else {
            chosen = NewestSavedSlot();
        }
        if (chosen < 0) {
            state = Done;
            return;
        }
        slot = chosen;
        SetSaveLoadErrorReporting(false);
        if (!SaveLoad::loadGameData(slot)) {
            SetSaveLoadErrorReporting(true);
            state = Done;
            return;
        }
        state = 5;
        return;
    }
    case 5: {
        if (!OperationOver()) return;
        SetSaveLoadErrorReporting(true);
        SaveLoadManager* r = Request();
        const i32 code = i32(r->resultCode);
        const SaveSlotEntry* e = m != nullptr ? m->Slot(slot) : nullptr;
        const bool newer = code == 0 && e != nullptr && e->FormatVersion() > NewestLoadableVersion;
        if (!newer && !SaveLoadManager::HasError(r)) {
            loaded = 1;
            state = 7;
            ClearOperation();
            return;
        }
        if (reportErrors == 0) {
            state = Done;
        } else {
            Framework::PlaySe(61, 0, false, 1.0f);
            error.Set(code, r->resultDetail, i32(r->resultKind), newer ? 1 : 0);
            state = 6;
        }
        // The refused or half-loaded game is not kept.
        SaveLoad::GameImage().Release();
        ClearOperation();
        return;
    }
    case 6:
        error.Update();
        if (error.phase == SaveLoadErrorDisplay::Shown) state = Done;
        return;
    case 7:
        if (slot != SaveLoad::SuspendSlot) {
            state = Done;
            return;
        }
        // A suspend save is resumed once.
        SetSaveLoadErrorReporting(false);
        state = SaveLoad::deleteSaveData(SaveLoad::SuspendSlot) ? 8 : Done;
        if (state == Done) SetSaveLoadErrorReporting(true);
        return;
    case 8:
        if (!OperationOver()) return;
        SetSaveLoadErrorReporting(true);
        ClearOperation();
        state = Done;
        return;
    default:
        return;
    }
}

// Auto-save ------------------------------------------------------------------

AutoSaveWindow::~AutoSaveWindow() {
    if (owner != nullptr && owner->window == this) owner->window = nullptr;
}

void AutoSaveWindow::Step() {
    using MenuSaveLoad::MenuSaveLoadThumbnail;
    MenuSaveLoadThumbnail* capture =
        g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->thumbnail.get() : nullptr;
    switch (state) {
    case 1:
        if (!HasOperation()) state = 2;
        break;
    case 2: {
        bool started;
        if (withGame != 0) {
            // The owner normally starts the capture; one nobody started would never be ready.
            if (capture != nullptr && capture->IsIdle()) MenuSaveLoad::StartSaveCapture(capture);
            if (capture != nullptr && MenuSaveLoad::UpdateSaveWindowResources(capture) != MenuSaveLoadThumbnail::Ready)
                break;
            started = SaveLoad::saveGameData(0, capture != nullptr ? capture->Jpeg() : nullptr,
                                             capture != nullptr ? capture->JpegSize() : 0);
            MenuSaveLoad::SetSaveLoadWindowCloseFlag(capture);
        } else {
            started = SaveLoad::saveSystemData(false);
        }
        // A save that never started has no operation for the error reporter to see.
        if (!started) {
            nn::diag::LogVerbose(0, "auto-save: the %s save could not start", withGame != 0 ? "game" : "system");
            state = Done;
            break;
        }
        if (MenuSaveLoad::MenuSaveLoadProgressIcon::Current() == nullptr)
            MenuSaveLoad::MenuSaveLoadProgressIcon::Show();
        state = 3;
        break;
    }
    case 3:
        if (withGame != 0 && capture != nullptr &&
            MenuSaveLoad::UpdateSaveWindowResources(capture) != MenuSaveLoadThumbnail::Idle)
            break;
        state = Done;
        break;
    default:
        break;
    }
}

// Suspend save ------------------------------------------------------------------

namespace {

constexpr int SuspendBlockWord = 15;

// The music object's stop of the battle's stream is not built: the stream counts as stopped
// once the window's own wait has run out.
bool IsStream0Stopped(const SuspendSaveWindow& w) {
    return w.exitWait <= 0;
}

} // namespace

SuspendSaveWindow::~SuspendSaveWindow() {
    MenuBlockFlags[SuspendBlockWord] = savedBlockWord | (returnToTitle != 0 ? 0x10u : 0u);
    if (owner != nullptr && owner->window == this) owner->window = nullptr;
}

u64 SuspendSaveWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        savedBlockWord = MenuBlockFlags[SuspendBlockWord];
        MenuBlockFlags[SuspendBlockWord] |= 0x8u;
        mapMode = msg.param1 != 0 ? 1 : 0;
        break;
    case Msg::OpenStarted:
        state = 1;
        break;
    case Msg::Update:
        MenuBlockFlags[SuspendBlockWord] |= 0x8u;
        Step();
        break;
    default:
        break;
    }
    return 0;
}

void SuspendSaveWindow::StartExit() {
    Kivo::Graphics::SetScreenFade(2, {0xFF000000u, 12, Kivo::Graphics::ScreenFadeDefaultPriority});
    if (mapMode != 0) return;
    // Leaving the battle: its music fades over the wait the title waits for.
    g_eventProgress.LeaveForSuspend();
    nn::diag::LogVerbose(1, "suspend save: the battle's music fades out before the title");
    exitWait = ExitWaitFrames;
    returnToTitle = 1;
}

void SuspendSaveWindow::Step() {
    using MenuSaveLoad::MenuSaveLoadThumbnail;
    MenuSaveLoadThumbnail* capture =
        g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->thumbnail.get() : nullptr;
    switch (state) {
    case 1:
        if (!HasOperation()) state = 2;
        return;
    case 2:
        OpenCancellableQuestion(mapMode != 0 ? 2029 : 2026);
        state = 5;
        return;
    case 5: {
        const i32 s = GetConfirmWindowState();
        if (s == MenuConfirmWindow::Finished) {
            answer = GetConfirmWindowCursor();
            if (answer == 0) {
                MenuSaveLoad::StartSaveCapture(capture);
                g_gameFlagWork.flags[332] = 0;
            }
            CloseConfirmWindow();
        } else if (s == MenuConfirmWindow::Closed) {
            if (answer == 1) {
                OpenNotice(GetMenuTextEntry(mapMode != 0 ? 2097 : 2054));
                state = 9;
            } else if (answer != 0) {
                cancelled = 1;
                state = Done;
            } else {
                state = 6;
            }
        }
        return;
    }
    case 6: {
        if (capture != nullptr && MenuSaveLoad::UpdateSaveWindowResources(capture) != MenuSaveLoadThumbnail::Ready)
            return;
        const u8* jpeg = capture != nullptr ? capture->Jpeg() : nullptr;
        const i32 size = capture != nullptr ? capture->JpegSize() : 0;
        const bool started = mapMode != 0 ? SaveLoad::saveGameData(SaveLoad::SuspendSlot, jpeg, size)
                                          : SaveLoad::saveGameDataFull(SaveLoad::SuspendSlot, jpeg, size);
        MenuSaveLoad::SetSaveLoadWindowCloseFlag(capture);
        if (!started) {
            // Nothing was written: the player is told and stays where they are.
            nn::diag::LogVerbose(0, "suspend save: the save could not start");
            SaveLoadSteps::OpenNotice(GetSaveLoadErrorText(2, 0, 0, false));
            state = 10;
            return;
        }
        MenuSaveLoad::MenuSaveLoadProgressIcon::Show();
        saved = 1;
        state = 7;
        return;
    }
    case 10:
        if (!SaveLoadSteps::NoticeClosed()) return;
        cancelled = 1;
        state = Done;
        return;
    case 7:
        if (capture != nullptr && MenuSaveLoad::UpdateSaveWindowResources(capture) != MenuSaveLoadThumbnail::Idle)
            return;
        StartExit();
        state = 8;
        return;
    case 8:
        if (Kivo::Graphics::GetScreenFadeState(2) != 1) return;
        if (released == 0) {
            MenuSystemButton::Close(nullptr, true);
            // The system menu that asked for the suspend save dimmed the screen behind it.
            MenuFilter::Pop(0);
        }
        released = 1;
        if (mapMode == 0) {
            if (exitWait > 0) --exitWait;
            if (exitWait > 0 || !IsStream0Stopped(*this)) return;
            RequestGameStateChange(9, 4);
        }
        state = Done;
        return;
    case 9: {
        const i32 s = GetConfirmWindowState();
        if (s == MenuConfirmWindow::Finished) {
            answer = GetConfirmWindowCursor();
            CloseConfirmWindow();
            if (answer == 0) StartExit();
        } else if (s == MenuConfirmWindow::Closed) {
            if (answer != 0) {
                cancelled = 1;
                state = Done;
            } else {
                state = 8;
            }
        }
        return;
    }
    default:
        return;
    }
}

void OpenSuspendSaveWindow(MenuSaveLoadSuspendManager* manager, bool mapMode) {
    if (manager == nullptr) return;
    DestroySuspendSaveWindow(manager);
    manager->window = CreateWindow<SuspendSaveWindow>(mapMode ? 1 : 0);
    if (manager->window != nullptr) manager->window->owner = manager;
}

void DestroySuspendSaveWindow(MenuSaveLoadSuspendManager* manager) {
    if (manager == nullptr || manager->window == nullptr) return;
    manager->window->owner = nullptr;
    MenuWindow* w = manager->window;
    manager->window = nullptr;
    DestroyWindow(w);
}

void OpenSuspendSaveWindow() {
    OpenSuspendSaveWindowInto(g_menuSaveLoadSuspendManager, false);
}

void OpenSuspendSaveWindowInto(MenuSaveLoadSuspendManager* holder, bool mapMode) {
    if (holder == nullptr) return;
    CloseSuspendSaveWindow(holder);
    OpenSuspendSaveWindow(holder, mapMode);
    if (holder->window == nullptr) return;
    holder->window->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    SetMenuBlockBit(2, 0);
    SetMenuBlockBit(2, 2);
}

bool IsSuspendSaveDone(const MenuSaveLoadSuspendManager* holder) {
    return holder == nullptr || holder->window == nullptr || holder->window->state == SuspendSaveWindow::Done;
}

u8 GetSuspendSaveResult(const MenuSaveLoadSuspendManager* holder) {
    return holder != nullptr && holder->window != nullptr ? holder->window->saved : 0;
}

int PollSuspendSaveWindow() {
    MenuSaveLoadSuspendManager* holder = g_menuSaveLoadSuspendManager;
    if (!IsSuspendSaveDone(holder)) return 2;
    const u8 r = GetSuspendSaveResult(holder);
    CloseSuspendSaveWindow(holder);
    return r & 1;
}

void CloseSuspendSaveWindow(MenuSaveLoadSuspendManager* holder) {
    if (holder == nullptr || holder->window == nullptr) return;
    ClearMenuBlockBit(2, 0);
    ClearMenuBlockBit(2, 2);
    DestroySuspendSaveWindow(holder);
}

void OpenAutoSaveWindow(MenuSaveLoadAutoManager* manager, bool withGame) {
    if (manager == nullptr) return;
    DestroyAutoSaveWindow(manager);
    manager->window = CreateWindow<AutoSaveWindow>(0);
    if (manager->window != nullptr) {
        manager->window->withGame = withGame ? 1 : 0;
        manager->window->owner = manager;
    }
}

void DestroyAutoSaveWindow(MenuSaveLoadAutoManager* manager) {
    if (manager == nullptr || manager->window == nullptr) return;
    // The window may go later than its manager: it forgets the manager now.
    manager->window->owner = nullptr;
    MenuWindow* w = manager->window;
    DestroyWindow(w);
    manager->window = nullptr;
}

void OpenContinueWindow(MenuSaveLoadContinueManager* manager, bool reportErrors, bool suspendMode) {
    if (manager == nullptr) return;
    DestroyContinueWindow(manager);
    ContinueWindow* w = CreateWindow<ContinueWindow>(suspendMode ? 1 : 0);
    manager->window = w;
    if (w != nullptr) w->reportErrors = reportErrors ? 1 : 0;
}

void DestroyContinueWindow(MenuSaveLoadContinueManager* manager) {
    if (manager == nullptr || manager->window == nullptr) return;
    MenuWindow* w = manager->window;
    manager->window = nullptr;
    MenuWindow::Destroy(w);
}

// The program-wide reporter -------------------------------------------------------

namespace {

// The save/load dialog's state; a dialog that is gone counts as closed.
i32 SaveLoadDialogState() {
    const MenuConfirmWindow* w = g_confirmWindows.saveLoad;
    return w != nullptr ? w->state : MenuConfirmWindow::Closed;
}

// Decided: asked to close; closed: let go of, so that the next record opens a fresh one.
bool SaveLoadDialogClosed() {
    const i32 s = SaveLoadDialogState();
    if (s == MenuConfirmWindow::Finished) CloseSaveLoadConfirmWindow();
    if (s != MenuConfirmWindow::Closed) return false;
    DestroySaveLoadConfirmWindow();
    return true;
}

} // namespace

void MenuSaveLoadErrorWindow::Run(MenuSaveLoadErrorManager* manager) {
    switch (phase) {
    case Idle:
        if (manager == nullptr || manager->pending == 0) return;
        manager->pending = 0;
        closed = false;
        phase = Notice;
        [[fallthrough]];
    case Notice: {
        const char* text = manager != nullptr ? GetSaveLoadErrorText(i32(manager->resultCode), manager->resultDetail,
                                                                     i32(manager->resultKind), true)
                                              : nullptr;
        if (manager != nullptr)
            nn::diag::LogVerbose(0, "kivo: save/load: the %s operation failed with code %u (detail %llu)",
                                 manager->resultKind == 1 ? "system data" : "game data", manager->resultCode,
                                 static_cast<unsigned long long>(manager->resultDetail));
        ConfirmParam p;
        p.message = text != nullptr ? text : "";
        p.countDown = 60;
        p.windowFlag = 1;
        OpenSaveLoadConfirmWindow(&p);
        // The notice takes the screen: every number and word over the units goes.
        HideUnitNumPopups();
        phase = NoticeShown;
        return;
    }
    case NoticeShown:
        if (SaveLoadDialogClosed()) phase = Question;
        return;
    case Question: {
        ConfirmParam q;
        q.message = GetMenuTextEntry(2081);
        q.labels[0] = GetMenuTextEntry(6000);
        q.labels[1] = GetMenuTextEntry(6002);
        q.cancelGivesMinusOne = 1;
        OpenSaveLoadConfirmWindow(&q);
        phase = Asked;
        return;
    }
    case Asked:
        if (!SaveLoadDialogClosed()) return;
        // The failure has been reported: the request record is free for the next operation.
        ClearOperation();
        if (manager != nullptr) manager->shown = 0;
        phase = Idle;
        closed = true;
        return;
    default:
        phase = Idle;
        return;
    }
}

bool MenuSaveLoadErrorWindow::IsClosed() {
    return closed;
}

// The system windows' owner ------------------------------------------------------

void MenuSaveLoadSystemManager::OpenLoad() {
    MenuWindow* load = loadWindow;
    MenuWindow* save = saveWindow;
    DestroyWindow(load);
    DestroyWindow(save);
    saveWindow = nullptr;
    loadWindow = CreateWindow<SystemLoadWindow>(0);
    SetSaveLoadErrorReporting(false);
}

void MenuSaveLoadSystemManager::OpenSave() {
    saveWindow = CreateWindow<SystemSaveWindow>(0);
    SetSaveLoadErrorReporting(false);
}

void MenuSaveLoadSystemManager::Update() {
    if (saveWindow == nullptr || loadWindow == nullptr) return;
    MenuWindow* load = loadWindow;
    loadWindow = nullptr;
    DestroyWindow(load);
}

void MenuSaveLoadSystemManager::Close() {
    MenuWindow* load = loadWindow;
    MenuWindow* save = saveWindow;
    loadWindow = saveWindow = nullptr;
    DestroyWindow(load);
    DestroyWindow(save);
    SetSaveLoadErrorReporting(true);
}

SystemWindow* MenuSaveLoadSystemManager::Current() const {
    return saveWindow != nullptr ? saveWindow : loadWindow;
}

} // namespace Kivo::Application
