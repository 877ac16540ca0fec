#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "ov/collision/CollisionKesto.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;
using kivo::tools::offsetBlock;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;
using kivo::tools::spriteCommand;

namespace {

// Classes: 1 with palette 6 and animation entry 1; 2 without a palette (255), so the graphic
// variant row decides. Units: 5 with its own sprite (palette 9, entry 0); 6 with its own sprite
// but palette 255; 7 plain.
class UnitPlacementTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.ensureRows(60);
        for (u32 r = 0; r < 60; ++r)
            classes.setU8(r, 148, 255);
        classes.setU8(1, 148, 6);
        classes.setU8(1, 149, 1);
        classes.setU8(1, 92, 21);
        classes.setU8(1, 91, 22);
        classes.setU8(3, 148, 255);
        classes.setU8(3, 89, 1); // the class's own sprite always
        classes.setU8(4, 92, 3); // a large class: 9 steps tall
        classes.setU8(4, 148, 255);
        classes.setU8(5, 92, 2);
        auto& unitRows = w.table(25, 84);
        unitRows.ensureRows(8);
        unitRows.setU16(5, 58, 1);
        unitRows.setU8(5, 61, 9);
        unitRows.setU8(5, 60, 0);
        unitRows.setU8(5, 18, 31);
        unitRows.setU8(5, 3, 1);
        unitRows.setU16(6, 58, 1);
        unitRows.setU8(6, 61, 255);
        unitRows.setU8(7, 3, 1);
        unitRows.setU8(7, 17, 1); // an effect with mode 1
        unitRows.setU8(7, 5, 4);
        auto& variants = w.table(38, 8);
        variants.ensureRows(4);
        variants.setU8(3, 2, 12);
        variants.setU8(3, 3, 13);

        // Entry 0: set 0 with four motions of length 10; entry 1: set 0 of length 7.
        SpriteAnimWriter a;
        SpriteAnimMotion m;
        m.length = 10;
        m.commands = {spriteCommand(0, 1, 0, 2, 2)};
        for (u32 f = 0; f < 4; ++f)
            a.setMotion(0, f, m);
        SpriteAnimWriter b;
        m.length = 7;
        for (u32 f = 0; f < 4; ++f)
            b.setMotion(0, f, m);
        w.setBlock(2, offsetBlock({a.build(), b.build()}));
        LoadGameData(w);
        battle->mapSize = 8 | (6 << 8);
        battle->Reset(0);
    }

    UNIT_PARAM Param(u16 unitId, u8 classId) {
        UNIT_PARAM p;
        InitUnitParam(p);
        p.unitId = unitId;
        p.classId = classId;
        p.side = 1;
        return p;
    }

    CurrentBattle battle;
};

TEST_F(UnitPlacementTest, SlotsAndCellsOutsideTheMapAreRefusedWithNothingChanged) {
    struct Case {
        const char* what;
        int slot;
        i16 x, y;
        bool placed;
    };
    const Case cases[] = {{"last cell", 0, 7, 5, true},       {"x at the width", 1, 8, 0, false},
                          {"y at the depth", 2, 0, 6, false}, {"x = -1", 3, -1, 0, false},
                          {"y = -1", 4, 0, -1, false},        {"slot -1", -1, 0, 0, false},
                          {"slot 30", 30, 0, 0, false},       {"slot 29", 29, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 seed = g_battleManager.randomSeed = 77;
        UNIT* u = PlaceBattleUnit(battle->units, Param(7, 1), PackedCell{static_cast<u16>(c.x), static_cast<u16>(c.y)},
                                  0, c.slot, 0, 0);
        EXPECT_EQ(u != nullptr, c.placed);
        if (!c.placed) {
            EXPECT_EQ(g_battleManager.randomSeed, seed);
            if (c.slot >= 0 && c.slot < 30) {
                EXPECT_EQ(battle->units[c.slot].inUse, 0);
            }
        }
    }
    EXPECT_EQ(FindFreeUnitSlot(battle->units), 1);
}

TEST_F(UnitPlacementTest, APlacedUnitTakesItsSlotEntryFacingAndTwoRandomDraws) {
    struct Case {
        int direction;
        u8 entry;
        u8 facing;
        u8 entryNumber;
    };
    const Case cases[] = {{1, 0, 1, 3}, {7, 0, 3, 3}, {-2, 0, 0, 3}, {2, 9, 2, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        battle->Reset(0);
        g_battleManager.randomSeed = 1;
        u32 expected = 1;
        const u32 first = BattleRandom(&expected);
        const u32 phase = BattleRandom(&expected);
        UNIT* u = PlaceBattleUnit(battle->units, Param(7, 1), PackedCell{3, 4}, c.direction, 2, 0, c.entry);
        ASSERT_EQ(u, &battle->units[2]);
        EXPECT_EQ(u->inUse, 1);
        EXPECT_EQ(u->slot, 2);
        EXPECT_EQ(u->orderIndex, 2);
        EXPECT_EQ(u->param.unitId, 7);
        EXPECT_EQ(u->cell, (PackedCell{3, 4}));
        EXPECT_FLOAT_EQ(u->world.x, 3.5f);
        EXPECT_EQ(u->facing, c.facing);
        EXPECT_EQ(u->param.facing, c.facing);
        EXPECT_EQ(u->entryNumber, c.entryNumber);
        EXPECT_EQ(u->randomByte, first % 100);
        // One draw for the random byte, one for the animation phase, in that order.
        EXPECT_EQ(g_battleManager.randomSeed, expected);
        EXPECT_EQ(u->display.MotionLength(), 7); // class 1's animation entry 1
        EXPECT_EQ(u->display.tick, phase % 7);
        EXPECT_EQ(u->spriteKind, 21);
    }
    // Slot 0 with entry 0 is entry number 1.
    UNIT* first = PlaceBattleUnit(battle->units, Param(7, 1), PackedCell{0, 0}, 0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->entryNumber, 1);
}

// The class row's body kind sizes the placed unit: 9 steps for kind 3, 3 for kind 2, else 2,
// one less while down.
TEST_F(UnitPlacementTest, TheClassRowsBodyKindGivesTheUnitsHeight) {
    const struct {
        u8 classId;
        int height;
    } cases[] = {{4, 9}, {5, 3}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classId);
        battle->Reset(0);
        UNIT* u = PlaceBattleUnit(battle->units, Param(7, c.classId), PackedCell{1, 1}, 0, 0, 0, 0);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->GetHeight(), c.height);
    }
}

TEST_F(UnitPlacementTest, ThePaletteVariantComesFromTheUnitTheClassOrTheVariantRow) {
    struct Case {
        const char* what;
        u16 unit;
        u8 cls;
        u8 graphicsVariant;
        u8 side;
        u8 expected;
    };
    const Case cases[] = {
        {"unit 3 in variant 7", 3, 1, 7, 1, 0},
        {"unit 3 in class 54 is not the exception", 3, 54, 9, 1, 12},
        {"own sprite with a palette", 5, 2, 0, 1, 9},
        {"own sprite without one: the class's", 6, 1, 0, 1, 6},
        {"the class's palette", 7, 1, 0, 1, 6},
        {"no palette, side 1", 7, 2, 0, 1, 12},
        {"no palette, another side", 7, 2, 0, 2, 13},
        {"class with its own sprite ignores the unit's palette", 5, 3, 0, 2, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_PARAM p = Param(c.unit, c.cls);
        p.graphicsVariant = c.graphicsVariant;
        p.side = c.side;
        p.variantFlags = 3;
        EXPECT_EQ(SelectPaletteVariant(p), c.expected);
    }
    // The unit's own animation entry and sprite kind.
    UNIT* u = PlaceBattleUnit(battle->units, Param(5, 2), PackedCell{1, 1}, 0, 4, 0, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->paletteVariant, 9);
    EXPECT_EQ(u->display.MotionLength(), 10);
    EXPECT_EQ(u->spriteKind, 31);
}

TEST_F(UnitPlacementTest, AddingFillsTheFirstFreeSlotUntilNoneIsLeft) {
    battle->units[0].inUse = 1;
    UNIT* u = AddBattleUnit(battle->units, Param(7, 1), PackedCell{2, 2}, 0, 0, 0);
    EXPECT_EQ(u, &battle->units[1]);
    EXPECT_EQ(u->entryNumber, 2);
    EXPECT_EQ(AddBattleUnit(battle->units, Param(7, 1), PackedCell{9, 2}, 0, 0, 0), nullptr);
    for (UNIT& unit : battle->units)
        unit.inUse = 1;
    g_battleManager.randomSeed = 5;
    EXPECT_EQ(AddBattleUnit(battle->units, Param(7, 1), PackedCell{2, 2}, 0, 0, 0), nullptr);
    EXPECT_EQ(g_battleManager.randomSeed, 5u);
}

TEST_F(UnitPlacementTest, APlacementListPlacesPresentEntriesAndOnlyDropsThePickBodyOfAbsentOnes) {
    Ov::Collision::Kesto::CollisionKesto collision(ks::memory::GetAreaPool(25));
    auto entries = std::make_unique<UnitPlacementEntry[]>(30);
    entries[0].present = 1;
    entries[0].cell = PackedCell{1, 2};
    entries[0].facing = 2;
    entries[0].flagBits = 0x85;
    entries[0].param = Param(7, 1);
    entries[4].present = 1;
    entries[4].cell = PackedCell{6, 5};
    entries[4].entry = 20;
    entries[4].param = Param(5, 2);
    entries[5].present = 1;
    entries[5].cell = PackedCell{8, 0}; // off the map
    entries[5].param = Param(7, 1);
    UNIT& absent = battle->units[3];
    absent.pickBody = collision.CreateCapsuleBody(Ov::Collision::CollisionBodyDesc{}, 0.1f, 0.2f);
    collision.AddBody(absent.pickBody);
    absent.randomByte = 44;
    absent.inUse = 1; // left as it is

    g_battleManager.randomSeed = 9;
    u32 expected = 9;
    for (int i = 0; i < 4; ++i)
        BattleRandom(&expected); // two units, two draws each
    PlaceUnitList(battle->units, entries.get(), 0);
    EXPECT_EQ(g_battleManager.randomSeed, expected);

    const UNIT& u0 = battle->units[0];
    EXPECT_EQ(u0.inUse, 1);
    EXPECT_EQ(u0.facing, 2);
    EXPECT_EQ(u0.entryNumber, 1);
    const u8 flags[8] = {1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(u0.flagRecords[i], flags[i]) << i;
    EXPECT_EQ(battle->units[4].entryNumber, 20);
    EXPECT_EQ(battle->units[4].cell, (PackedCell{6, 5}));
    EXPECT_EQ(battle->units[5].inUse, 0);
    EXPECT_EQ(absent.pickBody, nullptr);
    EXPECT_EQ(collision.GetBodies().size(), 0u) << "the absent unit's capsule went out of the world";
    EXPECT_EQ(absent.inUse, 1);
    EXPECT_EQ(absent.randomByte, 44);
    PlaceUnitList(battle->units, nullptr, 0); // no list: nothing
}

TEST_F(UnitPlacementTest, ASavedPlacementListPutsEveryUnitBackAsItStood) {
    Ov::Collision::Kesto::CollisionKesto collision(ks::memory::GetAreaPool(25));
    auto entries = std::make_unique<UnitPlacementEntry[]>(30);
    entries[0].present = 1;
    entries[0].cell = PackedCell{1, 2};
    entries[0].facing = 2;
    entries[0].flagBits = 0x85;
    entries[0].param = Param(7, 1);
    entries[9].present = 1;
    entries[9].cell = PackedCell{6, 5};
    entries[9].facing = 1;
    entries[9].entry = 20;
    entries[9].param = Param(5, 2);
    PlaceUnitList(battle->units, entries.get(), 0);

    auto saved = std::make_unique<UnitPlacementEntry[]>(30);
    SavePlacementList(battle->units, saved.get());
    for (UNIT& u : battle->units)
        u.Reset(&*battle);
    PlaceUnitList(battle->units, saved.get(), 0);
    for (int j : {0, 9}) {
        const UNIT& u = battle->units[j];
        EXPECT_EQ(u.inUse, 1) << j;
        EXPECT_EQ(u.cell, entries[j].cell) << j;
        EXPECT_EQ(u.facing, entries[j].facing) << j;
        EXPECT_EQ(u.param.unitId, entries[j].param.unitId) << j;
        EXPECT_EQ(saved[j].flagBits, entries[j].flagBits) << j;
    }
    EXPECT_EQ(battle->units[0].entryNumber, 1);
    EXPECT_EQ(battle->units[9].entryNumber, 20);
    EXPECT_EQ(saved[3].present, 0);
    EXPECT_EQ(battle->units[3].inUse, 0);
}

TEST(PickRandomIdsTest, AShortListIsTakenWholeAndALongerOneDrawsWithoutRepeats) {
    struct Case {
        u8 n;
        std::vector<u16> ids; // the ten entries, zeros where none
        int returned;
        bool draws;
    };
    const Case cases[] = {
        {0, {4, 0, 6}, 0, false},
        {2, {4, 0, 6}, 2, false},
        {5, {4, 0, 6}, 2, false},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, true},
    };
    for (const Case& c : cases) {
        u8 list[22] = {};
        list[0] = c.n;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            list[2 + 2 * i] = static_cast<u8>(c.ids[i]);
            list[3 + 2 * i] = static_cast<u8>(c.ids[i] >> 8);
        }
        u16 out[10] = {};
        u32 random = 77;
        EXPECT_EQ(PickRandomIds(out, &random, list), c.returned) << int(c.n);
        EXPECT_EQ(random != 77, c.draws) << int(c.n);
        if (!c.draws && c.returned == 2) {
            EXPECT_EQ(out[0], 4);
            EXPECT_EQ(out[1], 6);
        }
        if (c.draws) {
            // The same draws over the same list pick the same ids, each once.
            u32 again = 77;
            std::vector<u16> pool = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            for (int i = 0; i < c.returned; ++i) {
                const u32 k = BattleRandom(&again) % static_cast<u32>(pool.size());
                EXPECT_EQ(out[i], pool[k]) << i;
                pool.erase(pool.begin() + k);
            }
        }
    }
}

TEST_F(UnitPlacementTest, ModeOneAttachesTheUnitRowsEffect) {
    static u32 calls = 0;
    static u8 sequence = 0;
    SetUnitEffectStarter([](u16 id, const Vec4&, u8 seq) -> u32 {
        ++calls;
        sequence = seq;
        return id == 104 ? 55u : 0u;
    });
    UNIT* u = PlaceBattleUnit(battle->units, Param(7, 1), PackedCell{1, 1}, 0, 0, 1, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->effectHandle, 55u);
    EXPECT_EQ(sequence, 4);
    u->effectHandle = 0;
    PlaceBattleUnit(battle->units, Param(5, 2), PackedCell{1, 1}, 0, 1, 1, 0); // row without an effect
    PlaceBattleUnit(battle->units, Param(7, 1), PackedCell{1, 1}, 0, 2, 0, 0); // mode 0
    EXPECT_EQ(calls, 1u);
    SetUnitEffectStarter(nullptr);
}

// The event scene's reset: the wait in milliseconds, the window's neutral mode, and the scene's
// voice stopped only when asked.
TEST(EventSceneResetTest, WaitsStartInMillisecondsAndTheVoiceStopsOnlyWhenAsked) {
    struct Case {
        int frames;
        u32 milliseconds;
    };
    for (const Case c : {Case{30, 500}, Case{0, 0}, Case{60, 1000}, Case{1, 16}, Case{-5, 0}}) {
        EventSceneWork::Timer t;
        t.owner = 3;
        StartWait(t, c.frames);
        EXPECT_EQ(t.milliseconds, c.milliseconds) << c.frames;
        EXPECT_EQ(t.frames, c.frames);
        EXPECT_EQ(t.owner, -1);
    }

    static std::vector<i32> stopped;
    stopped.clear();
    SetEventStreamStopper([](i32 id) {
        stopped.push_back(id);
        return true;
    });
    for (const bool stop : {true, false}) {
        g_eventSceneWork = EventSceneWork{};
        EventSceneWork& w = g_eventSceneWork;
        w.counters[1] = 7;
        w.window.flags[0] = w.window.flags[1] = 1;
        w.window.mode = 2;
        w.values[2] = 9;
        w.stream.currentId = 41;
        ResetEventScene(60, stop);
        EXPECT_EQ(w.counters[1], 0);
        EXPECT_EQ(w.window.flags[0] + w.window.flags[1], 0);
        EXPECT_EQ(w.window.mode, 15);
        EXPECT_EQ(w.timer.milliseconds, 1000u);
        EXPECT_EQ(w.values[2], 0);
        if (stop) {
            EXPECT_EQ(stopped, std::vector<i32>{41});
            EXPECT_EQ(w.stream.currentId, -1);
            EXPECT_EQ(w.stream.state, 5);
            EXPECT_EQ(w.stream.flags & 1, 1);
        } else {
            // The voice plays on.
            EXPECT_EQ(stopped.size(), 1u);
            EXPECT_EQ(w.stream.currentId, 41);
            EXPECT_EQ(w.stream.state, 0);
        }
    }
    SetEventStreamStopper(nullptr);

    EventTargetRecord r;
    r.links[0] = 4;
    r.links[29] = 2;
    r.counters[0] = r.counters[1] = 5;
    ClearEventTargets(r);
    for (const i16 l : r.links)
        EXPECT_EQ(l, -1);
    EXPECT_EQ(r.counters[0] + r.counters[1], 0);
}

} // namespace
