#include "kivo/application/effect/BattleMapDraw.h"

namespace Kivo::Application {

BattleMapDrawState g_battleMapDrawState;
f32 g_battleDrawScale = BattleDrawScaleClose;

BattleMarkerStyle ChooseTargetMarker(i32 selectedResult, i32 targetResult) {
    if (selectedResult > targetResult) return MarkerAhead;
    if (selectedResult < targetResult) return MarkerBehind;
    return MarkerEven;
}

namespace {

void DrawMarkers(const BattleMapDrawState& s, BattleMapDrawOps& ops) {
    const int style = ChooseTargetMarker(s.selectedResult, s.targetResult);
    switch (s.displayMode) {
    case 1:
        if (s.selected != nullptr) {
            ops.DrawUnitMarker(s.selected, MarkerEven);
            ops.DrawRangeMarker(s.selected);
        }
        if (s.target != nullptr) {
            ops.DrawUnitMarker(s.target, style);
            ops.DrawRangeMarker(s.target);
        }
        break;
    case 2:
    case 4:
        ops.DrawArea(MoveArea);
        ops.DrawArea(AttackArea);
        break;
    case 3:
        if (s.target != nullptr) ops.DrawUnitMarker(s.target, style);
        break;
    case 5:
        if (s.cursorWaiting) ops.DrawArea(AttackArea);
        break;
    default:
        break;
    }
}

} // namespace

void DrawBattleMap(Battle* battle, Ov::Graphics::CommandContext& context, BattleMapDrawState& state,
                   BattleMapDrawOps& ops) {
    ops.SetDrawMode(BattleMapDrawMode);
    g_battleDrawScale = state.viewFlag ? BattleDrawScaleClose : BattleDrawScaleWide;
    if (!state.mapHidden) {
        ops.DrawMap();
        DrawMarkers(state, ops);
    }
    if (state.highlightPending) {
        ops.DrawCellHighlight(state.highlightCell);
        state.highlightPending = 0;
    }
    ops.SetDrawMode(BattleObjectDrawMode);
    if (battle != nullptr) {
        const u32 n = battle->objects.count < ObjectList::Capacity ? battle->objects.count : ObjectList::Capacity;
        for (u32 i = 0; i < n; ++i) {
            OBJECT* o = battle->objects.entries[i];
            if (o != nullptr && o->inUse) o->Draw(context, nullptr);
        }
    }
    ops.RestoreDrawState();
    ops.DrawOverlay();
}

} // namespace Kivo::Application
