#pragma once
// The battle flow: what a unit's turn moves through. This folder holds its records as far as the
// game core uses them so far: a unit's move record with its path, the flow's job hook, the map
// view of a unit, and the confirm that ends a selection.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class UNIT;

// The cells a unit walks, from its start cell on.
struct UnitMovePath {
    static constexpr u32 Capacity = 64;
    PackedCell cells[Capacity];
    u32 count = 0;

    // False when the path is full.
    bool Append(PackedCell cell) {
        if (count >= Capacity) return false;
        cells[count++] = cell;
        return true;
    }
};

// Ends the path where it first reaches `end`, then cuts every loop out of it (a cell walked
// twice keeps only its first visit). True when the path reaches `end` (it then ends there).
bool ShortenMovePath(UnitMovePath& path, PackedCell end);

// Where a unit stands and where its move of this turn began.
struct UnitMoveRecord {
    UNIT* unit = nullptr;
    PackedCell startCell;
    PackedCell currentCell;
    UnitMovePath path;
    u8 moved = 0;       // a selection was confirmed this turn
    u16 movedSteps = 0; // steps of the confirmed path
};

// A piece of work the battle flow runs after a step of its own.
struct BattleFlowJob {
    void (*run)(void* data) = nullptr;
    void* data = nullptr;

    bool Pending() const { return run != nullptr; }
    // Runs the job once; the hook is empty before it runs, so the job may set a new one.
    void RunOnce() {
        void (*job)(void*) = run;
        void* arg = data;
        run = nullptr;
        data = nullptr;
        if (job != nullptr) job(arg);
    }
};

// The battle map's picture of a unit; the battle map installs one.
class BattleUnitMapView {
public:
    virtual ~BattleUnitMapView() = default;
    virtual void RefreshUnit(UNIT* unit) = 0;
    // Redraws the unit's markers and areas even when nothing seems to have changed.
    virtual void ForceRefreshUnit(UNIT* unit) = 0;
};
extern BattleUnitMapView* g_battleUnitMapView;

// The selection the player or the AI is making for one unit.
struct BattleSelection {
    u8 active = 0;
    UnitMoveRecord* move = nullptr;
    PackedCell chosenCell;
    BattleFlowJob followUp;
};

// Display modes that show the unit's areas need a forced refresh: the areas hang on its cell.
bool SelectionNeedsForcedRefresh(u8 displayMode);

// Ends the selection: the move record is marked moved with the steps of its shortened path, the
// chosen cell becomes its current and its start cell, the unit's map view is refreshed (forced
// by the display mode) and the follow-up job runs once. False, with nothing changed, when no
// selection is active or it has no move record.
bool ConfirmSelection(BattleSelection& selection, u8 displayMode, BattleUnitMapView* view);
// The same with the battle map's display mode and the installed map view.
bool ConfirmSelection(BattleSelection& selection);

} // namespace Kivo::Application
