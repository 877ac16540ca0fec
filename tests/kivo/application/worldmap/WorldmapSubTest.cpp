// The world map's sub window from the window factory: opened at once with its create message,
// marked as the factory's, keeping the argument as its owner under menu layer 0's root.
#include <gtest/gtest.h>

#include "kivo/application/worldmap/WorldmapSub.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;

namespace {

TEST(WorldmapSubTest, TheFactoryOpensTheWindowWithItsCreateArgument) {
    kivo::test::RegisteredPool pool{1u << 20, "worldmap sub test"};
    auto& area = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU];
    ks::memory::MemoryPool* saved = area.pool;
    area.pool = pool.get();
    Kivo::Framework::InitMenuSystem();
    const Kivo::Framework::MenuWindowArg argument{Kivo::Framework::WindowMsgId::Create, 7, 9};
    WorldmapSub* w = CreateWorldmapSub(&argument);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->flags & Kivo::Framework::MenuWindowFlags::FromFactory, 0u);
    ASSERT_NE(Kivo::Framework::GetMenuRootWindow(0), nullptr);
    EXPECT_EQ(w->parent, Kivo::Framework::GetMenuRootWindow(0)->root);
    EXPECT_EQ(w->owner, 7u);
    Kivo::Framework::MenuWindow::Destroy(w);
    Kivo::Framework::ShutdownMenuSystem();
    area.pool = saved;
}

} // namespace
