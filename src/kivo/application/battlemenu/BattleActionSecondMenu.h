#pragma once
// The second pop-up action menu: the list the first action menu opens beside a decided entry
// that leads further (the unit's skills, the mode choices, the action categories and the small
// sub-lists of the map-point menu). A decision either ends the chain with a record the first
// menu reads, or starts a confirm or a window and waits for it.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/framework/MenuContextMenu.h"

namespace Kivo::Application {

class BattleActionThirdMenu;

class BattleActionSecondMenu : public Framework::MenuContextMenu, public BattleMenu::BattleContextMenuSuper {
public:
    enum : i32 {
        StateBuilt = -1,
        StateIdle = 0,
        StateChild = 1,
        StateConfirmMode = 2,
        StateFinished = 3,
        StateDropItemStart = 4,
        StateDropItem = 5,
        StateOptionStart = 6,
        StateOption = 7,
        StateConfirm34Start = 10,
        StateConfirm34 = 11,
        StateConfirm35Start = 12,
        StateConfirm35 = 13,
    };
    static constexpr u16 VisibleRows = 9;

    BattleActionSecondMenu();

    void Hook1() override { Rebuild(); } // 6
    bool Close() override;               // 8
    void Hook2() override { Reset(); }   // 9
    bool OnSelect(u16 value) override { return OnDecide(static_cast<i16>(value)); }
    void OnCancel() override;                                             // 11
    void OnClosed() override;                                             // 12
    void OnDisabledItem(int index) override;                              // 13
    void OnInputHandled(const Framework::MenuInputState& input) override; // 14
    // The first menu runs the state walk every frame, also while this menu is inactive.
    void OnActiveUpdate() override {} // 15
    bool AcceptsPadCursor() override; // 16
    void CancelByButton() override;   // 17
    void CancelChain() override;      // 18

    // Fills and pops up the list for the parent's decided command.
    void Setup(const BattleCommandRequest& request, const CommandRef& parentDecided, bool flag);
    void Rebuild();
    void Reset();
    bool OnDecide(i16 command);
    void OnUpdate();
    // The entries parent command 23 lists: the nine categories with a non-zero count, none
    // under the lock.
    std::vector<Framework::ContextMenuInfo> CategoryEntries() const;

    BattleCommandRequest request;
    CommandRef decided;
    BattleMenu::CommandPreviewInfo preview;
    i32 state = StateBuilt;
    i16 parentCommand = 0;
    CommandListEntry entries[CommandListCapacity];
    // The third menu, made on first use and kept.
    BattleActionThirdMenu* child = nullptr;
    // An item chosen in the fourth menu: its place in that list; -1 otherwise.
    i32 decidedPosition = -1;
    // The first menu, which waits on this one.
    Framework::MenuContextMenu* first = nullptr;

private:
    void Finish(bool keepShown);
    void BackToIdle();
    void BothActive(bool on);
    void OpenThird(i16 command);
};

} // namespace Kivo::Application
