#pragma once
// The staff-credit screen. Game credits roll once in time with the credit music and can be
// paused and skipped through the pause window; title credits browse three pages that scroll on
// their own or by hand, change pages with wrap-around and leave after a confirmation. The
// window loads the credit data, builds its rolls, plays the music and ends with a fade to
// black. At most one exists.
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/application/credits/Credit.h"
#include "kivo/application/credits/CreditData.h"
#include "kivo/application/title/PauseWindow.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application::TextSeq {

// The panes of one roll: a clone of the form's group pane holding the line clones.
class CreditRollPanes : public CreditPaneHost {
public:
    virtual void SetRootVisible(bool visible) = 0;
    virtual f32 RootAlpha() const = 0;
    virtual void PlayRootAnim(const char* name) = 0;
    virtual bool IsRootAnimPlaying(const char* name) = 0;
};

// Where the rolls get their panes from.
class CreditPaneFactory {
public:
    virtual ~CreditPaneFactory() = default;
    // Finds the template panes the data's template table names (once the data is in).
    virtual void InitPanes(const CreditData& data, bool titleForm) = 0;
    virtual std::unique_ptr<CreditRollPanes> NewRoll(bool titleForm) = 0;
};

// Kept between openings of the title credits.
struct CreditBrowseState {
    i32 page = 0;
    f32 scroll[3] = {};
    u8 manual = 0;
};
CreditBrowseState& SavedCreditBrowseState();

class TextSeqCredit final : public Framework::MenuWindowWrap {
public:
    enum CreditType : i32 { GameCredits = 0, GameCreditsSecond = 1, TitleCredits = 2 };
    enum State : i32 {
        Idle = 0,
        Loading = 1,
        Building = 2,
        Starting = 3,
        Running = 4,
        FadingOut = 5,
        Finishing = 6,
        Finished = 8,
    };
    enum Quit : i32 { QuitNone = 0, QuitRequested = 1, Quitting = 2, QuitCloseNow = 3 };
    static constexpr const char* LayoutName = "mn_staffroll";
    static constexpr i32 PageCount = 3;
    static constexpr i32 PageSections[PageCount] = {2, 4, 3};
    static constexpr i32 PageTitles[PageCount] = {8414, 8412, 8413};
    static constexpr i32 QuitQuestion = 2099;
    static constexpr u32 QuitMusicFadeMs = 1000;
    static constexpr u32 PauseMusicFadeMs = 100;
    static constexpr u32 FadeFrames = 30;
    static constexpr u32 PauseButton = 0x100;
    static constexpr u32 PreviousPage = 0x40;
    static constexpr u32 NextPage = 0x80;

    TextSeqCredit();
    ~TextSeqCredit() override;
    static TextSeqCredit* Create(u64 owner = 0);
    // The open credit window, null when none.
    static TextSeqCredit* Get();

    // Starts a run: the data request, the form and the music flag. Without `factory` the rolls
    // clone the panes of the window's own layout.
    void Reset(i32 type, bool runQueuedCallbackAtEnd, u32 space, int index, bool playMusic,
               std::unique_ptr<CreditPaneFactory> factory = nullptr);
    u64 Procedure(const Framework::WindowMsg& msg) override;

    bool TitleForm() const { return type > GameCreditsSecond; }
    void Pause(bool withMark);
    void Resume(bool withMark, bool skipping);
    // Every roll holds and the quit is requested; `longFade` fades the music out over 1000 ms.
    void QuitNow(bool longFade);

    PauseWindow* pauseWindow = nullptr;
    PauseCallbacks callbacks;
    i32 quitRequest = QuitNone;
    i32 state = Idle;
    u32 space = 0;
    CreditData data;
    Credit* current = nullptr;
    Credit* incoming = nullptr;
    // The page left by the last change: its picture stays under the incoming one until that has
    // faded in.
    Credit* outgoing = nullptr;
    i32 pageIndex = -1;
    i32 targetPage = -1;
    std::vector<std::unique_ptr<Credit>> rolls;
    std::vector<std::unique_ptr<CreditRollPanes>> rollPanes;
    std::unique_ptr<CreditPaneFactory> paneFactory;
    Framework::MenuDrawObject* pageHeader = nullptr;
    Framework::MenuDrawObject* pageTitle = nullptr;
    Framework::MenuDrawObject* prevButton = nullptr;
    Framework::MenuDrawObject* nextButton = nullptr;
    Framework::MenuDrawObject* closeButton = nullptr;
    Framework::MenuDrawObject* modeButton = nullptr;
    Framework::MenuDrawObject* pauseMark = nullptr;
    Framework::MenuDrawObject* scrollBar = nullptr;
    i32 manualMode = 0;
    i32 buttonIdle = 0;
    i32 pageStep = 0;
    i32 type = GameCredits;
    i32 musicCue = -1;
    i32 pauseCount = 0;
    u8 keepMusic = 0;
    u8 playMusic = 0;
    u8 paused = 0;
    u8 runQueuedCallbackAtEnd = 0;
    u8 buttonsShown = 0;
    u8 scrollBarShown = 0;
    u8 confirmOpen = 0;
    u8 confirmYes = 0;
    u8 stepped = 0;

private:
    void OnCreate();
    void Step();
    void StepLoading();
    void StepBuilding();
    void StepStarting();
    void StepRunning();
    void StepFinishing();
    void FrameUpdate(const Framework::WindowMsg& msg);
    void OnInput(const Framework::MenuInputState& input);
    void AutomaticInput(const Framework::MenuInputState& input);
    void EnterManual();
    void LeaveManual();
    void ChangePage(i32 page);
    void StepPageChange();
    void DropOutgoing();
    void StepButtonFades();
    void OpenQuitConfirm();
    void StartQuit();
    void SaveBrowseState();
    void SetPageTitle(i32 page);
    bool LoadEnded();
    TitleCredit* TitleRoll(size_t i) const;

    Kivo::Platform::FileDesc* request_ = nullptr;
    void* blob_ = nullptr;
    u64 blobSize_ = 0;
    bool loadFailed_ = false;
    std::unique_ptr<CreditMusicClock> clock_;
};

} // namespace Kivo::Application::TextSeq

namespace Kivo::Application::Title {

// Opens the credits (nothing while a credit window exists): `type` 2 the title's browser, 0 and
// 1 the game's roll; `index` names the credit data.
void OpenCredits(u32 space, i32 type, bool runQueuedCallbackAtEnd, int index, bool playMusic);

} // namespace Kivo::Application::Title
