#pragma once
// The top menu's flow, stepped once a frame by its window: the opening movie and its skip, the
// title music, the attract timer, the menu's modes (menu, load, continue, options) and the
// leave that ends with a command to the title controller. Everything it does to the screen,
// the sound, the movie and the other windows goes through its host.
#include "common/Types.h"
#include "kivo/application/title/TopMenuList.h"

namespace Kivo::Application::Title {

// Commands to the title controller (WindowMsg 28 param1).
enum TitleCommand : u32 {
    CommandNewGameChosen = 5,
    CommandNewGameStart = 6,
    CommandAttract = 8,
    CommandGameLoaded = 9,
    CommandCredits = 10,
    CommandGallery = 11,
    CommandActivityLaunch = 13,
    CommandOpenLoad = 14,
    CommandLoadReply = 15,
};

class TopMenuHost {
public:
    virtual ~TopMenuHost() = default;
    // Screen-fade channel 2 towards `colour` over `frames`; whether it has finished; all 16.
    virtual void StartFade(u32 colour, i32 frames) = 0;
    virtual bool FadeFinished() = 0;
    virtual bool AllFadesFinished() = 0;
    // The length in frames of a timing animation of the top menu's layout (0 when absent).
    virtual i32 MenuFrames(const char* name) = 0;
    // The same of the background's layout.
    virtual i32 BackgroundFrames(const char* name) = 0;
    // Title music (cue 1) and the save/load music (cue 17) on the music stream.
    virtual void PlayMusic(int cue) = 0;
    virtual void StopMusic(u32 fadeMs) = 0;
    virtual bool MusicStopped() = 0;
    virtual bool MusicSlotsEmpty() = 0;
    virtual void PlaySe(i32 id) = 0;
    virtual void PlayTitleBankSe() = 0;
    virtual void SendCommand(u32 command, u64 param) = 0;
    virtual bool ActivityLaunchPending() = 0;
    // The title movie and the background.
    virtual void PlayTitleMovie() = 0;
    virtual int UpdateMovie() = 0;
    virtual bool MovieStopped() = 0;
    virtual bool MovieBusy() = 0;
    virtual u32 MoviePositionMs() = 0;
    virtual void StopMovie(u32 fadeMs) = 0;
    virtual void BackgroundStart(bool skip) = 0;
    virtual void BackgroundIn() = 0;
    // The leave takes the background's main group away once the screen is dark.
    virtual void BackgroundHide() {}
    virtual void ShowMenu(bool shown) = 0;
    // The other windows: save/load (0 busy, else its answer), continue (-1 gone, 0 running,
    // 1 loaded, 2 nothing loaded), options (true while open). The load window is hidden (it
    // then closes) after a load that brought no game.
    virtual void HideLoadWindow() = 0;
    virtual int PollLoadWindow() = 0;
    virtual void OpenContinue() = 0;
    virtual int PollContinue() = 0;
    virtual void ShowOptions() = 0;
    virtual bool OptionsOpen() = 0;
};

class TopMenuFlow {
public:
    static constexpr i32 TitleMusicDelay = 519;
    static constexpr i32 AttractIdleFrames = 120;
    static constexpr i32 CutFrames = 15;
    static constexpr u32 Black = 0xFF000000u;
    static constexpr int TitleMusicCue = 1;
    static constexpr int SaveLoadMusicCue = 17;
    enum Mode : u32 { ModeMenu = 0, ModeLoad = 1, ModeContinue = 2, ModeOptions = 3, ModeLeaving = 6 };
    enum Intro : u8 { IntroNone = 0, IntroMovie = 1, IntroCut = 2, IntroMenuIn = 3 };

    explicit TopMenuFlow(TopMenuHost& host) : host_(host) {}

    // Before each showing: 0 first showing and after the attract (with the movie), 1 after
    // command 3, 2 after the credits, 3 after the gallery.
    void Reset(u32 type, const TitleSaves& saves, bool galleryOpen);
    void Step();
    void MovieStep();
    // A decide, cancel or pointer press this frame.
    void OnPress();
    void OnDecide(i32 index);
    void OnCursorMoved() { idleFrames = AttractIdleFrames; }
    void OnReply(u64 loadResult);

    u32 mode = ModeMenu;
    u32 phase = 1;
    u32 leavePhase = 0;
    i32 leaveCountdown = 0;
    u8 leaveStopsMusic = 0;
    u32 leaveCommand = CommandAttract;
    u8 firstShow = 1;
    i32 idleFrames = 0x7FFFFFFF;
    i32 waitFrames = 0;
    u8 musicStarted = 0;
    i32 leaveDelay = 0;
    u32 leaveColour = Black;
    i32 leaveFrames = 0;
    u8 movieState = 0;
    i32 movieFrames = 0;
    i32 preselectCommand = -1;
    u8 introPhase = IntroNone;
    u8 replyReceived = 0;
    i32 loadResult = 0;
    u8 introSkippable = 0;
    u8 skipRequested = 0;
    u8 menuShown = 0;
    i32 musicDelay = -1;
    i32 cursorIndex = 0;
    i32 movieEndMs = 0;
    i32 movieNonSkipMs = 0;
    TitleSaves saves;
    bool galleryOpen = false;
    TopMenuList list;

private:
    void BuildList(bool placeCursor);
    void LeaveWithFade(u32 frames, u32 command, bool stopMusic);
    void LeaveWithDelayedFade(u32 frames, u32 command, bool stopMusic);
    void ReturnToMenu();
    void MusicStepping();
    void IntroStep();
    bool MovieEnded(i32 position) const;
    void MenuStep();
    void LoadStep();
    void ContinueStep();
    void LeaveStep();

    TopMenuHost& host_;
};

} // namespace Kivo::Application::Title
