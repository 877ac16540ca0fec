// The framework's layouts queued as layout draws of the graphics manager.
#include <gtest/gtest.h>

#include "kivo/framework/LayoutBatchMaker.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "support/RegisteredPool.h"
#include "support/RenderDevice.h"

namespace {

using Ov::Graphics::ksGraphics::KestoGraphicsManager;

TEST(LayoutBatchMaker, ALayoutIsQueuedAsTheLayoutDrawOfItsSlot) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    kivo::test::RegisteredPool pool{4u << 20, "lyt-maker"};
    ks::lyt::Sys sys;
    ASSERT_TRUE(sys.setup(2, 64, pool.get()));
    ks::lyt::ResourceManager resources{pool.get()};
    ks::lyt::InstanceManager instances{2, pool.get(), 0, nullptr};
    KestoGraphicsManager graphics(64, 64, 64, 64, core.pool.get());
    Kivo::Framework::LayoutBatchMakers makers(2);

    ks::lyt::Instance* first = nullptr;
    ks::lyt::Instance* second = nullptr;
    const ks::lyt::InstanceHandle a = ks::lyt::Instance::createRegistered({}, 0, &first);
    const ks::lyt::InstanceHandle b = ks::lyt::Instance::createRegistered({}, 0, &second);
    first->layer = second->layer = 3;
    core.frame([&] {
        EXPECT_TRUE(makers.Queue(graphics, b));
        EXPECT_FALSE(makers.Queue(graphics, ks::lyt::InstanceHandle{1, 7})) << "a stale handle";
        // The whole screen as viewport, the layout, the viewport as it was.
        ASSERT_EQ(graphics.GetRecordingList().size(), 3u);
        auto* layout =
            dynamic_cast<Ov::Graphics::ksGraphics::DunmarRendererBatchMaker*>(graphics.GetRecordingList()[1]);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->instanceId, b.slot);
        graphics.CloseRecordingList();
        graphics.HandOverMakerLists();
        graphics.MakeRenderList();
    });
    EXPECT_EQ(second->layer, KestoGraphicsManager::MakerLayer);
    EXPECT_EQ(second->subLayer, KestoGraphicsManager::MakerSubLayer);
    EXPECT_EQ(first->layer, 3) << "only the queued slot";
    EXPECT_TRUE(instances.releaseInstance(a));
    EXPECT_TRUE(instances.releaseInstance(b));
}

} // namespace
