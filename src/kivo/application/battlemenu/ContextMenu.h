#pragma once
// The battle context-menu controller: an invisible window between the battle flow and the
// battle command menus. The flow submits a request; on the next frame the controller opens the
// main command panel or the pop-up action menu for it, keeps the preview the menus report and
// polls the menu in use until it has a decision, which it hands back to the flow.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class BattleCommandMain;
class BattleActionMenu;
class ContextReturnMenu;

class ContextMenu : public Framework::MenuWindowWrap {
public:
    enum : i32 { StateIdle = -1, StateWaiting = 0, StateOpen = 1 };

    ContextMenu();
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The battle flow's operations.
    static void Create();
    static void Reset();
    static void Submit(const BattleCommandRequest& request);
    static bool Restore();
    static void Destroy();
    // (x, y, width, height) of the menu a request would open.
    static void MeasureMenu(const BattleCommandRequest& request, f32 out[4]);
    // Every open window of the main panel chain and of the action menu chain put away (no
    // drawing, no input) or shown again. A window that opens while the menus are hidden is put
    // away by the next call with true.
    static void SetMenusHidden(bool hide);
    static bool MenusHidden();

    void StorePreview(BattleMenu::CommandPreviewInfo& info);
    void ClearPreview() { previewValid = 0; }
    void PollDecided();
    // Whether the pointer is on the menu in use; true for the whole press that started on it.
    bool IsPointerOnMenu(const Framework::MenuInputState& input);
    // The decision the controller fetched, once; false while there is none.
    bool TakeDecided(CommandRef& out);

    BattleCommandRequest request;
    i32 state = StateIdle;
    CommandRef decided;
    CommandRef preview;
    u8 previewValid = 1;
    u8 decisionPending = 0;
    u8 usesMain = 0;
    f32 pointerX = -1, pointerY = -1;
    u8 pointerInside = 0;
    u8 submitted = 1;
    u8 restoreRequested = 0;
    u8 resumeFlag = 0;
    u8 handedBack = 1;

private:
    bool HitTest(const f32* position) const;
    void OpenOnLayer();
};

inline ContextMenu* g_contextMenu = nullptr;
inline BattleCommandMain* g_battleCommandMain = nullptr;
inline BattleActionMenu* g_battleActionMenu = nullptr;
inline ContextReturnMenu* g_contextReturnMenu = nullptr;

} // namespace Kivo::Application
