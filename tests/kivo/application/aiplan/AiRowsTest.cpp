#include <gtest/gtest.h>

#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiTactics.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;
namespace ai_rows = kivo::tools::ai_rows;

namespace {

// The computer side's rows as the writer lays them out, read back through the think's readers.
class AiRowsTest : public battle_test::BattleTest {};

} // namespace

TEST_F(AiRowsTest, WrittenRowsReadBackThroughTheThinksReaders) {
    kivo::tools::GameDataWriter w;
    ai_rows::setParamWord(w, 7, 2, 100);
    ai_rows::setParamRoute(w, 7, 1);
    ai_rows::setParamRetryMode(w, 7, -1);
    ai_rows::TacticRow tactic;
    tactic.last = 1;
    tactic.placement = 2;
    tactic.category = 255;
    tactic.conditions[1] = {98, 40, -3};
    ai_rows::setTacticRow(w, 1, tactic);
    ai_rows::writeRoute(w, 1, {{1, 1}, {1, 4}});
    // Set 1: word 1 = 20 while no turn was taken, word 2 = 30 only after one.
    ai_rows::BehaviourRule first;
    first.type = 200;
    first.arg = 1;
    first.value = 20;
    first.a = ai_rows::BehaviourCondition{0, 1, 0, 0};
    ai_rows::BehaviourRule second = first;
    second.arg = 2;
    second.value = 30;
    second.a->p = 1;
    second.last = 1;
    EXPECT_EQ(ai_rows::writeRuleSet(w, 1, 1, {first, second}), 3u);
    LoadGameData(w);

    const DataRow params = g_battleDataManager.Entry(AiTable::params).RowOrFirst(7);
    EXPECT_EQ(AiParamWord(params.data(), 2), 100);
    EXPECT_EQ(params.I16(94), 1);
    EXPECT_EQ(params.I8(96), -1);

    const DataRow row = g_battleDataManager.Entry(AiTable::tactics).Row(1);
    EXPECT_EQ(row.U8(TacticField::last), 1);
    EXPECT_EQ(row.U8(TacticField::placement), 2);
    EXPECT_EQ(row.U8(TacticField::category), 255);
    const AiTacticCondition c = ReadTacticCondition(row, 1);
    EXPECT_EQ(c.type, 98);
    EXPECT_EQ(c.p, 40);
    EXPECT_EQ(c.q, -3);
    EXPECT_EQ(ReadTacticCondition(row, 0).type, TacticConditionEmpty);

    i8 map[AiMapCells] = {};
    PaintRoute(map, 1, 8 | (8 << 8));
    EXPECT_EQ(map[2 * 32 + 1], 1);
    EXPECT_EQ(map[4 * 32 + 1], 3);

    UNIT unit;
    u8 weights[AiParamBytes] = {};
    AiRuleContext context;
    context.unit = &unit;
    context.weights = weights;
    u8 out[2] = {};
    RunBehaviourRules(context, nullptr, 1, 0, out);
    EXPECT_EQ(AiParamWord(weights, 2), 20);
    EXPECT_EQ(AiParamWord(weights, 4), 0);
}
