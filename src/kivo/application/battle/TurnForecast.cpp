#include "kivo/application/battle/TurnForecast.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusWaitRow[3][2] = {{0, 38}, {23, 36}, {24, 37}};

int BaseWait(const UNIT& unit) {
    return ApplyWaitModifiers(unit.param, CalcUnitEquipSum(unit.param));
}

int CurrentWait(const UNIT& unit) {
    return static_cast<i16>(unit.param.equipSum);
}

// The full 60-entry list, sorted by time then slot; false when fewer than two units can act
// (nothing written then).
bool BuildForecast(Battle& battle, int extraWait, TurnEntry (&list)[TurnForecastLength]) {
    if (CountUnitsAbleToAct(&battle) < 2) return false;
    UNIT* acting = battle.actingUnit;
    int cost = 0;
    if (acting != nullptr)
        cost = (battle.index == 2 ? CalcUnitEquipSum(acting->param) : battle.GetActionWait()) + extraWait;
    int n = 0;
    for (int k = 0; n < TurnForecastLength; ++k) {
        int added = 0;
        for (UNIT& u : battle.units) {
            if (n >= TurnForecastLength) break;
            if (!u.CanTakeTurn()) continue;
            i32 time;
            if (&u == acting)
                time = k == 0 ? -1 : cost + CurrentWait(u) + BaseWait(u) * (k - 1);
            else
                time = CurrentWait(u) + BaseWait(u) * k;
            list[n++] = TurnEntry{&u, time};
            ++added;
        }
        if (added != 0) continue;
        // Nobody can take a turn: without an acting unit there is nothing to forecast.
        if (acting == nullptr) return false;
        list[0] = TurnEntry{acting, -1};
        for (int j = 1; j < TurnForecastLength; ++j)
            list[j] = TurnEntry{acting, cost + CurrentWait(*acting) + BaseWait(*acting) * (j - 1)};
        n = TurnForecastLength;
    }
    std::stable_sort(list, list + TurnForecastLength, [](const TurnEntry& a, const TurnEntry& b) {
        return a.sortValue != b.sortValue ? a.sortValue < b.sortValue : a.unit->slot < b.unit->slot;
    });
    return true;
}

} // namespace

int ApplyWaitModifiers(const UNIT_PARAM& param, int wait) {
    for (const auto& m : StatusWaitRow)
        if (param.HasStatusBit(m[0])) wait = g_battleDataManager.Constant(m[1]) * wait / 100;
    return wait;
}

int Battle::GetActionWait() {
    UNIT* acting = actingUnit;
    if (acting == nullptr || lanes[0].action.stepCount <= 0) return 0;
    // The low half of the action's cost is its wait.
    const u32 cost = CalcActionCost(acting, lanes[0].action.steps[0].action);
    return ApplyWaitModifiers(acting->param, static_cast<int>(cost & 0xFFFF));
}

void Battle::ForecastTurns(int* outSlots, int count, UNIT* unit, int extraWait, TurnEntry* outEntries) {
    count = std::clamp(count, 0, TurnForecastLength);
    if (unit == nullptr) unit = actingUnit;
    TurnEntry list[TurnForecastLength];
    if (!BuildForecast(*this, extraWait, list)) {
        if (unit == nullptr) return;
        for (int i = 0; i < count; ++i) {
            outSlots[i] = unit->slot;
            if (outEntries != nullptr) outEntries[i].unit = unit;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        outSlots[i] = list[i].unit->slot;
        if (outEntries != nullptr) outEntries[i] = TurnEntry{list[i].unit, std::max(list[i].sortValue, 0)};
    }
}

void Battle::ForecastTurnUnits(int* outSlots, int count, UNIT* unit, int extraWait, UNIT** outUnits) {
    // The units variant is the HUD variant without the times.
    count = std::clamp(count, 0, TurnForecastLength);
    TurnEntry entries[TurnForecastLength];
    ForecastTurns(outSlots, count, unit, extraWait, entries);
    if (outUnits == nullptr) return;
    for (int i = 0; i < count; ++i)
        outUnits[i] = entries[i].unit;
}

std::string FormatTurnForecast(Battle& battle, int count, int extraWait) {
    int slots[TurnForecastLength];
    count = std::clamp(count, 0, TurnForecastLength);
    std::fill(slots, slots + count, -1);
    battle.ForecastTurns(slots, count, nullptr, extraWait, nullptr);
    std::string line;
    char buf[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%d" : " %d", slots[i]);
        line += buf;
    }
    return line;
}

} // namespace Kivo::Application
