#pragma once
// The on-screen system buttons for pointer users: the current screen's menu or help action
// (buttons A, B and C, one shown per mode) and the battle's speed-up toggle (D). One resident
// window; screens show it while they are active and register as listeners, and a decided
// system button tells every listener, the most recently added first.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuSystemButtunEventListener {
public:
    virtual void OnSystemButtonNotice() {} // never raised by the window
    virtual void OnSystemButtonDecide() = 0;

protected:
    ~MenuSystemButtunEventListener() = default;
};

class MenuSystemButton : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FlagUsable = 0x1, FlagSpeedAllowed = 0x2, FlagReady = 0x10;
    static constexpr u32 PaneA = 0x8B84F5E8u, PaneB = 0x18409CE9u, PaneC = 0x1982F6DEu, PaneD = 0xCBEA68D7u;
    static constexpr u32 SpeedIndicatorPane = 0x7715E29Cu;

    MenuSystemButton();
    ~MenuSystemButton() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Made once for the run; Get is null before.
    static MenuSystemButton* Create();
    static void DestroyResident();
    static MenuSystemButton* Get();

    static void OpenFor(int mode, MenuSystemButtunEventListener* owner);
    static void Close(MenuSystemButtunEventListener* owner, bool immediate);
    static void AddOwner(MenuSystemButtunEventListener* owner);
    static void RemoveOwner(MenuSystemButtunEventListener* owner);
    static void SetMode(int mode);
    static void SetHidden(bool value);
    static bool SetSpeedIndicator(bool on);
    // The window exists and is closed (parked): a screen may open it again.
    static bool IsClosed();
    // The pop-up window list changed: the buttons are usable only while no pop-up is shown.
    static void OnPopupWindowListChanged(bool empty);
    // The speed button's look follows whether the speed may be toggled now: white and pressable,
    // or grey and locked.
    static void RefreshSpeedButton();
    // Raises the window to `priority`, keeping the one it had on a small stack; the reset empties
    // the stack and goes back to the resting priority.
    static void PushPriority(u8 priority);
    static void ResetPriority();
    // SetMode, only when the mode differs.
    static void RequestMode(int mode);
    // A quick menu is open or a system button is held down: screens leave the pointer alone.
    // No input word of this host carries the flag that `checkInput` asks about, so it changes
    // nothing.
    static bool IsBusy(bool checkInput);

    // The buttons' callbacks: decide of A, B or C; hover of any; decide of D.
    void OnSystemDecide();
    void OnHover();
    void OnSpeedDecide();

    i32 OwnerCount() const { return ownerCount; }
    // Owner i in list order (oldest first); null past the end.
    MenuSystemButtunEventListener* OwnerAt(i32 i) const;

    Framework::MenuDrawObject* buttonA;
    Framework::MenuDrawObject* buttonB;
    Framework::MenuDrawObject* buttonC;
    Framework::MenuDrawObject* buttonD;
    // The button held down (its list index), -1 for none.
    i32 pressedButton = -1;
    i32 mode = 4;
    // The speed button's state while it is greyed out, given back when it is usable again.
    i32 savedScrollIndex = 0;
    u32 systemFlags = FlagUsable | FlagSpeedAllowed | FlagReady;

private:
    struct OwnerNode {
        MenuSystemButtunEventListener* listener;
        OwnerNode* prev;
        OwnerNode* next;
    };
    void Append(MenuSystemButtunEventListener* owner);
    void Remove(MenuSystemButtunEventListener* owner);
    void RefreshButtons();
    // Loads the layout (when the menu resources have it and it is not loaded yet), finds the
    // buttons and installs their callbacks.
    void BindLayout();

    OwnerNode* first = nullptr;
    OwnerNode* last = nullptr;
    i32 ownerCount = 0;

public:
    static constexpr int PriorityStackSize = 8;
    u8 priorityStack[PriorityStackSize] = {};
    i32 priorityDepth = 0;
};

inline MenuSystemButton* g_menuSystemButton = nullptr;

// The state index of the draw object's button pane (4 the locked look); 0 for another pane or
// none.
int GetScrollIndex(const Framework::MenuDrawObject* object);

// Gives the draw object the packed colour and writes it, low byte first, as the four colour
// floats of its pane.
void SetDrawColor(Framework::MenuDrawObject* object, u32 rgba);

} // namespace Kivo::Application
