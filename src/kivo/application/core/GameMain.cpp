#include "kivo/application/unit/WeaponImage.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/core/GameMain.h"

#include "kivo/application/menu/MenuIcon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameStartup.h"
#include "kivo/application/core/ButtonIconTables.h"
#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/core/SystemInitData.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/MenuSampleDriver.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuListParams.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/worldmap/SceneOpener.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/application/menu/MenuChipPicture.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/GameStateDigest.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/SoundSystem.h"
#include "kivo/framework/ThreadManager.h"
#include "nn/oe/ApplicationServices.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/graphics/SpriteList.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/FontPackage.h"
#include "kivo/platform/FontRenderer.h"
#include "ks/lyt/FontManager.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/GraphicsDeviceFrame.h"
#include "kivo/platform/HudMessage.h"
#include "kivo/platform/MessageDialog.h"
#include "kivo/platform/PlatformMisc.h"
#include "kivo/platform/TextObject.h"
#include "kivo/framework/TitleLayout.h"
#include "kivo/application/title/MasterControl.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"
#include "nn/os/Tick.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/framework/ViewFramework.h"

namespace Kivo::Application {

SystemSaveData* g_systemSaveData = nullptr;

namespace {

using Ov::Memory::MemorySpaces;

constexpr const char* GameMainTag = "Kivo/Application/GameMain";
constexpr int MenuResourceHolderCount = 64;

SuspendRecord g_suspendRecord;
bool g_initialized = false;
TEXT_MANAGER* g_gameMainTextManager = nullptr;
MenuDynamicTexture* g_menuResourceHolders = nullptr;
Kivo::Framework::ModelContainer* g_ownedModelContainer = nullptr;

void* DefaultAllocate(u64 size, u64 alignment, MemorySpaces area, const char* tag, int line) {
    return Ov::Memory::Allocate(size, alignment, area, tag, line);
}

void DefaultFree(void* block) {
    Ov::Memory::Free(block);
}

const GameMainAllocator g_defaultAllocator{DefaultAllocate, DefaultFree};
const GameMainAllocator* g_allocator = &g_defaultAllocator;

bool HostContentFailure(const std::string& message) {
    ReportMissingContent(message);
}

ContentFailureHandler g_contentFailure = HostContentFailure;

// The framework's desired language to the game's text language.
void ChooseTextLanguage() {
    int language = 0;
    char code[3] = {};
    char region[3] = {};
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    if (framework != nullptr && framework->GetLanguageCode(code, region)) {
        const std::string c(code), r(region);
        if (c == "ja")
            language = 0;
        else if (c == "en")
            language = 1;
        else if (c == "fr")
            language = 2;
        else if (c == "de")
            language = 3;
        else if (c == "es")
            language = 4;
        else if (c == "zh" && r == "cn")
            language = 5;
        else if (c == "zh" && r == "tw")
            language = 6;
        else if (c == "ko")
            language = 7;
    }
    SetLanguage(language);
    static const char* const Codes[] = {"ja", "en", "fr", "de", "es", "zh-cn", "zh-tw", "ko"};
    nn::diag::LogVerbose(1, "kivo: text language %d (%s)", language, Codes[language]);
    // The word filter checks typed names against the block of the game's text language.
    Ov::AKW::Kesto::KestoAKWManager::SetLanguageSource(&GetLanguage);
}

void MountFileTableZero(Kivo::Platform::FileSystem& fs) {
    // Channel 1 holds one queued request: a newer one replaces it.
    fs.channelLimit[1] = 1;
    int slot = -1;
    while ((slot = fs.MountFileTable(nullptr)) < 0) {
        if (!g_contentFailure("kivo: " + fs.LastError() + " (give the content directory with --data DIR)")) return;
        Kivo::Framework::ThreadManager::Yield();
    }
    nn::diag::LogVerbose(1, "kivo: read %s (%zu bytes, %u file ids)", fs.LastPath().c_str(),
                         static_cast<std::size_t>(fs.tables[slot].size),
                         static_cast<unsigned>(fs.tables[slot].entryCount));
    fs.ready = 1;
    for (Kivo::Platform::FileRequestHolder& h : Kivo::Platform::g_fileRequestHolders)
        h = {};
}

template <class T> void FreeArray(T*& objects, int count) {
    if (objects == nullptr) return;
    for (int i = 0; i < count; ++i)
        objects[i].~T();
    GetGameMainAllocator().free(objects);
    objects = nullptr;
}

// A run that ends through the platform's exit (a --frames run, a quit request) skips the
// teardown: the sound engine is still stopped in order, so its thread does not run on into the
// process exit and an audio file being written is closed.
void EndGameAtExit() {
    // The state as the run leaves it, before anything is torn down.
    PrintGameStateDigestIfAsked();
    // The effect sample unregisters its archive while the effect module still runs.
    Kivo::Framework::EndGfxSampleDriver();
    Kivo::Framework::EndEfxSampleDriver();
    EndEngineEffects();
    Kivo::Framework::StopAllSounds();
    Kivo::Framework::DestroySoundManager();
    ClearFrameworkCallback();
    // The display settings are kept however the run ends.
    if (g_systemInitData != nullptr) g_systemInitData->SaveIfNeeded(false);
}

} // namespace

void SetGameMainAllocator(const GameMainAllocator* allocator) {
    g_allocator = allocator != nullptr ? allocator : &g_defaultAllocator;
}

const GameMainAllocator& GetGameMainAllocator() {
    return *g_allocator;
}

void SetContentFailureHandler(ContentFailureHandler handler) {
    g_contentFailure = handler != nullptr ? handler : HostContentFailure;
}

void ReportMissingContent(const std::string& message) {
    nn::diag::LogVerbose(0, "%s", message.c_str());
    std::fflush(stderr);
    // Nothing has been saved yet and the static objects hold half-built state: end at once.
    std::_Exit(MissingContentExitStatus);
}

bool CheckGameContent() {
    std::string why;
    if (Kivo::Platform::ProbeFileTable(&why)) return true;
    (void)g_contentFailure("kivo: " + why + " (give the content directory with --data DIR)");
    return false;
}

void CreateSystemSaveDataHolder() {
    Kivo::Framework::g_systemSaveImage = GameMainNew<Kivo::Framework::SaveDataBase>(
        Ov::Memory::MS_FILESYSTEM, 8, "Kivo/Framework/System/SystemSaveData", 56, SystemSaveData::Version);
}

void DestroySaveLoadManager() {
    Kivo::Framework::SaveLoadManager* manager = Kivo::Framework::g_saveLoadManager;
    if (manager == nullptr) return;
    manager->ClearOperation();
    GameMainDelete(Kivo::Framework::g_saveLoadManager);
}

namespace {
// The picture cache lives as long as the program; the game main publishes it and gives its
// memory back.
PictureCache g_gameMainPictureCache;
// Published for the whole run; the game data gives it its blocks when it is read.
MapIconSet g_gameMainMapIconSet;
} // namespace

bool IsGameMainInitialized() {
    return g_initialized;
}

void GameMainInitialize(u16 width, u16 height) {
    // A second start (a framework made again in one process) first ends the first one.
    if (g_initialized) GameMainFinalize();
    using namespace Ov::Memory;
    for (void*& p : g_gameMainPointerTable)
        p = nullptr;
    g_gameMainPointerTableAddress = g_gameMainPointerTable;
    ResetAiThinkContext(g_aiThinkContext);

    g_unitGraphicTable = GameMainNew<UnitGraphicTable>(MS_STAGE, 8, GameMainTag, 381);
    g_gameMainPictureCache.Init();
    g_rotatingTextureBankA = GameMainNew<RotatingTextureBankA>(MS_BATTLE, 8, GameMainTag, 382);
    g_rotatingTextureBankB = GameMainNew<RotatingTextureBankB>(MS_EVENT, 8, GameMainTag, 383);
    g_battleTextureBank = GameMainNew<BattleTextureBank>(MS_BATTLE, 8, GameMainTag, 384);
    g_gameMainTextManager = GameMainNew<TEXT_MANAGER>(MS_TEXT, 8, GameMainTag, 385);
    g_textManager = g_gameMainTextManager;

    g_menuSaveLoadManager =
        GameMainNew<MenuSaveLoadManager>(MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadManager", 53);
    g_menuSaveLoadContinueManager = GameMainNew<MenuSaveLoadContinueManager>(
        MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadContinueManager", 339);
    g_menuSaveLoadErrorManager = GameMainNew<MenuSaveLoadErrorManager>(
        MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadErrorManager", 66);
    g_menuSaveLoadSuspendManager = GameMainNew<MenuSaveLoadSuspendManager>(
        MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadSuspendManager", 464);
    g_menuSaveLoadAutoManager = GameMainNew<MenuSaveLoadAutoManager>(
        MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadAutoManager", 240);
    g_menuSaveLoadSystemManager = GameMainNew<MenuSaveLoadSystemManager>(
        MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadSystemManager", 521);
    Kivo::Framework::g_saveLoadManager =
        GameMainNew<Kivo::Framework::SaveLoadManager>(MS_SAVELOAD, 8, "Kivo/Framework/System/SaveLoadManager", 414);

    (void)SaveLoad::enumGameData();
    if (Kivo::Framework::g_saveLoadManager != nullptr) {
        for (int i = 0; i < 60; ++i)
            Kivo::Framework::g_saveLoadManager->Update();
    }

    // The system image object; its buffer is set up when the system data is written.
    CreateSystemSaveDataHolder();
    g_systemSaveData = GameMainNew<SystemSaveData>(MS_FILESYSTEM, 8, "Kivo/Application/System/SystemSaveData", 0);
    ChooseTextLanguage();
    // A fresh record first: a second start-up in one process must not inherit the last run's
    // error request or return mode, which the reset keeps on purpose.
    g_gameModeState = GameModeState{};
    ResetGameModeState();

    (void)CreateBackgroundTasks();
    GameMainNew<Kivo::Framework::InputDeviceManager>(MS_sys, 8, "Kivo/Framework/Input/InputDeviceManager", 0,
                                                     g_systemSaveData != nullptr ? &g_systemSaveData->handlers
                                                                                 : nullptr);

    for (u32& w : MenuBlockFlags)
        w = 0;
    MenuBlockFlags[15] = 1;

    g_gameModeState.screenWidth = width;
    g_gameModeState.screenHeight = height;
    Kivo::Platform::g_graphicsDevice = GameMainNew<Kivo::Platform::GraphicsDevice>(
        MS_GRAPHICS, 8, "Kivo/Platform/Common/Graphics/GraphicsDevice", 230, width, height);
    CreateHudMessageSemaphore();
    GameMainNew<Kivo::Framework::MovieDecoder>(MS_FILESYSTEM, 16, "Kivo/Framework/Common/Decoder/MovieDecoder", 136);
    Kivo::Framework::MovieDecoder::SetVoiceSource([] { return GetVoiceSetting() != 0; });
    Kivo::Framework::MovieDecoder::SetCueSource(
        [](u16 movie, bool voiceOn) { return g_systemData.MovieSoundCue(movie, voiceOn); });

    Kivo::Platform::g_fileSystem =
        GameMainNew<Kivo::Platform::FileSystem>(MS_FILESYSTEM, 16, "Kivo/Platform/Common/File/FileSystem", 95);
    if (Kivo::Platform::g_fileSystem != nullptr) MountFileTableZero(*Kivo::Platform::g_fileSystem);
    {
        // The battle's named sound commands are events of the sound configuration; its own sound
        // effects (the speed toggle's) play as the menus' do.
        BattleRules rules = GetBattleRules();
        rules.postSoundCommand = &Kivo::Framework::PostSoundEvent;
        rules.playSe = [](int sound, f32 volume) { Kivo::Framework::PlaySeVolume(sound, 0, volume); };
        SetBattleRules(rules);
    }
    nn::oe::host::SetExitHook(&EndGameAtExit);
    // The menu resource manager; the start-up reads its packs.
    Kivo::Framework::g_menuResourceManager =
        GameMainNew<Kivo::Framework::MenuResourceManager>(MS_MENU, 16, "Kivo/Framework/Menu/MenuResource", 0);

    Kivo::Platform::g_messageDialog =
        GameMainNew<Kivo::Platform::MessageDialog>(MS_NETWORK, 16, "Kivo/Platform/Common/Network/MsgDialog", 87);
    g_gameModeState.messageDialogNumber = 0;
    g_gameModeState.messageDialogRequest = 0;
    CreateActivityMutex();
    g_battleDataManager.ResetForLoading();
    if (Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance()) (void)fw->PlatformHookB();

    g_menuSaveLoadResource =
        GameMainNew<MenuSaveLoadResource>(MS_SAVELOAD, 8, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadResource", 59);

    GameMainDelete(Effect::g_battleEffectRequests);
    Effect::g_battleEffectRequests =
        GameMainNew<Effect::BattleEffectRequests>(MS_BATTLE, 8, "Kivo/Application/Effect/BattleEffectRequests", 0);
    GameMainDelete(g_ownedModelContainer);
    g_ownedModelContainer =
        GameMainNew<Kivo::Framework::ModelContainer>(MS_STAGE, 8, "Kivo/Framework/Worldmap/ModelContainer", 0);
    Kivo::Framework::g_modelContainer = g_ownedModelContainer;
    GameMainDelete(g_worldmapObjectManager);
    g_worldmapObjectManager =
        GameMainNew<WorldmapObjectManager>(MS_STAGE, 8, "Kivo/Application/Worldmap/WorldmapObjectManager", 0);
    FreeArray(g_menuResourceHolders, MenuResourceHolderCount);
    if (void* block = GetGameMainAllocator().allocate(sizeof(MenuDynamicTexture) * MenuResourceHolderCount, 8, MS_MENU,
                                                      "Kivo/Framework/Menu/MenuResource", 503)) {
        g_menuResourceHolders = static_cast<MenuDynamicTexture*>(block);
        for (int i = 0; i < MenuResourceHolderCount; ++i)
            ::new (&g_menuResourceHolders[i]) MenuDynamicTexture();
    }
    Kivo::Graphics::CreateOrderTables();
    Kivo::Graphics::ClearDrawStages();
    Kivo::Graphics::SetupDrawStages();
    Kivo::Platform::InitClutSlots();
    g_eventActorTable.ReservePaletteSlots();
    // The map background's faded objects join the scene draw's sprite list while it is open.
    g_bgSpriteList.isOpen = [] { return Kivo::Graphics::g_spriteList.closed == 0; };
    g_bgSpriteList.append = [](const BgSpriteEntry& e) {
        Kivo::Graphics::SpriteEntry entry;
        entry.flags = e.kind;
        entry.code = e.objectId;
        entry.color = e.color | (static_cast<u32>(e.alpha) << 24);
        Kivo::Graphics::g_spriteList.Append(entry);
    };


    if (Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance()) {
        fw->SetWindowCallbackA([] {});
        fw->SetWindowCallbackB([](bool on) { SetApplicationFocus(on); });
        fw->SetSystemEventCallbacks(
            [] {
                if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->OnSystemEvent(true);
            },
            [] {
                if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->OnSystemEvent(false);
            });
    }
    g_initialized = true;
    // The start-up's loads and resets, ahead of game mode 1, which finishes the start-up.
    RunStartupSteps();
}

// The framework outlives the game main: the callbacks the start-up gave it, which reach into
// the game's objects, are replaced by empty ones before those objects go.
void ClearFrameworkCallback() {
    Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance();
    if (fw == nullptr) return;
    fw->SetWindowCallbackA({});
    fw->SetWindowCallbackB({});
    fw->SetSystemEventCallbacks({}, {});
    nn::diag::LogVerbose(1, "kivo: the game's framework callbacks are dropped");
}

void GameMainFinalize() {
    if (!g_initialized) return;
    EndMenuSampleDriver();
    Kivo::Framework::EndGfxSampleDriver();
    Kivo::Framework::EndEfxSampleDriver();
    EndEngineEffects();
    if (g_menuSaveLoadManager != nullptr) g_menuSaveLoadManager->Close(true);
    MenuBlockFlags[15] |= 1;
    WorldmapManager::ReleaseCurrentScene();
    MenuSaveLoadSystem::Release();

    if (Kivo::Framework::MovieDecoder* movie = Kivo::Framework::MovieDecoder::GetInstance()) {
        movie->Shutdown();
        GameMainDelete(movie);
    }
    ReleaseMovieDrawList();
    ReleaseFrameTargets();

    WorldmapManager::Shutdown();
    Kivo::Graphics::DestroyOrderTables();
    Kivo::Graphics::ClearDrawStages();
    g_eventActorTable.Shutdown();
    Kivo::Platform::ResetClutSlots();
    for (i16& slot : g_gameStateClutSlots)
        slot = -1;

    if (Kivo::Framework::g_modelContainer != nullptr) Kivo::Framework::g_modelContainer->Clear();
    if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->Empty();

    ReleaseBattleObjectTables();
    ResetBattleState();
    ReleasePanelBuffer(g_battlePanelBuffer);

    if (g_rotatingTextureBankA != nullptr) g_rotatingTextureBankA->Release();
    if (g_textManager != nullptr) g_textManager->ReleaseAll();
    if (g_battleTextureBank != nullptr) g_battleTextureBank->Release();
    // The table itself, and its global, go with the game main further down.
    if (g_unitGraphicTable != nullptr)
        for (UnitGraphicTable::Entry& e : g_unitGraphicTable->entries)
            e.holder.Release();
    if (g_rotatingTextureBankB != nullptr) g_rotatingTextureBankB->Release();
    ReleaseBattleResultMenus();

    if ((g_gameModeState.modeFlags & ModeFlagBattleActive) != 0) {
        LeaveBattle();
        g_gameModeState.modeFlags &= static_cast<u16>(~ModeFlagBattleActive);
    }

    ReleaseBgLoadState();
    ReleaseOrganizeShopWindows();
    ReleaseAiSquads();
    ReleaseResidentWindows();

    Kivo::Platform::FontRenderer::Release();
    Effect::EffectManager::buffer = nullptr;
    Effect::EffectManager::ShutdownLibrary();
    if (Effect::g_effectManager.initialised) EffectShutdown();
    Kivo::Framework::StopAllSounds();
    while (!Kivo::Framework::IsSoundStopped()) {
        Kivo::Framework::UpdateSound();
        Kivo::Framework::ThreadManager::Sleep(1);
    }

    Kivo::Framework::CloseTitleLayout();
    ResetBattleRuleTables();
    g_battleDataManager.Release();
    nn::oe::host::SetExitHook(nullptr);
    Kivo::Framework::DestroySoundManager();

    GameMainDelete(Effect::g_battleEffectRequests);
    GameMainDelete(g_ownedModelContainer);
    Kivo::Framework::g_modelContainer = nullptr;
    GameMainDelete(g_worldmapObjectManager);
    FreeArray(g_menuResourceHolders, MenuResourceHolderCount);
    DestroyResidentWindows();
    Kivo::Framework::ShutdownMenuSystem();
    MenuDataManager::Release();
    GameMainDelete(Kivo::Framework::g_menuResourceManager);

    if (Kivo::Framework::InputDeviceManager* input = Kivo::Framework::InputDeviceManager::GetInstance())
        GameMainDelete(input);

    MenuSaveLoadSystem::Release();
    if (Kivo::Platform::g_graphicsDevice != nullptr) Kivo::Platform::g_graphicsDevice->Shutdown();
    Kivo::Platform::DestroyGraphicsDevice(GetGameMainAllocator().free);
    GameMainDelete(Kivo::Platform::g_messageDialog);
    DestroySaveLoadManager();
    Kivo::Platform::DestroyFileSystem(GetGameMainAllocator().free);
    Kivo::Platform::g_hudMessageSema.reset();

    WorldmapManager::Release();
    GameMainDelete(g_menuSaveLoadSystemManager);
    GameMainDelete(g_menuSaveLoadContinueManager);
    GameMainDelete(g_menuSaveLoadErrorManager);
    GameMainDelete(g_menuSaveLoadAutoManager);
    GameMainDelete(g_menuSaveLoadSuspendManager);

    g_flagScriptSystem.Reset();
    g_eventDataManager.Release();

    GameMainDelete(g_rotatingTextureBankA);
    if (g_textManager == g_gameMainTextManager) g_textManager = nullptr;
    GameMainDelete(g_gameMainTextManager);
    GameMainDelete(g_battleTextureBank);
    g_gameMainPictureCache.Destroy();
    g_gameMainPictureCache.ReleaseMemory();
    g_gameMainMapIconSet.Release();
    g_weaponImages.ResetSlots();
    g_weaponImages.ReleaseMemory();
    if (UnitGraphicTable* table = g_unitGraphicTable) {
        table->Destroy();
        table->ReleaseMemory();
        GameMainDelete(table);
    }
    GameMainDelete(g_rotatingTextureBankB);

    // Not in the teardown list, but created by the start-up: freed here so nothing leaks.
    DestroyMenuSaveLoadManager();
    ReleaseBgPictureFxPicture();
    GameMainDelete(g_menuSaveLoadResource);
    GameMainDelete(g_activity);
    GameMainDelete(g_systemSaveData);
    GameMainDelete(Kivo::Framework::g_systemSaveImage);
    ClearFrameworkCallback();

    ClearGameStateData();
    UnwindTransitionStack();
    if (g_systemInitData != nullptr) g_systemInitData->SaveIfNeeded(false);
    SystemInitData::DestroyInstance();
    DestroyBackgroundTasks();
    g_gameMainPointerTableAddress = nullptr;
    g_initialized = false;
}

void SetGameSoundSuspended(bool suspended) {
    g_suspendRecord.soundSuspended = suspended ? 1 : 0;
    Kivo::Framework::SetSoundSuspended(suspended);
    // Picture and sound pause together.
    Kivo::Framework::SetMoviePaused(suspended);
}

void NoteSuspendTime(bool suspended) {
    // The movie controller takes the moment once it exists.
    g_suspendRecord.timeNanoseconds =
        static_cast<u64>(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetNanoSeconds());
    g_suspendRecord.suspended = suspended ? 1 : 0;
    ++g_suspendRecord.noticeCount;
}

const SuspendRecord& GetSuspendRecord() {
    return g_suspendRecord;
}

} // namespace Kivo::Application
