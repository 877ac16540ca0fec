// The window effect: the afterimage of the frame before drawn with the colour and the clamped
// strength, then the frame captured (a pair copy at the target's size, a scaled copy else).
#include "kivo/framework/MenuWindowFx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AreaPool.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Framework;
using Ov::Graphics::CommandContext;

namespace {

struct Command {
    u16 opcode;
    const u8* payload;
};

std::vector<Command> Commands(const CommandContext& c) {
    std::vector<Command> out;
    for (const u8* r = c.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
        out.push_back({Ov::Graphics::ReadCommandOpcode(r), Ov::Graphics::CommandPayload(r)});
    return out;
}

const Command* Find(const std::vector<Command>& list, u16 opcode) {
    for (const Command& c : list)
        if (c.opcode == opcode) return &c;
    return nullptr;
}

template <class T> T At(const u8* p, int offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

class WindowFxTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx = CreateWindowFx(nullptr, 0);
        ASSERT_NE(fx, nullptr);
        // No graphics manager here: the target the create message would make is given.
        EXPECT_EQ(fx->target, nullptr);
        fx->target = target;
        fx->targetWidth = MenuWindowFx::TargetWidth;
        fx->targetHeight = MenuWindowFx::TargetHeight;
        fx->mode = MenuWindowFx::ModeOn;
        fx->strength = 0.5f;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_MENU, 1u << 16));
    }
    void TearDown() override {
        if (fx != nullptr) {
            fx->~MenuWindowFx();
            Ov::Memory::Free(fx);
        }
    }
    std::vector<Command> Frame(const WindowFxScreen& s) {
        context.Clear();
        fx->Draw(context, s);
        return Commands(context);
    }

    framework_test::AreaPool menu{Ov::Memory::MS_MENU, 4u << 20, "window fx test"};
    std::shared_ptr<Ov::Graphics::Texture> target = std::make_shared<Ov::Graphics::Texture>();
    WindowFxScreen screen{std::make_shared<Ov::Graphics::Texture>(), 1920, 1080};
    MenuWindowFx* fx = nullptr;
    CommandContext context;
};

TEST_F(WindowFxTest, TheFirstFrameOnlyCapturesAndTheNextDrawsThePictureOverTheFrame) {
    fx->SwitchOn();
    std::vector<Command> first = Frame(screen);
    EXPECT_EQ(Find(first, 0x24), nullptr) << "nothing captured yet: no afterimage";
    const Command* copy = Find(first, 0x0E);
    ASSERT_NE(copy, nullptr) << "a screen of the target's size is copied as a pair";
    EXPECT_EQ(At<u64>(copy->payload, 0), reinterpret_cast<u64>(target.get()));
    EXPECT_EQ(At<u64>(copy->payload, 8), reinterpret_cast<u64>(screen.texture.get()));
    EXPECT_EQ(first.back().opcode, 0x02) << "the screen is handed back to the list";
    EXPECT_EQ(fx->captured, 1);

    fx->color[0] = 1.0f;
    fx->color[1] = 0.5f;
    fx->color[2] = 0.0f;
    std::vector<Command> second = Frame(screen);
    const Command* draw = Find(second, 0x24);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(At<i32>(draw->payload, 0), MenuWindowFx::QuadPrimitive);
    EXPECT_EQ(At<i32>(draw->payload, 4), 4);
    const Command* slot = Find(second, 0x08);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(At<i32>(slot->payload, 0), 0);
    EXPECT_EQ(At<u64>(slot->payload, 4), reinterpret_cast<u64>(target.get()));
    const Command* colour = Find(second, 0x19);
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(At<f32>(colour->payload, 0), 1.0f);
    EXPECT_NEAR(At<f32>(colour->payload, 4), 0.5f, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(At<f32>(colour->payload, 8), 0.0f);
    EXPECT_NEAR(At<f32>(colour->payload, 12), 0.5f, 1.0f / 255.0f);
    EXPECT_EQ(At<i32>(Find(second, 0x2A)->payload, 0), MenuWindowFx::VertexForm);
    // The old picture goes over the frame before the new capture.
    size_t drawAt = 0, copyAt = 0;
    for (size_t i = 0; i < second.size(); ++i) {
        if (second[i].opcode == 0x24) drawAt = i;
        if (second[i].opcode == 0x0E) copyAt = i;
    }
    EXPECT_LT(drawAt, copyAt);
    const f32* v = reinterpret_cast<const f32*>(At<u64>(Find(second, 0x09)->payload, 0));
    const f32 full[20] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(v[i], full[i]) << i;

    // Switched on again, the old picture is dropped.
    fx->SwitchOn();
    EXPECT_EQ(Find(Frame(screen), 0x24), nullptr);
}

TEST_F(WindowFxTest, TheStrengthIsClampedAndOffMeansNothingAtAll) {
    struct Case {
        const char* what;
        i32 mode;
        f32 strength;
        bool draws;
        f32 alpha;
    };
    const Case cases[] = {
        {"half", MenuWindowFx::ModeOn, 0.5f, true, 0.5f},
        {"above 1 draws as 1", MenuWindowFx::ModeOn, 3.0f, true, 1.0f},
        {"strength 0", MenuWindowFx::ModeOn, 0.0f, false, 0},
        {"below 0 draws as 0", MenuWindowFx::ModeOn, -0.5f, false, 0},
        {"mode off", 0, 0.9f, false, 0},
        {"mode 2 is off too", 2, 0.9f, false, 0},
    };
    for (const Case& c : cases) {
        fx->mode = c.mode;
        fx->strength = c.strength;
        fx->captured = 1;
        fx->sourceWidth = 1920;
        fx->sourceHeight = 1080;
        const std::vector<Command> list = Frame(screen);
        if (!c.draws) {
            EXPECT_TRUE(list.empty()) << c.what << ": nothing drawn and nothing captured";
            continue;
        }
        const Command* colour = Find(list, 0x19);
        ASSERT_NE(colour, nullptr) << c.what;
        EXPECT_NEAR(At<f32>(colour->payload, 12), c.alpha, 1.0f / 255.0f) << c.what;
        EXPECT_NE(Find(list, 0x0E), nullptr) << c.what;
    }
}

TEST_F(WindowFxTest, ASmallerScreenIsCopiedScaledAndDrawnWithItsPartOfTheTarget) {
    const WindowFxScreen small{screen.texture, 1280, 720};
    fx->SwitchOn();
    std::vector<Command> first = Frame(small);
    EXPECT_EQ(Find(first, 0x0E), nullptr);
    const Command* scaled = Find(first, 0x10);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(At<i32>(scaled->payload, 32), 1280);
    EXPECT_EQ(At<i32>(scaled->payload, 36), 720);
    EXPECT_EQ(fx->sourceWidth, 1280);
    const f32* v = reinterpret_cast<const f32*>(At<u64>(Find(Frame(small), 0x09)->payload, 0));
    EXPECT_FLOAT_EQ(v[15], 1280.0f / 1920.0f);
    EXPECT_FLOAT_EQ(v[16], 720.0f / 1080.0f);
}

TEST_F(WindowFxTest, WithoutAPictureSourceOrScreenNothingIsRecorded) {
    fx->SwitchOn();
    EXPECT_TRUE(Frame(WindowFxScreen{}).empty());
    fx->target.reset();
    EXPECT_TRUE(Frame(screen).empty());
    // The message path asks the installed source; none is installed here.
    fx->target = target;
    context.Clear();
    fx->Send(WindowMsgId::Draw, 0, 0, reinterpret_cast<u64>(&context));
    EXPECT_EQ(context.GetFirst(), nullptr);
    // The update counts frames only while on.
    fx->Send(WindowMsgId::Update);
    fx->mode = 0;
    fx->Send(WindowMsgId::Update);
    EXPECT_EQ(fx->frameCount, 1);
}

TEST_F(WindowFxTest, AChildEffectOpensUnderItsParentAndStaysOff) {
    struct Parent : MenuWindowWrap {
        u64 Procedure(const WindowMsg&) override { return 0; }
    } parent;
    parent.Initialize(0, &MenuWindowWrap::DefaultProcedure, nullptr);
    MenuWindowFx* child = CreateChildWindowFx(&parent, 41);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, &parent);
    EXPECT_EQ(child->priority, 41);
    EXPECT_EQ(child->transitionState(), MenuWindowAnim::Opening) << "opened with its parent's tree";
    EXPECT_EQ(child->mode, 0);
    MenuWindow::RemoveChild(&parent, child);
    child->~MenuWindowFx();
    Ov::Memory::Free(child);
}

} // namespace
