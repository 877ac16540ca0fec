#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

struct Condition {
    u8 type;
    u8 subtype;
    u16 param;
    u8 value;
};

// Challenge id i uses condition row i and reward row i; rows come from the test's table.
class BattleChallengesTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        ClearNotices();
    }
    void TearDown() override {
        ClearNotices();
        battle_test::BattleTest::TearDown();
    }
    static void ClearNotices() {
        GetProgressRecord().count = 0;
        std::memset(GetProgressRecord().table120, 0, sizeof GetProgressRecord().table120);
    }
    void Load(const std::vector<Condition>& conditions) {
        GameDataWriter w;
        auto& ch = w.table(70, 2);
        auto& co = w.table(71, 8);
        auto& re = w.table(72, 12);
        const u32 n = static_cast<u32>(conditions.size()) + 1;
        ch.ensureRows(n);
        co.ensureRows(n);
        re.ensureRows(n);
        for (u32 i = 1; i < n; ++i) {
            const Condition& c = conditions[i - 1];
            ch.setU8(i, 0, static_cast<u8>(i));
            ch.setU8(i, 1, static_cast<u8>(i));
            co.setU8(i, 0, c.type);
            co.setU8(i, 1, c.subtype);
            co.setU16(i, 2, c.param);
            co.setU8(i, 4, c.value);
        }
        // Reward rows 1-3: rules 0, 1 and 2, first {item 7 x 2}, second {amount 300}.
        for (u32 r = 1; r <= 3 && r < n; ++r) {
            re.setU8(r, 0, static_cast<u8>(r - 1));
            re.setU8(r, 1, 1);
            re.setU16(r, 2, 7);
            re.setU16(r, 4, 2);
            re.setU8(r, 6, 2);
            re.setU16(r, 8, 300);
        }
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(10);
        abilities.setU8(9, 95, 42);
        w.table(13, 152).ensureRows(761);
        LoadGameData(w);
        std::vector<u16> ids;
        for (u32 i = 1; i < n; ++i)
            ids.push_back(static_cast<u16>(i));
        SetChallenges(battle->challenges, ids.data(), static_cast<int>(ids.size()));
    }
    ChallengeBlock& Block() { return battle->challenges; }
    CurrentBattle battle;
};

TEST_F(BattleChallengesTest, ConditionTypesAgainstStatistics) {
    BattleStatistics s{};
    s.bestBlow = 40;
    s.hits = 3;
    s.side1Total = 12;
    s.treasure = 0;
    s.fullResults = 2;
    s.markedActions = 1;
    s.itemUsed = 1;
    s.lastKind4Action = 77;
    s.eventBits[1] = 0x04; // event bit 10
    s.turns = 6;
    s.side1State = 0;
    s.flaggedSide2Action = 1;
    const struct {
        Condition c;
        u8 running; // state after the running evaluation
        u8 turn;    // then after the turn evaluation at turn 6
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0},   {{1, 0, 0, 0}, 0, 0},   {{2, 0, 40, 0}, 1, 1},  {{2, 0, 41, 0}, 0, 0},
        {{3, 0, 3, 0}, 1, 1},   {{4, 0, 13, 0}, 0, 0},  {{5, 0, 0, 0}, 1, 1},   {{6, 0, 2, 0}, 1, 1},
        {{7, 0, 0, 0}, 0, 1},   {{8, 0, 2, 0}, 0, 0},   {{9, 0, 0, 0}, 0, 0},   {{10, 0, 7, 0}, 0, 1},
        {{10, 0, 6, 0}, 0, 0},  {{11, 2, 0, 0}, 0, 0},  {{11, 3, 0, 0}, 1, 1},  {{12, 2, 0, 0}, 1, 1},
        {{12, 6, 77, 0}, 1, 1}, {{12, 7, 77, 0}, 0, 0}, {{12, 0, 10, 0}, 1, 1}, {{12, 0, 11, 0}, 0, 0},
        {{13, 0, 6, 0}, 0, 1},  {{13, 0, 5, 0}, 0, 0},  {{14, 0, 0, 0}, 0, 0},  {{12, 0, 8, 42}, 0, 0},
    };
    std::vector<Condition> conditions;
    for (const auto& c : cases)
        conditions.push_back(c.c);
    Load(conditions);
    ASSERT_EQ(Block().count, ChallengeLimit) << "only ten entries are made";
    // Ten at a time: the block holds no more.
    for (size_t base = 0; base < std::size(cases); base += ChallengeLimit) {
        std::vector<u16> ids;
        for (size_t i = base; i < std::size(cases) && i < base + ChallengeLimit; ++i)
            ids.push_back(static_cast<u16>(i + 1));
        SetChallenges(Block(), ids.data(), static_cast<int>(ids.size()));
        Block().stats = s;
        EvaluateChallenges(Block(), *battle);
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(Block().entries[k].state, cases[base + k].running) << "case " << base + k;
        EvaluateTurnChallenges(Block(), *battle, {6, true});
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(Block().entries[k].state, cases[base + k].turn) << "case " << base + k;
    }
}

TEST_F(BattleChallengesTest, AbilityTestsAreDecidedAtTheEnd) {
    Load({{11, 0, 8, 42}, {12, 0, 8, 42}, {11, 0, 8, 43}});
    UNIT& u = battle.Field(0, 1);
    u.param.abilities.slots[0].id = 9; // ability row 9 carries mark 42
    EXPECT_EQ(EvaluateChallenges(Block(), *battle), 0);
    EXPECT_EQ(EvaluateFinalChallenges(Block(), *battle), 2);
    EXPECT_EQ(Block().entries[0].state, ChallengeFailed) << "the avoided ability was on the field";
    EXPECT_EQ(Block().entries[1].state, ChallengeMet);
    EXPECT_EQ(Block().entries[2].state, ChallengeMet) << "an avoidance whose condition never held";
}

TEST_F(BattleChallengesTest, AMetChallengeIsAnnouncedOnce) {
    Load({{1, 0, 0, 0}, {5, 0, 0, 0}});
    ResetStatistics(Block().stats, *battle); // no map objects: no treasure at all
    EXPECT_EQ(EvaluateChallenges(Block(), *battle), 1);
    EXPECT_EQ(EvaluateChallenges(Block(), *battle), 0);
    ASSERT_EQ(NoticeCount(GetProgressRecord()), 1);
    EXPECT_EQ(GetNotice(GetProgressRecord(), 0), (NoticeEntry{1, 2, 0}));
    // A restore of the decided entry takes its notice back out.
    const SavedChallenge saved[12] = {{1, 0}, {2, 1}};
    RestoreChallenges(Block(), saved, 12, Block().stats);
    EXPECT_EQ(Block().count, ChallengeLimit);
    EXPECT_EQ(Block().entries[1].state, ChallengeMet);
    EXPECT_EQ(NoticeCount(GetProgressRecord()), 0);
}

TEST_F(BattleChallengesTest, OnlyThePlayersBlowsOnOpposedUnitsCount) {
    Load({{3, 0, 2, 0}});
    UNIT& a = battle.FieldArmed(0, 1, PackedCell{1, 1});
    UNIT& b = battle.FieldArmed(1, 2, PackedCell{2, 1});
    UNIT& c = battle.FieldArmed(2, 1, PackedCell{3, 1});
    ActionEvaluation ev{};
    ev.action.kind = 3;
    auto hit = [&](int g, const UNIT& from, const UNIT& to, i32 value, u8 flags, i16 chance) {
        ActionResult& r = ev.results[g];
        r.actorIndex = static_cast<i16>(from.listIndex);
        r.targetIndex = static_cast<i16>(to.listIndex);
        r.entryCount = 1;
        r.entries[0].hit = 1;
        r.entries[0].targetOutcome.effectKind = 1;
        r.entries[0].appliedValue = value;
        r.entries[0].entryFlags = flags;
        r.entries[0].hitChance = chance;
    };
    hit(0, a, b, -35, 1, 100); // counted, a full result
    hit(1, b, a, -90, 1, 100); // a side-2 attacker
    hit(2, a, c, -80, 1, 100); // not opposed
    ev.resultCount = 3;
    BattleStatistics& s = Block().stats;
    UpdateStatisticsAfterAction(s, *battle, ev, &a);
    EXPECT_EQ(s.hits, 1);
    EXPECT_EQ(s.bestBlow, 35);
    EXPECT_EQ(s.fullResults, 1);
    EXPECT_EQ(s.lastKind3Action, 0);
    a.param.variantFlags |= 0x20; // a guest's blows do not count
    UpdateStatisticsAfterAction(s, *battle, ev, &a);
    EXPECT_EQ(s.hits, 1);
    a.param.variantFlags = 0;
    UpdateStatisticsAfterAction(s, *battle, ev, &a);
    EXPECT_EQ(EvaluateChallenges(Block(), *battle), 1);
}

TEST_F(BattleChallengesTest, RewardRules) {
    Load({{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    u8 earned[16] = {};
    auto reward = [&](int i) { return GetChallengeReward(Block().entries[i], earned, 128); };
    EXPECT_EQ(reward(0).kind, 1);
    EXPECT_EQ(reward(1).kind, 1) << "the army has none of item 7";
    g_army.stock.itemCount[7] = 1;
    EXPECT_EQ(reward(1).kind, 2);
    EXPECT_EQ(reward(1).a, 300);
    EXPECT_EQ(reward(0).kind, 1) << "rule 0 always gives the first";
    EXPECT_EQ(reward(2).kind, 1);
    earned[0] = 1 << 3; // challenge 3 earned before
    EXPECT_EQ(reward(2).kind, 2);
    EXPECT_EQ(reward(2).challenge, 3);
    EXPECT_EQ(reward(2).met, 0);
}

TEST_F(BattleChallengesTest, StatisticsSaveAndLoadByVersion) {
    BattleStatistics s{};
    s.eventBits[15] = 0x80;
    s.specialUsed = 1;
    s.bestBlow = -2;
    s.spare1 = 9;
    s.turns = 0x01020304;
    s.lastRangedTypeAction = 33;
    s.side1State = 1;
    s.fullResults = 7;
    u8 buffer[64];
    SaveWriteStream w(buffer, sizeof buffer);
    SaveStatistics(w, s);
    ASSERT_FALSE(w.failed);
    EXPECT_EQ(GetSaveStreamSize(w), 16u + 4 + 18 + 4 + 8 + 1 + 2);
    BattleStatistics back{};
    SaveReadCursor r(buffer, GetSaveStreamSize(w));
    LoadStatistics(r, StatisticsFullTag, back);
    EXPECT_EQ(back.eventBits[15], 0x80);
    EXPECT_EQ(back.specialUsed, 1);
    EXPECT_EQ(back.bestBlow, -2);
    EXPECT_EQ(back.spare1, 9);
    EXPECT_EQ(back.turns, s.turns);
    EXPECT_EQ(back.side1State, 1);
    EXPECT_EQ(back.fullResults, 7);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.Remaining(), 0u);
    // An older save ends before the last two fields.
    SaveReadCursor old(buffer, GetSaveStreamSize(w) - 3);
    LoadStatistics(old, StatisticsFullTag - 1, back);
    EXPECT_FALSE(old.failed);
    EXPECT_EQ(back.turns, s.turns);
    EXPECT_EQ(back.lastRangedTypeAction, 33);
    EXPECT_EQ(back.side1State, 0);
    EXPECT_EQ(back.fullResults, 0);
}

TEST_F(BattleChallengesTest, NoticeListRules) {
    GAME_PROGRESS_RECORD& p = GetProgressRecord();
    EXPECT_TRUE(AddNotice(p, 4, 6, 0));
    EXPECT_TRUE(AddNotice(p, 1, 3, 0));
    EXPECT_TRUE(AddNotice(p, 1, 1, 0));
    EXPECT_FALSE(AddNotice(p, 1, 1, 0)) << "already listed";
    EXPECT_TRUE(AddNotice(p, 2, 0, 5));
    EXPECT_TRUE(AddNotice(p, 3, 0, 6)) << "replaces the kind-2 notice";
    const std::vector<NoticeEntry> expected{{1, 1, 0}, {1, 3, 0}, {3, 0, 6}, {4, 6, 0}};
    ASSERT_EQ(NoticeCount(p), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetNotice(p, i), expected[static_cast<size_t>(i)]) << i;
    for (u32 i = 0; i < 10; ++i)
        AddNotice(p, 5, i, 0);
    EXPECT_EQ(NoticeCount(p), NoticeLimit) << "the list holds ten";
}

} // namespace
