#pragma once
// A window that shows one of several pages (draw objects over the same place); page 0 is the
// one built visible.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

class MenuPagedWindow : public MenuWindowWrap {
public:
    // Keeps index and arg for the procedure, hides page 0 and shows page `index` (none for an
    // index outside the pages), unparks the window and opens it under the layer-0 root: with
    // its transition when `plainOpen`, else at once.
    void OpenPage(bool plainOpen, int index, u32 arg);

    MenuDrawObject** pages = nullptr;
    i32 pageCount = 0;
    i32 pageIndex = 0;
    u32 pageArg = 0;
};

} // namespace Kivo::Framework
