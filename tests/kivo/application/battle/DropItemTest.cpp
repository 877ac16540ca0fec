#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/DropItems.h"
#include "kivo/application/battle/DropPlacement.h"
#include "ov/collision/CollisionKesto.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class DropItemTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = static_cast<u16>(12 | 10 << 8);
    }
    CurrentBattle battle;
};

TEST_F(DropItemTest, ADropTakesTheOldItemOffAndNeverReplacesAChestOrACard) {
    Battle& b = *battle;
    const PackedCell cell{4, 5};
    ASSERT_EQ(DropItems::Drop(b, cell, 9, 1), 0);
    EXPECT_EQ(b.dropItems[0].hidden, 1) << "a dropped item starts hidden";
    EXPECT_EQ(b.dropItems[0].display.alpha, 0);
    b.dropItems[1].inUse = 1; // slot 1 taken elsewhere
    // The old item goes first; the new one takes the first free slot, here the old one's.
    ASSERT_EQ(DropItems::Drop(b, cell, 10, 2), 0);
    EXPECT_EQ(b.dropItems[0].itemId, 10);
    EXPECT_EQ(b.dropItems[0].serial, 2);
    // A chest or a card on the cell refuses the drop.
    for (u8 kind : {DropKind::Treasure, DropKind::Card}) {
        b.dropItems[0].displayKind = kind;
        EXPECT_EQ(DropItems::Drop(b, cell, 11, 0), -1) << int(kind);
        EXPECT_EQ(b.dropItems[0].itemId, 10);
    }
    EXPECT_TRUE(DropItems::RemoveAt(b, cell));
    EXPECT_EQ(b.dropItems[0].inUse, 0);
    EXPECT_FALSE(DropItems::RemoveAt(b, cell));
}

TEST_F(DropItemTest, EachKindGetsOnePickBoxAndLosesItWhenTakenOrReplaced) {
    Ov::Collision::Kesto::CollisionKesto collision(ks::memory::GetAreaPool(25));
    Battle& b = *battle;
    auto box = [](const DROP_ITEM& d) { return static_cast<Ov::Collision::Kesto::CollisionBodyKesto*>(d.body.get()); };
    // (kind, body mode's height and lift, extra lift)
    struct Case {
        u8 kind;
        u32 mode;
        f32 extra;
    };
    const Case cases[] = {{DropKind::Treasure, 0, 0.0f}, {DropKind::Item, 1, 0.3f}, {DropKind::Card, 0, 0.3f}};
    for (const Case& c : cases) {
        DROP_ITEM& d = b.dropItems[5];
        const PackedCell cell{3, 4};
        if (c.kind == DropKind::Card)
            d.SetupCard(b, cell, 2, true, false);
        else
            d.Setup(b, cell, c.kind, 0, 7, true);
        ASSERT_NE(box(d), nullptr) << int(c.kind);
        EXPECT_TRUE(d.body->IsInWorld());
        EXPECT_EQ(box(d)->group, 64u);
        f32 x = 0, y = 0, z = 0;
        d.body->GetPosition(x, y, z);
        EXPECT_NEAR(y, d.world.y + d.shape[2 * c.mode] * 0.5f + d.shape[2 * c.mode + 1] + c.extra, 1e-4f) << int(c.kind);
        // Set up again on a slot that has one: still the one box.
        Ov::Collision::KiCollisionBody* first = d.body.get();
        d.Setup(b, cell, DropKind::Treasure, 0, 7, true);
        EXPECT_EQ(d.body.get(), first);
        EXPECT_EQ(collision.GetBodies().size(), 1u);
        // A reset slot takes its box out of the world.
        d.Reset();
        EXPECT_EQ(d.body, nullptr);
        EXPECT_TRUE(collision.GetBodies().empty()) << int(c.kind);
    }
    // Taken off the map: the box goes with it.
    ASSERT_EQ(DropItems::Drop(b, PackedCell{6, 2}, 9, 1), 0);
    ASSERT_NE(b.dropItems[0].body, nullptr);
    EXPECT_TRUE(DropItems::RemoveAt(b, PackedCell{6, 2}));
    EXPECT_TRUE(collision.GetBodies().empty());
}

TEST_F(DropItemTest, FloatingItemShadowsPulseWithTheSpinByTheirTableRow) {
    GameDataWriter w;
    auto& t = w.table(83, 24);
    t.ensureRows(2);
    // Cards: alpha 0.5 + 0.25 sin(2x), squared then absolute; size 1 + 0.5 cos(x).
    t.setF32(0, 0, 0.5f);
    t.setF32(0, 4, 0.25f);
    t.setF32(0, 8, 1.0f);
    t.setF32(0, 12, 0.5f);
    t.setU8(0, 16, 2);
    t.setU8(0, 18, 1);
    t.setU8(0, 19, 1);
    t.setU8(0, 20, 1);
    t.setU8(0, 21, 1);
    // Items: alpha 0.4 + 0.4 sin(x), size fixed at 0.8 (rate 0).
    t.setF32(1, 0, 0.4f);
    t.setF32(1, 4, 0.4f);
    t.setF32(1, 8, 0.8f);
    t.setF32(1, 12, 0.3f);
    t.setU8(1, 16, 1);
    LoadGameData(w);
    const f32 halfPi = 1.5707964f;
    struct Case {
        u8 kind;
        f32 angle;
        u8 alpha;
        u32 shadowAlpha;
        f32 size;
    };
    const Case cases[] = {
        {DropKind::Card, 0.0f, 255, 127, 1.5f},          // sin 0 = 0 squares to 0
        {DropKind::Card, halfPi / 2, 255, 191, 1.0f + 0.5f * 0.70710677f}, // sin(pi/2) = 1
        {DropKind::Card, -halfPi / 2, 200, 150, 1.0f + 0.5f * 0.70710677f}, // -1 made absolute
        {DropKind::Item, halfPi, 255, 204, 0.8f},         // 0.4 + 0.4; a size rate of 0 holds the size
        {DropKind::Item, -halfPi, 255, 0, 0.8f},          // alpha 0 casts none
    };
    for (const Case& c : cases) {
        const ItemShadow s = GetItemShadow(c.kind, c.angle, c.alpha);
        // Truncated: a rounding of the sine may take one off.
        EXPECT_NEAR(static_cast<f64>(s.alpha), c.shadowAlpha, 1.0) << int(c.kind) << " at " << c.angle;
        EXPECT_NEAR(s.size, c.size, 1e-4f) << int(c.kind) << " at " << c.angle;
    }
}

TEST_F(DropItemTest, WithEveryItemSlotInUseTheFirstOfTheOldestIsReused) {
    Battle& b = *battle;
    const u16 serials[] = {7, 3, 3, 9};
    for (u32 i = 0; i < 30; ++i) {
        b.dropItems[i].inUse = 1;
        b.dropItems[i].serial = i < 4 ? serials[i] : static_cast<u16>(20 + i);
        b.dropItems[i].SetGridPosition(PackedCell{static_cast<u16>(i % 12), static_cast<u16>(i / 12)});
    }
    b.dropItemCounter = 0xFFFE;
    EXPECT_EQ(DropItems::Drop(b, PackedCell{11, 9}, 5, 0), 1);
    EXPECT_EQ(b.dropItems[1].serial, 0xFFFF);
    EXPECT_EQ(DropItems::Drop(b, PackedCell{10, 9}, 5, 0), 2);
    EXPECT_EQ(b.dropItems[2].serial, 1) << "serial 0 is never given after the wrap";
}

TEST_F(DropItemTest, CardsOfTheirGroupsAreTakenOrMarked) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU8(2, 192, 1); // class 2 may take group 0 (card 0), class 3 group 1 (card 1)
    classes.setU8(3, 193, 1);
    LoadGameData(w);
    Battle& b = *battle;
    const u16 types[] = {0, 1, 13, 5};
    for (u32 i = 0; i < 4; ++i) {
        DROP_ITEM& d = b.dropItems[30 + i];
        d.inUse = 1;
        d.displayKind = DropKind::Card;
        d.itemId = types[i];
        d.SetGridPosition(PackedCell{static_cast<u16>(i), 0});
    }
    struct Case {
        u8 classId;
        std::set<u16> takeable;
    } cases[] = {{1, {3}}, {2, {0, 3}}, {3, {1, 3}}};
    for (const Case& c : cases) {
        u16 cells[2 * 60];
        const u32 n = DropItems::FindTakeableCards(b, cells, c.classId);
        std::set<u16> xs;
        for (u32 i = 0; i < n; ++i)
            xs.insert(cells[2 * i]);
        EXPECT_EQ(xs, c.takeable) << int(c.classId);
        const CellBitMap marked = DropItems::MarkUntakeableCards(b, c.classId);
        for (u16 x = 0; x < 4; ++x)
            EXPECT_EQ(TestCellBit(marked, PackedCell{x, 0}), c.takeable.count(x) == 0)
                << int(c.classId) << " card at " << x;
    }
}

TEST_F(DropItemTest, TheAreasAroundTheItemsInUseAreMarked) {
    Battle& b = *battle;
    const PackedCell at[3] = {{0, 0}, {5, 5}, {9, 9}};
    for (u32 i = 0; i < 3; ++i) {
        b.dropItems[i].inUse = i < 2 ? 1 : 0;
        b.dropItems[i].SetGridPosition(at[i]);
    }
    CellBitMap map;
    DropItems::MarkCells(b, map, 2);
    CellBitMap expected;
    MarkAreaCells(expected, at[0], 2, b.mapSize);
    MarkAreaCells(expected, at[1], 2, b.mapSize);
    EXPECT_EQ(std::memcmp(map.bytes, expected.bytes, sizeof map.bytes), 0);
    EXPECT_TRUE(TestCellBit(map, PackedCell{5, 6}));
    EXPECT_FALSE(TestCellBit(map, at[2])) << "an item not in use marks nothing";
}

TEST_F(DropItemTest, TakingACardFillsTheRingAndCountsAllButCardThirteen) {
    UNIT& u = battle->units[0];
    u.Reset(battle.get());
    DROP_ITEM card;
    card.displayKind = DropKind::Card;
    card.itemId = 13;
    EXPECT_EQ(ApplyCardToUnit(card, u, nullptr), 13);
    EXPECT_EQ(u.cardCount, 0);
    card.itemId = 15;
    u32 random = 1;
    for (int i = 0; i < 40; ++i) {
        const u16 t = ApplyCardToUnit(card, u, &random);
        EXPECT_LT(t, 15);
    }
    EXPECT_EQ(u.cardCount, 40);
    u.cardCount = 255;
    card.itemId = 2;
    ApplyCardToUnit(card, u, nullptr);
    EXPECT_EQ(u.cardCount, 255) << "held when full";
    EXPECT_EQ(NewestCard(u.param.ring), 2) << "the card went into the ring";
}

TEST_F(DropItemTest, CardTypesAreDrawnByTheirWeights) {
    auto roll = [&](std::initializer_list<std::pair<u32, i32>> weights, u32 seed) {
        GameDataWriter w;
        auto& c = w.table(54, 4);
        c.ensureRows(240);
        for (auto [k, v] : weights)
            c.setI32(217 + k, 0, v);
        LoadGameData(w);
        u32 state = seed;
        return RollCardType(&state);
    };
    EXPECT_EQ(roll({}, 5), 0) << "all weights 0";
    // w0 = 0, w1 = 10: 0 only for a draw of 0 mod 11.
    for (u32 seed = 0; seed < 40; ++seed) {
        u32 s = seed;
        const u32 r = BattleRandom(&s) % 11;
        EXPECT_EQ(roll({{1, 10}}, seed), r == 0 ? 0 : 1) << seed;
    }
}

TEST_F(DropItemTest, AVanishingItemFadesOutAndLeavesTheMap) {
    DROP_ITEM& d = battle->dropItems[3];
    d.inUse = 1;
    d.vanishing = 1;
    d.display.alpha = 40;
    const u8 expected[] = {24, 8, 0};
    for (u8 a : expected) {
        d.Update(0);
        EXPECT_EQ(d.display.alpha, a);
        EXPECT_EQ(d.inUse, 1);
    }
    d.Update(0);
    EXPECT_EQ(d.inUse, 0);
    // A frozen item neither fades nor spins.
    d.inUse = 1;
    d.vanishing = 0;
    d.hidden = 1;
    d.frozen = 1;
    d.display.alpha = 100;
    d.angle = 0.5f;
    d.Update(0);
    EXPECT_EQ(d.display.alpha, 100);
    EXPECT_EQ(d.angle, 0.5f);
}

TEST_F(DropItemTest, SavedRecordsComeBackAndACellOffTheMapIsLeftOut) {
    DROP_ITEM& d = battle->dropItems[5];
    d.inUse = 1;
    d.displayKind = DropKind::Treasure;
    d.itemId = 0x0123;
    d.content = 4;
    d.serial = 77;
    d.SetGridPosition(PackedCell{11, 9});
    u8 record[DropRecordSize];
    WriteDropRecord(d, record);
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(record[7], 0x23);
    DROP_ITEM& back = battle->dropItems[6];
    u32 random = 3;
    ASSERT_TRUE(ReadDropRecord(back, record, battle->mapSize, &random));
    EXPECT_EQ(back.inUse, 1);
    EXPECT_EQ(back.displayKind, DropKind::Treasure);
    EXPECT_EQ(back.itemId, 0x0123);
    EXPECT_EQ(back.serial, 77);
    EXPECT_EQ(back.cell.x, 11);
    EXPECT_EQ(back.cell.y, 9);
    // A free record leaves a free slot; a cell past the map is refused.
    record[4] = 0;
    EXPECT_TRUE(ReadDropRecord(back, record, battle->mapSize, &random));
    EXPECT_EQ(back.inUse, 0);
    record[4] = 1;
    record[0] = 12;
    EXPECT_FALSE(ReadDropRecord(back, record, battle->mapSize, &random));
    EXPECT_EQ(back.inUse, 0);
}

} // namespace

namespace {

class MapObjectBehaviourTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& rows = w.table(40, 32);
        rows.ensureRows(3);
        rows.setU8(2, 1, 10); // row 2: 10 hit points, flags from bytes 5 and 7, name 4321
        rows.setU8(2, 5, 1);
        rows.setU8(2, 7, 1);
        rows.setU16(2, 8, 4321);
        auto& c = w.table(54, 4);
        c.ensureRows(310);
        c.setI32(301, 0, 6);
        c.setI32(302, 0, 0x12345);
        LoadGameData(w);
    }
};

TEST_F(MapObjectBehaviourTest, HitsDestroyAtTheirLastPointAndAZeroHitStillShows) {
    MAP_OBJECT o;
    o.Setup(PackedCell{2, 3}, 1, MAP_OBJECT::KindOrdinary, 2, 0);
    EXPECT_EQ(o.hitPoints, 10);
    EXPECT_EQ(o.flags, 0x5);
    EXPECT_EQ(o.GetNameTextId(), 4321);
    EXPECT_FALSE(o.Damage(9, false));
    EXPECT_EQ(o.hitPoints, 1) << "one point less leaves 1";
    EXPECT_FALSE(o.Damage(0, true));
    EXPECT_EQ(o.bounceActive, 0) << "a zero hit makes no bounce";
    EXPECT_TRUE(o.Damage(1, true));
    EXPECT_EQ(o.hitPoints, 0);
    EXPECT_EQ(o.fadeOut, 1);
    EXPECT_EQ(o.bounceActive, 1);

    MAP_OBJECT special;
    special.Setup(PackedCell{0, 0}, 0, MAP_OBJECT::KindSpecial, 1, 4);
    EXPECT_EQ(special.hitPoints, 6);
    EXPECT_EQ(special.flags, 7);
    EXPECT_EQ(special.extraValue, 0x2345);
    EXPECT_EQ(special.GetNameTextId(), 3668);
}

TEST_F(MapObjectBehaviourTest, AUnitsStandInTakesTheUnitsAnimationInItsOwnColours) {
    battle_test::CurrentBattle battle;
    static const u8 set[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    UNIT& unit = battle.Field(4, 1);
    unit.display.SetData(set, sizeof set);
    MAP_OBJECT stand;
    stand.Setup(PackedCell{2, 2}, 3, MAP_OBJECT::KindSpecial, 0, 4);
    EXPECT_EQ(stand.display.data, set);
    EXPECT_EQ(stand.display.dataSize, sizeof set);
    EXPECT_EQ(stand.display.colors[0], 0xB4804020u);
    EXPECT_EQ(stand.display.colors[1], 0xB4804020u);
    EXPECT_EQ(stand.ownerUnit, 4);
    stand.Update(0);
    EXPECT_EQ(stand.display.colors[0], 0xB4804020u) << "the cell's light does not tint it";
    MAP_OBJECT lost;
    lost.Setup(PackedCell{2, 2}, 0, MAP_OBJECT::KindSpecial, 0, 30);
    EXPECT_EQ(lost.display.data, nullptr) << "no unit past the 30 slots";
}

TEST_F(MapObjectBehaviourTest, ADestroyedObjectFadesOverSixtyFrames) {
    MAP_OBJECT o;
    o.Setup(PackedCell{2, 3}, 0, MAP_OBJECT::KindOrdinary, 2, 0);
    EXPECT_TRUE(o.Damage(10, false));
    std::vector<u8> alphas;
    while (o.inUse != 0 && alphas.size() < 100) {
        o.Update(0);
        if (o.inUse != 0) alphas.push_back(o.display.alpha);
    }
    ASSERT_EQ(alphas.size(), 59u);
    EXPECT_EQ(alphas.front(), 250);
    EXPECT_EQ(alphas.back(), 4);
}

TEST_F(MapObjectBehaviourTest, SavedRecordsComeBackAndBadOnesAreRefused) {
    MAP_OBJECT o;
    o.Setup(PackedCell{5, 7}, 2, MAP_OBJECT::KindSpecial, 0, 12);
    o.hitPoints = 3;
    o.graphicId = 0x1FF;
    u8 record[MapObjectRecordSize];
    WriteMapObjectRecord(o, record);
    EXPECT_EQ(record[0] | record[1] << 8, 5 + 32 * 7);
    const u16 mapSize = static_cast<u16>(12 | 10 << 8);
    MAP_OBJECT back;
    ASSERT_TRUE(ReadMapObjectRecord(back, record, mapSize));
    EXPECT_EQ(back.inUse, 1);
    EXPECT_EQ(back.cell.x, 5);
    EXPECT_EQ(back.cell.y, 7);
    EXPECT_EQ(back.facing, 2);
    EXPECT_EQ(back.hitPoints, 3);
    EXPECT_EQ(back.ownerUnit, 12);
    EXPECT_EQ(back.graphicId, 0xFF) << "the graphic id keeps one byte";
    u8 bad[MapObjectRecordSize];
    std::copy(record, record + MapObjectRecordSize, bad);
    bad[13] = 30;
    EXPECT_FALSE(ReadMapObjectRecord(back, bad, mapSize));
    EXPECT_EQ(back.inUse, 0);
    std::copy(record, record + MapObjectRecordSize, bad);
    bad[0] = 12; // x 12 on a 12-wide map
    bad[1] = 0;
    EXPECT_FALSE(ReadMapObjectRecord(back, bad, mapSize));
    bad[4] = 0;
    EXPECT_TRUE(ReadMapObjectRecord(back, bad, mapSize)) << "a free record";
    EXPECT_EQ(back.inUse, 0);
}

} // namespace

namespace {

using kivo::tools::SpriteAnimWriter;

TEST_F(DropItemTest, AChestIdlesAndOpensWithTheSetsOfItsTerrain) {
    // The chest's animation entry: one motion per facing in each of sets 2-5.
    SpriteAnimWriter anim;
    anim.addCell(kivo::tools::SpriteAnimCell{0, {{-8, -16, 16, 16, 0, 0}}});
    for (u32 set = 2; set <= 5; ++set)
        for (u32 facing = 0; facing < 4; ++facing)
            anim.setMotion(set, facing, kivo::tools::SpriteAnimMotion{60, false, {kivo::tools::spriteCommand(0, 0)}});
    GameDataWriter w;
    std::vector<kivo::tools::Bytes> entries(22, kivo::tools::Bytes(16, 0));
    entries[21] = anim.build();
    w.setBlock(2, kivo::tools::offsetBlock(entries));
    auto& terrain = w.table(28, 32);
    terrain.ensureRows(3);
    terrain.setU8(2, 15, 1); // terrain 2 sinks
    LoadGameData(w);
    Battle& b = *battle;
    b.grid.At(6, 2).attribute = 2;
    const struct {
        PackedCell cell;
        u8 idle, open;
        f32 height;
    } cases[] = {{{5, 2}, 2, 4, 0.0f}, {{6, 2}, 3, 5, 8.0f}};
    for (const auto& c : cases) {
        DROP_ITEM& d = b.dropItems[0];
        d.Reset();
        d.display.direction = 3;
        d.Setup(b, c.cell, DropKind::Treasure, 0, 0, true);
        EXPECT_EQ(d.inUse, 1);
        EXPECT_EQ(d.display.alpha, 255);
        EXPECT_EQ(d.display.set, c.idle) << c.cell.x;
        EXPECT_FLOAT_EQ(d.displayHeight, c.height);
        d.SetChestOpen();
        EXPECT_EQ(d.display.set, c.open) << c.cell.x;
        d.SetChestIdle();
        EXPECT_EQ(d.display.set, c.idle) << c.cell.x;
    }
    // Only a chest has motions: an item keeps its set.
    DROP_ITEM& item = b.dropItems[1];
    item.Setup(b, PackedCell{1, 1}, DropKind::Item, 3, 40, false);
    const u8 set = item.display.set;
    item.SetChestOpen();
    EXPECT_EQ(item.display.set, set);
    EXPECT_EQ(item.hidden, 1);
    EXPECT_EQ(item.display.alpha, 0);
    EXPECT_EQ(item.itemId, 40);
}

TEST_F(DropItemTest, ARewoundLiveBattleSetsItsItemsUpAgainWhileTheOtherRecordsStayBare) {
    Ov::Collision::Kesto::CollisionKesto collision(ks::memory::GetAreaPool(25));
    Battle& b = *battle;
    b.index = 0;
    b.dropItems[2].Setup(b, PackedCell{3, 4}, DropKind::Treasure, 0, 0, true);
    b.dropItems[2].lootOwner = 5;
    b.dropItems[31].SetupCard(b, PackedCell{7, 1}, 4, true, false);
    const auto snapshot = std::make_unique<BattleSnapshot>();
    CaptureBattleSnapshot(b, *snapshot, nullptr);
    // (record, full load, boxes back in the world)
    const struct {
        int index;
        bool full;
        size_t boxes;
    } cases[] = {{0, true, 2}, {0, false, 0}, {1, true, 0}};
    for (const auto& c : cases) {
        for (DROP_ITEM& d : b.dropItems)
            d.Reset();
        ASSERT_TRUE(collision.GetBodies().empty());
        b.index = c.index;
        LoadBattleSnapshot(b, *snapshot, nullptr, c.full);
        const DROP_ITEM& chest = b.dropItems[2];
        const DROP_ITEM& card = b.dropItems[31];
        EXPECT_EQ(chest.inUse, 1) << c.index << c.full;
        EXPECT_EQ(chest.displayKind, DropKind::Treasure);
        EXPECT_EQ(chest.lootOwner, 5) << "the loot stays the chest's";
        EXPECT_EQ(card.inUse, 1);
        EXPECT_EQ(card.itemId, 4) << "the card keeps its type";
        EXPECT_EQ(chest.cell, (PackedCell{3, 4}));
        EXPECT_EQ(collision.GetBodies().size(), c.boxes) << c.index << c.full;
        EXPECT_EQ(chest.body != nullptr, c.boxes != 0);
    }
    for (DROP_ITEM& d : b.dropItems)
        d.Reset();
    b.index = 0;
}

} // namespace
