// The buttons inside a list's items: their looks set from the cursor, their toggles applied
// again, and the pointer's touches and clicks on them turned into cursor moves and decisions.
#include <algorithm>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

i32 MenuListTable::ItemPaneCount() const {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(listPane);
    return list != nullptr ? static_cast<i32>(list->getItemCount()) : 0;
}

ks::lyt::ButtonPane* MenuListTable::ItemButton(i32 index) const {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(listPane);
    if (list == nullptr || userHash == 0 || index < 0) return nullptr;
    ks::lyt::PaneBase* item = list->getItem(static_cast<u32>(index));
    if (item == nullptr) return nullptr;
    if (item->getParam() != nullptr && item->getParam()->hashId == userHash)
        return dynamic_cast<ks::lyt::ButtonPane*>(item);
    return dynamic_cast<ks::lyt::ButtonPane*>(item->getChildPaneAllByHashId(userHash));
}

void MenuListTable::ApplyToggleStates(bool) {
    const i32 n = ItemPaneCount();
    for (i32 i = 0; i < (n > 0 ? n : 1); ++i)
        if (ks::lyt::ButtonPane* b = ItemButton(i)) MenuButtonDrawObject::SetSelected(*b, b->selectLatched != 0);
}

bool MenuListTable::SetItemButtonState(i32 index, i32 state) {
    ks::lyt::ButtonPane* b = ItemButton(index);
    if (b == nullptr) return false;
    // The pad's hovered look must outlast the button's own hover test, which sees no pointer.
    b->hoveredForce(state == ks::lyt::ButtonHover);
    if (b->getButtonState() == state) return false;
    if (state == ks::lyt::ButtonNormal) b->selectLatched = 0;
    b->moveToState(state, false);
    return true;
}

bool MenuListTable::TakePointerHits() {
    if (listPane == nullptr || touchFlag == 0 || userHash == 0) return false;
    const i32 before = previousIndex;
    const i32 n = std::min<i32>(ItemPaneCount(), itemCount);
    for (i32 i = 0; i < n; ++i) {
        ks::lyt::ButtonPane* b = ItemButton(i);
        if (b == nullptr || b->buttonEnabled == 0 || !ks::lyt::isPaneHoverable(*b)) continue;
        const i32 state = b->getButtonState();
        const bool current = cursorHidden == 0 && CurrentIndex() == i;
        if (state == ks::lyt::ButtonHover && !current) {
            if (suppressCursorMove != 0) continue;
            SetCursor(i, true);
            nn::diag::LogVerbose(0, "menu: list item %d touched", static_cast<int>(i));
            PlayMenuSe(MenuSe::Hover);
            SendEvent(ListEvent::CursorMoved, i);
        } else if (state == ks::lyt::ButtonSelected || b->selectLatched != 0) {
            if (suppressCursorMove == 0) SetCursor(i, true);
            if ((flags & ListFlag::Sounds) != 0 && decideSound != 0) PlayMenuSe(MenuSe::Decide);
            // A click decides once: its latch is spent here.
            b->selectLatched = 0;
            nn::diag::LogVerbose(0, "menu: list item %d clicked", static_cast<int>(i));
            SendEvent(ListEvent::Decide, i);
        } else {
            continue;
        }
        SendEvent(ListEvent::PreviousHalfWay, before);
        SendEvent(ListEvent::PreviousArrived, before);
        return true;
    }
    return false;
}

} // namespace Kivo::Framework
