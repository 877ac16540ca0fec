#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/UnitTerrain.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Terrain 1 is plain ground; terrain 2 a chasm that walkers (type 1) cannot enter but crossing
// kind 7 can. Class 1 crosses with kind 7; class 2 is of the small size.
class UnitCueTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& terrain = w.table(28, 40);
        terrain.ensureRows(3);
        terrain.setU8(1, 1, 1);
        terrain.setU8(2, 1, static_cast<u8>(-1));
        terrain.setU8(2, 7, 1);
        auto& classes = w.table(16, 200);
        classes.setU8(1, 79, 7);
        classes.setU8(2, 85, 1);
        LoadGameData(w);
        battle->grid.At(1, 1).attribute = 1;
        battle->grid.At(2, 1).attribute = 2;
    }
    UNIT& Walker(PackedCell cell, u8 classId, u8 bodyKind) {
        UNIT& u = battle.Field(0, 1);
        u.param.classId = classId;
        u.param.movementKind = 1;
        u.terrainKind = bodyKind;
        u.cell = cell;
        return u;
    }
    battle_test::CurrentBattle battle;
};

// Footsteps go by the class's size, the landing by the body kind and the ground.
TEST_F(UnitCueTest, StepsSoundByClassSizeAndLandingsByBodyKindAndGround) {
    struct Case {
        const char* what;
        u8 classId;
        u8 bodyKind;
        u8 movementKind;
        PackedCell cell;
        int stepA, stepB, landing;
    };
    const Case cases[] = {
        {"a small class with a light body", 2, 1, 1, {1, 1}, 2008, 2010, 2143},
        {"a small class with a heavy body", 2, 0, 1, {1, 1}, 2008, 2010, 2144},
        {"a light body of another size", 1, 1, 1, {1, 1}, 2009, 2011, 2143},
        {"a body on ground", 1, 0, 1, {1, 1}, 2009, 2011, 2144},
        {"a large body on ground", 1, 3, 1, {1, 1}, 2009, 2011, 2144},
        {"a hovering unit lands on nothing", 1, 0, 6, {1, 1}, 2009, 2011, 0},
        {"over a chasm only crossing enters", 1, 0, 1, {2, 1}, 2009, 2011, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT& u = Walker(c.cell, c.classId, c.bodyKind);
        u.param.movementKind = c.movementKind;
        EXPECT_EQ(UnitStepASound(u), c.stepA);
        EXPECT_EQ(UnitStepBSound(u), c.stepB);
        EXPECT_EQ(UnitLandingSound(u), c.landing);
    }
}

// Three entries of voice 5 and cue 2 (one without a sound in language 1), one of another cue:
// whatever the draws, no pick repeats the entry played last for the voice.
TEST(UnitVoicePickTest, TheEntryPlayedLastIsNeverPickedAgain) {
    const UnitVoiceEntry entries[] = {
        {5, 2, {100, 200}}, {5, 2, {101, 0}}, {5, 2, {102, 202}}, {5, 3, {103, 203}}, {6, 2, {104, 204}},
    };
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        UnitVoiceTable table;
        table.entries = entries;
        table.count = 5;
        u32 random = 7;
        int last = -1;
        int seen[5] = {};
        for (int i = 0; i < 200; ++i) {
            const u32 before = random;
            const int pick = PickUnitVoiceEntry(table, 5, 2, language, &random);
            ASSERT_GE(pick, 0);
            EXPECT_NE(pick, last);
            EXPECT_NE(random, before) << "one draw per pick";
            EXPECT_EQ(entries[pick].voice, 5);
            EXPECT_EQ(entries[pick].cue, 2);
            EXPECT_GT(entries[pick].sound[language], 0);
            last = pick;
            ++seen[pick];
        }
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[2], 0);
        EXPECT_EQ(seen[1] > 0, language == 0);
    }
    // A voice with one entry plays it once, then has nothing left to pick; an unknown cue
    // draws nothing.
    UnitVoiceTable table;
    table.entries = entries;
    table.count = 5;
    u32 random = 1;
    EXPECT_EQ(PickUnitVoiceEntry(table, 6, 2, 0, &random), 4);
    EXPECT_EQ(PickUnitVoiceEntry(table, 6, 2, 0, &random), -1);
    const u32 before = random;
    EXPECT_EQ(PickUnitVoiceEntry(table, 5, 9, 0, &random), -1);
    EXPECT_EQ(random, before);
}

} // namespace
