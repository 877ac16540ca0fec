#include "kivo/application/menu/MenuUnitCursor.h"

#include "kivo/framework/MenuResourceManager.h"

namespace Kivo::Application {

u64 MenuUnitCursor::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    // A missing name asks for layout -1, which leaves the window without a layout.
    (void)LoadLayout(Framework::GetLayoutIdByName("mn_wt_list_cursor"), 0);
    SetPriority(static_cast<u8>(90 + static_cast<i32>(msg.param1)));
    flags &= ~Framework::MenuWindowFlags::CursorOwned;
    return 0;
}

MenuUnitCursor* CreateMenuUnitCursor(const Framework::MenuWindowArg* params, Framework::MenuWindow* parent) {
    MenuUnitCursor* w = Framework::NewMenuWindow<MenuUnitCursor>();
    if (w == nullptr) return nullptr;
    w->Open(reinterpret_cast<u64>(parent), params);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

MenuUnitCursor* CreateMenuUnitCursorOfType1(i32 value) {
    Framework::MenuWindowArg params;
    params.head = 1;
    params.param1 = static_cast<u64>(static_cast<i64>(value));
    return CreateMenuUnitCursor(&params, nullptr);
}

} // namespace Kivo::Application
