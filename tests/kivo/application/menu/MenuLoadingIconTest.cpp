// The loading icon over the sample content's layout "mn_loading_icon", read through the menu
// resources: the icon stays hidden through a long but not long enough load, shows after 30 s of
// a busy file layer and hides 64 ms after the layer went idle. The test gives the clock and the
// layer's state to each timing step.
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "../../platform/FileLayerTestSupport.h"
#include "kivo/application/menu/MenuLoadingIcon.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "writers/LayoutWriter.h"
#include "writers/MenuPackWriter.h"
#include "writers/ZipWriter.h"

using Kivo::Application::MenuLoadingIcon;
using Kivo::Framework::MenuResourceManager;
using kivo::tools::Bytes;

namespace {

Bytes SampleLayout(const char* name, const char* source) {
    std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/menu/") + source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kivo::tools::LayoutDesc desc;
    std::string error;
    EXPECT_TRUE(kivo::tools::parseLayoutText(text, desc, error)) << source << ": " << error;
    return kivo::tools::buildLayoutArchive(name, desc);
}

class LoadingIconTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        pool = ks::memory::GetAreaPool(Ov::Memory::MS_layout);
        resources = new (pool, 16u) ks::lyt::ResourceManager(pool);
        ASSERT_TRUE(sys.setup(128, 64, pool));
        instances.emplace(128, pool, 0, nullptr);
        Kivo::Platform::g_graphicsDevice = &device;
        std::vector<Bytes> common(MenuResourceManager::FixedLayoutCount, Bytes(8, 0));
        common.push_back(SampleLayout("mn_loading_icon", "loading_icon.txt"));
        kivo::tools::FileTableFile file;
        file.fileId = MenuResourceManager::FileId;
        kivo::tools::FileTableRange range;
        range.first = 10242;
        for (int index = 10242; index <= 10337; ++index) {
            const Bytes pack =
                kivo::tools::menuPack(index == MenuResourceManager::CommonDataIndex ? common : std::vector<Bytes>{});
            range.elements.push_back(Add("menu/" + std::to_string(index) + ".bin",
                                         kivo::tools::scrambledZipLocalEntry(pack, kivo::tools::ZipMethod::Deflate)));
        }
        file.ranges.push_back(range);
        WriteTable({file});
        MountLayer();
        manager = std::make_unique<MenuResourceManager>();
        Kivo::Framework::g_menuResourceManager = manager.get();
        manager->Reset(0);
        manager->Load(resources);
        Kivo::Framework::InitMenuSystem();
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Framework::g_menuResourceManager = nullptr;
        manager.reset();
        instances.reset();
        delete resources;
        Kivo::Platform::g_graphicsDevice = nullptr;
        FileLayerTest::TearDown();
    }

    // Steps of `dt` ms until `ms` have passed; the state after them.
    int Run(MenuLoadingIcon* icon, u64 ms, bool busy, u64 dt = 16) {
        for (u64 t = 0; t < ms; t += dt) {
            now += dt;
            icon->Step(now, busy);
        }
        return icon->state;
    }
    // Steps of 16 ms until the state changes (at most two seconds).
    int NextState(MenuLoadingIcon* icon, bool busy) {
        const int from = icon->state;
        for (int i = 0; i < 120 && icon->state == from; ++i) {
            now += 16;
            icon->Step(now, busy);
        }
        return icon->state;
    }
    static bool Shown(const Kivo::Framework::MenuDrawObject* o) {
        return o->pane != nullptr && o->pane->getParam()->getData().hidden == 0;
    }

    ks::memory::MemoryPool* pool = nullptr;
    ks::lyt::ResourceManager* resources = nullptr;
    ks::lyt::Sys sys;
    std::optional<ks::lyt::InstanceManager> instances;
    Kivo::Platform::GraphicsDevice device{480, 270};
    std::unique_ptr<MenuResourceManager> manager;
    u64 now = 1000;
};

TEST_F(LoadingIconTest, ShowsAfterThirtySecondsOfABusyLayerAndHidesSoonAfterItIsIdle) {
    MenuLoadingIcon* icon = MenuLoadingIcon::Create();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(MenuLoadingIcon::Current(), icon);
    ASSERT_NE(icon->GetLayoutInstance(), nullptr);
    ASSERT_FALSE(icon->icon->IsDummy());
    ASSERT_FALSE(icon->spin->IsDummy());
    EXPECT_NE(icon->flags & Kivo::Framework::MenuWindowFlags::Active, 0u);
    EXPECT_EQ(icon->parent, Kivo::Framework::GetMenuRootWindow(3)->root);
    icon->lastTimeMs = now;

    // 29 999 ms of a busy layer, broken by an idle step, then 29 999 ms again: never shown.
    EXPECT_EQ(Run(icon, 29984, true), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(Run(icon, 15, true, 15), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(icon->busyMs, 29999u);
    EXPECT_EQ(Run(icon, 1, false, 1), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(icon->busyMs, 0u);
    EXPECT_FALSE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 0);

    // The 30 000th ms shows it, with its spinner turning.
    EXPECT_EQ(Run(icon, 29999, true, 29999), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(Run(icon, 1, true, 1), MenuLoadingIcon::StateShowing);
    EXPECT_TRUE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 255);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->icon->pane->animState, "Show"));
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->spin->pane->animState, "Start"));
    EXPECT_EQ(NextState(icon, true), MenuLoadingIcon::StateShown);
    EXPECT_EQ(icon->idleMs, 0u);

    // Idle time adds up across busy steps; the 64th idle ms starts the hiding.
    EXPECT_EQ(Run(icon, 40, false, 20), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 500, true), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 23, false, 23), MenuLoadingIcon::StateShown);
    EXPECT_EQ(icon->idleMs, 63u);
    EXPECT_EQ(Run(icon, 1, true, 1), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 1, false, 1), MenuLoadingIcon::StateHiding);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->icon->pane->animState, "Hide"));
    EXPECT_EQ(NextState(icon, false), MenuLoadingIcon::StateHidden);
    EXPECT_FALSE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 0);
}

TEST_F(LoadingIconTest, AClockThatGoesBackCountsOneFrameAndTheWindowStepsOnlyAfterAnUpdate) {
    MenuLoadingIcon* icon = MenuLoadingIcon::Create();
    ASSERT_NE(icon, nullptr);
    icon->lastTimeMs = 5000;
    icon->Step(4000, true);
    EXPECT_EQ(icon->busyMs, 16u);
    EXPECT_EQ(icon->lastTimeMs, 4000u);

    // The draw pass runs the step only after an update reached the window.
    icon->lastTimeMs = 0;
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::DrawPass, 0, 0, 0});
    EXPECT_EQ(icon->lastTimeMs, 0u);
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::Update, 0, 0, 0});
    EXPECT_EQ(icon->ticked, 1);
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::DrawPass, 0, 0, 0});
    EXPECT_EQ(icon->ticked, 0);
    EXPECT_NE(icon->lastTimeMs, 0u);
}

} // namespace
