#include "kivo/application/worldmap/WorldmapManager.h"

#include <cmath>
#include <cstring>

#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/draw/BattleLighting.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/MapPreview.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/FieldEventRequest.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/MenuCalendarWindow.h"
#include "kivo/application/worldmap/WorldMapPopMenu.h"
#include "kivo/application/worldmap/WorldmapMenu.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapEvents.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/application/worldmap/WorldmapSub.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/graphics/SpriteList.h"
#include "ov/graphics/CommandContext.h"
#include "nn/diag/Log.h"
#include "kivo/application/worldmap/WorldmapServices.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"

namespace Kivo::Application {

namespace WB = WorldmapBytes;

WorldmapObjectManager* g_worldmapObjectManager = nullptr;
WorldmapManager* g_worldmapManager = nullptr;

namespace {

constexpr int SceneDrawLayer = 12;
constexpr u32 OpaqueBlack = 0xFF000000u;
// The overview's tables of the system data: areas, routes, navigation.
constexpr u32 OverviewAreaWord = 4, OverviewRouteWord = 5;
// The flag-script pairs of the base points' scripts and of the overview's events.
constexpr int PointScriptPair = 1, OverviewEventPair = 2;

void EnableSceneLayer(bool on) {
    Kivo::Graphics::g_drawStages[SceneDrawLayer].enabled = on ? 1 : 0;
}

void FadeTo(int channel, u32 colour) {
    Kivo::Graphics::SetScreenFade(channel, {colour, 12, Kivo::Graphics::ScreenFadeDefaultPriority});
}

// The tier record's notice bit, and its byte that says the world map has shown the notice.
constexpr int WorldmapNoticeBit = 102;
constexpr u32 NoticeGivenByte = 404, WorldmapNoticeKind = 5;

MenuSaveLoad::MenuSaveLoadThumbnail* SaveWindowResources() {
    return g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->thumbnail.get() : nullptr;
}

// The map's scene goes behind the save windows while they are up.
void PutSceneBehindSaveWindows(bool on) {
    if (g_worldmapCursor == nullptr) return;
    MenuSaveLoad::MenuSaveLoadThumbnail* resources = SaveWindowResources();
    g_worldmapCursor->drawHold = on ? 1 : 0;
    if (resources == nullptr) return;
    if (on)
        resources->SetBackgroundDraw(DrawWorldmapSceneBehindSaveWindows);
    else
        resources->ClearBackgroundDraw();
}

// The still picture behind the menus turns slightly, zooms in and brightens towards blue.
void StartLeavePictureEffect() {
    ResetBgPictureFx();
    SetBgPictureFxAngle(0.04f);
    SetBgPictureFxColor(12.0f, 16.0f, 32.0f);
    SetBgPictureFxTargetColor(80.0f, 160.0f, 224.0f);
    SetBgPictureFxColorFrames(24, 24, 24);
    SetBgPictureFxBrightness(1, 255.0f, 255.0f, 255.0f, 255.0f);
    SetBgPictureFxZoom(8.0f);
    SetBgPictureFxShake(1, 0.0f, 0.0f, 1.0f);
    StartBgPictureFx();
    nn::diag::LogVerbose(1, "kivo: world map: the leave picture effect starts");
}

void PushSceneKind(u32 kind) {
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) data[0] = static_cast<i32>(kind);
}


} // namespace

// Records 0-3 in order, then the blend record when it runs; the last one updated is current.
// The battle view is built from the battle's record as before; the world map's record, when it
// is the current one, also builds the game camera.
void SelectActiveWorldmapRecord() {
    using Framework::g_cameraRecords;
    constexpr int BlendRecord = 4, WorldmapRecord = 2;
    i32 last = -1;
    for (int i = 0; i <= BlendRecord; ++i) {
        if (g_cameraRecords[i].active == 0) continue;
        Framework::Update(g_cameraRecords[i]);
        last = i;
    }
    Framework::g_activeCameraRecordIndex = last;
    if (last < 0) return;
    Framework::g_currentCamera = &g_cameraRecords[last];
    Framework::g_cameraZoom = g_cameraRecords[last].zoom;
    BattleCameraViewSetup();
    if (last == WorldmapRecord && g_worldmapObjectManager != nullptr && g_worldmapObjectManager->camera != nullptr)
        g_worldmapObjectManager->camera->WriteGameCamera();
}

bool AddWorldmapNotice() {
    SystemSaveData* system = g_systemSaveData;
    if (system == nullptr || !system->SystemFlag(WorldmapNoticeBit) || system->profile[NoticeGivenByte] != 0)
        return false;
    GAME_PROGRESS_RECORD& progress = GetProgressRecord();
    if (FindNotice(progress, {WorldmapNoticeKind, 0, 0}) < 0 && NoticeCount(progress) >= NoticeLimit) {
        // Kept for a later open, when the list has room.
        nn::diag::LogVerbose(0, "kivo: world map: the notice list is full; the world-map notice waits");
        return false;
    }
    (void)AddNotice(progress, WorldmapNoticeKind, 0, 0);
    system->profile[NoticeGivenByte] = 1;
    nn::diag::LogVerbose(0, "kivo: world map: the world-map notice is added");
    return true;
}

WorldmapManager* CreateWorldmapManager() {
    void* block = Framework::AllocateMenuWindow(sizeof(WorldmapManager), 8);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(WorldmapManager));
    auto* w = new (block) WorldmapManager();
    g_worldmapManager = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void RequestWorldmapCommand(u8 command) {
    if (g_worldmapManager == nullptr) return;
    g_worldmapManager->requestedCommand = command;
    g_worldmapManager->subStep = 0;
}

void WorldmapManager::SetState(u8 next) {
    state = next;
    nn::diag::LogVerbose(1, "kivo: world map: state %u", next);
}

bool WorldmapManager::IsInputTop() const {
    const Framework::MenuModalStack& m = Framework::g_menuSystem.modal;
    if (m.count > 0) return m.top == this;
    return true;
}

u64 WorldmapManager::Procedure(const Framework::WindowMsg& msg) {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        exitCode = g_gameStateSwitch.previousSceneKind == 4 ? 9 : 0;
        mapShown = 0;
        overview = 1;
        reopen = 0;
        areaCount = 0;
        pointerOverUi = 0;
        leaveEffectCounter = 0;
        inputMode = 255;
        musicState = g_worldmapKeepMusic != 0 ? 2 : 0;
        g_worldmapKeepMusic = 0;
        state = 0;
        confirmDecided = 0;
        scrollBarsShown = 0;
        // The encyclopedia's shared data, borrowed for the unlock check of state 1.
        if (HadrelReport::HRCommon* shared = HadrelReport::HRCommon::Create()) {
            shared->AssetLoad();
            shared->TextAssetLoad();
        }
        if (exitCode == 9) {
            g_eventSystemBytes.backFromEncyclopedia = 1;
            (void)ArrivalEventCheck(7);
        }
        SetState(2);
        EnableSceneLayer(false);
        Framework::MenuWindow::SetInputEnable(this, false);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        const Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(this), 0};
        sub = CreateWorldmapSub(&arg);
        requestedCommand = 0;
        nn::diag::LogVerbose(1, "kivo: world map: the manager opens (exit code %u, scene kind %u)", exitCode,
                             g_gameStateSwitch.sceneKind);
        break;
    }
    case Framework::WindowMsgId::Update:
        Step();
        break;
    case Framework::WindowMsgId::OpenStarted: {
        ClearMenuBlockBit(2, 0);
        ClearMenuBlockBit(2, 1);
        reopen = msg.param1 != 0 ? 1 : 0;
        autosaveStarted = 0;
        autosavePending = g_worldmapAutosaveOnNextOpen;
        g_worldmapAutosaveOnNextOpen = 0;
        Kivo::Graphics::SetScreenFadeAtOnce(4, OpaqueBlack);
        Kivo::Graphics::SetScreenFadeAtOnce(2, OpaqueBlack);
        inputMode = WorldmapPointerInput() ? 2 : 0;
        dragMode = 0;
        scrollMoved = 0;
        openDone = 1;
        scrollBarsShown = 0;
        std::fill(std::begin(fadeCounters), std::end(fadeCounters), u8{0});
        FundsRefresh();
        CalendarOpen();
        StatusRefresh();
        if (reopen == 0) OverviewSetup();
        if (m != nullptr && g_eventSystemBytes.overviewMovePending == 0) m->FocusCursor();
        if (g_worldmapCursor != nullptr)
            g_worldmapCursor->mode = inputMode == 2 ? WorldmapCursor::ModePointer : WorldmapCursor::ModePad;
        AddWorldmapNotice();
        currentArea = static_cast<i16>(AreaQuery());
        exitCode = 0;
        ScrollBarsOpen();
        if (currentArea < 0) {
            mapShown = 1;
            EnableSceneLayer(true);
            overview = 1;
            WB::SetByte(WB::AreaInitialised, 0);
            WB::SetByte(WB::AreaPlusOne, 0);
            g_eventSystemBytes.backFromEncyclopedia = 0;
            g_eventSystemBytes.areaMovePending = 0;
            FadeTo(4, 0);
            FadeTo(2, 0);
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
            MapMenuOpen();
            SetState(21);
            if (autosavePending != 0) {
                if (g_eventSystemBytes.overviewMovePending != 0) {
                    if (g_worldmapCursor != nullptr) g_worldmapCursor->guideLock = 1;
                } else {
                    PrepareAutosave();
                }
            }
            if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        } else {
            const u8 byte = static_cast<u8>(currentArea + 1);
            if (WB::Byte(WB::AreaPlusOne) != byte) WB::SetByte(WB::AreaInitialised, 0);
            WB::SetByte(WB::AreaPlusOne, byte);
            overview = 0;
            autosavePending = 0;
            SetState(reopen != 0 ? 9 : 7);
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        }
        break;
    }
    case Framework::WindowMsgId::CloseStarted:
        SetMenuBlockBit(4, 15);
        ClearMenuBlockBit(3, 15);
        FadeTo(4, OpaqueBlack);
        FadeTo(2, OpaqueBlack);
        CloseSideWindows();
        mapShown = 0;
        break;
    case Framework::WindowMsgId::OpenFinished:
        ClearMenuBlockBit(4, 15);
        break;
    case Framework::WindowMsgId::CloseFinished:
        closeCountdown = 4;
        SetState(16);
        break;
    case Framework::WindowMsgId::Input:
        OnInput();
        break;
    case CommandEventMsg:
        if (msg.param1 == CommandCode::Decide && guide != nullptr) {
            const int row = guide->cursorRow;
            if (row >= 0 && row < guideInfo.rowCount) {
                nn::diag::LogVerbose(1, "kivo: world map: the guide decides command %u", guideRows[row].value);
                RunCommand(guideRows[row].value);
            }
            return 2;
        }
        if (msg.param1 == CommandCode::Cancel && m != nullptr) m->SetCursorFree(true);
        break;
    default:
        break;
    }
    return 0;
}

void WorldmapManager::MusicStep() {
    switch (musicState) {
    case 0: {
        const i32 s = Framework::GetStreamState(0);
        if (s == 0 || s == 1 || s == 3) {
            Framework::PlayStreamSound(0, MusicCue, 0, true);
            nn::diag::LogVerbose(1, "kivo: world map: cue %u starts on stream slot 0", MusicCue);
            musicState = 2;
        } else if (s == 5) {
            Framework::StopStream(0, 1000);
            musicState = 1;
        } else if (s == 6) {
            musicState = 1;
        }
        break;
    }
    case 1:
        if (Framework::GetStreamState(0) == 0) {
            Framework::PlayStreamSound(0, MusicCue, 0, true);
            nn::diag::LogVerbose(1, "kivo: world map: cue %u starts on stream slot 0", MusicCue);
            musicState = 2;
        }
        break;
    default:
        break;
    }
}

bool WorldmapManager::LoadDone(WorldmapObjectManager* m) {
    if (m == nullptr) return false;
    const WorldmapObjectManager::Poll p = m->PollLoad();
    if (p == WorldmapObjectManager::Poll::Failed) {
        // The pack's log line names the file; the title follows instead of a black screen.
        exitCode = 11;
        SetState(16);
    }
    return p == WorldmapObjectManager::Poll::Done;
}

void WorldmapManager::Step() {
    randomSeed = randomSeed * 214013u + 2531011u;
    MusicStep();
    WorldmapObjectManager* m = g_worldmapObjectManager;
    switch (state) {
    case 1:
        SharedDataStep();
        break;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        LoadStep(m);
        break;
    case 21:
    case 22:
        AutosaveStep();
        break;
    case 10:
        IdleStep();
        break;
    case 12:
        if (leaveEffectCounter > 0) --leaveEffectCounter;
        if (leaveEffectCounter == 0) {
            CloseStart();
            SetState(11);
        }
        break;
    case 13:
        LeaveAreaConfirmStep();
        break;
    case 14:
        if (guide != nullptr) guide->UpdateCursorHighlight();
        SetState(10);
        break;
    case 15:
        SetState(10);
        if (guide != nullptr) guide->UpdateCursorHighlight();
        break;
    case 16:
        ClosedStep(m);
        break;
    case 17:
        if (!IsOrganizeClosed() || ShopClosedFlag == 0) break;
        nn::diag::LogVerbose(1, exitCode == 8
                                    ? "kivo: world map: the shop has closed: the map opens again"
                                    : "kivo: world map: the organize screens have closed: the map opens again");
        if (exitCode == 7) exitCode = 0;
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        Reopen();
        break;
    case 20:
        SetState(19);
        break;
    case 19:
        if (Framework::GetStreamState(0) == 0 || g_worldmapKeepMusic != 0) CloseAndDestroy();
        break;
    default:
        break;
    }
}

// States 2 and 4-9: the layout, the world pack and the objects, then an area's minimap pack.
void WorldmapManager::LoadStep(WorldmapObjectManager* m) {
    switch (state) {
    case 2:
        loadingCounter = 0;
        LayoutSetup();
        SetState(4);
        break;
    case 4:
        if (m != nullptr) {
            m->SetFromSideScene(g_gameStateSwitch.previousSceneKind == 4);
            m->LoadProcPreparePack();
        }
        SetState(5);
        break;
    case 5: {
        if (!LoadDone(m)) break;
        m->CreateObjects();
        if (m->camera != nullptr) {
            m->camera->zoomFinished = [](void* self) { static_cast<WorldmapManager*>(self)->ZoomEntrySwap(); };
            m->camera->zoomFinishedUser = this;
        }
        stateFlags &= static_cast<u8>(~0x2u);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            (void)Framework::MenuWindow::Open(root->root, this, nullptr);
        if (AreaQuery() == -1 && Kivo::Platform::g_fileSystem != nullptr)
            (void)Kivo::Platform::g_fileSystem->Prefetch(HadrelReport::HRCommon::FileId, 1);
        break;
    }
    case 6:
        currentArea = static_cast<i16>(AreaQuery());
        if (WB::Byte(WB::AreaPlusOne) != static_cast<u8>(currentArea + 1)) {
            WB::SetByte(WB::AreaPlusOne, static_cast<u8>(currentArea + 1));
            WB::SetByte(WB::AreaInitialised, 0);
        }
        if (g_worldmapCursor != nullptr && g_worldmapCursor->mode == WorldmapCursor::ModePad)
            g_worldmapCursor->alphaStep = -1.0f / 12.0f;
        FadeTo(4, OpaqueBlack);
        SetState(7);
        break;
    case 7:
        if (Kivo::Graphics::GetScreenFadeState(4) != 1) break;
        EnableSceneLayer(false);
        if (m != nullptr) m->LoadProcPrepareMinimap(currentArea + 1, AreaVariant(currentArea));
        SetState(8);
        break;
    case 8: {
        if (!LoadDone(m)) break;
        SetState(9);
        break;
    }
    case 9:
        EnableSceneLayer(true);
        overview = 0;
        FadeTo(4, 0);
        FadeTo(2, 0);
        if (reopen == 0) {
            AreaSetup();
            ScrollBarsSetup();
        }
        mapShown = 1;
        openDone = 1;
        MapMenuOpen();
        if (g_worldmapCursor != nullptr && g_worldmapCursor->mode == WorldmapCursor::ModePad)
            g_worldmapCursor->alphaStep = 1.0f / 12.0f;
        SetState(21);
        break;
    default:
        break;
    }
}

// State 1: the shared encyclopedia data and the equipment notices before the map takes input.
void WorldmapManager::SharedDataStep() {
    HadrelReport::HRCommon* shared = HadrelReport::HRCommon::Get();
    if (shared == nullptr || shared->LoadedCount() == 2) {
        const EquipCheckResult equip = RunEquipmentNotices(g_army, GetProgressRecord(), g_systemSaveData, true);
        if (equip.checked)
            nn::diag::LogVerbose(1, "kivo: world map: the carried items are checked (%s%s)",
                                 equip.any ? "some were without a stock copy" : "all backed",
                                 equip.unbacked ? ", some still are" : "");
        if (shared != nullptr) {
            // The unlock check: the characters met raise their notice bits.
            shared->BuildCharacterList();
            nn::diag::LogVerbose(1, "kivo: world map: the shared encyclopedia data is in; %d characters met",
                                 shared->characters.count);
        }
        SetState(10);
    } else {
        loadingCounter = static_cast<u8>((loadingCounter + 1) % 120);
    }
}

// State 10: the map takes input; the command asked for decides where it goes next.
void WorldmapManager::IdleStep() {
    exitCode = requestedCommand;
    ScrollSync();
    switch (exitCode) {
    case 1: {
        const auto open = [](const Framework::MenuWindow* w) {
            return w != nullptr && (w->flags & Framework::MenuWindowFlags::Open) != 0;
        };
        const bool busy = open(g_worldMapSystemMenu) || open(g_worldMapPointMenu) ||
                          (guide != nullptr && (guide->flags & Framework::MenuWindowFlags::HasFocus) != 0);
        // A menu over the map has just gone: the point under the cursor gets its help back.
        if (!busy && busyLastFrame != 0) ShowCursorLocationHelp();
        busyLastFrame = busy ? 1 : 0;
        GuideAndCameraKeys();
        break;
    }
    case 6:
    case 8:
    case 9:
        HideScrollBars();
        SetState(11);
        CloseStart();
        break;
    case 3:
    case 10:
        // The stage or an event: the map leaves through the leave effect's wait.
        SetMenuBlockBit(4, 15);
        if (exitCode == 10) g_worldmapLeaveToEvent = 1;
        if (exitCode == 3) StopMapPreview(0);
        CloseSideWindows();
        HideScrollBars();
        StartLeavePictureEffect();
        leaveEffectCounter = 32;
        Framework::PlaySe(31, 0, true, 1.0f);
        SetState(12);
        break;
    case 4:
        StopMapPreview(0);
        CloseStart();
        break;
    case 5:
        exitCode = 0;
        reopen = 0;
        if (overview != 0) {
            if (g_worldmapMenu != nullptr) Framework::MenuWindow::StartClose(g_worldmapMenu);
            CloseGuidePanel(false);
        } else if (g_minimapMenu != nullptr) {
            Framework::MenuWindow::StartClose(g_minimapMenu);
        }
        SetState(6);
        break;
    case 15:
        LeaveForOverview();
        confirmDecided = 0;
        exitCode = 12;
        CloseStart();
        break;
    case 16:
        ItemMenuStep();
        break;
    case 17:
        SuspendSaveStep();
        break;
    case 19:
    case 20:
        SaveLoadStep(exitCode == 19);
        break;
    case 18:
        if (subStep == 0) {
            flags &= ~Framework::MenuWindowFlags::AcceptsInput;
            subStep = 1;
        }
        break;
    case 11:
        // To the title: the story stage's console activity ends first.
        EndCurrentActivity();
        // The launch query tells the platform the game has taken up the activity change.
        (void)GetLaunchActivityIndex();
        CloseStart();
        break;
    case 2:
    case 7:
    case 12:
    case 13:
    case 14:
        CloseStart();
        break;
    default:
        break;
    }
}

// State 16: the map is closed; the organize screens, the shop or the next scene follow.
void WorldmapManager::ClosedStep(WorldmapObjectManager* m) {
    EnableSceneLayer(false);
    if (closeCountdown > 0) --closeCountdown;
    // The stage's way out waits for the preview's stop that codes 3 and 4 asked for.
    if (exitCode == 3 || exitCode == 4) {
        const bool pending = g_mapPreview.stopPending != 0;
        if (!MapPreviewStopFinished()) return;
        if (pending) nn::diag::LogVerbose(0, "kivo: world map: the map preview's stop is over");
    }
    if (closeCountdown != 0) return;
    if (exitCode == 6 || exitCode == 7) {
        // The organize screens over the army; state 17 opens the map again once they close.
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 0;
        if (Framework::g_menuCursor != nullptr) Framework::MenuWindow::SetEnable(Framework::g_menuCursor, false);
        Kivo::Graphics::SetScreenFadeAtOnce(2, 0);
        SetState(17);
        if (OpenOrganizeList(0) == nullptr) nn::diag::LogVerbose(0, "kivo: world map: the organize screens did not open");
        return;
    }
    if (exitCode == 8) {
        // The shop of the army's point; state 17 opens the map again once it has closed. A
        // kind the shop refuses opens the map again at once.
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 0;
        int shop = 0, value = 0;
        ShopSelection(&shop, &value);
        // The shop stands over the map: the map's closing fade is lifted as for organize.
        Kivo::Graphics::SetScreenFadeAtOnce(2, 0);
        Kivo::Graphics::SetScreenFadeAtOnce(4, 0);
        if (OpenShop(shop, value) != nullptr) {
            nn::diag::LogVerbose(1, "kivo: world map: shop %d (value %d) opens", shop, value);
            SetState(17);
            return;
        }
        nn::diag::LogVerbose(0, "kivo: world map: shop %d (value %d) did not open: the map opens again", shop, value);
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        Reopen();
        return;
    }
    if (exitCode == 12) {
        g_worldmapKeepMusic = 1;
    } else {
        Framework::StopStream(0, 500);
        g_worldmapKeepMusic = 0;
    }
    if (m != nullptr) ReleaseWorldmapObjects(*m);
    SetState(20);
}

void WorldmapManager::LeaveForOverview() {
    LeaveArea();
    g_eventSystemBytes.overviewMovePending = 1;
    g_worldmapAutosaveOnNextOpen = 1;
}

void WorldmapManager::LeaveAreaConfirmStep() {
    const i32 report = GetConfirmWindowState();
    if (report == MenuConfirmWindow::Finished) {
        leaveAreaChoice = GetConfirmWindowCursorSaved();
        CloseConfirmWindow();
        confirmDecided = 1;
        return;
    }
    if (report != MenuConfirmWindow::Closed && g_confirmWindows.main != nullptr) return;
    nn::diag::LogVerbose(0, "kivo: world map: the leave-area question ends with %d", confirmDecided != 0 ? leaveAreaChoice : -1);
    if (confirmDecided != 0 && leaveAreaChoice == 0) {
        LeaveForOverview();
        HideScrollBars();
        exitCode = 12;
        CloseStart();
        SetState(11);
        return;
    }
    if (guide != nullptr) {
        guide->UpdateCursorHighlight();
        RestoreCursor(true);
    }
    confirmDecided = 0;
    if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
    SetState(10);
}

void WorldmapManager::SaveLoadStep(bool save) {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    MenuSaveLoadManager* window = g_menuSaveLoadManager;
    switch (subStep) {
    case 0:
        WB::SetByte(WB::Autosave, 0);
        subStep = 1;
        break;
    case 1:
        if (m != nullptr) m->fade = 0.0f;
        PutSceneBehindSaveWindows(true);
        if (save && window != nullptr) {
            // A save at the map goes through the field event request: the save menu, its close
            // and the fade back are the request's.
            FieldEventRequest& r = g_fieldEventRequest;
            r.Reset();
            r.kind = FieldEventSaveMenu;
            r.state = FieldEventStart;
            for (u8& b : g_fieldEventBytes.requestPending) {
                b = static_cast<u8>(b | 1u);
            }
            nn::diag::LogVerbose(1, "kivo: world map: the save window opens");
            subStep = 5;
            break;
        }
        if (window == nullptr || !window->Open(save ? MenuSaveLoadManager::OpenSave : MenuSaveLoadManager::OpenLoad, false, 0)) {
            nn::diag::LogVerbose(0, "kivo: world map: no %s window opens", save ? "save" : "load");
            subStep = 4;
            break;
        }
        nn::diag::LogVerbose(1, "kivo: world map: the %s window opens", save ? "save" : "load");
        subStep = 2;
        break;
    case 2: {
        const int result = window != nullptr ? window->Poll() : 0;
        if (result == 1) break;
        if (m != nullptr) m->fade = 1.0f;
        PutSceneBehindSaveWindows(false);
        nn::diag::LogVerbose(0, "kivo: world map: the %s window ends with %d (%s)", save ? "save" : "load", result,
                             result == 3 ? "done" : "not done");
        if (window != nullptr) window->Close(false);
        if (result == 3 && !save) {
            FadeTo(2, OpaqueBlack);
            subStep = 3;
        } else {
            subStep = 4;
        }
        break;
    }
    case 3:
        if (Kivo::Graphics::GetScreenFadeState(2) != 1) break;
        if (window != nullptr) window->Close(true);
        // The loaded game starts with no notice of the old one on screen.
        if (MenuNoticeWindow* notices = MenuNoticeWindow::Current()) notices->ResetSlots();
        // The window's close can end before the idle state takes the request up again: the exit
        // code is the loaded game's at once, so the scene that follows is the reloaded map.
        RequestWorldmapCommand(13);
        exitCode = 13;
        CloseStart();
        flags |= Framework::MenuWindowFlags::AcceptsInput;
        break;
    case 5:
        if (g_fieldEventRequest.Update() != 1) {
            break;
        }
        if (m != nullptr) {
            m->fade = 1.0f;
        }
        PutSceneBehindSaveWindows(false);
        nn::diag::LogVerbose(1, "kivo: world map: the save window's field event is over");
        g_fieldEventRequest.Reset();
        subStep = 4;
        break;
    case 4:
        if (window != nullptr && window->Poll() != 0) break;
        RequestWorldmapCommand(1);
        if (guide != nullptr) guide->UpdateCursorHighlight();
        RestoreCursor(true);
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        flags |= Framework::MenuWindowFlags::AcceptsInput;
        break;
    default:
        break;
    }
}

void WorldmapManager::ShowCursorLocationHelp() {
    WorldmapMenu* menu = overview != 0 ? g_worldmapMenu : g_minimapMenu;
    if (menu != nullptr && g_worldmapCursor != nullptr) menu->ShowLocationHelp(g_worldmapCursor->snapTarget);
}

void WorldmapManager::Reopen() {
    stateFlags &= static_cast<u8>(~0x2u);
    const Framework::MenuWindowArg arg{0, 1, 0};
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        (void)Framework::MenuWindow::Open(root->root, this, &arg);
}

void WorldmapManager::ShopSelection(int* shop, int* value) const {
    *shop = 1;
    *value = 15;
    const int b = g_worldmapObjectManager != nullptr && g_worldmapObjectManager->army != nullptr
                      ? static_cast<int>(g_worldmapObjectManager->army->currentBasePoint)
                      : 0;
    if (b < 1) return;
    if (overview != 0) {
        const AreaEntry* a = FindAreaEntry(b);
        const int s = a != nullptr ? a->row.U8(15) : 1;
        *value = a != nullptr ? ReadGameFlag1131(g_gameFlagWork.flags.View(), s) : 15;
        *shop = s;
    } else if (const BasePointEntry* e = FindBasePointEntry(b); e != nullptr && e->variant != nullptr) {
        *shop = e->variant[6];
        *value = ReadGameFlag1131(g_gameFlagWork.flags.View(), *shop);
    }
}

void WorldmapManager::OverviewSetup() {
    areaCount = 0;
    WorldmapObjectManager* m = g_worldmapObjectManager;
    BasePointObjectLayer* points = m != nullptr ? m->CurrentBasePointLayer() : nullptr;
    const DataTable areaTable = g_systemData.Section(OverviewAreaWord);
    const FlagStore store = g_gameFlagWork.flags.View();
    const bool scripts = g_eventSystemBytes.flagScriptReady != 0;
    for (i32 i = 0; i < StoredRows(areaTable) && areaCount < MaxAreas; ++i) {
        const DataRow row = areaTable.Row(i);
        if (row.U8(2) == 0) continue;
        BasePointObject* p = points != nullptr ? points->PointAt(static_cast<u32>(i)) : nullptr;
        if (p != nullptr) p->state = 0;
        if (scripts && row.U16(10) != 0 && GetVariable(store, row.U16(10)) == 0) continue;
        areas[areaCount].row = row;
        areas[areaCount].marker = static_cast<i8>(i);
        ++areaCount;
        if (p != nullptr) p->state = GetVariable(store, row.U16(12)) == 1 ? 3 : 1;
    }
    u32 f = m != nullptr && m->army != nullptr ? m->army->currentBasePoint : 0;
    if (g_eventSystemBytes.overviewMovePending != 0) WB::SetByte(WB::CurrentMarker, WB::Byte(WB::MoveStartMarker));
    if (WB::Byte(WB::CurrentMarker) != 0)
        for (i32 a = 0; a < areaCount; ++a)
            if (areas[a].row.U8(2) == WB::Byte(WB::CurrentMarker)) f = static_cast<u32>(areas[a].marker);
    if (m != nullptr) {
        m->OverviewRoutes(static_cast<int>(f), scripts, g_systemData.Section(OverviewRouteWord));
        m->SetCameraMode(1);
        if (g_eventSystemBytes.overviewMovePending != 0 && m->army != nullptr) {
            (void)m->army->StartJourney(WB::Byte(WB::PreviousMarker), true);
            m->SetCameraMode(2);
            if (WorldmapCursor* c = g_worldmapCursor) {
                c->visible = 1;
                c->alpha = 1.0f;
                c->alphaStep = 0.0f;
                c->hidden = 1;
            }
            WB::SetByte(WB::CurrentMarker, WB::Byte(WB::PreviousMarker));
        }
    }
    int routes = 0;
    if (const auto* layer = m != nullptr ? static_cast<RouteObjectLayer*>(m->layers[WorldmapObjectManager::WorldRouteLayer])
                                         : nullptr)
        for (u32 r = 0; r < layer->capacity; ++r)
            if (const auto* o = static_cast<const WorldmapRouteObject*>(layer->GetObject(r)); o != nullptr && o->visible != 0)
                ++routes;
    nn::diag::LogVerbose(
        1, "kivo: world map: overview with %d areas and %d routes (flag scripts %s), army on base point %u", areaCount,
        routes, scripts ? "ready" : "not ready", f);
    // The overview draws without the battle's lights: they went with the battle's teardown.
    LogLightingLeft("kivo: world map");
}

const WorldmapManager::AreaEntry* WorldmapManager::AreaOf(int basePoint) const {
    for (i32 a = 0; a < areaCount; ++a)
        if (areas[a].marker == basePoint) return &areas[a];
    return nullptr;
}

namespace {

// The guide table: command id and its menu data row alike.
constexpr u16 GuideTable[WorldmapManager::GuideRows] = {103, 106, 108, 104, 109, 416, 418, 484};

} // namespace

void WorldmapManager::OpenGuidePanel(bool redraw) {
    if (guide == nullptr || guide->live != 0 || dragMode != 0) return;
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m != nullptr) m->SetCursorFree(false);
    const u32 army = m != nullptr && m->army != nullptr ? m->army->currentBasePoint : 0;
    const FlagStore store = g_gameFlagWork.flags.View();
    u16 count = 0;
    for (u16 id : GuideTable) {
        if (id == (CanZoomOut() ? 418 : 484)) continue;
        bool enabled = true;
        if (overview != 0) {
            // No shop open at the army's area, no overview event to run: shown, not offered.
            if (id == 103) continue;
            if (id == 104) {
                const AreaEntry* a = AreaOf(static_cast<int>(army));
                enabled = a != nullptr && ReadGameFlag1131(store, a->row.U8(15)) != 0;
            }
            if (id == 109) enabled = OverviewEventYields();
        } else {
            // In an area the guide offers only what can run there.
            if (id == 109 || (id == 103 && GetVariable(store, 1173) == 0)) continue;
            if (id == 104) {
                const BasePointEntry* b = FindBasePointEntry(static_cast<int>(army));
                if (b == nullptr || b->variant == nullptr || ReadGameFlag1131(store, b->variant[6]) == 0) continue;
            }
        }
        Framework::ContextMenuInfo& row = guideRows[count++];
        row.Clear();
        Framework::SetContextMenuInfoFromCommand(row, id);
        row.value = id;
        row.enabled = enabled ? 1 : 0;
    }
    guideInfo = MenuCommandOpenInfo{};
    guideInfo.styleFlags = MenuCommand::DefaultStyle | CommandStyle::InputWindow;
    guideInfo.owner = this;
    guideInfo.rows = guideRows;
    guideInfo.rowCount = count;
    guideInfo.displayedRows = count;
    guide->flags |= Framework::MenuWindowFlags::AcceptsInput;
    guide->OpenWithParam(guideInfo, redraw);
    nn::diag::LogVerbose(1, "kivo: world map: the guide opens with %u entries, zoom entry %u", count,
                         CanZoomOut() ? 484u : 418u);
}

void WorldmapManager::CloseGuidePanel(bool redraw) {
    if (guide == nullptr || guide->live == 0) return;
    guide->flags &= ~Framework::MenuWindowFlags::AcceptsInput;
    CloseCommand(guide, guide->cursorRow, false, !redraw);
}

void WorldmapManager::ZoomEntrySwap() {
    if (guide == nullptr || guide->live == 0) return;
    const u16 from = CanZoomIn() ? 484 : 418, to = from == 484 ? 418 : 484;
    for (u16 r = 0; r < guideInfo.rowCount; ++r) {
        if (guideRows[r].value != from) continue;
        guide->SetItemFromMenuData(r, to);
        guideRows[r].value = to;
        nn::diag::LogVerbose(0, "kivo: world map: the guide's zoom entry becomes %u", to);
        return;
    }
}

void WorldmapManager::GuideAndCameraKeys() {
    if (!WorldmapPointerInput()) {
        CloseGuidePanel(false);
        return;
    }
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m != nullptr && m->army != nullptr && m->army->flags != 0) return;
    if (leaveEffectCounter > 0) --leaveEffectCounter;
    if (leaveEffectCounter == 0 && Kivo::Graphics::GetScreenFadeState(4) == 1 &&
        Kivo::Graphics::GetScreenFadeState(2) == 1 && openDone != 0)
        OpenGuidePanel(false);
}

void WorldmapManager::RunCommand(int id) {
    WorldmapObjectManager* m = g_worldmapObjectManager;
    WorldmapCameraObject* cam = m != nullptr ? m->camera : nullptr;
    switch (id) {
    case 33:
        RequestWorldmapCommand(16);
        break;
    case 35:
        RequestWorldmapCommand(18);
        break;
    case 37:
    case 38:
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        RequestWorldmapCommand(id == 37 ? 19 : 20);
        break;
    case 104:
    case 106:
    case 108:
        exitCode = id == 104 ? 8 : id == 106 ? 6 : 9;
        RequestWorldmapCommand(exitCode);
        CloseGuidePanel(false);
        CloseStart();
        break;
    case 103: {
        ConfirmParam p;
        p.style = 6;
        p.dim = 1;
        p.dimAlpha = 0x7F;
        p.defaultCursor = 1;
        OpenConfirmMessage(LeaveAreaQuestion, nullptr, nullptr, nullptr, &p);
        SetState(13);
        break;
    }
    case 273:
        RequestWorldmapCommand(17);
        break;
    case 418:
    case 484:
        if (CanZoomIn() && cam != nullptr) {
            Framework::PlaySe(6, 0, true, 1.0f);
            g_worldmapRememberedZoom = 0.0f;
            const f32* to = overview != 0 ? cam->transitionStart : cam->target;
            cam->StartMoveTo(to);
            nn::diag::LogVerbose(0, "kivo: world map: the camera zooms in");
        } else if (CanZoomOut() && cam != nullptr) {
            Framework::PlaySe(7, 0, true, 1.0f);
            cam->ZoomOutToOverview();
            nn::diag::LogVerbose(0, "kivo: world map: the camera zooms out");
        }
        SetState(14);
        break;
    case 323: {
        inputMode = WorldmapPointerInput() ? 2 : 0;
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        WorldmapMenu* menu = overview != 0 ? g_worldmapMenu : g_minimapMenu;
        if (menu != nullptr) menu->RecallCursorToArmy(false);
        if (guide != nullptr) guide->UpdateCursorHighlight();
        break;
    }
    case 416:
    case 417: {
        // At the guide's cursor: the pointer with a pointer, the guide's corner with a pad.
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        const Framework::MenuDrawObject::Rect g = GuideRect();
        f32 x = guide != nullptr ? g.x : 960.0f, y = guide != nullptr ? g.y : 540.0f;
        if (WorldmapPointerInput() && in != nullptr) {
            x = in->pointer.x;
            y = in->pointer.y;
        }
        if (id == 416)
            OpenSystemMenu(x, y);
        else
            OpenBasePointMenu(x, y, m != nullptr && m->army != nullptr ? static_cast<int>(m->army->currentBasePoint) : 0);
        break;
    }
    case 109: {
        RequestWorldmapCommand(10);
        if (!OverviewEventYields()) break;
        const int event = g_flagScriptSystem.Indexed(OverviewEventPair).hitKeys[0];
        nn::diag::LogVerbose(1, "kivo: world map: the overview event %d is chosen", event);
        (void)RunEventById(event);
        const AreaEntry* e = m != nullptr && m->army != nullptr ? FindAreaEntry(static_cast<int>(m->army->currentBasePoint)) : nullptr;
        // Without the army's area row the block keeps what it held.
        if (e != nullptr) FillEventBlock(*e);
        break;
    }
    default:
        if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        break;
    }
}

Framework::MenuDrawObject::Rect WorldmapManager::GuideRect() const {
    if (guide == nullptr || guide->list == nullptr) return {};
    return guide->list->GetPaneRect(false);
}

bool WorldmapManager::PointerOverUi(const f32 pointer[2]) const {
    if (dragMode != 0) return false;
    if (guide != nullptr && guide->live != 0) {
        // Its last two columns are outside.
        const Framework::MenuDrawObject::Rect g = GuideRect();
        if (pointer[0] >= g.x && pointer[0] < g.x + g.w - 2.0f && pointer[1] >= g.y && pointer[1] < g.y + g.h)
            return true;
    }
    return Framework::AnyQuickMenuOpen();
}

void WorldmapManager::OnInput() {
    if (transitionState() == 3 || transitionState() == 4 || GetMenuBlockBits(4) != 0) return;
    if (Kivo::Graphics::GetScreenFadeState(4) != 1 || Kivo::Graphics::GetScreenFadeState(2) != 1) return;
    if ((state >= 1 && state <= 9) || state == 11 || state == 12 || state == 16 || state >= 19) return;
    WorldmapObjectManager* m = g_worldmapObjectManager;
    WorldmapCursor* c = g_worldmapCursor;
    const bool pointer = WorldmapPointerInput();
    if (pointer && inputMode == 2) {
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        if (in != nullptr && m != nullptr && c != nullptr) {
            const f32 p[2] = {in->pointer.x, in->pointer.y};
            (void)m->ScreenToWorld(p, c->world);
            pointerOverUi = PointerOverUi(p) ? 1 : 0;
        }
        ForwardInput();
        return;
    }
    if (!pointer && inputMode != 2) {
        pointerOverUi = 0;
        ForwardInput();
        return;
    }
    if (pointer) {
        inputMode = 2;
        return;
    }
    // Back to the pad: the cursor onto the journey's end or the marker nearest the camera.
    if (m != nullptr && c != nullptr) {
        const u8 f = m->army != nullptr ? m->army->flags : 0;
        if ((f & 0x23) != 0) {
            m->SetCursorPoint(static_cast<int>(GetWorldmapRouteGraph().target));
        } else if (f == 0 && m->camera != nullptr) {
            const int near = m->NearestMarker(m->camera->target);
            if (near >= 0) {
                if (near != c->snapTarget) Framework::PlaySe(Framework::GetCursorSeId(), 0, true, 1.0f);
                m->SetCursorPoint(near);
            }
            m->SetCameraMode(3);
        }
    }
    pointerOverUi = 0;
    inputMode = 0;
}

void WorldmapManager::ForwardInput() {
    if (g_worldmapCursor != nullptr && g_worldmapCursor->mode == 5) return;
    WorldmapMenu* menu = overview != 0 ? g_worldmapMenu : g_minimapMenu;
    if (menu != nullptr && (menu->flags & Framework::MenuWindowFlags::Open) != 0)
        (void)menu->Send(Framework::WindowMsgId::Input);
}

const WorldmapManager::AreaEntry* WorldmapManager::FindAreaEntry(int id) const {
    for (i32 a = 0; a < areaCount && a < MaxAreas; ++a)
        if (areas[a].marker == id) return &areas[a];
    return nullptr;
}

const WorldmapManager::BasePointEntry* WorldmapManager::FindBasePointEntry(int id) const {
    for (i32 b = 0; b < basePointCount && b < MaxBasePoints; ++b)
        if (basePoints[b].index == id) return &basePoints[b];
    return nullptr;
}

void WorldmapManager::OpenBasePointMenu(f32 x, f32 y, int basePoint) {
    if (!CursorMayMove(true)) return;
    WorldMapPopMenu* menu = ReplacePopMenu(g_worldMapPointMenu);
    if (menu == nullptr) return;
    bool shop = false;
    if (overview != 0) {
        const AreaEntry* a = FindAreaEntry(basePoint);
        shop = a != nullptr && ReadGameFlag1131(g_gameFlagWork.flags.View(), a->row.U8(15)) != 0;
    } else if (const BasePointEntry* b = FindBasePointEntry(basePoint); b != nullptr && b->variant != nullptr) {
        shop = ReadGameFlag1131(g_gameFlagWork.flags.View(), b->variant[6]) != 0;
    }
    const FlagStore store = g_gameFlagWork.flags.View();
    u16 rows[5];
    const int n = BasePointMenuRows(rows, overview != 0, shop, GetVariable(store, 1173) != 0, OverviewEventYields());
    for (int i = 0; i < n; ++i) SetPopMenuEntry(menu->entries[i], rows[i]);
    menu->SetOpenCursor(0, false);
    menu->Popup(menu->entries, static_cast<i16>(n), static_cast<i32>(x), static_cast<i32>(y));
    if (Framework::g_menuCursor != nullptr) Framework::MenuWindow::SetEnable(Framework::g_menuCursor, false);
    if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 0;
    nn::diag::LogVerbose(1, "kivo: world map: the base-point menu of point %d opens with %d items", basePoint, n);
}

void WorldmapManager::OpenSystemMenu(f32 x, f32 y) {
    if (!CursorMayMove(true)) return;
    WorldMapPopMenu* menu = ReplacePopMenu(g_worldMapSystemMenu);
    if (menu == nullptr) return;
    if (Framework::g_menuCursor != nullptr) Framework::MenuWindow::SetEnable(Framework::g_menuCursor, false);
    static constexpr u16 Rows[4] = {36, 33, 273, 323};
    for (int i = 0; i < 4; ++i) SetPopMenuEntry(menu->entries[i], Rows[i]);
    menu->Popup(menu->entries, 4, static_cast<i32>(x), static_cast<i32>(y));
    if (g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 0;
    SetState(15);
    nn::diag::LogVerbose(1, "kivo: world map: the system menu opens");
}

bool WorldmapManager::OverviewEventYields() const {
    if (g_eventSystemBytes.flagScriptReady == 0) return false;
    FlagScriptContext& c = g_flagScriptSystem.Indexed(OverviewEventPair);
    c.filterCount = 0;
    c.hitCount = 0;
    return FlagScriptRunIndexed(c, 3, -1) != 0;
}

void WorldmapManager::FillEventBlock(const AreaEntry& e) {
    WB::SetWord(WB::EventKind, 256);
    WB::SetByte(WB::CurrentMarker, e.row.U8(2));
    WB::SetByte(WB::MoveStartMarker, e.row.U8(2));
    WB::SetWord(WB::EventAreaKey, e.row.U16(0));
    WB::SetWord(WB::EventAreaKeyB, e.row.U16(0));
    WB::SetWord(WB::CurrentBasePoint, 0);
    WB::SetWord(WB::EventStageWord, 0);
    WB::SetWord(WB::EventPositionWord, 0);
    WB::SetByte(WB::EventBlockByte, 0);
}

int WorldmapManager::ArrivalEventCheck(int entry) {
    if (arrivalEvent == 0) return 0;
    arrivalEvent = 0;
    if (g_eventSystemBytes.flagScriptReady == 0) return 0;
    FlagScriptContext& c = g_flagScriptSystem.Indexed(PointScriptPair);
    c.filterCount = 0;
    c.hitCount = 0;
    const int e = entry < 0 ? 13 : entry;
    const i32 results = FlagScriptRunIndexed(c, e, -1);
    if (results == 0) {
        nn::diag::LogVerbose(0, "kivo: world map: arrival script %d yields no event", e);
        return 0;
    }
    nn::diag::LogVerbose(0, "kivo: world map: arrival script %d yields event %d", e, c.hitKeys[0]);
    if (entry < 0) {
        (void)LookupWorldmapEvent(c.hitKeys[0]);
    } else {
        // Back from the encyclopedia: every event the entry names is selected, without outputs.
        for (i32 i = 0; i < results && i < c.hitCount; ++i)
            (void)SelectWorldmapEvent(c.hitKeys[i], nullptr, nullptr);
    }
    WB::SetWord(WB::EventPositionWord, 0);
    WB::SetByte(WB::EventBlockByte, 0);
    return 1;
}

void WorldmapManager::CloseStart() {
    StartCloseAnimation(this);
}

void WorldmapManager::StartCloseAnimation(Framework::MenuWindow* w) {
    if (w == nullptr || (w->flags & Framework::MenuWindowFlags::ClosedForGood) != 0) return;
    // The window stays made: its owner reopens or destroys it.
    w->flags &= ~Framework::MenuWindowFlags::DestroyOnClose;
    w->stateFlags |= 0x2;
    if (Framework::MenuWindow::StartWindowAnim(w->transition, w)) {
        w->flags |= Framework::MenuWindowFlags::Transition;
        w->lastTransitionMsg = Framework::WindowMsgId::CloseStarted;
        (void)w->Send(Framework::WindowMsgId::CloseStarted);
    } else {
        // No close animation on this window: the close finishes at once.
        (void)w->Send(Framework::WindowMsgId::CloseStarted);
        (void)w->Send(Framework::WindowMsgId::CloseFinished);
    }
}

void WorldmapManager::CloseAndDestroy() {
    EnableSceneLayer(false);
    if (sub != nullptr) {
        Framework::MenuWindow::Destroy(sub);
        sub = nullptr;
    }
    DestroyPopMenu(g_worldMapSystemMenu);
    DestroyPopMenu(g_worldMapPointMenu);
    HadrelReport::HRCommon::Release();
    DestroySideWindows();
    state = 23;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::RemoveFromWindowStack(Framework::g_menuSystem.modal, this, false);
    Framework::MenuWindow::SetEnable(this, false);
    flags |= Framework::MenuWindowFlags::ClosedForGood;
    if ((flags & Framework::MenuWindowFlags::Open) == 0) Framework::MenuWindow::RemoveClosedChildren(this);
}

WorldmapManager::~WorldmapManager() {
    if (state != 23) CloseAndDestroy();
    // A save window that outlives the map draws no scene that is gone.
    if (MenuSaveLoad::MenuSaveLoadThumbnail* resources = SaveWindowResources()) resources->ClearBackgroundDraw();
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0);
    if (g_worldmapManager == this) g_worldmapManager = nullptr;
    const u32 current = g_gameStateSwitch.sceneKind;
    if (exitCode != 13) {
        RefreshStageTimeSeed();
        (void)RollStageBattleVariant();
    }
    switch (exitCode) {
    case 3:
    case 4:
        if (g_eventSystemBytes.flagScriptReady == 0) PushSceneKind(current);
        PushSceneKind(1);
        break;
    case 9:
        PushSceneKind(current);
        PushSceneKind(4);
        break;
    case 10:
        PushSceneKind(1);
        PushSceneKind(5);
        break;
    case 11:
        ClearDeferredCalls();
        PushSceneKind(TitleSceneKind);
        break;
    case 12:
        ClearDeferredCalls();
        PushSceneKind(TitleSceneKind);
        PushSceneKind(2);
        break;
    case 13:
        ResetSceneStack();
        PushSceneKind(TitleSceneKind);
        PushSceneKind(g_eventSystemBytes.battlePreparation != 0 || WB::Byte(WB::Autosave) != 0 ? 1 : 2);
        break;
    default:
        ClearDeferredCalls();
        PushSceneKind(8);
        break;
    }
    RunDeferredCall();
}

void WorldmapManager::PrepareAutosave() {
    PutSceneBehindSaveWindows(true);
    // The autosave's picture: the save windows' loader starts with type 3 while it is idle.
    MenuSaveLoad::MenuSaveLoadThumbnail* loader = SaveWindowResources();
    if (loader != nullptr && loader->IsIdle()) {
        loader->Start(3, 0);
        nn::diag::LogVerbose(0, "kivo: world map: the save pictures' loader starts with type 3 (state %d)",
                             static_cast<int>(loader->state));
    }
    autosaveStarted = 1;
    nn::diag::LogVerbose(0, "kivo: world map: the autosave is prepared");
}

void WorldmapManager::AutosaveStep() {
    MenuSaveLoadAutoManager* holder = g_menuSaveLoadAutoManager;
    if (state == 22) {
        if (holder != nullptr && holder->window != nullptr && holder->window->state != AutoSaveWindow::Done) return;
        DestroyAutoSaveWindow(holder);
        PutSceneBehindSaveWindows(false);
        nn::diag::LogVerbose(0, "kivo: world map: the autosave window is done");
        SetState(1);
        return;
    }
    if (autosavePending == 0) {
        SetState(1);
        return;
    }
    // The move the event system asked for comes first.
    if (g_eventSystemBytes.overviewMovePending != 0) return;
    if (autosaveStarted == 0) PrepareAutosave();
    const bool withGame = autosavePending != 0;
    WB::SetByte(WB::Autosave, 0);
    autosavePending = 0;
    autosaveStarted = 0;
    if (holder == nullptr) {
        PutSceneBehindSaveWindows(false);
        SetState(1);
        return;
    }
    OpenAutoSaveWindow(holder, withGame);
    nn::diag::LogVerbose(0, "kivo: world map: the autosave window opens");
    SetState(22);
}

void WorldmapManager::SuspendSaveStep() {
    MenuSaveLoadSuspendManager* holder = g_menuSaveLoadSuspendManager;
    if (holder == nullptr) {
        RequestWorldmapCommand(1);
        return;
    }
    if (subStep == 0) {
        OpenSuspendSaveWindowInto(holder, true);
        flags &= ~Framework::MenuWindowFlags::AcceptsInput;
        subStep = 1;
        nn::diag::LogVerbose(0, "kivo: world map: the suspend-save window opens");
        return;
    }
    if (!IsSuspendSaveDone(holder)) return;
    const bool saved = (GetSuspendSaveResult(holder) & 1) != 0;
    CloseSuspendSaveWindow(holder);
    if (guide != nullptr) guide->UpdateCursorHighlight();
    nn::diag::LogVerbose(0, "kivo: world map: the suspend save %s", saved ? "is written: to the title" : "is cancelled");
    if (!saved) {
        flags |= Framework::MenuWindowFlags::AcceptsInput;
        RequestWorldmapCommand(1);
        RestoreCursor(true);
        return;
    }
    RequestWorldmapCommand(11);
}

void WorldmapManager::ItemMenuStep() {
    if (subStep == 0) {
        SetMenuBlockBit(6, 15);
        RequestWorldmapCommand(16);
        // The map's item window is shown without an obtained-item record: an empty list.
        static const DropItemMenuData none{};
        DropItemMenu::ShowList(none);
        nn::diag::LogVerbose(0, "kivo: world map: the item window opens");
        subStep = 1;
        return;
    }
    if (DropItemMenu::IsDone() == 0) return;
    ClearMenuBlockBit(6, 15);
    RequestWorldmapCommand(1);
    if (guide != nullptr) guide->UpdateCursorHighlight();
    MenuHelp::Release(nullptr);
    RestoreCursor(true);
    nn::diag::LogVerbose(0, "kivo: world map: the item window is closed");
}

void WorldmapManager::RestoreCursor(bool redraw) {
    WorldmapCursor* c = g_worldmapCursor;
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    const bool pointer = WorldmapPointerInput();
    if (c != nullptr && m != nullptr) {
        if (!pointer) {
            // The pointer was used last: the cursor comes back at the screen's centre.
            if (inputMode == 2) {
                const f32 centre[2] = {960.0f, 540.0f};
                (void)m->ScreenToWorld(centre, c->world);
                const int b = m->PickBasePointAt(centre);
                if (b >= 0) c->SetSnapTarget(b);
            }
        } else if (const Framework::MenuInputState* in = Framework::GetMenuInputState()) {
            const f32 p[2] = {in->pointer.x, in->pointer.y};
            c->SetSnapTarget(PointerOverUi(p) ? -1 : m->PickBasePointAt(p));
        }
    }
    if (redraw && c != nullptr) {
        c->autoSnap = 1;
        (void)c->Send(Framework::WindowMsgId::Update);
    }
    inputMode = pointer ? 2 : 0;
}

bool WorldmapManager::CursorMayMove(bool notWhileSnapping) const {
    const WorldmapCursor* c = g_worldmapCursor;
    return c != nullptr && c->autoSnap != 0 && (!notWhileSnapping || c->snapping == 0);
}

bool WorldmapManager::CanZoomIn() const {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    return m != nullptr && m->camera != nullptr && m->camera->transition == 0 && m->camera->zoomRatio >= 1.0f;
}

bool WorldmapManager::CanZoomOut() const {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    return m != nullptr && m->camera != nullptr && m->camera->transition == 0 && m->camera->zoomRatio <= 0.0f;
}

void WorldmapManager::ReleaseCurrentScene() {
    if (g_worldmapManager != nullptr) RequestWorldmapCommand(11);
}

void WorldmapManager::Shutdown() {
    if (g_worldmapObjectManager != nullptr) ReleaseWorldmapObjects(*g_worldmapObjectManager);
}

void WorldmapManager::Release() {
    g_worldmapManager = nullptr;
}

// The layout-only overlay modes (4 and 5). Hook A is the overlay's callback, hook B its finished
// query (which allows the switch back), hook C its menu hook, whose presence runs the menus.
void WorldmapManager::UpdateOverlay() {
    GameModeState& s = g_gameModeState;
    // 1. A save error under the overlay raises the error mode's request.
    (void)SaveLoadErrorCheck(false);
    // 2.
    if (s.overlayCallback != nullptr) s.overlayCallback();
    // 3. Layer 3 without input, the device mode and the dispatch, then layer 1 with input.
    if (s.overlayMenuHook != nullptr) {
        const u8 layer = Framework::g_menuSystem.currentLayer;
        Framework::UpdateMenuLayer(1, true, false);
        Framework::g_menuSystem.currentLayer = layer;
    }
    // 4.
    Kivo::Graphics::UpdateScreenFades(6);
    // 5. The overlay may end once its query says so; the mode it goes back to is taken now.
    const bool allowed = s.overlayFinished == nullptr || s.overlayFinished();
    const u16 back = allowed ? s.returnMode : NoMode;
    // 7. While the overlay stays, a raised error takes the screen and comes back to it after.
    if (back == NoMode) {
        if (s.errorRequest == 1) {
            s.errorReturnMode = static_cast<u16>(s.gameMode);
            MenuBlockFlags[15] |= 1u;
            s.gameMode = GameModeSaveError;
        }
        return;
    }
    s.overlayRequest = 0;
    s.overlayCallback = nullptr;
    s.overlayFinished = nullptr;
    s.overlayMenuHook = nullptr;
    s.gameMode = static_cast<i16>(back);
    s.returnMode = NoMode;
    nn::diag::LogVerbose(0, "kivo: game mode: the overlay gives the screen back to mode %u", back);
}

// The battle mode's map draw; the world map's own drawing comes with the world map.
void WorldmapManager::DrawMap(Ov::Graphics::CommandContext* context) {
    if (context != nullptr) DrawBattleMapScene(*context);
}

void WorldmapManager::DrawMainMode(Ov::Graphics::CommandContext* context) {
    Kivo::Graphics::SpriteList& list = Kivo::Graphics::g_spriteList;
    if (context == nullptr) return;
    context->PushMatrixA(g_gameCamera.projection);
    context->PushMatrixB(g_gameCamera.view);
    list.Open();
    if (g_gameModeState.pendingMode == NoMode) {
        DrawMap(context);
    } else {
        // The frame that changes mode draws nothing of the map: the next mode's first draw
        // takes the screen.
        Kivo::Graphics::ResetOrderTables(*context);
        context->SetState1F(1);
    }
    (void)DrawBattle(*context);
    list.DrawAndClose(*context);
}

namespace {

// What lies under an overlay or the error window: over a battle its map and the draw layers of
// pass 1, over any other mode the layers of pass 2.
void DrawUnder(Ov::Graphics::CommandContext* context, u16 mode) {
    if (context == nullptr) return;
    Kivo::Graphics::ResetOrderTables(*context);
    if (mode == static_cast<u16>(GameModeBattle)) {
        WorldmapManager::DrawMap(context);
        Kivo::Graphics::RunDrawPass(*context, 1);
    } else {
        Kivo::Graphics::RunDrawPass(*context, 2);
    }
}

} // namespace

void WorldmapManager::DrawOverlay(Ov::Graphics::CommandContext* context) {
    DrawUnder(context, g_gameModeState.returnMode);
}

void WorldmapManager::DrawError(Ov::Graphics::CommandContext* context) {
    const GameModeState& s = g_gameModeState;
    DrawUnder(context, s.errorReturnMode == static_cast<u16>(GameModeOverlay) ? s.returnMode : s.errorReturnMode);
}

bool WorldmapManager::IsErrorWindowClosed() {
    return MenuSaveLoadErrorWindow::IsClosed();
}

void WorldmapManager::DrawReturn(Ov::Graphics::CommandContext*) {
    g_gameModeState.oneDraw = 1;
}

void ResetMinimap() {
    if (g_worldmapObjectManager != nullptr)
        std::memset(g_worldmapObjectManager->minimapTable, 0, sizeof g_worldmapObjectManager->minimapTable);
}

void ResetMinimapLayers() {
    for (MinimapLayer& l : g_minimapLayers) {
        l.position[0] = l.defaultPosition[0];
        l.position[1] = l.defaultPosition[1];
    }
}

void ResetViewRecord(GameCamera& view, f32 scale) {
    view = GameCamera{};
    view.view[0] = view.view[5] = view.view[10] = scale;
}

void SetSceneCamera(GameCamera& camera, f32 yaw, f32 pitch, f32 zoom, f32 distance, const f32 extent[2]) {
    const f32 cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // The camera's axes (side, up, back) after the turns; the eye lies `distance` along back.
    const f32 side[3] = {cy, 0.0f, -sy};
    const f32 up[3] = {sy * sp, cp, cy * sp};
    const f32 back[3] = {sy * cp, -sp, cy * cp};
    const f32* rows[3] = {side, up, back};
    f32* v = camera.view;
    for (int r = 0; r < 3; ++r) {
        v[r] = rows[r][0];
        v[4 + r] = rows[r][1];
        v[8 + r] = rows[r][2];
        v[12 + r] = r == 2 ? -distance : 0.0f;
    }
    v[3] = v[7] = v[11] = 0.0f;
    v[15] = 1.0f;
    const f32 k = zoom > 0.0f ? zoom : 1.0f;
    const f32 hw = extent[0] > 0.0f ? extent[0] / k : 1.0f, hh = extent[1] > 0.0f ? extent[1] / k : 1.0f;
    const f32 nearZ = 1.0f, farZ = 2.0f * distance;
    f32* p = camera.projection;
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0f;
    p[0] = 1.0f / hw;
    p[5] = 1.0f / hh;
    p[10] = -2.0f / (farZ - nearZ);
    p[14] = -(farZ + nearZ) / (farZ - nearZ);
    p[15] = 1.0f;
}

} // namespace Kivo::Application
