#pragma once
// The third pop-up action menu: the actions or items of the category chosen in the second menu
// (spells by school, the item commands, the unit's abilities, its finishing moves). Four
// abilities lead into the fourth menu, which lists the items they are used with.
#include <functional>

#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/framework/MenuContextMenu.h"

namespace Kivo::Application {

// The icon of an entry of a category: spells, items, abilities and finishing moves; "" else.
const char* GetCommandIconName(int command, int id);
// The unit's abilities as command-26 entries (kind 6, the linked action as id, the ability as
// index); the number of abilities. The item-use actions 878-881 are listed too.
int BuildAbilityEntries(const UNIT* unit, CommandListEntry out[], int capacity);
inline bool IsItemUseAbilityAction(i32 action) {
    return action >= 878 && action <= 881;
}

class BattleActionFourthMenu;

class BattleActionThirdMenu : public Framework::MenuContextMenu, public BattleMenu::BattleContextMenuSuper {
public:
    enum : i32 { StateBuilt = -1, StateIdle = 0, StateFourth = 1, StateFinished = 2 };
    static constexpr u16 VisibleRows = 9;

    BattleActionThirdMenu();
    ~BattleActionThirdMenu() override;

    void Hook1() override { Rebuild(); } // 6
    bool Close() override;               // 8
    void Hook2() override { Reset(); }   // 9
    bool OnSelect(u16 value) override { return OnDecide(static_cast<i16>(value)); }
    void OnCancel() override;                                             // 11
    void OnClosed() override;                                             // 12
    void OnDisabledItem(int index) override;                              // 13
    void OnInputHandled(const Framework::MenuInputState& input) override; // 14
    bool AcceptsPadCursor() override;                                     // 16
    void CancelByButton() override;                                       // 17
    void CancelChain() override;                                          // 18

    void Setup(const BattleCommandRequest& request, const CommandRef& parentDecided, bool flag);
    bool GetDecided(CommandRef& out, bool needFinished) const;
    void Rebuild();
    void Reset();
    bool OnDecide(i16 index);
    // Called by the second menu each frame while this one is open.
    void Poll();

    BattleCommandRequest request;
    CommandRef decided;
    // The chosen item's place in the fourth menu's list (decided command 19).
    i32 decidedPosition = -1;
    BattleMenu::CommandPreviewInfo preview;
    i32 state = StateBuilt;
    i16 command = 0;
    i32 count = 0;
    u8 fourthPending = 0;
    CommandListEntry entries[CommandListCapacity];
    BattleActionFourthMenu* child = nullptr;
    // The second menu, given the input back when this one ends.
    Framework::MenuContextMenu* second = nullptr;

private:
    void Finish();
    void BackFromFourth();
    void OpenFourth(int index);
};

class BattleActionFourthMenu : public Framework::MenuContextMenu {
public:
    static constexpr u16 VisibleRows = 9;

    BattleActionFourthMenu();

    // Every finish asked of this menu from outside is a cancel.
    void StartClose(bool noFade) override; // 5
    void Hook1() override { Rebuild(); }   // 6
    bool Close() override;                 // 8
    void Hook2() override { Reset(); }     // 9
    bool OnSelect(u16 value) override { return OnDecide(static_cast<i16>(value)); }
    void OnCancel() override;                // 11
    void OnClosed() override;                // 12
    void OnDisabledItem(int index) override; // 13
    void CancelByButton() override;          // 17
    void CancelChain() override;             // 18

    void Setup(const BattleCommandRequest& request, const CommandRef& decided);
    void Rebuild();
    void Reset();
    bool OnDecide(i16 index);

    BattleCommandRequest request;
    CommandRef decided;
    i32 count = 0;
    CommandListEntry entries[CommandListCapacity];
    std::function<void(i16 value, i16 index)> onDecide;
    std::function<void()> onCancel;

private:
    void Finish();
    u8 finishing = 0;
};

} // namespace Kivo::Application
