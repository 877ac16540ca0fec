#pragma once
// The first pop-up action menu of the battle (request kinds 3 and 5, and the pop-up forms of
// kinds 0-2 and 4): its entry lists, what its commands do when decided, the confirmations,
// shortcuts, camera mode and the fortune-ring start, and the decided record it hands back.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/framework/MenuContextMenu.h"

namespace Kivo::Application {

// One row of the action menu table: command, menu-command label row, sub-list mark.
struct ActionMenuRow {
    i16 command;
    i16 label;
    bool sub;
};
inline constexpr int ActionMenuRowCount = 44;
const ActionMenuRow* ActionMenuRows();

// The HUD block bits of camera mode.
void SetHudBlockForCamera(bool on);

class BattleActionSecondMenu;

class BattleActionMenu : public Framework::MenuContextMenu, public BattleMenu::BattleContextMenuSuper {
public:
    enum : i32 {
        StateClosed = -1,
        StateIdle = 0,
        StateChild = 1,
        StateObjective = 2,
        StateFortuneRing = 3,
        StateCameraStart = 7,
        StateCamera = 8,
        StateConfirm38 = 9,
        StateConfirm37 = 11,
        StateFinished = 12,
        StateRewindCheck = 13,
        StateRewind = 14,
    };

    BattleActionMenu();
    ~BattleActionMenu() override;

    // Slots of the context menu.
    void Hook1() override { Rebuild(); }                                  // 6
    void Dismiss() override;                                              // 7 fade out and hide
    bool Close() override;                                                // 8 close at once
    void Hook2() override { Reset(); }                                    // 9
    bool OnSelect(u16 value) override;                                    // 10
    void OnCancel() override;                                             // 11
    void OnClosed() override;                                             // 12
    void OnInputHandled(const Framework::MenuInputState& input) override; // 14
    void OnActiveUpdate() override;                                       // 15
    bool AcceptsPadCursor() override;                                     // 16
    void CancelByButton() override;                                       // 17
    void CancelChain() override;                                          // 18

    void Setup(const BattleCommandRequest& request);
    void Rebuild();
    void Reset();
    bool OnDecide(i16 command);
    // The per-frame state walk; the controller runs it while the menu is hidden.
    void OnUpdate();
    // The decided record once the menu finished (state 12).
    bool GetDecided(CommandRef& out) const;
    // Shows the menu again for kind `kind`, the cursor on the last decision.
    void Reshow(u8 kind);
    // Fills the menu with the measuring list of a kind: (x, y, width, height).
    void Measure(const BattleCommandRequest& request, f32 out[4]);

    BattleCommandRequest request;
    BattleCommandRequest savedRequest;
    CommandRef decided;
    BattleMenu::CommandPreviewInfo preview;
    i32 state = StateClosed;
    u8 busy = 0;
    u8 restorePosition = 0;
    u8 closedByte = 0;
    u8 pending37 = 0;
    u8 pending38 = 0;
    CommandListEntry records[CommandListCapacity];
    u8 settingSnapshot = 0;
    // The second menu, made on first use and kept.
    BattleActionSecondMenu* child = nullptr;

private:
    void AddRow(std::vector<Framework::ContextMenuInfo>& list, int row) const;
    void ApplyModeRule(std::vector<Framework::ContextMenuInfo>& list) const;
    void BuildActionList(bool popup);
    void Show(std::vector<Framework::ContextMenuInfo>& list, bool popup);
    void Finish(bool keepShown);
    void Announce(i16 value, bool flag);
    void ShowRowHelp(i16 command, i16 labelRow);
    i16 CycleLabel() const;
    void NotAvailable(i16 command, const char* what);
    void OpenChild(i16 command);
    i32 PendingCursor() const;
};

// The one-entry return menu (menu text 7360).
class ContextReturnMenu : public Framework::MenuContextMenu {
public:
    ContextReturnMenu();
    void Hook1() override;
    bool Close() override;
    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;

    i32 result = -1; // -1 open, 1 decided, 0 cancelled
};

} // namespace Kivo::Application
