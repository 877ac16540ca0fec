#pragma once
// The battle's intervention (interrupt) window: a small indicator panel of the map information
// layout that opens when the player breaks into a computer unit's turn and leaves with its own
// animation when the turn or the battle takes the screen back.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class InterventionMenuWindow : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr int LayoutId = 4;
    static constexpr int LayoutVariant = 7;
    static constexpr int PaneCount = 4;
    // Panes 70, 71, 81 and 82 of the variant.
    static constexpr u32 PaneHashes[PaneCount] = {0xF7078267u, 0x8000B2F1u, 0x0798AE3Eu, 0x9E91FF84u};
    static constexpr i32 OpenSound = 33;

    static InterventionMenuWindow* Make();
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    struct PanePlace {
        i32 x = 0, y = 0;
        f32 rect[4] = {};
    };
    Kivo::Framework::MenuDrawObject* panes[PaneCount] = {};
    PanePlace places[PaneCount];
    u8 isOpen = 0;
    u8 displayByte = 0;
    u16 counter = 0;

    // Each frame while open: hidden while the battle's intervention lock or the current
    // battle's suppression byte is set, shown again once both are clear.
    void Update();

private:
    void Create();
};

// The one interrupt window of the battle. Opening makes it when missing, closes one still
// closing first and plays "interrupt_in".
void OpenBattleInterruptWindow();
bool IsBattleInterruptWindowShown();
// The window, null until it was first opened.
InterventionMenuWindow* GetBattleInterruptWindow();
// A shown window plays "interrupt_out" and closes; false when it was not shown.
bool LeaveBattleInterruptWindow();
void DestroyBattleInterruptWindow();
// The battle's interrupt check opens and closes this window.
void InstallBattleInterruptWindow();

} // namespace Kivo::Application
