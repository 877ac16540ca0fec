// A command panel's categories: the cell look-ups its derived menus use, the pad's moves
// between the main commands with the column memory, and the choice of a cell.
#include "kivo/framework/MenuCommandPanel.h"

#include <algorithm>

#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

const std::vector<ContextMenuInfo>* MenuCommandPanel::CategoryItems(int category) const {
    if (category < 0 || category >= CategoryCount()) return nullptr;
    return &groups[groupCount > 1 ? category + 1 : 0];
}

int MenuCommandPanel::CategoryColumns(int category) const {
    const std::vector<ContextMenuInfo>* items = CategoryItems(category);
    if (items == nullptr) return 0;
    const int n = static_cast<int>(items->size());
    if (MainCommandCount() == 0) return std::max(n, 1);
    return std::max(n, 4);
}

int MenuCommandPanel::FindItemByValue(int category, u16 value) const {
    const std::vector<ContextMenuInfo>* items = CategoryItems(category);
    if (items == nullptr) return -1;
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i].value == value) return static_cast<int>(i);
    return -1;
}

PanelCursor MenuCommandPanel::FindValue(u16 value) const {
    for (int k = 0; k < CategoryCount(); ++k)
        if (const int cell = FindItemByValue(k, value); cell >= 0) return PanelCursor{k, cell};
    return PanelCursor{-1, -1};
}

bool MenuCommandPanel::MoveCommand(int direction, bool freshPress, bool jump) {
    const int count = std::max(MainCommandCount(), 1);
    const int cur = mainCursor;
    int target;
    if (jump) {
        if (!freshPress) return false;
        target = direction < 0 ? 0 : count - 1;
    } else {
        target = cur + direction;
        if (target < 0) target = freshPress ? count - 1 : 0;
        if (target >= count) target = freshPress ? 0 : count - 1;
    }
    if (target == cur) return false;
    categoryCursors.resize(static_cast<size_t>(CategoryCount()), -1);
    const std::vector<ContextMenuInfo>* row = CategoryItems(target);
    const int rowItems = row != nullptr ? static_cast<int>(row->size()) : 0;
    if (cur >= 0 && cur < CategoryCount() && target < CategoryCount()) {
        const int column = categoryCursors[static_cast<size_t>(cur)];
        int placed;
        if (columnMemory != 0 && rememberedColumn >= 0 && rememberedColumn < rowItems) {
            placed = rememberedColumn;
        } else {
            placed = std::max(std::min(column, rowItems - 1), 0);
            if (column < 0 || column >= rowItems) {
                // The row is too short for the column: remember it for a longer row.
                rememberedColumn = column;
                columnMemory = 1;
                rememberedCursors = categoryCursors;
                nn::diag::LogVerbose(1, "menu: command panel remembers column %d", column);
            }
        }
        categoryCursors[static_cast<size_t>(target)] = placed;
        if (columnMemory != 0) rememberedCursors[static_cast<size_t>(target)] = placed;
    }
    mainCursor = target;
    PlayMenuSe(GetCursorSeId(), 1.0f);
    nn::diag::LogVerbose(
        1, "menu: command panel moves to command %d, column %d", target,
        target < static_cast<int>(categoryCursors.size()) ? categoryCursors[static_cast<size_t>(target)] : -1);
    return true;
}

void MenuCommandPanel::CheckColumnMemory() {
    if (columnMemory == 0) return;
    const size_t n = std::min(rememberedCursors.size(), categoryCursors.size());
    for (size_t k = 0; k < n; ++k)
        if (categoryCursors[k] != rememberedCursors[k]) {
            columnMemory = 0;
            rememberedColumn = -1;
            rememberedCursors.clear();
            return;
        }
}

bool MenuCommandPanel::DecideCell(int cell, int category, int& result) {
    result = 2;
    const std::vector<ContextMenuInfo>* items = CategoryItems(category);
    if (cell < 0 || category < 0 || inputEnable == 0 || items == nullptr || cell >= static_cast<int>(items->size()))
        return false;
    const ContextMenuInfo& item = (*items)[static_cast<size_t>(cell)];
    if (item.enabled == 0) {
        if (shownPanel != 0) ShowDisabledText(item);
        OnDisabledDecide();
        result = 1;
        return true;
    }
    const bool answered = shownPanel != 0 ? OnSelect(item, category) : OnDecide(item);
    result = answered || (openMode != 1 && closeOnSelect != 0) ? 0 : 2;
    return true;
}

} // namespace Kivo::Framework
