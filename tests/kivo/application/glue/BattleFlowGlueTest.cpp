#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/application/draw/DrawTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/battleflow/BattleSelection.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/draw/SpriteMirror.h"
#include "ov/graphics/CommandContext.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;
using draw_test::ReadRecords;
using draw_test::Record;

namespace {

using Cells = std::vector<std::pair<u16, u16>>;

UnitMovePath PathOf(const Cells& cells) {
    UnitMovePath path;
    for (const auto& [x, y] : cells)
        EXPECT_TRUE(path.Append(PackedCell{x, y}));
    return path;
}

Cells CellsOf(const UnitMovePath& path) {
    Cells out;
    for (u32 i = 0; i < path.count; ++i)
        out.emplace_back(path.cells[i].x, path.cells[i].y);
    return out;
}

TEST(SelectionConfirm, PathIsCutAtTheChosenCellAndLoopsAreRemoved) {
    const struct Case {
        const char* name;
        Cells path;
        std::pair<u16, u16> end;
        Cells expected;
        bool found;
    } cases[] = {
        {"straight walk past the end", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {3, 1}, {{1, 1}, {2, 1}, {3, 1}}, true},
        {"loop before the end", {{1, 1}, {2, 1}, {2, 2}, {2, 1}, {3, 1}}, {3, 1}, {{1, 1}, {2, 1}, {3, 1}}, true},
        {"walk back over the start", {{1, 1}, {2, 1}, {1, 1}, {1, 2}}, {1, 2}, {{1, 1}, {1, 2}}, true},
        {"end reached inside a later loop",
         {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 1}, {2, 0}},
         {3, 1},
         {{1, 1}, {2, 1}, {3, 1}},
         true},
        {"end is the start", {{5, 5}, {5, 6}}, {5, 5}, {{5, 5}}, true},
        {"end not on the path", {{1, 1}, {2, 1}, {1, 1}, {1, 0}}, {9, 9}, {{1, 1}, {1, 0}}, false},
        {"empty path", {}, {1, 1}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitMovePath path = PathOf(c.path);
        EXPECT_EQ(ShortenMovePath(path, PackedCell{c.end.first, c.end.second}), c.found);
        EXPECT_EQ(CellsOf(path), c.expected);
    }
}

TEST(SelectionConfirm, FullPathRefusesMoreCellsAndAnOverlongCountIsHeldToTheCapacity) {
    UnitMovePath path;
    for (u32 i = 0; i < UnitMovePath::Capacity; ++i)
        ASSERT_TRUE(path.Append(PackedCell{static_cast<u16>(i), 0}));
    EXPECT_FALSE(path.Append(PackedCell{999, 0}));
    path.count = 1000; // a corrupt count reads no further than the cells
    EXPECT_FALSE(ShortenMovePath(path, PackedCell{999, 0}));
    EXPECT_EQ(path.count, UnitMovePath::Capacity);
}

class RecordingMapView : public BattleUnitMapView {
public:
    void RefreshUnit(UNIT* unit) override { log.emplace_back("refresh", unit); }
    void ForceRefreshUnit(UNIT* unit) override { log.emplace_back("force", unit); }
    std::vector<std::pair<std::string, UNIT*>> log;
};

class SelectionConfirmTest : public ::testing::Test {
protected:
    void SetUp() override {
        move.unit = &unit;
        move.startCell = PackedCell{1, 1};
        move.currentCell = PackedCell{1, 1};
        move.path = PathOf({{1, 1}, {2, 1}, {2, 2}, {2, 1}, {3, 1}, {4, 1}});
        selection.active = 1;
        selection.move = &move;
        selection.chosenCell = PackedCell{3, 1};
        selection.followUp = {[](void* data) { ++*static_cast<int*>(data); }, &jobRuns};
    }
    void TearDown() override {
        g_battleUnitMapView = nullptr;
        g_battleMapDrawState = BattleMapDrawState{};
    }

    UNIT unit;
    UnitMoveRecord move;
    BattleSelection selection;
    RecordingMapView view;
    int jobRuns = 0;
};

TEST_F(SelectionConfirmTest, StoresTheChosenCellShortensThePathAndRunsTheJobOnce) {
    ASSERT_TRUE(ConfirmSelection(selection, 0, &view));
    EXPECT_EQ(selection.active, 0);
    EXPECT_EQ(move.currentCell, (PackedCell{3, 1}));
    EXPECT_EQ(move.startCell, (PackedCell{3, 1}));
    EXPECT_EQ(CellsOf(move.path), (Cells{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(move.moved, 1);
    EXPECT_EQ(move.movedSteps, 2);
    EXPECT_EQ(jobRuns, 1);
    EXPECT_FALSE(selection.followUp.Pending());

    // The selection is over: a second confirm changes nothing and runs no job.
    selection.chosenCell = PackedCell{4, 1};
    EXPECT_FALSE(ConfirmSelection(selection, 0, &view));
    EXPECT_EQ(move.currentCell, (PackedCell{3, 1}));
    EXPECT_EQ(jobRuns, 1);
    EXPECT_EQ(view.log.size(), 1u);
}

TEST_F(SelectionConfirmTest, RefreshIsForcedByTheDisplayModesThatShowAreas) {
    const struct {
        u8 displayMode;
        const char* refresh;
    } cases[] = {{0, "refresh"}, {1, "refresh"}, {2, "force"}, {3, "refresh"}, {4, "force"}, {5, "force"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "display mode " << int(c.displayMode));
        selection.active = 1;
        view.log.clear();
        // The form without arguments reads the battle map's display mode and the installed view.
        g_battleMapDrawState.displayMode = c.displayMode;
        g_battleUnitMapView = &view;
        ASSERT_TRUE(ConfirmSelection(selection));
        ASSERT_EQ(view.log.size(), 1u);
        EXPECT_EQ(view.log[0].first, c.refresh);
        EXPECT_EQ(view.log[0].second, &unit);
    }
}

TEST_F(SelectionConfirmTest, WithoutAMoveRecordNothingChangesAndAJobMaySetTheNextOne) {
    selection.move = nullptr;
    EXPECT_FALSE(ConfirmSelection(selection, 2, &view));
    EXPECT_EQ(selection.active, 1);
    EXPECT_EQ(jobRuns, 0);
    EXPECT_TRUE(view.log.empty());

    // A follow-up job that starts the next selection keeps its new hook; no map view is fine.
    struct Chain {
        BattleSelection* selection;
        int runs = 0;
    } chain{&selection};
    selection.move = &move;
    selection.followUp = {[](void* data) {
                              auto* c = static_cast<Chain*>(data);
                              ++c->runs;
                              c->selection->active = 1;
                              c->selection->followUp = {[](void*) {}, nullptr};
                          },
                          &chain};
    ASSERT_TRUE(ConfirmSelection(selection, 2, nullptr));
    EXPECT_EQ(chain.runs, 1);
    EXPECT_EQ(selection.active, 1);
    EXPECT_TRUE(selection.followUp.Pending());
}

// Frame table with the size word at byte 5, divisor 1 and one part at (0, 0) of 8 x 6.
std::vector<u8> MirrorSpriteData(u32 sizeWord) {
    std::vector<u8> d(32 + 6 + 12, 0);
    d[4] = 1;
    d[5] = static_cast<u8>(sizeWord);
    d[6] = static_cast<u8>(sizeWord >> 8);
    d[7] = static_cast<u8>(sizeWord >> 16);
    auto put32 = [&](u32 at, u32 v) { std::memcpy(&d[at], &v, 4); };
    auto put16 = [&](u32 at, u16 v) { std::memcpy(&d[at], &v, 2); };
    put32(8, 16);
    put32(20, 32);
    d[33] = 1;
    put16(42, 8);
    put16(44, 6);
    return d;
}

class RecordingOwner : public SpriteOwner {
public:
    void OnSpriteMessage(u32 message, u32 value) override {
        messages.emplace_back(message, value);
        flagsWhenTold.push_back(sprite != nullptr ? sprite->flags : 0);
    }
    std::vector<std::pair<u32, u32>> messages;
    std::vector<u32> flagsWhenTold;
    const Sprite* sprite = nullptr;
};

TEST(SpriteMirror, RectangleTakesTheTwelveBitSizesAndFlipsTheMirroredAxis) {
    const struct Case {
        const char* name;
        u32 flagsBefore;
        bool mirror;
        u32 sizeWord;
        SpriteRect rect;
        u32 flagsAfter;
    } cases[] = {
        {"plain", Sprite::Visible, false, 8 | (6 << 12), {10, 20, 18, 26}, Sprite::Visible},
        {"mirrored", Sprite::Visible, true, 8 | (6 << 12), {2, 20, 10, 26}, Sprite::Visible | Sprite::MirrorX},
        {"mirror cleared", Sprite::Visible | Sprite::MirrorX, false, 8 | (6 << 12), {10, 20, 18, 26}, Sprite::Visible},
        {"vertical mirror kept",
         Sprite::MirrorY,
         true,
         8 | (6 << 12),
         {2, 14, 10, 20},
         Sprite::MirrorY | Sprite::MirrorX},
        {"largest sizes", 0, false, 0xFFFFFF, {10, 20, 10 + 4095, 20 + 4095}, 0},
        {"width and height apart", 0, true, 0x123 | (0xABC << 12), {10 - 0x123, 20, 10, 20 + 0xABC}, Sprite::MirrorX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> data = MirrorSpriteData(c.sizeWord);
        RecordingOwner owner;
        Sprite s{data.data(), static_cast<u32>(data.size()), c.flagsBefore, 0, 10.0f, 20.0f};
        s.owner = &owner;
        owner.sprite = &s;
        ASSERT_TRUE(SetSpriteMirror(s, c.mirror));
        EXPECT_EQ(s.flags, c.flagsAfter);
        EXPECT_FLOAT_EQ(s.displayRect.x0, c.rect.x0);
        EXPECT_FLOAT_EQ(s.displayRect.y0, c.rect.y0);
        EXPECT_FLOAT_EQ(s.displayRect.x1, c.rect.x1);
        EXPECT_FLOAT_EQ(s.displayRect.y1, c.rect.y1);
        // The owner hears first, while the sprite still shows its old mirror.
        ASSERT_EQ(owner.messages.size(), 1u);
        EXPECT_EQ(owner.messages[0], (std::pair<u32, u32>{SpriteMirrorMessage, c.mirror ? 1u : 0u}));
        EXPECT_EQ(owner.flagsWhenTold[0], c.flagsBefore);
    }
}

TEST(SpriteMirror, ShortFrameDataKeepsTheRectangleAndAnOwnerlessSpriteStillMirrors) {
    const std::vector<u8> data = MirrorSpriteData(8 | (6 << 12));
    RecordingOwner owner;
    const SpriteRect before{1, 2, 3, 4};
    for (u32 size : {0u, 7u}) {
        SCOPED_TRACE(size);
        Sprite s{size == 0 ? nullptr : data.data(), size, Sprite::Visible, 0, 10.0f, 20.0f};
        s.owner = &owner;
        s.displayRect = before;
        EXPECT_FALSE(SetSpriteMirror(s, true));
        EXPECT_EQ(s.flags, Sprite::Visible | Sprite::MirrorX);
        EXPECT_FLOAT_EQ(s.displayRect.x0, 1.0f);
        EXPECT_FLOAT_EQ(s.displayRect.y1, 4.0f);
    }
    EXPECT_EQ(owner.messages.size(), 2u);

    Sprite s{data.data(), 8, 0, 0, 0.0f, 0.0f}; // eight bytes hold the size word
    EXPECT_TRUE(SetSpriteMirror(s, true));
    EXPECT_FLOAT_EQ(s.displayRect.x0, -8.0f);
    EXPECT_FLOAT_EQ(s.displayRect.x1, 0.0f);
}

// Command buffers come from the memory areas, as in the program.
class AreaEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
};
[[maybe_unused]] ::testing::Environment* const g_areas = ::testing::AddGlobalTestEnvironment(new AreaEnvironment);

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    }
    std::vector<Record> Records() const { return ReadRecords(context.GetFirst()); }
    Ov::Graphics::CommandContext context;
};

using SpriteMirrorDrawTest = ContextTest;

TEST_F(SpriteMirrorDrawTest, RectangleCoversWhatTheFrameDrawDraws) {
    // The part spans the whole 8 x 6 frame, so the rectangle and the drawn quad agree.
    const std::vector<u8> data = MirrorSpriteData(8 | (6 << 12));
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        context.Clear();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
        Sprite s{data.data(), static_cast<u32>(data.size()), Sprite::Visible, 0, 10.0f, 20.0f};
        ASSERT_TRUE(SetSpriteMirror(s, mirror));
        ASSERT_EQ(DrawSpriteFrame(s, context, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f), 1u);
        const u8* vertices = nullptr;
        for (const Record& r : Records())
            if (r.opcode == 0x09) vertices = r.At<const u8*>(0);
        ASSERT_NE(vertices, nullptr);
        SpriteVertex pair[2];
        std::memcpy(pair, vertices, sizeof(pair));
        EXPECT_FLOAT_EQ(std::min(pair[0].x, pair[1].x), s.displayRect.x0);
        EXPECT_FLOAT_EQ(std::max(pair[0].x, pair[1].x), s.displayRect.x1);
        EXPECT_FLOAT_EQ(pair[0].y, s.displayRect.y0);
        EXPECT_FLOAT_EQ(pair[1].y, s.displayRect.y1);
    }
}

std::vector<std::string>* g_drawLog = nullptr;

class LoggedObject : public OBJECT {
public:
    void Draw(Ov::Graphics::CommandContext&, const Vec4*) override { g_drawLog->push_back("object"); }
};

class RecordingParts : public BattleMapDrawOps {
public:
    void SetDrawMode(int mode) override { out->push_back("mode " + std::to_string(mode)); }
    void DrawMap() override { out->push_back("map"); }
    void DrawUnitMarker(const UNIT*, int style) override { out->push_back("marker " + std::to_string(style)); }
    void DrawRangeMarker(const UNIT*) override { out->push_back("range"); }
    void DrawArea(int area) override { out->push_back("area " + std::to_string(area)); }
    void DrawCellHighlight(PackedCell cell) override {
        out->push_back("highlight " + std::to_string(cell.x) + "," + std::to_string(cell.y));
    }
    void RestoreDrawState() override { out->push_back("restore"); }
    void DrawOverlay() override { out->push_back("overlay"); }
    std::vector<std::string>* out = nullptr;
};

class BattleModeDrawTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        g_drawLog = &log;
        parts.out = &log;
        g_battleMapDrawParts = &parts;
        battle = std::make_unique<Battle>();
        object.inUse = 1;
        battle->objects.Add(&object);
    }
    void TearDown() override {
        g_battleMapDrawParts = nullptr;
        g_battleMapDrawState = BattleMapDrawState{};
        g_battleManager.battles = nullptr;
        g_battleManager.initialized = 0;
        g_drawLog = nullptr;
    }
    // The draw-mode switches of the list: each is "all off" then the mode's bits on.
    std::vector<int> RecordedModes() const {
        std::vector<int> modes;
        for (const Record& r : Records())
            if (r.opcode == 0x2D && r.At<i32>(4) == 1) modes.push_back(r.At<i32>(0));
        return modes;
    }

    std::vector<std::string> log;
    RecordingParts parts;
    std::unique_ptr<Battle> battle;
    LoggedObject object;
};

TEST_F(BattleModeDrawTest, BattleDrawRecordsTheMapPassOnlyWhileTheBattleManagerIsUp) {
    g_battleManager.battles = battle.get();
    g_battleManager.current = 0;
    g_battleManager.initialized = 0;
    g_gameModeDraws[GameModeBattle](&context);
    // Only the game's camera, which the mode's draw sets first.
    std::vector<u16> opcodes;
    for (const Record& r : Records())
        opcodes.push_back(r.opcode);
    EXPECT_EQ(opcodes, (std::vector<u16>{0x14, 0x15}));
    EXPECT_TRUE(log.empty());

    g_battleManager.initialized = 1;
    g_battleMapDrawState.displayMode = 2;
    g_battleMapDrawState.highlightPending = 1;
    g_battleMapDrawState.highlightCell = PackedCell{2, 3};
    g_gameModeDraws[GameModeBattle](&context);
    EXPECT_EQ(log, (std::vector<std::string>{"mode 1", "map", "area 0", "area 1", "highlight 2,3", "mode 154", "object",
                                             "restore", "overlay"}));
    EXPECT_EQ(RecordedModes(), (std::vector<int>{BattleMapDrawMode, BattleObjectDrawMode, BattleFrameDrawMode}));

    // Every frame records the pass again; the highlight was drawn once.
    log.clear();
    g_gameModeDraws[GameModeBattle](&context);
    EXPECT_EQ(log, (std::vector<std::string>{"mode 1", "map", "area 0", "area 1", "mode 154", "object", "restore",
                                             "overlay"}));
    EXPECT_EQ(RecordedModes().size(), 6u);
}

TEST_F(BattleModeDrawTest, WithoutPartsOrARecordThePassStillRecordsItsModesOrNothing) {
    g_battleMapDrawParts = nullptr;
    g_battleManager.battles = battle.get();
    g_battleManager.initialized = 1;
    EXPECT_TRUE(DrawBattle(context));
    EXPECT_EQ(log, (std::vector<std::string>{"object"}));
    EXPECT_EQ(RecordedModes(), (std::vector<int>{BattleMapDrawMode, BattleObjectDrawMode, BattleFrameDrawMode}));

    // Initialised without battle records, or drawn without a list: nothing to draw into.
    context.Clear();
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    g_battleManager.battles = nullptr;
    EXPECT_FALSE(DrawBattle(context));
    g_gameModeDraws[GameModeBattle](nullptr);
    EXPECT_TRUE(Records().empty());
}

} // namespace
