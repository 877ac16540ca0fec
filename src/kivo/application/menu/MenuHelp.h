#pragma once
// The one-line help at the bottom of menu screens. Two resident windows exist, the ordinary one
// and the one used while a system menu is up; the free operations act on whichever is current.
// A text wider than its room scrolls: wait, slide left, wait at the end, reset, start over.
#include "common/Types.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/TextObject.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuTextDrawObject;
struct MenuCursorRequest;
} // namespace Kivo::Framework

namespace Kivo::Application {

// Frames (the speed: hundredths of a pixel per frame) of the scroll, loaded with the windows.
struct HelpScrollTiming {
    i32 scrollSpeed = 50;
    u16 startWait = 90;
    u16 endWait = 90;
    u16 animCue = 10;
    u16 resetLength = 20;
    u16 resetJump = 10;
};
inline HelpScrollTiming g_helpScrollTiming;
// The timing from the menu constants (rows 58-62), read when the help windows are made.
void LoadHelpScrollTiming();

inline constexpr int HelpTextCapacity = 2048;
inline constexpr int HelpKindCount = 3;
inline constexpr int HelpBlockWord = 14;

// Pane name hashes of the help layout: kinds 0 and 1 share the first set.
struct HelpPaneHashes {
    u32 frame, text, scrollMarker, overflowMarker, clip;
};
inline constexpr HelpPaneHashes HelpPanes[2] = {
    {0xF3B61B38u, 0x6ABF4A82u, 0xE46C77F5u, 0x7D65264Fu, 0x936B4763u},
    {0xA630E1F8u, 0x3F39B042u, 0x0A6216D9u, 0x9406837Au, 0xE301B3ECu},
};
inline constexpr u32 HelpIconPane = 0x13792798u;

// Copies `text` (null: empty) into `out` (2048 bytes). A text that does not fit is cut after
// the last whole character that ends before byte 2047; control sequences are never split.
// Answers the bytes kept.
u32 CutHelpText(const char* text, char* out);

class MenuHelp : public Framework::MenuWindowWrap {
public:
    enum ScrollState : i32 { WaitStart = 0, Scrolling = 1, WaitEnd = 2, Reset = 3 };

    MenuHelp();
    ~MenuHelp() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    virtual u8 GetPriority() const { return 70; }

    // The roles' draw objects by pane hash from the window's draw objects; the dummy where a
    // pane is missing.
    void BindDrawObjects();
    // Shows the panes of the current kind and records where the text starts.
    void Layout();
    // Opens the window under menu layer 0; nothing while menu block word 14 is set.
    void Show(bool withParam);
    void CloseSequence();
    void Step();
    // Message 28 with param2 `PointerCommand`: the help pointer, a cursor request record (param1)
    // naming the entry the help line explains; the resident menu cursor is placed there (null:
    // let it go for the last owner). Message 28 of another kind than these two is ignored.
    static constexpr u64 PointerCommand = 1;
    void PointAt(const Framework::MenuCursorRequest* r);
    // Message 28 with param2 `RefreshCommand`: the shown text is laid out again and its scroll
    // starts over (a screen that changed what lies under the line asks for it).
    static constexpr u64 RefreshCommand = 3;
    void Refresh();

    Framework::MenuTextDrawObject* Text() const;
    i32 Room() const;
    void ResetScroll();

    // The creating operations; both windows, the main one current.
    static void CreateAll();
    static void DestroyAll();
    static MenuHelp* GetCurrent();

    static void SetText(void* owner, u32 kind, const char* text, u8 option, bool playSound);
    static void SetHelp(void* owner, u32 kind, const char* text, u8 option, bool playSound);
    static void SetHelpTimed(void* owner, u32 kind, const char* text, i32 frames, u8 option, bool playSound);
    static void SetHelpText(const char* text, u8 option);
    // A text with argument slots, filled from `argument`: an int for a number slot, else a
    // string (const char*). The text is used in place and must outlive the help line.
    static void SetHelpFormat(void* owner, u32 kind, const char* text, u64 argument, bool playSound);
    // The text's argument slots in order: an int for a number slot, a const char* for the
    // others (at most four strings).
    static void SetHelpTextFormat(const char* text, ...);
    static void Release(void* owner);
    static void Close();
    // Copies the shown text into out (2048 bytes); the option byte of the current kind's text.
    static u8 GetText(char* out);
    static void UseSystemMenuHelp();
    static void UseMainHelp();
    static void SetKeepUpdating(bool on);
    static bool IsHidden();
    // The current help window's release countdown: it closes once `frames` updates have run
    // (-1: none). A new text cancels it.
    static void SetReleaseCountdown(i32 frames);
    static bool IsWarningKind();

    Framework::MenuDrawObject* frame[HelpKindCount] = {};
    Framework::MenuDrawObject* text[HelpKindCount] = {};
    Framework::MenuDrawObject* scrollMarker[HelpKindCount] = {};
    Framework::MenuDrawObject* overflowMarker[HelpKindCount] = {};
    Framework::MenuDrawObject* clip[HelpKindCount] = {};
    Framework::MenuDrawObject* icon = nullptr;
    i32 endMargin = 0;
    i32 waitCounter = 0;
    i32 scrollOffset = 0; // hundredths of a pixel, 0 or negative
    i32 textWidth = 0;
    u32 kind = 0;
    i32 scrollState = WaitStart;
    i32 textOriginX = 0;
    u8 needsScroll = 0;
    u8 updateEnabled = 1;
    const char* textPointer = nullptr;
    i32 baseX = 0;
    u8 playSound = 1;
    // Owner, busy byte, timed state and hide request: the framework's shared menu-input object.
    Framework::MenuFocusOwner shared;
    char textCopy[HelpTextCapacity] = {};
    Platform::ArgumentText argTexts[4];
    // The help pointer's owner and place last handed on.
    Framework::MenuWindow* pointerOwner = nullptr;
    i32 pointerX = -1, pointerY = -1;

private:
    void ApplyText(const char* shown, u8 option);
    void ApplyFormat(const u64* values, const bool* isString, int count);
    static void Present(MenuHelp* w, void* owner, u32 kind, bool playSound);
};

class MenuHelpSystemMenu : public MenuHelp {
public:
    u8 GetPriority() const override { return 50; }
};

// Turns the per-frame update of both windows on or off (dialogs that take over the screen).
void SetHelpWindowsEnabled(bool enabled);

// The byte the frame loop and the select help share: open help windows without a transition.
inline u8 g_helpOpenWithParam = 0;

struct HelpWindows {
    MenuHelp* main = nullptr;
    MenuHelpSystemMenu* systemMenu = nullptr;
    MenuHelp* current = nullptr;
};
inline HelpWindows g_helpWindows;

} // namespace Kivo::Application
