// The title controller over the game's own windows and services. Where the game has no such
// window yet (the save/load window's title mode) the factory
// answers null or the poll answers "ended", and the controller goes on without it.
#include <cstring>
#include <type_traits>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/core/GameStart.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/credits/TextSeqCredit.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/title/ChrMake.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/MenuAdvertise.h"
#include "kivo/application/title/MenuGallery.h"
#include "kivo/application/title/TextSeqCaption.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/application/title/TopMenu.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application::Title {

namespace {

using Framework::MenuWindow;

constexpr int MusicChannel = 0;
constexpr u32 CaptionSpace = 7;
constexpr u32 ActivityNoticeText = 1102;
constexpr int NewGameVariable = 2198;
// The title credits: the browser form, run in the title's memory area, on credit data 0, with music.
constexpr u32 CreditSpace = 7;
constexpr i32 TitleCreditType = 2;
constexpr int CreditDataIndex = 0;

bool g_skipCreation = false;
int g_systemFlagAtTitle = -1;

Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager* Activities() {
    return Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
}

class ProductHost final : public MasterControlHost {
public:
    MenuWindow* CreateTopMenu(MenuWindow* owner) override { return TopMenu::Create(owner); }
    void ResetTopMenu(MenuWindow* topMenu, u32 type) override { static_cast<TopMenu*>(topMenu)->Reset(type); }
    MenuWindow* CreateChrMake(MenuWindow* owner) override {
        if (g_skipCreation) {
            nn::diag::LogVerbose(1, "title: character creation skipped; a new game takes the template hero");
            return nullptr;
        }
        ChrMake* w = ChrMake::Create(owner);
        if (w == nullptr)
            nn::diag::LogVerbose(0, "title: no room for character creation; a new game takes the template hero");
        return w;
    }
    void RewindChrMake(MenuWindow* chrMake) override {
        if (chrMake != nullptr) static_cast<ChrMake*>(chrMake)->Rewind();
    }
    // Asked to skip, the pages would end at once; the title then starts as soon as without them.
    MenuWindow* CreateAdvertise() override {
        if (IsAdvertiseSkipRequested()) return nullptr;
        MenuAdvertise* w = MenuAdvertise::Create();
        if (w == nullptr) nn::diag::LogVerbose(0, "title: no room for the advertise pages");
        return w;
    }
    bool AdvertiseFinished(MenuWindow* advertise) override {
        return advertise == nullptr || static_cast<MenuAdvertise*>(advertise)->state == MenuAdvertise::Finished;
    }
    MenuWindow* CreateGallery() override {
        MenuGallery* w = MenuGallery::Create();
        if (w == nullptr) nn::diag::LogVerbose(0, "title: no room for the gallery");
        return w;
    }
    bool GalleryFinished(MenuWindow* gallery) override {
        return gallery == nullptr || static_cast<MenuGallery*>(gallery)->done != 0;
    }
    void OpenCaption(u16 caption, bool attract) override {
        Title::OpenCaption(CaptionSpace, static_cast<i16>(caption), false);
        if (attract) MarkCaptionDemo();
    }
    bool CaptionOpen() override { return TextSeq::TextSeqCaption::Get() != nullptr; }
    void OpenCredits() override {
        Title::OpenCredits(CreditSpace, TitleCreditType, false, CreditDataIndex, true);
        if (TextSeq::TextSeqCredit::Get() == nullptr)
            nn::diag::LogVerbose(1, "title: the credit window could not be opened; the top menu comes back");
        else
            nn::diag::LogVerbose(1, "title: credits opened");
    }
    bool CreditsOpen() override { return TextSeq::TextSeqCredit::Get() != nullptr; }

    void StartTitleData() override { (void)TitleCommon::Create(); }
    bool TitleDataEnded() override {
        TitleCommon* c = TitleCommon::Get();
        if (c != nullptr && !c->IsLoadEnded()) return false;
        if (c != nullptr) c->ReleaseRequest();
        return true;
    }
    void LoadTitleSoundBanks() override {
        if (TitleCommon* c = TitleCommon::Get()) c->LoadSoundBanks();
    }
    void ReleaseTitleData() override { TitleCommon::Release(); }

    bool SaveLoadBusy() override {
        return Framework::g_saveLoadManager != nullptr && Framework::g_saveLoadManager->Current() != nullptr;
    }
    void OpenLoadWindow() override {
        if (g_menuSaveLoadManager == nullptr || !g_menuSaveLoadManager->Open(MenuSaveLoadManager::OpenLoad, true, 0))
            nn::diag::LogVerbose(1, "title: the load window could not be opened; the load ends without a game");
    }
    // The controller waits while the window works or closes, and hears cancelled (2) or done (3).
    int PollLoadWindow() override {
        if (g_menuSaveLoadManager == nullptr) return 0;
        const int answer = g_menuSaveLoadManager->Poll();
        return answer == 4 ? 1 : answer;
    }
    void CloseLoadWindow() override {
        if (g_menuSaveLoadManager != nullptr) g_menuSaveLoadManager->Close(true);
    }
    void OpenSystemDataWindow() override {
        if (g_menuSaveLoadSystemManager != nullptr) g_menuSaveLoadSystemManager->OpenLoad();
    }
    bool SystemDataDone() override {
        if (g_menuSaveLoadSystemManager != nullptr) {
            g_menuSaveLoadSystemManager->Update();
            const SystemWindow* w = g_menuSaveLoadSystemManager->Current();
            if (w != nullptr && w->finished == 0) return false;
        }
        if (g_systemFlagAtTitle >= 0 && g_systemSaveData != nullptr) {
            g_systemSaveData->SetSystemFlag(g_systemFlagAtTitle, true);
            nn::diag::LogVerbose(1, "title: system flag %d set", g_systemFlagAtTitle);
        }
        return true;
    }
    void CloseSystemDataWindow() override {
        if (g_menuSaveLoadSystemManager != nullptr) g_menuSaveLoadSystemManager->Close();
    }

    bool ActivityLaunchPending() override { return Activities() != nullptr && Activities()->IsActivityLaunchPending(); }
    void OpenContinue() override {
        if (g_menuSaveLoadContinueManager != nullptr) OpenContinueWindow(g_menuSaveLoadContinueManager, true, false);
    }
    int ContinueState() override {
        const ContinueWindow* w =
            g_menuSaveLoadContinueManager != nullptr ? g_menuSaveLoadContinueManager->window : nullptr;
        if (w == nullptr) return -1;
        if (w->state != ContinueWindow::Done) return 0;
        return w->loaded != 0 ? 1 : 2;
    }
    void DestroyContinue() override {
        if (g_menuSaveLoadContinueManager != nullptr) DestroyContinueWindow(g_menuSaveLoadContinueManager);
    }
    void EndCurrentActivity() override { Kivo::Application::EndCurrentActivity(); }
    bool ActivityMatchesSave() override { return IsActivityMatchingSave(); }
    void AcknowledgeActivityLaunch() override {
        if (Activities() != nullptr) Activities()->AcknowledgeActivityLaunch();
    }
    void PlayLoadedGameSounds() override { (void)Framework::PlaySe(60, 0, true, 1.0f); }
    void OpenActivityNotice() override {
        ConfirmParam p;
        p.message = FindMenuTextEntry(ActivityNoticeText).second;
        if (p.message == nullptr) p.message = "";
        OpenConfirmWindow(&p);
    }
    int NoticeState() override { return GetConfirmWindowState(); }
    void CloseNotice() override { CloseConfirmWindow(); }
    void ClearSystemDataDirty() override {
        if (g_systemSaveData != nullptr) g_systemSaveData->dirty = 0;
    }

    void StopMusic(u32 fadeMs) override { Framework::StopStreamMusic(Framework::GetSoundStream(MusicChannel), fadeMs); }
    bool MusicStopped() override {
        return Framework::GetStreamMusicState(Framework::GetSoundStream(MusicChannel)) == 0;
    }

    // Character creation's frame and narration effects, read ahead while the top menu fades out.
    void PrefetchNewGameEffects() override {
        for (const u32 id : {911u, 912u}) {
            const bool asked = PrefetchEffectFile(id);
            nn::diag::LogVerbose(1, "title: effect %u (file %u/%u) %s", id, Effect::EffectFileGroup,
                                 MapEffectFileId(id), asked ? "read ahead" : "not read ahead");
        }
    }
    void ResetForNewGame() override { Title::ResetForNewGame(); }
    void StartNewGame(MenuWindow* chrMake) override {
        if (chrMake != nullptr) JoinHero(static_cast<ChrMake*>(chrMake)->hero);
        // Character creation starts the story itself; the template hero's game starts it here.
        else
            SetCurrentEventNumbers(1, 1);
        QueueNewGameStart();
    }
    // The hero made by character creation joins the army.
    static void JoinHero(const UNIT_PARAM& hero) {
        if (hero.unitId == 0) return;
        if (AddMember(g_army, hero, nullptr, AddMemberTakeEquipment) == nullptr)
            nn::diag::LogVerbose(0, "title: no free army slot for the hero");
        StatGrowth g;
        StatGrowth::Init(g, hero);
        const i32* base = g.Row(StatGrowth::Base);
        nn::diag::LogVerbose(1,
                             "title: new game queued with hero unit %u name text %u class %u level %u deity %u "
                             "hp %u stats %d %d %d %d %d %d %d %d %d %d",
                             hero.unitId, hero.nameId, hero.classId, hero.level, hero.deity, hero.derived[0], base[0],
                             base[1], base[2], base[3], base[4], base[5], base[6], base[7], base[8], base[9]);
    }
    void ApplyLoadedImage(const u8* image, u32 size, bool syncActivity) override {
        Framework::SaveDataBase& game = SaveLoad::GameImage();
        if (image != nullptr && size != 0 && image != game.image) {
            void* copy =
                Ov::Memory::Allocate(size, 16, Ov::Memory::MS_SAVELOAD, "Kivo/Application/Title/TitleMasterControl", 0);
            if (copy == nullptr) {
                nn::diag::LogVerbose(1, "title: no room for the loaded game image (%u bytes)", size);
                return;
            }
            std::memcpy(copy, image, size);
            game.Adopt(copy, size);
            ApplyLoadedGameImage(syncActivity);
            game.Release();
            return;
        }
        ApplyLoadedGameImage(syncActivity);
    }
    int ResumeMode() override { return SaveLoad::GetResumeMode(); }
    void QueueResumeStart() override {
        const int mode = ResumeMode();
        nn::diag::LogVerbose(1, "title: the loaded game resumes in mode %d (%s)", mode,
                             mode == 1 ? "the battle" : "the world map");
        Kivo::Application::QueueResumeStart(mode);
    }
    const u8* GameImage(u64* capacity) override {
        const Framework::SaveDataBase& game = SaveLoad::GameImage();
        *capacity = game.image != nullptr ? game.capacity : 0;
        return game.image;
    }
    void ReleaseGameImage() override { SaveLoad::GameImage().Release(); }
    // The scene draw takes the shared camera: a title shows no world left over from the game
    // before it. Notices of that game (one sliding in when it ended) go with it too.
    void ResetTitleScene(bool entering) override {
        if (!entering) {
            Effect::SetEffectSceneCamera(nullptr, nullptr, nullptr);
            return;
        }
        ResetViewRecord(g_gameCamera, 1.0f);
        // The scene camera globals: no turn, zoom 1, the distance 1000 and a cleared counter; the
        // title's scenes (character creation's cards) are seen through them.
        BattleManager::Camera& globals = g_battleManager.camera;
        globals.a = globals.b = globals.c = 0;
        globals.scale = 1.0f;
        globals.farDistance = 1000.0f;
        // Half the 480 by 270 layout space in world units, as the battle's view.
        const f32 extent[2] = {SpritePixelScale * 240.0f, SpritePixelScale * 135.0f};
        SetSceneCamera(g_gameCamera, static_cast<f32>(globals.a), static_cast<f32>(globals.b), globals.scale,
                       globals.farDistance, extent);
        const f32 eye[3] = {0.0f, 0.0f, globals.farDistance};
        Effect::SetEffectSceneCamera(g_gameCamera.view, g_gameCamera.projection, eye);
        // The game that ended holds no unit picture or unit graphic any more.
        if (const ArmyServices& army = GetArmyServices(); army.resetGraphicRefs != nullptr) {
            army.resetGraphicRefs();
            nn::diag::LogVerbose(1, "title: the army's unit pictures and unit graphics hold no references");
        }
        if (MenuNoticeWindow* notices = MenuNoticeWindow::Current()) {
            notices->ResetSlots();
            nn::diag::LogVerbose(1, "title: the notice window's %d slots are cleared", MenuNoticeWindow::SlotCount);
        }
    }
};

} // namespace

void ResetForNewGame() {
    // A new game goes on with no battle an earlier load suspended.
    (void)SaveLoad::TakeBattleResume();
    ARMY::Reset(g_army);
    g_gameProgress = GAME_PROGRESS{};
    // The cleared army owns nothing, so its obtained-id lists start empty too.
    RebuildOwnedIdLists(ObtainedIdLists(), OWNED_ID_BITS{});
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    for (GameFlagSlot& slot : g_gameFlagWork.slots)
        slot.date.Reset();
    SetVariable(GameFlagWorkStore(), NewGameVariable, 1);
    // The challenges met and the stages cleared belong to the game that met them.
    std::memset(g_battleManager.earnedChallenges, 0, sizeof g_battleManager.earnedChallenges);
    std::memset(g_battleManager.clearedStages, 0, sizeof g_battleManager.clearedStages);
    // The story's level limit starts from the data; without it no unit could gain experience.
    RaiseVariable2178FromData(GameFlagWorkStore());
    nn::diag::LogVerbose(1, "title: the game state is reset for a new game");
}

void SetSkipCharacterCreation(bool skip) {
    g_skipCreation = skip;
}

void SetSystemFlagAtTitle(int flag) {
    g_systemFlagAtTitle = flag;
}

MasterControlHost& ProductMasterControlHost() {
    static ProductHost host;
    return host;
}

} // namespace Kivo::Application::Title
