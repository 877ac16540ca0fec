#pragma once
// The unit cursor: a window on layout "mn_wt_list_cursor" that unit lists keep over their
// current item.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class MenuUnitCursor final : public Framework::MenuWindowWrap {
public:
    // Message 1 loads the layout and takes priority 90 + param1; every other message is
    // ignored.
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

// A factory-made unit cursor opened with `params` under `parent` (null: none); null when the
// menu area is out.
MenuUnitCursor* CreateMenuUnitCursor(const Framework::MenuWindowArg* params, Framework::MenuWindow* parent);
// A unit cursor with the parameters {type 1, value} and no parent.
MenuUnitCursor* CreateMenuUnitCursorOfType1(i32 value);

} // namespace Kivo::Application
