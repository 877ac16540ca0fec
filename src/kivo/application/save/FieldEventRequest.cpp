#include "kivo/application/save/FieldEventRequest.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleUnitList.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventRingHold.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/EntryMessage.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

FieldEventRequest g_fieldEventRequest;
FieldEventBytes g_fieldEventBytes;

namespace {

constexpr int FadeChannel = 2;
constexpr u32 FieldInputWord = 15, FieldInputBit = 1u << 1;
constexpr u16 FieldModeFlag = 1u << 2;
constexpr u16 FieldGameMode = 2, MenuGameMode = 3;
constexpr u32 FadePriority = 128, FadeFrames = 12;
constexpr u32 Clear = 0x00000000u, Black = 0xFF000000u;
constexpr u32 SaveMusicFadeMs = 1000;
constexpr i32 ConfirmAnswered = 9;
constexpr i32 PresentationListMode = 5, ArmyListMode = 0;

void RequestFade(u32 colour) {
    Kivo::Graphics::SetScreenFade(FadeChannel, {colour, FadeFrames, FadePriority});
}

bool FadeSettled() {
    return Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1;
}

void EndPending() {
    for (u8& b : g_fieldEventBytes.requestPending) {
        b = static_cast<u8>(b & ~1u);
    }
}

// The menu kinds hand the frame over to the menu game mode and take the field's input away.
void EnterMenuMode() {
    MenuBlockFlags[FieldInputWord] &= ~FieldInputBit;
    g_gameModeState.modeFlags = static_cast<u16>(g_gameModeState.modeFlags | FieldModeFlag);
    g_gameModeState.pendingMode = MenuGameMode;
}

// A joining or leaving unit is shown alone: the marker list holds only the request's unit, its
// graphics are made resident and the shared list is rebuilt in the presentation mode. The
// event's hold on the ring goes with the event mode the unit came in.
void PresentUnit(FieldEventRequest& r) {
    g_eventRingHoldA = 0;
    UnitMarkerList& list = g_unitMarkerList;
    for (UnitMarkerEntry& e : list.entries)
        e = UnitMarkerEntry{};
    list.entries[0].param = &r.unit;
    list.count = 1;
    list.chosen = &list.entries[0];
    CalcUnitGraphicId(r.unit);
    ReadResource(g_army, r.unit);
    g_battleMenuGlobals.listMode = PresentationListMode;
    RebuildUnitList();
    nn::diag::LogVerbose(0, "kivo: field event: unit %u is presented (kind %u)", unsigned(r.unit.unitId),
                         unsigned(r.kind));
}

// After the presentation, in event mode, the unit's story flag is set and its flag-script entry
// runs.
void FinishPresentation(const FieldEventRequest& r) {
    if (g_eventRingHoldA == 0) return;
    MarkUnitClassJoined(r.unit);
    FlagScriptContext* c = g_flagScriptSystem.currentKeyed;
    if (r.scriptEntry != 0 && c != nullptr && c->Bound()) (void)FlagScriptRunEntry(*c, r.scriptEntry);
}

void LeaveMenuMode() {
    g_gameModeState.pendingMode = FieldGameMode;
    RequestFade(Clear);
}

// The location's music goes on when the save menu opens (an id the table lacks plays nothing).
void PlayLocationMusic(const FieldEventRequest& r, u16 location) {
    if (r.locations == nullptr) {
        return;
    }
    for (u32 i = 0; i < r.locationCount; ++i) {
        const u8* rec = r.locations + static_cast<std::size_t>(i) * FieldLocationRecordSize;
        u16 id = 0;
        std::memcpy(&id, rec, sizeof id);
        if (id != location) {
            continue;
        }
        if (rec[2] != 0) {
            Kivo::Framework::PlayStreamSound(0, rec[2], 0, false);
        }
        return;
    }
}

bool OpenSaveMenu(const FieldEventRequest& r) {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) {
        return false;
    }
    m->thumbnailsLoaded = false;
    return m->Open(MenuSaveLoadManager::OpenSave, false, r.saveArgument);
}

} // namespace

bool ShowFieldEventMessage(int which) {
    if (which == 0 && g_fieldEventRequest.busy) {
        return true;
    }
    if (!ShowEntryMessage(g_fieldEventRequest.messages, which)) {
        return false;
    }
    if (which == 0) {
        g_fieldEventRequest.busy = true;
    }
    return true;
}

bool FinishFieldEventMessage(int which) {
    if (!PollEntryMessage(g_fieldEventRequest.messages, which)) {
        return false;
    }
    if (which == 0) {
        g_fieldEventRequest.busy = false;
    }
    return true;
}

int FieldEventRequest::Update() {
    switch (state) {
    case FieldEventStart:
        if (FadeSettled()) StepStart();
        return 0;
    case FieldEventMessage:
        StepMessage();
        return 0;
    case FieldEventMenu:
        StepMenu();
        return 0;
    case FieldEventEnding:
        if (FadeSettled()) StepEnding();
        return 0;
    case FieldEventDone:
        return 1;
    default:
        return 0;
    }
}

// Once the fade has settled: the kind's menu, message or notice opens.
void FieldEventRequest::StepStart() {
    switch (kind) {
    case FieldEventUnitJoins:
    case FieldEventUnitLeaves:
        PresentUnit(*this);
        EnterMenuMode();
        state = FieldEventMenu;
        break;
    case FieldEventOrganize:
        g_battleMenuGlobals.listMode = ArmyListMode;
        RebuildUnitList();
        EnterMenuMode();
        state = FieldEventMenu;
        break;
    case FieldEventSaveMenu:
        if (ShowFieldEventMessage(0)) {
            state = FieldEventMessage;
            break;
        }
        PlayLocationMusic(*this, StoryField::Word(StoryField::LocationCode));
        if (!OpenSaveMenu(*this)) {
            // Nothing to save into: the request ends as if the menu had closed.
            nn::diag::LogVerbose(0, "kivo: field event: no save menu opens");
            state = FieldEventEnding;
            break;
        }
        nn::diag::LogVerbose(1, "kivo: field event: the save menu opens (argument %d)", int(saveArgument));
        state = FieldEventMenu;
        break;
    case FieldEventNameInput: {
        MenuNameInput::OpenParam p;
        p.mode = 10;
        (void)MenuNameInput::Open(&p);
        EnterMenuMode();
        state = FieldEventMenu;
        break;
    }
    case FieldEventNotice:
        if (ShowFieldEventMessage(0)) {
            state = FieldEventMessage;
            break;
        }
        RequestFade(Clear);
        state = FieldEventEnding;
        break;
    case FieldEventQuestion:
        // Without a message before it the question has nothing to ask: it waits.
        if (ShowFieldEventMessage(0)) {
            state = FieldEventMessage;
        }
        break;
    default:
        break;
    }
}

// The message before the event: a question's answer is kept; the save menu comes after it.
void FieldEventRequest::StepMessage() {
    if (kind == FieldEventQuestion && GetConfirmWindowState() == ConfirmAnswered) {
        g_fieldEventBytes.answer = GetConfirmWindowCursor() == 0 ? 1 : 0;
    }
    if (!FinishFieldEventMessage(0)) {
        return;
    }
    if (kind == FieldEventSaveMenu) {
        state = FieldEventStart;
        if (IsFadeFinished(1, 255) == 0) {
            RequestFade(Black);
        }
    } else if (kind == FieldEventQuestion || kind == FieldEventNotice) {
        state = FieldEventEnding;
    }
}

// While the kind's menu is open: its end leads to the ending.
void FieldEventRequest::StepMenu() {
    switch (kind) {
    case FieldEventUnitJoins:
    case FieldEventUnitLeaves:
        FinishPresentation(*this);
        LeaveMenuMode();
        state = FieldEventEnding;
        break;
    case FieldEventOrganize:
        LeaveMenuMode();
        state = FieldEventEnding;
        break;
    case FieldEventSaveMenu: {
        MenuSaveLoadManager* m = g_menuSaveLoadManager;
        const int r = m != nullptr ? m->Poll() : 0;
        if (r == 2 || r == 3) {
            nn::diag::LogVerbose(1, "kivo: field event: the save menu ends with %d", r);
            m->Close(false);
            Kivo::Framework::StopStream(0, SaveMusicFadeMs);
        } else if (r == 0) {
            state = FieldEventEnding;
        }
        break;
    }
    case FieldEventNameInput:
        if (!MenuNameInput::IsDone() && !MenuNameInput::IsCancelled()) {
            break;
        }
        LeaveMenuMode();
        state = FieldEventEnding;
        break;
    default:
        break;
    }
}

// Once the fade has settled: the request ends (a menu kind once the field's mode runs again).
void FieldEventRequest::StepEnding() {
    switch (kind) {
    case FieldEventSaveMenu:
        g_fieldEventBytes.saveDone = 1;
        EndPending();
        state = FieldEventDone;
        break;
    case FieldEventNotice:
    case FieldEventQuestion:
        EndPending();
        state = FieldEventDone;
        break;
    case FieldEventUnitJoins:
    case FieldEventUnitLeaves:
    case FieldEventOrganize:
    case FieldEventNameInput:
        // The field takes its input back only once its own game mode runs again.
        if (g_gameModeState.gameMode != static_cast<i16>(FieldGameMode)) {
            break;
        }
        MenuBlockFlags[FieldInputWord] |= FieldInputBit;
        EndPending();
        g_gameModeState.modeFlags = static_cast<u16>(g_gameModeState.modeFlags & ~FieldModeFlag);
        state = FieldEventDone;
        break;
    default:
        break;
    }
    if (state == FieldEventDone) {
        nn::diag::LogVerbose(1, "kivo: field event: kind %u is over", unsigned(kind));
    }
}

void FieldEventRequest::Reset() {
    locations = nullptr;
    locationCount = 0;
    state = FieldEventIdle;
    kind = 0;
    scriptEntry = 0;
    saveArgument = 0;
    value = 0;
    busy = false;
    messages = EntryMessageRecord{};
    InitUnitParam(unit);
}

void FieldEventRequest::RemovePendingUnit(const FieldPendingUnit* entry) {
    const int n = pendingCount < FieldPendingUnitCapacity ? pendingCount : FieldPendingUnitCapacity;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (&pending[i] == entry) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        return;
    }
    for (int i = at; i + 1 < n; ++i) {
        pending[i] = pending[i + 1];
    }
    pending[n - 1] = FieldPendingUnit{};
    --pendingCount;
}

} // namespace Kivo::Application
