// The notice window's touch over the sample layout "mn_notice" (read through the menu
// resources): a press inside the touch area (its left and top edges included) sends every shown
// notice away, a press outside leaves them.
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "../../platform/FileLayerTestSupport.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "writers/LayoutWriter.h"
#include "writers/MenuPackWriter.h"
#include "writers/ZipWriter.h"

using Kivo::Application::MenuNoticeWindow;
using Kivo::Framework::MenuResourceManager;
using kivo::tools::Bytes;

namespace {

Bytes NoticeLayout(const char* name, const char* source) {
    std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/menu/") + source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kivo::tools::LayoutDesc desc;
    std::string error;
    EXPECT_TRUE(kivo::tools::parseLayoutText(text, desc, error)) << source << ": " << error;
    return kivo::tools::buildLayoutArchive(name, desc);
}

class NoticeTouchTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        pool = ks::memory::GetAreaPool(Ov::Memory::MS_layout);
        resources = new (pool, 16u) ks::lyt::ResourceManager(pool);
        ASSERT_TRUE(sys.setup(128, 64, pool));
        instances.emplace(128, pool, 0, nullptr);
        Kivo::Platform::g_graphicsDevice = &device;
        std::vector<Bytes> common(MenuResourceManager::FixedLayoutCount, Bytes(8, 0));
        common.push_back(NoticeLayout("mn_notice", "notice.txt"));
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

    ks::memory::MemoryPool* pool = nullptr;
    ks::lyt::ResourceManager* resources = nullptr;
    ks::lyt::Sys sys;
    std::optional<ks::lyt::InstanceManager> instances;
    Kivo::Platform::GraphicsDevice device{480, 270};
    std::unique_ptr<MenuResourceManager> manager;
};

TEST_F(NoticeTouchTest, APressInsideTheTouchAreaSendsTheShownNoticesAway) {
    MenuNoticeWindow* w = MenuNoticeWindow::Create();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetLayoutInstance(), nullptr);
    const Kivo::Framework::MenuDrawObject* area = w->FindDrawObject(MenuNoticeWindow::TouchAreaPane);
    ASSERT_FALSE(area->IsDummy());
    const auto r = area->GetPaneRect(true);
    ASSERT_GT(r.w, 0.0f);
    const struct Case {
        const char* what;
        f32 x, y;
        bool away;
    } cases[] = {
        {"the top left corner", r.x, r.y, true}, {"inside", r.x + r.w / 2, r.y + r.h / 2, true},
        {"left of it", r.x - 1, r.y + 1, false}, {"past its right edge", r.x + r.w, r.y + 1, false},
        {"above it", r.x + 1, r.y - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ResetSlots();
        w->slots[0] = {MenuNoticeWindow::SlotPanes[0][0], 50.0f, MenuNoticeWindow::SlotShown};
        w->slots[1] = {MenuNoticeWindow::SlotPanes[1][0], 50.0f, MenuNoticeWindow::SlotSlidingIn};
        w->OnTouch(c.x, c.y);
        EXPECT_EQ(w->slots[0].state, c.away ? MenuNoticeWindow::SlotSlidingOut : MenuNoticeWindow::SlotShown);
        // A notice still sliding in stays.
        EXPECT_EQ(w->slots[1].state, MenuNoticeWindow::SlotSlidingIn);
    }
}

} // namespace
