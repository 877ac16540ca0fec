// Parts-data windows built into draw objects, placed, updated and drawn into a real command
// list; the blocks come from the parts-data writer.
#include "kivo/application/menu/MenuSaveLoadSupport.h"
#include "kivo/framework/MenuDrawObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "writers/PartsDataWriter.h"

using namespace Kivo::Framework;
using kivo::tools::Bytes;

namespace {

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

struct Quad {
    f32 x0, y0, x1, y1; // top-left and bottom-right corners
    f32 u0, v0, u1, v1;
    u32 color;
};

struct Recorded {
    std::vector<u16> opcodes;
    std::vector<Quad> quads; // one per draw, from the vertex block in force
    std::vector<std::pair<const u32*, i32>> uniforms;
    std::vector<u32> drawUniformCounts; // the palette size in force at each draw
    std::vector<i32> formats;
};

// One vertex of a sprite block in the layout of its format.
struct SpriteVertex {
    f32 u = 0, v = 0;
    u32 color = 0;
    f32 x = 0, y = 0;
};
SpriteVertex ReadVertex(const u8* block, i32 format, int i) {
    SpriteVertex out;
    const bool uv = format == 102 || format == 97, colored = format == 102 || format == 100;
    const int stride = (format == 102 ? 8 : format == 97 ? 4 : 0) + (colored ? 4 : 0) + 12;
    const u8* e = block + stride * i;
    if (format == 102) {
        out.u = ks::util::loadLEF32(e);
        out.v = ks::util::loadLEF32(e + 4);
    } else if (uv) {
        out.u = ks::util::loadLE16(e);
        out.v = ks::util::loadLE16(e + 2);
    }
    e += format == 102 ? 8 : uv ? 4 : 0;
    if (colored) {
        out.color = ks::util::loadLE32(e);
        e += 4;
    }
    out.x = ks::util::loadLEF32(e);
    out.y = ks::util::loadLEF32(e + 4);
    return out;
}

Recorded Walk(const Ov::Graphics::CommandContext& ctx) {
    Recorded r;
    const u8* vertices = nullptr;
    i32 uniformCount = 0;
    i32 format = 0;
    for (const u8* c = ctx.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c)) {
        const u16 op = Ov::Graphics::ReadCommandOpcode(c);
        const u8* p = Ov::Graphics::CommandPayload(c);
        r.opcodes.push_back(op);
        if (op == 0x09) vertices = reinterpret_cast<const u8*>(static_cast<uintptr_t>(ks::util::loadLE64(p)));
        if (op == 0x2A) {
            format = static_cast<i32>(ks::util::loadLE32(p));
            r.formats.push_back(format);
        }
        if (op == 0x11) {
            uniformCount = static_cast<i32>(ks::util::loadLE32(p + 8));
            r.uniforms.emplace_back(reinterpret_cast<const u32*>(static_cast<uintptr_t>(ks::util::loadLE64(p))),
                                    uniformCount);
        }
        if (op == 0x24 && vertices != nullptr) {
            // The quad's top-left and bottom-right corners, whatever order the block holds them in.
            const i32 count = static_cast<i32>(ks::util::loadLE32(p + 4));
            SpriteVertex first = ReadVertex(vertices, format, 0), last = first;
            for (int i = 1; i < count; ++i) {
                const SpriteVertex v = ReadVertex(vertices, format, i);
                if (v.x + v.y < first.x + first.y) first = v;
                if (v.x + v.y > last.x + last.y) last = v;
            }
            r.quads.push_back({first.x, first.y, last.x, last.y, first.u, first.v, last.u, last.v, first.color});
            r.drawUniformCounts.push_back(static_cast<u32>(uniformCount));
        }
    }
    return r;
}

// The chip of the fixture: id 1, number 3 of pack 7; table 0 holds the nine frame slices
// (8 x 8 corners, 4-texel edges), table 1 the ten digits, table 2 the gauge frame parts and
// the bar.
const char* const kChips = R"(pack id=7
chip id=1 number=3
sprite chip=1 table=0 u=0 v=0 w=8 h=8
sprite chip=1 table=0 u=8 v=0 w=4 h=8
sprite chip=1 table=0 u=12 v=0 w=8 h=8
sprite chip=1 table=0 u=0 v=8 w=8 h=4
sprite chip=1 table=0 u=8 v=8 w=4 h=4
sprite chip=1 table=0 u=12 v=8 w=8 h=4
sprite chip=1 table=0 u=0 v=12 w=8 h=6
sprite chip=1 table=0 u=8 v=12 w=4 h=6
sprite chip=1 table=0 u=12 v=12 w=8 h=6
sprite chip=1 table=2 u=0 v=32 w=4 h=8
sprite chip=1 table=2 u=4 v=32 w=8 h=8
sprite chip=1 table=2 u=12 v=32 w=4 h=8
sprite chip=1 table=2 u=16 v=32 w=8 h=8
sprite chip=1 table=3 u=0 v=48 w=16 h=8
)";

std::string Digits() {
    std::string s;
    for (int d = 0; d < 10; ++d)
        s += "sprite chip=1 table=1 u=" + std::to_string(d * 6) + " v=20 w=6 h=8 palette=" + std::to_string(d) + "\n";
    return s;
}

class MenuDrawObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        g_menuSystem = MenuSystem{};
        window = NewMenuWindow<PlainWindow>();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
    }
    void TearDown() override {
        MenuWindow::Delete(window);
        ReleaseMenuTables();
        context.Init();
        area.reset();
    }

    // Parses the text (chips and digits first) and builds window 0.
    bool Build(const std::string& windows, bool withChips = true) {
        kivo::tools::PartsDataDesc desc;
        std::string error;
        const std::string text = (withChips ? std::string(kChips) + Digits() : std::string()) + windows;
        EXPECT_TRUE(kivo::tools::parsePartsDataText(text, desc, error)) << error;
        block = kivo::tools::partsDataBlock(desc);
        return BuildBlock();
    }
    bool BuildBlock() {
        EXPECT_TRUE(parts.Parse(block.data(), block.size()));
        return BuildDrawObjectsFromParts(window, &parts, 0);
    }
    ChipTexture* LoadChip(u8 kind = 0) {
        return AddChipTexture(7u << 16 | 3, std::make_shared<Ov::Graphics::Texture>(), 64, 64, kind);
    }
    MenuDrawObject* Object(u32 i) { return window->drawObjects->Get(i); }
    Recorded DrawAll(u32 alpha = 255, u32 brightness = 255) {
        MenuDrawState state;
        state.alpha = alpha;
        state.brightness = brightness;
        context.Clear();
        window->drawObjects->Draw(context, state);
        return Walk(context);
    }

    std::unique_ptr<framework_test::AreaPool> area;
    PlainWindow* window = nullptr;
    Ov::Graphics::CommandContext context;
    Bytes block;
    PartsData parts;
};

TEST_F(MenuDrawObjectTest, OneRecordOfEachKindGivesItsKindAndLength) {
    ASSERT_TRUE(Build("window x=10 y=20 w=300 h=200 priority=-5 flags=1\n"
                      "group id=11\nimage id=12\ntext id=13\nlist id=14\nnumber id=15\ngauge id=16\n"));
    MenuDrawObjectList& list = *window->drawObjects;
    ASSERT_EQ(list.count, 6);
    EXPECT_NE(dynamic_cast<MenuGroupDrawObject*>(Object(0)), nullptr);
    EXPECT_NE(dynamic_cast<MenuImageDrawObject*>(Object(1)), nullptr);
    EXPECT_NE(dynamic_cast<MenuTextDrawObject*>(Object(2)), nullptr);
    EXPECT_NE(dynamic_cast<MenuListDrawObject*>(Object(3)), nullptr);
    EXPECT_NE(dynamic_cast<MenuNumDrawObject*>(Object(4)), nullptr);
    EXPECT_NE(dynamic_cast<MenuGaugeDrawObject*>(Object(5)), nullptr);
    const u32 lengths[5] = {48, 44, 36, 24, 32};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(Object(i + 1)->record - Object(i)->record, static_cast<std::ptrdiff_t>(lengths[i])) << i;
        EXPECT_EQ(Object(i)->recordId, static_cast<i16>(11 + i));
        EXPECT_EQ(Object(i)->listIndex, i);
    }
    EXPECT_NE(list.flags & MenuDrawObjectList::HasGauge, 0u);
    EXPECT_NE(list.flags & MenuDrawObjectList::RootVisible, 0u);
    EXPECT_EQ(window->x, 10);
    EXPECT_EQ(window->height, 200);
    EXPECT_EQ(window->priority, 85);
    EXPECT_EQ(FindDrawObjectById(&list, 15), Object(4));
    EXPECT_TRUE(FindDrawObjectById(&list, 99)->IsDummy());
    EXPECT_TRUE(list.Get(6)->IsDummy());
    // The dummy takes every operation and stays as it was.
    MenuDrawObject& dummy = DummyDrawObject();
    dummy.SetVisible(true, true);
    dummy.Move(true, 5, 5);
    EXPECT_FALSE(dummy.IsVisible());
    EXPECT_EQ(dummy.x, 0.0f);
}

TEST_F(MenuDrawObjectTest, ADamagedWindowIsRefusedWithAMessage) {
    ASSERT_TRUE(Build("window\ngroup id=1\nimage id=2\n", false));
    Bytes good = block;
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* message;
    } cases[] = {
        {"invalid kind", [](Bytes& b) { b[ks::util::loadLE32(b.data() + 8) + 16 + 48 + 5] = 9; }, "has kind 9"},
        {"record past the end", [](Bytes& b) { b.resize(b.size() - 10); }, "runs past the block"},
        {"count past the end", [](Bytes& b) { kivo::tools::putU16(b, ks::util::loadLE32(b.data() + 8), 500); },
         "runs past the block"},
        {"window offset outside", [](Bytes& b) { kivo::tools::putU32(b, 8, 0x7FFFFFF0u); }, "lies outside the block"},
    };
    for (const Case& c : cases) {
        block = good;
        c.damage(block);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(BuildBlock()) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("parts pack 0 window 0"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(window->drawObjects->count, 0) << c.what;
    }
    // An index without a record is an empty window.
    block = good;
    ASSERT_TRUE(parts.Parse(block.data(), block.size()));
    EXPECT_TRUE(BuildDrawObjectsFromParts(window, &parts, 5));
    EXPECT_EQ(window->drawObjects->count, 0);
}

TEST_F(MenuDrawObjectTest, PlacementAddsTheAncestorGroupsPositions) {
    ASSERT_TRUE(Build("window\n"
                      "group depth=0 x=10 y=1\ngroup depth=1 x=20 y=2\ngroup depth=2 x=30 y=3\n"
                      "group depth=1 x=40 y=4\ngroup depth=0 x=50 y=5\n",
                      false));
    EXPECT_EQ(Object(2)->offsetX, 30.0f);
    EXPECT_EQ(Object(2)->offsetY, 3.0f);
    EXPECT_EQ(Object(2)->x, 60.0f) << "offset plus its own position";
    EXPECT_EQ(Object(3)->offsetX, 10.0f);
    EXPECT_EQ(Object(4)->offsetX, 0.0f);
    EXPECT_EQ(Object(4)->offsetY, 0.0f);

    ASSERT_TRUE(Build("window\ngroup depth=0 x=10 y=1\nimage depth=1 x=5\nimage depth=1 x=6\n", false));
    EXPECT_EQ(Object(1)->offsetX, 10.0f);
    EXPECT_EQ(Object(1)->x, 15.0f);
    EXPECT_EQ(Object(2)->offsetX, 0.0f) << "the first image's step popped the group's entry";
}

TEST_F(MenuDrawObjectTest, VisibilityFadeAndMoveFollowTheGroupFlags) {
    LoadChip();
    ASSERT_TRUE(Build("window\n"
                      "group depth=0 chip=1 selector=0x0000 flags=1 x=0 y=0 w=100 h=50\n"
                      "image depth=1 visible=1\nimage depth=1 visible=0\nimage depth=0 visible=1\n"));
    auto* group = static_cast<MenuGroupDrawObject*>(Object(0));
    EXPECT_TRUE(group->IsVisible()) << "a group with a frame texture shows";
    EXPECT_NE(group->groupFlags & MenuGroupDrawObject::GroupHasFrame, 0);
    EXPECT_TRUE(Object(1)->IsVisible());
    EXPECT_FALSE(Object(2)->IsVisible());
    EXPECT_EQ(Object(2)->flags & MenuDrawObject::FlagVisibleAtBuild, 0);

    group->Move(true, 0.6f, -1.5f);
    EXPECT_FLOAT_EQ(group->x, 0.6f);
    EXPECT_FLOAT_EQ(group->y, -1.5f);
    EXPECT_EQ(Object(1)->x, 0.0f);
    EXPECT_EQ(Object(1)->y, -1.0f) << "the subtree moves by whole units";
    EXPECT_EQ(Object(3)->y, 0.0f) << "not part of the subtree";

    group->fade = {};
    group->fade.from = 1.0f;
    group->fade.duration = 3.0f;
    group->fade.hideAtEnd = 1;
    for (int i = 0; i < 2; ++i)
        group->UpdateFade();
    EXPECT_TRUE(group->IsVisible());
    EXPECT_NE(group->fade.duration, 0.0f);
    group->UpdateFade();
    EXPECT_EQ(group->fade.duration, 0.0f);
    EXPECT_FALSE(group->IsVisible());
    EXPECT_FALSE(Object(1)->IsVisible()) << "hidden with its subtree";
    EXPECT_TRUE(Object(3)->IsVisible());

    // A group without a frame texture and without a pane is hidden at attach.
    ASSERT_TRUE(Build("window\ngroup chip=0\n"));
    EXPECT_FALSE(Object(0)->IsVisible());
}

TEST_F(MenuDrawObjectTest, MoveStepsTheEaseOnTheLayersFrames) {
    ASSERT_TRUE(Build("window\nimage x=0 y=0\n", false));
    MenuDrawObject* o = Object(0);
    o->move = {};
    o->move.duration = 4;
    o->move.delay = 2;
    o->move.startX = 10;
    o->move.deltaX = 8;
    o->move.deltaY = -3;
    o->move.active = 1;
    std::vector<f32> xs;
    for (u32 frame = 0; frame < 8; ++frame) {
        g_menuSystem.frameCounters[0] = frame;
        o->UpdateMove();
        xs.push_back(o->x);
    }
    EXPECT_EQ(xs, (std::vector<f32>{0, 0, 10, 12, 14, 16, 18, 18}));
    EXPECT_EQ(o->y, -3.0f);
    EXPECT_EQ(o->move.active, 0);
}

TEST_F(MenuDrawObjectTest, GroupDrawRecordsTheNineSlices) {
    ChipTexture* chip = LoadChip();
    const u32 palette[4] = {0, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    ASSERT_TRUE(AddChipPalette(*chip, 2, palette, 4));
    ASSERT_TRUE(Build("window\ngroup chip=1 selector=0x0000 palette=2 insetx=2 insety=1 x=10 y=20 w=100 h=40 "
                      "color=0xC8804020\n"));
    Object(0)->alpha = 200;
    const Recorded r = DrawAll(200, 255);
    ASSERT_EQ(r.quads.size(), 9u);
    // left 12, top 21, inner 96 x 38; corners 8 wide, top row 8 high, bottom row 6 high.
    const f32 expect[9][4] = {{12, 21, 20, 29}, {20, 21, 100, 29}, {100, 21, 108, 29},
                              {12, 29, 20, 53}, {20, 29, 100, 53}, {100, 29, 108, 53},
                              {12, 53, 20, 59}, {20, 53, 100, 59}, {100, 53, 108, 59}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r.quads[i].x0, expect[i][0]) << i;
        EXPECT_EQ(r.quads[i].y0, expect[i][1]) << i;
        EXPECT_EQ(r.quads[i].x1, expect[i][2]) << i;
        EXPECT_EQ(r.quads[i].y1, expect[i][3]) << i;
    }
    EXPECT_FLOAT_EQ(r.quads[4].u0, 8.0f / 64);
    EXPECT_FLOAT_EQ(r.quads[4].v1, 12.0f / 64);
    // 200 x 200 x 129 / 32768 = 157 (a division by 255 would give 156); alpha 0xC8 scaled by it.
    EXPECT_EQ(r.quads[0].color, 0x7B804020u);
    EXPECT_EQ(r.formats.front(), SpriteBindFormat) << "bound with a texture and colours";
    EXPECT_EQ(r.formats.back(), SpriteFormatTexturedColored);
    ASSERT_FALSE(r.uniforms.empty());
    EXPECT_EQ(r.uniforms[0].second, 4);
    EXPECT_EQ(r.uniforms[0].first[1], 0xFF0000FFu);

    // No room for the middle row: only the top and bottom rows are drawn.
    ASSERT_TRUE(Build("window\ngroup chip=1 selector=0x0000 x=0 y=0 w=40 h=14\n"));
    EXPECT_EQ(DrawAll().quads.size(), 6u);
}

TEST(MenuNumberTest, DigitsFillLayOutAndClamp) {
    EXPECT_EQ(GetMaxForDigits(0), 0);
    EXPECT_EQ(GetMaxForDigits(1), 9);
    EXPECT_EQ(GetMaxForDigits(7), 9999999);
    EXPECT_EQ(GetMaxForDigits(8), 99999999);
    EXPECT_EQ(GetMaxForDigits(16), 99999999);
    EXPECT_EQ(GetDigitCount(0), 1);
    EXPECT_EQ(GetDigitCount(-120), 3);

    struct Case {
        int digits;
        i32 value;
        bool zeroFill;
        std::vector<int> buffer;
    } cases[] = {
        {5, 123, false, {-1, -1, 1, 2, 3}},
        {3, 7, true, {0, 0, 7}},
        {3, 0, false, {-1, -1, 0}},
        {2, 345, false, {4, 5}},
    };
    for (const Case& c : cases) {
        i8 buffer[16];
        FillDigits(buffer, c.digits, c.value, c.zeroFill);
        EXPECT_EQ(std::vector<int>(buffer, buffer + c.digits), c.buffer) << c.value;
    }

    MenuNumDrawObject n;
    n.w = 10;
    n.spacing = 7;
    n.digitCount = 5;
    n.numFlags = 2; // right
    n.SetValue(123);
    EXPECT_EQ(n.alignOffset, 2 * 7);
    n.numFlags = 1; // centre
    n.SetValue(123);
    EXPECT_EQ(n.alignOffset, 7);
    n.spacing = 12;
    n.numFlags = 2;
    n.SetValue(123);
    EXPECT_EQ(n.alignOffset, 2 * 10) << "the spacing is capped by the width";
    n.numFlags = 3;
    n.SetValue(5);
    EXPECT_EQ(n.alignOffset, 20) << "alignment 3 keeps the offset";
    n.numFlags = 0;
    n.SetDigitCount(4);
    n.SetValue(100000);
    EXPECT_EQ(n.value, 9999);
    n.SetDigitCount(40);
    EXPECT_EQ(n.digitCount, 16) << "the buffer holds 16 digits";
    n.SetValue(-5);
    EXPECT_EQ(n.value, 0);
}

TEST_F(MenuDrawObjectTest, ZeroFilledLeadingDigitsAreDimmed) {
    LoadChip();
    ASSERT_TRUE(Build("window\nnumber chip=1 selector=0x0100 digits=3 spacing=6 flags=4 x=100 y=50 w=6 h=8 "
                      "color=0xFFFFFFFF\n"
                      "number chip=1 selector=0x0100 digits=40 x=0 y=0 w=6 h=8\n"));
    auto* n = static_cast<MenuNumDrawObject*>(Object(0));
    EXPECT_NE(n->numFlags & MenuNumDrawObject::DimZeros, 0);
    n->SetValue(7);
    EXPECT_EQ(static_cast<MenuNumDrawObject*>(Object(1))->digitCount, 16) << "a record count above 16 is clamped";
    Object(1)->SetVisible(false, false);
    const Recorded r = DrawAll(200, 255);
    ASSERT_EQ(r.quads.size(), 3u);
    // Alpha 200: the zeros at brightness 100 and alpha 50, the 7 at full factors.
    EXPECT_EQ(r.quads[0].color, ModulateColor(0xFFFFFFFFu, 50, 100));
    EXPECT_EQ(r.quads[1].color, ModulateColor(0xFFFFFFFFu, 50, 100));
    EXPECT_EQ(r.quads[2].color, ModulateColor(0xFFFFFFFFu, 200, 200));
    EXPECT_EQ(r.quads[0].x0, 100.0f);
    EXPECT_EQ(r.quads[2].x0, 112.0f);
    EXPECT_FLOAT_EQ(r.quads[2].u0, 42.0f / 64) << "digit 7's sprite";
}

TEST_F(MenuDrawObjectTest, ThePalettePathDarkensEightTimesThenDrawsTheRealPalette) {
    ChipTexture* chip = LoadChip(2);
    const u32 palette[3] = {0, 0xFF112233u, 0xFF445566u};
    ASSERT_TRUE(AddChipPalette(*chip, 5, palette, 3));
    ASSERT_TRUE(Build("window\nimage chip=1 table=3 row=0 palette=5 flags=0x4001 x=4 y=6 w=32 h=16 "
                      "color0=0xFFFFFFFF color1=0xFFFFFFFF color2=0xFFFFFFFF color3=0xFFFFFFFF\n"));
    auto* image = static_cast<MenuImageDrawObject*>(Object(0));
    EXPECT_EQ(image->rect.left, 16) << "mirrored horizontally at attach";
    EXPECT_EQ(image->rect.right, 0);
    const Recorded r = DrawAll();
    ASSERT_EQ(r.quads.size(), 9u);
    ASSERT_EQ(r.uniforms.size(), 2u);
    EXPECT_EQ(r.uniforms[0].second, 256);
    EXPECT_EQ(r.uniforms[0].first[0], 0u);
    EXPECT_EQ(r.uniforms[0].first[1], 0x30000000u);
    EXPECT_EQ(r.uniforms[0].first[255], 0x30000000u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.drawUniformCounts[i], 256u) << i;
    EXPECT_EQ(r.drawUniformCounts[8], 3u);
    EXPECT_EQ(r.uniforms[1].first[2], 0xFF445566u);
    EXPECT_EQ(r.formats.back(), SpriteFormatTexturedColored);
    // Kind 2 keeps its rectangles in quarter units: u = 16 * 4 / 64.
    EXPECT_FLOAT_EQ(r.quads[0].u0, 1.0f);
    EXPECT_EQ(r.quads[0].x0, 4.0f);
    EXPECT_EQ(r.quads[0].y1, 22.0f);
}

TEST_F(MenuDrawObjectTest, GaugeCutsItsBarAndScrolls) {
    LoadChip();
    ASSERT_TRUE(Build("window\ngauge framechip=1 frameselector=0x0200 barchip=1 barselector=0x0300 "
                      "framex=0 framey=0 framelength=40 frameheight=8 barx=2 bary=1 barlength=30 barheight=6 "
                      "flags=0x01 x=10 y=10 w=40 h=8\n"
                      "gauge framechip=1 frameselector=0x0200 barchip=1 barselector=0x0300 stepx=2 flags=0x01\n"));
    auto* g = static_cast<MenuGaugeDrawObject*>(Object(0));
    Object(1)->SetVisible(false, false);
    Recorded r = DrawAll();
    EXPECT_EQ(r.quads.size(), 3u) << "0 percent draws only the frame";
    EXPECT_EQ(r.quads[1].x0, 14.0f);
    EXPECT_EQ(r.quads[1].x1, 46.0f);
    EXPECT_EQ(r.quads[2].x1, 50.0f);
    g->percent = 100;
    r = DrawAll();
    ASSERT_EQ(r.quads.size(), 4u);
    EXPECT_FLOAT_EQ(r.quads[3].u1, 16.0f / 64) << "the whole bar sprite";
    EXPECT_EQ(r.quads[3].x1, 42.0f);
    g->percent = 50;
    r = DrawAll();
    EXPECT_FLOAT_EQ(r.quads[3].u1, 8.0f / 64) << "the bar sprite is cut to the fill";
    EXPECT_EQ(r.quads[3].x1, 27.0f);

    auto* s = static_cast<MenuGaugeDrawObject*>(Object(1));
    s->Update();
    EXPECT_EQ(s->bar.left, 14);
    EXPECT_EQ(s->bar.right, 30);
    s->Update();
    EXPECT_EQ(s->bar.left, 14) << "every second update scrolls";
    s->Update();
    EXPECT_EQ(s->bar.left, 12);
}

TEST_F(MenuDrawObjectTest, TextRecordsTakeScaleSpacingAndColour) {
    ASSERT_TRUE(Build("window\ntext hscale=50 vscale=200 spacing=120 flags=8 fontindex=3 color=0xFF00FF00\n"
                      "text vscale=100 spacing=5\n",
                      false));
    auto* t = static_cast<MenuTextDrawObject*>(Object(0));
    EXPECT_EQ(t->lineSpacing, 0) << "spacing of 100 and more counts as 0";
    EXPECT_FLOAT_EQ(t->scaleX, 0.5f);
    EXPECT_EQ(t->fontIndex, 3);
    EXPECT_EQ(t->color, 0xFF00FF00u);
    ASSERT_NE(t->text.state, nullptr);
    EXPECT_EQ(t->text.state->scaleY, 2 << 16);
    EXPECT_NE(t->text.state->flags & Kivo::Platform::TextFlagHeaderOption, 0u);
    EXPECT_EQ(static_cast<MenuTextDrawObject*>(Object(1))->lineSpacing, 5);
}

TEST(TextPaneInitializerTest, CollectsOnlyBetweenBeginAndApply) {
    text_pane_extension::TextPaneInitializer init;
    auto* a = reinterpret_cast<ks::lyt::PaneBase*>(0x1000);
    auto* b = reinterpret_cast<ks::lyt::PaneBase*>(0x2000);
    init.registerTextPane(a);
    EXPECT_EQ(init.GetCount(), 0u) << "before beginCollect";
    init.beginCollect();
    init.registerTextPane(b);
    init.registerTextPane(a);
    init.registerTextPane(a);
    EXPECT_EQ(init.GetCount(), 2u) << "one entry per pane";
    init.unregisterTextPane(reinterpret_cast<ks::lyt::PaneBase*>(0x3000));
    init.unregisterTextPane(b);
    EXPECT_EQ(init.GetCount(), 1u);
    EXPECT_TRUE(init.Contains(a));
    init.beginCollect();
    EXPECT_EQ(init.GetCount(), 0u) << "beginCollect empties the set";
    init.registerTextPane(a);
    EXPECT_EQ(init.GetCount(), 1u);
    // applyTexts sets the panes up, which these stand-in addresses are not (TextPaneApplyTest
    // runs it over real panes).
    init.unregisterTextPane(a);
    init.applyTexts();
    EXPECT_EQ(init.GetCount(), 0u);
    EXPECT_FALSE(init.IsCollecting());
    init.registerTextPane(a);
    EXPECT_EQ(init.GetCount(), 0u) << "after applyTexts";
}

TEST(PartsDataTest, TheChipListAndSpriteTablesAreBounded) {
    kivo::tools::PartsDataDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parsePartsDataText("pack id=-2\nchip id=0x0102 number=9\nchip id=5 number=1\n"
                                                "sprite chip=0x0102 table=1 u=3 v=4 w=5 h=6 palette=7\n",
                                                desc, error))
        << error;
    Bytes b = kivo::tools::partsDataBlock(desc);
    PartsData parts;
    ASSERT_TRUE(parts.Parse(b.data(), b.size()));
    EXPECT_EQ(parts.GetChipCount(), 2u);
    u16 number = 0;
    ASSERT_TRUE(parts.FindChip(0x0102, number));
    EXPECT_EQ(parts.ChipCode(number), 0xFFFE0009u);
    PartsSprite s;
    ASSERT_TRUE(parts.GetSprites(0x0102, 1, 0, 1, &s));
    EXPECT_EQ(s.u, 3);
    EXPECT_EQ(s.Height(), 6);
    EXPECT_EQ(s.Palette(), 7);
    EXPECT_FALSE(parts.GetSprites(0x0102, 1, 10000, 1, &s)) << "past the end of the block";
    EXPECT_FALSE(parts.GetSprites(0x0103, 0, 0, 1, &s)) << "no table set";
    EXPECT_FALSE(parts.GetSprites(0x0202, 0, 0, 1, &s)) << "no sub-section";

    // A zero-length entry ends the list.
    const u32 list = ks::util::loadLE32(b.data() + 12);
    b[list + 8 + 5] = 0;
    ASSERT_TRUE(parts.Parse(b.data(), b.size()));
    EXPECT_EQ(parts.GetChipCount(), 1u);
    EXPECT_FALSE(parts.FindChip(5, number));
    // Sections outside the block are absent; a header too short is refused.
    kivo::tools::putU32(b, 8, 0xFFFFFF00u);
    kivo::tools::putU32(b, 12, 0xFFFFFF00u);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(parts.Parse(b.data(), b.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(parts.HasChipList());
    EXPECT_FALSE(parts.HasSpriteTables());
    EXPECT_FALSE(parts.Parse(b.data(), 12));

    EXPECT_FALSE(kivo::tools::parsePartsDataText("group id=1\n", desc, error));
    EXPECT_NE(error.find("needs a window"), std::string::npos) << error;
}

} // namespace

namespace {

// A window whose draw objects wrap the panes of a small layout.
class MenuPaneDrawObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        window = NewMenuWindow<PlainWindow>();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
    }
    void TearDown() override {
        MenuWindow::Delete(window);
        if (tree != nullptr) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        ks::lyt::RootParam::destroy(root);
        context.Init();
        area.reset();
    }
    ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, const char* name, f32 x,
                                f32 y) {
        ks::lyt::PaneParamBase* b = parent->addChild(static_cast<u32>(type));
        std::strcpy(b->getData().name, name);
        b->getData().position[0] = x;
        b->getData().position[1] = y;
        b->getData().size[0] = 64;
        b->getData().size[1] = 32;
        return b;
    }
    void Build() {
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(window, tree));
    }
    MenuDrawObject* Object(u32 i) { return window->drawObjects->Get(i); }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{8u << 20, "panes"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::RootPane* tree = nullptr;
    PlainWindow* window = nullptr;
    Ov::Graphics::CommandContext context;
};

TEST_F(MenuPaneDrawObjectTest, PanesGetTheirKindsPlacesAndPaneForwarding) {
    ks::lyt::PaneParamBase* group = Add(root, ks::lyt::PaneType::Group, "group", 100, 50);
    Add(group, ks::lyt::PaneType::Image, "icon", 10.6f, 4.2f)->getData().hidden = 1;
    Add(group, ks::lyt::PaneType::Text, "label", 0, 0);
    ks::lyt::PaneParamBase* list = Add(root, ks::lyt::PaneType::List, "list", 0, 0);
    ks::util::storeLE16(list->getBody() + ks::lyt::ListRecord::Rows, 0); // the template alone, no items
    Add(list, ks::lyt::PaneType::Numeric, "value", 0, 0);
    Build();
    ASSERT_EQ(window->drawObjects->count, 6);
    EXPECT_NE(dynamic_cast<MenuGroupDrawObject*>(Object(0)), nullptr) << "the root";
    EXPECT_NE(dynamic_cast<MenuGroupDrawObject*>(Object(1)), nullptr);
    EXPECT_NE(dynamic_cast<MenuImageDrawObject*>(Object(2)), nullptr);
    EXPECT_NE(dynamic_cast<MenuTextDrawObject*>(Object(3)), nullptr);
    EXPECT_NE(dynamic_cast<MenuListDrawObject*>(Object(4)), nullptr);
    EXPECT_NE(dynamic_cast<MenuNumDrawObject*>(Object(5)), nullptr);
    EXPECT_EQ(Object(5)->insideList, 1);
    EXPECT_EQ(Object(3)->insideList, 0);

    MenuDrawObject* icon = Object(2);
    EXPECT_EQ(icon->GetDepth(), 2u);
    EXPECT_EQ(icon->paneX, 10) << "whole units";
    EXPECT_EQ(icon->offsetX, 100.0f) << "the group's local position";
    EXPECT_FALSE(icon->IsVisible()) << "the pane's hidden byte";
    EXPECT_TRUE(Object(1)->IsVisible());
    EXPECT_NE(Object(1)->flags & MenuDrawObject::FlagVisibleAtBuild, 0);

    icon->SetVisible(true, false);
    EXPECT_EQ(icon->pane->getParam()->getData().hidden, 0);
    icon->Move(false, 5, -2);
    EXPECT_FLOAT_EQ(icon->GetLocalPosition().x, 15.0f);
    icon->ResetPosition(false);
    EXPECT_EQ(icon->GetLocalPosition().x, 10.0f);
    icon->SetScale(2, 3);
    EXPECT_EQ(icon->GetScale().y, 3.0f);
    struct Anchor {
        int index;
        f32 h, v;
    } anchors[] = {{0, 0, 0}, {5, 1, 2}, {7, 2, 1}, {8, 2, 2}, {9, 0, 0}, {-1, 0, 0}};
    for (const Anchor& a : anchors) {
        icon->SetPaneAnchor(a.index);
        EXPECT_EQ(icon->pane->getParam()->getData().parentAnchor[0], a.h) << a.index;
        EXPECT_EQ(icon->pane->getParam()->getData().parentAnchor[1], a.v) << a.index;
    }
    // The fade writes into the pane's alpha.
    icon->fade = {};
    icon->fade.from = 1;
    icon->fade.to = 0.5f;
    icon->fade.duration = 2;
    icon->UpdateFade();
    icon->UpdateFade();
    EXPECT_FLOAT_EQ(icon->pane->getParam()->getData().color[3], 0.5f);
    // Record objects keep none of the pane-only operations.
    MenuGroupDrawObject record;
    record.SetScale(4, 4);
    record.SetPaneAnchor(4);
    EXPECT_EQ(record.GetScale().x, 1.0f);
}

// The save rows' thumbnails are set through this: only an image pane takes a picture.
TEST_F(MenuPaneDrawObjectTest, TheImagePaneOfADrawObject) {
    Add(root, ks::lyt::PaneType::Image, "thumbnail", 0, 0);
    Add(root, ks::lyt::PaneType::Text, "label", 0, 0);
    Build();
    MenuDrawObject* image = Object(1);
    MenuDrawObject* text = Object(2);
    EXPECT_EQ(Kivo::Application::MenuSaveLoad::GetImagePane(image), image->pane);
    EXPECT_EQ(Kivo::Application::MenuSaveLoad::GetImagePane(text), nullptr);
    EXPECT_EQ(Kivo::Application::MenuSaveLoad::GetImagePane(Object(0)), nullptr) << "the root pane";
    MenuImageDrawObject record;
    EXPECT_EQ(Kivo::Application::MenuSaveLoad::GetImagePane(&record), &record) << "no pane: the object";
    EXPECT_EQ(Kivo::Application::MenuSaveLoad::GetImagePane(nullptr), nullptr);
}

TEST_F(MenuPaneDrawObjectTest, PaneImagesScaleTheQuadByAQuarter) {
    Add(root, ks::lyt::PaneType::Image, "icon", 40, 20);
    Build();
    auto* icon = static_cast<MenuImageDrawObject*>(Object(1));
    icon->customDraw = [](Ov::Graphics::CommandContext& ctx, MenuDrawState& state, MenuDrawObject*, u64 user) {
        ctx.SetColor(state.color);
        *reinterpret_cast<u32*>(user) = state.color;
    };
    u32 seen = 0;
    icon->customUser = reinterpret_cast<u64>(&seen);
    MenuDrawState state;
    icon->Draw(context, state);
    EXPECT_EQ(seen, 0xFFFFFFFFu) << "the pane's colour";
    // The callback draws at the quad: (40, 20, 64, 32) / 4.
    icon->customDraw = [](Ov::Graphics::CommandContext&, MenuDrawState& s, MenuDrawObject*, u64 user) {
        auto* out = reinterpret_cast<f32*>(user);
        out[0] = s.x;
        out[1] = s.y;
        out[2] = s.width;
        out[3] = s.height;
    };
    f32 quad[4] = {};
    icon->customUser = reinterpret_cast<u64>(quad);
    context.Clear();
    icon->Draw(context, state);
    EXPECT_EQ(quad[0], 10.0f);
    EXPECT_EQ(quad[1], 5.0f);
    EXPECT_EQ(quad[2], 16.0f);
    EXPECT_EQ(quad[3], 8.0f);
    EXPECT_EQ(Walk(context).quads.size(), 0u) << "pane images draw through their layout";
}

} // namespace

namespace {

// The menu layers update a window's draw objects before its procedure and draw them after it.
TEST(MenuLayerDrawObjectTest, LayersUpdateAndDrawTheWindowsObjects) {
    framework_test::AreaPool area(8, 8u << 20, "menu test");
    g_menuInputState = MenuInputState{};
    InitMenuSystem();
    ChipTexture* chip = AddChipTexture(7u << 16 | 3, std::make_shared<Ov::Graphics::Texture>(), 64, 64, 0);
    ASSERT_TRUE(chip->IsLoaded());
    kivo::tools::PartsDataDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parsePartsDataText(std::string(kChips) + Digits() +
                                                    "window x=8 y=8 w=100 h=40\n"
                                                    "group chip=1 selector=0 w=100 h=40 color=0xFFFFFFFF\n"
                                                    "number chip=1 selector=0x0100 digits=2 w=6 h=8 spacing=6\n",
                                                desc, error))
        << error;
    const Bytes block = kivo::tools::partsDataBlock(desc);
    PartsData parts;
    ASSERT_TRUE(parts.Parse(block.data(), block.size()));
    PlainWindow* w = NewMenuWindow<PlainWindow>();
    w->Open(0, nullptr);
    ASSERT_TRUE(BuildDrawObjectsFromParts(w, &parts, 0));
    MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr);
    MenuDrawObject* number = w->drawObjects->Get(1);
    number->fade.from = 1;
    number->fade.duration = 1;
    UpdateMenuLayer(0, false, false);
    EXPECT_EQ(number->fade.duration, 0.0f) << "stepped by the layer update";
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
    w->alpha = 128;
    UpdateMenuLayer(0, false, false);
    DrawMenuWindows(context);
    const Recorded r = Walk(context);
    ASSERT_EQ(r.quads.size(), 9u + 1u) << "the frame and one digit";
    EXPECT_EQ(r.quads[0].color >> 24, 128u) << "the window's alpha reaches the objects";
    EXPECT_EQ(r.quads[0].x0, 8.0f) << "record objects lie relative to their window";
    EXPECT_EQ(r.quads[0].y0, 8.0f);
    const auto lens = std::find(r.opcodes.begin(), r.opcodes.end(), u16(0x14));
    const auto firstDraw = std::find(r.opcodes.begin(), r.opcodes.end(), u16(0x24));
    EXPECT_TRUE(lens < firstDraw) << "the menu space's lens is set before the first sprite";
    ShutdownMenuSystem();
    ReleaseMenuTables();
}

} // namespace

namespace {

TEST_F(MenuPaneDrawObjectTest, LookUpsMissesAndTheDummy) {
    ks::lyt::PaneParamBase* group = Add(root, ks::lyt::PaneType::Group, "frame", 0, 0);
    Add(group, ks::lyt::PaneType::Text, "label", 0, 0);
    group->hashId = 0x83DCEFB7u;
    Build();
    MenuDrawObject* frame = Object(1);
    ASSERT_NE(frame->GetPaneHash(), 0u);
    EXPECT_EQ(MenuWindow::FindDrawObject(window->drawObjects, frame->GetPaneHash()), frame);
    EXPECT_EQ(window->FindDrawObject(frame->GetPaneHash()), frame);

    MenuDrawObject* miss = window->FindDrawObject(0x12345678u);
    ASSERT_TRUE(miss->IsDummy());
    EXPECT_EQ(miss->GetPaneHash(), 0u);
    miss->SetPosition(10, 20);
    miss->SetWidth(99);
    miss->SetAlpha(3);
    miss->SetBrightness(4);
    miss->SetUserId(7);
    miss->SetPattern(2);
    miss->SetPatternOff(true);
    miss->StartFade(1.0f, 0.0f, 0.0f, 5.0f, 0, true);
    const u32 four[4] = {1, 2, 3, 4};
    miss->SetColors(four);
    EXPECT_EQ(miss->x, 0.0f);
    EXPECT_EQ(miss->w, 0.0f);
    EXPECT_EQ(miss->alpha, 255);
    EXPECT_EQ(miss->brightness, 255);
    EXPECT_EQ(miss->userId, 0xFFFF);
    EXPECT_EQ(miss->pattern, 0);
    EXPECT_EQ(miss->flags, 0);
    EXPECT_EQ(miss->fade.duration, 0.0f);
    EXPECT_EQ(miss->FindChild("label"), nullptr);

    EXPECT_EQ(frame->FindChild("label"), Object(2));
    EXPECT_EQ(frame->FindChild("none"), nullptr);
    EXPECT_EQ(Object(2)->FindChild("label"), nullptr) << "a pane without children";
}

TEST_F(MenuPaneDrawObjectTest, TheValueAndValueWordReachTheObjectAndItsPane) {
    Add(root, ks::lyt::PaneType::Image, "icon", 0, 0);
    Add(root, ks::lyt::PaneType::Text, "label", 0, 0);
    Build();
    struct Case {
        int object;
        u16 word;
        i64 value;
    };
    // A later call overwrites; the word keeps all 16 bits and the value its sign.
    const Case cases[] = {{1, 32, 3}, {1, 0xFFFF, -7}, {2, 232, 3000}, {2, 58, 0x1'0000'0002LL}};
    for (const Case& c : cases) {
        MenuDrawObject* o = Object(c.object);
        o->SetValueWord(c.word);
        o->SetValue64(c.value);
        EXPECT_EQ(o->valueWord, c.word) << c.object;
        EXPECT_EQ(o->value64, c.value) << c.object;
        ASSERT_NE(o->pane, nullptr);
        EXPECT_EQ(o->pane->getParam()->valueWord, c.word) << c.object;
        EXPECT_EQ(o->pane->getParam()->userValue, c.value) << c.object;
    }
    EXPECT_EQ(Object(1)->pane->getParam()->valueWord, 0xFFFF) << "one pane's numbers leave the other's alone";

    MenuDrawObject* miss = window->FindDrawObject(0x12345678u);
    ASSERT_TRUE(miss->IsDummy());
    miss->SetValueWord(232);
    miss->SetValue64(9);
    EXPECT_EQ(miss->valueWord, 0);
    EXPECT_EQ(miss->value64, 0);
}

TEST_F(MenuPaneDrawObjectTest, ColoursAlphaAndBrightnessReachThePane) {
    Add(root, ks::lyt::PaneType::Image, "icon", 0, 0);
    Add(root, ks::lyt::PaneType::Text, "label", 0, 0);
    Build();
    auto* icon = static_cast<MenuImageDrawObject*>(Object(1));
    auto* label = static_cast<MenuTextDrawObject*>(Object(2));
    const u32 mixed[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const u32 same[4] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    for (MenuDrawObject* o : {static_cast<MenuDrawObject*>(icon), static_cast<MenuDrawObject*>(label)}) {
        o->SetColors(mixed);
        o->SetColors(same);
    }
    EXPECT_NE(icon->imageFlags & DrawFlagEqualCorners, 0);
    EXPECT_NE(label->drawFlags & DrawFlagEqualCorners, 0);
    icon->SetColors(mixed);
    label->SetColors(mixed);
    EXPECT_EQ(icon->imageFlags & DrawFlagEqualCorners, 0);
    EXPECT_EQ(label->drawFlags & DrawFlagEqualCorners, 0);
    EXPECT_EQ(icon->colors[2], 0xFFFF0000u);
    EXPECT_EQ(label->cornerColors[1], 0xFF00FF00u);
    icon->SetColor(0x11223344u);
    EXPECT_NE(icon->imageFlags & DrawFlagEqualCorners, 0);
    EXPECT_EQ(icon->colors[3], 0x11223344u);

    icon->SetAlpha(192);
    icon->SetBrightness(51);
    const ks::lyt::PaneParamData& d = icon->pane->getParam()->getData();
    EXPECT_FLOAT_EQ(d.color[3], 192.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.color[0], 0.2f);
    EXPECT_FLOAT_EQ(d.color[2], 0.2f);
    EXPECT_EQ(icon->alpha, 192);
    icon->SetPatternOff(true);
    EXPECT_NE(icon->flags & MenuDrawObject::FlagPatternOff, 0);
    icon->SetPatternOff(false);
    EXPECT_EQ(icon->flags & MenuDrawObject::FlagPatternOff, 0);
    icon->SetPosition(12, 34);
    icon->SetWidth(50);
    EXPECT_EQ(d.position[0], 12.0f);
    EXPECT_EQ(d.position[1], 34.0f);
    EXPECT_EQ(icon->GetPositionX(), 0) << "the layout position captured at creation";
}

TEST_F(MenuPaneDrawObjectTest, ADelayedFadeWritesItsEndsOnTheExpectedUpdates) {
    Add(root, ks::lyt::PaneType::Image, "icon", 0, 0);
    Build();
    MenuDrawObject* icon = Object(1);
    f32& alpha = icon->pane->getParam()->getData().color[3];
    alpha = 0.75f;
    icon->StartFade(0.2f, 0.9f, 10.0f, 20.0f, 0, false);
    for (int i = 1; i <= 9; ++i) {
        icon->UpdateFade();
        EXPECT_EQ(alpha, 0.75f) << "update " << i;
    }
    icon->UpdateFade();
    EXPECT_FLOAT_EQ(alpha, 0.2f) << "update 10";
    for (int i = 11; i < 30; ++i) {
        icon->UpdateFade();
        EXPECT_LT(alpha, 0.9f) << "update " << i;
    }
    icon->UpdateFade();
    EXPECT_FLOAT_EQ(alpha, 0.9f) << "update 30";
    EXPECT_EQ(icon->fade.duration, 0.0f);
    EXPECT_TRUE(icon->IsVisible());
    // A fade to 0 that hides at its end.
    icon->StartFade(1.0f, 0.0f, 0.0f, 2.0f, 0, true);
    icon->UpdateFade();
    icon->UpdateFade();
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_FALSE(icon->IsVisible());
}

TEST_F(MenuPaneDrawObjectTest, AFadeByFramesStartsFromThePaneOrSetsTheAlphaAtOnce) {
    Add(root, ks::lyt::PaneType::Image, "icon", 0, 0);
    Build();
    MenuDrawObject* icon = Object(1);
    f32& alpha = icon->pane->getParam()->getData().color[3];
    alpha = 0.5f;
    icon->StartFade(0, false, 0, false, 0.0f, 0.25f);
    EXPECT_EQ(alpha, 0.25f) << "no frames: at once";
    EXPECT_EQ(icon->fade.duration, 0.0f) << "and no fade";
    icon->StartFade(4, false, 0, false, 0.0f, 1.0f);
    EXPECT_EQ(icon->fade.from, 0.25f) << "from where the pane stands";
    EXPECT_EQ(icon->fade.duration, 4.0f);
    icon->StartFade(4, true, 0, false, 0.1f, 1.0f);
    EXPECT_EQ(alpha, 0.1f) << "from the given alpha";
    for (int i = 0; i < 4; ++i)
        icon->UpdateFade();
    EXPECT_FLOAT_EQ(alpha, 1.0f);
}

TEST_F(MenuPaneDrawObjectTest, PaneRectsFollowTheAlignment) {
    struct Case {
        u32 originX, originY;
        f32 x, y;
    } cases[] = {{0, 0, 300, 100}, {1, 1, 250, 84}, {2, 2, 200, 68}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.originX);
        root = ks::lyt::RootParam::create(pool.get());
        ks::lyt::PaneParamBase* b = Add(root, ks::lyt::PaneType::Image, "icon", 300, 100);
        b->getData().size[0] = 100;
        b->getData().originX = c.originX;
        b->getData().originY = c.originY;
        Build();
        const MenuDrawObject::Rect r = Object(1)->GetPaneRect(true);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, 100.0f);
        EXPECT_EQ(r.h, 32.0f);
        MenuWindow::Delete(window);
        window = NewMenuWindow<PlainWindow>();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        tree = nullptr;
        ks::lyt::RootParam::destroy(root);
    }
    root = ks::lyt::RootParam::create(pool.get());
    MenuGroupDrawObject record;
    record.x = 5;
    record.w = 7;
    EXPECT_EQ(record.GetPaneRect(false).x, 5.0f);
    EXPECT_EQ(record.GetPaneRect(false).w, 7.0f);
}

TEST_F(MenuPaneDrawObjectTest, TheDrawLoopLeavesListItemsToTheirList) {
    Add(root, ks::lyt::PaneType::Image, "outside", 0, 0);
    ks::lyt::PaneParamBase* list = Add(root, ks::lyt::PaneType::List, "list", 0, 0);
    ks::util::storeLE16(list->getBody() + ks::lyt::ListRecord::Rows, 0); // the template alone, no items
    Add(list, ks::lyt::PaneType::Image, "item", 0, 0);
    Build();
    std::vector<std::string> drawn;
    for (u32 i : {1u, 3u}) {
        auto* image = static_cast<MenuImageDrawObject*>(Object(i));
        image->customDraw = [](Ov::Graphics::CommandContext&, MenuDrawState& s, MenuDrawObject* o, u64 user) {
            reinterpret_cast<std::vector<std::string>*>(user)->push_back(o->pane->getParam()->getData().name);
            s.alpha = 1; // the next object still starts from the loop's state
        };
        image->customUser = reinterpret_cast<u64>(&drawn);
        image->imageFlags |= MenuImageDrawObject::NoSprite;
    }
    ASSERT_TRUE(Object(3)->IsVisible());
    MenuDrawState state;
    DrawDrawObjects(window->drawObjects, context, state, false);
    EXPECT_EQ(drawn, (std::vector<std::string>{"outside"}));
    drawn.clear();
    DrawDrawObjects(window->drawObjects, context, state, true);
    EXPECT_EQ(drawn, (std::vector<std::string>{"outside", "item"}));
    EXPECT_EQ(state.alpha, 255u);
}

// What a pane image draws over itself goes where the layout puts it: nested panes at their
// parents' place, list items through their list, nothing under a hidden parent.
struct CalloutSeen {
    std::vector<std::string> names;
    std::vector<std::pair<f32, f32>> places;
};
void RecordCallout(Ov::Graphics::CommandContext&, MenuDrawState& s, MenuDrawObject* o, u64 user) {
    auto* seen = reinterpret_cast<CalloutSeen*>(user);
    seen->names.push_back(o->pane->getParam()->getData().name);
    seen->places.emplace_back(s.x, s.y);
}

TEST_F(MenuPaneDrawObjectTest, PaneCalloutsDrawAtTheLayoutsPlaceOfThePane) {
    ks::lyt::PaneParamBase* row = Add(root, ks::lyt::PaneType::Group, "row", 100, 40);
    Add(row, ks::lyt::PaneType::Image, "picture", 8, 4);
    ks::lyt::PaneParamBase* listBlock = Add(root, ks::lyt::PaneType::List, "list", 0, 0);
    ks::util::storeLE16(listBlock->getBody() + ks::lyt::ListRecord::Rows, 2);
    listBlock->getData().size[1] = 400; // both rows inside the list
    ks::lyt::PaneParamBase* item = Add(listBlock, ks::lyt::PaneType::Group, "item", 0, 0);
    Add(item, ks::lyt::PaneType::Image, "cell_picture", 0, 0);
    Build();
    CalloutSeen seen;
    MenuListDrawObject* list = nullptr;
    for (u32 i = 0; i < window->drawObjects->count; ++i) {
        MenuDrawObject* o = Object(i);
        if (auto* l = dynamic_cast<MenuListDrawObject*>(o)) list = l;
        if (auto* image = dynamic_cast<MenuImageDrawObject*>(o)) image->SetUserData(RecordCallout, reinterpret_cast<u64>(&seen));
    }
    ASSERT_NE(list, nullptr);
    MenuDrawState state;
    DrawDrawObjects(window->drawObjects, context, state, false);
    // The nested picture at (100 + 8, 40 + 4) / 4; each list item's picture through the list.
    ASSERT_EQ(seen.names, (std::vector<std::string>{"picture", "cell_picture", "cell_picture"}));
    EXPECT_EQ(seen.places[0], (std::pair<f32, f32>{27.0f, 11.0f}));

    seen = {};
    row->getData().hidden = 1;
    auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane);
    ASSERT_NE(grid, nullptr);
    grid->getItem(1)->getParam()->getData().hidden = 1;
    DrawDrawObjects(window->drawObjects, context, state, false);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"cell_picture"})) << "hidden parents take their callouts along";

    // A row that lies outside the list's rectangle (scrolled out of it) draws no callout.
    seen = {};
    row->getData().hidden = 0;
    grid->getItem(1)->getParam()->getData().hidden = 0;
    const f32 oneRow[2] = {64, 32};
    grid->setSize(oneRow);
    ks::lyt::UpdateContext update;
    tree->update(update);
    DrawDrawObjects(window->drawObjects, context, state, false);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"picture", "cell_picture"}));
}

TEST_F(MenuPaneDrawObjectTest, ListItemsAnswerByTheirChildrensNames) {
    ks::lyt::PaneParamBase* listBlock = Add(root, ks::lyt::PaneType::List, "list", 30, 40);
    // Two items, rows of one cell, each a copy of the template group.
    ks::util::storeLE16(listBlock->getBody() + ks::lyt::ListRecord::Rows, 2);
    ks::lyt::PaneParamBase* item = Add(listBlock, ks::lyt::PaneType::Group, "item", 0, 0);
    Add(item, ks::lyt::PaneType::Button, "pick", 0, 0);
    Add(item, ks::lyt::PaneType::Image, "mark", 0, 0);
    Build();
    auto* list = dynamic_cast<MenuListDrawObject*>(Object(1));
    ASSERT_NE(list, nullptr);
    auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->getItemCount(), 2u);
    ks::lyt::PaneBase* items[2] = {grid->getItem(0), grid->getItem(1)};
    ks::lyt::PaneBase* pick[2];
    ks::lyt::PaneBase* mark[2];
    for (int i = 0; i < 2; ++i) {
        pick[i] = items[i]->getFirstChild()->getFirstChild();
        mark[i] = pick[i]->getNext();
    }
    // Both items are copies of the template: their children carry its names.
    EXPECT_EQ(pick[1]->getParam()->hashId, pick[0]->getParam()->hashId);
    const u32 pickHash = pick[0]->getParam()->hashId;
    const u32 markHash = mark[0]->getParam()->hashId;

    auto* second = dynamic_cast<ks::lyt::ButtonPane*>(pick[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(list->FindActiveItem(pickHash), -1);
    second->moveToState(1, true);
    EXPECT_EQ(list->FindActiveItem(pickHash), 1);
    second->moveToState(0, true);
    second->selectLatched = 1;
    EXPECT_EQ(list->FindActiveItem(pickHash), 1);
    EXPECT_EQ(list->FindActiveItem(markHash), -1); // not a button
    MenuListDrawObject notAList;
    notAList.pane = items[0];
    EXPECT_EQ(notAList.FindActiveItem(pickHash), -1);

    second->buttonHovered = 1;
    list->CancelItemHover(pickHash);
    EXPECT_EQ(second->buttonHovered, 0);

    list->SetItemChildVisible(markHash, false);
    EXPECT_EQ(mark[0]->getParam()->getData().hidden, 1);
    EXPECT_EQ(mark[1]->getParam()->getData().hidden, 1);
    EXPECT_EQ(pick[1]->getParam()->getData().hidden, 0);
    list->SetItemChildVisible(markHash, true);
    EXPECT_EQ(mark[1]->getParam()->getData().hidden, 0);

    list->SetVisibleItemCount(1, 1);
    EXPECT_EQ(items[0]->getParam()->getData().hidden, 0);
    EXPECT_EQ(items[1]->getParam()->getData().hidden, 1) << "past the visible count";
    list->SetVisibleItemCount(1, 2);
    EXPECT_EQ(items[1]->getParam()->getData().hidden, 0);

    ASSERT_NE(list->table, nullptr);
    list->paneX = 50;
    list->SyncListWindow();
    EXPECT_EQ(list->table->listWindow->x, 50.0f);
    EXPECT_EQ(list->table->listWindow->y, 40.0f);
}

} // namespace

namespace {

// The same window with a layout system, so image panes get their texture units and sprites.
class MenuPaneTextureTest : public MenuPaneDrawObjectTest {
protected:
    void SetUp() override {
        MenuPaneDrawObjectTest::SetUp();
        ASSERT_TRUE(sys.setup(4, 4096, pool.get()));
        ASSERT_TRUE(sys.factory.initialize(pool.get(), 8, 1));
    }
    static ks::lyt::LytSprite* SpriteOf(MenuDrawObject* o) {
        auto* image = dynamic_cast<ks::lyt::ImagePane*>(o->pane);
        return image != nullptr && image->getUnit() != nullptr ? image->getUnit()->getSprite() : nullptr;
    }
    void Frame() {
        ks::lyt::UpdateContext c;
        tree->update(c);
    }
    ks::lyt::Sys sys;
};

TEST_F(MenuPaneTextureTest, ALookedUpTextureReachesThePaneAndTheRowsCopiedFromIt) {
    ks::lyt::PaneParamBase* icon = Add(root, ks::lyt::PaneType::Image, "icon_template", 12, 12);
    icon->getData().originX = 1;
    icon->getData().originY = 2;
    Add(root, ks::lyt::PaneType::Image, "row_icon", 12, 84);
    Add(root, ks::lyt::PaneType::Text, "row_name", 76, 84);
    Build();
    auto* templ = dynamic_cast<MenuImageDrawObject*>(Object(1));
    auto* row = dynamic_cast<MenuImageDrawObject*>(Object(2));
    ASSERT_NE(templ, nullptr);
    ASSERT_NE(row, nullptr);
    ks::lyt::LytSprite* sprite = SpriteOf(templ);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->textureId, -1) << "the pane names no texture of its own";

    templ->SetTextureId(7);
    EXPECT_EQ(templ->textureId, 7);
    EXPECT_EQ(sprite->textureId, 7);
    EXPECT_EQ(static_cast<ks::lyt::ImagePane*>(templ->pane)->getUnit()->getTextureId(), 7);
    EXPECT_TRUE(static_cast<ks::lyt::ImagePane*>(templ->pane)->isTextureOverridden());
    // The sprite fits the pane: its size, the pivot from the origin (middle, far edge).
    EXPECT_EQ(sprite->size[0], 64.0f);
    EXPECT_EQ(sprite->size[1], 32.0f);
    EXPECT_EQ(sprite->pivot[0], 32.0f);
    EXPECT_EQ(sprite->pivot[1], 32.0f);

    // A row takes the template's look, its texture with it; the layout's frames keep it.
    CopyDrawObjectFromTemplate(templ, row, nullptr);
    EXPECT_EQ(SpriteOf(row)->textureId, 7);
    Frame();
    Frame();
    EXPECT_EQ(SpriteOf(row)->textureId, 7);
    EXPECT_EQ(sprite->textureId, 7);

    // No icon: the empty chip, nothing drawn rather than the old icon.
    row->SetTextureId(-1);
    EXPECT_EQ(SpriteOf(row)->textureId, -1);
    EXPECT_EQ(sprite->textureId, 7);

    // The second slot, and objects that have no image pane to hand it to.
    EXPECT_TRUE(static_cast<ks::lyt::ImagePane*>(templ->pane)->setTextureSlot(9, 1));
    Frame();
    EXPECT_EQ(sprite->secondTextureId, 9);
    EXPECT_EQ(sprite->textureId, 7);
    EXPECT_FALSE(static_cast<ks::lyt::ImagePane*>(templ->pane)->setTextureSlot(9, 2));
    MenuImageDrawObject::SetTextureSlot(Object(3)->pane, 5, 0);
    MenuImageDrawObject::SetTextureSlot(nullptr, 5, 0);
    MenuImageDrawObject record;
    record.SetTextureId(3);
    EXPECT_EQ(record.textureId, 3);
}

TEST_F(MenuPaneTextureTest, AMirroredImageSwapsItsRecordsTextureCoordinates) {
    Add(root, ks::lyt::PaneType::Image, "shape", 0, 0);
    Build();
    auto* image = dynamic_cast<MenuImageDrawObject*>(Object(1));
    ASSERT_NE(image, nullptr);
    ks::lyt::TextureUnit* unit = static_cast<ks::lyt::ImagePane*>(image->pane)->getUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->getSprite(), nullptr);
    const std::vector<f32> r(unit->uvRect, unit->uvRect + 4);
    ASSERT_NE(r[0], r[2]);
    ASSERT_NE(r[1], r[3]);
    const auto uv = [&] { return std::vector<f32>(unit->uvRect, unit->uvRect + 4); };
    image->SetMirror(true, false);
    EXPECT_EQ(uv(), (std::vector<f32>{r[2], r[1], r[0], r[3]}));
    EXPECT_EQ(image->imageFlags & (MenuImageDrawObject::MirrorH | MenuImageDrawObject::MirrorV),
              MenuImageDrawObject::MirrorH);
    // Always from the record: a second mirror does not swap the swapped values back.
    image->SetMirror(false, true);
    EXPECT_EQ(uv(), (std::vector<f32>{r[0], r[3], r[2], r[1]}));
    image->SetMirror(false, false);
    EXPECT_EQ(uv(), r);
}

// A pane image is drawn by the layout: the colours given to its draw object are the ones its
// vertices carry, and the object starts from the corners its layout gives.
TEST_F(MenuPaneTextureTest, APaneImagesCornerColoursReachItsVertices) {
    ks::lyt::PaneParamBase* b = Add(root, ks::lyt::PaneType::Image, "emblem", 0, 0);
    const f32 layoutCorners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.25f}};
    for (u32 i = 0; i < 16; ++i)
        ks::util::storeLEF32(b->getBody() + ks::lyt::kImageBlockOffset + 12 + 4 * i, layoutCorners[i / 4][i % 4]);
    Add(root, ks::lyt::PaneType::Image, "plain", 0, 0);
    Build();
    auto* emblem = static_cast<MenuImageDrawObject*>(Object(1));
    auto* plain = static_cast<MenuImageDrawObject*>(Object(2));
    const u32 fromLayout[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x40FFFFFFu};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(emblem->colors[i], fromLayout[i]) << "corner " << i;
    EXPECT_EQ(emblem->imageFlags & DrawFlagEqualCorners, 0);
    EXPECT_NE(plain->imageFlags & DrawFlagEqualCorners, 0);

    // The emblem's way: two colours, top and bottom alternating, each at least half opaque.
    const u32 given[4] = {0xFF5AD6FFu, 0xFF2878C8u, 0x80000000u, 0xFF2878C8u};
    emblem->SetColors(given);
    ks::lyt::LytSprite* sprite = SpriteOf(emblem);
    ASSERT_NE(sprite, nullptr);
    Frame();
    ks::lyt::LytVertex v[4];
    ASSERT_EQ(ks::lyt::buildSpriteQuad(*sprite, v), 4u);
    // Vertices run bottom left, top left, bottom right, top right.
    const u32 expected[4] = {given[2], given[0], given[3], given[1]};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i].color, expected[i]) << "vertex " << i;
    emblem->SetColor(0xFF336699u);
    Frame();
    ks::lyt::buildSpriteQuad(*sprite, v);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i].color, 0xFF336699u) << "one colour, vertex " << i;
    // A record image has no pane: it draws its colours itself.
    MenuImageDrawObject record;
    record.SetColors(given);
    EXPECT_EQ(record.colors[1], given[1]);
}

TEST_F(MenuPaneDrawObjectTest, AWindowsPositionMovesItsLayoutsRoot) {
    Add(root, ks::lyt::PaneType::Group, "frame", 40, 20);
    Build();
    ks::lyt::PaneBase* frame = Object(1)->pane;
    const auto rootAt = [&] {
        const ks::lyt::PaneParamData& d = tree->getParam()->getData();
        return std::vector<f32>{d.position[0], d.position[1]};
    };
    const auto frameAt = [&] {
        ks::lyt::UpdateContext c;
        tree->update(c);
        const ks::lyt::PaneParamBase* p = frame->getParam();
        return std::vector<f32>{p->globalPosition[0], p->globalPosition[1]};
    };
    EXPECT_EQ(frameAt(), (std::vector<f32>{40, 20}));

    MenuWindow::SetScreenPosition(window, 300, 120);
    EXPECT_EQ(rootAt(), (std::vector<f32>{300, 120}));
    EXPECT_EQ(frameAt(), (std::vector<f32>{340, 140})) << "the panes follow their root";

    // A move of 6 frames: each step and the arrival place the root.
    g_menuSystem.currentFrame = 1000;
    MenuWindow::StartMove(window->move, window, 500, 60, 100, 0);
    EXPECT_EQ(rootAt(), (std::vector<f32>{300, 120})) << "nothing moves before the first step";
    g_menuSystem.currentFrame += 3;
    MenuWindow::UpdateTransition(window);
    EXPECT_EQ(rootAt(), (std::vector<f32>{400, 90}));
    g_menuSystem.currentFrame += 3;
    MenuWindow::UpdateTransition(window);
    EXPECT_EQ(rootAt(), (std::vector<f32>{500, 60}));
    EXPECT_EQ(frameAt(), (std::vector<f32>{540, 80}));
    // A move of no time places it at once.
    MenuWindow::StartMove(window->move, window, 10, 20, 0, 0);
    EXPECT_EQ(rootAt(), (std::vector<f32>{10, 20}));

    // A slide carries the layout by what is left of its offset.
    window->transition.kind = MenuWindowAnim::KindSlide;
    window->transition.slideX = -100;
    window->transition.slideY = 40;
    window->transition.level = 0.5f;
    MenuDrawState state;
    MenuWindow::ComputeDrawState(state, window);
    EXPECT_EQ(rootAt(), (std::vector<f32>{-40, 40}));
    window->transition.level = 1.0f;
    MenuWindow::ComputeDrawState(state, window);
    EXPECT_EQ(rootAt(), (std::vector<f32>{10, 20}));
    g_menuSystem.currentFrame = 0;
}

// The button callbacks go to the button's own pane with the owner and value as their words; the
// button answers presses even when it was hidden as it was built, and its face keeps no
// responder of its own (it would take the press away from the button).
TEST_F(MenuPaneDrawObjectTest, ButtonCallbacksGoToTheButtonPaneAlone) {
    ks::lyt::PaneParamBase* button = Add(root, ks::lyt::PaneType::Button, "button", 0, 0);
    button->getData().hidden = 1;
    Add(button, ks::lyt::PaneType::Image, "face", 0, 0);
    Build();
    MenuDrawObject* b = Object(1);
    ASSERT_NE(dynamic_cast<ks::lyt::ButtonPane*>(b->pane), nullptr);
    std::vector<std::string> calls;
    int owner = 0;
    b->SetDecideCallback(
        [&](unsigned long o, unsigned long v) {
            calls.push_back("decide " + std::to_string(o == reinterpret_cast<unsigned long>(&owner)) + " " +
                            std::to_string(v));
        },
        &owner, 7);
    b->SetSelectCallback([&](unsigned long, unsigned long v) { calls.push_back("select " + std::to_string(v)); },
                         &owner, 9);
    ASSERT_NE(b->pane->getResponder(), nullptr);
    EXPECT_EQ(b->pane->getResponder()->enabled, 1) << "made while hidden, it still answers once shown";
    EXPECT_EQ(Object(2)->pane->getResponder(), nullptr);
    b->pane->onDecideCallback();
    b->pane->onSelectCallback();
    EXPECT_EQ(calls, (std::vector<std::string>{"decide 1 7", "select 9"}));
    // Without a pane nothing is installed.
    MenuDrawObject none;
    none.SetDecideCallback([&](unsigned long, unsigned long) { calls.push_back("none"); }, &owner, 0);
    EXPECT_EQ(calls.size(), 2u);
}

// The pointer is in the panes' own units: a pane at (300, 100) of 64 x 32 takes a pointer on it,
// not one at four times its place; nor a pad, nor a hidden pane, nor an inactive window's pane.
TEST_F(MenuPaneDrawObjectTest, TheTouchTestTakesThePointerInLayoutUnits) {
    Add(root, ks::lyt::PaneType::Image, "plate", 300, 100);
    Build();
    MenuDrawObject* plate = Object(1);
    window->flags |= MenuWindowFlags::Active;
    struct Case {
        f32 x, y;
        u16 source;
        bool inside;
    } cases[] = {
        {310, 110, InputSourcePointer, true},   {300, 100, InputSourcePointer, true},
        {363, 131, InputSourcePointer, true},   {364, 110, InputSourcePointer, false},
        {310, 132, InputSourcePointer, false},  {299, 110, InputSourcePointer, false},
        {1240, 440, InputSourcePointer, false}, {75, 25, InputSourcePointer, false},
        {310, 110, InputSourcePad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " source " << c.source);
        g_menuInputState.source = c.source;
        g_menuInputState.pointer.x = c.x;
        g_menuInputState.pointer.y = c.y;
        EXPECT_EQ(plate->IsTouchInside(), c.inside);
    }
    g_menuInputState.source = InputSourcePointer;
    g_menuInputState.pointer.x = 310;
    g_menuInputState.pointer.y = 110;
    plate->SetVisible(false, true);
    EXPECT_FALSE(plate->IsTouchInside()) << "hidden";
    plate->SetVisible(true, true);
    window->flags &= ~MenuWindowFlags::Active;
    EXPECT_FALSE(plate->IsTouchInside()) << "the window is not active";
    g_menuInputState = MenuInputState{};
}

} // namespace
