#pragma once
// Small services the world map leans on when it hands over to the next scene.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

struct ARMY;
struct GAME_PROGRESS_RECORD;
struct SystemSaveData;

// The deferred-call stack back to its bottom record, which runs once; the stack is empty after.
void ResetSceneStack();
// The stage's random record takes the wall-clock time.
void RefreshStageTimeSeed();
// The current stage's battle (from its event record) and its variant: 2 when a roll under the
// battle's chance picks its alternative, else 1; the battle id goes to the flag work. Nothing without a
// record or with battle id 0. Answers the variant (0 when nothing was rolled).
int RollStageBattleVariant();
// The same over a given battle table (rows: chance byte at 217, alternative battle at 218).
int RollStageBattleVariant(const DataTable& battles);

// What the equipment check found: a carried item was without a stock copy (any), and one of
// them still is (unbacked).
struct EquipCheckResult {
    bool checked = false; // the option is on
    bool any = false;
    bool unbacked = false;
};
// Clears the army's check-pending byte; with the system data's equipment notices on, checks the
// carried items of every unit in the roster order against the stock. With `report` the notice
// list says so: kind 3 while an item stays unbacked, else kind 2 (which also replaces a kind 3
// once nothing is missing any more).
EquipCheckResult RunEquipmentNotices(ARMY& army, GAME_PROGRESS_RECORD& progress, const SystemSaveData* system,
                                     bool report);

} // namespace Kivo::Application
