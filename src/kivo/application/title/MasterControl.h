#pragma once
// The title screen's invisible controller window: it shows one of the title's sub-windows at a
// time (top menu, character creation, advertise pages, gallery) with a short history to step
// back, loads the title's shared data, and runs the title flow from the system-data load to one
// of three ends: a new game, a loaded game, or a plain close. Sub-windows talk to it with
// WindowMsg 28 whose first parameter is a command. What it asks of the rest of the game goes
// through its host, so that the flow runs the same over the product's windows and a test's.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application::Title {

class MasterControlHost {
public:
    virtual ~MasterControlHost() = default;
    // The sub-windows. A factory answers null where the game has no such window yet; the flow
    // then goes on without it.
    virtual Framework::MenuWindow* CreateTopMenu(Framework::MenuWindow* owner) = 0;
    // 0 first showing or after the attract, 1 after command 3, 2 after the credits, 3 after
    // the gallery.
    virtual void ResetTopMenu(Framework::MenuWindow* topMenu, u32 type) = 0;
    virtual Framework::MenuWindow* CreateChrMake(Framework::MenuWindow* owner) = 0;
    virtual void RewindChrMake(Framework::MenuWindow* chrMake) = 0;
    virtual Framework::MenuWindow* CreateAdvertise() = 0;
    virtual bool AdvertiseFinished(Framework::MenuWindow* advertise) = 0;
    virtual Framework::MenuWindow* CreateGallery() = 0;
    virtual bool GalleryFinished(Framework::MenuWindow* gallery) = 0;
    // Caption 1 attract, 2 the opening; the caption and credit windows are "open" until gone.
    virtual void OpenCaption(u16 caption, bool attract) = 0;
    virtual bool CaptionOpen() = 0;
    virtual void OpenCredits() = 0;
    virtual bool CreditsOpen() = 0;
    // The title data (file 2500/0) and the title's layout resources.
    virtual void StartTitleData() = 0;
    virtual bool TitleDataEnded() = 0;
    virtual void LoadTitleSoundBanks() = 0;
    virtual void ReleaseTitleData() = 0;
    // Save and load: the manager's running operation; the load window (poll: 1 busy, 3 loaded,
    // else ended); the system-data load window (true once gone or finished).
    virtual bool SaveLoadBusy() = 0;
    virtual void OpenLoadWindow() = 0;
    virtual int PollLoadWindow() = 0;
    virtual void CloseLoadWindow() = 0;
    virtual void OpenSystemDataWindow() = 0;
    virtual bool SystemDataDone() = 0;
    virtual void CloseSystemDataWindow() = 0;
    // The console-activity launch and its continue window: -1 no window, 0 running, 1 loaded,
    // 2 ended without a load.
    virtual bool ActivityLaunchPending() = 0;
    virtual void OpenContinue() = 0;
    virtual int ContinueState() = 0;
    virtual void DestroyContinue() = 0;
    virtual void EndCurrentActivity() = 0;
    virtual bool ActivityMatchesSave() = 0;
    virtual void AcknowledgeActivityLaunch() = 0;
    virtual void PlayLoadedGameSounds() = 0;
    // The notice of menu text 1102: -1 gone, 9 decided, 12 closed, else shown.
    virtual void OpenActivityNotice() = 0;
    virtual int NoticeState() = 0;
    virtual void CloseNotice() = 0;
    virtual void ClearSystemDataDirty() = 0;
    // The title music on the music stream.
    virtual void StopMusic(u32 fadeMs) = 0;
    virtual bool MusicStopped() = 0;
    // The game's state: effects for the new game, its reset, the hero's entry from character
    // creation and the queued start; the loaded image applied (the game image then points at
    // its own buffer again), the resume mode and the queued resume.
    virtual void PrefetchNewGameEffects() = 0;
    virtual void ResetForNewGame() = 0;
    virtual void StartNewGame(Framework::MenuWindow* chrMake) = 0;
    virtual void ApplyLoadedImage(const u8* image, u32 size, bool syncActivity) = 0;
    virtual int ResumeMode() = 0;
    virtual void QueueResumeStart() = 0;
    // The loaded game image to carry over the close; null without one.
    virtual const u8* GameImage(u64* capacity) = 0;
    virtual void ReleaseGameImage() = 0;
    // The game state the title starts from (entering, at creation) and leaves (at its close).
    virtual void ResetTitleScene(bool entering) = 0;
};

class MasterControl final : public Framework::MenuWindowWrap {
public:
    static constexpr u32 TitleResourceId = 0x904818C3u;
    static constexpr u32 ExtraResourceId = 0x80990FB7u;
    static constexpr int HistorySize = 8;
    static constexpr u64 ScratchSize = 8u << 20;
    static constexpr u32 Black = 0xFF000000u;
    static constexpr u32 TopMenuPriority = 91;

    enum ExitMode : u32 { ExitNone = 0, ExitNewGame = 1, ExitClose = 2, ExitLoaded = 3 };
    enum State : u32 {
        Closed = 0,
        LoadTitle = 1,
        ShowTopMenu = 2,
        Running = 3,
        FadedSwitch = 4,
        WaitFades = 5,
        OpeningCaption = 6,
        Quit = 7,
        AttractCaption = 8,
        WaitMusic = 9,
        Advertise = 10,
        AdvertiseRunning = 11,
        Credits = 12,
        Gallery = 13,
        LoadWindow = 14,
        SystemData = 16,
        SystemDataRunning = 17,
        ActivityLaunch = 18,
        ActivityContinue = 19,
        ActivityNotice = 20,
        BackToMenu = 21,
        WaitClose = 22,
    };
    enum Command : u32 {
        CommandClose = 0,
        CommandFadeClose = 1,
        CommandTopMenuAgain = 3,
        CommandNewGameChosen = 5,
        CommandNewGameStart = 6,
        CommandChrMakeDone = 7,
        CommandAttract = 8,
        CommandGameLoaded = 9,
        CommandCredits = 10,
        CommandGallery = 11,
        CommandQuit = 12,
        CommandActivityLaunch = 13,
        CommandOpenLoad = 14,
        CommandLoadReply = 15,
    };

    struct HistoryEntry {
        u8 withFade = 0;
        Framework::MenuWindow* window = nullptr;
    };

    explicit MasterControl(MasterControlHost& host) : host_(host) {}
    ~MasterControl() override;

    // Made in the menu area, opened (create message) and marked factory-made; null without
    // memory.
    static MasterControl* Create(MasterControlHost& host);
    static MasterControl* Get();
    // The run-wide bytes: the advertise pages were shown, the system data was checked.
    static bool titleSeen;
    static bool systemDataChecked;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnCommand(u32 command, u64 argument);
    void ChangeWindow(Framework::MenuWindow* window, bool withFade);
    bool BackWindow();
    void ReleaseWindows();
    // Character creation is the shown window: its effects make the whole picture.
    bool ShowsCharacterCreation() const { return chrMake != nullptr && currentWindow == chrMake; }

    Framework::MenuWindow* currentWindow = nullptr;
    Framework::MenuWindow* nextWindow = nullptr;
    Framework::MenuWindow* replyWindow = nullptr;
    u32 state = Closed;
    u32 titleResourceId = 0;
    Framework::MenuWindow* topMenu = nullptr;
    Framework::MenuWindow* chrMake = nullptr;
    Framework::MenuWindow* advertise = nullptr;
    Framework::MenuWindow* gallery = nullptr;
    // The same four, checked: a teardown may have taken them first.
    Framework::MenuWindowRef topMenuRef, chrMakeRef, advertiseRef, galleryRef;
    u8 assetsReady = 0;
    u32 assetLoadState = 0;
    u32 demoCount = 0;
    HistoryEntry history[HistorySize];
    u32 historyTop = HistorySize;
    u8* savedImage = nullptr;
    u32 savedImageSize = 0;
    u32 exitMode = ExitNone;
    u32 extraResourceId = 0;

private:
    void OnCreate();
    void StartAssetLoad();
    void CheckAssets();
    void Step();
    void StepActivityContinue();
    void CompleteFadedSwitch();
    void ShowOpened(Framework::MenuWindow* window);
    void OnClose();
    bool StartLoadedGame();
    void CarryLoadedImage();
    void LeaveStacks();
    void StartOwnClose();
    void CloseSubWindow(Framework::MenuWindow*& window, Framework::MenuWindowRef& ref, bool keepCurrent);
    void ReleaseExtraResource();

    MasterControlHost& host_;
};

// Opens the title controller under menu layer 0 with the product's host; nothing while one
// exists.
void OpenTitle();
// The game's state for a new game (command 6): the army emptied, the progress record and the
// game flags cleared, game variable 2198 set.
void ResetForNewGame();
// The product's host (the windows and services the game has).
MasterControlHost& ProductMasterControlHost();
// Runs that only want the first stage make a new game skip character creation and take the
// template hero. Off until the start-up turns it on.
void SetSkipCharacterCreation(bool skip);
// A system save flag set once the title has the system data (the host's --system-flag; -1 none).
void SetSystemFlagAtTitle(int flag);

} // namespace Kivo::Application::Title
