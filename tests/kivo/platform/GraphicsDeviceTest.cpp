#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/RenderMath.h"
#include "ks/math/Math.h"
#include "ov/graphics/GraphicsManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"

namespace {

using Kivo::Platform::GraphicsDevice;

// The frame buffers come from memory area 19, as in the program.
class MemoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MemoryEnvironment);

// Answers each (mode, index) with a texture of its own and counts the fetches.
class TargetManager : public Ov::Graphics::GraphicsManager {
public:
    TargetManager() : GraphicsManager(1920, 1080) {
        for (auto& mode : targets)
            for (auto& t : mode)
                t = std::make_shared<Ov::Graphics::Texture>();
    }
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> GetRenderTarget(u32 set, u32 index) override {
        ++fetches;
        return set < 2 && index < 6 ? targets[set][index] : nullptr;
    }
    std::shared_ptr<Ov::Graphics::Texture> targets[2][6];
    int fetches = 0;
};

TEST(GraphicsDeviceTest, ResolutionPicksTheModeAndFetchesItsSixTargets) {
    TargetManager graphics;
    GraphicsDevice device(1920, 1080);
    ASSERT_TRUE(device.HasFrameBuffers());
    EXPECT_EQ(device.frameBuffers[0]->capacity, GraphicsDevice::FrameBufferSize);
    const struct {
        int width, height;
        u32 mode;
    } cases[] = {{1280, 720, 1}, {1600, 900, 1}, {1920, 1080, 0}, {1600, 900, 0}, {720, 1280, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        const int before = graphics.fetches;
        device.SetResolution(k.width, k.height);
        EXPECT_EQ(device.displayMode, k.mode);
        EXPECT_EQ(graphics.fetches - before, 6) << "fetched again even when the mode stays";
        for (u32 i = 0; i < GraphicsDevice::RenderTargetCount; ++i)
            EXPECT_EQ(device.renderTargets[i], graphics.targets[k.mode][i]);
    }
    // The screen buffers pair targets 0 and 1 with the frame buffers of the same index.
    EXPECT_EQ(device.GetCurrentScreenBuffer().target, graphics.targets[0][0]);
    device.StartCommandList();
    EXPECT_EQ(device.current, 1);
    EXPECT_EQ(device.GetCurrentScreenBuffer().target, graphics.targets[0][1]);
    EXPECT_EQ(device.GetCurrentScreenBuffer().frameBuffer, device.frameBuffers[1]);
    EXPECT_EQ(device.GetOtherScreenBuffer().target, graphics.targets[0][0]);
}

TEST(GraphicsDeviceTest, FrameMemoryIsAdjacentAndRefusedPastTheBuffer) {
    GraphicsDevice device(1280, 720);
    Kivo::Platform::g_graphicsDevice = &device;
    device.StartCommandList();
    u8* a = static_cast<u8*>(Kivo::Platform::AllocFrameMemory(48));
    u8* b = static_cast<u8*>(Kivo::Platform::AllocFrameMemory(16));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + 48);
    EXPECT_EQ(Kivo::Platform::AllocFrameMemory(GraphicsDevice::FrameBufferSize), nullptr);
    // A full frame records nothing more either: the quad that asks draws nothing.
    const std::size_t before = device.commands.CountCommands();
    device.commands.AddQuad(0, 0, 0, 0, 480, 270, 0, 0, 1, 1);
    EXPECT_EQ(device.commands.CountCommands(), before);
    // The next frame of this buffer starts empty again.
    device.StartCommandList();
    device.StartCommandList();
    EXPECT_EQ(Kivo::Platform::AllocFrameMemory(48), a);
    Kivo::Platform::g_graphicsDevice = nullptr;
    EXPECT_EQ(Kivo::Platform::AllocFrameMemory(16), nullptr);
}

TEST(GraphicsDeviceTest, DestroyClearsThePublishedDevice) {
    void* block = Ov::Memory::Allocate(sizeof(GraphicsDevice), 16, Ov::Memory::MS_GRAPHICS, "test", __LINE__);
    ASSERT_NE(block, nullptr);
    Kivo::Platform::g_graphicsDevice = ::new (block) GraphicsDevice(1920, 1080);
    Kivo::Platform::DestroyGraphicsDevice();
    EXPECT_EQ(Kivo::Platform::g_graphicsDevice, nullptr);
    Kivo::Platform::DestroyGraphicsDevice(); // nothing left: nothing happens
    EXPECT_EQ(Kivo::Platform::GetCurrentScreenBuffer().target, nullptr);
}

TEST(RenderMathTest, PackColorClampsAndTruncates) {
    const f32 c[4] = {-0.5f, 0.5f, 1.5f, 1.0f};
    EXPECT_EQ(Kivo::Platform::PackColor(c), 0xFFFF7F00u);
    const f32 d[4] = {0.999f, 0.0f, 1.0f, 0.25f};
    EXPECT_EQ(Kivo::Platform::PackColor(d), 0x3FFF00FEu);
}

TEST(RenderMathTest, InvertRigidMatrixInvertsAndGivesZeroForASingularMatrix) {
    f32 m[16];
    Kivo::Platform::MakeRotation(m, 0.7f);
    m[12] = 3.0f;
    m[13] = -2.0f;
    m[14] = 5.0f;
    f32 inv[16], product[16];
    ks::math::InvertRigidMatrix(inv, m);
    ks::math::mulMatrix44(product, m, inv);
    const f32* identity = Kivo::Platform::GetConstantMatrices().identity;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], identity[i], 1e-5f) << i;

    f32 singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    ks::math::InvertRigidMatrix(singular, singular);
    for (f32 v : singular)
        EXPECT_EQ(v, 0.0f);
}

TEST(RenderMathTest, RotationAndLookAtMatchTheirDefinitions) {
    for (f32 angle : {0.0f, 1.0f, -2.5f, 7.0f, 100.0f}) {
        f32 m[16];
        Kivo::Platform::MakeRotation(m, angle);
        EXPECT_NEAR(m[0], std::cos(angle), 1e-4f) << angle;
        EXPECT_NEAR(m[1], std::sin(angle), 1e-4f) << angle;
    }
    // A quarter turn about z as a quaternion agrees with the rotation of the same angle.
    const f32 half = 0.25f * 3.14159265f;
    const f32 q[4] = {0, 0, std::sin(half), std::cos(half)};
    f32 fromQ[16], fromAngle[16];
    Kivo::Platform::MakeRotationFromQuaternion(fromQ, q);
    Kivo::Platform::MakeRotation(fromAngle, 2 * half);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(fromQ[i], fromAngle[i], 1e-5f) << i;

    const f32 eye[3] = {0, 0, 10}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    f32 view[16];
    Kivo::Platform::MakeLookAt(view, eye, target, up);
    // The eye goes to the origin; the target lies 10 along -z.
    EXPECT_NEAR(view[14], -10.0f, 1e-6f);
    EXPECT_FLOAT_EQ(view[0], 1.0f);
    EXPECT_FLOAT_EQ(view[10], 1.0f);

    f32 p[16];
    Kivo::Platform::MakePerspective(p, 3.14159265f / 2, 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[10], -2.0f);
    EXPECT_FLOAT_EQ(p[11], -1.0f);
    EXPECT_FLOAT_EQ(p[14], -3.0f);
}

TEST(RenderMathTest, ConstantMatricesHoldTheHermiteBasisAndClipToTexture) {
    const Kivo::Platform::ConstantMatrices& k = Kivo::Platform::GetConstantMatrices();
    // The basis times (p0, m0, m1, p1) at t = 1 gives p1.
    const f32 t[4] = {1, 1, 1, 1};
    f32 weights[4] = {};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            weights[col] += t[row] * k.hermite[4 * row + col];
    EXPECT_FLOAT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[3], 1.0f);
    for (f32 v : k.zero)
        EXPECT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(k.clipToTexture[5], -0.5f);
    EXPECT_FLOAT_EQ(k.clipToTexture[12], 0.5f);
}

} // namespace
