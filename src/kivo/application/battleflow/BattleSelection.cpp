#include "kivo/application/battleflow/BattleSelection.h"

#include "kivo/application/effect/BattleMapDraw.h"

namespace Kivo::Application {

BattleUnitMapView* g_battleUnitMapView = nullptr;

bool ShortenMovePath(UnitMovePath& path, PackedCell end) {
    u32 n = path.count < UnitMovePath::Capacity ? path.count : UnitMovePath::Capacity;
    // The walk stops where it first reaches the end cell.
    bool found = false;
    for (u32 i = 0; i < n; ++i) {
        if (path.cells[i] == end) {
            n = i + 1;
            found = true;
            break;
        }
    }
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        const PackedCell cell = path.cells[i];
        u32 seen = kept;
        for (u32 j = 0; j < kept; ++j) {
            if (path.cells[j] == cell) {
                seen = j;
                break;
            }
        }
        // A cell walked again closes a loop: go back to its first visit.
        if (seen < kept)
            kept = seen + 1;
        else
            path.cells[kept++] = cell;
    }
    path.count = kept;
    return found;
}

bool SelectionNeedsForcedRefresh(u8 displayMode) {
    return displayMode == 2 || displayMode == 4 || displayMode == 5;
}

bool ConfirmSelection(BattleSelection& selection, u8 displayMode, BattleUnitMapView* view) {
    if (selection.active == 0 || selection.move == nullptr) return false;
    selection.active = 0;
    UnitMoveRecord& move = *selection.move;
    const PackedCell chosen = selection.chosenCell;
    ShortenMovePath(move.path, chosen);
    move.moved = 1;
    move.movedSteps = static_cast<u16>(move.path.count > 0 ? move.path.count - 1 : 0);
    move.currentCell = chosen;
    move.startCell = chosen;
    if (view != nullptr && move.unit != nullptr) {
        if (SelectionNeedsForcedRefresh(displayMode))
            view->ForceRefreshUnit(move.unit);
        else
            view->RefreshUnit(move.unit);
    }
    selection.followUp.RunOnce();
    return true;
}

bool ConfirmSelection(BattleSelection& selection) {
    return ConfirmSelection(selection, g_battleMapDrawState.displayMode, g_battleUnitMapView);
}

} // namespace Kivo::Application
