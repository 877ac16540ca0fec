#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/effect/EffectCallbacks.h"
#include "kivo/application/effect/EffectManager.h"
#include "qs/QsEffView.h"
#include "qs/QsEffLibrary.h"

using namespace Kivo::Application::Effect;

namespace {

// A battle of 30 unit columns and 110 map-object slots whose positions are (column, 0, 2 x
// column) for units and (slot, 1, 0) for map objects.
class TestBattle : public EffectBattleView {
public:
    bool HasUnit(int column) override { return column >= 0 && column < 30 && hasUnit[column]; }
    bool IsUnitLive(int column) override { return live[column]; }
    bool IsMapObjectInUse(int slot) override { return slot >= 0 && slot < 110 && objectInUse[slot]; }
    bool GetUnitCellPosition(int column, f32 out[4]) override {
        out[0] = 100.0f + column;
        out[1] = 5.0f;
        out[2] = 200.0f + column;
        out[3] = 1.0f;
        return true;
    }
    bool GetWorldPosition(const EffectTarget& t, f32 out[4]) override {
        out[0] = static_cast<f32>(t.index);
        out[1] = t.kind == EffectTarget::Unit ? 0.0f : 1.0f;
        out[2] = t.kind == EffectTarget::Unit ? 2.0f * t.index : 0.0f;
        out[3] = 1.0f;
        return true;
    }
    void StoreMarking(const EffectTarget& t, const EffectMarking& marking) override {
        (t.kind == EffectTarget::Unit ? unitMarks[t.index] : objectMarks[t.index]) = marking;
    }

    std::vector<int> MarkedUnits() const {
        std::vector<int> out;
        for (int i = 0; i < 30; ++i)
            if (unitMarks[i].marked) out.push_back(i);
        return out;
    }
    std::vector<int> MarkedObjects() const {
        std::vector<int> out;
        for (int i = 0; i < 110; ++i)
            if (objectMarks[i].marked) out.push_back(i);
        return out;
    }

    bool hasUnit[30] = {};
    bool live[30] = {};
    bool objectInUse[110] = {};
    EffectMarking unitMarks[30];
    EffectMarking objectMarks[110];
};

class RecordingLibrary : public EffectLibrary {
public:
    void Update() override { log.push_back("update"); }
    void StepInstances(u32 classMask, f32 fraction) override {
        steps.push_back({fraction, classMask});
        g_qsLibrary.frameLayers = static_cast<u8>(g_qsLibrary.frameLayers | flagsToSet);
    }
    void ReleaseHandle(u32 handle) override { released.push_back(handle); }

    struct Step {
        f32 fraction;
        u32 classMask;
    };
    std::vector<Step> steps;
    std::vector<std::string> log;
    std::vector<u32> released;
    EffectManager* manager = nullptr;
    u32 flagsToSet = 0;
};

class RecordingDraw : public EffectLayerDraw {
public:
    void SetDrawMode(int mode) override { log.push_back("mode " + std::to_string(mode)); }
    void PrepareLayer(int layer) override { log.push_back("prepare " + std::to_string(layer)); }
    void DrawLayerPass(int layer, int pass) override {
        log.push_back("draw " + std::to_string(layer) + "/" + std::to_string(pass));
    }
    void SetCameraAndLight() override { log.push_back("camera"); }
    void SetStateSwitch(int which, bool on) override {
        log.push_back("switch " + std::to_string(which) + (on ? " on" : " off"));
    }
    void SetViewportPair(f32 a, f32 b) override {
        log.push_back("viewport " + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b)));
    }
    void SetDepthMode(int mode) override { log.push_back("depth " + std::to_string(mode)); }
    std::vector<std::string> log;
};

class EffectGlueTest : public ::testing::Test {
protected:
    EffectGlueTest() : manager(std::make_unique<EffectManager>()), m(*manager) {
        m.battle = &battle;
        m.library = &library;
        m.layerDraw = &draw;
        library.manager = &m;
    }

    void ActivateContext(u8 row, u8 flags) {
        m.context.state = 1;
        m.context.row = row;
        m.context.rowCount = 4;
        m.context.rows[row].flags = flags;
    }

    std::unique_ptr<EffectManager> manager;
    EffectManager& m;
    TestBattle battle;
    RecordingLibrary library;
    RecordingDraw draw;
};

} // namespace

TEST_F(EffectGlueTest, StartsNestUpToDepth31AndTheThirtySecondIsRefused) {
    for (int i = 1; i <= 31; ++i) {
        const u32 h = StartEffect(m, EffectStartDesc{});
        ASSERT_NE(h, 0u) << "start " << i;
        EXPECT_EQ(m.depth, i);
        EXPECT_EQ(m.handleStack[i], h);
    }
    const u32 active = m.ActiveCount();
    EXPECT_EQ(StartEffect(m, EffectStartDesc{}), 0u);
    EXPECT_EQ(m.depth, 31);
    EXPECT_EQ(m.ActiveCount(), active); // no node was taken
    EndEffectStart(m);
    EXPECT_EQ(m.depth, 30);
    EXPECT_NE(StartEffect(m, EffectStartDesc{}), 0u);
    EXPECT_EQ(m.depth, 31);
}

TEST_F(EffectGlueTest, HandlesCarryTheStartCountTheNodeAddressAndTheTag) {
    const u32 first = StartEffect(m, EffectStartDesc{});
    const EffectInstance* node = m.FindInstance(first);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(first, 0x20000000u | static_cast<u32>(reinterpret_cast<std::uintptr_t>(node) % 4096));

    const u32 second = StartEffect(m, EffectStartDesc{});
    const EffectInstance* node2 = m.FindInstance(second);
    ASSERT_NE(node2, nullptr);
    EXPECT_NE(node, node2);
    EXPECT_EQ(second & 0x0FFFF000u, 1u << 12);
    EXPECT_EQ(second & 0xFFFu, static_cast<u32>(reinterpret_cast<std::uintptr_t>(node2) % 4096));

    // The count is masked to 28 bits together with its shift.
    m.startCount = 0x12345;
    const u32 third = StartEffect(m, EffectStartDesc{});
    EXPECT_EQ(third & 0xF0000000u, 0x20000000u);
    EXPECT_EQ(third & 0x0FFFF000u, 0x2345u << 12);
    EXPECT_EQ(ComposeEffectHandle(0xFFFFF, reinterpret_cast<const void*>(std::uintptr_t{0x1234567})), 0x2FFFF567u);
    EXPECT_EQ(m.FindInstance(0), nullptr);
    EXPECT_EQ(m.FindInstance(0x20000FFFu), nullptr);
}

TEST_F(EffectGlueTest, ContextRowFlagsDecideTypeOneAndTypeTwoStarts) {
    struct Case {
        bool active;
        u32 type;
        u8 flags;
        bool accepted;
    };
    const Case cases[] = {
        {false, 1, 0, true}, {false, 2, 0, true}, {true, 1, 1, true}, {true, 1, 2, false}, {true, 2, 2, true},
        {true, 2, 1, false}, {true, 2, 3, true},  {true, 0, 0, true}, {true, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " type " << c.type << " flags " << int(c.flags));
        m.Reset();
        m.depth = 4;
        if (c.active) ActivateContext(2, c.flags);
        const u32 h = StartEffect(m, EffectStartDesc{c.type, 0, 0, 0, 0, 255, 0});
        EXPECT_EQ(h != 0, c.accepted);
        EXPECT_EQ(m.depth, c.accepted ? 5 : 4);
        EXPECT_EQ(m.ActiveCount(), c.accepted ? 1u : 0u);
    }
}

TEST_F(EffectGlueTest, StartPositionAndLayerComeFromTheContextAndTheDescription) {
    m.context.startPosition[0] = 7.0f;
    m.context.startPosition[2] = 9.0f;
    m.context.ownUnit = 3;
    battle.hasUnit[3] = true;
    struct Case {
        u32 type;
        u32 layer;
        f32 x;
        u8 layerOut;
    };
    // Only type 2 is moved to the context unit's cell; layers outside 1-15 are not set.
    const Case cases[] = {{1, 0, 7.0f, 0}, {2, 1, 103.0f, 1}, {2, 15, 103.0f, 15}, {0, 16, 7.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const u32 h = StartEffect(m, EffectStartDesc{c.type, c.layer, 0, 0, 0, 255, 0});
        const EffectInstance* node = m.FindInstance(h);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->position[0], c.x);
        EXPECT_EQ(node->layer, c.layerOut);
    }
    battle.hasUnit[3] = false; // a context unit that the battle lacks keeps the start position
    const EffectInstance* node = m.FindInstance(StartEffect(m, EffectStartDesc{2, 0, 0, 0, 0, 255, 0}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position[0], 7.0f);
}

TEST_F(EffectGlueTest, AFullInstanceTableRefusesAndFinishedEffectsGiveTheirNodesBack) {
    std::vector<u32> handles;
    for (u32 i = 0; i < InstanceCapacity; ++i) {
        handles.push_back(StartEffect(m, EffectStartDesc{}));
        EndEffectStart(m);
    }
    EXPECT_EQ(m.FreeCount(), 0u);
    EXPECT_EQ(StartEffect(m, EffectStartDesc{}), 0u);
    EXPECT_EQ(m.depth, 0);
    EffectFinished(m, m.FindInstance(handles[5]));
    EXPECT_EQ(m.FindInstance(handles[5]), nullptr);
    EXPECT_EQ(m.ActiveCount(), InstanceCapacity - 1);
    EXPECT_NE(StartEffect(m, EffectStartDesc{}), 0u);
}

TEST_F(EffectGlueTest, UnitOfColumnAnswersOnlyColumnsWithUnits) {
    battle.hasUnit[0] = battle.hasUnit[7] = battle.hasUnit[29] = true;
    const struct {
        u32 column;
        u32 result;
    } cases[] = {{0, 0}, {7, 7}, {8, 0}, {29, 29}, {30, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UnitOfColumn(m, c.column), c.result) << c.column;
    m.battle = nullptr;
    EXPECT_EQ(UnitOfColumn(m, 7), 0u);
}

TEST_F(EffectGlueTest, MarkingFollowsTheInstanceFlagBits) {
    for (int c : {1, 2, 4, 5, 9})
        battle.hasUnit[c] = battle.live[c] = true;
    battle.hasUnit[6] = true; // present but not live
    battle.objectInUse[3] = battle.objectInUse[40] = true;
    struct Case {
        const char* name;
        u8 flags;
        u8 targetIndex;
        std::vector<int> units;
        std::vector<int> objects;
    };
    const Case cases[] = {
        {"own unit", 0x01, 255, {1}, {}},
        {"indexed target", 0x02, 1, {4}, {}},
        {"index 255", 0x02, 255, {}, {}},
        {"index past the list", 0x02, 3, {}, {}},
        {"indexed wins over all", 0x06, 2, {}, {3}},
        {"all targets", 0x04, 255, {2, 4}, {3}},
        {"other live units", 0x08, 255, {5, 9}, {}},
        {"map objects", 0x10, 255, {}, {3, 40}},
        {"nothing", 0x40, 255, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& mk : battle.unitMarks)
            mk = EffectMarking{};
        for (auto& mk : battle.objectMarks)
            mk = EffectMarking{};
        m.context.state = 1;
        m.context.ownUnit = 1;
        m.context.targetCount = 3;
        m.context.targets[0] = {EffectTarget::Unit, 2};
        m.context.targets[1] = {EffectTarget::Unit, 4};
        m.context.targets[2] = {EffectTarget::MapObject, 3};
        EffectInstance instance;
        instance.markFlags = c.flags;
        instance.targetIndex = c.targetIndex;
        instance.value = 0xABCD;
        MarkEffectObjects(m, instance);
        EXPECT_EQ(battle.MarkedUnits(), c.units);
        EXPECT_EQ(battle.MarkedObjects(), c.objects);
    }
}

bool HalvedDepth(QsEffCameraFrame* out) {
    *out = QsEffCameraFrame{Mat4::Identity(), Mat4::Identity(), {0, 0, 0, 1}, {0, 0, 1, 1}, 1.0f};
    out->view.at(2, 2) = 0.5f;
    return true;
}

TEST_F(EffectGlueTest, AMarkStoresTheValueAndBothDepthsFromTheProjectedDepth) {
    battle.hasUnit[5] = battle.live[5] = true;
    ActivateContext(0, 0);
    m.context.ownUnit = 5;
    // A camera whose view and projection halve the depth: z' = 0.5 z; the unit at z = 10 projects
    // to depth 5.
    g_qsCameraSource = HalvedDepth;
    QsEffInvalidateView();
    EffectInstance instance;
    instance.markFlags = 0x41;
    instance.depthByte = 20;
    instance.value = 0xDEADBEEF;
    MarkEffectObjects(m, instance);
    const EffectMarking& mark = battle.unitMarks[5];
    EXPECT_EQ(mark.marked, 1);
    EXPECT_EQ(mark.value, 0xDEADBEEFu);
    EXPECT_FLOAT_EQ(mark.depthA, -(5.0f + 20.0f));
    EXPECT_FLOAT_EQ(mark.depthB, 255.0f - 20.0f - 5.0f);
    EXPECT_FLOAT_EQ(mark.screen[0], 5.0f);
    EXPECT_EQ(m.markFlag, 1);
    EXPECT_EQ(m.markCounter, 0u);
    EXPECT_EQ(m.markValue, 0xDEADBEEFu);

    // An idle context marks nothing and leaves the game-wide values.
    battle.unitMarks[5] = EffectMarking{};
    m.markFlag = 0;
    m.context.state = 2;
    MarkEffectObjects(m, instance);
    EXPECT_EQ(battle.unitMarks[5].marked, 0);
    g_qsCameraSource = nullptr;
    QsEffInvalidateView();
    EXPECT_EQ(m.markFlag, 0);
}

TEST_F(EffectGlueTest, RowEventsAppendToTheRowsListWhenTheRowAllowsThem) {
    struct Case {
        const char* name;
        bool eventA;
        u32 state;
        u32 row;
        u8 flags;
        bool appended;
    };
    const Case cases[] = {
        {"A on bit 0", true, 1, 2, 1, true},        {"A needs bit 0", true, 1, 2, 2, false},
        {"B on bit 1", false, 1, 2, 2, true},       {"B needs bit 1", false, 1, 2, 1, false},
        {"inactive", true, 0, 2, 3, false},         {"row past count", true, 1, 4, 3, false},
        {"row past lists", false, 1, 20, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.Reset();
        m.context.state = c.state;
        m.context.rowCount = 4;
        if (c.row < ContextRowCount) m.context.rows[c.row] = {c.flags, 0x5A};
        EffectInstance* instance = m.TakeFreeInstance();
        if (c.eventA)
            RowEventA(m, instance, c.row);
        else
            RowEventB(m, instance, c.row);
        const u32 list = c.row < ContextRowCount ? c.row : 0;
        ASSERT_EQ(m.EventCount(list), c.appended ? 1u : 0u);
        EXPECT_EQ((instance->listByte & 0x80) != 0, c.appended);
        if (c.appended) {
            EXPECT_EQ(m.FirstEvent(list)->kind, c.eventA ? 0 : 1);
            EXPECT_EQ(m.FirstEvent(list)->value, 0x5A);
            EXPECT_EQ(m.FirstEvent(list)->owner, instance);
        }
        EXPECT_EQ(m.reportedRow, c.appended && c.eventA ? static_cast<i32>(c.row) : -1);
    }
}

TEST_F(EffectGlueTest, AFinishedEffectClearsTheWaitTheTintTheReleaseAndItsEvents) {
    ActivateContext(1, 3);
    const u32 h = StartEffect(m, EffectStartDesc{0, 0, 0, 0, 0, 255, 0x04});
    const u32 other = StartEffect(m, EffectStartDesc{});
    EffectInstance* a = m.FindInstance(h);
    EffectInstance* b = m.FindInstance(other);
    u8 displayA = 40, displayB = 60, untouched = 70;
    RowEventA(m, a, 1);
    RowEventB(m, b, 1);
    RowEventB(m, a, 1);
    RowEventA(m, a, 1);
    int n = 0;
    for (EffectEvent* e = const_cast<EffectEvent*>(m.FirstEvent(1)); e != nullptr; e = e->next, ++n) {
        e->unitDisplay = n == 0 ? &displayA : n == 1 ? &displayB : &untouched;
        e->displayChanged = n < 2;
    }
    const u32 freeEvents = m.FreeEventCount();
    m.waitHandle = h;
    m.releaseFlag = 1;
    m.sharedTint = 0x11223344;

    EffectFinished(m, a);
    EXPECT_EQ(m.waitHandle, 0u);
    EXPECT_EQ(m.sharedTint, SharedTintRestored);
    EXPECT_EQ(m.releaseFlag, 0);
    EXPECT_EQ(library.released, std::vector<u32>{0});
    EXPECT_EQ(m.EventCount(1), 1u);
    EXPECT_EQ(m.FirstEvent(1)->owner, b);
    EXPECT_EQ(m.FreeEventCount(), freeEvents + 3);
    EXPECT_EQ(displayA, 255); // changed by a's event
    EXPECT_EQ(displayB, 60);  // b's event stays
    EXPECT_EQ(untouched, 70); // a's event that changed nothing
    EXPECT_EQ(m.FindInstance(h), nullptr);

    // The next one finds nothing left to clear.
    m.waitHandle = h;
    b->stateFlags = 0;
    EffectFinished(m, b);
    EXPECT_EQ(m.waitHandle, h);
    EXPECT_EQ(library.released.size(), 1u);
    EXPECT_EQ(m.EventCount(1), 0u); // b's own event goes back with it
    EXPECT_EQ(displayB, 255);
}

TEST_F(EffectGlueTest, LayerPassesDrawPassTwoThenOneForLayersWhoseFlagIsSet) {
    struct Case {
        int layer;
        u32 flags;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, 0x01, {"mode 1", "prepare 0", "draw 0/2", "draw 0/1"}},
        {1, 0x01, {"mode 1"}},
        {3, 0x08, {"mode 1", "prepare 3", "draw 3/2", "draw 3/1"}},
        {4, 0x10, {"mode 1", "camera", "prepare 4", "draw 4/2", "draw 4/1"}},
        {5, 0x3B, {"mode 1", "prepare 5", "draw 5/2", "draw 5/1"}},
        {2, 0x04, {}},
        {6, 0x40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        draw.log.clear();
        m.layerFlags = c.flags;
        DrawEffectLayer(m, c.layer);
        EXPECT_EQ(draw.log, c.log);
    }
    draw.log.clear();
    EndEffectLayers(m);
    EXPECT_EQ(draw.log, (std::vector<std::string>{"mode 7", "switch 1 off", "viewport 1,1", "depth 0"}));
}

namespace {
struct SoundLog {
    std::vector<std::string> calls;
    int failuresLeft = 0;
    bool unloaded = false;
} g_sound;
bool IsUnloaded(int bank) {
    g_sound.calls.push_back("loaded? " + std::to_string(bank));
    return g_sound.unloaded;
}
bool Unload(int bank, bool) {
    g_sound.calls.push_back("unload " + std::to_string(bank));
    return g_sound.failuresLeft-- <= 0;
}
void Stop(int bank, int fade) {
    g_sound.calls.push_back("stop " + std::to_string(bank) + " " + std::to_string(fade));
}
} // namespace

TEST_F(EffectGlueTest, SoundBankReleaseStopsALoadedBankAndRetriesTheUnload) {
    m.sound = EffectSoundOps{IsUnloaded, Unload, Stop};
    m.soundBankTable[3] = 42;
    struct Case {
        u32 reference;
        bool unloaded;
        int failures;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {7, true, 0, {"loaded? 7", "unload 7"}},
        {7, false, 0, {"loaded? 7", "stop 7 -1", "unload 7"}},
        {(1u << 30) | 3, false, 2, {"loaded? 42", "stop 42 -1", "unload 42", "unload 42", "unload 42"}},
        {(1u << 30) | 99, false, 0, {}}, // outside the bank table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        g_sound = SoundLog{{}, c.failures, c.unloaded};
        ReleaseEffectSoundBank(m, c.reference);
        EXPECT_EQ(g_sound.calls, c.calls);
    }
}

TEST_F(EffectGlueTest, TimelineReleaseDropsTheManagersShare) {
    auto timeline = std::make_shared<EffectTimeline>();
    std::weak_ptr<EffectTimeline> watch = timeline;
    m.timeline = timeline;
    timeline.reset();
    EXPECT_FALSE(watch.expired());
    ReleaseEffectTimeline(m);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(EffectNoOp(0x123456789ull), 0x123456789ull);
}

TEST_F(EffectGlueTest, RegisteredCallbacksAreTheGlueFunctions) {
    RegisterEffectCallbacks();
    EXPECT_EQ(g_effectCallbacks.start, &StartEffect);
    EXPECT_EQ(g_effectCallbacks.finished, &EffectFinished);
    EXPECT_EQ(g_effectCallbacks.layerEnd, &EndEffectLayers);
    EXPECT_EQ(g_effectCallbacks.soundBankRelease, &ReleaseEffectSoundBank);
    EXPECT_EQ(g_effectCallbacks.timelineRelease, &ReleaseEffectTimeline);
}

namespace {
class EffectStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_effectManager.Reset();
        g_effectManager.library = &library;
        library.manager = &g_effectManager;
    }
    void TearDown() override {
        g_effectManager.Reset();
        g_effectManager.library = nullptr;
    }
    RecordingLibrary library;
};
} // namespace

TEST_F(EffectStepTest, SpeedAndStepCountDecideTheUpdatesAndTheirClassMasks) {
    // Classes 1 and 4 advance in every step, classes 0, 2 and 3 in the first `extra`.
    struct Case {
        int speed;
        i32 extra;
        std::vector<u32> masks;
    };
    const Case cases[] = {
        {0, 1, {0x1F}}, {1, 1, {0x1F, 0x12}}, {2, 1, {0x1F}}, {0, 3, {0x1F, 0x1F, 0x1F}}, {1, 0, {0x12, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " extra " << c.extra);
        library.steps.clear();
        library.log.clear();
        Kivo::Application::EffectGameStepCount = c.extra;
        Kivo::Application::EffectStep(c.speed);
        ASSERT_EQ(library.steps.size(), c.masks.size());
        for (size_t i = 0; i < c.masks.size(); ++i) {
            EXPECT_EQ(library.steps[i].classMask, c.masks[i]);
            EXPECT_FLOAT_EQ(library.steps[i].fraction, 1.0f / static_cast<f32>(c.masks.size()));
        }
        EXPECT_EQ(library.log, std::vector<std::string>{"update"});
    }
    Kivo::Application::EffectGameStepCount = 1;
}

TEST_F(EffectStepTest, LayerFlagsOfTheFrameReachTheSwitches) {
    g_effectManager.layerFlags = 0xFF; // cleared before the updates
    library.flagsToSet = 0x1A;         // layers 1, 3 and 4 ran this frame
    Kivo::Application::EffectStep(0);
    EXPECT_EQ(library.log, std::vector<std::string>{"update"});
    const u8 expected[LayerSwitchCount] = {0, 1, 1, 1, 0};
    for (u32 i = 0; i < LayerSwitchCount; ++i)
        EXPECT_EQ(g_effectManager.layerSwitches[i], expected[i]) << i;
}

TEST(EffectPlayRecord, InitialiserClearsAndSetsTheEntryAndScales) {
    EFFECT_PLAY_RECORD r;
    std::memset(&r, 0xAB, sizeof(r));
    InitEffectPlayRecord(r);
    EXPECT_EQ(r.entry, -1);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.position[3], 0.0f);
    EXPECT_EQ(r.scaleA[0], 0.0f);
    EXPECT_EQ(r.scaleA[1], 1.0f);
    EXPECT_EQ(r.scaleB[0], 0.0f);
    EXPECT_EQ(r.scaleB[1], 1.0f);
    EXPECT_EQ(r.words[4], 0u);
}
