// The layout batch maker through the graphics manager's render list.
#include <gtest/gtest.h>

#include "kivo/framework/LayoutBatchMaker.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "support/RegisteredPool.h"

namespace {

TEST(LayoutBatchMaker, TheRenderListSetsTheLayerOfTheSlotItDraws) {
    kivo::test::RegisteredPool pool{4u << 20, "lyt-maker"};
    ks::lyt::Sys sys;
    ASSERT_TRUE(sys.setup(2, 64, pool.get()));
    ks::lyt::ResourceManager resources{pool.get()};
    ks::lyt::InstanceManager instances{2, pool.get(), 0, nullptr};
    Ov::Graphics::ksGraphics::KestoGraphicsManager graphics(64, 64, 64, 64, nullptr);
    Kivo::Framework::LayoutBatchMakers makers(2);

    ks::lyt::Instance* first = nullptr;
    ks::lyt::Instance* second = nullptr;
    const ks::lyt::InstanceHandle a = ks::lyt::Instance::createRegistered({}, 0, &first);
    const ks::lyt::InstanceHandle b = ks::lyt::Instance::createRegistered({}, 0, &second);
    first->layer = second->layer = 3;
    EXPECT_TRUE(makers.Queue(graphics, b));
    EXPECT_FALSE(makers.Queue(graphics, ks::lyt::InstanceHandle{1, 7})) << "a stale handle";
    graphics.CloseRecordingList();
    graphics.HandOverMakerLists();
    ASSERT_EQ(graphics.GetRenderCount(), 1u);
    graphics.MakeRenderList();
    EXPECT_EQ(second->layer, Ov::Graphics::ksGraphics::KestoGraphicsManager::MakerLayer);
    EXPECT_EQ(second->subLayer, Ov::Graphics::ksGraphics::KestoGraphicsManager::MakerSubLayer);
    EXPECT_EQ(first->layer, 3) << "only the queued slot";
    EXPECT_TRUE(instances.releaseInstance(a));
    EXPECT_TRUE(instances.releaseInstance(b));
}

} // namespace
