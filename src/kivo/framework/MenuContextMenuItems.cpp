#include "kivo/framework/MenuContextMenuItems.h"

#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/PaneParam.h"

namespace Kivo::Framework {

bool ContextItemPaneVisitor::visit(ks::lyt::PaneBase& pane) {
    const ks::lyt::PaneParamBase* param = pane.getParam();
    if (param == nullptr) return false;
    // A list item's panes are copies: their layout name stays as the template's hash.
    const u32 names[2] = {param->templateHashId, param->hashId};
    for (u32 hash : names) {
        const int slot = hash == ContextMenuPane::RowBackground  ? 0
                         : hash == ContextMenuPane::RowButton    ? 1
                         : hash == ContextMenuPane::RowHighlight ? 2
                                                                 : -1;
        if (slot >= 0) {
            out[slot] = &pane;
            break;
        }
    }
    return false;
}

ContextItemPanes CollectContextItemPanes(ks::lyt::PaneBase* item) {
    ContextItemPanes panes;
    if (item == nullptr) return panes;
    ContextItemPaneVisitor visitor(panes.slots);
    visitor.visit(*item);
    item->traverse(visitor);
    return panes;
}

bool MenuContextMenu::IsPointerOnItem(i16 id) const {
    if (items.empty()) return true;
    // The pointer is in layout units, as the row rectangles are.
    const f32 px = g_menuInputState.pointer.x, py = g_menuInputState.pointer.y;
    const auto* grid = listObject != nullptr ? dynamic_cast<const ks::lyt::ListPane*>(listObject->pane) : nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        if (static_cast<i16>(items[i].value) != id) continue;
        if (grid == nullptr || i >= grid->getItemCount()) continue;
        ks::lyt::PaneBase* button = CollectContextItemPanes(grid->getItem(static_cast<u32>(i))).button();
        if (button == nullptr || button->getType() != static_cast<u32>(ks::lyt::PaneType::Button)) continue;
        // The button's draw object gives its rectangle with the global transform brought up to
        // date; a row whose button has none is not tested.
        const MenuDrawObject* object = nullptr;
        for (u32 k = 0; drawObjects != nullptr && k < drawObjects->count && object == nullptr; ++k)
            if (drawObjects->objects[k] != nullptr && drawObjects->objects[k]->pane == button)
                object = drawObjects->objects[k];
        if (object == nullptr) continue;
        const MenuDrawObject::Rect r = object->GetPaneRect(false);
        return px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h;
    }
    return true;
}

} // namespace Kivo::Framework
