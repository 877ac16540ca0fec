#pragma once
// Game data for the battle-rule tests: the sub-tables the rules read, named by the offset the
// rules know them by, rows set field by field and the rule constants set by row, then loaded
// into the game's data manager. Built over the game-data writer.
#include <gtest/gtest.h>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "writers/GameDataWriter.h"

namespace kivo_test {

class RuleData {
public:
    // Sub-table offsets of the battle rules and the row sizes their readers need.
    static constexpr u32 Items = 120, Abilities = 136, Categories = 144, BonusCaps = 152, Levels = 160, Classes = 168,
                         Units = 176, Actions = 184, Statuses = 216, Terrain = 248, Rolls = 360, Constants = 368;

    // The sub-table at `offset` (a multiple of 8), with its stride on first use.
    kivo::tools::SubTableWriter& table(u32 offset, u32 stride) {
        return writer.table(Kivo::Application::BATTLE_DATA_MANAGER::CatalogueWords[offset / 8 - 1], stride);
    }
    kivo::tools::SubTableWriter& items() { return table(Items, 152); }
    kivo::tools::SubTableWriter& abilities() { return table(Abilities, 32); }
    kivo::tools::SubTableWriter& categories() { return table(Categories, 16); }
    kivo::tools::SubTableWriter& levels() { return table(Levels, 32); }
    kivo::tools::SubTableWriter& classes() { return table(Classes, 208); }
    kivo::tools::SubTableWriter& units() { return table(Units, 96); }
    kivo::tools::SubTableWriter& actions() { return table(Actions, 184); }
    kivo::tools::SubTableWriter& terrain() { return table(Terrain, 32); }
    kivo::tools::SubTableWriter& rolls() { return table(Rolls, 12); }

    // Rule constant C[row] (the first 32-bit value of row `row` of the constants table).
    RuleData& constant(u32 row, i32 value) {
        table(Constants, 4).setI32(row, 0, value);
        return *this;
    }
    // Every row of the constants table up to `last` exists (unset rows read 0).
    RuleData& constantRows(u32 last) {
        table(Constants, 4).ensureRows(last + 1);
        return *this;
    }

    // Loads the tables into the game's data manager (the test fixture releases it).
    void load() const {
        const kivo::tools::Bytes bytes = writer.build();
        ASSERT_TRUE(Kivo::Application::g_battleDataManager.Load(bytes.data(), bytes.size()));
    }

    kivo::tools::GameDataWriter writer;
};

} // namespace kivo_test
