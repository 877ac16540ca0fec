#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/unit/UnitParam.h"
#include "writers/FlagScriptWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

Bytes Assemble(const std::string& listing) {
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript(listing);
    EXPECT_TRUE(a.ok) << "line " << a.line << ": " << a.reason;
    return a.block;
}

class FlagScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_worldMapSelection = 0;
        g_worldByteChanged = 0;
    }

    FlagScriptContext& Keyed(const std::string& listing) {
        block_ = Assemble("keyed\n" + listing);
        EXPECT_TRUE(BindKeyedContext(context_, block_.data(), static_cast<u32>(block_.size())));
        return context_;
    }
    FlagScriptContext& Indexed(const std::string& listing) {
        block_ = Assemble("indexed\n" + listing);
        EXPECT_TRUE(BindIndexedContext(context_, block_.data(), static_cast<u32>(block_.size())));
        return context_;
    }
    // A keyed block of one entry (key 1) with hand-made bytes.
    FlagScriptContext& Raw(std::vector<u8> code) {
        block_ = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
        block_.insert(block_.end(), code.begin(), code.end());
        EXPECT_TRUE(BindKeyedContext(context_, block_.data(), static_cast<u32>(block_.size())));
        return context_;
    }

    static int Bit(u32 n) { return GameFlagWorkStore().bytes[TriggerBitsAt + n / 8] >> (n % 8) & 1; }

    Bytes block_;
    FlagScriptContext context_;
};

TEST_F(FlagScriptTest, KeyedBlocksPadTheirKeyListToAnEvenCountAndTheFirstEqualKeyRuns) {
    const Bytes even = Assemble("keyed\nentry 1\nentry 2\n");
    EXPECT_EQ(even[4], 2);
    EXPECT_EQ(even[12] | even[13] << 8, 20); // offsets right behind the keys: entries start at 8 + 4 + 8
    const Bytes odd = Assemble("keyed\nentry 1\nentry 2\nentry 3\n");
    EXPECT_EQ(odd[14] | odd[15] << 8, 0); // two bytes of padding
    EXPECT_EQ(odd[16] | odd[17] << 8, 28);

    FlagScriptContext& c = Keyed("entry 7\n  SetScriptBit 1 1\n  CompareOne == 1\n"
                                 "entry 7\n  SetScriptBit 2 1\n  CompareOne == 1\n");
    EXPECT_EQ(FlagScriptRunEntry(c, 7), 1u);
    EXPECT_EQ(Bit(1), 1);
    EXPECT_EQ(Bit(2), 0);
    EXPECT_EQ(FlagScriptRunEntry(c, 8), 0u); // no such key

    // A sequence of 0xFFFF alone yields 0 and consumes its two bytes.
    FlagScriptContext& end = Raw({0xFF, 0xFF});
    EXPECT_EQ(FlagScriptRunEntry(end, 1), 0u);
    EXPECT_EQ(end.position, 18);
}

TEST_F(FlagScriptTest, IndexedRunsEvaluateTheCasesTheKeyOrTheFilterAllows) {
    FlagScriptContext& c = Indexed("entry\n"
                                   "  case 1\n    CompareOne == 1\n" // a comparison ends its case: no 0xFFFF
                                   "  case 2\n    CompareOne == 0\n"
                                   "  case 3\n    CompareOne == 1\n");
    struct Case {
        i32 key;
        i16 filterCount;
        std::vector<i16> filter;
        std::vector<i16> hits;
    };
    const Case cases[] = {
        {3, 0, {}, {3}},
        {-1, 0, {}, {1, 3}},
        {-1, 2, {3, 2, 1}, {3}}, // only the first two filter keys count
        {-1, -1, {1}, {}},
    };
    for (const Case& k : cases) {
        c.filterCount = k.filterCount;
        for (std::size_t i = 0; i < k.filter.size(); ++i)
            c.filterKeys[i] = k.filter[i];
        EXPECT_EQ(FlagScriptRunIndexed(c, 0, k.key), static_cast<i32>(k.hits.size())) << k.key << " " << k.filterCount;
        ASSERT_EQ(c.hitCount, static_cast<i16>(k.hits.size()));
        for (std::size_t i = 0; i < k.hits.size(); ++i)
            EXPECT_EQ(c.hitKeys[i], k.hits[i]);
    }
    EXPECT_EQ(FlagScriptRunIndexed(c, 1, -1), 0); // past the entry count
    EXPECT_EQ(FlagScriptRunIndexed(c, -1, -1), 0);
}

TEST_F(FlagScriptTest, ACaseThatIsNotEvaluatedStillRunsItsTopLevelActions) {
    FlagScriptContext& c = Indexed("entry\n"
                                   "  case 1\n    SetScriptBit 4 1\n    AnyOf2\n    (\n      CompareOne == 1\n    )\n"
                                   "    (\n      CompareOne == 1\n    )\n    SetScriptBit 5 1\n"
                                   "  case 2\n    CompareOne == 1\n");
    EXPECT_EQ(FlagScriptRunIndexed(c, 0, 2), 1);
    EXPECT_EQ(c.hitKeys[0], 2); // the passed-over case consumed exactly its own bytes
    EXPECT_EQ(Bit(4), 1);       // and ran its top-level actions
    EXPECT_EQ(Bit(5), 1);

    // Evaluated, the same case's combination is true; passed over it is false.
    FlagScriptContext& one = Raw({103, 0, 2, 86, 0, 0, 1, 86, 0, 0, 1, 0xFF, 0xFF});
    one.position = 16;
    EXPECT_EQ(FlagScriptStep(one, 0), 1u);
    one.position = 16;
    EXPECT_EQ(FlagScriptStep(one, 1), 0u);
    EXPECT_EQ(one.position, static_cast<i32>(block_.size()));
}

TEST_F(FlagScriptTest, CombiningOpcodesFollowTheirRulesAndCounts) {
    // AllOf with no sub-expressions is true.
    EXPECT_EQ(FlagScriptRunEntry(Raw({96, 0, 0, 0xFF, 0xFF}), 1), 1u);
    // AnyOf3 with a count of 2 stops at once: the comparison behind it is not consumed.
    FlagScriptContext& wrong = Raw({104, 0, 2, 86, 0, 0, 1, 0xFF, 0xFF});
    EXPECT_EQ(FlagScriptRunEntry(wrong, 1), 0u);
    EXPECT_EQ(wrong.position, 16 + 3);

    struct Case {
        const char* op;
        std::vector<int> values;
        u32 expected;
    };
    const Case cases[] = {
        {"AllOf", {1, 1, 1}, 1},
        {"AllOf", {1, 0, 1}, 0},
        {"AllOf4Mixed", {1, 0, 1, 1}, 1},
        {"AllOf4Mixed", {1, 0, 0, 1}, 0},
        {"AnyOf2", {0, 1}, 1},
        {"AnyOf2", {0, 0}, 0},
        {"AnyPairOf8", {0, 1, 1, 0, 0, 0, 1, 1}, 1},
        {"EveryPairOf8", {0, 1, 1, 0, 0, 0, 1, 1}, 0},
        {"All4Any3", {1, 1, 1, 1, 0, 0, 1}, 1},
        {"All6Any2Last", {1, 1, 1, 1, 1, 1, 0, 1, 0}, 0},
        {"All4Any4", {1, 1, 1, 1, 0, 0, 0, 1}, 1},
    };
    for (const Case& k : cases) {
        std::string listing = "entry 1\n  " + std::string(k.op) + "\n";
        for (int v : k.values)
            listing += "  (\n    CompareOne == " + std::to_string(v) + "\n  )\n";
        listing += "  SetScriptBit 9 1\n"; // the instruction behind the sub-expressions runs
        g_gameFlagWork.flags[TriggerBitsAt + 1] = 0;
        EXPECT_EQ(FlagScriptRunEntry(Keyed(listing), 1), k.expected) << k.op;
        EXPECT_EQ(Bit(9), 1) << k.op;
    }
}

TEST_F(FlagScriptTest, StoryFieldOpcodesWriteAndCompareTheirFields) {
    using namespace StoryField;
    SetWord(LocationCode, 44);
    FlagScriptContext& c = Keyed("entry 1\n  SetLocation 3\n  CompareLocationCode == 0\n"
                                 "entry 2\n  SetLocationCode 9\n  CompareLocation == 0\n"
                                 "entry 3\n  PushScriptWord 77\n"
                                 "entry 4\n  SetWorldByteA 5\n  SetWorldByteC 6\n  CompareWorldSelection < 3\n");
    EXPECT_EQ(FlagScriptRunEntry(c, 1), 1u);
    EXPECT_EQ(Byte(LocationNumber), 3);
    EXPECT_EQ(FlagScriptRunEntry(c, 2), 1u);
    EXPECT_EQ(Word(LocationCode), 9);
    EXPECT_EQ(Word(PreviousLocationCode), 0);

    SetByte(ScriptWordCount, 29);
    FlagScriptRunEntry(c, 3);
    EXPECT_EQ(Byte(ScriptWordCount), 30);
    EXPECT_EQ(Word(ScriptWords + 58), 77);
    SetWord(ScriptWords + 58, 1);
    FlagScriptRunEntry(c, 3); // a full list takes nothing
    EXPECT_EQ(Byte(ScriptWordCount), 30);
    EXPECT_EQ(Word(ScriptWords + 58), 1);

    g_worldMapSelection = 4; // operand on the left: 3 < 4
    EXPECT_EQ(FlagScriptRunEntry(c, 4), 1u);
    g_worldMapSelection = 2;
    EXPECT_EQ(FlagScriptRunEntry(c, 4), 0u);
    EXPECT_EQ(Byte(WorldByteA), 5);
    EXPECT_EQ(Byte(WorldByteC), 6);
    EXPECT_EQ(g_worldByteChanged, 1);
}

TEST_F(FlagScriptTest, SecondAreaVariablesGoThroughCommonBlockFour) {
    // Block 4: a table of two descriptors, row 1 the byte at 1248 + 2.
    u8 table[24] = {0, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0};
    const u32 d = 3 | 2 << 4;
    std::memcpy(table + 20, &d, 4);
    EventBlock saved = g_eventDataManager.commonBlocks[4];
    g_eventDataManager.commonBlocks[4] = {table, sizeof table};
    FlagScriptContext& c = Keyed("entry 1\n  SetLocalVariable 1 9\n  CompareLocalVariable 1 == 9\n"
                                 "entry 2\n  ClearLocalVariables\n  CompareLocalVariable 1 == 0\n"
                                 "entry 3\n  SetLocalVariable 5 9\n  CompareLocalVariable 5 == 0\n");
    EXPECT_EQ(FlagScriptRunEntry(c, 1), 1u);
    EXPECT_EQ(GameFlagWorkStore().bytes[ShortBytesAt + 2], 9);
    EXPECT_EQ(FlagScriptRunEntry(c, 2), 1u);
    EXPECT_EQ(FlagScriptRunEntry(c, 3), 1u); // no row 5: nothing written, reads 0
    g_eventDataManager.commonBlocks[4] = saved;
}

TEST_F(FlagScriptTest, DamagedBlocksAndOperandsAreContained) {
    // Bind: offsets past the block, and an entry count the block cannot hold, are refused.
    u8 bad[16] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 200, 0, 0, 0};
    FlagScriptContext c;
    EXPECT_FALSE(BindKeyedContext(c, bad, sizeof bad));
    EXPECT_FALSE(c.Bound());
    u8 many[12] = {0, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_FALSE(BindIndexedContext(c, many, sizeof many));
    FlagScriptSystem system;
    testing::internal::CaptureStderr();
    system.BindPair2(bad, sizeof bad, nullptr, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("flag script pair 2"), std::string::npos);
    EXPECT_FALSE(system.Keyed(2).Bound());

    // A sequence cut off by the block's end stops there; a compare kind above 5 is false.
    EXPECT_EQ(FlagScriptRunEntry(Raw({2, 0, 3}), 1), 0u);
    EXPECT_EQ(FlagScriptRunEntry(Raw({86, 0, 6, 1}), 1), 0u);
    EXPECT_EQ(FlagCompare(9, 1, 1), 0);

    // More than 32 hits: the count is answered, 32 keys are kept.
    std::string listing = "entry\n";
    for (int i = 0; i < 40; ++i)
        listing += "  case " + std::to_string(i) + "\n    CompareOne == 1\n";
    FlagScriptContext& hits = Indexed(listing);
    EXPECT_EQ(FlagScriptRunIndexed(hits, 0, -1), 40);
    EXPECT_EQ(hits.hitCount, 32);
    EXPECT_EQ(hits.hitKeys[31], 31);
}

// The organize screens' reset of the runners: every pair bound before (keyed and indexed, with
// a run's position and state in them) is unbound, the selection is dropped, and the comparisons
// stay installed.
TEST_F(FlagScriptTest, AResetAfterBindingEveryPairUnbindsThemAll) {
    const Bytes keyed = Assemble("keyed\nentry 1\n  SetScriptBit 3 1\n  CompareOne == 1\n");
    const Bytes indexed = Assemble("indexed\nentry\n  case 4\n    CompareOne == 1\n");
    FlagScriptSystem system;
    const auto bind = [&](int pair, const u8* k, u32 ks, const u8* i, u32 is) {
        switch (pair) {
        case 0: system.BindPair0(k, ks, i, is); break;
        case 1: system.BindPair1(k, ks, i, is); break;
        case 2: system.BindPair2(k, ks, i, is); break;
        default: system.BindPair3(k, ks, i, is); break;
        }
    };
    for (int pair = 0; pair < 4; ++pair) {
        bind(pair, keyed.data(), u32(keyed.size()), indexed.data(), u32(indexed.size()));
        ASSERT_TRUE(system.Keyed(pair).Bound());
        ASSERT_TRUE(system.Indexed(pair).Bound());
        EXPECT_EQ(FlagScriptRunEntry(system.Keyed(pair), 1), 1u);
        EXPECT_EQ(FlagScriptRunIndexed(system.Indexed(pair), 0, -1), 1);
    }
    system.SelectPair(3);
    system.Reset();
    for (const FlagScriptContext& c : system.contexts) {
        EXPECT_FALSE(c.Bound());
        EXPECT_EQ(c.position, 0);
        EXPECT_EQ(c.entryOffsets, nullptr);
        EXPECT_EQ(c.value, 0u);
        EXPECT_EQ(c.hitCount, 0);
        EXPECT_EQ(c.size, 0u);
    }
    EXPECT_EQ(system.currentKeyed, nullptr);
    EXPECT_EQ(system.currentIndexed, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_NE(system.compare[k], nullptr) << k;
    EXPECT_EQ(system.compare[2](1, 2), 1);
    // A null block afterwards leaves its context unbound.
    system.BindPair1(nullptr, 0, nullptr, 0);
    EXPECT_FALSE(system.Keyed(1).Bound());
}

// A leaving unit's row of the event's leave table runs its flag entry and is removed; the rows
// behind it close up, and a unit without a row changes nothing.
TEST_F(FlagScriptTest, TheLeaveHookUsesUpTheLeavingUnitsRow) {
    FlagScriptContext& c = Keyed("entry 1\n  SetScriptBit 9 1\n");
    FlagScriptContext* const savedKeyed = g_flagScriptSystem.currentKeyed;
    const EventProgress savedProgress = g_eventProgress;
    g_flagScriptSystem.currentKeyed = &c;
    EventProgress& p = g_eventProgress;
    p.leaveRows[0] = {5, 10, 0};
    p.leaveRows[1] = {7, 11, 1};
    p.leaveRows[2] = {9, 12, 0};
    p.leaveCount = 3;
    EXPECT_EQ(EventActorTable::RunLeaveHook(8), -1);
    EXPECT_EQ(p.leaveCount, 3);
    EXPECT_EQ(Bit(9), 0);
    EXPECT_EQ(EventActorTable::RunLeaveHook(7), 11);
    EXPECT_EQ(Bit(9), 1);
    EXPECT_EQ(p.leaveCount, 2);
    EXPECT_EQ(p.leaveRows[0].objectIndex, 5);
    EXPECT_EQ(p.leaveRows[1].objectIndex, 9);
    EXPECT_EQ(p.leaveRows[2].objectIndex, -1);
    EXPECT_EQ(EventActorTable::RunLeaveHook(7), -1) << "its row is used up";
    g_eventProgress = savedProgress;
    g_flagScriptSystem.currentKeyed = savedKeyed;
}

TEST_F(FlagScriptTest, TheWriterAndTheGameAgreeOnEveryOpcode) {
    for (u16 op = 0; op < FlagScriptOpcodeCount; ++op) {
        const FlagOpcodeEntry* e = FlagScriptOpcodeTable(op);
        ASSERT_NE(e, nullptr);
        const kivo::tools::FlagOpcodeInfo& info = kivo::tools::flagOpcodeInfo(op);
        EXPECT_EQ(e->operandBytes, info.operandBytes) << op;
        EXPECT_STREQ(e->name, info.name) << op;
    }
    EXPECT_EQ(FlagScriptOpcodeTable(114), nullptr);
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript("keyed\nentry 1\n  AnyOf2\n  (\n  )\n");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.line, 3);
    EXPECT_EQ(a.reason, "AnyOf2 needs 2 sub-expressions, not 1");
}

// The opcodes over battle units and the army, against a live record of two units (the leader,
// id 1, and unit 7 of side 2) and a roster holding the leader.
class FlagScriptUnitTest : public FlagScriptTest {
protected:
    void SetUp() override {
        FlagScriptTest::SetUp();
        savedBattles_ = g_battleManager.battles;
        savedCurrent_ = g_battleManager.current;
        g_battleManager.battles = battle_.get();
        g_battleManager.current = 0;
        savedArmy_ = std::make_unique<ARMY>(g_army);
        savedProgress_ = g_gameProgress;
        std::memset(static_cast<void*>(&g_army), 0, sizeof g_army);
        g_gameProgress = GAME_PROGRESS{};
        AddUnit(0, 1, 1, 40, 100);
        AddUnit(1, 7, 2, 0, 80);
        g_army.roster[0].inUse = 1;
        g_army.roster[0].param.unitId = 1;
        g_army.roster[0].param.stat11 = 0;
    }
    void TearDown() override {
        g_battleManager.battles = savedBattles_;
        g_battleManager.current = savedCurrent_;
        g_army = *savedArmy_;
        g_gameProgress = savedProgress_;
        FlagScriptTest::TearDown();
    }
    void AddUnit(int slot, u16 id, u8 side, u16 hp, u16 maxHp) {
        UNIT& u = battle_->units[slot];
        u.inUse = 1;
        u.param.unitId = id;
        u.param.side = side;
        u.param.pool0 = hp;
        u.param.derived[0] = maxHp;
    }
    u32 Run(const std::string& body) { return FlagScriptRunEntry(Keyed("entry 1\n" + body), 1); }

    std::unique_ptr<Battle> battle_ = std::make_unique<Battle>();
    Battle* savedBattles_ = nullptr;
    int savedCurrent_ = 0;
    std::unique_ptr<ARMY> savedArmy_;
    GAME_PROGRESS savedProgress_;
};

TEST_F(FlagScriptUnitTest, FundsStopAtTheirBoundsAndCountOnlyWhatMoved) {
    g_army.money = ArmyMoneyCap - 100;
    Run("  AddFunds 500\n");
    EXPECT_EQ(g_army.money, ArmyMoneyCap);
    EXPECT_EQ(g_gameProgress.lifetimeMoney, 100u);
    g_army.money = 300;
    Run("  AddFunds -1000\n");
    EXPECT_EQ(g_army.money, 0u);
    EXPECT_EQ(g_gameProgress.fundsSpent, 300u);
    Run("  GiveItem 3\n  GiveItem 3\n");
    EXPECT_EQ(GetStock(g_army.stock, 3), 2u);
}

TEST_F(FlagScriptUnitTest, ComparisonsOverUnitsAndTheRoster) {
    struct Case {
        const char* code;
        u32 value;
        const char* why;
    } cases[] = {
        {"Gauge1AtLeast 0 7", 0, "a gauge of 0 compares as -1"},
        {"Gauge1AtMost 0 7", 1, "-1 <= 0"},
        {"Gauge1AtLeast 40 1", 1, "40 >= 40"},
        {"Gauge1PercentAtMost 40 1", 1, "40 <= 100 x 40 / 100"},
        {"Gauge1PercentAtLeast 41 1", 0, "40 < 41"},
        {"Gauge1PercentBetween 30 50 1", 1, "40 within 30-50 of 100"},
        {"Gauge1PercentBetween 30 50 9", 0, "no unit 9: the value stays 0"},
        {"CompareAbleSide2Count == 1", 1, "unit 7 is side 2"},
        {"AbleSide2CountAtMost 0 7", 1, "unit 7 itself is left out"},
        {"MemberStat11AtMost 0 1", 1, "a stat 11 of 0 compares as -1"},
        {"MemberStat11AtLeast 0 1", 0, "-1 < 0"},
        {"MemberStat11AtLeast 0 7", 0, "unit 7 is no roster member"},
        {"CompareMemberPresent == 1", 1, "the roster holds the leader"},
        {"CompareMemberPresent == 7", 0, ""},
        {"CompareHasItem == 3", 0, "nothing stocked"},
        {"CompareLeaderUnequipped == 1", 1, "no equipment"},
        {"CompareCurrentUnit == 1", 0, "no current unit: unchanged"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("  ") + c.code + "\n"), c.value) << c.code << ": " << c.why;
    // The turn's unit is the acting one; the cursor's unit pointer is not read.
    battle_->currentUnit = &battle_->units[0];
    battle_->actingUnit = &battle_->units[1];
    EXPECT_EQ(Run("  CompareCurrentUnit == 7\n"), 1u);
    battle_->actingUnit = nullptr;
    EXPECT_EQ(Run("  CompareCurrentUnit == 1\n"), 0u) << "no acting unit: unchanged";
    battle_->currentUnit = nullptr;
}

TEST_F(FlagScriptUnitTest, ActionsChangeTheRosterMemberAndTheBattleUnit) {
    Run("  SetUnitStat11 1 250\n  SetUnitSide 7 1\n");
    EXPECT_EQ(g_army.roster[0].param.stat11, 250) << "no clamp";
    EXPECT_EQ(battle_->units[0].param.stat11, 250);
    EXPECT_EQ(battle_->units[1].param.side, 1);
    EXPECT_EQ(Run("  CompareAbleSide2Count == 0\n"), 1u);
    Run("  SetUnitSide 9 3\n"); // no such unit: nothing changes
    EXPECT_EQ(battle_->units[0].param.side, 1);
}

} // namespace

namespace {

// The class change reads the unit id from bytes 0-1 and the class from byte 2 as the writer
// lays them out, and re-derives the graphic; a variant change follows the leader's old one.
TEST_F(FlagScriptUnitTest, RosterOpcodesChangeClassVariantAndStock) {
    UNIT_PARAM& leader = g_army.roster[0].param;
    leader.classId = 1;
    leader.variantFlags = 2;
    CalcUnitGraphicId(leader);
    g_army.roster[1].inUse = 1;
    g_army.roster[1].param.unitId = 4;
    g_army.roster[1].param.variantFlags = 2;
    g_army.roster[2].inUse = 1;
    g_army.roster[2].param.unitId = 5;
    g_army.roster[2].param.variantFlags = 3;
    UNIT_PARAM expected = leader;
    expected.classId = 3;
    CalcUnitGraphicId(expected);
    leader.graphicId = 0xBEEF; // a stale id the change must not keep

    Run("  ChangeMemberClass 1 3\n");
    EXPECT_EQ(leader.classId, 3);
    EXPECT_EQ(leader.graphicId, expected.graphicId);
    Run("  ChangeMemberClass 99 3\n"); // nobody: nothing changes

    Run("  SetLeaderVariant 37\n");
    EXPECT_EQ(leader.variantFlags & 0x1F, 5) << "37 & 31";
    EXPECT_EQ(g_army.roster[1].param.variantFlags & 0x1F, 5) << "wore the leader's old variant";
    EXPECT_EQ(g_army.roster[2].param.variantFlags & 0x1F, 3);

    Run("  GiveItem 3\n  GiveItem 3\n  TakeItem 3\n  TakeItem 0\n");
    EXPECT_EQ(GetStock(g_army.stock, 3), 1u);
    // Taking the last copy drops the id from the obtained-id lists.
    ORDER_LISTS& lists = ObtainedIdLists();
    const auto savedLists = std::make_unique<ORDER_LISTS>(lists);
    lists = ORDER_LISTS{};
    lists.list1[0] = 3;
    Run("  TakeItem 3\n");
    EXPECT_EQ(GetStock(g_army.stock, 3), 0u);
    EXPECT_EQ(lists.list1[0], 0) << "3 left the list";
    lists = *savedLists;

    Run("  SetUnitFlag80 7\n");
    EXPECT_EQ(battle_->units[1].param.variantFlags & 0x80, 0x80);
    EXPECT_EQ(battle_->units[0].param.variantFlags & 0x80, 0);
}

// Groups (flag bits 3-4) and tags (flag bits 0-2): unit 4 of side 1 comes from roster slot 1;
// roster slot 2 is of the same group but not on the field; unit 7 of side 2 is of it too.
TEST_F(FlagScriptUnitTest, GroupsAndTagsPickWhoseStatElevenChanges) {
    AddUnit(2, 4, 1, 10, 10);
    battle_->units[2].param.rosterIndex = 1;
    g_army.roster[1].inUse = g_army.roster[2].inUse = 1;
    g_army.roster[1].param.unitId = 4;
    g_army.roster[2].param.unitId = 5;
    for (UNIT_PARAM* p :
         {&battle_->units[1].param, &battle_->units[2].param, &g_army.roster[1].param, &g_army.roster[2].param}) {
        p->flags = 0x80 | 2 << 3; // group 2, the level-cap bit set
        p->stat11 = 50;
    }
    const auto stats = [&] {
        return std::vector<int>{battle_->units[2].param.stat11, g_army.roster[1].param.stat11,
                                g_army.roster[2].param.stat11, battle_->units[1].param.stat11,
                                g_army.roster[0].param.stat11};
    };
    Run("  AddStatGroup2 5\n");
    EXPECT_EQ(stats(), (std::vector<int>{55, 55, 50, 50, 0})) << "the fighters and the members they come from";
    Run("  AddStatGroup2All 5\n");
    EXPECT_EQ(stats(), (std::vector<int>{60, 60, 55, 50, 0})) << "the battle's side-1 units, then every member";
    Run("  AddStatGroup1 5\n  AddStatGroup3All 5\n");
    EXPECT_EQ(stats(), (std::vector<int>{60, 60, 55, 50, 0})) << "nobody of groups 1 and 3";
    g_army.roster[2].param.stat11 = 98;
    Run("  AddStatGroup2All 5\n");
    EXPECT_EQ(g_army.roster[2].param.stat11, 100);

    struct Case {
        u8 v, group;
    } groups[] = {{0, 1}, {1, 2}, {2, 3}, {9, 3}};
    for (const Case& c : groups) {
        Run("  SetLeaderGroup " + std::to_string(c.v) + "\n");
        EXPECT_EQ(g_army.roster[0].param.flags >> 3 & 3, c.group) << int(c.v);
        EXPECT_EQ(battle_->units[0].param.flags >> 3 & 3, c.group) << int(c.v);
    }
    Run("  SetUnitTag 4 13\n  SetLeaderTag 9\n");
    EXPECT_EQ(g_army.roster[1].param.flags, 0x80 | 2 << 3 | 5) << "13 & 7, the other bits kept";
    EXPECT_EQ(battle_->units[2].param.flags, 0x80 | 2 << 3 | 5);
    EXPECT_EQ(g_army.roster[0].param.flags & 7, 1);
    Run("  AddStatByTag 5 -3\n");
    EXPECT_EQ(stats(), (std::vector<int>{65, 62, 100, 50, 0})) << "the tagged member only";
}

// The progress record's statistics counters: the days opcode advances the calendar and the
// elapsed-day counter, which stops at its largest value; the comparisons read counters 0-4.
class FlagScriptProgressTest : public FlagScriptUnitTest {
protected:
    void SetUp() override {
        FlagScriptUnitTest::SetUp();
        savedRecord_ = std::make_unique<GAME_PROGRESS_RECORD>(GetProgressRecord());
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        GetProgressRecord() = *savedRecord_;
        FlagScriptUnitTest::TearDown();
    }
    static void SetCounter(int counter, u32 v) {
        StepPeriodCounter(counter, static_cast<i32>(v - GetPeriodCounter(counter)));
    }
    std::unique_ptr<GAME_PROGRESS_RECORD> savedRecord_;
};

TEST_F(FlagScriptProgressTest, DaysPassOnTheCalendarAndTheElapsedDayCounterStopsAtItsTop) {
    GAME_DATE date;
    date.dayCount = 40;
    date.Compute();
    SetProgressDate(date);
    SetCounter(14, 7);
    Run("  AdvanceDays 30\n");
    GAME_DATE expected = date;
    AddDaysToDate(&expected, 30);
    EXPECT_EQ(GetProgressDate().dayCount, 70u);
    EXPECT_EQ(GetProgressDate().month, expected.month);
    EXPECT_EQ(GetProgressDate().day, expected.day);
    EXPECT_EQ(GetPeriodCounter(14), 37u);
    SetCounter(14, 0xFFFFFFF0u);
    Run("  AdvanceDays 200\n");
    EXPECT_EQ(GetPeriodCounter(14), 0xFFFFFFFFu);
}

TEST_F(FlagScriptProgressTest, StatisticComparisonsKeepTheOrderOfLargeCounters) {
    SetCounter(0, 5);
    SetCounter(1, 9);
    SetCounter(2, 5);
    SetCounter(3, 300);
    SetCounter(4, 0xFFFFFFF0u);
    struct Case {
        const char* code;
        u32 value;
    } cases[] = {
        {"CompareStatistic3 == 300", 1}, {"CompareStatistic3 < 300", 0},     {"CompareStatistic4 > 65535", 1},
        {"CompareStatistic4 <= 100", 0}, {"CompareStatistic0Least == 1", 1}, {"CompareStatistic0Least == 0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("  ") + c.code + "\n"), c.value) << c.code;
    SetCounter(2, 4); // counter 2 is now below counter 0
    EXPECT_EQ(Run("  CompareStatistic0Least == 0\n"), 1u);
}

// An entry of 0-99 is announced the first time it opens and then reads 2; the raise of variable
// 1131 announces itself when it goes up.
TEST_F(FlagScriptProgressTest, OpeningAnEntryAnnouncesItOnce) {
    // Block 3: row 1707 (entry 5) is the byte at 1024 + 10; the rows before it have no kind.
    std::vector<u8> table(16 + 4 * 1708, 0);
    const u32 count = 1708, first = 16, stride = 4, d = 3 | 10 << 4;
    std::memcpy(table.data() + 4, &count, 4);
    std::memcpy(table.data() + 8, &first, 4);
    std::memcpy(table.data() + 12, &stride, 4);
    std::memcpy(table.data() + 16 + 4 * 1707, &d, 4);
    EventBlock saved = g_eventDataManager.commonBlocks[3];
    g_eventDataManager.commonBlocks[3] = {table.data(), static_cast<u32>(table.size())};
    GAME_PROGRESS_RECORD& record = GetProgressRecord();

    Run("  OpenEntry 6\n");
    ASSERT_EQ(NoticeCount(record), 1);
    EXPECT_EQ(GetNotice(record, 0), (NoticeEntry{4, 6, 0}));
    EXPECT_EQ(GameFlagWorkStore().bytes[1024 + 10], 2);
    RemoveNotice(record, 0);
    Run("  OpenEntry 6\n");
    EXPECT_EQ(NoticeCount(record), 0) << "opened before: no notice";
    Run("  OpenEntry 0\n"); // entry 0, whose row has no kind: announced, nothing written
    ASSERT_EQ(NoticeCount(record), 1);
    EXPECT_EQ(GetNotice(record, 0), (NoticeEntry{4, 1, 0}));
    RemoveNotice(record, 0);

    Run("  RaiseVariable1131 3\n");
    ASSERT_EQ(NoticeCount(record), 1);
    EXPECT_EQ(GetNotice(record, 0), (NoticeEntry{6, 0, 0}));
    g_eventDataManager.commonBlocks[3] = saved;
}

// The solo and trio tests need both the story's presence bits (31 alone, or 31-33, of 31-80) and
// a current formation set holding that many units; another set's units do not count.
TEST_F(FlagScriptProgressTest, SoloAndTrioTeamsNeedTheirBitsAndTheCurrentSetsUnits) {
    GAME_PROGRESS_RECORD& record = GetProgressRecord();
    struct Case {
        std::vector<u32> bits;
        int set, units;
        bool solo, trio;
    } cases[] = {
        {{31}, 0, 1, true, false},         {{31}, 0, 3, false, false},
        {{31, 80}, 0, 1, false, false}, // a later character present
        {{30, 31}, 0, 1, true, false},  // bits below 31 do not matter
        {{31, 32, 33}, 2, 3, false, true}, {{31, 32, 33}, 2, 1, false, false},
        {{31, 33}, 0, 3, false, false},    {{}, 0, 1, false, false},
        {{31}, 5, 1, true, false}, // a damaged set index reads as set 0
    };
    for (const Case& c : cases) {
        std::memset(GameFlagWorkStore().bytes + TriggerBitsAt, 0, 16);
        for (u32 b : c.bits)
            GameFlagWorkStore().bytes[TriggerBitsAt + b / 8] |= u8(1 << (b % 8));
        for (auto& set : record.work.formations)
            for (FORMATION_CELL& cell : set)
                cell = {0, 0, -1, 0};
        const int filled = c.set < GAME_PROGRESS_WORK::FormationCount ? c.set : 0;
        for (int k = 0; k < c.units; ++k)
            record.work.formations[filled][k] = {i8(k), 0, i8(k + 1), 0};
        // Set 1 always holds one unit: it is not the current set here.
        record.work.formations[1][0] = {0, 0, 9, 0};
        record.work.formationSet = static_cast<u8>(c.set);
        const std::string what = "bits of " + std::to_string(c.bits.size()) + ", set " + std::to_string(c.set) + ", " +
                                 std::to_string(c.units) + " unit(s)";
        EXPECT_EQ(IsSoloTeam(GameFlagWorkStore(), record.work), c.solo) << what;
        EXPECT_EQ(IsTrioTeam(GameFlagWorkStore(), record.work), c.trio) << what;
        EXPECT_EQ(Run("  CompareSoloTeam == 1\n"), c.solo ? 1u : 0u) << what;
        EXPECT_EQ(Run("  CompareTrioTeam != 0\n"), c.trio ? 1u : 0u) << what;
    }
}

// The state byte 11 tells a standing unit; the item opcode takes from the battle's own army.
TEST_F(FlagScriptUnitTest, TheStandingByteAndTheBattlesItemStock) {
    battle_->units[0].param.templateMarker = 2;
    struct Case {
        const char* code;
        u32 value;
    } cases[] = {
        {"UnitState11AtLeast 1 1", 1}, {"UnitState11AtMost 0 1", 0}, {"UnitState11AtLeast 1 7", 0},
        {"UnitState11AtMost 0 7", 1},  {"UnitState11AtMost 5 9", 0}, // no unit 9: the value stays 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("  ") + c.code + "\n"), c.value) << c.code;

    SetItemCount(battle_->army, 3, 2);
    SetItemCount(g_army, 3, 2);
    Run("  ConsumeBattleItem 3\n  ConsumeBattleItem 0\n");
    EXPECT_EQ(GetStock(battle_->army.stock, 3), 1u);
    EXPECT_EQ(GetStock(g_army.stock, 3), 2u) << "the resident army keeps its stock";
    Battle* battles = g_battleManager.battles;
    g_battleManager.battles = nullptr;
    Run("  ConsumeBattleItem 3\n");
    g_battleManager.battles = battles;
    EXPECT_EQ(GetStock(battle_->army.stock, 3), 1u) << "no battle records: nothing";
}

} // namespace

// 75 and 76 follow the unit's first or second link to the unit whose own link index it names; 21
// writes the unit's script byte. A unit that is not on the field leaves the value as it was.
TEST_F(FlagScriptUnitTest, LinkOpcodesAskWhetherTheTiedUnitStandsOnSideOne) {
    AddUnit(2, 5, 1, 30, 30);
    AddUnit(3, 6, 2, 30, 30);
    UNIT& u = battle_->units[1];
    battle_->units[2].index = 4;
    battle_->units[3].index = 8;
    u.links[0] = 4;
    u.links[1] = 8;
    const auto ask = [&](u16 op, u16 unit, u32 before) {
        FlagScriptContext c;
        c.value = before;
        const u8 operands[3] = {0, static_cast<u8>(unit), static_cast<u8>(unit >> 8)};
        EXPECT_EQ(FlagScriptOpcodeTable(op)->handler(c, operands, 4), 2);
        return c.value;
    };
    EXPECT_EQ(ask(75, 9, 1), 1u) << "no unit 9: the value is kept";
    EXPECT_EQ(ask(75, 7, 0), 1u) << "its first link is unit 5, of side 1";
    EXPECT_EQ(ask(76, 7, 1), 0u) << "its second link is unit 6, of side 2";
    u.links[0] = -1;
    EXPECT_EQ(ask(75, 7, 1), 0u) << "no first link";
    u.links[0] = 3;
    EXPECT_EQ(ask(75, 7, 1), 0u) << "no unit has link index 3";
    u.links[0] = 4;
    battle_->units[2].param.variantFlags = 0x20;
    EXPECT_EQ(ask(75, 7, 1), 0u) << "the linked unit's flag bit 5 counts it out";
    battle_->units[2].param.variantFlags = 0;
    battle_->units[2].param.withdrawn = 2;
    EXPECT_EQ(ask(75, 7, 1), 0u) << "the linked unit is off the field";

    EXPECT_EQ(Run("  SetUnitScriptByte 7 9\n  SetUnitScriptByte 4 3\n  CompareOne == 1\n"), 1u);
    EXPECT_EQ(u.scriptByte, 9);
    EXPECT_EQ(battle_->units[0].scriptByte, 0);
}
