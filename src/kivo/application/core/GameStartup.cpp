#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/application/result/ItemResultMenu.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/event/EventGameState.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/fortunering/FortuneRingSave.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/ProgressReset.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuInformation.h"
#include "kivo/application/menu/MenuLoadingIcon.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/application/worldmap/SceneOpener.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/application/unit/WeaponImage.h"
#include "kivo/application/battle/OBJECT.h"
#include "nn/os/Tick.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/NameConverters.h"
#include "kivo/application/core/ButtonGlyphs.h"
#include "kivo/application/core/ButtonIconTables.h"
#include "kivo/application/core/GameStartup.h"

#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/core/SystemInitData.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuChipPicture.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "qs/UnitPalette.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/framework/LytGlobalEventHandler.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/ThreadManager.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/TitleLayout.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/CommonRenderTextures.h"
#include "kivo/platform/FontPackage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"
#include "nn/oe/ApplicationServices.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/input/InputManager.h"
#include "ov/io/FileManager.h"
#include "ov/io/SaveIoManager.h"
#include "ov/screenshot/ScreenShotManagerSwitch.h"

namespace Kivo::Application {

TransitionStack* g_transitionStack = nullptr;

namespace {

bool g_startupStepsRun = false;
constexpr u32 SpriteShadowScaleTableWord = 65;

constexpr const char* StepNames[GameStartupStepCount] = {
    "system text",
    "pending save/load operation",
    "sound manager",
    "common sound data",
    "sound parameters",
    "font renderer",
    "font packages",
    "input device",
    "system initialisation data",
    "system data pack",
    "button icons",
    "resident windows and menu resources",
    "world-map manager",
    "transition stack",
    "game state and screenshot image",
    "background common data",
    "effect manager",
    "scene direction",
    "camera reset",
    "view extents",
    "pad type handler",
    "menu texture-pack slots",
    "unit images",
    "face images",
    "sprite-animation sets",
    "weapon images",
    "system text again",
    "map-object layer record",
    "game-data tables",
    "item records",
    "system save data defaults",
    "game constants",
    "game-progress record",
    "palette animation",
    "battle entry manager",
    "battle work record",
    "army",
    "draw-layer callbacks",
    "game state flags",
    "save IO wait",
    "game-state step",
    "first game mode",
    "start-up finished",
    "loading icon",
};

// The low 32 bits of the system time.
u32 SystemTimeLow() {
    return static_cast<u32>(nn::os::GetSystemTick().GetInt64Value());
}

void LogStep(int step, const char* detail = nullptr) {
    if (detail != nullptr)
        nn::diag::LogVerbose(1, "kivo: start-up step %d: %s (%s)", step, StepNames[step - 1], detail);
    else
        nn::diag::LogVerbose(1, "kivo: start-up step %d: %s", step, StepNames[step - 1]);
}

// The game cannot run on damaged game data: start-up stops with the reason. Content that does
// not list the file at all (a bare file table) starts without the tables.
void LoadGameData() {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element element;
    if (fs == nullptr || !fs->Resolve(BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex, &element)) {
        nn::diag::LogVerbose(0,
                             "kivo: the content lists no game data file %u/%u; starting without the game-data tables",
                             BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex);
        return;
    }
    std::string error;
    if (!g_battleDataManager.Read(&error)) {
        std::string name;
        fs->GetFileName(BATTLE_DATA_MANAGER::FileId, BATTLE_DATA_MANAGER::FileIndex, &name);
        // Ends as missing content does: this runs on the game fiber, and nothing has been saved.
        ReportMissingContent("kivo: " + error + " (" + name + "); cannot start");
    }
    nn::diag::LogVerbose(1, "kivo: read game data %u/%u: %s", BATTLE_DATA_MANAGER::FileId,
                         BATTLE_DATA_MANAGER::FileIndex, g_battleDataManager.Summary().c_str());
}

// What the static initialisers left in the battle records before anything of the game ran.
void LogProgramStartState() {
    const BattleManager& m = g_battleManager;
    u32 named = 0;
    auto countNamed = [&named](const CUSTOM_ITEM_SLOT* slots) {
        for (u32 i = 0; slots != nullptr && i < CustomItemSlots; ++i)
            named += slots[i].name.text[0] != 0 || slots[i].name.defaultNameId != 0 ? 1 : 0;
    };
    countNamed(g_army.customSlots);
    const BATTLE_SAVE_PART* battle = GetGameImageState().battle;
    countNamed(battle != nullptr ? battle->itemSlots : nullptr);
    countNamed(g_entryManager.army.customSlots);
    countNamed(g_entryManager.stageSnapshot.itemSlots);
    const BattleSnapshotRing& ring = m.snapshotRing;
    u32 clearSlots = 0;
    for (const BattleSnapshotRing::Slot& slot : ring.slots)
        clearSlots += slot.first == -1 && slot.second == -1 && slot.word == 0 && slot.snapshot.word == 0 ? 1 : 0;
    nn::diag::LogVerbose(1,
                         "kivo: program start: battle manager set up %u, records %s, colour panel 0x%08X, alpha %u; "
                         "snapshot ring of %d slots of %zu bytes (%u clear); %u named custom item slots; %d entry "
                         "records",
                         m.setUp, m.battles != nullptr ? "made" : "none", m.colourPanel.colors[0], m.alphaRecord.alpha,
                         BattleSnapshotRing::SlotCount, sizeof(BattleSnapshotRing::Slot), clearSlots, named,
                         g_entryManager.Count());
}

// The screenshot overlay (file 300/1) goes to the screenshot manager at the position that
// row 1 of the system pack's word-9 section gives.
class OverlayImageBytes : public Ov::ScreenShot::OverlayImageFile {
public:
    OverlayImageBytes(const u8* data, u64 size) : data_(data), size_(size) {}
    u64 GetSize() override { return size_; }
    bool Read(void* buffer, u64 size) override {
        if (buffer == nullptr || size > size_) return false;
        std::memcpy(buffer, data_, size);
        return true;
    }

private:
    const u8* data_;
    u64 size_;
};

const char* HandOverScreenshotOverlay() {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    Ov::ScreenShot::ScreenShotManager* shots = framework != nullptr ? framework->screenShotManager.get() : nullptr;
    if (shots == nullptr) return "no screenshot manager";
    u64 size = 0;
    u8* image = SystemDataManager::ReadFile(300, 1, false, &size);
    if (image == nullptr) return "no overlay image 300/1";
    const DataRow place = g_systemData.Section(9).Row(1);
    OverlayImageBytes file(image, size);
    shots->SetOverlayImage(file, place.I32(0), place.I32(4));
    Ov::Memory::Free(image);
    static char detail[96];
    std::snprintf(detail, sizeof detail, "overlay image 300/1 handed over at (%d, %d), %s", place.I32(0), place.I32(4),
                  nn::oe::host::GetScreenShotState().copyrightImageSet ? "stamped on captures"
                                                                       : "not an image the platform can stamp");
    return detail;
}

// The save IO's channel 1 is busy while a save or load runs on it; the wait is bounded so a
// stuck worker cannot hold the start-up for ever.
bool WaitForSaveIo() {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    Ov::IO::SaveIoManager* io = files != nullptr ? files->GetSaveIoManager() : nullptr;
    if (io == nullptr) return true;
    for (int waited = 0; io->IsQueueBusy(1); ++waited) {
        if (waited >= 10000) return false;
        Kivo::Framework::ThreadManager::Sleep(1);
    }
    return true;
}

StartupInputDevice FindStartupInputDevice() {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    Ov::Input::InputManager* input = framework != nullptr ? framework->inputManager.get() : nullptr;
    if (input == nullptr) return ChooseStartupInputDevice(false, false, 0);
    Ov::Input::Keyboard* keyboard = input->GetKeyboard();
    Ov::Input::Pad* pad = input->GetPad(0);
    return ChooseStartupInputDevice(keyboard != nullptr && keyboard->IsConnected(), pad != nullptr,
                                    pad != nullptr ? static_cast<u32>(pad->padType) : 0u);
}

// How long a step's notice stays up.
constexpr i32 StepNoticeFrames = 180;

// The services the game-state records and the saved game image use.
void InstallGameServices() {
    InstallEventGameState();
    // The notice of a step the world map runs in place is its menu text, shown in the first
    // information panel; it takes no input, so the map goes on beneath it.
    SetStepNoticeReceiver([](u16 notice) {
        const char* text = GetMenuText(static_cast<i32>(notice), 0);
        if (text == nullptr || *text == 0) return;
        InfoWindowParam p;
        p.text = text;
        p.frames = StepNoticeFrames;
        p.playSound = 1;
        p.truncate = 1;
        p.noFocus = 1;
        ShowInfoWindow(p, 0);
        nn::diag::LogVerbose(1, "kivo: information panel: \"%s\"", SkipTextTag(text));
    });
    // The battle's engine effects: an action's own and its map objects'.
    InstallEngineEffectStarter();
    // The parameter rules read a unit's ability levels through the battle state's check.
    UnitAbilityRules abilityRules;
    abilityRules.abilityLevel = [](const UNIT_PARAM& param, u16 ability) -> u32 {
        return GetUnitAbilityLevel(param, ability);
    };
    SetUnitAbilityRules(abilityRules);
    // Roster units enter and leave the progress record's display order.
    InstallProgressRosterServices();
    // The roster's graphics go into the unit-graphic table and the picture cache.
    InstallArmyGraphicServices();
    // Experience given to a roster unit raises its levels through the level-up rules.
    InstallLevelUpService();
    InstallArmyServices();
    // Army units' ability checks read their roster slot's class levels and learned skills, and
    // the battle's trait list lists the trait skills an army unit has besides its battle traits.
    InstallRosterAbilitySource();
    g_commandListQueries.traitIds = ListBattleUnitTraits;
    // The battle result shows its item and bonus windows.
    BattleResult::InstallResultWindows();
    // The game image carries the flag work and the fortune ring through their own forms.
    GameImageSerialisers serialisers;
    InstallFlagWorkSerialisers(serialisers);
    InstallFortuneRingSerialisers(serialisers);
    // Block 5's battle entry, block 7's battle items and the item records after a load.
    InstallEntryAndItemSerialisers(serialisers);
    // The army's item instances in the upgrade record's stream form.
    InstallUpgradeRecordSerialisers(serialisers);
    // A loaded game's story goes on from the step its flag work names.
    serialisers.resetEventStateAfterLoad = [](bool) { RestoreEventState(false); };
    SetGameImageSerialisers(serialisers);
}

// The first main mode: the one of the game state when it changed, else the pending mode.
void ChooseFirstMode() {
    GameModeState& s = g_gameModeState;
    GameStateSwitchState& sw = g_gameStateSwitch;
    i16 mode = 0;
    if (sw.sceneChangeState == 1) {
        mode = GameModeForSceneKind(sw.sceneKind);
        MenuBlockFlags[15] |= 1u << 4;
        sw.sceneChangeState = 2;
    } else {
        if (sw.sceneChangeState == 2) {
            sw.sceneChangeState = 0;
            if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->FinishSceneChange();
        }
        if (s.pendingMode == NoMode) return;
        mode = static_cast<i16>(s.pendingMode);
    }
    s.gameMode = mode;
    s.pendingMode = NoMode;
    s.modeFirstFrame = 1;
    if ((s.modeFlags & ModeFlagBattleActive) == 0 &&
        (mode == GameModeBattle || (mode == GameModeOverlay2 && s.returnMode == GameModeBattle))) {
        g_battleManager.ResetCamera();
        g_battleManager.Initialize();
        // The scene's event objects and units are made once, with the first battle record.
        g_eventActorTable.Setup(true);
        s.modeFlags |= ModeFlagBattleActive;
    }
}

} // namespace

u32 SetUpItemRecords(ItemRecords& records, const DataTable& items) {
    u32 filled = 0;
    const i64 rows = static_cast<i64>(static_cast<u32>(items.Count()));
    for (u32 i = 0; i < CustomItemSlots; ++i) {
        const i64 index = VariantBaseRow + i / 5;
        const DataRow row = index < rows ? items.Row(index) : DataRow{};
        row.CopyTo(records.customRecords[i].bytes, ItemRecordSize);
        filled += row.valid() ? 1 : 0;
    }
    std::memset(records.customSlots, 0, sizeof records.customSlots);
    std::memset(records.individualRecords, 0, sizeof records.individualRecords);
    return filled;
}

StartupInputDevice ChooseStartupInputDevice(bool keyboardConnected, bool hasPad0, u32 pad0Mode) {
    if (!hasPad0 || (pad0Mode != 0 && keyboardConnected)) return {2, 1};
    return pad0Mode != 0 ? StartupInputDevice{1, 0} : StartupInputDevice{2, 1};
}

int DrivePendingSaveLoad() {
    Kivo::Framework::SaveLoadManager* manager = Kivo::Framework::g_saveLoadManager;
    int polls = 0;
    while (manager != nullptr && manager->Current() != nullptr &&
           manager->state != Kivo::Framework::SaveLoadManager::StateError) {
        // A started operation without a request would never end.
        if (manager->state == Kivo::Framework::SaveLoadManager::StateRunning && manager->Current()->request == nullptr)
            break;
        manager->Update();
        ++polls;
    }
    return polls;
}

void StoreStartupInputDevice(const StartupInputDevice& device) {
    Kivo::Framework::g_menuSystem.inputMode = device.mode;
    Kivo::Framework::g_menuSystem.glyphMode = device.mode;
    Kivo::Framework::g_inputDevices.source = device.source;
    Kivo::Framework::g_menuInputState.source = device.source;
}

TransitionStack* CreateTransitionStack() {
    if (g_transitionStack != nullptr) UnwindTransitionStack();
    void* block = GetGameMainAllocator().allocate(sizeof(TransitionStack), 16, Ov::Memory::MS_MENU,
                                                  "Kivo/Application/System/TransitionStack", 66);
    if (block == nullptr) return nullptr;
    g_transitionStack = ::new (block) TransitionStack();
    return g_transitionStack;
}

void UnwindTransitionStack() {
    TransitionStack* stack = g_transitionStack;
    if (stack == nullptr) return;
    for (u32 i = stack->top; i < TransitionStack::Size; ++i)
        if (stack->entries[i].callback != nullptr) stack->entries[i].callback(stack->entries[i].arguments);
    g_transitionStack = nullptr;
    stack->~TransitionStack();
    GetGameMainAllocator().free(stack);
}

void RunStartupSteps() {
    g_startupStepsRun = true;
    char detail[256];

    LogProgramStartState();
    LoadSystemText();
    LogStep(1);

    const int polls = DrivePendingSaveLoad();
    std::snprintf(detail, sizeof detail, "%d polls", polls);
    LogStep(2, polls > 0 ? detail : nullptr);

    // Without the sound configuration the game runs on without sound.
    Kivo::Framework::CreateSoundManager(nullptr, Kivo::Framework::SoundFileId, g_systemSaveData);
    LogStep(3);
    Kivo::Framework::LoadCommonSoundData();
    LogStep(4);
    Kivo::Framework::LoadSoundParameters();
    LogStep(5);

    // The font renderer and its packages come before anything that lays text out: the menu
    // packs' font set and the layouts name the packages' fonts.
    Kivo::Platform::FontRenderer* fonts = Kivo::Platform::FontRenderer::Create();
    if (fonts != nullptr) {
        std::snprintf(detail, sizeof detail, "glyph work buffers of %zu and %zu entries",
                      fonts->glyphWork[0].capacity(), fonts->glyphWork[1].capacity());
        LogStep(6, detail);
    } else {
        LogStep(6, "not made");
    }
    if (fonts != nullptr) {
        (void)fonts->LoadBinaryAllPackage(Kivo::Platform::FontPackageFileId, 0);
        if (!fonts->LoadBinaryPackage(Kivo::Platform::FontPackageFileId, 20 + static_cast<unsigned>(GetLanguage())))
            nn::diag::LogVerbose(0, "kivo: the font package (game file %u/%d) could not be read; texts have no glyphs",
                                 unsigned(Kivo::Platform::FontPackageFileId), 20 + GetLanguage());
        // Layout texts that name no font of the package take its first.
        if (ks::lyt::TextFontProvider* layouts = ks::lyt::TextFontProvider::getInstance())
            layouts->setDefaultFontIndex(1);
    }
    LogStep(7);

    const StartupInputDevice device = FindStartupInputDevice();
    StoreStartupInputDevice(device);
    std::snprintf(detail, sizeof detail, "mode %u, source %u", device.mode, device.source);
    LogStep(8, detail);

    SetupSystemInitData();
    LogStep(9);
    LoadSystemDataPack();
    LogStep(10);
    SetupButtonIcons();
    LogStep(11);

    // The menu resources are read once, before any menu loads a layout.
    Kivo::Framework::SetChipTextureBuilder(&BuildMenuChipTexture);
    if (Kivo::Framework::MenuResourceManager* menu = Kivo::Framework::g_menuResourceManager) {
        menu->Reset(GetLanguage());
        menu->Load(ks::lyt::ResourceManager::getInstance());
    }
    (void)Kivo::Framework::OpenTitleLayout();
    // Steps run again in one process end the first run's menus as the teardown does: the
    // resident windows, then the layer trees that hold the others, which the new roots replace.
    if (Kivo::Framework::g_menuSystem.initialized != 0) {
        ReleaseResidentWindows();
        DestroyResidentWindows();
        Kivo::Framework::ShutdownMenuSystem();
    }
    Kivo::Framework::InitMenuSystem();
    Kivo::Framework::RegisterLytGlobalEventHandler();
    // The windows that live for the whole run, the battle pop-ups' resident panes among them;
    // they read the menu data they load first.
    (void)CreateResidentWindows();
    (void)ReleaseClosingWindows();
    // The fixed points of the message balloons, read once from the message layout.
    PreloadMessageWindowLayout();
    LogStep(12);

    // The world map starts empty, then its scene joins the draw stages.
    ResetWorldMapState(g_worldmapObjectManager);
    if (g_worldmapObjectManager != nullptr) InitWorldmapObjects(*g_worldmapObjectManager);
    {
        const Kivo::Graphics::DrawStage& stage = Kivo::Graphics::g_drawStages[12];
        const WorldmapObjectManager* m = g_worldmapObjectManager;
        const int at = std::snprintf(detail, sizeof detail, "draw layer 12 %s, phase mask %u",
                                     stage.installed != 0 ? "registered" : "not registered", stage.passMask);
        if (m != nullptr) {
            u32 set = 0;
            for (u8 b : m->minimapTable)
                set += b != 0 ? 1 : 0;
            std::snprintf(detail + at, sizeof detail - at,
                          "; colours 0x%08X 0x%08X 0x%08X, pair %.1f %.1f; objects state %u, minimap table %s, tilt "
                          "line %d, strengths %.1f %.1f, divisor %.1f, blend %.1f",
                          m->startColours[0], m->startColours[1], m->startColours[2], m->startPair[0], m->startPair[1],
                          m->state, set == 0 ? "clear" : "not clear", m->tiltLine, m->tiltStrength[0],
                          m->tiltStrength[1], m->tiltDivisor, m->tiltBlend);
        }
    }
    LogStep(13, detail);

    (void)CreateTransitionStack();
    LogStep(14);

    // The bottom deferred call brings the game to the title's state; a game started there
    // pushes its own calls above it.
    PrepareDeferredCalls();
    LoadWorldmapListTable();
    (void)ResetGameState();
    InstallGameServices();
    const char* overlay = HandOverScreenshotOverlay();
    RunDeferredCall();
    // The title's state is the first: its window opens with it.
    Title::OpenTitle();
    LogStep(15, overlay);

    LoadBgMapFileTable();
    Kivo::Platform::CreateCommonRenderTextures();
    // The map background's layers draw the battle maps that the common pack's rows describe.
    InstallBgLayers();
    BgManager::LoadBgCommonData();
    {
        auto* kesto =
            dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(Ov::Graphics::GraphicsManager::GetInstance());
        u32 made = 0;
        while (kesto != nullptr && kesto->GetCommonRenderTarget(made) != nullptr)
            ++made;
        // The draw layers whose state-before callback is the map background's.
        std::string layers;
        for (int i = 0; i < Kivo::Graphics::DrawStageCount; ++i) {
            const Kivo::Graphics::DrawStage& stage = Kivo::Graphics::g_drawStages[i];
            if (stage.installed != 0 &&
                (stage.preDraw == BgManager::DrawBgBackdrop || stage.preDraw == BgManager::DrawBgMap ||
                 stage.preDraw == BgManager::DrawSkyGradient))
                layers += (layers.empty() ? "" : " ") + std::to_string(i);
        }
        u32 emptySlots = 0;
        for (const Kivo::Platform::BgSlotTable& table : g_bgLoadState.objectTables)
            for (const Kivo::Platform::BgResourceSlot& slot : table.slots)
                emptySlots += slot.id == -1 && !slot.resource ? 1 : 0;
        std::snprintf(detail, sizeof detail,
                      "%u of %d common render textures; map draw layers %s; %u of %d object slots empty", made,
                      Kivo::Platform::CommonRenderTextureCount, layers.c_str(), emptySlots,
                      2 * Kivo::Platform::BgSlotTable::SlotCount);
    }
    LogStep(16, detail);

    // The menu background's blur texture, the screen fades and an empty model container.
    StopBgPictureFx();
    CreateBlurManagerTexture(g_bgPictureFx);
    Kivo::Graphics::ResetScreenFades();
    if (Kivo::Framework::g_modelContainer != nullptr) Kivo::Framework::g_modelContainer->Clear();
    // After the sound system and the draw stages: the effect passes go into the stages.
    (void)Effect::g_effectManager.Initialize(true);
    LogStep(17);

    SetupViewBasis(0.5235988f, 3.9269907f);
    LogStep(18);
    g_battleManager.ResetCamera();
    {
        const BattleManager::Camera& c = g_battleManager.camera;
        std::snprintf(detail, sizeof detail, "camera values %d %d %.1f %.1f %d", c.a, c.b, c.scale, c.farDistance, c.c);
    }
    LogStep(19, detail);
    {
        // Half the 480 by 270 layout space, in world units.
        BattleManager::Camera& c = g_battleManager.camera;
        c.viewExtent[0] = SpritePixelScale * 240.0f;
        c.viewExtent[1] = SpritePixelScale * 135.0f;
        std::snprintf(detail, sizeof detail, "%.4f by %.4f", c.viewExtent[0], c.viewExtent[1]);
    }
    LogStep(20, detail);

    if (SystemSaveData* sys = g_systemSaveData) {
        Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
        Ov::Input::InputManager* input = framework != nullptr ? framework->inputManager.get() : nullptr;
        if (Ov::Input::Pad* pad = input != nullptr ? input->GetPad(0) : nullptr)
            SetPadTypeChangedEventHandler(sys->options.keys, *pad);
    }
    LogStep(21);
    if (Kivo::Framework::MenuResourceManager* menu = Kivo::Framework::g_menuResourceManager) {
        // Slots that already hold what the menu resources loaded keep it: a reset here would
        // drop the common data the resident windows draw with.
        u32 reset = 0, kept = 0;
        for (int i = 0; i < Kivo::Framework::MenuResourceManager::SlotCount; ++i) {
            Kivo::Framework::MenuResourceManager::Slot& slot = menu->SlotAt(i);
            if (slot.resource != nullptr || slot.reference) {
                ++kept;
                continue;
            }
            menu->ReleaseSlot(slot, true);
            ++reset;
        }
        std::snprintf(detail, sizeof detail, "%u of %d slots reset, %u kept with their loaded data", reset,
                      Kivo::Framework::MenuResourceManager::SlotCount, kept);
        LogStep(22, detail);
    } else {
        LogStep(22, "no menu resources");
    }

    // The unit graphics that the army and battle-entry loaders fill, and the slot buffers.
    if (g_unitGraphicTable != nullptr && !g_unitGraphicTable->AllocateMemory())
        nn::diag::LogVerbose(0, "kivo: no room for the unit-graphic table; units are drawn without graphics");
    LogStep(23);
    if (PictureCache* cache = GetPictureCache(); cache != nullptr && !cache->AllocateMemory())
        nn::diag::LogVerbose(0, "kivo: no room for the picture cache; unit pictures are not shown");
    LogStep(24);
    // The sets belong to the game data: a table already loaded keeps them.
    if (!g_battleDataManager.IsLoaded()) g_battleDataManager.ClearSpriteAnimationSets();
    std::snprintf(detail, sizeof detail, "%u entries %s", BATTLE_DATA_MANAGER::SpriteAnimationSets,
                  g_battleDataManager.IsLoaded() ? "kept with the loaded game data" : "cleared");
    LogStep(25, detail);
    if (!g_weaponImages.AllocateMemory())
        nn::diag::LogVerbose(0, "kivo: no room for the weapon images; units are drawn without their weapons");
    g_weaponImages.ResetSlots();
    std::snprintf(detail, sizeof detail, "%s, %d graphic slots empty",
                  g_weaponImages.Buffer(0) != nullptr ? "two buffers of 1966080 bytes" : "no buffers",
                  WeaponImages::SlotCount);
    LogStep(26, detail);

    LoadSystemText();
    LogStep(27);
    {
        // The battle map's ambience starts quiet: no sound, the longest interval, its effect on.
        MapAmbience& a = g_mapAmbience;
        a = MapAmbience{};
        a.type = 1;
        a.soundId = -1;
        a.interval = 1200;
        a.effectOn = 1;
        std::snprintf(detail, sizeof detail, "map ambience: state %u, type %u, sound %d, interval %d, effect on %u",
                      a.state, a.type, a.soundId, a.interval, a.effectOn);
    }
    LogStep(28, detail);

    if (!g_battleDataManager.IsLoaded()) LoadGameData();
    LogStep(29);
    {
        ItemRecords* records = GetItemRecords();
        const u32 filled = records != nullptr ? SetUpItemRecords(*records, g_battleDataManager.itemTable()) : 0;
        std::snprintf(detail, sizeof detail, "%u of %u custom item records from their base items", filled,
                      CustomItemSlots);
    }
    LogStep(30, detail);

    if (SystemSaveData* sys = g_systemSaveData) {
        sys->ResetSystemData(GetLanguage(), ConfirmAndBackExchanged());
        // Names come from the game data from here on.
        sys->FillDefaultPlayerName();
    }
    // The sound manager takes the options as they now stand.
    if (Kivo::Framework::g_soundManager != nullptr) Kivo::Framework::g_soundManager->OnSystemOptionsChanged();
    LogStep(31);
    // The element tiers of the battle HUD come from the bonus rows of the game data.
    if (g_battleDataManager.IsLoaded()) LoadElementTiers();
    {
        const ElementTierTable& t = g_elementTiers;
        std::snprintf(detail, sizeof detail, "element tiers %d:%d %d:%d %d:%d %d:%d, default %d, start values %d",
                      t.limit[0], t.value[0], t.limit[1], t.value[1], t.limit[2], t.value[2], t.limit[3], t.value[3],
                      t.fallback, t.startValues[0]);
    }
    LogStep(32, detail);

    // The display orders sort by the game-data tables: built once they are in.
    ResetProgressData(GetProgressRecord(), false);
    nn::diag::LogVerbose(1, "kivo: progress record: display orders built (abilities from %u, actions from %u)",
                         GetProgressRecord().work.orders.list4[0], GetProgressRecord().work.orders.list5[0]);
    LogStep(33);

    // The map palettes' animation takes its palettes from texture-pack slot 10 and the colour
    // sets of the game data.
    if (Kivo::Framework::g_menuResourceManager != nullptr && g_battleDataManager.IsLoaded()) {
        const PaletteAnimationSetup p = SetupPaletteAnimation(g_paletteAnimation, g_battleDataManager);
        const Kivo::Framework::ClutResourceProxy& first = g_paletteAnimation.proxies[0];
        nn::diag::LogVerbose(1,
                             "kivo: palette animation: %u of %u palettes from texture-pack slot 10, %u proxies, "
                             "%u of %d cache slots, %u colour-set rows; set 0 applied (proxy 0: %u colours, the "
                             "first 0x%08X)",
                             p.palettes, PaletteAnimation::PaletteCount, p.proxies, p.cacheSlots,
                             PaletteAnimation::CacheSlotCount, p.colourRows, first.ColourCount(),
                             first.ColourCount() != 0 ? first.Colour(0) : 0u);
    }
    // The record's unit slots are the battle units' colour-table slots: each takes a palette
    // slot of its own for the whole run.
    {
        const int had = AssignUnitPaletteSlots(g_paletteAnimation);
        nn::diag::LogVerbose(1, "kivo: unit palettes: %d of %d unit slots have a palette slot (first %d)", had,
                             UnitPaletteSlotCount, static_cast<int>(g_paletteAnimation.cacheSlots[0]));
    }
    LogStep(34);
    // The entry records' work block is held inside the entry manager from program start.
    {
        const u32 now = SystemTimeLow();
        for (u32& word : g_entryManager.timeWords)
            word = now;
        for (auto& map : g_entryManager.maps)
            map.clear();
        std::snprintf(detail, sizeof detail,
                      "entry-record block of %u records of %u bytes, %d in use; time words set, maps empty",
                      EntryRecordCapacity, EntryRecordSize, g_entryManager.Count());
    }
    LogStep(35, detail);
    // The computer side's think starts from its empty state; the battle's panel buffer is made
    // (or, made already, cleared).
    ResetAiThinkContext(g_aiThinkContext);
    PrepareBattlePanelBuffer();
    {
        const AiThinkContext& c = g_aiThinkContext;
        std::snprintf(detail, sizeof detail,
                      "think context: unit slot %u, command slots %u %u, weights %.1f %.1f, squads of sides %d %d %d; "
                      "panel buffer of %u bytes",
                      c.unitSlot, c.output.command.actor, c.output.command.target, c.floatMaps.weights[0],
                      c.floatMaps.weights[1], c.squads[0].side, c.squads[1].side, c.squads[2].side,
                      g_battlePanelBuffer.size);
    }
    LogStep(36, detail);

    // Unit names by number, then the empty army with its default names.
    SetUnitNameConverter(&UnitNames());
    ARMY::Reset(g_army);
    nn::diag::LogVerbose(1, "kivo: army reset: leader \"%s\", army name \"%s\"", g_army.secondName.text,
                         g_army.firstName.text);
    // The texts' two name codes show the leader's name, as the default name table gives it when
    // it was entered in another language, and the player's name.
    {
        const STORED_NAME& leader = g_army.secondName;
        const u8 tag = leader.languageTag;
        Kivo::Platform::SetSecondNameText(
            tag != 0 && tag != GetLanguage() + 1 ? GetDefaultUnitName(leader.defaultNameId) : leader.text);
        Kivo::Platform::SetFirstNameText(g_systemSaveData != nullptr ? g_systemSaveData->playerName : nullptr);
        std::snprintf(detail, sizeof detail, "name codes \"%s\" and \"%s\"",
                      Kivo::Platform::SkipTextHeader(Kivo::Platform::GetSecondNameText()),
                      Kivo::Platform::SkipTextHeader(Kivo::Platform::GetFirstNameText()));
    }
    {
        // Right after the reset no roster slot is in use, so nothing is read yet.
        u32 inUse = 0;
        for (const ARMY_UNIT_SLOT& e : g_army.roster)
            inUse += e.inUse ? 1 : 0;
        g_army.systemTime = SystemTimeLow();
        ReadAll(g_army, true);
        const size_t at = std::strlen(detail);
        std::snprintf(detail + at, sizeof detail - at, "; graphics of %u roster units read", inUse);
    }
    LogStep(37, detail);
    // Units whose animation asks for it cast their shadow at the game data's scale.
    if (g_battleDataManager.IsLoaded())
        g_battleMapMetrics.shadowScale =
            static_cast<f32>(g_battleDataManager.Table(SpriteShadowScaleTableWord).Row(0).U32(0)) / 100.0f;
    {
        // Layers no system registered take the table's default: drawn, in phase 1, with nothing.
        u32 defaults = 0;
        for (Kivo::Graphics::DrawStage& stage : Kivo::Graphics::g_drawStages) {
            if (stage.installed != 0) continue;
            stage = Kivo::Graphics::DrawStage{};
            ++defaults;
        }
        std::snprintf(detail, sizeof detail, "%u of %d draw layers at their defaults; sprite shadow scale %.2f",
                      defaults, Kivo::Graphics::DrawStageCount, g_battleMapMetrics.shadowScale);
    }
    LogStep(38, detail);
    {
        GameModeState& s = g_gameModeState;
        s.modeFlags = static_cast<u16>((s.modeFlags & ~0x3u) | 0x1u);
        s.modeChangeGuard = static_cast<u16>(s.modeChangeGuard | 0x2u);
        std::snprintf(detail, sizeof detail, "state words 0x%04X 0x%04X", s.modeFlags, s.modeChangeGuard);
    }
    LogStep(39, detail);

    LogStep(40, WaitForSaveIo() ? nullptr : "still busy after 10 s");
}

void GameStartupInitialise() {
    // The game main runs the loading steps ahead, before the first frame; they run here when
    // it did not.
    if (!g_startupStepsRun) RunStartupSteps();
    g_startupStepsRun = false;

    (void)UpdateGameState(false);
    LogStep(41);

    ChooseFirstMode();
    LogStep(42);

    GameFramework::NotifyStartupFinished();
    LogStep(43);
    const bool icon = CreateLoadingIcon();
    const MenuLoadingIcon* made = MenuLoadingIcon::Current();
    LogStep(44, !icon                                  ? "not made"
                : made->GetLayoutInstance() == nullptr ? "on menu layer 3, without its layout"
                : made->icon->IsDummy() || made->spin->IsDummy()
                    ? "on menu layer 3, without its icon panes"
                    : "on menu layer 3, hidden until the file layer has been busy for 30 s");
}

} // namespace Kivo::Application
