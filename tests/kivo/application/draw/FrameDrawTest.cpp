#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;
using draw_test::FakeTexture;
using draw_test::ReadRecords;
using draw_test::Record;
using Kivo::Platform::GraphicsDevice;
using Kivo::Platform::g_graphicsDevice;

namespace {

std::shared_ptr<Ov::Graphics::Texture> Shared(Ov::Graphics::Texture* t) {
    return std::shared_ptr<Ov::Graphics::Texture>(t, [](Ov::Graphics::Texture*) {});
}

class FrameDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No graphics manager: the device's buffers come from the process and it has no targets.
        device = std::make_unique<GraphicsDevice>(1920, 1080);
        ASSERT_TRUE(device->HasFrameBuffers());
        g_graphicsDevice = device.get();
        g_gameDrawFrame.renderTargetMode = 0;
        g_gameDrawFrame.lastWidth = 0;
        g_gameDrawFrame.lastHeight = 0;
        g_gameModeState.gameMode = GameModeQuit; // no mode draw unless a test asks for one
        g_gameModeState.screenWidth = 1920;
        g_gameModeState.screenHeight = 1080;
    }
    void TearDown() override {
        g_gameDrawFrame.renderTargets[0].reset();
        g_gameDrawFrame.renderTargets[1].reset();
        g_gameDrawFrame.currentContext = nullptr;
        g_graphicsDevice = nullptr;
        device.reset();
        g_gameModeState.gameMode = GameModeBoot;
    }
    std::unique_ptr<GraphicsDevice> device;
};

std::vector<u8> Floats(std::initializer_list<f32> v) {
    std::vector<u8> out(v.size() * 4);
    std::memcpy(out.data(), std::data(v), out.size());
    return out;
}
std::vector<u8> Ints(std::initializer_list<i32> v) {
    std::vector<u8> out(v.size() * 4);
    std::memcpy(out.data(), std::data(v), out.size());
    return out;
}
std::vector<u8> Pointer(const void* p) {
    const u64 a = reinterpret_cast<uintptr_t>(p);
    std::vector<u8> out(8);
    std::memcpy(out.data(), &a, 8);
    return out;
}

TEST_F(FrameDrawTest, BeginFrameRecordsThePrologueInOrderThenTheClosingMarker) {
    Ov::Graphics::CommandContext* c = BeginGameDrawFrame();
    ASSERT_EQ(c, &device->commands);
    EXPECT_EQ(g_gameDrawFrame.currentContext, c);
    // The list handed to the executor starts at the same first record.
    EXPECT_EQ(device->GetListToExecute(), c->GetFirst());

    std::vector<u8> texture4(36, 0);
    const i32 four = 4;
    std::memcpy(texture4.data(), &four, 4);
    const struct {
        u16 opcode;
        std::vector<u8> payload;
    } expected[] = {
        {0x00, {}},
        {0x02, Pointer(nullptr)}, // no back-end: no screen picture
        {0x03, Pointer(&g_gameDrawFrame.renderTargets)},
        {0x21, Floats({50000.0f, 10000.0f})},
        {0x22, Floats({0.0f})},
        {0x04, Floats({0.0f, 0.0f, 0.0f, 1.0f})},
        {0x05, Floats({0.0f})},
        {0x06, Ints({0})},
        {0x1A, Floats({0.0f})},
        {0x2D, Ints({4, 1})},
        {0x2D, Ints({256, 0})},
        {0x2D, Ints({128, 0})},
        {0x2D, Ints({16, 0})},
        {0x2D, Ints({2, 1})},
        {0x2D, Ints({1, 1})},
        {0x2D, Ints({32, 0})},
        {0x2D, Ints({64, 0})},
        {0x2D, Ints({8, 0})},
        {0x1B, Ints({7})},
        {0x13, Ints({1, 1})},
        {0x1C, Ints({0, 1})},
        {0x18, texture4},
        {0x19, Floats({1.0f, 1.0f, 1.0f, 1.0f})},
        {0x07, Ints({7})},
        {0x01, {}},
    };
    const std::vector<Record> records = ReadRecords(c->GetFirst());
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i].opcode, expected[i].opcode);
        EXPECT_EQ(records[i].size, expected[i].payload.size());
        EXPECT_EQ(records[i].payload, expected[i].payload);
    }
}

TEST_F(FrameDrawTest, FramesAlternateBetweenTheTwoBuffersAndRunTheModeDraw) {
    g_gameModeState.gameMode = GameModeBoot;
    g_gameModeState.oneDraw = 0;
    BeginGameDrawFrame();
    const int first = device->current;
    EXPECT_EQ(g_gameModeState.oneDraw, 1); // the boot mode's draw ran
    EXPECT_EQ(device->commands.GetBuffer(), device->frameBuffers[first].get());
    EXPECT_EQ(device->GetCurrentScreenBuffer().frameBuffer, device->frameBuffers[first]);
    const u64 used = device->frameBuffers[first]->GetUsedSize();
    BeginGameDrawFrame();
    const int second = device->current;
    EXPECT_NE(first, second);
    EXPECT_EQ(device->GetOtherScreenBuffer().frameBuffer, device->frameBuffers[first]);
    // The other buffer took this frame; the previous frame's bytes are untouched.
    EXPECT_EQ(device->frameBuffers[first]->GetUsedSize(), used);
    BeginGameDrawFrame();
    EXPECT_EQ(device->current, first);
    EXPECT_EQ(device->frameBuffers[first]->GetUsedSize(), used); // rewound, same frame
    g_gameModeState.oneDraw = 0;
}

TEST_F(FrameDrawTest, DisplaySizeSelectsTheResolutionMode) {
    const struct {
        u32 width, height, mode;
    } cases[] = {
        {1280, 720, 1}, {1600, 900, 1}, {1920, 1080, 0}, {1600, 900, 0}, {720, 1280, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        SelectRenderTargets(k.width, k.height);
        EXPECT_EQ(device->displayMode, k.mode);
        EXPECT_EQ(g_gameDrawFrame.renderTargetMode, k.mode);
    }
}

TEST_F(FrameDrawTest, EachFrameDrawsIntoTheCurrentScreenBuffer) {
    device->renderTargets[0] = Shared(FakeTexture<4>());
    device->renderTargets[1] = Shared(FakeTexture<5>());
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Ov::Graphics::CommandContext* c = BeginGameDrawFrame();
        const Ov::Graphics::Texture* current = device->GetCurrentScreenBuffer().target.get();
        EXPECT_EQ(current, device->renderTargets[device->current].get());
        EXPECT_EQ(g_gameDrawFrame.renderTargets[0].get(), current);
        EXPECT_EQ(g_gameDrawFrame.renderTargets[1].get(), device->GetOtherScreenBuffer().target.get());
        EXPECT_EQ(CurrentFramePicture(), current);
        // The prologue's target is the screen buffer: the frame's clear and draws land there.
        const std::vector<Record> records = ReadRecords(c->GetFirst());
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[1].opcode, 0x02);
        EXPECT_EQ(records[1].payload, Pointer(current));
    }
    ReleaseFrameTargets();
    EXPECT_EQ(g_gameDrawFrame.renderTargets[0], nullptr);
}

TEST_F(FrameDrawTest, BeginFrameSelectsAgainOnlyWhenTheDisplaySizeChanges) {
    g_gameModeState.screenWidth = 1280;
    g_gameModeState.screenHeight = 720;
    BeginGameDrawFrame();
    EXPECT_EQ(device->displayMode, 1u);
    // A target put in by hand stays while the size stays; a new size fetches the targets
    // again (none without a graphics manager).
    device->renderTargets[0] = Shared(FakeTexture<4>());
    BeginGameDrawFrame();
    EXPECT_EQ(device->renderTargets[0].get(), FakeTexture<4>());
    g_gameModeState.screenWidth = 1600;
    g_gameModeState.screenHeight = 900;
    BeginGameDrawFrame();
    EXPECT_EQ(device->displayMode, 1u);
    EXPECT_EQ(device->renderTargets[0], nullptr);
}

TEST_F(FrameDrawTest, WithoutADeviceNothingIsRecordedAndTheModeStillDraws) {
    g_graphicsDevice = nullptr;
    g_gameModeState.gameMode = GameModeBoot;
    g_gameModeState.oneDraw = 0;
    EXPECT_EQ(BeginGameDrawFrame(), nullptr);
    EXPECT_EQ(g_gameModeState.oneDraw, 1);
    g_gameModeState.oneDraw = 0;
}

struct Released : DrawListObject {
    explicit Released(std::vector<int>& l, int i) : log(l), id(i) {}
    void Release() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

TEST_F(FrameDrawTest, DrawListObjectsAreReleasedWhenTheirHalfIsReused) {
    std::vector<int> log;
    Released a(log, 1), b(log, 2), c(log, 3);
    BeginGameDrawFrame();
    ChainDrawListObject(&a);
    ChainDrawListObject(&b);
    BeginGameDrawFrame();
    ChainDrawListObject(&c);
    EXPECT_TRUE(log.empty());
    BeginGameDrawFrame(); // reuses the half of a and b
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    BeginGameDrawFrame();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

void CountRelease(void* object) { ++*static_cast<int*>(object); }

TEST(EndOfFrameReleaseTest, DeferredEntryIsReleasedOnTheThirdStep) {
    int first = 0, second = 0;
    ASSERT_TRUE(QueueDeferredRelease(CountRelease, &first));
    AgeDeferredReleases();
    ASSERT_TRUE(QueueDeferredRelease(CountRelease, &second));
    AgeDeferredReleases();
    EXPECT_EQ(first, 0);
    AgeDeferredReleases();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    AgeDeferredReleases();
    EXPECT_EQ(second, 1);
    AgeDeferredReleases();
    EXPECT_EQ(first, 1); // released once and removed
    EXPECT_EQ(g_gameDrawFrame.deferredCount, 0u);
}

TEST(EndOfFrameReleaseTest, FullDeferredQueueRefusesAndKeepsItsEntries) {
    int count = 0;
    for (int i = 0; i < GameDrawFrameState::DeferredCapacity; ++i)
        ASSERT_TRUE(QueueDeferredRelease(CountRelease, &count));
    EXPECT_FALSE(QueueDeferredRelease(CountRelease, &count));
    EXPECT_FALSE(QueueDeferredRelease(nullptr, &count));
    for (int i = 0; i < 3; ++i)
        AgeDeferredReleases();
    EXPECT_EQ(count, GameDrawFrameState::DeferredCapacity);
    EXPECT_EQ(g_gameDrawFrame.deferredCount, 0u);
}

struct PendingObject : EventScenePendingObject {
    explicit PendingObject(std::vector<int>& l, int i) : log(l), id(i) {}
    ~PendingObject() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

template <typename T, typename... Args>
T* NewInEvent(Args&&... args) {
    void* block = Ov::Memory::Allocate(sizeof(T), alignof(T), Ov::Memory::MS_EVENT, "test", __LINE__);
    return block != nullptr ? ::new (block) T(std::forward<Args>(args)...) : nullptr;
}

TEST(EndOfFrameReleaseTest, ResidentTexturesAndEventSceneNodesAreReleased) {
    g_menuResidentTextures[3].texture = std::shared_ptr<Ov::Graphics::Texture>(FakeTexture<5>(), [](Ov::Graphics::Texture*) {});
    g_menuResidentTextures[3].loaded = 1;
    g_menuResidentTextures[4].texture = std::shared_ptr<Ov::Graphics::Texture>(FakeTexture<6>(), [](Ov::Graphics::Texture*) {});
    g_menuResidentTextures[4].loaded = 0; // not loaded: kept

    std::vector<int> log;
    EventSceneNode* n1 = NewInEvent<EventSceneNode>();
    EventSceneNode* n2 = NewInEvent<EventSceneNode>();
    ASSERT_TRUE(n1 && n2);
    n1->next = n2;
    n1->pending = NewInEvent<PendingObject>(log, 1);
    n1->pending->next = NewInEvent<PendingObject>(log, 2);
    n1->extra = Ov::Memory::Allocate(64, 16, Ov::Memory::MS_EVENT, "test", __LINE__);
    n2->pending = NewInEvent<PendingObject>(log, 3);
    g_eventSceneAllocations.head = n1;

    g_eventSceneAllocations.flag = 0; // list kept while the flag is not 1
    ReleaseLoadedResidentTextures();
    EndOfFrameRelease();
    EXPECT_EQ(g_menuResidentTextures[3].texture, nullptr);
    EXPECT_EQ(g_menuResidentTextures[3].loaded, 0);
    EXPECT_NE(g_menuResidentTextures[4].texture, nullptr);
    EXPECT_EQ(g_eventSceneAllocations.head, n1);
    EXPECT_TRUE(log.empty());

    g_eventSceneAllocations.flag = 1;
    EndOfFrameRelease();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g_eventSceneAllocations.head, nullptr);
    g_eventSceneAllocations.flag = 0;
    g_menuResidentTextures[4].texture.reset();
}

} // namespace
