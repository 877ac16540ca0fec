#pragma once
// The battle command main panel: the row of commands beside the acting unit for request kinds
// 0, 1, 2 and 4, built from fixed command tables filtered by the request and the battle. The
// commands are the panel's one row of cells (the shown panel's single list); the pointed command
// is reported as a preview and the decision is left in `decided` for the controller to poll.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/framework/MenuCommandPanel.h"

namespace Kivo::Application {

class BattleCommandSub;

class BattleCommandMain : public Framework::MenuCommandPanel, public BattleMenu::BattleContextMenuSuper {
public:
    enum : i32 {
        StateClosed = -1,
        StateInput = 0,
        StateSub = 1,
        StateDecided = 2,
        StateConfirmWait = 3,
        StateConfirm = 4
    };
    // Reason rows of the text-label table.
    static constexpr i16 ReasonLock3 = 3572, ReasonLock23 = 3574, ReasonLock5 = 3580, ReasonMode = 3595;

    BattleCommandMain();
    ~BattleCommandMain() override;

    using Framework::MenuCommandPanel::Close;
    // Remembers the cursor it closes on.
    void Close(bool immediate) override;
    void Rebuild() override;
    void FadeOutClose() override;
    bool CloseNow() override;
    void Reset() override;
    bool OnDecide(const Framework::ContextMenuInfo& entry) override;
    bool OnCancel() override;
    void OnDisabledDecide() override;
    bool OnSelect(const Framework::ContextMenuInfo& item, int category) override;
    void OnInput(const Framework::MenuInputState& input) override;
    void OnUpdate() override;
    bool CanAcceptInput() override;
    void CancelBySystem() override;
    void CancelChain() override;
    void GetPanelPosition(f32& outX, f32& outY) override;

    void Setup(const BattleCommandRequest& request);
    bool GetDecided(CommandRef& out) const;
    // (x, y, width, height) of the panel for placement by the requester.
    void GetPanelSize(f32 out[4]);

    BattleCommandRequest request;
    BattleCommandRequest savedRequest;
    CommandRef decided;
    BattleMenu::CommandPreviewInfo preview;
    i32 state = StateClosed;
    u8 restoreCursorOnce = 0;
    i8 refreshCountdown = 0;
    Framework::PanelCursor closedCursor; // the cursor when the panel last closed
    CommandListEntry records[CommandListCapacity];
    // Made on the first command 5, 14 or 23 and kept for the others.
    BattleCommandSub* sub = nullptr;
    Framework::MenuWindowRef subRef;

private:
    bool ResolveModeEntry(Framework::ContextMenuInfo& entry) const;
    void Announce(i16 value, bool flag);
    void BuildList(std::vector<Framework::ContextMenuInfo>& list);
    void PlaceCursor(const std::vector<Framework::ContextMenuInfo>& list, i16 oldDecision, bool oldSwap);
    void OpenSubPanel();
    // The panel shown again with its input after the sub panel was cancelled.
    void ReopenPanel();
};

// A menu-command row as a panel entry (label mode 1, enabled).
Framework::ContextMenuInfo MakeCommandEntry(i16 command, i16 labelRow, bool subMark);

} // namespace Kivo::Application
