// The event actor table's look-ups: by actor id in slot order, battle units by their unit's id,
// and the binding of the current battle's units; actors' walks, path search and turns.
#include "kivo/application/event/EventActorTable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ActorLooks.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "../texture/TextureTestSupport.h"
#include "writers/ActorMotionWriter.h"
#include "writers/ActorPlacementWriter.h"
#include "writers/EventDataPackWriter.h"
#include "writers/PictureWriter.h"
#include "writers/SpriteAnimWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/MapFileWriter.h"

using namespace Kivo::Application;

namespace {

class EventActorTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots' animation holders come from area EVENT.
        kivo_test::EnsureMemoryAreas();
        saved = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        table.InitSlots();
    }
    void TearDown() override {
        table.Shutdown();
        g_battleManager.battles = saved;
        g_battleManager.current = savedCurrent;
    }
    UNIT& Listed(int i, u16 unitId) {
        UNIT& u = battle->units[i];
        u.inUse = 1;
        u.param.unitId = unitId;
        battle->objects.Add(&u);
        return u;
    }

    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    Battle* saved = nullptr;
    int savedCurrent = 0;
    EventActorTable table;
};

TEST_F(EventActorTableTest, FindByIdTakesTheFirstSlotInOrder) {
    table.slots[3].actorId = 12;
    table.slots[3].kind = EventActorObject;
    table.slots[5].actorId = 12;
    table.slots[5].kind = EventActorUnit;
    EXPECT_EQ(table.FindById(12), &table.slots[3]);
    table.slots[3].flags &= ~EventActorFlags::Active; // inactive slots are still found
    EXPECT_EQ(table.FindById(12), &table.slots[3]);
    EXPECT_EQ(table.FindById(13), nullptr);
    EXPECT_EQ(table.FindById(-1), &table.slots[0]); // the first unnamed slot
}

TEST_F(EventActorTableTest, BattleUnitsAreNamedByTheirUnit) {
    UNIT& arlen = Listed(0, 101);
    Listed(1, 102);
    battle->units[2].inUse = 1; // not in the object list: no actor
    battle->units[2].param.unitId = 103;
    table.slots[0].actorId = 7; // an event object holds slot 0
    table.slots[0].handle = 200;
    table.slots[0].kind = EventActorObject;

    EXPECT_EQ(table.RegisterBattleUnits(*battle), 2);
    EXPECT_EQ(table.RegisterBattleUnits(*battle), 0); // once each
    EventActorSlot* s = table.FindById(101);
    ASSERT_EQ(s, &table.slots[1]);
    EXPECT_EQ(s->kind, EventActorBattleUnit);
    EXPECT_NE(s->flags & EventActorFlags::Active, 0);
    EXPECT_EQ(table.ObjectOf(*s), &arlen);
    EXPECT_EQ(table.FindById(102), &table.slots[2]);
    EXPECT_EQ(table.FindById(103), nullptr);
    // A battle-unit slot answers to its unit's id, never to the actor id it carries.
    table.slots[1].actorId = 55;
    EXPECT_EQ(table.FindById(55), nullptr);
    EXPECT_EQ(table.ObjectOf(table.slots[0]), nullptr); // a handle past the list
}

TEST_F(EventActorTableTest, EachSceneBindsTheBattleUnitsAfreshAndDeactivationKeepsThem) {
    UNIT& arlen = Listed(0, 101);
    UNIT& mira = Listed(1, 102);
    table.BeginScene(false);
    ASSERT_EQ(table.FindById(101), &table.slots[0]);
    table.DeactivateAll(true);
    EXPECT_EQ(table.slots[0].flags & EventActorFlags::Active, 0);
    EXPECT_EQ(table.slots[0].kind, EventActorBattleUnit); // kind, handle and id are kept
    EXPECT_EQ(table.FindById(102), &table.slots[1]);
    EXPECT_EQ(arlen.inUse, 1);
    table.BeginScene(false); // the next scene: active again, in the same slots
    EXPECT_NE(table.slots[0].flags & EventActorFlags::Active, 0);
    EXPECT_EQ(table.FindById(102), &table.slots[1]);
    table.DeactivateAll(false); // every actor leaves the map
    EXPECT_EQ(mira.inUse, 0);
}

// A 12 x 12 map with the hero (unit 1) bound as actor 0 at (5, 5), facing +x.
class ActorWalkTest : public EventActorTableTest {
protected:
    void SetUp() override {
        EventActorTableTest::SetUp();
        battle->mapSize = 12 | (12 << 8);
        battle->grid.size = battle->mapSize;
        hero = &Listed(0, 1);
        ASSERT_EQ(table.RegisterBattleUnits(*battle), 1);
        Place(5, 5, 0);
    }
    void TearDown() override {
        g_battleDataManager.Release();
        EventActorTableTest::TearDown();
    }
    void Place(int x, int y, u8 facing) {
        table.PlaceAtCell(0, static_cast<f32>(x), static_cast<f32>(y));
        hero->SetDirection(facing);
    }
    void Height(int x, int y, u8 h) { battle->grid.cells[CellIndex(x, y)].height = h; }
    std::vector<std::pair<int, int>> Waypoints() const {
        std::vector<std::pair<int, int>> w;
        for (int i = 0; i < table.slots[0].waypointCount; ++i)
            w.emplace_back(table.slots[0].waypoints[i].x, table.slots[0].waypoints[i].y);
        return w;
    }
    UNIT* hero = nullptr;
};

using Cells = std::vector<std::pair<int, int>>;

TEST_F(ActorWalkTest, WalksAlongAnAxisTakeEveryCellWhateverTheTerrain) {
    Height(4, 5, 9); // a wall in the way is walked through
    table.WalkAlongX(0, -3, 9, false);
    EXPECT_EQ(Waypoints(), (Cells{{4, 5}, {3, 5}, {2, 5}}));
    const EventActorSlot& s = table.slots[0];
    EXPECT_EQ(s.walkState, WalkPathPrepared);
    EXPECT_EQ(s.finalFacing, 2);
    EXPECT_FLOAT_EQ(s.speed, 0.075f); // speed 9 takes the table's last entry
    table.AddSkipCell(0, 5, 7);
    table.AddSkipCell(0, 5, 8);
    table.AddSkipCell(0, 5, 6); // a third one is ignored
    table.slots[0].waypointCount = 0;
    table.WalkAlongY(0, 3, 0, false);
    EXPECT_EQ(Waypoints(), (Cells{{5, 6}}));
    table.slots[0].waypointCount = 0;
    table.WalkAlongX(0, 0, 0, false);
    EXPECT_TRUE(Waypoints().empty());
}

TEST_F(ActorWalkTest, SearchedWalksClimbJumpGapsAndClearThemselvesWhenGoingNowhere) {
    table.WalkTo(0, 5, 5, 0, false);
    EXPECT_TRUE(Waypoints().empty());
    EXPECT_EQ(table.slots[0].walkState, WalkIdle);

    // Terrain 3 is a gap for the walker's column 1.
    kivo::tools::GameDataWriter w;
    w.table(BATTLE_DATA_MANAGER::CatalogueWords[30], 16).setU8(3, 1, 0x80);
    const kivo::tools::Bytes bytes = w.build();
    kivo_test::EnsureMemoryAreas();
    ASSERT_TRUE(g_battleDataManager.Load(bytes.data(), bytes.size()));
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            Height(x, y, 4);
    Height(6, 5, 3);
    battle->grid.cells[CellIndex(6, 5)].attribute = 3;
    table.WalkTo(0, 7, 5, 0, false);
    EXPECT_EQ(Waypoints(), (Cells{{7, 5}})); // over the gap in one step
    EXPECT_EQ(table.slots[0].walkState, WalkPathPrepared);

    // Steps down by up to 3 and up by up to 2.
    struct Case {
        u8 from, to;
        bool passable;
    } cases[] = {{5, 2, true}, {6, 2, false}, {2, 4, true}, {2, 5, false}, {3, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Height(2, 2, c.from);
        Height(3, 2, c.to);
        int x = 0, y = 0;
        EXPECT_EQ(table.CanStep(2, 2, c.from, 1, 0, &x, &y), c.passable);
    }
    int x = 0, y = 0;
    EXPECT_FALSE(table.CanStep(46, 2, 2, 1, 0, &x, &y)); // past the search grid
}

// A cell the map background marks closed (no kind) lies at level 0, so a walk on raised ground
// goes round it; without a loaded background nothing is closed.
TEST_F(ActorWalkTest, AWalkGoesRoundACellTheMapMarksClosed) {
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            Height(x, y, 4);
    kivo::tools::MapFileSpec spec;
    spec.width = 12;
    spec.depth = 12;
    spec.height = 4;
    spec.cells.resize(12 * 12);
    spec.cells[6 + 12 * 5].kind = -1;
    spec.kinds.resize(1);
    kivo::tools::Bytes block = kivo::tools::mapBlock(spec);
    Kivo::Platform::BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    Kivo::Platform::BgResourceProxy* const saved = Kivo::Platform::CurrentMap;

    Kivo::Platform::CurrentMap = &map;
    EXPECT_EQ(table.CellLevel(6, 5, nullptr), 0);
    EXPECT_EQ(table.CellLevel(6, 4, nullptr), 4);
    table.WalkTo(0, 7, 5, 0, false);
    const Cells around = Waypoints();
    EXPECT_EQ(around.size(), 4u);
    EXPECT_EQ(std::count(around.begin(), around.end(), std::make_pair(6, 5)), 0);
    EXPECT_EQ(around.back(), std::make_pair(7, 5));

    table.slots[0].waypointCount = table.slots[0].walkTargetCount = 0;
    map.loaded = false; // an unloaded background closes nothing
    table.WalkTo(0, 7, 5, 0, false);
    EXPECT_EQ(Waypoints(), (Cells{{6, 5}, {7, 5}}));
    Kivo::Platform::CurrentMap = saved;
}

// Only a flying walk of an event unit with an actor id of 1-511 changes the unit's class.
TEST_F(ActorWalkTest, AFlyingWalkPutsAnEventUnitIntoTheFlyingClass) {
    EventActorSlot& s = table.slots[0];
    s.kind = EventActorUnit;
    struct Case {
        i16 actorId;
        bool flying;
        u8 classId;
    } cases[] = {{3, true, 1}, {3, false, 4}, {0, true, 4}, {512, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actorId << (c.flying ? " flying" : ""));
        s.actorId = c.actorId;
        hero->param.classId = 4;
        if (c.flying) {
            table.WalkToMarked(0, 7, 5, 0, true);
        } else {
            table.WalkTo(0, 7, 5, 0, true);
        }
        EXPECT_EQ(hero->param.classId, c.classId);
    }
    s.kind = EventActorBattleUnit;
}

TEST_F(ActorWalkTest, TimedMovesAndCellPolls) {
    table.MoveToCellTimed(0, 0, false, 8.0f, 5.0f);
    const EventActorSlot& s = table.slots[0];
    const f32 distance = s.targetPosition.x - hero->world.x;
    EXPECT_EQ(s.walkState, WalkLinePrepared);
    EXPECT_FLOAT_EQ(s.speed, distance); // 0 frames: the whole way each frame
    table.MoveToCellTimed(0, 10, false, 8.0f, 5.0f);
    EXPECT_FLOAT_EQ(s.speed, distance / 10.0f * 0.5f);

    EXPECT_FALSE(table.PollWalkCell(0, 8, 5, false)); // on its way
    EXPECT_TRUE(table.PollWalkCell(0, 8, 5, true));
    EXPECT_TRUE(table.PollWalkCell(0, 5, 5, false) && !table.PollWalkCell(0, 5, 5, true));
    EXPECT_TRUE(table.PollWalkCell(77, 1, 1, false)); // no such actor
    table.slots[5].handle = 40;
    table.slots[5].kind = EventActorObject;
    EXPECT_TRUE(table.PollWalkCell(40, 1, 1, false)); // event objects never walk
}

TEST_F(ActorWalkTest, QuarterTurnsAreMadeAtOnceAndHalfTurnsInTwoSteps) {
    table.TurnToCell(0, 10, 5, 9); // towards +y: a quarter turn
    EXPECT_EQ(hero->facing, 1);
    EXPECT_EQ(table.slots[0].flags & EventActorFlags::Turning, 0);

    table.TurnAround(0, 10, false); // 1 -> 3 through 0
    EXPECT_EQ(hero->facing, 0);
    for (int i = 0; i < 10; ++i)
        table.UpdateAll();
    EXPECT_EQ(hero->facing, 0);
    table.UpdateAll();
    EXPECT_EQ(hero->facing, 3);
    EXPECT_EQ(table.slots[0].flags & EventActorFlags::Turning, 0);

    table.TurnAround(0, 0, false); // no delay: at once
    EXPECT_EQ(hero->facing, 1);
}

TEST_F(EventActorTableTest, AlphaFadesStepOncePerUpdateAndZeroFramesSetAtOnce) {
    UNIT& arlen = Listed(0, 101);
    ASSERT_EQ(table.RegisterBattleUnits(*battle), 1);
    EventActorSlot& s = *table.FindById(101);
    arlen.display.alpha = 0;
    table.FadeAlpha(s.handle, 200, 4);
    EXPECT_NE(s.flags & EventActorFlags::AlphaFade, 0);
    EXPECT_EQ(arlen.display.alpha, 0) << "nothing moves before the next update";
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        table.UpdateAll();
        seen.push_back(arlen.display.alpha);
    }
    EXPECT_EQ(seen, (std::vector<int>{50, 100, 150, 200, 200}));
    EXPECT_EQ(s.flags & EventActorFlags::AlphaFade, 0) << "done once the count is reached";

    // Down over 3 frames: truncated, not rounded.
    table.FadeAlpha(s.handle, 0, 3);
    table.UpdateAll();
    EXPECT_EQ(arlen.display.alpha, 133);

    table.FadeAlpha(s.handle, 90, 0);
    EXPECT_EQ(arlen.display.alpha, 90);
    EXPECT_EQ(s.flags & EventActorFlags::AlphaFade, 0);

    // Event objects keep their own looks.
    s.kind = EventActorObject;
    table.FadeAlpha(s.handle, 10, 0);
    EXPECT_EQ(arlen.display.alpha, 90);
}

} // namespace

namespace {

// The scene's own objects over a stage whose placement table the writer made: three rows, the
// second an event unit.
class EventActorSceneTest : public EventActorTableTest {
protected:
    void SetUp() override {
        EventActorTableTest::SetUp();
        rows = kivo::tools::actorPlacementTable(
            {{20, 7, 0, 0, 0, 1, 3, 2, 0}, {21, -1, 0, 4, 0, 6, 8, 1, 0}, {22, 3, 0, 0, 0, 9, 9, 0, 0}});
        saved = g_eventDataManager.stageMainBlock;
        g_eventDataManager.stageMainBlock = {rows.data(), static_cast<u32>(rows.size())};
    }
    void TearDown() override {
        g_eventDataManager.stageMainBlock = saved;
        EventActorTableTest::TearDown();
    }
    kivo::tools::Bytes rows;
    EventBlock saved;
};

TEST_F(EventActorSceneTest, SetupBindsObjectsThenUnitsAndAcquiringFillsThemInSlotOrder) {
    table.Setup(true);
    ASSERT_NE(table.eventObjects, nullptr);
    ASSERT_NE(table.eventUnits, nullptr);
    EXPECT_EQ(battle->objects.count, 48u);
    EXPECT_EQ(table.slots[0].kind, EventActorObject);
    EXPECT_EQ(table.slots[31].objectIndex, 31);
    EXPECT_EQ(table.slots[32].kind, EventActorUnit);
    EXPECT_EQ(table.eventUnits[0].entryNumber, 30);
    EXPECT_EQ(table.slots[48].handle, -1);
    EXPECT_EQ(table.FindById(-1), &table.slots[0]);

    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(table.Acquire(false), table.slots[i].handle);
        EXPECT_EQ(table.Acquire(true), table.slots[32 + i].handle);
    }
    EXPECT_EQ(battle->objects.entries[table.slots[3].handle]->inUse, 1);
    for (int i = 8; i < 16; ++i)
        table.Acquire(true);
    EXPECT_EQ(table.Acquire(true), -1) << "a 17th event unit";
    for (int i = 8; i < 32; ++i)
        table.Acquire(false);
    EXPECT_EQ(table.Acquire(false), -1) << "a 33rd event object";

    // A later scene on the same battle binds the same objects without listing them again.
    table.Setup(false);
    EXPECT_EQ(battle->objects.count, 48u);
    EXPECT_EQ(table.slots[32].kind, EventActorUnit);
    table.Shutdown();
    EXPECT_EQ(table.eventUnits, nullptr);
    EXPECT_EQ(table.slots[0].handle, -1);
}

TEST_F(EventActorSceneTest, PlacementRowsAreClampedAndSpawnAnObjectOrAUnit) {
    table.Setup(true);
    const int object = table.SpawnFromPlacement(-4); // row 0
    ASSERT_GE(object, 0);
    EventActorSlot* s = table.FindByHandle(object);
    EXPECT_EQ(s, &table.slots[0]);
    EXPECT_EQ(s->actorId, 20);
    EXPECT_EQ(s->portrait, 7);
    EXPECT_EQ(s->placementIndex, 0);
    const OBJECT* o = table.ObjectOf(*s);
    EXPECT_EQ(o->cell.x, 1);
    EXPECT_EQ(o->cell.y, 3);
    EXPECT_EQ(o->facing, 2);

    const int last = table.SpawnFromPlacement(99); // the last row
    EXPECT_EQ(table.FindByHandle(last)->actorId, 22);
    const int unit = table.SpawnFromPlacement(1);
    EXPECT_EQ(table.FindByHandle(unit), &table.slots[32]);
    EXPECT_NE(table.FindByHandle(unit)->flags & EventActorFlags::NoPortrait, 0);
    EXPECT_EQ(table.FindPlaced(1), unit);
    EXPECT_EQ(table.FindPlaced(-1), -1);

    // Spawning all at once happens once, and not in a scene that began.
    table.DeactivateAll(false);
    table.SpawnAllFromPlacement();
    table.SpawnAllFromPlacement();
    int active = 0;
    for (const EventActorSlot& slot : table.slots)
        active += slot.IsActive() ? 1 : 0;
    EXPECT_EQ(active, 3);
    table.placementApplied = 1;
    table.DeactivateAll(false);
    EXPECT_EQ(table.placementApplied, 0);

    // Without a placement table nothing spawns.
    g_eventDataManager.stageMainBlock = {};
    EXPECT_EQ(table.SpawnFromPlacement(0), -1);
}

TEST_F(EventActorSceneTest, AFullObjectListLeavesTheRestUnbound) {
    std::vector<std::unique_ptr<MAP_OBJECT>> fillers;
    while (battle->objects.count < ObjectList::Capacity - 10) {
        fillers.push_back(std::make_unique<MAP_OBJECT>());
        battle->objects.Add(fillers.back().get());
    }
    table.Setup(true);
    int bound = 0;
    for (const EventActorSlot& s : table.slots)
        bound += s.handle >= 0 ? 1 : 0;
    EXPECT_EQ(bound, 10);
    EXPECT_EQ(table.slots[10].handle, -1);
    EXPECT_EQ(table.Acquire(true), -1) << "no event unit found room";
}

TEST_F(EventActorSceneTest, BattleUnitsAreFoundByEntryCodeAndSideAndRecordedAsDeployed) {
    UNIT& a = Listed(0, 101);
    UNIT& b = Listed(1, 102);
    a.param.side = 1;
    b.param.side = 2;
    a.slot = 0;
    b.slot = 1;
    table.BeginScene(false);
    EXPECT_EQ(g_gameProgress.deploymentList[0][1], 0);
    EXPECT_EQ(g_gameProgress.deploymentList[1][1], 1);
    EXPECT_NE(g_gameProgress.deploymentList[2][1] & 0x80, 0) << "the rest stays free";
    EXPECT_EQ(table.FindBattleUnitByEntryCode(3), -1) << "no entry records";

    a.world = {2.0f, 0.0f, 4.0f, 1.0f};
    Vec4 out{};
    EXPECT_EQ(table.SideCentroid(2, &out, 5.0f), 0.0f);
    EXPECT_EQ(table.SideCentroid(3, &out, 5.0f), 5.0f) << "nobody of side 3";

    // Showing and hiding: the shown flag and the unit's hidden bit.
    table.SetShown(a.listIndex, false);
    EXPECT_NE(a.flags & UnitFlagHidden, 0u);
    EXPECT_EQ(table.FindById(101)->flags & EventActorFlags::Shown, 0);
    table.SetShown(a.listIndex, true);
    EXPECT_EQ(a.flags & UnitFlagHidden, 0u);
    table.SetAllUnitSoundsOn(false);
    EXPECT_NE(b.actionFlags & 0x10, 0);
    table.Release(a.listIndex);
    EXPECT_EQ(a.inUse, 1) << "a released battle unit stays on the map";
}

TEST_F(EventActorSceneTest, BrightnessFadesStepAndTheSkipFinishesWhatRuns) {
    table.Setup(true);
    const int object = table.SpawnFromPlacement(0);
    EventObject& o = table.eventObjects[0];
    table.FadeBrightness(object, 228, 4);
    table.UpdateAll();
    EXPECT_EQ(o.brightness[0], 153);
    EXPECT_EQ(o.brightness[1], 153) << "both bytes of an event object";
    EventActorSlot& s = *table.FindByHandle(object);
    table.FinishAll(s);
    EXPECT_EQ(o.brightness[0], 228);
    EXPECT_EQ(s.flags & EventActorFlags::BrightnessFade, 0);
    table.FadeBrightness(object, 40, 0);
    EXPECT_EQ(o.brightness[0], 40);
}

} // namespace

namespace {

// The looks of stage block kinds 4 and 5 as the writer makes them: a one-cell animation over a
// 2 x 2 indexed picture.
kivo::tools::Bytes Looks() {
    kivo::tools::SpriteAnimWriter a;
    a.setDivisor(1);
    kivo::tools::SpriteAnimCell cell;
    cell.parts.push_back({-1, -2, 2, 2, 0, 0});
    a.addCell(std::move(cell));
    for (u32 m = 0; m < 4; ++m) {
        kivo::tools::SpriteAnimMotion motion;
        motion.length = 8;
        motion.commands.push_back({});
        a.setMotion(0, m, std::move(motion));
    }
    kivo::tools::PictureImage image;
    image.width = image.height = 2;
    image.pixels = {0, 1, 1, 0};
    kivo::tools::ImageRecordSpec spec;
    spec.image = image;
    spec.palettes.push_back({0u, 0xFF2040A0u});
    return kivo::tools::actorLooksBlock(
        a.build(), kivo::tools::picturePack(kivo::tools::kPackKindPicture, {kivo::tools::imageRecord(spec)}));
}

TEST(ActorLooksTest, DamagedBlocksAreRefusedWithTheirFault) {
    const kivo::tools::Bytes good = Looks();
    struct Case {
        const char* what;
        u32 at;
        u32 value;
        const char* fault;
    } cases[] = {
        {"no header", 0, 0x31414C41u ^ 1u, "no looks header"},
        {"animation past the end", 8, 0x7FFFFFFFu, "the animation lies outside the block"},
        {"animation inside the header", 4, 4, "the animation lies outside the block"},
        {"picture past the end", 12, static_cast<u32>(good.size()), "the picture lies outside the block"},
        {"no picture", 16, 0, "the picture lies outside the block"},
    };
    kivo::tools::Bytes copy = good;
    ActorLooks looks;
    std::string fault;
    ASSERT_TRUE(ReadActorLooks(copy.data(), static_cast<u32>(copy.size()), looks, &fault)) << fault;
    EXPECT_EQ(looks.animation, copy.data() + kivo::tools::kActorLooksHeaderSize);
    for (const Case& c : cases) {
        copy = good;
        kivo::tools::putU32(copy, c.at, c.value);
        EXPECT_FALSE(ReadActorLooks(copy.data(), static_cast<u32>(copy.size()), looks, &fault)) << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
        EXPECT_EQ(looks.animation, nullptr) << c.what;
    }
    EXPECT_FALSE(ReadActorLooks(copy.data(), 19, looks, &fault));
}

TEST_F(EventActorSceneTest, LooksBindTheHolderAndAUnitWithoutItsAppearanceLeaves) {
    kivo::tools::Bytes looks = Looks();
    kivo::tools::Bytes damaged = looks;
    kivo::tools::putU32(damaged, 12, 0xFFFFFF00u);
    kivo::tools::Bytes stage = kivo::tools::taggedEventDataPack({{kivo::tools::stageBlockTag(4, 1), looks},
                                                                 {kivo::tools::stageBlockTag(4, 2), damaged},
                                                                 {kivo::tools::stageBlockTag(5, 1), looks}});
    g_eventDataManager.stageData = stage.data();
    kivo::test::DeviceScope device; // the holders make their textures on it
    table.Setup(true);
    const int object = table.Acquire(false);
    table.SetMotionSet(object, 1, true);
    const EventActorSlot& os = *table.FindByHandle(object);
    ASSERT_NE(os.holder, nullptr);
    EXPECT_NE(os.holder->texture, nullptr);
    EXPECT_EQ(os.holder->GetWidth(), 2u);
    EXPECT_EQ(os.cursor.playing, 1);

    // A damaged block spawns the actor without its motion set.
    const int plain = table.Acquire(false);
    table.SetMotionSet(plain, 2, true);
    EXPECT_EQ(table.FindByHandle(plain)->holder->texture, nullptr);
    EXPECT_EQ(table.FindByHandle(plain)->motionData, nullptr);

    const int unit = table.Acquire(true);
    table.SetAppearance(unit, 1, 3, 0, 2);
    const UNIT& u = table.eventUnits[0];
    EXPECT_EQ(u.attachedHolder, table.FindByHandle(unit)->holder);
    EXPECT_EQ(u.appearanceId, 1);
    EXPECT_EQ(u.facing, 2);
    EXPECT_EQ(u.inUse, 1);
    const int missing = table.Acquire(true);
    table.SetAppearance(missing, 7, 0, 0, 0);
    EXPECT_EQ(table.eventUnits[1].inUse, 0) << "no appearance 7: the unit leaves the map";
    g_eventDataManager.stageData = nullptr;
}

} // namespace
