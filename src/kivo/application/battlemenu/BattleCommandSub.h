#pragma once
// The battle command sub panel: the second level the main panel opens for its commands 5, 14
// and 23. A column of category headers (one per list the unit has something in), each with
// its row of entry cells beside it; deciding a cell leaves (category command, id, index) in
// `decided` for the main panel to collect.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/framework/MenuCommandPanel.h"

namespace Kivo::Application {

class BattleCommandSub : public Framework::MenuCommandPanel, public BattleMenu::BattleContextMenuSuper {
public:
    enum : i32 { StateClosed = -1, StateInput = 0, StateOwnSub = 1, StateConfirm = 2, StateDecided = 3 };
    // The record store: one block of BlockSize records per taken category, in the order taken;
    // the panel's six entry columns bound the categories.
    static constexpr int BlockSize = 8;
    static constexpr int CategoryCapacity = 6;
    static constexpr int RecordCapacity = BlockSize * CategoryCapacity;
    static constexpr int CategoryCount = 10;
    // Reason row of a header whose unit cannot act now.
    static constexpr i16 ReasonCannotAct = 3575;
    // The question before a mode change of the current unit.
    static constexpr i32 ModeConfirmText = 2077;
    static constexpr i32 ModeConfirmPriority = 49;
    static constexpr i32 ModeConfirmOption = 49;
    // What an item entry's help shows when no usability check applies.
    static constexpr i32 NoCheckHelpRow = 3585;

    BattleCommandSub();
    ~BattleCommandSub() override;

    void Rebuild() override;
    bool CloseNow() override;
    void Reset() override;
    bool OnDecide(const Framework::ContextMenuInfo& entry) override;
    bool OnCancel() override;
    void PlayCloseEffect() override;
    void OnDisabledDecide() override;
    void OnInput(const Framework::MenuInputState& input) override;
    void OnUpdate() override;
    bool CanAcceptInput() override;
    void CancelBySystem() override;
    void CancelChain() override;
    void GetPanelPosition(f32& outX, f32& outY) override;
    bool OnSelect(const Framework::ContextMenuInfo& item, int category) override;

    void Setup(const BattleCommandRequest& subRequest, const CommandRef& mainDecided, bool pointerMode);
    // The decision; with `final` only once the panel is done with it (state 3).
    bool GetDecided(CommandRef& out, bool final) const;
    // Decides the entry `entry` of category `category` (an index into groupCommands).
    bool DecideEntryOf(const Framework::ContextMenuInfo& entry, int category);
    // Explains why an entry of category `category` cannot be used.
    void ExplainEntry(const Framework::ContextMenuInfo& entry, int category);
    // The record behind entry `index` of category `category`; null outside the store.
    const CommandListEntry* Record(int category, int index) const;

    BattleCommandRequest request;
    CommandRef decided;
    BattleMenu::CommandPreviewInfo preview;
    i32 state = StateClosed;
    CommandListEntry records[RecordCapacity];
    i32 groupCommands[CategoryCount] = {};
    int categoryCount = 0;
    CommandRef mainDecided;
    // (category, index) of the last decision, for a resumed menu.
    Framework::PanelCursor cursorMemory;
    u8 skipReselect = 0;
    // The value of the command-19 category, set when it is taken.
    i32 heldValue = 0;

private:
    void BuildCategories(std::vector<Framework::ContextMenuInfo>* groups);
    void ReenableParent(bool show);
    void ShowHeader(const CommandListEntry& r, const char* icon, u16 itemIcon = 0xFFFF);
};

} // namespace Kivo::Application
