#pragma once
// The battle's touch overlay ("mn_bt_touch_area"): nine touch areas that act as on-screen
// buttons for the battle controls, the areas held down, and the one-row system command list
// opened from it. One exists at a time.
#include <vector>

#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/application/menu/MenuCommand.h"

namespace Kivo::Application {

constexpr u32 TouchAreaCount = 9;
constexpr i32 SystemCommandRow = 419;
// Pane name hashes of the nine areas, by index.
constexpr u32 TouchAreaHashes[TouchAreaCount] = {0xF3B61B38u, 0xFA005713u, 0xAF86ADD3u, 0x8D1DB23Bu, 0xFA1A82ADu,
                                                 0x6313D317u, 0x1414E381u, 0x936B4763u, 0x9DB0CF51u};
constexpr u32 TouchOverlayHash = 0xD8819D45u;

class BattleSystemMenu : public Framework::MenuWindowWrap {
public:
    // Bit 0 of the command flags: a conditional CloseSystemCommand may close the command list;
    // bits 1 and 2 are set by the list's decision, bit 2 taken back by ResetSystemCommand.
    static constexpr u32 CommandCloseMarked = 0x1;
    static constexpr u32 CommandDecided = 0x6;
    static constexpr u32 CommandResetBit = 0x4;

    // Makes and opens the overlay once; the existing one otherwise.
    static BattleSystemMenu* Create();
    BattleSystemMenu() = default;
    ~BattleSystemMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The area callbacks: a stroke over areas 1-8 that are enabled and not yet held adds each to
    // the held list once; a release takes the first entry of that area out.
    void StrokeButton(u16 index);
    void OnTouchRelease(u16 index);
    const std::vector<u16>& HeldAreas() const { return held; }
    // Shows or hides the side areas 3, 4 and 5, then area 6.
    void SetSidePanesVisible(bool visible);
    Framework::MenuDrawObject* Area(u32 index) const { return index < TouchAreaCount ? areas[index] : nullptr; }

    Framework::ContextMenuInfo row;
    MenuCommandOpenInfo openInfo;
    MenuCommand* commandList = nullptr;
    Framework::MenuDrawObject* alwaysArea = nullptr;
    Framework::MenuDrawObject* areas[TouchAreaCount] = {};
    u32 commandFlags = 0;
    u8 lastTouchBlocked = 0;
    u8 lastLogOpen = 0;
    u8 commandActive = 0;
    Framework::MenuWindowRef commandListRef;

private:
    void OnCreate();
    void OnUpdate();
    void SetAreasResponding(bool on);
    // Closes the command list and cuts its links to this overlay (its owner and its row), so a
    // list that outlives the overlay never reaches into freed memory.
    void ReleaseCommandList();
    std::vector<u16> held;
};

extern BattleSystemMenu* g_battleSystemMenu;

// True when no overlay exists, the input is not the pointer, or no held area blocks: areas 7
// and 8 block while the unit panel shows no marked item, areas 3-8 while it shows one. The
// first form reads the mark from HUD panel 0; the second takes it (-1 no item, 0 an item
// without its mark, 1 a marked item).
bool IsTouchControlFree();
bool IsTouchControlFree(int itemMark);
// Closes the overlay's command list when it is open, and with `onlyIfMarked` only while command
// flag bit 0 is set (then cleared).
void CloseSystemCommand(bool onlyIfMarked);
// The command list open: command flag bit 2 and the active byte go back to clear.
void ResetSystemCommand();
// The overlay's optional groups the battle HUD switches: the target buttons, the no-target
// button and the panel-1 buttons (nothing without an overlay).
void ShowTargetButtons(bool visible);
void ShowNoTargetButton(bool visible);
void ShowPanel1Buttons(bool visible);
// The command list's input: the list table's bits 0 and 1, the list's button responses and,
// for an input-window list, its place in the input-window list.
void SetCommandListInputActive(MenuCommand* list, bool active);

} // namespace Kivo::Application
