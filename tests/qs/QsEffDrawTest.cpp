// Effect drawing over a real order table and frame memory: the command lists the primitive
// builders record, the spawner's render-state and restore lists, the element dispatch, and the
// sprite, point and line elements with the sprite-frame draw.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffPrimitive.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"
#include "kivo/application/draw/DrawMatrixState.h"
#include "qs/QsTestSupport.h"
#include "support/CommandRecords.h"

namespace {

using namespace QsEffLayout;
using Kivo::Graphics::OrderTable;
using Kivo::Graphics::OrderTablePosition;
using Ov::Graphics::CommandContext;

std::vector<OrderTablePosition> g_keyed;

// Depth value = 100 x, and the positions asked for are kept.
u32 DepthFromX(const OrderTablePosition& p) {
    g_keyed.push_back(p);
    // Through a signed value: a point left of the origin wraps instead of being out of range.
    return static_cast<u32>(static_cast<i32>(p.x * 100.0f));
}

struct Vertex24 {
    f32 u, v;
    u32 colour;
    f32 x, y, z;
};

class QsEffDrawTest : public qs_test::QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        QsEffRegisterBasicElements();
        g_keyed.clear();
        Kivo::Graphics::g_orderTableDepthHook = DepthFromX;
        memory = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024);
        table = std::make_unique<OrderTable>(16);
        table->Reset(memory);
        g_qsDrawTarget = {memory, target, capture, 1280, 720, table.get()};
        QsEffDrawState& d = g_qsDrawState;
        d.drawPriority = 0;
        d.orderLayer = 0;
        d.colourCombineMode = 0;
        d.modelMatrix = Mat4::Identity();
        Def(1);
        QsEffBuildRenderStateLists(def.data());
    }
    void TearDown() override {
        Kivo::Graphics::g_orderTableDepthHook = nullptr;
        g_qsDrawTarget = QsEffDrawTarget{};
        QsEffDrawListsRelease();
        table.reset();
        QsTest::TearDown();
    }

    // An element definition of `type` with every draw switch at its default.
    u8* Def(u8 type) {
        def.assign(0x500, 0);
        def[ElementTypeAt] = type;
        def[ElementState1FAt] = 1;
        return def.data();
    }

    std::string TextureName(const u8* p) const {
        if (p == nullptr) return "none";
        if (p == reinterpret_cast<const u8*>(target.get())) return "target";
        if (p == reinterpret_cast<const u8*>(capture.get())) return "capture";
        if (p == reinterpret_cast<const u8*>(picture.get())) return "picture";
        return "other";
    }

    // One word per command.
    std::string Dump(const u8* first) const {
        std::string out;
        for (const kivo::test::CommandRecord& r : kivo::test::ReadCommandRecords(first)) {
            auto f = [&](u32 at) { return std::to_string(static_cast<int>(r.At<f32>(at))); };
            auto i = [&](u32 at) { return std::to_string(r.I32(at)); };
            std::string w;
            switch (r.opcode) {
            case 0x08:
                w = "Slot(" + i(0) + "," + TextureName(r.Pointer(4)) + ")";
                break;
            case 0x09:
                w = "Vertices";
                break;
            case 0x0E:
                w = "Copy(" + TextureName(r.Pointer(0)) + "," + TextureName(r.Pointer(8)) + ")";
                break;
            case 0x10:
                w = "CopyRect(" + i(16) + "," + i(20) + "," + i(24) + "," + i(28) + "," + i(32) + "," + i(36) + ")";
                break;
            case 0x11:
                w = "Uniform(" + i(8) + ")";
                break;
            case 0x13:
                w = "Sampler(" + i(0) + "," + i(4) + ")";
                break;
            case 0x15:
                w = "MatrixB";
                break;
            case 0x16:
                w = "Matrix";
                break;
            case 0x18:
                w = "Combine(" + i(0) + ")";
                break;
            case 0x1A:
                w = "AlphaRef(" + std::to_string(r.At<f32>(0)).substr(0, 4) + ")";
                break;
            case 0x1C:
                w = "State1C(" + i(0) + "," + i(4) + ")";
                break;
            case 0x1D:
                w = "ParamB(" + f(0) + "," + f(4) + ")";
                break;
            case 0x1E:
                w = "ParamA(" + f(0) + "," + f(4) + ")";
                break;
            case 0x1F:
                w = "State1F(" + i(0) + ")";
                break;
            case 0x20:
                w = "Range(" + std::to_string(static_cast<int>(r.At<f32>(12)) - 30000) + ")";
                break;
            case 0x24:
                w = "Draw(" + i(0) + "," + i(4) + ")";
                break;
            case 0x29: {
                const u8* p = r.Pointer(0);
                w = p == g_qsDrawState.renderStateList.GetFirst() ? "CallStates"
                    : p == g_qsDrawState.restoreList.GetFirst()   ? "CallRestore"
                                                                  : "Call";
                break;
            }
            case 0x2A:
                w = "Format(" + i(0) + ")";
                break;
            case 0x2D:
                w = "Flag(" + i(0) + "," + i(4) + ")";
                break;
            case 0x31:
                w = "Mode(" + i(0) + ")";
                break;
            case 0x35:
                w = "DistortionOn";
                break;
            case 0x36:
                w = "DistortionOff";
                break;
            default:
                w = "op" + std::to_string(r.opcode);
                break;
            }
            out += (out.empty() ? "" : " ") + w;
        }
        return out;
    }
    // The entry's commands; entry `count` is the open one.
    std::string Entry(u32 index) {
        // Entries are drawn by key, so one entry at a time is read through a fresh table view.
        CommandContext out;
        out.SetAllocator(memory);
        table->Draw(out);
        const auto calls = kivo::test::ReadCommandRecords(out.GetFirst());
        return index < calls.size() ? Dump(calls[index].Pointer(0)) : "missing";
    }
    std::string OpenEntry() { return Dump(table->OpenEntry()->GetFirst()); }

    // The first vertex the entry's last draw reads.
    const Vertex24* LastVertices(const u8* first) const {
        const Vertex24* v = nullptr;
        for (const kivo::test::CommandRecord& r : kivo::test::ReadCommandRecords(first))
            if (r.opcode == 0x09) v = reinterpret_cast<const Vertex24*>(r.Pointer(0));
        return v;
    }

    std::shared_ptr<Ov::Graphics::CommandContextBuffer> memory;
    std::unique_ptr<OrderTable> table;
    std::shared_ptr<Ov::Graphics::Texture> target = std::make_shared<Ov::Graphics::Texture>();
    std::shared_ptr<Ov::Graphics::Texture> capture = std::make_shared<Ov::Graphics::Texture>();
    std::shared_ptr<Ov::Graphics::Texture> picture = std::make_shared<Ov::Graphics::Texture>();
    std::vector<u8> def;
};

// Primitive recording -----------------------------------------------------------------------------

TEST_F(QsEffDrawTest, PointsAndLinesRecordTheirEntryWithThePriorityAndLayerOfTheDrawState) {
    struct Case {
        const char* name;
        bool line;
        u32 combine;
        const char* commands;
    } cases[] = {
        {"point", false, 0, "Range(7) Matrix Flag(128,0) Flag(8,0) Format(36) Vertices Draw(0,1)"},
        {"line", true, 0, "Range(7) Flag(128,0) Matrix Flag(8,0) Format(36) Vertices Draw(1,2)"},
        {"point, combine 2", false, 2,
         "Range(7) Matrix Flag(128,1) Combine(2) Flag(8,0) Format(36) Vertices Draw(0,1)"},
    };
    for (const Case& c : cases) {
        table->Reset(memory);
        g_keyed.clear();
        g_qsDrawState.drawPriority = 7;
        g_qsDrawState.orderLayer = 2;
        g_qsDrawState.colourCombineMode = c.combine;
        if (c.line)
            QsEffDrawLine(0xff0000ffu, 0xff00ff00u, 0, 0, 0, 1, 2, 0, 0);
        else
            QsEffDrawPoint(0xff0000ffu, 1, 0, 0);
        ASSERT_EQ(table->GetCount(), 1u) << c.name;
        EXPECT_EQ(Entry(0), c.commands) << c.name;
        ASSERT_EQ(g_keyed.size(), 1u) << c.name;
        EXPECT_EQ(g_keyed[0].x, 1.0f) << c.name << ": a line is keyed at its midpoint";
        EXPECT_EQ(table->GetEntryKey(0), Kivo::Graphics::MakeOrderTableKey(100, 7, 2)) << c.name;
    }
}

TEST_F(QsEffDrawTest, AQuadWithoutTextureDistortsTheScreenOnlyAboveAlpha128WithFlagBit0) {
    const f32 corners[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    const f32 uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const f32 a[2] = {0, 0}, b[2] = {1, 1};
    const char* plain = "Range(0) Matrix Flag(256,0) Flag(128,0) Flag(8,0) Format(38) Vertices Draw(4,4) "
                        "ParamA(0,0) ParamB(1,1)";
    struct Case {
        u32 colour;
        u8 flags;
        const char* commands;
    } cases[] = {
        {0x80ffffffu, 1, plain},
        {0x81ffffffu, 0, plain},
        {0x81ffffffu, 1,
         "Range(0) Matrix Flag(256,0) Flag(128,0) Flag(8,0) DistortionOn Mode(11) Copy(capture,target) Flag(8,1) "
         "Flag(128,0) Flag(12288,1) Sampler(0,0) Slot(0,capture) Format(38) Vertices Draw(4,4) ParamA(0,0) "
         "ParamB(1,1) Flag(12288,0) Mode(0) DistortionOff"},
    };
    for (const Case& c : cases) {
        table->Reset(memory);
        const f32 at[4] = {0, 0, 0, 1};
        ASSERT_NE(table->AddEntryAt(at, 0, 0, 0.0f), nullptr);
        QsEffDrawQuad(table.get(), corners, uv, &c.colour, nullptr, a, b, nullptr, c.flags);
        EXPECT_EQ(table->GetCount(), 0u) << "the caller closes the entry";
        EXPECT_EQ(OpenEntry(), c.commands) << std::hex << c.colour << " flags " << int(c.flags);
    }
}

TEST_F(QsEffDrawTest, BindingCopiesTheScreenRegionUnderTheRectOrBindsTheTexture) {
    CommandContext l;
    l.SetAllocator(memory);
    QsEffTextureRef screen;
    screen.texture = target;
    const f32 rect[8] = {0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0};
    QsEffBindTexture(l, &screen, 1, 1, rect);
    EXPECT_EQ(Dump(l.GetFirst()), "Sampler(0,0) CopyRect(638,358,638,358,5,5) Slot(0,capture)");

    l.Clear();
    QsEffBindTexture(l, &screen, 1, 1, nullptr);
    EXPECT_EQ(Dump(l.GetFirst()), "Sampler(0,0) Copy(capture,target) Slot(0,capture)");

    l.Clear();
    QsEffTextureRef own;
    own.texture = picture;
    QsEffBindTexture(l, &own, 0, 1, rect);
    // The pair's second state is the host's depth write: an element never asks for it.
    EXPECT_EQ(Dump(l.GetFirst()), "Sampler(0,0) Slot(0,picture)");

    l.Clear();
    QsEffBindTexture(l, nullptr, 1, 1, nullptr);
    QsEffTextureRef none;
    QsEffBindTexture(l, &none, 1, 1, nullptr);
    EXPECT_EQ(l.GetFirst(), nullptr) << "no texture binds nothing";
}

TEST_F(QsEffDrawTest, StripsOpenTheirOwnEntryOnlyWithoutATableAndResetTheModeOnlyAfterASecondList) {
    const f32 pos[3][4] = {{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 3, 0, 1}};
    const f32 uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    const u32 colours[3] = {~0u, ~0u, ~0u};
    CommandContext second;
    second.SetAllocator(memory);
    second.PushInt(10);

    QsEffDrawTexturedStrip(nullptr, 3, pos, uv, colours, nullptr, nullptr, nullptr, &second);
    ASSERT_EQ(table->GetCount(), 1u);
    EXPECT_EQ(Entry(0), "Range(0) CallStates Call Vertices Draw(4,3) Mode(0) ParamA(0,0) State1C(0,1)");
    EXPECT_EQ(g_keyed.back().x, 1.0f) << "keyed at the centroid";

    table->Reset(memory);
    QsEffDrawTexturedStrip(nullptr, 3, pos, uv, colours, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Entry(0), "Range(0) CallStates Vertices Draw(4,3) ParamA(0,0) State1C(0,1)");

    table->Reset(memory);
    const f32 at[4] = {0, 0, 0, 1};
    ASSERT_NE(table->AddEntryAt(at, 0, 0, 0.0f), nullptr);
    QsEffDrawTexturedStrip(table.get(), 3, pos, uv, colours, nullptr, nullptr, nullptr, &second);
    QsEffDrawColoredStrip(table.get(), 3, pos, colours, nullptr);
    EXPECT_EQ(table->GetCount(), 0u) << "a given table's entry stays the caller's";
    EXPECT_EQ(OpenEntry(), "Range(0) Call Vertices Draw(4,3) Vertices Draw(4,3)");
}

TEST_F(QsEffDrawTest, SpentVertexMemoryStopsTheQuadAfterItsLeadingCommandsAndLeavesTheEntryOpen) {
    const f32 corners[4][4] = {};
    const f32 uv[4][2] = {};
    const f32 a[2] = {0, 0}, b[2] = {1, 1};
    const u32 colour = ~0u;
    auto small = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 4096);
    table->Reset(small);
    g_qsDrawTarget.memory = small;
    QsEffBuildRenderStateLists(def.data());
    const f32 at[4] = {0, 0, 0, 1};
    ASSERT_NE(table->AddEntryAt(at, 0, 0, 0.0f), nullptr);
    // Room for the matrix and the flag (80 + 24 bytes), not for the four vertices (96).
    ASSERT_NE(small->Allocate(small->GetRemaining() - 150), nullptr);
    QsEffDrawQuad(table.get(), corners, uv, &colour, nullptr, a, b, nullptr, 0);
    EXPECT_EQ(OpenEntry(), "Range(0) Matrix Flag(256,0)");
    EXPECT_EQ(table->GetCount(), 0u);

    // Points and lines open nothing once the memory is spent.
    QsEffDrawPoint(colour, 0, 0, 0);
    QsEffDrawLine(colour, colour, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(table->GetCount(), 0u);
}

TEST_F(QsEffDrawTest, AFullOrderTableSkipsTheEntryAndCountsIt) {
    OrderTable one(1);
    one.Reset(memory);
    g_qsDrawTarget.orderTable = &one;
    QsEffDrawPoint(~0u, 0, 0, 0);
    QsEffDrawPoint(~0u, 0, 0, 0);
    EXPECT_EQ(one.GetCount(), 1u);
    EXPECT_EQ(one.GetDroppedCount(), 1u);
}

// Render-state lists and the dispatch -------------------------------------------------------------

TEST_F(QsEffDrawTest, TheRenderStateAndRestoreListsFollowTheDefinitionSwitches) {
    struct Case {
        const char* name;
        u8 type, alphaTest, alphaRef, state1F, state2Off, combine;
        const char* states;
        const char* restore;
    } cases[] = {
        {"defaults", 1, 0, 0, 1, 0, 0, "Flag(4,1) AlphaRef(0.00) Flag(256,0) State1F(1)", ""},
        {"alpha test", 1, 1, 51, 1, 0, 0, "Flag(4,1) AlphaRef(0.20) Flag(256,0) State1F(1)", "AlphaRef(0.00)"},
        {"alpha test at 0", 1, 1, 0, 1, 0, 0, "Flag(4,1) AlphaRef(0.00) Flag(256,0) State1F(1)", ""},
        {"state 2 off", 1, 0, 0, 1, 1, 0, "Flag(4,1) AlphaRef(0.00) Flag(2,0) Flag(256,0) State1F(1)", "Flag(2,1)"},
        {"state 1F", 1, 0, 0, 0, 0, 0, "Flag(4,1) AlphaRef(0.00) Flag(256,0) State1F(2)", "State1F(1)"},
        {"sprite", 2, 0, 0, 1, 0, 3,
         "Flag(4,1) AlphaRef(0.00) Flag(256,0) State1F(1) Flag(136,1) Combine(3) Format(38)", "Combine(4)"},
    };
    for (const Case& c : cases) {
        u8* d = Def(c.type);
        d[ElementAlphaTestAt] = c.alphaTest;
        d[ElementAlphaRefAt] = c.alphaRef;
        d[ElementState1FAt] = c.state1F;
        d[ElementState2OffAt] = c.state2Off;
        d[ElementColorCombineAt] = c.combine;
        QsEffBuildRenderStateLists(d);
        EXPECT_EQ(Dump(g_qsDrawState.renderStateList.GetFirst()), c.states) << c.name;
        EXPECT_EQ(Dump(g_qsDrawState.restoreList.GetFirst()), c.restore) << c.name;
    }
    // An empty restore list is never called; a filled one closes every entry.
    Def(1);
    QsEffBuildRenderStateLists(def.data());
    QsEffDrawPoint(~0u, 0, 0, 0);
    EXPECT_EQ(Entry(0).find("Call"), std::string::npos);
    table->Reset(memory);
    def[ElementState1FAt] = 0;
    QsEffBuildRenderStateLists(def.data());
    QsEffDrawPoint(~0u, 0, 0, 0);
    EXPECT_EQ(Entry(0).substr(Entry(0).size() - 11), "CallRestore");
}

std::vector<QsEffElement*> g_drawn;
void RecordDraw(QsEffElement* e, QsEffSpawner*) {
    g_drawn.push_back(e);
}

class QsEffDispatchTest : public QsEffDrawTest {
protected:
    void SetUp() override {
        QsEffDrawTest::SetUp();
        g_drawn.clear();
        kept = QsEffElementDrawOf(1);
        QsEffElementDrawOf(1) = RecordDraw;
        spawnerDef.assign(SpawnerCommonSize, 0);
        spawner = QsEffSpawner{};
        spawner.spawnerDef = spawnerDef.data();
        spawner.elementDef = Def(1);
        for (QsEffElement& e : elements) {
            e = QsEffElement{};
            e.type = 1;
            e.elementDef = def.data();
        }
    }
    void TearDown() override {
        QsEffElementDrawOf(1) = kept;
        QsEffDrawTest::TearDown();
    }
    // Links the elements head to tail in array order.
    void Link(int n) {
        for (int i = 0; i < n; ++i) {
            elements[i].prev = i > 0 ? &elements[i - 1] : nullptr;
            elements[i].next = i + 1 < n ? &elements[i + 1] : nullptr;
        }
        spawner.liveHead = n > 0 ? &elements[0] : nullptr;
        spawner.liveTail = n > 0 ? &elements[n - 1] : nullptr;
    }

    QsEffElementDrawFn kept = nullptr;
    std::vector<u8> spawnerDef;
    QsEffSpawner spawner{};
    QsEffElement elements[3];
};

TEST_F(QsEffDispatchTest, PlacementTwoDrawsFromTheTailAndPlacementZeroFromTheHead) {
    Link(3);
    QsEffDrawSpawner(&spawner);
    EXPECT_EQ(g_drawn, (std::vector<QsEffElement*>{&elements[0], &elements[1], &elements[2]}));
    g_drawn.clear();
    spawnerDef[SpawnerPlacementAt] = 2;
    QsEffDrawSpawner(&spawner);
    EXPECT_EQ(g_drawn, (std::vector<QsEffElement*>{&elements[2], &elements[1], &elements[0]}));
}

TEST_F(QsEffDispatchTest, ASpawnerWithoutElementsKeepsTheListsOfTheSpawnerBefore) {
    def[ElementState1FAt] = 0;
    QsEffBuildRenderStateLists(def.data());
    const u8* restore = g_qsDrawState.restoreList.GetFirst();
    ASSERT_NE(restore, nullptr);
    std::vector<u8> other(0x500, 0);
    other[ElementTypeAt] = 1;
    other[ElementState1FAt] = 1;
    spawner.elementDef = other.data();
    Link(0);
    QsEffDrawSpawner(&spawner);
    EXPECT_EQ(g_qsDrawState.restoreList.GetFirst(), restore);
    EXPECT_EQ(table->GetCount(), 0u);
}

TEST_F(QsEffDispatchTest, BlinkPeriodOneSkipsEverySecondDraw) {
    def[ElementBlinkPeriodAt] = 1;
    for (int k = 0; k < 6; ++k)
        QsEffDrawElement(&elements[0], &spawner);
    EXPECT_EQ(g_drawn.size(), 3u);
    g_drawn.clear();
    def[ElementBlinkPeriodAt] = 2;
    for (int k = 0; k < 8; ++k)
        QsEffDrawElement(&elements[1], &spawner);
    EXPECT_EQ(g_drawn.size(), 6u) << "one draw in every four skipped";
}

TEST_F(QsEffDispatchTest, UnlistedTypesRecordNothingButTakeTheOpacityAndCombineMode) {
    for (u8 type : {u8(4), u8(209), u8(0)}) {
        QsEffElement& e = elements[0];
        e.type = type;
        def[ElementColorCombineAt] = 2;
        e.alphaPercent = 55;
        QsEffDrawElement(&e, &spawner);
        EXPECT_EQ(e.alphaPercent, 0) << "the opacity track (empty) at the loop frame, type " << int(type);
        EXPECT_EQ(g_qsDrawState.colourCombineMode, 2u);
        def[ElementColorCombineAt] = 0;
        QsEffDrawElement(&e, &spawner);
        EXPECT_EQ(e.alphaPercent, 100);
        EXPECT_EQ(g_qsDrawState.colourCombineMode, 0u);
    }
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(table->GetCount(), 0u);
}

TEST_F(QsEffDispatchTest, TheDrawEntryFiltersByMaskLayerAndStateAndZeroesRotationByBit10) {
    QsEffInstance* i = QsEffNewInstance(nullptr, 2, 0x20001000u);
    ASSERT_NE(i, nullptr);
    i->stateFlags = static_cast<u16>(1u << QsStateLayerShift);
    i->drawParams.rotation[1] = 0.5f;
    i->spawnerList.first = i->spawnerList.last = &spawner;
    Link(1);
    struct Case {
        const char* name;
        u16 overrideMask;
        u16 extraState;
        u32 layer;
        bool drawn;
    } cases[] = {
        {"drawn", 15, 0, 1, true},
        {"group masked out", 15 & ~2, 0, 1, false},
        {"other layer", 15, 0, 3, false},
        {"disabled", 15, QsStateDisabled, 1, false},
    };
    for (const Case& c : cases) {
        g_drawn.clear();
        g_qsLibrary.drawMaskOverride = c.overrideMask;
        const u16 kept = i->stateFlags;
        i->stateFlags = static_cast<u16>(i->stateFlags | c.extraState);
        const bool listed = QsEffDrawGroup(c.layer, 2);
        i->stateFlags = kept;
        EXPECT_EQ(listed, c.overrideMask == 15) << c.name;
        EXPECT_EQ(g_drawn.size(), c.drawn ? 1u : 0u) << c.name;
    }
    g_qsLibrary.drawMaskOverride = 15;
    EXPECT_FALSE(QsEffDrawGroup(1, 1)) << "an empty group";
    EXPECT_EQ(g_qsDrawParams.rotation[1], 0.5f);
    i->stateFlags = static_cast<u16>(i->stateFlags | 0x400);
    (void)QsEffDrawGroup(1, 2);
    EXPECT_EQ(g_qsDrawParams.rotation[1], 0.0f) << "stateFlags bit 10 draws without rotation";
    i->spawnerList.first = i->spawnerList.last = nullptr;
}

// Sprites, sheets, lines ----------------------------------------------------------------------

class QsEffSpriteTest : public QsEffDrawTest {
protected:
    // A sheet of `pictures` one-frame pictures; picture k's corner 0 is at x = k.
    void Sheet(int pictures, i32 loopLength) {
        frames.assign(static_cast<size_t>(pictures) * SheetFrameSize, 0);
        for (int k = 0; k < pictures; ++k) {
            u8* f = &frames[static_cast<size_t>(k) * SheetFrameSize];
            const f32 x = static_cast<f32>(k);
            std::memcpy(f, &x, 4);
            for (int c = 0; c < 4; ++c)
                f[0x60 + c] = 0x80;
            f[0x70] = 3;
        }
        sheet = QsEffSheet{};
        sheet.frames = frames.data();
        sheet.frameCount = static_cast<u16>(pictures);
        sheet.loopLength = loopLength;
        sheet.textureCount = 1;
        sheet.textures = textures;
        texture.texture = picture;
        textures[0] = &texture;
    }
    QsEffSpriteRequest Request(u16 pictureNumber) {
        QsEffSpriteRequest q{};
        q.matrix = &placement;
        q.picture = pictureNumber;
        for (u8& c : q.colour)
            c = 0x80;
        return q;
    }
    // The picture an entry drew, read back from its first vertex; -1 when nothing was recorded.
    int DrawnPicture(int loopMode, u16 pictureNumber) {
        table->Reset(memory);
        const QsEffSpriteRequest q = Request(pictureNumber);
        if (!QsEffDrawSpriteFrame(&sheet, &q, loopMode, 0)) return table->GetCount() == 0 ? -1 : -2;
        CommandContext out;
        out.SetAllocator(memory);
        table->Draw(out);
        return static_cast<int>(LastVertices(kivo::test::ReadCommandRecords(out.GetFirst())[0].Pointer(0))->x);
    }

    std::vector<u8> frames;
    QsEffSheet sheet{};
    QsEffTexture texture;
    QsEffTexture* textures[1] = {};
    Mat4 placement = Mat4::Identity();
};

TEST_F(QsEffSpriteTest, LoopModesChooseThePicture) {
    struct Case {
        int mode;
        i32 loop;
        u16 picture;
        int drawn; // -1 nothing
    } cases[] = {
        {1, 4, 9, 1},  {0, 4, 9, 3}, {0, 0, 2, -1}, {1, 0, 2, 2},
        {1, -1, 3, 0}, {2, 4, 3, 3}, {2, 4, 6, -1}, {3, 4, 0, -1},
    };
    Sheet(5, 4);
    for (const Case& c : cases) {
        sheet.loopLength = c.loop;
        EXPECT_EQ(DrawnPicture(c.mode, c.picture), c.drawn)
            << "mode " << c.mode << " loop " << c.loop << " picture " << c.picture;
    }
}

TEST_F(QsEffSpriteTest, APictureRunsToItsLastFrameOrToTheNextPresentFrame) {
    Sheet(4, 4);
    frames[0x70] = 1;                      // picture 0 has no last-part bit:
    frames[SheetFrameSize + 0x70] = 0;     // frame 1 continues it,
    frames[2 * SheetFrameSize + 0x70] = 1; // frame 2 starts picture 1
    auto quads = [&](u16 n) {
        table->Reset(memory);
        const QsEffSpriteRequest q = Request(n);
        EXPECT_TRUE(QsEffDrawSpriteFrame(&sheet, &q, 1, 0));
        const std::string e = Entry(0);
        size_t count = 0;
        for (size_t at = e.find("Draw(4,4)"); at != std::string::npos; at = e.find("Draw(4,4)", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(quads(0), 2u);
    EXPECT_EQ(quads(1), 1u) << "frame 2 without the last-part bit ends before frame 3";
    frames[2 * SheetFrameSize + 0x70] = 1;
    frames[3 * SheetFrameSize + 0x70] = 0;
    EXPECT_EQ(quads(1), 2u) << "the sheet's last picture ends at its last frame";
}

TEST_F(QsEffSpriteTest, MirrorsOffsetsAndMissingTexturesShapeTheQuad) {
    Sheet(1, 1);
    std::memcpy(&frames[0], "\0\0\x80\x3f", 4); // corner 0 at x = 1
    QsEffSpriteRequest q = Request(0);
    q.offset[0] = 5;
    q.flags = 0x10;
    ASSERT_TRUE(QsEffDrawSpriteFrame(&sheet, &q, 0, 0));
    CommandContext out;
    out.SetAllocator(memory);
    table->Draw(out);
    const u8* entry = kivo::test::ReadCommandRecords(out.GetFirst())[0].Pointer(0);
    EXPECT_EQ(LastVertices(entry)->x, -6.0f);
    EXPECT_EQ(Dump(entry), "Range(0) CallStates Matrix Sampler(1,0) Slot(0,picture) Uniform(0) Vertices Draw(4,4)");

    table->Reset(memory);
    frames[0x71] = 3; // past the sheet's one texture
    ASSERT_TRUE(QsEffDrawSpriteFrame(&sheet, &q, 0, 0));
    EXPECT_EQ(Entry(0), "Range(0) CallStates Matrix Sampler(1,0) Slot(0,none) Uniform(0) Vertices Draw(4,4)");
}

// A spawner and element definitions of type 2 or 3 over zeroed tracks.
class QsEffElementTypeTest : public QsEffDrawTest {
protected:
    void SetUp() override {
        QsEffDrawTest::SetUp();
        spawnerDef.assign(0x600, 0);
        spawner = QsEffSpawner{};
        spawner.spawnerDef = spawnerDef.data();
        spawner.flags = 3;
    }
    void Colour(u32 at, u32 rgba) {
        def[at + 0x83] = 1;
        std::memcpy(&def[at + 0x88], &rgba, 4);
    }

    std::vector<u8> spawnerDef;
    QsEffSpawner spawner{};
};

TEST_F(QsEffElementTypeTest, AlternateFlipsGiveTwoSpritesInTurnOppositeFlips) {
    spawner.elementDef = Def(2);
    def[0x28e] = 2;
    QsEffElement a{}, b{};
    ASSERT_TRUE(QsEffSprite_Init(&a, &spawner, 0.0f));
    ASSERT_TRUE(QsEffSprite_Init(&b, &spawner, 0.0f));
    EXPECT_EQ(QsEffSpriteOf(&a).flipU, 0);
    EXPECT_EQ(QsEffSpriteOf(&b).flipU, 1);
    EXPECT_EQ(QsEffSpriteOf(&a).flipV, 0) << "flip-V mode 0";
    EXPECT_EQ(QsEffSpriteOf(&a).frameOffset, 0xFF);
}

TEST_F(QsEffElementTypeTest, ALineInEndMode2TrailsTwoUpdatesBehindAndAlphaPercentScalesBothEnds) {
    spawner.elementDef = Def(3);
    def[0x3b1] = 2;
    Colour(0x290, 0xc8102030u);
    Colour(0x320, 0x64405060u);
    def[0x138 + 0x62] = 1; // scale (1, 1, 1)
    QsEffElement e{};
    ASSERT_TRUE(QsEffElementInit(&e, &spawner, 0.0f));
    EXPECT_EQ(QsEffLineOf(&e).end.x, QsEffLineOf(&e).start.x) << "length 0 at the start";
    for (int k = 1; k <= 3; ++k) {
        e.localPosition = {static_cast<f32>(k), 0, 0, 1};
        ++e.stepCount;
        (void)QsEffLine_Update(&e, &spawner, 1.0f);
    }
    EXPECT_EQ(QsEffLineOf(&e).start.x, 3.0f);
    EXPECT_EQ(QsEffLineOf(&e).end.x, 1.0f) << "where the start was two updates earlier";

    e.alphaPercent = 50;
    (void)QsEffLine_Update(&e, &spawner, 1.0f);
    EXPECT_EQ(QsEffLineOf(&e).startColour >> 24, 0x64u);
    EXPECT_EQ(QsEffLineOf(&e).endColour >> 24, 0x32u);
    EXPECT_EQ(QsEffLineOf(&e).startColour & 0xffffffu, 0x102030u);
}

// Element families --------------------------------------------------------------------------

// Element definitions written as effect file text and loaded in place; elements started by a
// bare spawner over them.
class QsEffFamilyTest : public QsEffDrawTest {
protected:
    void SetUp() override {
        QsEffDrawTest::SetUp();
        QsEffRegisterFamilies();
        spawnerDef.assign(0x600, 0);
        spawner = QsEffSpawner{};
        spawner.spawnerDef = spawnerDef.data();
        spawner.id = 1;
        g_qsDrawState.cameraViewMatrix = g_qsDrawState.billboardMatrix = g_qsDrawState.cameraMatrix = Mat4::Identity();
        g_qsDrawState.viewProjection = Mat4::Identity();
        g_qsDrawState.cameraDelta = {0, 0, -1, 0};
        Kivo::Application::g_drawMatrixState.viewScale = 1.0f;
        QsEffScreenCopyReset();
    }
    void TearDown() override {
        g_qsCurrentInstance = nullptr;
        Kivo::Application::g_drawMatrixState.viewScale = 33.333f;
        QsEffDrawTest::TearDown();
    }
    // Loads `text` and makes element definition `index` the spawner's.
    u8* Load(const std::string& text, u32 index = 1) {
        file = LoadText(text);
        u8* d = file != nullptr ? file->elementDefs[index] : nullptr;
        spawner.elementDef = d;
        return d;
    }
    void Start(QsEffElement& e) { ASSERT_TRUE(QsEffElementInit(&e, &spawner, 0.0f)); }
    // One frame of the element: its update, then its draw into a fresh table.
    void Step(QsEffElement& e) {
        (void)QsEffElementUpdate(&e, &spawner, 1.0f);
        table->Reset(memory);
        QsEffDrawElement(&e, &spawner);
    }
    void Bigger(u32 capacity) {
        table = std::make_unique<OrderTable>(capacity);
        table->Reset(memory);
        g_qsDrawTarget.orderTable = table.get();
    }

    QsEffFile* file = nullptr;
    std::vector<u8> spawnerDef;
    QsEffSpawner spawner{};
};

TEST_F(QsEffFamilyTest, ColourModulationFadeAndTheHookTypes) {
    struct Mod {
        u32 a, b, out;
    } mods[] = {{0x12345678u, 0x80808080u, 0x12345678u}, {0xffffffffu, 0xffffffffu, 0xffffffffu}, {0x40u, 0x40u, 0x20u}};
    for (const Mod& m : mods)
        EXPECT_EQ(QsEffModulate(m.a, m.b), m.out) << std::hex << m.a << " x " << m.b;

    // With both fade bits every element is faded once, whichever run emitted it.
    QsEffInstance inst{};
    inst.flags = QsInstFadeOthers | QsInstFadeMarked;
    inst.markedRun = 5;
    inst.fadeFactor = 0.5f;
    g_qsCurrentInstance = &inst;
    QsEffElement e{};
    e.tint = 0xc8808080u;
    for (u32 owner : {5u, 6u}) {
        e.ownerId = owner;
        EXPECT_EQ(QsEffFadedAlpha(&e), 100u) << "owner " << owner;
    }

    static QsEffElement* coloured = nullptr;
    static std::vector<f32> weights;
    coloured = nullptr;
    weights.clear();
    g_qsLibrary.hooks.colourElement = [](void* p) { coloured = static_cast<QsEffElement*>(p); };
    g_qsLibrary.hooks.battleTintElement = [](void* p, f32 w) {
        coloured = static_cast<QsEffElement*>(p);
        weights.push_back(w);
    };
    e.keyColours[0] = 0xff404040u;
    QsEffUnitTint_Draw(&e, &spawner);
    EXPECT_EQ(coloured, &e);
    EXPECT_EQ(e.keyColours[0], 0xc7404040u) << "the key colour scaled by the tint with the faded alpha";
    inst.flags = QsInstFadeOthers;
    e.ownerId = 6;
    QsEffSceneColor_Draw(&e, &spawner);
    e.ownerId = 5;
    QsEffSceneColor_Draw(&e, &spawner);
    EXPECT_EQ(weights, (std::vector<f32>{0.5f, 1.0f}));
}

TEST_F(QsEffFamilyTest, AManagerOffsetElementWithoutItsTypeEvaluatesButCallsNoCameraHook) {
    Load("element 1 209\nvec 0x0d0 constant=1\ntrack 0x1a0 base=0:2.5\n");
    static int calls = 0;
    calls = 0;
    g_qsLibrary.hooks.cameraOffset = [](void*) { ++calls; };
    QsEffElement e{};
    Start(e);
    EXPECT_EQ(calls, 1) << "the start applies the offsets once";
    e.type = 0;
    (void)QsEffMgrOffset_Apply(&e, &spawner, 1.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(QsEffOffsetOf(&e).offsetA.x, 1.0f);
    EXPECT_EQ(QsEffOffsetOf(&e).scalarA, 2.5f);
    EXPECT_EQ(g_qsLibrary.offsetElement, &e);
    EXPECT_EQ(e.outputColour, 0x80808080u);
}

// A flat quad: layer 0 untextured, the others as `kinds` says; scale (1, 1), colours neutral.
std::string FlatQuad(const std::string& layers) {
    return "element 1 162\ncolor 0x0d0 constant=1 stored=0x80808080\nvec 0x380\ntrack 0x380 base=0:1\n"
           "track 0x3a0 base=0:1\nvec 0x520 constant=1\n" +
           layers;
}

TEST_F(QsEffFamilyTest, LayeredQuadsShareOneEntryAndAScreenCopyThatIsNotReadySuppressesAll) {
    // Four layers of kind 0 open nothing.
    Load(FlatQuad(""));
    QsEffElement e{};
    Start(e);
    Step(e);
    EXPECT_EQ(table->GetCount(), 0u);

    // Kind 5 at scale (1, 1): 480 x 270 pixels of the screen.
    Load(FlatQuad("u8 0x7d8 5\ncolor 0x728 constant=1 stored=0x80808080\n"));
    QsEffElement q{};
    Start(q);
    Step(q);
    ASSERT_EQ(table->GetCount(), 1u);
    EXPECT_EQ(Entry(0), "Range(0) CallStates Matrix Flag(256,0) Flag(128,0) Flag(8,0) Format(38) Vertices Draw(4,4) "
                        "ParamA(0,0) ParamB(1,1)");
    CommandContext out;
    out.SetAllocator(memory);
    table->Draw(out);
    const Vertex24* v = LastVertices(kivo::test::ReadCommandRecords(out.GetFirst())[0].Pointer(0));
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, QsEffPixelScale * 480.0f);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, QsEffPixelScale * 270.0f);
    EXPECT_EQ(v[0].z, -5.0f);
    EXPECT_EQ(v[0].colour, 0x80808080u);

    // A second layer of kind 4 on screen copy 0 holds the whole quad back until the copy is made.
    Load(FlatQuad("u8 0x7d8 5\ncolor 0x728 constant=1 stored=0x80808080\nu8 0x978 4\nu8 0x980 1\n"));
    QsEffElement c{};
    Start(c);
    EXPECT_EQ(QsEffScreenCopyCount(0), 1);
    Step(c);
    EXPECT_EQ(table->GetCount(), 0u);
    QsEffScreenCopyState(0) = 1;
    Step(c);
    EXPECT_EQ(table->GetCount(), 1u) << "both layers in one entry";
    QsEffElementRelease(&c, &spawner);
    EXPECT_EQ(QsEffScreenCopyCount(0), 0);

    // Slot byte 0 (the frame texture) is always ready.
    Load(FlatQuad("u8 0x7d8 4\ncolor 0x728 constant=1 stored=0x80808080\n"));
    QsEffElement f{};
    Start(f);
    Step(f);
    EXPECT_EQ(table->GetCount(), 1u);
}

// A trail swarm of `count` trails from a ring of radius 1, drifting out unless `still`.
std::string TrailSwarm(int prewarm, bool still) {
    return "element 1 103\nvec 0x0d0 constant=0\nvec 0x138 constant=0\nvec 0x1a0 constant=1\n"
           "track 0x208 base=0:100\ntrack 0x228 base=0:1\ntrack 0x248 base=0:0.5\ntrack 0x800 base=0:0.5\n"
           "track 0x860 base=0:1\nu8 0xa98 5\ncolor 0x9e8 constant=1 stored=0x80808080\n"
           "f32 0xe60 0.1\nf32 0xe68 0.1\nf32 0xe70 1\nf32 0xe78 1\n" +
           std::string(still ? "" : "f32 0xe90 0.1\nf32 0xe88 0.05\n") +
           "u16 0xea0 3\nu16 0xea2 8\nu16 0xec0 " + std::to_string(prewarm) + "\n";
}

TEST_F(QsEffFamilyTest, TrailSwarmsPrewarmTheirHistoriesKeepAtMost47AndSkipTrailsWithoutLength) {
    Load(TrailSwarm(10, false));
    QsEffElement e{};
    Start(e);
    const QsEffTrailState& t = QsEffTrailSwarmOf(&e);
    ASSERT_EQ(t.count, 3u);
    for (u32 i = 0; i < t.count; ++i)
        EXPECT_EQ(t.particles[i].count, 11) << "ten pre-warm steps and the first update";
    table->Reset(memory);
    QsEffDrawElement(&e, &spawner);
    EXPECT_EQ(table->GetCount(), 3u) << "one entry per trail and drawn layer";
    for (int k = 0; k < 60; ++k)
        Step(e);
    EXPECT_EQ(t.particles[0].count, 47);
    QsEffElementRelease(&e, &spawner);
    EXPECT_EQ(QsEffTrailSwarmOf(&e).particles, nullptr);

    // Trails whose positions coincide draw nothing and take no vertex memory.
    Load(TrailSwarm(4, true));
    QsEffElement s{};
    Start(s);
    table->Reset(memory);
    const u64 before = memory->GetRemaining();
    QsEffDrawElement(&s, &spawner);
    EXPECT_EQ(table->GetCount(), 0u);
    EXPECT_EQ(memory->GetRemaining(), before);
    QsEffElementRelease(&s, &spawner);
}

// An arc of untextured strands; `extra` goes after the strand and segment tracks.
std::string Arc(int strands, int segments, const std::string& extra = "") {
    return "element 1 102\nvec 0x138 constant=1\ntrack 0x208 base=0:4\n"
           "color 0x300 constant=1 stored=0xffffffff\ntrack 0x8c0 base=0:0.1\ntrack 0x8e0 base=0:1\n"
           "track 0x900 base=0:1\ntrack 0x920 base=0:1\ntrack 0x940 base=0:0.5\ntrack 0x9c0 base=0:0.5\n"
           "track 0x9e0 base=0:0.5\ntrack 0xaa0 base=0:1\nu8 0xcc8 5\ncolor 0xc18 constant=1 stored=0x80808080\n"
           "track 0xb50 int base=0:" +
           std::to_string(strands) + "\ntrack 0xb70 int base=0:" + std::to_string(segments) + "\n" + extra;
}

TEST_F(QsEffFamilyTest, ArcStrandsAreCappedAt128NeedTwoPointsAndKeepTheirShapeWithoutSeedTimers) {
    Bigger(512);
    Load(Arc(200, 4));
    QsEffElement e{};
    Start(e);
    Step(e);
    EXPECT_EQ(table->GetCount(), 128u);

    Load(Arc(3, 1));
    QsEffElement one{};
    Start(one);
    Step(one);
    EXPECT_EQ(table->GetCount(), 0u) << "a segment count of 1 gives one point";

    // The start radius follows the shape seed: seed timers of 0 keep the first shape, timers of
    // 1 give a new one every update.
    for (int interval : {0, 1}) {
        Load(Arc(1, 4, "u16 0xfe6 " + std::to_string(interval) + "\n"));
        QsEffElement a{};
        Start(a);
        std::vector<f32> starts;
        for (int k = 0; k < 4; ++k) {
            g_keyed.clear();
            Step(a);
            ASSERT_EQ(g_keyed.size(), 1u);
            starts.push_back(g_keyed[0].x + 10.0f * g_keyed[0].y + 100.0f * g_keyed[0].z);
        }
        const bool same = starts[1] == starts[2] && starts[2] == starts[3];
        EXPECT_EQ(same, interval == 0) << "interval " << interval;
    }
}

TEST_F(QsEffFamilyTest, StrokesShowWhileTheirHeadRunsOverTheCurveAndNeedTwoPoints) {
    const std::string stroke = "element 1 107\nvec 0x0f0 constant=0\ntrack 0x158 base=0:4\n"
                               "track 0x790 base=0:0.1\ntrack 0x7d0 base=0:0.3\ntrack 0x7f0 base=0:0.1\n"
                               "track 0x810 base=0:0.1\ntrack 0x830 base=0:1\nu8 0xa08 5\n"
                               "color 0x958 constant=1 stored=0x80808080\n";
    Load(stroke + "u8 0xed0 4\n");
    QsEffElement e{};
    Start(e);
    table->Reset(memory);
    QsEffDrawElement(&e, &spawner);
    EXPECT_EQ(table->GetCount(), 1u) << "head 0.1 after the start's update";
    int frames = 0;
    for (; frames < 30 && table->GetCount() != 0; ++frames)
        Step(e);
    EXPECT_EQ(frames, 12) << "gone once head - length reaches 1 (head 1.3 at the 12th update)";

    Load(stroke + "u8 0xed0 1\n");
    QsEffElement k{};
    Start(k);
    Step(k);
    EXPECT_EQ(table->GetCount(), 0u);
}

// A mesh element over ring meshes 1-4 (radii k to k + 0.5, four quads each); layer 0 untextured.
std::string Meshes(const std::string& extra) {
    std::string t;
    for (int k = 1; k <= 4; ++k)
        t += "mesh 0 " + std::to_string(k) + " 4 ring=" + std::to_string(k) + "," + std::to_string(k) + ".5\n";
    return t + "element 1 5\ntrack alpha int base=0:100\ncolor 0x0d0 constant=1 stored=0x80808080\nvec 0x1c8 constant=1\n"
               "vec 0x230 constant=0\nu8 0x3f0 5\ncolor 0x340 constant=1 stored=0x80808080\nu8 0x958 1\nu8 0x959 2\n"
               "u8 0x95a 3\nu8 0x95b 4\n" +
           extra;
}

TEST_F(QsEffFamilyTest, MeshFramesMorphBetweenConsecutiveMeshesAndFacingMode3WaitsAFrame) {
    // Quad 0 of a ring of radii (a, b) has its centroid at x = (a + b) / 4.
    struct Case {
        const char* frame;
        f32 x;
    } cases[] = {{"0", 0.625f}, {"2.25", (3.25f + 3.75f) / 4}, {"3.5", (4.0f + 4.5f) / 4}, {"4.5", 0.625f}};
    for (const Case& c : cases) {
        Load(Meshes(std::string("track 0x298 base=0:") + c.frame + "\n"));
        QsEffElement e{};
        Start(e);
        g_keyed.clear();
        table->Reset(memory);
        QsEffDrawElement(&e, &spawner);
        ASSERT_GE(g_keyed.size(), 4u) << c.frame;
        EXPECT_NEAR(g_keyed[0].x, c.x, 1e-5f) << "mesh frame " << c.frame;
        EXPECT_EQ(table->GetCount(), 4u) << "a ring spread in depth: one entry per polygon";
    }

    Load(Meshes("u8 0x90 3\n"));
    QsEffElement f{};
    Start(f);
    table->Reset(memory);
    QsEffDrawElement(&f, &spawner);
    EXPECT_EQ(table->GetCount(), 0u);
    Step(f);
    EXPECT_EQ(table->GetCount(), 4u);
}

TEST_F(QsEffFamilyTest, MeshLayersShareAnEntryAtOneDepthAndUseTheDualPassOnlyForTwoMode0Layers) {
    LoadText("mesh 0 1 3\nmesh 0 2 65\n");
    const auto* mesh = reinterpret_cast<const QsEffMesh*>(QsEffFindResource(0, 'T', 1));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(QsEffFindResource(0, 'T', 2), nullptr) << "65 quads do not fit the work area";
    std::vector<u8> d(0x988, 0);
    d[Element5DualTextureAt] = 1;
    QsEffTextureRef tex;
    tex.texture = picture;
    auto request = [&](int layers, u8 mode) {
        QsEffMeshRequest q{};
        std::memset(q.colourScale, 128, 4);
        for (int i = 0; i < layers; ++i) {
            q.layerKind[i] = 2;
            q.layerTexture[i] = tex;
            std::memset(q.layerColour[i], 128, 4);
            q.coordinateMode[i] = mode;
        }
        q.layerCount = static_cast<u8>(layers);
        return q;
    };
    auto entries = [&](QsEffMeshRequest q) {
        table->Reset(memory);
        EXPECT_EQ(QsEffDrawMesh(d.data(), mesh, &q), 1);
        std::vector<std::string> out;
        for (u32 i = 0; i < table->GetCount(); ++i)
            out.push_back(Entry(i));
        return out;
    };
    // Three polygons at one depth: one entry per layer.
    const std::vector<std::string> two = entries(request(2, 0));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0].find("Call Call Sampler(1,0) Slot(0,picture) Vertices Draw(4,4)"), std::string::npos)
        << "the layer list, then the dual pass's list: " << two[0];
    EXPECT_NE(two[0].find("Mode(0)"), std::string::npos) << "the dual pass resets the mode at the close";
    EXPECT_EQ(two[1].find("Draw("), std::string::npos) << "layer 1 is drawn by layer 0's pass: " << two[1];
    for (const std::string& e : entries(request(3, 0)))
        EXPECT_EQ(e.find("Mode("), std::string::npos) << "three layers: no dual pass: " << e;
    for (const std::string& e : entries(request(2, 2))) {
        EXPECT_EQ(e.find("Mode("), std::string::npos) << e;
        EXPECT_NE(e.find("Draw(4,4)"), std::string::npos) << "both layers drawn: " << e;
    }
}

TEST_F(QsEffFamilyTest, MeshCoordinateMode1MapsANormalAtTheViewerToTheTextureCentre) {
    LoadText("mesh 0 1 2 ring=1,2\n");
    const auto* mesh = reinterpret_cast<const QsEffMesh*>(QsEffFindResource(0, 'T', 1));
    ASSERT_NE(mesh, nullptr);
    // The camera turns the ring's up normal towards the viewer (+z).
    Mat4& c = g_qsDrawState.cameraMatrix;
    c = Mat4::Identity();
    c.at(1, 1) = 0, c.at(1, 2) = 1, c.at(2, 1) = -1, c.at(2, 2) = 0;
    std::vector<u8> d(0x988, 0);
    QsEffMeshRequest q{};
    std::memset(q.colourScale, 128, 4);
    q.layerKind[0] = 2;
    q.layerTexture[0].texture = picture;
    std::memset(q.layerColour[0], 128, 4);
    q.coordinateMode[0] = 1;
    q.layerCount = 1;
    ASSERT_EQ(QsEffDrawMesh(d.data(), mesh, &q), 1);
    ASSERT_GE(table->GetCount(), 1u);
    CommandContext out;
    out.SetAllocator(memory);
    table->Draw(out);
    int corners = 0;
    for (const auto& call : kivo::test::ReadCommandRecords(out.GetFirst()))
        for (const auto& r : kivo::test::ReadCommandRecords(call.Pointer(0))) {
            if (r.opcode != 0x09) continue;
            const auto* v = reinterpret_cast<const Vertex24*>(r.Pointer(0));
            for (int k = 0; k < 4; ++k, ++corners) {
                EXPECT_FLOAT_EQ(v[k].u, 0.5f);
                EXPECT_FLOAT_EQ(v[k].v, 0.5f);
            }
        }
    EXPECT_EQ(corners, 8);
}

} // namespace
