#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/framework/MenuResourceManager.h"
#include "writers/BtxWriter.h"
#include "kivo/graphics/SpriteList.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::DrawList;
using battle_test::GiveStatus;

namespace {

class UnitTest : public battle_test::BattleTest {
protected:
    // The battle's ground shadow image in texture-pack slot 16, as the game data gives it.
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        scope = std::make_unique<kivo::test::DeviceScope>();
        menu = std::make_unique<Kivo::Framework::MenuResourceManager>();
        Kivo::Framework::g_menuResourceManager = menu.get();
        shadowImage = kivo::tools::btxFromRgba("bt_ground_shadow", 8, 8, kivo::tools::Bytes(8 * 8 * 4, 40));
        ASSERT_TRUE(
            LoadTexturePack(menu->SlotAt(GroundShadowTexture), shadowImage.data(), shadowImage.size(), nullptr, -1));
    }
    void TearDown() override {
        Kivo::Framework::g_menuResourceManager = nullptr;
        menu.reset();
        scope.reset();
        g_battleMapMetrics = BattleMapMetrics{};
        SetUnitPopupBarRule(nullptr);
        SetEffectPositionSetter(nullptr);
        BattleTest::TearDown();
    }

    // A unit standing on cell (x, y) of an 8 x 8 map, at `above` over the cell's ground.
    UNIT& Place(u16 x, u16 y, u8 heightSteps, f32 above) {
        battle->mapSize = static_cast<u16>(8 | (8 << 8));
        battle->grid.cells[CellIndex(x, y)].height = heightSteps;
        UNIT& u = battle->units[0];
        u.inUse = 1;
        u.battle = battle.get();
        u.cell = {x, y};
        u.world = {x + 0.5f, heightSteps * MapHeightStep + above, y + 0.5f, 1.0f};
        return u;
    }

    CurrentBattle battle;
    std::unique_ptr<kivo::test::DeviceScope> scope;
    std::unique_ptr<Kivo::Framework::MenuResourceManager> menu;
    kivo::tools::Bytes shadowImage;
};

TEST_F(UnitTest, HeightFollowsTheTerrainKindLessOneForLoweringStatuses) {
    struct Case {
        u8 terrain;
        std::vector<int> statuses;
        std::vector<int> suppressed;
        int expected;
    };
    const Case cases[] = {
        {0, {}, {}, 2},   {1, {}, {}, 2},      {2, {}, {}, 3},   {3, {}, {}, 9},     {3, {0}, {}, 8},
        {2, {2}, {}, 2},  {0, {4}, {}, 1},     {3, {1}, {}, 9},  {3, {0, 4}, {}, 8}, {3, {0, 2, 4}, {}, 8},
        {3, {0}, {0}, 9}, {2, {0, 4}, {0}, 2}, {2, {4}, {4}, 3}, {0, {88}, {}, 2},   {3, {0, 2}, {0}, 8},
    };
    UNIT& u = battle->units[1];
    u.slot = 1;
    for (const Case& c : cases) {
        u.param = UNIT_PARAM{};
        g_thinkingUnitMask = 0;
        u.terrainKind = c.terrain;
        for (int s : c.statuses)
            GiveStatus(u, s);
        // The suppressed statuses are ignored for a simulated unit.
        IgnoreInThinking(c.suppressed);
        if (!c.suppressed.empty()) Simulate(u, *battle);
        EXPECT_EQ(u.GetHeight(), c.expected) << "terrain " << int(c.terrain) << " case " << (&c - cases);
        EXPECT_EQ(u.GetTopHeight(), c.expected);
    }
}

TEST_F(UnitTest, StatusesAndTheAbilityToAct) {
    IgnoreInThinking({0, 1, 2});
    UNIT& u = battle->units[2];
    u.slot = 2;
    u.battle = battle.get();
    EXPECT_FALSE(IsUnitAbleToAct(&u)); // not in use
    u.inUse = 1;
    EXPECT_TRUE(IsUnitAbleToAct(&u));
    EXPECT_FALSE(IsUnitAbleToAct(nullptr));
    for (int s : {0, 1, 2}) {
        u.param = UNIT_PARAM{};
        battle->index = 0;
        GiveStatus(u, s);
        EXPECT_TRUE(u.HasStatus(s));
        EXPECT_FALSE(IsUnitAbleToAct(&u)) << s;
        Simulate(u, *battle);
        EXPECT_FALSE(u.HasStatus(s));
        EXPECT_TRUE(IsUnitAbleToAct(&u)) << s;
    }
    battle->index = 0;
    u.param = UNIT_PARAM{};
    GiveStatus(u, 3);
    EXPECT_TRUE(IsUnitAbleToAct(&u));
    EXPECT_FALSE(u.HasStatus(-1));
    EXPECT_FALSE(u.HasStatus(89));
    EXPECT_EQ(u.IsUnit(), 1);
}

TEST_F(UnitTest, TheFlashFadesInQuartersAndCountsDown) {
    UNIT& u = battle->units[0];
    FlashCountdown f{4, 4};
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        UpdateFlashIntensity(f, u);
        seen.push_back(u.flashIntensity);
    }
    EXPECT_EQ(seen, (std::vector<int>{255, 191, 127, 63, 0}));
    EXPECT_EQ(f.remaining, 0);
    EXPECT_EQ(f.total, 4);

    // A damaged countdown (no total, or more remaining than the total) stays at full strength.
    FlashCountdown broken{3, 0};
    UpdateFlashIntensity(broken, u);
    EXPECT_EQ(u.flashIntensity, 255);
    EXPECT_EQ(broken.remaining, 2);
    FlashCountdown over{9, 4};
    UpdateFlashIntensity(over, u);
    EXPECT_EQ(u.flashIntensity, 255);
}

TEST_F(UnitTest, ShadowAlphaFadesWithTheGapAndTheDisplayAlpha) {
    struct Case {
        f32 strength;
        u8 alpha;
        f32 gap;
        u32 expected;
    };
    const Case cases[] = {
        {1.0f, 255, 0.0f, 192}, {1.0f, 255, 0.5f, 144}, {1.0f, 255, 1.0f, 96}, {2.0f, 255, 0.5f, 255},
        {1.0f, 128, 0.5f, 72},  {0.5f, 255, 0.0f, 96},  {1.0f, 0, 0.0f, 0},    {1.0f, 255, 1.99f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitShadowAlpha(c.strength, c.alpha, 1.0f + c.gap, 1.0f), c.expected)
            << c.strength << " " << int(c.alpha) << " " << c.gap;
}

TEST_F(UnitTest, TheShadowIsDrawnInTheSideColourWithItsAlpha) {
    UNIT& u = Place(2, 3, 2, 0.5f);
    u.team = 1;
    battle->sideColors[1] = 0x00123456;
    DrawList d;
    u.DrawShadow(d.list);
    ASSERT_EQ(d.Colors().size(), 1u);
    EXPECT_EQ(d.Colors()[0], (144u << 24) | 0x123456u);
    EXPECT_GT(d.list.CountCommands(), 1u); // the sprite follows its colour

    // A suppressed side draws an uncoloured shadow.
    battle->suppressedSides = 1u << 1;
    DrawList d2;
    u.DrawShadow(d2.list);
    ASSERT_EQ(d2.Colors().size(), 1u);
    EXPECT_EQ(d2.Colors()[0], 144u << 24);

    // A flying unit's shadow is its own shape cut from the shadow sheet (UnitShadowTest), not the
    // coloured ground shadow: without the sheet it draws nothing.
    u.flags = UnitFlagFlying;
    DrawList d3;
    u.DrawShadow(d3.list);
    EXPECT_EQ(d3.list.CountCommands(), 0u);
}

// The 20 floats {u, v, x, y, z} x 4 of every vertex block the list draws from.
std::vector<std::array<f32, 20>> ShadowStrips(const DrawList& d) {
    std::vector<std::array<f32, 20>> out;
    for (const battle_test::Command& c : d.Commands()) {
        if (c.opcode != 0x09) continue;
        u64 address;
        std::memcpy(&address, c.payload, 8);
        std::array<f32, 20> v;
        std::memcpy(v.data(), reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof v);
        out.push_back(v);
    }
    return out;
}

TEST_F(UnitTest, AShadowQuadLiesFlatAtTheCentreHeightWithTheImageTurned) {
    DrawList d;
    DrawShadowQuad(d.list, Vec4{4.0f, 1.5f, 6.0f, 1.0f}, 0x80000000u, 2.0f);
    const auto strips = ShadowStrips(d);
    ASSERT_EQ(strips.size(), 1u);
    const f32 expected[20] = {0.5f, 0.0f, 3.0f, 1.5f, 5.0f, 1.0f, 0.5f, 5.0f, 1.5f, 5.0f,
                              0.0f, 0.5f, 3.0f, 1.5f, 7.0f, 0.5f, 1.0f, 5.0f, 1.5f, 7.0f};
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(strips[0][i], expected[i]) << i;
    ASSERT_EQ(d.Colors().size(), 1u);
    EXPECT_EQ(d.Colors()[0], 0x80000000u);
    // World-space vertices of format 0x22, drawn as one four-vertex strip.
    i32 format = 0, primitive = 0, count = 0;
    bool matrix = false;
    for (const battle_test::Command& c : d.Commands()) {
        if (c.opcode == 0x16) matrix = true;
        if (c.opcode == 0x2A) std::memcpy(&format, c.payload, 4);
        if (c.opcode == 0x24) {
            std::memcpy(&primitive, c.payload, 4);
            std::memcpy(&count, c.payload + 4, 4);
        }
    }
    EXPECT_TRUE(matrix);
    EXPECT_EQ(format, 0x22);
    EXPECT_EQ(primitive, 4);
    EXPECT_EQ(count, 4);

    // No room for the vertices: nothing is recorded.
    Ov::Graphics::CommandContext small;
    small.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64));
    DrawShadowQuad(small, Vec4{}, 0, 1.0f);
    EXPECT_EQ(small.CountCommands(), 0u);
}

TEST_F(UnitTest, TheShadowScaleAppliesOnlyToScaledAnimations) {
    g_battleMapMetrics.shadowScale = 2.0f;
    struct Case {
        u8 kind;
        u8 scaleFlag;
        f32 width;
    };
    const Case cases[] = {{2, 1, 2.0f}, {5, 1, 2.0f}, {1, 1, 1.0f}, {2, 0, 1.0f}};
    for (const Case& c : cases) {
        UNIT& u = Place(2, 3, 2, 0.5f);
        u.display.animationKind = c.kind;
        u.display.scaleFlag = c.scaleFlag;
        DrawList d;
        u.DrawShadow(d.list);
        const auto strips = ShadowStrips(d);
        ASSERT_EQ(strips.size(), 1u);
        // Vertices 0 and 1 are the near corners, at x - size / 2 and x + size / 2.
        EXPECT_FLOAT_EQ(strips[0][7] - strips[0][2], c.width) << int(c.kind) << " " << int(c.scaleFlag);
        EXPECT_FLOAT_EQ((strips[0][7] + strips[0][2]) / 2, 2.5f); // centred on the unit
    }
}

TEST_F(UnitTest, NoShadowIsDrawnWhenTheRulesForbidIt) {
    struct Case {
        const char* what;
        void (*change)(UNIT&, Battle&);
    };
    const Case cases[] = {
        {"not in use", [](UNIT& u, Battle&) { u.inUse = 0; }},
        {"not drawn", [](UNIT& u, Battle&) { u.flags |= UnitFlagNotDrawn; }},
        {"hidden", [](UNIT& u, Battle&) { u.flags |= UnitFlagHidden; }},
        {"outside the map", [](UNIT& u, Battle&) { u.world.x = 8.5f; }},
        {"left of the map", [](UNIT& u, Battle&) { u.world.x = -0.5f; }},
        {"shadowless terrain",
         [](UNIT&, Battle& b) {
             b.grid.cells[CellIndex(2, 3)].attribute = 9;
             b.shadowlessTerrain[1] = 0x02;
         }},
        {"no shadow strength", [](UNIT&, Battle& b) { b.shadowStrength = 0.0f; }},
        {"two units above the ground", [](UNIT& u, Battle&) { u.world.y += 1.6f; }},
        {"below the ground", [](UNIT& u, Battle&) { u.world.y -= 0.52f; }},
        {"no battle record", [](UNIT& u, Battle&) { u.battle = nullptr; }},
        {"no shadow image", [](UNIT&, Battle&) { Kivo::Framework::g_menuResourceManager->ReleaseAllSlots(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        battle->shadowStrength = 1.0f;
        std::memset(battle->shadowlessTerrain, 0, sizeof battle->shadowlessTerrain);
        for (BattleGridCell& cell : battle->grid.cells)
            cell.attribute = 0;
        UNIT& u = Place(2, 3, 2, 0.5f);
        u.flags = 0;
        c.change(u, *battle);
        DrawList d;
        u.DrawShadow(d.list);
        EXPECT_EQ(d.list.CountCommands(), 0u);
    }
}

TEST_F(UnitTest, DrawUsesPriorityEightSinksBelowTheGroundAndAdvancesTheSelection) {
    UNIT& u = Place(4, 4, 4, -0.633f);
    u.flags = UnitFlagGround;
    battle->grid.cells[CellIndex(4, 4)].attribute = 3;
    u.terrainSink[3] = 2;
    u.tints[0] = 0x40;
    u.display.bits = 2;
    battle->currentUnit = &u;
    battle->selectionLimit = 1;
    battle->selectionCounter = 0;

    u.tints[1] = 0x07;
    u.team = 2;
    Kivo::Graphics::SpriteList& sprites = Kivo::Graphics::g_spriteList;
    sprites.count = 0;
    sprites.closed = 0; // the scene draw is collecting its sprites
    DrawList d;
    u.Draw(d.list, nullptr);
    sprites.closed = 1;
    ASSERT_EQ(sprites.count, 2u);
    EXPECT_EQ(sprites.entries[0].flags, 0xD5);
    EXPECT_EQ(sprites.entries[0].paletteSlot, Kivo::Graphics::SpriteEntry::NoPaletteSlot);
    EXPECT_EQ(sprites.entries[0].color, 0xFF404040u);
    EXPECT_EQ(sprites.entries[0].code, 2);
    EXPECT_EQ(sprites.entries[1].flags, 0xD9);
    EXPECT_EQ(sprites.entries[1].color, 0xFF070707u);
    sprites.count = 0;
    EXPECT_EQ(u.drawPriority, 8);
    EXPECT_NEAR(u.sinkOffset, 2 * 0.25f + 0.633f, 1e-4f);
    const auto commands = d.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].opcode, 0x22);
    f32 priority;
    std::memcpy(&priority, commands[0].payload, 4);
    EXPECT_EQ(priority, 8.0f);
    EXPECT_EQ(battle->selectionCounter, 1);
    EXPECT_EQ(u.display.bits, 2);
    // Without its graphic the body draws nothing: no flat pieces drawn upright at the cell
    // corners, and no untextured marker over the pointed-at unit.
    EXPECT_TRUE(d.Quads().empty());

    DrawList again;
    u.Draw(again.list, nullptr);
    EXPECT_EQ(battle->selectionCounter, 0); // past its limit, back to 0
    EXPECT_EQ(sprites.count, 0u) << "no tint sprites while the list is closed";

    // Above the ground, or without the ground flag, there is no sink.
    u.world.y = 4 * MapHeightStep + 1.0f;
    DrawList above;
    u.Draw(above.list, nullptr);
    EXPECT_EQ(u.sinkOffset, 0.0f);
    u.world.y = 0.0f;
    u.flags = 0;
    DrawList flagless;
    u.Draw(flagless.list, nullptr);
    EXPECT_EQ(u.sinkOffset, 0.0f);

    u.inUse = 0;
    DrawList none;
    u.Draw(none.list, nullptr);
    EXPECT_EQ(none.list.CountCommands(), 0u);
}

struct EffectMove {
    u32 handle = 0;
    f32 x = 0, y = 0, z = 0;
    int calls = 0;
};
EffectMove g_move;
void MoveEffect(u32 handle, f32 x, f32 y, f32 z) {
    g_move = {handle, x, y, z, g_move.calls + 1};
}

TEST_F(UnitTest, UpdateWrapsTheFrameCounterRunsTheFlashAndMovesTheEffect) {
    UNIT& u = Place(1, 1, 0, 0.0f);
    u.frameCounter = 98;
    u.flash = {2, 2};
    u.param.derived[0] = 321;
    u.effectHandle = 0x20000001;
    g_move = {};
    SetEffectPositionSetter(MoveEffect);
    u.Update(0);
    EXPECT_EQ(u.frameCounter, 99);
    EXPECT_EQ(u.flashIntensity, 255);
    EXPECT_EQ(u.popupBarValue, 321);
    EXPECT_EQ(g_move.calls, 1);
    EXPECT_EQ(g_move.handle, 0x20000001u);
    EXPECT_FLOAT_EQ(g_move.x, 1.5f);
    EXPECT_FLOAT_EQ(g_move.z, 1.5f);
    u.Update(0);
    EXPECT_EQ(u.frameCounter, 0);
    EXPECT_EQ(u.flashIntensity, 127);

    SetUnitPopupBarRule([](const UNIT_PARAM& p) { return static_cast<i32>(p.derived[0]) * 2; });
    u.effectHandle = 0;
    u.Update(0);
    EXPECT_EQ(u.popupBarValue, 642);
    EXPECT_EQ(u.flashIntensity, 0);
    EXPECT_EQ(g_move.calls, 2);
}

TEST_F(UnitTest, TheStateHandlerMovesTheDisplayAnchor) {
    UNIT& u = Place(1, 2, 0, 0.0f);
    u.nudgeOffset = {0.25f, 0, 0, 1};
    static const UnitStateHandler lift{nullptr, nullptr, [](UNIT*, Vec4* a) { a->y += 3.0f; }};
    u.Update(0);
    EXPECT_FLOAT_EQ(u.display.anchor.x, 1.75f);
    EXPECT_FLOAT_EQ(u.display.anchor.y, 0.0f);
    u.handler = &lift;
    u.Update(0);
    EXPECT_FLOAT_EQ(u.display.anchor.y, 3.0f);
}

struct HandlerLog {
    std::vector<std::string> calls;
};
HandlerLog g_log;

TEST_F(UnitTest, AttachingControlLeavesTheOldStateAndEntersTheSidesHandler) {
    static const UnitStateHandler player{
        [](UNIT*, PackedCell c) { g_log.calls.push_back("enter player " + std::to_string(c.x)); },
        [](UNIT*) { g_log.calls.push_back("leave player"); }, nullptr};
    static const UnitStateHandler other{
        [](UNIT* u, PackedCell) { g_log.calls.push_back("enter other work " + std::to_string(u->handlerWork[5])); },
        [](UNIT*) { g_log.calls.push_back("leave other"); }, nullptr};
    battle->handlers[0] = &player;
    battle->handlers[1] = &other;
    UNIT& u = Place(0, 0, 0, 0.0f);
    g_log = {};

    AttachUnitControl(&u, {6, 1});
    u.handlerWork[5] = 9;
    u.team = 2;
    AttachUnitControl(&u, {0, 0});
    u.flags = UnitFlagControlLocked;
    AttachUnitControl(&u, {0, 0});
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"enter player 6", "leave player", "enter other work 0"}));
    EXPECT_EQ(u.handler, &other);
}

// An object that counts its calls; the first update appends a second object to the list.
class CountingObject : public OBJECT {
public:
    void Update(int argument) override {
        updates += argument;
        if (append && list) {
            list->Add(append);
            append = nullptr;
        }
    }
    void DrawShadow(Ov::Graphics::CommandContext&) override { ++shadows; }
    void Draw(Ov::Graphics::CommandContext&, const Vec4* offset) override {
        lastOffset = offset ? *offset : Vec4{};
        ++draws;
    }
    int updates = 0;
    int shadows = 0;
    int draws = 0;
    Vec4 lastOffset;
    ObjectList* list = nullptr;
    OBJECT* append = nullptr;
};

TEST_F(UnitTest, ObjectLoopsSkipMissingAndUnusedEntriesAndSeeObjectsAddedOnTheWay) {
    ObjectList list;
    CountingObject a, b, unused, late;
    a.inUse = b.inUse = late.inUse = 1;
    a.list = &list;
    a.append = &late;
    list.Add(&a);
    list.Add(nullptr);
    list.Add(&unused);
    list.Add(&b);
    UpdateAllObjects(list, 3);
    EXPECT_EQ(a.updates, 3);
    EXPECT_EQ(b.updates, 3);
    EXPECT_EQ(unused.updates, 0);
    EXPECT_EQ(late.updates, 3);
    EXPECT_EQ(list.count, 5u);

    DrawList d;
    DrawAllObjectShadows(list, d.list);
    EXPECT_EQ(a.shadows + b.shadows + late.shadows, 3);
    EXPECT_EQ(unused.shadows, 0);

    DrawObjectThrough(d.list, ObjectDrawHandle{&b, {1.0f, 2.0f, 3.0f, 0.0f}});
    EXPECT_EQ(b.draws, 1);
    EXPECT_FLOAT_EQ(b.lastOffset.y, 2.0f);
    DrawObjectThrough(d.list, ObjectDrawHandle{});
}

TEST_F(UnitTest, UnitIndicesAreCollectedInUnitOrderSkippingNegativeOnes) {
    for (int i = 0; i < BattleUnitCount; ++i)
        battle->units[i].index = -1;
    battle->units[0].index = 4;
    battle->units[3].index = 0;
    battle->units[17].index = 127;
    battle->units[29].index = 2;
    u16 out[BattleUnitCount] = {};
    ASSERT_EQ(CollectUnitIndices(battle->units, out), 4);
    EXPECT_EQ(std::vector<u16>(out, out + 4), (std::vector<u16>{4, 0, 127, 2}));
}

TEST_F(UnitTest, RowIdRunsPackTheirEndAndStart) {
    kivo::tools::SubTableWriter w(8);
    const u32 ids[] = {5, 7, 7, 7, 9, 7, 0x10007};
    for (u32 r = 0; r < 7; ++r)
        w.setU32(r, 0, ids[r]);
    const kivo::tools::Bytes bytes = w.build();
    const DataTable t = DataTable::At(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(FindRowIdRun(t, 7), (4u << 16) | 1u);
    EXPECT_EQ(FindRowIdRun(t, 9), (5u << 16) | 4u);
    EXPECT_EQ(FindRowIdRun(t, 5), 0u); // the run at row 0 reads as absent
    EXPECT_EQ(FindRowIdRun(t, 3), 0u);
    EXPECT_EQ(FindRowIdRun(DataTable{}, 7), 0u);

    kivo::tools::SubTableWriter empty(8);
    empty.setU32(0, 0, 7);
    empty.setCount(0);
    const kivo::tools::Bytes e = empty.build();
    EXPECT_EQ(FindRowIdRun(DataTable::At(e.data(), e.size(), 0), 7), 0u);

    // A run that reaches the last row ends at the row count.
    kivo::tools::SubTableWriter tail(4);
    tail.setU32(0, 0, 1);
    tail.setU32(1, 0, 2);
    tail.setU32(2, 0, 2);
    const kivo::tools::Bytes tb = tail.build();
    EXPECT_EQ(FindRowIdRun(DataTable::At(tb.data(), tb.size(), 0), 2), (3u << 16) | 1u);
}

} // namespace
