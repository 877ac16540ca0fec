#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kivo/application/effect/BattleMapDraw.h"
#include "ov/graphics/CommandContext.h"

using namespace Kivo::Application;

namespace {

std::vector<std::string>* g_log = nullptr;

class LoggedObject : public OBJECT {
public:
    explicit LoggedObject(std::string n) : name(std::move(n)) {}
    void Draw(Ov::Graphics::CommandContext&, const Vec4*) override { g_log->push_back("object " + name); }
    std::string name;
};

class RecordingOps : public BattleMapDrawOps {
public:
    void SetDrawMode(int mode) override { log.push_back("mode " + std::to_string(mode)); }
    void DrawMap() override { log.push_back("map"); }
    void DrawUnitMarker(const UNIT* unit, int style) override {
        log.push_back("marker " + std::string(unit == selected ? "selected" : "target") + " " + std::to_string(style));
    }
    void DrawRangeMarker(const UNIT* unit) override {
        log.push_back(std::string("range ") + (unit == selected ? "selected" : "target"));
    }
    void DrawArea(int area) override { log.push_back(area == MoveArea ? "move area" : "attack area"); }
    void DrawCellHighlight(PackedCell cell) override {
        log.push_back("highlight " + std::to_string(cell.x) + "," + std::to_string(cell.y));
    }
    void RestoreDrawState() override { log.push_back("restore"); }
    void DrawOverlay() override { log.push_back("overlay"); }
    std::vector<std::string> log;
    const UNIT* selected = nullptr;
};

using Log = std::vector<std::string>;

} // namespace

TEST(BattleMapDraw, MarkersFollowTheDisplayModeAndTheActionResults) {
    auto battle = std::make_unique<Battle>();
    const UNIT* selected = &battle->units[0];
    const UNIT* target = &battle->units[1];
    struct Case {
        u8 mode;
        bool target;
        u8 waiting;
        i32 results[2];
        Log markers;
    };
    const Case cases[] = {
        {1, true, 0, {5, 3}, {"marker selected 0", "range selected", "marker target 1", "range target"}},
        {1, false, 0, {5, 3}, {"marker selected 0", "range selected"}},
        {2, true, 0, {0, 0}, {"move area", "attack area"}},
        {4, true, 0, {0, 0}, {"move area", "attack area"}},
        {3, true, 0, {1, 9}, {"marker target 2"}},
        {3, true, 0, {4, 4}, {"marker target 0"}},
        {5, true, 0, {0, 0}, {}},
        {5, true, 1, {0, 0}, {"attack area"}},
        {0, true, 1, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        RecordingOps ops;
        ops.selected = selected;
        BattleMapDrawState state;
        state.displayMode = c.mode;
        state.selected = selected;
        state.target = c.target ? target : nullptr;
        state.cursorWaiting = c.waiting;
        state.selectedResult = c.results[0];
        state.targetResult = c.results[1];
        Ov::Graphics::CommandContext context;
        DrawBattleMap(battle.get(), context, state, ops);
        Log expected{"mode 1", "map"};
        expected.insert(expected.end(), c.markers.begin(), c.markers.end());
        expected.insert(expected.end(), {"mode 154", "restore", "overlay"});
        EXPECT_EQ(ops.log, expected);
    }
}

TEST(BattleMapDraw, HiddenMapsSkipTheMapAHighlightDrawsOnceAndInUseObjectsDraw) {
    Log objects;
    g_log = &objects;
    auto battle = std::make_unique<Battle>();
    LoggedObject a("a"), b("b"), idle("idle");
    a.inUse = b.inUse = 1;
    battle->objects.Add(&a);
    battle->objects.Add(nullptr);
    battle->objects.Add(&idle);
    battle->objects.Add(&b);

    BattleMapDrawState state;
    state.mapHidden = 1;
    state.displayMode = 2;
    state.highlightPending = 1;
    state.highlightCell = PackedCell{3, 4};
    state.viewFlag = 0;
    RecordingOps ops;
    Ov::Graphics::CommandContext context;
    DrawBattleMap(battle.get(), context, state, ops);
    EXPECT_EQ(ops.log, (Log{"mode 1", "highlight 3,4", "mode 154", "restore", "overlay"}));
    EXPECT_EQ(objects, (Log{"object a", "object b"}));
    EXPECT_EQ(state.highlightPending, 0);
    EXPECT_FLOAT_EQ(g_battleDrawScale, 1.1f);

    ops.log.clear();
    state.viewFlag = 1;
    DrawBattleMap(nullptr, context, state, ops); // the highlight is gone; no battle, no objects
    EXPECT_EQ(ops.log, (Log{"mode 1", "mode 154", "restore", "overlay"}));
    EXPECT_FLOAT_EQ(g_battleDrawScale, 1.0f);
    g_log = nullptr;
}
