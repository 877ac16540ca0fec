#pragma once
// The army's war funds in a small window: the shop, the organize item menu and the world map
// each own one. It takes the funds when it is made and shows them until told otherwise.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

// The rectangle a funds window takes, in menu units (a quarter of the layout's).
struct MenuWarFundRect {
    f32 x = 0, y = 0, width = 0, height = 0;
};

class MenuWarFund : public Framework::MenuWindowWrap {
public:
    static constexpr i64 MaxShown = ArmyMoneyCap;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Shows the stored funds, lowering them to MaxShown first.
    void UpdateFunds();
    void SetMoney(u32 value);

    i64 funds = 0;
    Framework::MenuDrawObject* number = nullptr;
    char text[24] = {};
};

// Made zero-filled, created with {1, priority base, rect} (the priority becomes base + 90) and,
// with a parent, opened under it. Null without menu memory.
MenuWarFund* CreateMenuWarFund(i32 priorityBase, const MenuWarFundRect* rect, Framework::MenuWindow* parent);

} // namespace Kivo::Application
