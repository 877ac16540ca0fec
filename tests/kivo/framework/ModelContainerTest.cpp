#include "kivo/framework/ModelContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/memory/Memory.h"

namespace Ov::Graphics {
class ModelResource {};
class Model {};
} // namespace Ov::Graphics

namespace {

using Kivo::Framework::ModelContainer;
using Kivo::Framework::ModelEntry;

// Makes a resource of any image, and a model only when asked to.
class ModelManager : public Ov::Graphics::GraphicsManager {
public:
    ModelManager() : GraphicsManager(1280, 720) {}
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
    std::shared_ptr<Ov::Graphics::ModelResource> CreateModelResource(const void*, u64) override {
        return std::make_shared<Ov::Graphics::ModelResource>();
    }
    std::shared_ptr<Ov::Graphics::Model> CreateModel(const std::shared_ptr<Ov::Graphics::ModelResource>&) override {
        return makeModels ? std::make_shared<Ov::Graphics::Model>() : nullptr;
    }
    bool makeModels = true;
};

// The entries come from the memory areas, as in the program.
class ModelContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
};

TEST_F(ModelContainerTest, AddModelTakesTheLowestEmptySlotUntilAllAreTaken) {
    ModelContainer c;
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 0);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 1);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 2);
    c.RequestRemove(1);
    c.SweepRemoved();
    EXPECT_EQ(c.models[1], nullptr);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 1) << "slots 0 and 2 taken";
    for (int i = 3; i < ModelContainer::SlotCount; ++i)
        ASSERT_EQ(c.AddModel(Ov::Memory::MS_STAGE), i);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), -1);
    c.Clear();
    for (ModelEntry* e : c.models)
        EXPECT_EQ(e, nullptr);
    // Empty: nothing changes, nothing is freed again, and the slots fill from the first as before.
    c.Clear();
    for (ModelEntry* e : c.models)
        EXPECT_EQ(e, nullptr);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 0);
    EXPECT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 1);
    c.Clear();
    c.RequestRemove(5);
    c.RequestRemove(99);
    c.SweepRemoved();
    for (ModelEntry* e : c.models)
        EXPECT_EQ(e, nullptr);
}

TEST_F(ModelContainerTest, AnEntryFlaggedTwiceIsFreedOnceAndTheOthersStay) {
    ModelManager graphics;
    ModelContainer c;
    ASSERT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 0);
    ASSERT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 1);
    ASSERT_TRUE(c.models[0]->Load("image", 5));
    std::weak_ptr<Ov::Graphics::Model> model = c.models[0]->model;
    c.RequestRemove(0);
    c.RequestRemove(0);
    EXPECT_FALSE(model.expired()) << "a flagged entry stays until the sweep";
    c.SweepRemoved();
    EXPECT_EQ(c.models[0], nullptr);
    EXPECT_TRUE(model.expired());
    EXPECT_NE(c.models[1], nullptr);
    c.SweepRemoved();
    EXPECT_NE(c.models[1], nullptr);
}

TEST_F(ModelContainerTest, ALoadedModelDrawsAndAFailedLoadIsNotDrawn) {
    ModelManager graphics;
    ModelContainer c;
    auto buffer = Ov::Graphics::CreateCommandContextBuffer(0, 1024);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(buffer);
    ASSERT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 0);
    ASSERT_TRUE(c.models[0]->Load("image", 5));
    c.models[0]->Draw(context);
    const u8* r = context.GetFirst();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(r), 0x26);
    u64 address = 0;
    std::memcpy(&address, Ov::Graphics::CommandPayload(r), 8);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(c.models[0]->model.get()));

    graphics.makeModels = false;
    ASSERT_EQ(c.AddModel(Ov::Memory::MS_STAGE), 1);
    EXPECT_FALSE(c.models[1]->Load("image", 5));
    EXPECT_NE(c.models[1]->resource, nullptr);
    const u32 before = context.CountCommands();
    c.models[1]->Draw(context);
    EXPECT_EQ(context.CountCommands(), before);
}

} // namespace
