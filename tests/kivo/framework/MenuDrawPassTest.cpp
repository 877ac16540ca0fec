// The menu drawing pass over windows of the test's own and a recording command list: each
// layer's state, the scissor and clip modes, the opacities and transforms the draw record hands
// down, the transition count and the fresh first draw, the start-up's view transforms, and a
// pass that allocates nothing.
#include "kivo/framework/LytGlobalEventHandler.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ov/graphics/CommandContext.h"
#include "AreaPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<bool> g_drawPassCounting{false};
std::atomic<u64> g_drawPassAllocations{0};

void* DrawPassAllocate(std::size_t n, std::size_t alignment) {
    if (g_drawPassCounting.load(std::memory_order_relaxed)) g_drawPassAllocations.fetch_add(1);
    if (n == 0) n = 1;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(n)
                  : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
    return p;
}
void* DrawPassAllocateOrThrow(std::size_t n, std::size_t alignment) {
    if (void* p = DrawPassAllocate(n, alignment)) return p;
    throw std::bad_alloc();
}
} // namespace

// Every allocation of this test program is counted while a test asks for it. The C heap backs
// both sides, which the compiler cannot tell when it inlines a delete beside a new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    return DrawPassAllocateOrThrow(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n) {
    return DrawPassAllocateOrThrow(n, alignof(std::max_align_t));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return DrawPassAllocate(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return DrawPassAllocate(n, alignof(std::max_align_t));
}
void* operator new(std::size_t n, std::align_val_t a) {
    return DrawPassAllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return DrawPassAllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return DrawPassAllocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return DrawPassAllocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace Kivo::Framework;

namespace {

// What a window saw when it was sent its draw message: its draw record and the last scissor.
struct DrawSeen {
    MenuWindow* window;
    u32 id;
    MenuWindowDrawRecord record;
    f32 scissor[4];
};
std::vector<DrawSeen> g_drawSeen;
const Ov::Graphics::CommandContext* g_drawContext = nullptr;

bool LastScissor(f32 out[4]) {
    bool found = false;
    for (const u8* c = g_drawContext != nullptr ? g_drawContext->GetFirst() : nullptr; c != nullptr;
         c = Ov::Graphics::NextCommand(c))
        if (Ov::Graphics::ReadCommandOpcode(c) == 0x23) {
            std::memcpy(out, Ov::Graphics::CommandPayload(c), 16);
            found = true;
        }
    return found;
}

class DrawnWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == WindowMsgId::Draw || msg.id == WindowMsgId::DrawPass || msg.id == WindowMsgId::LateDrawPass) {
            DrawSeen s{this, msg.id, {}, {-1, -1, -1, -1}};
            if (drawRecord != nullptr) s.record = *drawRecord;
            (void)LastScissor(s.scissor);
            g_drawSeen.push_back(s);
        }
        return 0;
    }
};

class MenuDrawPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "draw pass test");
        InitMenuSystem();
        buffer = Ov::Graphics::CreateCommandContextBuffer(8, 1u << 18);
        context.SetAllocator(buffer);
        g_drawContext = &context;
        g_drawSeen.clear();
    }
    void TearDown() override {
        g_drawContext = nullptr;
        g_drawSeen.clear();
        ShutdownMenuSystem();
        context.Init();
        buffer.reset();
        area.reset();
    }
    static DrawnWindow* Add(MenuWindow* parent, f32 x, f32 y, f32 w, f32 h) {
        DrawnWindow* win = NewMenuWindow<DrawnWindow>();
        win->Open(0, nullptr);
        if (parent == nullptr)
            MenuWindow::Open(GetMenuRootWindow(0)->root, win, nullptr);
        else
            MenuWindow::AddChild(parent, win);
        MenuWindow::SetScreenPosition(win, static_cast<int>(x), static_cast<int>(y));
        win->width = w;
        win->height = h;
        return win;
    }
    void Draw() {
        UpdateMenuLayer(0, false, false);
        UpdateMenuLayer(0, false, false);
        g_drawSeen.clear();
        buffer->Rewind();
        context.Clear();
        DrawMenuWindows(context);
    }
    const DrawSeen* Seen(MenuWindow* w, u32 id) const {
        for (const DrawSeen& s : g_drawSeen)
            if (s.window == w && s.id == id) return &s;
        return nullptr;
    }
    std::vector<u16> Opcodes() const {
        std::vector<u16> ops;
        for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c))
            ops.push_back(Ov::Graphics::ReadCommandOpcode(c));
        return ops;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext context;
};

TEST_F(MenuDrawPassTest, EachLayerSetsItsStateThenDrawsAndPutsItBack) {
    Draw();
    const std::vector<u16> ops = Opcodes();
    // Per layer: the state mask, flags off and on, the blend, the alpha reference, the full
    // scissor, flag 32, no depth test, the lens (three matrices); at its end the scissor and
    // the mask popped.
    const std::vector<u16> layer = {0x2B, 0x2D, 0x2D, 0x18, 0x1A, 0x23, 0x2D, 0x13, 0x14, 0x15, 0x16};
    ASSERT_GE(ops.size(), layer.size());
    EXPECT_EQ(std::vector<u16>(ops.begin(), ops.begin() + static_cast<long>(layer.size())), layer);
    const u8* c = context.GetFirst();
    u32 mask;
    std::memcpy(&mask, Ov::Graphics::CommandPayload(c), 4);
    EXPECT_EQ(mask, 32u);
    // Four layers, each closed by its pop; the lens goes back to the layouts' after them.
    int pops = 0;
    for (u16 op : ops)
        pops += op == 0x2C ? 1 : 0;
    EXPECT_EQ(pops, 4);
    EXPECT_EQ(ops.back(), 0x13);
}

TEST_F(MenuDrawPassTest, TheLensTakesTheMenuSpaceOntoTheScreenAtDepthZero) {
    struct Case {
        f32 x, y, z;
        f32 sx, sy;
    } cases[] = {{0, 0, 0, -1, 1}, {480, 270, 0, 1, -1}, {240, 135, 5, 0, 0}, {120, 202.5f, -3, -0.5f, -0.5f}};
    const f32* m = g_menuViews.lens;
    for (const Case& k : cases) {
        const f32 p[4] = {k.x, k.y, k.z, 1};
        f32 q[4];
        for (int r = 0; r < 4; ++r)
            q[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
        EXPECT_NEAR(q[0] / q[3], k.sx, 1e-5f) << k.x << "," << k.y;
        EXPECT_NEAR(q[1] / q[3], k.sy, 1e-5f) << k.x << "," << k.y;
        EXPECT_FLOAT_EQ(q[2], 0.0f);
        EXPECT_FLOAT_EQ(q[3], 1.0f);
    }
    f32 rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ScaleMatrixRows(rows, 2, 3, 0);
    const f32 scaled[16] = {2, 6, 0, 4, 10, 18, 0, 8, 18, 30, 0, 12, 26, 42, 0, 16};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rows[i], scaled[i]) << i;
}

// A child partly off the screen is scissored to the screen only when its parent clips its
// children and it asks for it too, and never once it is transformed.
TEST_F(MenuDrawPassTest, OnlyClipModeThreeScissorsAndATransformedWindowNever) {
    struct Case {
        u8 parentClips, selfClips;
        bool scaled;
        bool scissored;
    } cases[] = {{1, 1, false, true}, {1, 0, false, false}, {0, 1, false, false}, {1, 1, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.parentClips) << int(k.selfClips) << k.scaled);
        DrawnWindow* parent = Add(nullptr, 300, 100, 300, 200);
        parent->clipsChildren = k.parentClips;
        DrawnWindow* child = Add(parent, 400, 200, 200, 120);
        child->clipSelf = k.selfClips;
        if (k.scaled) child->transition.custom = [](MenuDrawState& s, MenuWindow*, f32) { s.scaleX = s.scaleY = 1.5f; };
        child->transition.kind = k.scaled ? MenuWindowAnim::KindCustom : 0;
        Draw();
        const DrawSeen* seen = Seen(child, WindowMsgId::Draw);
        ASSERT_NE(seen, nullptr);
        // The parent's rectangle, the child's and the screen: 400..480 by 200..270.
        const f32 clipped[4] = {400, 200, 80, 70}, full[4] = {0, 0, 480, 270};
        const f32* want = k.scissored ? clipped : full;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(seen->scissor[i], want[i]) << i;
        EXPECT_EQ(seen->record.clipMode, k.scissored ? 3 : (k.scaled ? 2 : 1 + k.parentClips + k.selfClips));
        MenuWindow::Close(parent);
        UpdateMenuLayer(0, false, false);
    }
}

// Opacities multiply down the tree; a wholly transparent parent leaves its child at 0 and its
// messages still sent; a scaled parent's transform reaches its child about the parent's centre.
TEST_F(MenuDrawPassTest, OpacityAndTransformComposeWithTheParentsRecord) {
    DrawnWindow* parent = Add(nullptr, 100, 50, 200, 100);
    parent->alpha = 128;
    DrawnWindow* child = Add(parent, 120, 60, 40, 20);
    child->alpha = 128;
    child->colorLevel = 200;
    DrawnWindow* clear = Add(nullptr, 0, 0, 10, 10);
    clear->alpha = 0;
    DrawnWindow* under = Add(clear, 0, 0, 10, 10);
    Draw();
    const DrawSeen* c = Seen(child, WindowMsgId::Draw);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->record.opacity[0], (128u * 128u * 129u) >> 15);
    EXPECT_EQ(c->record.opacity[1], (200u * 255u * 129u) >> 15);
    const DrawSeen* u = Seen(under, WindowMsgId::Draw);
    ASSERT_NE(u, nullptr) << "its draw message is still sent";
    EXPECT_EQ(u->record.opacity[0], 0u);
    EXPECT_NE(Seen(under, WindowMsgId::DrawPass), nullptr);
    EXPECT_EQ(c->record.transformed, 0);

    parent->transition.kind = MenuWindowAnim::KindCustom;
    parent->transition.custom = [](MenuDrawState& s, MenuWindow*, f32) { s.scaleX = s.scaleY = 2.0f; };
    Draw();
    c = Seen(child, WindowMsgId::Draw);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->record.transformed, 1);
    // The parent's centre (200, 100) stays; the child's corner (120, 60) doubles away from it.
    const f32* m = c->record.world;
    EXPECT_FLOAT_EQ(m[0] * 200 + m[12], 200.0f);
    EXPECT_FLOAT_EQ(m[5] * 100 + m[13], 100.0f);
    EXPECT_FLOAT_EQ(m[0] * 120 + m[12], 40.0f);
    EXPECT_FLOAT_EQ(m[5] * 60 + m[13], 20.0f);
}

TEST_F(MenuDrawPassTest, TheFirstDrawIsFreshOnlyWithoutWindowsInTransition) {
    DrawnWindow* a = Add(nullptr, 0, 0, 10, 10);
    (void)Add(a, 0, 0, 5, 5);
    EXPECT_EQ(CountTransitioningWindows(GetMenuRootWindow(0)->root), 2) << "a opens";
    UpdateMenuLayer(0, false, false);
    EXPECT_EQ(CountTransitioningWindows(GetMenuRootWindow(0)->root), 0) << "open";
    Draw();
    EXPECT_EQ(g_menuFreshLayer, 0) << "only while the layer is drawn";
    EXPECT_EQ(g_menuFreshLayerWindows, 3u) << "the root and its two windows";
    Draw();
    EXPECT_EQ(g_menuFreshLayerWindows, 3u) << "later draws are not first draws";

    ShutdownMenuSystem();
    InitMenuSystem();
    DrawnWindow* opening = NewMenuWindow<DrawnWindow>();
    opening->Open(0, nullptr);
    opening->transition.durationMs = 500;
    MenuWindow::Open(GetMenuRootWindow(0)->root, opening, nullptr);
    EXPECT_EQ(CountTransitioningWindows(GetMenuRootWindow(0)->root), 2) << "its transition flag and its opening";
    g_menuFreshLayerWindows = 0;
    buffer->Rewind();
    context.Clear();
    DrawMenuWindows(context);
    EXPECT_EQ(g_menuFreshLayerWindows, 0u);
}

TEST_F(MenuDrawPassTest, ThePassAllocatesNothing) {
    DrawnWindow* a = Add(nullptr, 10, 10, 200, 100);
    a->clipsChildren = 1;
    DrawnWindow* b = Add(a, 20, 20, 500, 50);
    b->clipSelf = 1;
    b->flags |= MenuWindowFlags::PostDraw;
    b->transition.kind = MenuWindowAnim::KindCustom;
    b->transition.custom = [](MenuDrawState& s, MenuWindow*, f32) {
        s.scaleX = 0.5f;
        s.extra[0] = 0.3f;
    };
    (void)Add(b, 30, 30, 10, 10);
    Draw();
    g_drawSeen.reserve(64);
    g_drawSeen.clear();
    buffer->Rewind();
    context.Clear();
    g_drawPassAllocations = 0;
    g_drawPassCounting = true;
    DrawMenuWindows(context);
    g_drawPassCounting = false;
    EXPECT_EQ(g_drawPassAllocations.load(), 0u);
    EXPECT_EQ(g_drawSeen.size(), 7u) << "pre-draw and draw for each window, post-draw for the one asking";
}

TEST(MenuStartUpTest, TheInterfaceSoundsJoinTheLayoutsResponsesOnce) {
    framework_test::AreaPool area(8, 1u << 20, "start-up test");
    InitMenuSystem();
    auto& responses = ks::lyt::GlobalResponseEventTransactor::getInstance();
    const u64 listeners = responses.getListenerCount();
    ShutdownMenuSystem();
    InitMenuSystem();
    EXPECT_EQ(responses.getListenerCount(), listeners);
    EXPECT_GE(listeners, 1u);
    ShutdownMenuSystem();
}

} // namespace
