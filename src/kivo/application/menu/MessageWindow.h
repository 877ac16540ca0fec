#pragma once
// The speech and message window: types a text out page by page, waits for the player, may
// advance by itself and reports back through its state. Up to four exist at once (the global
// slots); the one that got the latest message is the active speaker, the others are dimmed.
#include "common/Types.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/TextObject.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuTextDrawObject;
class MenuListTable;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

// One message: its text, up to four arguments the markup refers to, the text pane that shows
// it and the voice of each page. Every builder starts from the all-zero record.
struct MESSAGE_PARAM {
    const char* text = nullptr;
    i32 lastArg = 0;
    i32 argType[4] = {}; // 1 integer, 7 or 8 pointer, other: no argument
    i32 argInt[4] = {};
    const void* argPtr[4] = {};
    i32 hasText = 0;
    u32 textSlot = 0;
    u16 voice[MessageVoicePages] = {};
    u16 voiceAlt[MessageVoicePages] = {};
    u8 silent = 0;
};

// What the text passes report to the window: marks, timed waits, the page end and the codes
// the reveal stands at.
class EvantMessageTextListener : public Platform::ITextDrawListener {
public:
    EvantMessageTextListener() { Reset(); }
    u32 OnTextEvent(int type, Platform::TextEventContext* context) override;
    bool OnControlCode(u8 code, Platform::TextEventContext* context) override;
    bool IsSpecial() override { return true; }
    void Reset();

    i32 markCount = 0;
    i32 waitPos = -1;
    u32 waitFrames = 0;
    u8 waitReached = 0;
    u8 pageEnd = 0;
    u8 quietHere = 0;
    u8 holdHere = 0;
    u8 noVoice = 0;
};

// The reveal pass over one page of a laid-out text: reports code events to the listener (type 3
// first, type 4 where it stopped) and stops before the first glyph not yet revealed (each glyph
// costs `step`; 0 or RevealAll: no limit), at a hold or quiet code the reveal stands at, or at
// the page's end. Answers the glyphs revealed.
i32 RunRevealPass(Platform::TextObject& text, int page, i32 revealPos, i32 step, Platform::ITextDrawListener* listener);

// The calls the window makes into the game sound layer (the effect, the voice stream and the
// music volume that battle comments duck).
struct MessageWindowSound {
    void (*playSe)(i32 soundId) = nullptr;
    void (*playVoice)(i32 cue) = nullptr;
    void (*stopVoice)(u32 fadeMs) = nullptr;
    bool (*voiceSilent)() = nullptr;
    void (*fadeMusic)(f32 volume, u32 fadeMs) = nullptr;
};
extern MessageWindowSound g_messageWindowSound;

// Pane name hashes of the two layout variants.
struct MessagePaneHashes {
    u32 base, text[5], style[4], animRoot, frame, backArrow, forwardArrow, tail[4], tailOrigin, portrait, namePlate[2],
        textArea, textArea3, speakerArea, portraitFrame[2], tailMarker[4], choiceCursor, choiceFrame[2], choiceHighlight,
        choiceList;
};
extern const MessagePaneHashes MessagePanes[2];

class MessageWindow : public Framework::MenuWindowWrap {
public:
    MessageWindow();
    ~MessageWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;

    void SetMessage(const MESSAGE_PARAM* record, bool restartSound);
    void Show(bool hideFrame);
    // Joins or leaves the pop-up list; the shown-message block bit stays set while any message
    // window is registered.
    void SetPopupRegistered(bool registered);
    // Mode 1 closes without the close animation.
    void Close(int mode);
    // The layout's own alpha (its root pane's), beside the window's alpha byte; 1 without a
    // layout.
    void SetLayoutAlpha(f32 a);
    f32 LayoutAlpha() const;
    i32 GetState() const { return state; }
    i32 GetDisplayState() const { return state; }
    i32 GetChoiceResult() const { return choiceResult; }
    // Whether the player may move on: with checkVoice (and the voice option on) only once voice
    // stream 1 is silent; with checkState only in a wait or a later state other than choices.
    bool CanAdvancePage(bool checkState, bool checkVoice) const;
    // The speaker's point from the event actor `actorId`'s unit on the screen; an actor that is
    // not in the table, or not on screen, leaves the anchor as it is.
    void LookupActorAnchor(i16 actorId);
    // The face drawn beside the text: the callback is asked once the window shows its frame.
    void SetFace(bool (*callback)(Framework::MenuDrawObject* portrait, void* user, int frameId), void* user);

    // Input handling of one frame (the window's input message, or auto from a timed wait).
    void HandleInput(const Framework::MenuInputState& in, bool autoInput);

    // Placement beside the speaker or at a fixed point, kept inside the slot's text area, with
    // the tail aimed at the anchor, the name plate and the face.
    void Place();
    void ApplyTextWidth();
    void ApplyExtraHeight();
    // The look of page `p` by how many lines it has: its style template's font size.
    void ApplyPageStyle(int p);
    // How far the tallest page of more than three lines, in its own style, reaches below the
    // text area (0 when none does).
    i32 MeasureExtraHeight();
    void ShowNamePlate();
    void PlaceFace();
    void UpdateFace();
    // The record's widest line, kept in `widestText` / `textWidth`.
    void MeasureMessage(const MESSAGE_PARAM* record);

    // The choice list: one row per line of the first page, lined up with the text.
    void OpenChoiceList();
    // Choice input in state 5: the list moves its cursor and decides; there is no cancel.
    void InputSelect(const Framework::MenuInputState& in);

    // The page history.
    void HandlePadHistory(const Framework::MenuInputState& in);
    void HandlePointerHistory(const Framework::MenuInputState& in);
    void HistoryBack();
    void HistoryForward();
    void ReturnToLatest();
    void SetBackArrowVisible(bool visible);
    void SetForwardArrowVisible(bool visible);

    Framework::MenuTextDrawObject* CurrentText() const;
    i32 PageCount() const;
    i32 PageChars(int page) const;

    // Draw objects (the dummy where the layout has no such pane).
    Framework::MenuDrawObject* basePane = nullptr;
    Framework::MenuDrawObject* textPane[5] = {};
    // The look of pages of one, two, three and four or more lines.
    Framework::MenuDrawObject* styleTemplate[4] = {};
    Framework::MenuDrawObject* animRoot = nullptr;
    Framework::MenuDrawObject* framePane = nullptr;
    Framework::MenuDrawObject* backArrow = nullptr;
    Framework::MenuDrawObject* forwardArrow = nullptr;
    Framework::MenuDrawObject* portrait = nullptr;
    Framework::MenuDrawObject* namePlate[2] = {};
    Framework::MenuDrawObject* tail[4] = {}; // down side 0, down side 1, up side 0, up side 1
    Framework::MenuDrawObject* tailMarker[4] = {};
    Framework::MenuDrawObject* tailOrigin = nullptr;
    Framework::MenuDrawObject* speakerArea = nullptr;
    Framework::MenuDrawObject* portraitFrame[2] = {};
    Framework::MenuDrawObject* textArea[5] = {};
    Framework::MenuDrawObject* choiceCursorPane = nullptr;
    Framework::MenuDrawObject* choiceFrame[2] = {};
    Framework::MenuDrawObject* choiceHighlight = nullptr;
    Framework::MenuDrawObject* choiceList = nullptr;
    Framework::MenuListTable* choiceTable = nullptr;
    u32 textColor[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // each slot's own

    const char* speakerName = nullptr;
    bool (*faceCallback)(Framework::MenuDrawObject* portrait, void* user, int frameId) = nullptr;
    void* faceUser = nullptr;
    void (*closeCallback)() = nullptr;
    f32 scaleProgress = 0.0f;
    u32 textSlot = 0;
    i32 textWidth = 0;
    i32 widestText = 0;
    i32 revealPos = 0;
    i32 waitFrames = 0;
    i16 revealStep = 15;
    i32 choiceDelay = 0;
    i32 layoutVariant = 0;
    i32 positionKind = 0;
    i16 offsetX = 0, offsetY = 0;
    i16 faceOffsetX = 0, faceOffsetY = 0;
    i32 speakerReserve = 0;
    i32 vOffset[3] = {}; // added to the gap of each band
    i32 minTextWidth = 0;
    i32 frameMargin = 0; // frame width less the minimum text width, from the layout
    i32 choiceIndentX = 0;
    i32 historyScroll = 0;
    u8 noGap = 0;
    u8 faceNoMirror = 0;
    u8 pointerInChoices = 0;
    u8 hoverBack = 0, hoverForward = 0;
    // The last placement's tail shift, for the log of a sample run.
    i32 tailShift = 0;
    i32 tailMode = 2;
    u32 tailSide = 0;
    u32 tailUp = 0;
    u8 atLatest = 0;
    u8 reviewing = 0;
    i8 recordIndex = 0;
    i8 recordCount = 0;
    MESSAGE_PARAM records;
    i8 page = 0;
    i8 furthestPage = 0;
    i8 choiceCursor = -1;
    i32 choiceResult = -1;
    i32 state = MessageState::Idle;
    i16 anchorX = 960, anchorY = 540;
    u8 decided = 0;
    u8 inTransition = 0;
    u8 activeSpeaker = 0;
    u8 noFocus = 0;
    u8 noPopup = 0;
    u8 popupRegistered = 0;
    u16 pendingActor = 0xFFFF;
    i16 alpha = DimmedAlpha;
    u32 openAnimKind = 0;
    u32 shownAnimKind = 0;
    i32 extraHeight = 0;
    f32 placement[4] = {};
    EvantMessageTextListener listener;
    u8 markCount = 0;
    u8 noTypingSound = 0;
    u8 seenMarks = 0;
    u8 settleFrames = 2;
    u8 newMarks = 0;
    u8 fixedVertical = 0;
    u8 actorLookup = 0;
    u8 tailFollows = 0;
    u8 faceShown = 0;
    u8 faceRequested = 0;
    i32 faceFrameId = -1;
    u8 hideFrame = 0;
    u8 scaleIn = 0;
    u8 choicesBuilt = 0;
    u8 showTextAfterOpen = 0;
    u8 cancelAdvances = 0;
    u8 guideInPointerMode = 0;
    TypingSound typing;
    char* reflowBuffer = nullptr;
    i16 autoFrames = 0;
    i16 voiceDelay = 0;
    u8 suppressInput = 0;
    u8 keepRevealMode = 0;
    i32 openPhase = 0;
    u8 voiceStarted = 0;
    // What the text pane was last given: the text object, page and glyphs shown.
    const Framework::MenuTextDrawObject* paneText = nullptr;
    i32 paneGlyphs = -1;
    i32 panePage = -1;
    // What a speech channel hands the window as it shows it: the window keeps them for its owner.
    i32 parameter = 0;
    u8 optionA = 0, optionB = 0;
    u8 sideFlag = 0;
    u32 typeWord = 0;
    u8 character51 = 0; // the speaker is character 51
    i32 autoAdvance = 0;
    i16 speakingHandle = -1;
    u8 waiting = 0; // the waiting switch, turned on while the channel sees the message typed out
    // The page-count flag and the page counter a channel adds up while the flag is set.
    u8 pageCountFlag = 0;
    u8 pageCounter = 0;

protected:
    void RestoreGeometry();

private:
    void Create(const Framework::WindowMsg& msg);
    void BindDrawObjects();
    void OnOpenStarted(const Framework::WindowMsg& msg);
    void FrameUpdate();
    void StepDisplayState();
    void ApplyMessage(const MESSAGE_PARAM* record);
    void StartPage(int newPage);
    bool StartPageVoice(int forPage);
    void PlayTypingSound();
    void StopVoice();
    void RefreshText();
    void HideTextPanes();
    void PlaceTail();
    f32 CurrentTextX() const;
    f32 RowHeight(const Framework::MenuTextDrawObject* text) const;
    bool HistoryInput(const Framework::MenuInputState& in);
    void ShowHistoryPage(int newPage);
};

// Hands the record's argument slots to a text: integers for type 1, pointers (or the integer
// when the pointer is null) for types 7 and 8; other slots stay as they are.
void ApplyMessageArgs(Platform::TextObject& text, const MESSAGE_PARAM* record);
// The text of `t` laid out into `out` with the current language's line breaks, as wide as its
// pane (or its box, when it has one of its own).
void ReflowMessageText(Framework::MenuTextDrawObject* t, char* out, u64 capacity);
// The line the choice cursor starts on (the choice code's argument less one); -1 without a
// choice code.
i32 TextChoiceStart(const char* text);

// The 15 base points of the position kinds on the 1920 x 1080 screen: 0-8 the layout's markers
// (filled once by PreloadMessageWindowLayout), 9-12 the anchor at every placement, 13 the
// origin and 14 the screen centre.
struct MessagePoint {
    i16 x = 0, y = 0;
};
extern MessagePoint MessagePositionTable[15];
// Reads the nine markers of layout 3 variant 3 into the table; a missing marker gives the
// dummy draw object's position.
void PreloadMessageWindowLayout();

// The window that reads the markers: only its create message does anything.
class MessageWindowLayoutInitializer : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

// Auto-play: the game flag work's mode byte is 8, and messages advance by themselves.
bool IsAutoPlay();
inline constexpr u8 AutoPlayMode = 8;

// The open animation names by `openAnimKind`.
extern const char* const MessageOpenAnimNames[3];

// The four global slots: a new window takes the first free one; none when all are taken.
inline constexpr int MessageWindowSlotCount = 4;
extern MessageWindow* g_messageWindowSlots[MessageWindowSlotCount];

MessageWindow* CreateMessageWindow(u32 layoutVariant, u32 positionKind);
void DestroyMessageWindow(MessageWindow* window);
bool IsAnyMessageWindowShown();

// Screen bands keep two balloons apart: 0 upper, 1 lower, 2 beside the speaker.
int MessagePositionBand(int kind);
int GetMessagePositionBand(const MessageWindow* window);
// True when no window in the four slots sits in the band of position kind `kind`.
bool IsMessagePositionFree(int kind);

// Menu block word 15 bit 4: a message window is shown.
inline constexpr int MessageShownBlockWord = 15;
inline constexpr u32 MessageShownBlockBit = 0x10;

// The option bytes of the system options the window reads.
enum MessageOptionBytes : int {
    MessageOptionVoiceSetting = 11,
    MessageOptionVoice = 12,
    MessageOptionInstantText = 14,
    MessageOptionAutoAdvance = 16,
};

} // namespace Kivo::Application
