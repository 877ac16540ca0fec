#pragma once
// The battle-map draw pass of the battle state: the map and its markers, a pending cell
// highlight, the battle objects and the battle overlay, in that order.
#include "common/Types.h"
#include "kivo/application/battle/Battle.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

constexpr int BattleMapDrawMode = 1;
constexpr int BattleObjectDrawMode = 154;
constexpr f32 BattleDrawScaleClose = 1.0f;
constexpr f32 BattleDrawScaleWide = 1.1f;

// What the battle state shows this frame.
struct BattleMapDrawState {
    u8 viewFlag = 0;    // set: the close view, drawn at scale 1.0
    u8 mapHidden = 0;   // the map and its markers are not drawn
    u8 displayMode = 0; // 1 selection, 2 and 4 areas, 3 target, 5 attack area while waiting
    u8 cursorWaiting = 0;
    u8 highlightPending = 0;
    PackedCell highlightCell;
    const UNIT* selected = nullptr;
    const UNIT* target = nullptr;
    i32 selectedResult = 0; // the two units' action results
    i32 targetResult = 0;
};
extern BattleMapDrawState g_battleMapDrawState;
// The draw scale shared with the map and object drawing.
extern f32 g_battleDrawScale;

// How the target's marker looks: by the two units' action results.
enum BattleMarkerStyle : int { MarkerEven = 0, MarkerAhead = 1, MarkerBehind = 2 };
BattleMarkerStyle ChooseTargetMarker(i32 selectedResult, i32 targetResult);

enum BattleArea : int { MoveArea = 0, AttackArea = 1 };

// The drawing that the pass drives; the map background, the marker sprites and the overlay
// live behind it.
class BattleMapDrawOps {
public:
    virtual ~BattleMapDrawOps() = default;
    // The draw mode of the coming draws, the state restored after the objects and the draws over
    // them: what the command list keeps; overlay parts that draw in the world need none of them.
    virtual void SetDrawMode(int) {}
    virtual void DrawMap() = 0;
    virtual void DrawUnitMarker(const UNIT* unit, int style) = 0;
    virtual void DrawRangeMarker(const UNIT* unit) = 0;
    virtual void DrawArea(int area) = 0;
    virtual void DrawCellHighlight(PackedCell cell) = 0;
    virtual void RestoreDrawState() {}
    virtual void DrawOverlay() {}
    // The list the coming pass records into.
    virtual void BindList(Ov::Graphics::CommandContext&) {}
};

// One pass; the objects of the battle's object list that are in use draw themselves.
void DrawBattleMap(Battle* battle, Ov::Graphics::CommandContext& context, BattleMapDrawState& state,
                   BattleMapDrawOps& ops);

} // namespace Kivo::Application
