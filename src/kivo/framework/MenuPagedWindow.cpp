#include "kivo/framework/MenuPagedWindow.h"

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Framework {

void MenuPagedWindow::OpenPage(bool plainOpen, int index, u32 arg) {
    pageIndex = index;
    pageArg = arg;
    if (pages != nullptr && pageCount > 0) {
        if (pages[0] != nullptr) pages[0]->SetVisible(false, true);
        if (index >= 0 && index < pageCount && pages[index] != nullptr) pages[index]->SetVisible(true, true);
    }
    stateFlags &= static_cast<u8>(~MenuWindowState::Parked);
    MenuWindow* root = GetMenuRootWindow(0)->root;
    if (plainOpen)
        MenuWindow::Open(root, this, nullptr);
    else
        MenuWindow::OpenWithParam(root, this, nullptr);
}

} // namespace Kivo::Framework
