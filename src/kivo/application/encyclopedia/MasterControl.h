#pragma once
// The encyclopedia: one controller window that owns every page of the feature, switches them
// through its page stack and opens and closes the whole screen. Pages talk to it with window
// message 28 (param1 the command number, param2 its argument).
#include <vector>

#include "common/Types.h"
#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
class MenuDrawObject;
struct MenuDrawState;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Platform {
class CacheSlot;
}

namespace Kivo::Application::HadrelReport {

class MasterControl;
class InvokeTimemachineMenu;

inline constexpr int LayoutId = 9;
inline constexpr u32 CommandMsg = Framework::WindowMsgId::Command;

// A page window: it hears the controller's commands 32 (current again), 22 (argument), 39
// (cancel: its back) and 40 (alpha), and its back goes through `Back`.
class Page : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The page's back: by default back to the page below (command 17).
    virtual void Back();
    // Transition bit 1: the page's close starts as soon as a switch begins.
    u32 transitionMode = 0;
    i32 alpha = 255;
    i32 argument = -1;

protected:
    virtual void OnCommand(u32 command, u64 argument);
};

// The story chart: the cursor moves over the chart's nodes by pad, the view follows it, the zoom
// switches between 0.5 and 1.0, and deciding an entry node asks for its text page.
class ChartMenu final : public Page, public PageContextMenu {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Open(int chart);
    void Back() override;
    void Back(bool withSound);
    void StepFrame();
    void UpdateView();
    void OnPadInput(const Framework::MenuInputState& in);
    // The mouse or touch: the cursor point follows the pointer, a held pointer drags the view,
    // a release decides and the wheel zooms.
    void OnPointerInput(const Framework::MenuInputState& in);
    // One input record: the pointer's or the pad's path.
    void TakeInput(const Framework::MenuInputState& in);
    void Drag(f32 dx, f32 dy);
    bool IsPointerOnChart() const;
    // Either bar moves or the pointer holds it.
    bool IsScrollBarScrolling() const;
    // The background's responder: on while the page is open; off also drops it from the capture.
    void SetBackgroundResponse(bool on);
    void PanByStick(f32 sx, f32 sy);
    void ZoomIn();
    void ZoomOut();
    void UpdateHover();
    void Decide();
    void OnLeave();
    // The view x kept so that the screen centre stays over the chart.
    void ClampView();
    // The key of an entry's text page: its order index and text kind, 0x10000 while its
    // condition does not hold now.
    static u32 EntryKey(const u8* entry);
    // The pointer's menu: one item, back.
    void OpenContextMenu();
    void OnContextMenuItem(i16 value);
    static constexpr int BackItem = 415;
    // The page's draw message: junction markers, links, the nodes, the cursor node on top.
    void Draw(Ov::Graphics::CommandContext& c);
    // One node's icon and new mark; also sets its on-screen flag. True when the icon was drawn.
    bool DrawNode(Ov::Graphics::CommandContext& c, u32 node, f32 z, bool highlight, const f32* newMark, f32 multiplier);
    // The chart's own parts: the cursor's name label, the region boxes, tabs and legend.
    void BindPanes();
    void UpdatePanes();
    void UpdateCursorLabel(u32 node);
    void UpdateRegionBox(int region, bool selected);
    void UpdateRegionTabs();
    // Which legend parts, tabs and buttons a chart with these regions shows (see ApplyLegend).
    static void ComputeLegend(const ChartCommon& model, u8 flags[14]);
    // The legend variant of region 6, by which of regions 3, 4 and 5 are visible.
    static u32 LegendVariant(const u8 flags[14]);
    void ApplyLegend();
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* labelText = nullptr;
    Framework::MenuDrawObject* labelFrame = nullptr;
    Framework::MenuDrawObject* regionBoxes[8] = {};
    Framework::MenuDrawObject* regionTabs[8] = {};
    Framework::MenuDrawObject* regionButtons[8] = {};
    // Region 7, the region 6 variant, 3/4, 5, 1/2 and more-than-one parts.
    Framework::MenuDrawObject* legendParts[6] = {};
    const char* labelShown = nullptr;
    f32 labelOffset[4] = {}, labelMargin[2] = {};
    f32 tabPhase = 0.0f;
    u8 legend[14] = {};
    ChartCommon model;
    // The new mark's place on an icon of text kind 0 (x, y) and of the other kinds.
    f32 newMarkOffsets[4] = {};
    // The time travel: 0 none, 1 zooming onto the point, 2 and 6 the two questions, 3 zooming
    // back, 4 the effect's start, 5 the effect running.
    enum TravelState : i32 {
        NoTravel,
        TravelZoom,
        FirstQuestion,
        TravelBack,
        TravelEffect,
        TravelRunning,
        SecondQuestion
    };
    static constexpr i32 TravelZoomFrames = 32, TravelEffectFrames = 180;
    static constexpr u16 TravelSoundFile = 700, TravelSoundIndex = 40000;
    // Decide on a travel point: refused (sound 4, label 104) while `blocking` units hold the
    // roster, else the sequence starts.
    void DecideTravel(u32 node, int blocking);
    void TravelUpdate();
    void TravelZoomStep(int k);
    void AskTravel(int label);
    // The state after an answer to the first or the second question; `changed`: the game has
    // changes since it was saved.
    static i32 AfterAnswer(i32 question, bool yes, bool changed);
    // The page's buttons and title, the scroll bars, the background pattern, the region title and
    // the region buttons.
    void BindButtons();
    void UpdateScrollBars(bool fromView);
    void UpdatePattern();
    void ResetPattern();
    void UpdateRegionTitle();
    void ForgetRegionTitle();
    void DrawTitlePicture();
    // The travel point over the question, at the travel icon scale.
    void DrawTravelNode(Ov::Graphics::CommandContext& c);
    void InitRegionPanes();
    void JumpToRegionButton(int region);
    // The page buttons' decides: the back button leaves (or answers a travel question no), the
    // zoom button zooms toward the other end.
    void DecideBackButton();
    void DecideZoomButton();
    void SetZoomIcon();
    // The pointer is on the chart itself: not on a window above it, a held page button or off
    // the background.
    bool IsButtonHeld() const;
    InvokeTimemachineMenu* confirmation = nullptr;
    i32 travelState = NoTravel;
    i32 travelCounter = 0, travelWait = 0;
    u16 travelTarget = 0;
    // The travel is carried out: the page draws only white.
    u8 travelDone = 0;
    i32 travelNode = -1;
    f32 savedView[2] = {};
    i32 fadeValue = 0;
    f32 travelIconScale = 1.0f;
    i32 windowAlpha = 255;
    f32 iconScale = 1.0f;
    i32 travelBank = -1, travelPlay = -1;
    Framework::MenuDrawObject* patternLayer = nullptr;
    Framework::MenuDrawObject* titlePicture = nullptr;
    Framework::MenuDrawObject* scrollBars[2] = {};
    f32 scrollStored[2] = {-1.0f, -1.0f};
    Framework::MenuDrawObject* backButton = nullptr;
    Framework::MenuDrawObject* backLabel = nullptr;
    Framework::MenuDrawObject* zoomButton = nullptr;
    Framework::MenuDrawObject* zoomLabel = nullptr;
    Framework::MenuDrawObject* zoomIcon = nullptr;
    Framework::MenuDrawObject* pageTitle = nullptr;
    MenuDynamicTexture titleTexture;
    const void* titleBlock = nullptr;
    u16 titleId = 0;
    u16 titleAlpha = 0;
    // The title's file was asked for and is not there: not asked again until the region changes.
    u8 titleMissing = 0;
    u8 titleAsked = 0;
    u8 sliderOpened = 0;
    // The page moves the controller's background pattern while it is open.
    u8 patternHeld = 0;
    f32 pointX = 0.0f, pointY = 0.0f;
    f32 viewX = 0.0f, viewY = 0.0f;
    f32 zoom = 0.5f, targetZoom = 0.5f;
    f32 stickVelocity[2] = {};
    u8 zooming = 0;
    u8 sticksActive = 0;
    u8 gliding = 0;
    u8 pointerMode = 0;
    u8 dragging = 0;
    f32 lastPointer[2] = {};
    i32 previousSource = -1;
    i32 lastHover = -2;
};
// The chart's travel question: the message, yes and no fading in; decide and cancel answer once
// the question has been up for 85 frames.
class InvokeTimemachineMenu final : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetMessage(const char* text);
    void Choose(bool yes);
    // The buttons' alpha for a fade counter.
    static u8 ButtonAlpha(i32 counter);
    static void DrawTravelPoint(Ov::Graphics::CommandContext& c, Framework::MenuDrawState& state,
                                Framework::MenuDrawObject* object, u64 user);
    static constexpr i32 InputAfter = 340;
    ChartMenu* chart = nullptr;
    Framework::MenuDrawObject* message = nullptr;
    Framework::MenuDrawObject* fadePart = nullptr;
    Framework::MenuDrawObject* iconBox = nullptr;
    Framework::MenuDrawObject* yesButton = nullptr;
    Framework::MenuDrawObject* noButton = nullptr;
    Framework::MenuDrawObject* footer = nullptr;
    f32 footerGap = 0.0f;
    i32 counter = 0;
    u8 done = 0, yes = 0;
};
// How many roster units keep the army from travelling in time (no rule yet: none).
int CountBlockingUnits();

// Fades to black, then hands the game to the story scene it was given and leaves the
// controller; the controller pops it when the scene has brought the game back.
class EventPlayerMenu final : public Page {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetEvent(i16 a, i16 b, u16 c);
    void Step();
    i16 eventA = 0, eventB = 0;
    u16 eventC = 0;
    // 0 idle, 1 waiting for the black, 2 handed over (nothing more until the pop).
    u8 state = 0;
};
// The entries of one kind the player has opened, with new and read marks; deciding a row opens
// the entry's article.
class PublicListMenu final : public Page {
public:
    static constexpr int Kinds = 6;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Open(int listKind);
    void Back() override;
    void UpdateRow(int row);
    void SyncScroll(int top);
    void ClearRowMarks();
    // The text kind of a list kind (2, 4, 7 and 8 for kinds 0, 1, 4 and 5; -1 for the others).
    static int TextKindOf(int listKind);
    // The mark of a legends row (kind 1): 4 unread, 7 read while the row's flag is clear (a flag
    // index with bit 15 counts as set), 0 none.
    static int KindOneMark(bool read, u16 flagIndex, bool flagSet);
    // The progress bit that marks row `row` of the kind's list read; -1 for none.
    int ReadBit(int row) const;
    // The front header's value for a row (-1 outside the list).
    i64 HeaderValue(int row) const;

    i32 listKind = -1;
    i32 textKind = -1;
    const HRCommon::EntryList* entries = nullptr;
    i32 savedCursor[Kinds] = {}, savedTop[Kinds] = {};
    i32 currentRow = -1;
    u8 refreshPending = 0;
    u8 nameAlpha = 255;
    // The public list's entry shown in the detail pane; -1 none.
    i16 viewedPublic = -1;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* title = nullptr;
    Framework::MenuDrawObject* detailWindow = nullptr;
    Framework::MenuDrawObject* detailText = nullptr;

    static constexpr int PublicKind = 2;
    void ShowPublicEntry(int position);
    int RowCount() const;
    // The pointer on a row's button makes it the current row; leaving the current row (while the
    // page holds the focus) leaves none current.
    void OnRowHover(int row);
    void StepRowHover();
    i32 hoveredRow = -1;

private:
    void OnListEvent(u64 event, i64 row);
};
// The characters met, in display order, narrowed by one of seven filters; deciding a row opens
// the character's article.
class ChrInfoMenu final : public Page, public PageContextMenu {
public:
    static constexpr int FilterCount = 8;
    static constexpr int FilterRowBase = 392;
    static constexpr int BackItem = 415;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void BindBackButton();
    void Open();
    void Back() override;
    void OpenFilterMenu();
    void OpenContextMenu();
    void OnContextItem(i16 value);
    void ClearRowMarks();
    void SyncScroll(int top);
    void UpdateRow(int row);
    // Bit 0: the character's page was never opened; bit 1: a newer page of it is unread.
    static u32 GetEntryMarks(int id);
    // The filter items of the popup (the pointer's form offers filter 1 whenever flag row 2092
    // is set and ends with the back item).
    int BuildFilterItems(bool pointerForm);

    i32 currentRow = -1;
    i32 savedCursor = 0, savedTop = 0;
    i32 filter = 0;
    f32 anchor[2] = {};
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* filterButton = nullptr;
    Framework::MenuDrawObject* filterIcon = nullptr;
    Framework::MenuDrawObject* backButton = nullptr;
    Framework::MenuDrawObject* backLabel = nullptr;

private:
    void OnListEvent(u64 event, i64 position);
    int ItemCount() const;
};
// The songs the player has unlocked: choosing one replaces the encyclopedia's music with the
// song's stream, which the page can pause, resume and restart.
class DivaMenu final : public Page, public PageContextMenu {
public:
    static constexpr int BackItem = 415;
    static constexpr int StartFrames = 30, ReleaseFrames = 90;
    // The picture the page fades in once its story flag is set: file 750 + language.
    static constexpr u16 PictureFile = 750, PictureIndex = 30000;

    ~DivaMenu() override;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Open(bool pictureEnabled);
    void Back() override;
    void FillRow(int row);
    void Play(int row);
    void Pause();
    void PlayCurrent();
    void PauseFromGuide() { Pause(); }
    void OnResumeButton();
    void OnPauseButton();
    void OnSongEnded();
    void SetPlayState(int state);
    // One frame: the pulse, the play states, the release countdown.
    void Step();
    int BuildContextItems();
    void ShowContextMenu();
    void OnContextItem(i16 value);
    // The stream cue (byte 6) and shown number (byte 8) of the song at list position `row`; -1
    // outside the list.
    static int SongCue(int row);
    static int SongNumber(int row);
    // The unlocked share of the songs as the page shows it ("%4.2f" of count x 100 / total).
    static void FormatCompletion(int count, int total, char* out, int size);

    i32 selection = -1;
    i32 currentCue = -1;
    i32 playingIndex = -1;
    u8 playing = 0;
    u8 pictureEnabled = 0;
    i32 startCountdown = -1;
    i32 releaseCountdown = -1;
    i32 pulse = 0;
    i32 idleAlpha = 0;
    i32 idleFadeStep = 0;
    i32 state = 0;
    i32 savedCursor = 0, savedTop = 0;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* title = nullptr;
    Framework::MenuDrawObject* idlePanel = nullptr;
    Framework::MenuDrawObject* indicator = nullptr;
    Framework::MenuDrawObject* playingPanel = nullptr;
    Framework::MenuDrawObject* completion = nullptr;
    Framework::MenuDrawObject* resumeButton = nullptr;
    Framework::MenuDrawObject* pauseButton = nullptr;
    Framework::MenuDrawObject* pictureObject = nullptr;
    const void* pictureBlock = nullptr;
    i32 pictureAlpha = 0;
    MenuDynamicTexture picture;
    PagePlates plates;

private:
    void OnListEvent(u64 event, i64 row);
    void ShowPlaying(bool shown);
    void StepPicture();
};
// Replays a movie (a caption sequence) over the hidden encyclopedia and returns to the article.
class MoviePlayerMenu final : public Page {
public:
    // The memory space the movie sequences play in (the title's).
    static constexpr u32 MovieSpace = 7;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetMovie(u16 movie);
    // One frame of the player.
    void Step();
    i32 state = 0;
    i32 countdown = 0;
    u16 movie = 0;
};
// One article of the text kinds 0-4, 7 and 8: title, subtitle, body, pictures, stepping through
// the related articles and the kind's action (an event or a movie replay, or the picture
// animation zoomed to the whole screen).
class TextWindowMenu final : public Page, public TextWindowCommon, public PageContextMenu {
public:
    static constexpr int BackItem = 415;

    TextWindowMenu() : TextWindowCommon(true) {}
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Back() override;
    void Back(bool withSound);
    void SetKind(int kind, int singleLayer, int list);
    void SetPictureMode(int mode);
    void SetPictureAnimSlot(int slot);
    void SetEntry(int id, bool runFlagScript);
    void ShowEntry(int id, bool fromNavigation) override;
    void DoAction();
    void ZoomIn();
    void ZoomOut();
    int BuildContextItems();
    void ShowContextMenu();
    void OnContextItem(i16 value);
    // The frame step after the text engine's own: the zoom exit, the panel's readiness, the
    // zoom easing and the slides.
    void Step();
    // The slide offset of a progress 0..2: in from +64 up to 1, out to -64 after it.
    static f32 SlideOffset(f32 progress);

    i32 kind = -1, entry = -1, list = -1;
    i32 animationId = -1;
    i32 mode = 0;
    i16 playId = 0, playArg1 = 0, playArg2 = 0;
    i32 panelIndex = 0;
    f32 zoom = 0.0f, zoomTarget = 0.0f;
    u8 actionReady = 0;
    f32 newSlide = 0.0f, oldSlide = 0.0f, newSlideTarget = 1.0f, oldSlideTarget = 2.0f;
    u8 runFlagScript = 0;
    u8 leaving = 0;
    u16 eventArgs[3] = {};
    Framework::MenuDrawObject* plainFrame = nullptr;
    Framework::MenuDrawObject* panelFrame = nullptr;
    Framework::MenuDrawObject* panelSubtitle = nullptr;
    Framework::MenuDrawObject* localizedSubtitle = nullptr;
    Framework::MenuDrawObject* arrows[2] = {};
    Framework::MenuDrawObject* actionButton = nullptr;
    Framework::MenuDrawObject* zoomButton = nullptr;
    // The previous and next arrows' plates and the action and zoom buttons' one.
    enum { PreviousPlate, NextPlate, ActionPlate };
    PagePlates plates;

private:
    Callback Sender();
    void StepSlides();
    void BindKindPanes();
    void MakeButtons();
};
// One character's article: name, age line, body and portrait, stepping through the characters
// that pass the character list's filter.
class TextWindowChrMenu final : public Page, public TextWindowCommon, public PageContextMenu {
public:
    TextWindowChrMenu() : TextWindowCommon(true) {}
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Back() override;
    void Back(bool withSound);
    void SetEntry(int id);
    void ShowEntry(int id, bool fromNavigation) override;
    static void MarkViewed(int id);
    int BuildContextItems();
    void ShowContextMenu();
    void OnContextItem(i16 value);

    i32 entry = -1;
    f32 newSlide = 0.0f, oldSlide = 0.0f, newSlideTarget = 0.0f, oldSlideTarget = 0.0f;
    i32 namePlate = -1;
    MenuDynamicTexture namePlatePicture;
    const void* namePlateBuffer = nullptr;
    char ageText[32] = {};
    Framework::MenuDrawObject* nameObject = nullptr;
    Framework::MenuDrawObject* ageObject = nullptr;
    Framework::MenuDrawObject* nameFrameObject = nullptr;
    Framework::MenuDrawObject* arrows[2] = {};
    // The previous and next arrows' name plates.
    PagePlates plates;
    Framework::MenuDrawObject* backButton = nullptr;
    Framework::MenuDrawObject* backEffect = nullptr;

private:
    void BindLanguageObjects();
    void DrawNamePlate();
    void StepSlides();
    Callback Sender();
};
// The player's standing with the seven groups: name, value, a band icon and a marker along a bar.
class ReputationMenu final : public Page, public PageContextMenu {
public:
    static constexpr int Rows = 7;
    static constexpr int BackItem = 415;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetRow(int row, int entry);
    void ShowContextMenu();
    void OnContextItem(i16 value);
    void Back() override;
    void Back(bool withSound);
    // The icon band of a value: 0 above 75, 1 above 50, 2 above 25, else 3.
    static int Band(int value);
    // The marker's x for a value along a bar.
    static i32 MarkerX(int value, i32 barStart, i32 barWidth);

    Framework::MenuDrawObject* list = nullptr;
    i32 barWidth = 0, barStart = 0;
    // The groups' values as the controller found them when it built its pages: a change while
    // the encyclopedia is open shows at its next opening.
    i32 values[Rows] = {};
};

// The game flag of descriptor row n + 570 (kind 0), n + 730 (1), n + 940 (2) or n + 1149 (4);
// 0 for other kinds and n below 1.
int GetFlagValueByKind(int kind, int n);
// Two display texts compared past a leading tag block (U+F8FC, one 5-byte record and, while the
// record before has bit 0 of its first byte set, 6-byte records); <0, 0 or >0 as strcmp.
int CompareDisplayText(const char* a, const char* b);

// Reputation value `entry` (1-7) of the game state, 0-100.
int ReputationValue(int entry);

// The header, counter and two buttons over every page, and the front picture.
class FrontMenu final : public Framework::MenuWindowWrap {
public:
    using Action = void (*)();
    static constexpr int HeaderCount = 12;
    static constexpr u16 PictureFile = 750;
    static constexpr u16 PictureIndex = 30001;

    ~FrontMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetHeader(int header, bool withHeaderParts);
    void SetCounter(int value);
    void SetButtonCallback(int button, Action action);
    // Back: command 17 to the controller.
    static void Back();
    static void Nothing() {}
    void Operation24() {}
    void Operation25() {}
    void Step();
    // The title picture of a header; null for none.
    static const char* TitlePicture(int header);

    Action buttons[2] = {Nothing, Nothing};
    i32 header = -1;
    u8 headerPicture = 0;
    u8 headerShown = 0;
    i32 headerAlpha = 255, headerAlphaTarget = 255;
    i32 counter = 0;
    i32 alpha = 255;
    u8 frontPicture = 0;
    i16 pictureAlpha = 0;
    const void* pictureBuffer = nullptr;
    MenuDynamicTexture picture;
    Framework::MenuDrawObject* pictureObject = nullptr;
    Framework::MenuDrawObject* title = nullptr;
    Framework::MenuDrawObject* partA = nullptr;
    Framework::MenuDrawObject* partB = nullptr;
    Framework::MenuDrawObject* partC = nullptr;
    Framework::MenuDrawObject* counterObject = nullptr;
    Framework::MenuDrawObject* counterAlternative = nullptr;
    Framework::MenuDrawObject* buttonObjects[2] = {};
    Framework::MenuDrawObject* headerGroup = nullptr;

private:
    void StepPicture();
};

// The completion rate of kind 0 (battle records), 1 (items) or 2 (achievements): obtained over
// total, or 999.99 where there is nothing to count.
inline constexpr f32 NoCompletionData = 999.99f;
f32 CompletionRate(u32 obtained, u32 total);

// The top page: the play time, the record counters and the completion rows.
class TopMenu final : public Page {
public:
    static constexpr int CounterCount = 18;
    static constexpr int RecordRows = 11;
    static constexpr i32 RecordMaximum = 9999;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Setup();
    void SetActive(bool active, int scrollTo, bool takeFocus);
    void RefreshCounters(bool hidden);
    void Back() override;
    static f32 GetCompletionRate(int kind);
    // Years, days, hours and minutes of a play-time frame count, and whether years and days show.
    struct PlayTime {
        i32 years = 0, days = 0, hours = 0, minutes = 0;
        bool yearsShown = false, daysShown = false;
    };
    static PlayTime SplitPlayTime(u64 frames);
    void ShowPlayTime(u64 frames);

    i32 counters[CounterCount] = {};
    u8 active = 0;
    u8 completionShown = 0;
    Framework::MenuDrawObject* completionList = nullptr;
    Framework::MenuDrawObject* listCursor = nullptr;
    Framework::MenuDrawObject* counterList = nullptr;

private:
    void FillRecordList(u32 listHash, u32 textHash, u32 numberHash, int firstRow);
    void StepCompletionColours();
};

// The collection overlay the top page's completion rows open.
class TopMenuAchievement final : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetMode(int mode);
    i32 mode = -1;

private:
    void Refill();
};

class MasterControl final : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
public:
    static constexpr int PageCount = 10;
    static constexpr int StackSize = 8;
    static constexpr int CommandKinds = 10;

    struct StackEntry {
        i32 code = -1;
        u8 flags = 0;
        i32 header = 0;
        Page* window = nullptr;
    };
    // Page stack entry flags.
    static constexpr u8 Switch = 0x1, KeepList = 0x2, HeaderPicture = 0x4, HeaderShown = 0x8, NoFrontPicture = 0x10,
                        ReleasePools = 0x20;

    ~MasterControl() override;
    static MasterControl* Get();

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    void OnSystemButtonDecide() override { OnSystemButton(); }
    void OnSystemButton();

    void UpdateSystemButton();
    void SetPageBlock(int kind, int delay);
    void Exit();
    // The number 1-10 of a page window; 0 for none of them.
    u32 PageNumberOf(const Framework::MenuWindow* w) const;

    // The page stack.
    bool PushPage(int header, bool releasePools, bool headerShown, bool frontPictureHidden, Page* window);
    bool PushTextPage(int entryCode, bool keepList);
    bool PopPage();
    Page* OpenTextWindow(int entryCode, bool keepList);
    u64 OnCommand(const Framework::WindowMsg& msg);
    void OpenPageCommand(u32 command, u64 arg);
    void LeaveCommand(u32 command);
    void FrontCommand(u32 command, u64 arg);

    TopMenu* Top() const { return static_cast<TopMenu*>(pages[0]); }
    template <class T> T* PageAt(int field) const { return static_cast<T*>(pages[field]); }
    i32 StackDepth() const { return StackSize - stackIndex; }

    Page* currentPage = nullptr;
    Page* targetPage = nullptr;
    i32 state = 0;
    i32 nextState = 0;
    i32 switchWait = 0;
    u8 closing = 0;
    u8 pointerMode = 0;
    u32 pageNumber = 1;
    MenuCommand* commandWindow = nullptr;
    MenuCommand* savedCommandWindow = nullptr;
    Framework::ContextMenuInfo commandItems[16];
    MenuCommandOpenInfo commandInfo;
    i32 commandItemKinds[16] = {};
    i32 commandItemCount = 0;
    Framework::MenuDrawObject* frameObject = nullptr;
    Page* pages[PageCount] = {};
    FrontMenu* front = nullptr;
    TopMenuAchievement* achievement = nullptr;
    i32 introWait = 0;
    i32 alphaTarget = 0;
    i32 alpha = 0;
    i32 unblockCountdown = -1;
    StackEntry stack[StackSize];
    i32 stackIndex = StackSize;
    i32 poolsReleased = 0;
    i32 poolsWantedReleased = 0;
    i32 pendingArgument = -1;
    i32 noticeDelay = 0;
    u8 noticesPending = 0;
    u8 notices[3] = {};

private:
    void Create();
    void DestroySelf();
    void Build();
    void FrameStep();
    void RunState();
    void StepNotices();
    void StepSwitch();
    void StepResume();
    void BuildCommandItems();
    void OpenCommandList();
    void DestroyCommandWindow();
    void DestroyChildren();
    void Detach();
    void SwitchTo(Page* window);
    void BeginSwitch();
    void FrontAfterEntry(const StackEntry& e, bool textPage);
    void ReallocatePools();
    static std::vector<Platform::CacheSlot*> PictureCaches();
    void StartPageClose(Page* page);
    void OpenPage(Page* page);
    void SetCurrent(Page* page);
};

// Opens the encyclopedia, or resumes it after a movie or an event scene. What `MenuWindow::Open`
// answers.
bool OpenMasterControl();

// Text kind of an entry code and the front header of a text page of that kind.
int TextKindOf(int entryCode);
int TextPageHeader(int kind);

} // namespace Kivo::Application::HadrelReport
