#include "kivo/application/unit/CharacterStory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../battle/BattleTestSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::byteVariable;
using kivo::tools::GameDataWriter;
using kivo::tools::nibbleVariable;
using kivo::tools::VariableTableWriter;

namespace {

constexpr u16 Leaves = 1u << 5, Second = 1u << 6;

// Unit 10 is character 1, unit 11 character 2, unit 13 character 3; unit 12's row gives 51 (no
// character), unit 14's row gives 0.
class CharacterStoryTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        std::memset(store, 0, sizeof store);
        VariableTableWriter vars;
        for (int n = 1; n <= 3; ++n) {
            vars.setVariable(CharStateVariable(n), byteVariable(n));
            vars.setVariable(CharJoinVariable(n), byteVariable(10 + n));
            vars.setVariable(CharCodeVariable(n), byteVariable(20 + n));
        }
        // Character 3's join state has no variable: its changes write the code only.
        vars.setVariable(CharJoinVariable(3), 0);
        vars.setVariable(1919, byteVariable(30));
        vars.setVariable(2118, byteVariable(31));
        vars.setVariable(2180, byteVariable(32));
        vars.setVariable(1131, byteVariable(33));
        vars.setVariable(1173, nibbleVariable(4, false));
        vars.setVariable(1149, byteVariable(34));
        vars.setVariable(1702 + 5, byteVariable(35));
        vars.setVariable(1916 + 120, byteVariable(36));
        vars.setVariable(3526 + 200, byteVariable(37));
        LoadVariables(vars);
        GameDataWriter w;
        auto& units = w.table(25, 64);
        units.setU8(10, 47, 1);
        units.setU8(11, 47, 2);
        units.setU8(13, 47, 3);
        units.setU8(12, 47, 51);
        units.setU8(14, 47, 0);
        LoadGameData(w);
    }
    FlagStore Store() { return {store, FlagStoreSize}; }
    static UNIT_PARAM Unit(u16 id, u16 variant = 0, u8 templateMarker = 0) {
        UNIT_PARAM p{};
        p.unitId = id;
        p.variantFlags = variant;
        p.templateMarker = templateMarker;
        return p;
    }
    int State(int n) { return GetVariable(Store(), CharStateVariable(n)); }
    int Join(int n) { return GetVariable(Store(), CharJoinVariable(n)); }
    int Code(int n) { return GetVariable(Store(), CharCodeVariable(n)); }
    void Put(int n, int state, int join, int code = 0) {
        SetVariable(Store(), CharStateVariable(n), state);
        SetVariable(Store(), CharJoinVariable(n), join);
        SetVariable(Store(), CharCodeVariable(n), code);
    }
    u8 store[FlagStoreSize];
};

TEST_F(CharacterStoryTest, UnitsWithoutACharacterLeaveTheStoreAlone) {
    UNIT_PARAM second = Unit(10);
    second.flags = UnitFlagSecondBlock;
    EXPECT_EQ(GetCharacterNumber(Unit(10)), 1);
    for (const UNIT_PARAM& p : {Unit(12), Unit(14), second, Unit(999)}) {
        SCOPED_TRACE(p.unitId);
        EXPECT_EQ(GetCharacterNumber(p), 0);
        u8 before[FlagStoreSize];
        std::memcpy(before, store, sizeof store);
        OfferJoin(Store(), p);
        JoinAsSecond(Store(), p);
        EXPECT_FALSE(LoseCharacter(Store(), p));
        LoseCharacterAfterBattle(Store(), p, true);
        SetCharacterFlag(Store(), &p, true);
        EXPECT_EQ(IsCharacterInArmy(Store(), p), 0);
        EXPECT_EQ(std::memcmp(before, store, sizeof store), 0);
    }
}

TEST_F(CharacterStoryTest, JoiningFollowsTheJoinState) {
    const struct {
        int join;
        int wantJoin, wantCode;
    } offers[] = {{0, 1, 13}, {4, 1, 13}, {2, 2, 0}, {3, 3, 0}};
    for (const auto& c : offers) {
        SCOPED_TRACE(c.join);
        Put(1, 1, c.join);
        OfferJoin(Store(), Unit(10));
        EXPECT_EQ(State(1), 0) << "the state is cleared whatever the join state";
        EXPECT_EQ(Join(1), c.wantJoin);
        EXPECT_EQ(Code(1), c.wantCode);
    }
    // Without a join variable only the code is written.
    OfferJoin(Store(), Unit(13));
    EXPECT_EQ(Code(3), 13);

    Put(2, 1, 0);
    JoinAsSecond(Store(), Unit(11));
    EXPECT_EQ(Join(2), 2);
    EXPECT_EQ(Code(2), 14);
    Put(2, 1, 0);
    JoinAsSecond(Store(), Unit(11, Second));
    EXPECT_EQ(State(2), 1) << "a second form does not join as a second kind";

    Put(1, 1, 0);
    JoinFromTemplate(Store(), Unit(10));
    EXPECT_EQ(State(1), 1) << "only template units";
    JoinFromTemplate(Store(), Unit(10, 0, 1));
    EXPECT_EQ(State(1), 0);
    EXPECT_EQ(Join(1), 1);
    EXPECT_EQ(Code(1), 13);
}

TEST_F(CharacterStoryTest, LosingACharacterClearsItsPresenceAndMarksItLost) {
    const UNIT_PARAM unit = Unit(10);
    SetCharacterFlag(Store(), &unit, true);
    EXPECT_TRUE(ReadScriptBit(Store(), 31));
    Put(1, 2, 0);
    EXPECT_TRUE(LoseCharacter(Store(), unit));
    EXPECT_FALSE(ReadScriptBit(Store(), 31));
    EXPECT_EQ(State(1), 0);
    EXPECT_EQ(Join(1), 3);
    EXPECT_EQ(Code(1), 15);
    EXPECT_EQ(IsCharacterLostAndFree(Store(), unit), 1);
    Put(1, 1, 1);
    EXPECT_FALSE(LoseCharacter(Store(), unit)) << "a joined character is not lost";
    EXPECT_FALSE(LoseCharacter(Store(), Unit(10, 0, 1))) << "nor a template unit";
    SetCharacterFlag(Store(), &unit, true);
    EXPECT_FALSE(LoseCharacter(Store(), Unit(10, Leaves)));
    EXPECT_TRUE(ReadScriptBit(Store(), 31)) << "a leaving unit keeps its presence";

    // After a battle: the template stop, the forced loss, the state by the second form.
    Put(2, 1, 0);
    LoseCharacterAfterBattle(Store(), Unit(11, 0, 1), false);
    EXPECT_EQ(State(2), 1);
    LoseCharacterAfterBattle(Store(), Unit(11, Second, 1), true);
    EXPECT_EQ(State(2), 2);
    EXPECT_EQ(Join(2), 3);
    EXPECT_EQ(Code(2), 15);
    Put(2, 1, 0);
    LoseCharacterAfterBattle(Store(), Unit(11, Leaves), false);
    EXPECT_EQ(State(2), 0);
    EXPECT_EQ(Join(2), 0) << "a unit that leaves with the battle is not lost";
    EXPECT_EQ(Code(2), 0);
}

TEST_F(CharacterStoryTest, ReleaseAndTheArmyQueries) {
    Put(1, 1, 1);
    EXPECT_EQ(IsCharacterInArmy(Store(), Unit(10)), 1);
    const u16 ref[2] = {0, 10};
    EXPECT_EQ(IsCharacterInArmyByUnitId(Store(), ref), 1);
    ReleaseCharacter(Store(), Unit(10, Second));
    EXPECT_EQ(State(1), 2);
    EXPECT_EQ(IsCharacterGone(Store(), Unit(10)), 1);
    ReleaseCharacter(Store(), Unit(10));
    EXPECT_EQ(State(1), 2) << "only a character in the army is released";

    auto owned = std::make_unique<ARMY>();
    ARMY& army = *owned;
    army.roster[0].inUse = 1;
    army.roster[0].param = Unit(13);
    Put(3, 2, 0);
    EXPECT_EQ(IsArmyMemberGone(Store(), army, 13), 1);
    EXPECT_EQ(IsArmyMemberGone(Store(), army, 10), 0) << "no such member";
    EXPECT_EQ(IsMember13GoneWhen2118(Store(), army), 0);
    SetVariable(Store(), 2118, 1);
    EXPECT_EQ(IsMember13GoneWhen2118(Store(), army), 1);
}

TEST_F(CharacterStoryTest, ABattleUnitOfACharacterInTheArmyJoinsItAtTheBattleStart) {
    battle_test::CurrentBattle current;
    Battle& b = *current;
    struct ArmyGuard {
        std::unique_ptr<ARMY> saved = std::make_unique<ARMY>(g_army);
        ~ArmyGuard() { g_army = *saved; }
    } guard;
    std::memset(static_cast<void*>(&g_army), 0, sizeof g_army);
    // Character 1 stands in the battle twice, once leaving with it; character 2 is in the
    // roster already; character 3 is not in the army by its state.
    const struct {
        int slot;
        u16 unitId;
        u16 variant;
    } fielded[] = {{0, 10, 0}, {1, 10, Leaves}, {2, 11, Leaves}, {3, 13, Leaves}};
    for (const auto& f : fielded) {
        UNIT& u = current.Field(f.slot, 1);
        u.param.unitId = f.unitId;
        u.param.variantFlags = f.variant;
        u.param.rosterIndex = -1;
    }
    b.units[1].param.level = 7;
    g_army.roster[0].inUse = 1;
    g_army.roster[0].param = Unit(11);
    Put(1, 1, 1);
    Put(2, 1, 1);
    Put(3, 0, 0);

    AddJoinedCharactersToArmy(Store());
    int members = 0;
    for (const ARMY_UNIT_SLOT& e : g_army.roster)
        members += e.inUse;
    EXPECT_EQ(members, 2) << "one unit per character, for the one missing from the roster";
    const ARMY_UNIT_SLOT& joined = g_army.roster[1];
    ASSERT_EQ(joined.inUse, 1);
    EXPECT_EQ(joined.param.unitId, 10);
    EXPECT_EQ(joined.param.level, 7) << "the unit that leaves with the battle";
    EXPECT_EQ(b.units[1].param.rosterIndex, 1);
    EXPECT_EQ(b.units[0].param.rosterIndex, -1);
    EXPECT_NE(b.sides[1].rosterBits[0] & 0x02, 0);
}

TEST_F(CharacterStoryTest, CountersStopBelow256AndTheLimitsClamp) {
    const struct { int start, amount, want; } counters[] = {{250, 10, 250}, {246, 10, 246}, {245, 10, 255}, {0, 3, 3}};
    for (const auto& c : counters) {
        SetVariable(Store(), 1919, c.start);
        AddToCounter1919(Store(), c.amount, 0);
        EXPECT_EQ(GetVariable(Store(), 1919), c.want) << c.start;
    }
    const struct { int held, value, want; } limits[] = {{60, 30, 60}, {1, 30, 30}, {20, 30, 30}, {40, 30, 40}};
    for (const auto& c : limits) {
        SetVariable(Store(), 2180, c.held);
        RaiseVariable2180(Store(), c.value);
        EXPECT_EQ(GetVariable(Store(), 2180), c.want) << c.held;
    }
    SetVariable(Store(), 1131, 5);
    RaiseVariable1131(Store(), 0, 9);
    EXPECT_EQ(GetVariable(Store(), 1131), 5) << "a closed gate";
    RaiseVariable1131(Store(), 1, 9);
    RaiseVariable1131(Store(), 1, 7);
    EXPECT_EQ(GetVariable(Store(), 1131), 9);
    SetVariable1173(Store(), true);
    EXPECT_EQ(GetVariable(Store(), 1173), 1);
}

TEST_F(CharacterStoryTest, OnlyAKindThreeTriggerWithATargetIsActive) {
    const UnitTrigger table[UnitTriggerCount] = {
        {10, 0, 3, 1}, {10, 20, 1, 2}, {10, 21, 3, 7}, {11, 22, 3, 8}, {0, 23, 3, 9},
    };
    ASSERT_NE(FindActiveTrigger(table, 10), nullptr);
    EXPECT_EQ(FindActiveTrigger(table, 10)->targetUnitId, 21);
    EXPECT_EQ(GetActiveTriggerValue(table, 11), 8);
    EXPECT_EQ(GetActiveTriggerValue(table, 0), 0) << "an empty entry is no trigger";
    EXPECT_EQ(FindActiveTrigger(table, 12), nullptr);
}

// Every entry of the unit looked at is used up; kind 1 first sets or clears bit 1 of its
// target's trigger byte, a target that is not an active unit is skipped, other units' entries
// stay.
TEST_F(CharacterStoryTest, AppliedTriggersSetTheirTargetsBitAndAreUsedUp) {
    battle_test::CurrentBattle current;
    UNIT& source = current.Field(0, 2);
    source.param.unitId = 10;
    UNIT& on = current.Field(1, 1);
    on.param.unitId = 20;
    UNIT& off = current.Field(2, 1);
    off.param.unitId = 21;
    off.triggerByte = 0x03;
    UNIT& withdrawn = current.Field(3, 1);
    withdrawn.param.unitId = 22;
    withdrawn.param.withdrawn = 1;
    UnitTrigger table[UnitTriggerCount] = {
        {10, 20, 1, 5}, {10, 21, 1, 0}, {10, 22, 1, 1}, {10, 20, 3, 4}, {11, 20, 1, 1},
    };
    EXPECT_EQ(ApplyUnitTriggers(table, &source), 4);
    EXPECT_EQ(on.triggerByte, 0x02);
    EXPECT_EQ(off.triggerByte, 0x01);
    EXPECT_EQ(withdrawn.triggerByte, 0) << "only active units are looked up";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[i].sourceUnitId, 0) << i;
    EXPECT_EQ(table[4].sourceUnitId, 11) << "another unit's entry stays";
    EXPECT_EQ(table[3].targetUnitId, 20) << "only the source id goes";
    EXPECT_EQ(ApplyUnitTriggers(table, nullptr), 0);
}

TEST_F(CharacterStoryTest, TheDayConditionReadsTheDayTableUnlessGatedOff) {
    struct ArmyGuard {
        std::unique_ptr<ARMY> saved = std::make_unique<ARMY>(g_army);
        ~ArmyGuard() {
            g_army = *saved;
            MenuDataManager::Release();
        }
    } guard;
    kivo::tools::MenuDataWriter menu;
    menu.setDayTable({5, 6, 7});
    std::vector<u8> file = menu.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    std::memset(static_cast<void*>(&g_army), 0, sizeof g_army);
    g_army.roster[3].inUse = 1;
    g_army.roster[3].param = Unit(13); // character 3

    const struct {
        int gate;      // variable 1149
        int state13;   // character 3's state
        bool member13; // unit 13 is in the roster
        u8 day;        // the date's day field; the table row is day + 1, held to the last row
        int value;
        bool expected;
    } cases[] = {
        {1, 0, true, 0, 6, true},  // day number 1: row 1
        {1, 0, true, 0, 5, false}, // row 0 is never read for a real date
        {1, 0, true, 39, 7, true}, // past the table: its last row
        {1, 0, true, 1, 7, true},  // day number 2: row 2
        {0, 0, true, 0, 6, false}, // gate off
        {1, 1, true, 0, 6, false}, // member 13 in the army as its character
        {1, 1, false, 0, 6, true}, // the state alone without the member does not gate
        {1, 2, true, 0, 6, true},  // gone is not in the army
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gate " << c.gate << " state " << c.state13 << " member " << c.member13
                                          << " day " << int{c.day} << " value " << c.value);
        SetVariable(Store(), 1149, c.gate);
        Put(3, c.state13, 0);
        g_army.roster[3].inUse = c.member13 ? 1 : 0;
        GAME_DATE date{};
        date.day = c.day;
        EXPECT_EQ(CheckDayCondition(Store(), date, c.value), c.expected);
    }
}

TEST_F(CharacterStoryTest, TheLeaderQueriesNeedTheirCharactersAloneAndASortieRowOfTheirSize) {
    auto progress = std::make_unique<GAME_PROGRESS_WORK>();
    const auto fill = [&](int entries) {
        for (int row = 0; row < GAME_PROGRESS_WORK::FormationCount; ++row)
            for (FORMATION_CELL& c : progress->formations[row])
                c.slot = -1;
        // Row 0 is the current one; a full row 1 must not count for it.
        for (int k = 0; k < entries; ++k)
            progress->formations[0][2 * k].slot = static_cast<i8>(k);
        for (FORMATION_CELL& c : progress->formations[1])
            c.slot = 0;
    };
    const struct {
        bool present[3]; // characters 1-3
        bool other;      // character 50 (presence bit 80)
        int entries;     // in sortie row 0
        bool leader, trio;
    } cases[] = {
        {{true, false, false}, false, 1, true, false}, {{true, false, false}, false, 2, false, false},
        {{true, false, false}, true, 1, false, false}, {{false, true, false}, false, 1, false, false},
        {{true, true, true}, false, 3, false, true},   {{true, true, true}, false, 1, false, false},
        {{true, false, true}, false, 3, false, false}, {{true, true, true}, true, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.present[0] << c.present[1] << c.present[2] << " other " << c.other
                                          << " entries " << c.entries);
        std::memset(store + TriggerBitsAt, 0, 16);
        const u16 ids[3] = {10, 11, 13};
        for (int n = 0; n < 3; ++n) {
            const UNIT_PARAM p = Unit(ids[n]);
            SetCharacterFlag(Store(), &p, c.present[n]);
        }
        if (c.other) store[TriggerBitsAt + 10] |= 1u; // bit 80
        fill(c.entries);
        EXPECT_EQ(CountSortieEntries(*progress, 0), c.entries);
        EXPECT_EQ(IsOnlyLeaderInBattle(Store(), *progress), c.leader);
        EXPECT_EQ(IsLeaderTrioInBattle(Store(), *progress), c.trio);
    }
    EXPECT_EQ(CountSortieEntries(*progress, 1), GAME_PROGRESS_WORK::FormationCells);
    EXPECT_EQ(CountSortieEntries(*progress, -1), 0);
    EXPECT_EQ(CountSortieEntries(*progress, GAME_PROGRESS_WORK::FormationCount), 0);
}

TEST_F(CharacterStoryTest, AnEventSwitchTurnedOnIsAnnouncedOnceAndTheFirstIsRemembered) {
    auto progress = std::make_unique<GAME_PROGRESS_RECORD>();
    std::memset(static_cast<void*>(progress.get()), 0, sizeof *progress);
    u16 first = 0;
    SetEventSwitch(Store(), 5, true, *progress, &first);
    EXPECT_EQ(GetVariable(Store(), 1707), 2);
    EXPECT_EQ(first, 6);
    ASSERT_EQ(NoticeCount(*progress), 1);
    EXPECT_EQ(GetNotice(*progress, 0), (NoticeEntry{4, 6, 0}));
    SetEventSwitch(Store(), 5, true, *progress, &first);
    EXPECT_EQ(NoticeCount(*progress), 1) << "a switch already on is not announced again";
    // Off and on again: the variable was 0, but the same notice is still listed.
    SetEventSwitch(Store(), 5, false, *progress, &first);
    EXPECT_EQ(GetVariable(Store(), 1707), 0);
    RemoveNotice(*progress, 0);
    SetEventSwitch(Store(), 5, true, *progress, &first);
    EXPECT_EQ(NoticeCount(*progress), 1) << "a switch turned on again from 0 is announced again";
    // A later switch keeps the first one's word; a switch without a variable is announced.
    SetEventSwitch(Store(), 7, true, *progress, &first);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(FindNotice(*progress, {4, 8, 0}), 1);
    SetEventSwitch(Store(), -1, true, *progress, &first);
    EXPECT_EQ(first, 0);
    SetEventSwitch(Store(), 5, true, *progress, nullptr);

    // Above 99: plain variables at 1916 + index below 170, 3526 + index from there.
    SetEventSwitch(Store(), 120, true, *progress, &first);
    SetEventSwitch(Store(), 200, true, *progress, &first);
    EXPECT_EQ(GetVariable(Store(), 2036), 1);
    EXPECT_EQ(GetVariable(Store(), 3726), 1);
    SetEventSwitch(Store(), 200, false, *progress, &first);
    EXPECT_EQ(GetVariable(Store(), 3726), 0);
    EXPECT_EQ(first, 0) << "plain switches leave the first-switch word alone";
    EXPECT_EQ(NoticeCount(*progress), 2);
}

// The turn end's scene step over the game's own flag store: the acting unit taken off that
// leaves with the battle and is lost and free is marked gone, and the player's units taken off
// are lost to the story; the scene scripts are off, so the scene stays.
TEST_F(CharacterStoryTest, TheTurnEndSceneStepSettlesTheUnitsTakenOff) {
    const GAME_FLAG_WORK saved = g_gameFlagWork;
    const FlagStore game = GameFlagWorkStore();
    battle_test::CurrentBattle current;
    g_sceneState.scriptsActive = 0;
    struct Case {
        u16 variant;
        int join; // character 1's join state (3: lost)
        u8 want;  // the acting unit's withdrawn byte afterwards
    } cases[] = {
        {Leaves, 3, 3},
        {Leaves | Second, 3, 2}, // a second form stays
        {0, 3, 2},               // a unit that does not leave with the battle stays
        {Leaves, 0, 2},          // not lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " join " << c.join);
        SetVariable(game, CharStateVariable(1), 0);
        SetVariable(game, CharJoinVariable(1), c.join);
        SetVariable(game, CharJoinVariable(2), 0);
        SetVariable(game, CharCodeVariable(2), 0);
        UNIT& acting = current.Field(0, 2);
        acting.param = Unit(10, c.variant);
        acting.param.side = 2;
        acting.param.withdrawn = 2;
        UNIT& fallen = current.Field(1, 1);
        fallen.param = Unit(11);
        fallen.param.side = 1;
        fallen.param.withdrawn = 2;
        UNIT& standing = current.Field(2, 1);
        standing.param = Unit(13);
        standing.param.side = 1;
        current->actingUnit = &acting;
        EXPECT_FALSE(RunTurnEndSceneStep()) << "no scene change with the scripts off";
        EXPECT_EQ(acting.param.withdrawn, c.want);
        EXPECT_EQ(GetVariable(game, CharJoinVariable(2)), 3) << "the player's unit taken off is lost";
        EXPECT_EQ(GetVariable(game, CharCodeVariable(2)), 15);
        EXPECT_EQ(GetVariable(game, CharJoinVariable(3)), 0) << "a unit on the field is not";
    }
    current->actingUnit = nullptr;
    EXPECT_FALSE(RunTurnEndSceneStep()) << "no acting unit: only the lost units and the scripts";
    g_gameFlagWork = saved;
}

// The turn end's scene check, on the game's flag store: the acting unit that leaves with the
// battle and whose character was lost and is free is marked (withdrawn 3), a second form is not;
// a withdrawn member of side 1 loses its character.
TEST_F(CharacterStoryTest, TheTurnEndSceneCheckMarksTheLostActingUnitAndLosesWithdrawnMembers) {
    const FlagStore g = GameFlagWorkStore();
    std::vector<u8> kept(g.bytes, g.bytes + g.size);
    std::memset(g.bytes, 0, g.size);
    auto battle = std::make_unique<Battle>();
    Battle* const savedBattles = g_battleManager.battles;
    const int savedCurrent = g_battleManager.current;
    g_battleManager.battles = battle.get();
    g_battleManager.current = 0;
    const u8 savedActive = g_sceneState.scriptsActive;
    g_sceneState.scriptsActive = 0;

    SetVariable(g, CharStateVariable(1), 0);
    SetVariable(g, CharJoinVariable(1), 3);
    UNIT& acting = battle->units[0];
    acting.inUse = 1;
    acting.param = Unit(10, Leaves);
    acting.param.side = 2;
    acting.param.withdrawn = 2;
    battle->actingUnit = &acting;
    SetVariable(g, CharStateVariable(2), 2);
    UNIT& member = battle->units[1];
    member.inUse = 1;
    member.param = Unit(11);
    member.param.side = 1;
    member.param.withdrawn = 2;

    EXPECT_FALSE(RunTurnEndSceneStep());
    EXPECT_EQ(acting.param.withdrawn, 3);
    EXPECT_EQ(GetVariable(g, CharJoinVariable(2)), 3) << "the withdrawn member's character is lost";
    EXPECT_EQ(GetVariable(g, CharCodeVariable(2)), 15);

    acting.param.withdrawn = 2;
    acting.param.variantFlags = Leaves | Second;
    RunTurnEndSceneStep();
    EXPECT_EQ(acting.param.withdrawn, 2) << "a second form is not marked";

    g_sceneState.scriptsActive = savedActive;
    g_battleManager.battles = savedBattles;
    g_battleManager.current = savedCurrent;
    std::memcpy(g.bytes, kept.data(), kept.size());
}

} // namespace
