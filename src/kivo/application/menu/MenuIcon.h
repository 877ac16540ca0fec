#pragma once
// The item-icon window: a resident holder of the item icon parts of layout "mn_itemicon" that
// menus copy item icons from. It takes no input; made once at start-up under menu layer 0.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuIcon : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_itemicon";
    static constexpr u32 IconPane = 0x83DCEFB7u;
    static constexpr u32 PartPanes[4] = {0x6DD28E9Bu, 0xF3B61B38u, 0x84B12BAEu, 0x1AD5BE0Du};

    MenuIcon();
    ~MenuIcon() override;

    // Made, opened, kept from input and put under menu layer 0's root; the one there is kept.
    static MenuIcon* Create();
    static MenuIcon* Current();
    // Destroys the resident window; nothing when there is none.
    static void DestroyResident();

    u64 Procedure(const Framework::WindowMsg& msg) override;

    Framework::MenuDrawObject* icon = nullptr;
    Framework::MenuDrawObject* parts[4] = {};
    u8 styleByte = 0;
};

} // namespace Kivo::Application
