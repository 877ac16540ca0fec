// A file layer whose common menu pack holds sample layouts of content/menu after the fixed ones,
// read through the menu resources, for tests of windows over their real layouts.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../platform/FileLayerTestSupport.h"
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

namespace sample_layout_test {

// The layout archive of a sample layout's text.
inline kivo::tools::Bytes SampleLayout(const char* name, const char* source) {
    std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/menu/") + source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kivo::tools::LayoutDesc desc;
    std::string error;
    EXPECT_TRUE(kivo::tools::parseLayoutText(text, desc, error)) << source << ": " << error;
    return kivo::tools::buildLayoutArchive(name, desc);
}

class SampleLayoutTest : public filelayer_test::FileLayerTest {
protected:
    using Layout = std::pair<const char*, const char*>; // name, source file

    // Call after FileLayerTest::SetUp: mounts the menu packs and loads the menu resources; the
    // common texture pack holds `textures` (texture archives), empty by default. `fixed` puts
    // layouts in fixed layout slots (by their ids) for windows that load them by id.
    void LoadSampleLayouts(std::initializer_list<Layout> layouts,
                           const std::vector<kivo::tools::Bytes>& textures = {},
                           std::initializer_list<std::pair<int, Layout>> fixed = {}) {
        using Kivo::Framework::MenuResourceManager;
        pool = ks::memory::GetAreaPool(Ov::Memory::MS_layout);
        resources = new (pool, 16u) ks::lyt::ResourceManager(pool);
        ASSERT_TRUE(sys.setup(128, 64, pool));
        instances.emplace(128, pool, 0, nullptr);
        Kivo::Platform::g_graphicsDevice = &device;
        std::vector<kivo::tools::Bytes> common(MenuResourceManager::FixedLayoutCount, kivo::tools::Bytes(8, 0));
        for (const Layout& l : layouts)
            common.push_back(SampleLayout(l.first, l.second));
        for (const auto& [id, l] : fixed)
            common[static_cast<size_t>(id)] = SampleLayout(l.first, l.second);
        kivo::tools::FileTableFile file;
        file.fileId = MenuResourceManager::FileId;
        kivo::tools::FileTableRange range;
        range.first = 10242;
        for (int index = 10242; index <= 10337; ++index) {
            std::vector<kivo::tools::Bytes> entries;
            if (index == MenuResourceManager::CommonDataIndex) entries = common;
            if (index == MenuResourceManager::TexturePackIndex) entries = textures;
            const kivo::tools::Bytes pack = kivo::tools::menuPack(entries);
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
    }

    // Call before FileLayerTest::TearDown.
    void UnloadSampleLayouts() {
        Kivo::Framework::g_menuResourceManager = nullptr;
        manager.reset();
        instances.reset();
        delete resources;
        resources = nullptr;
        Kivo::Platform::g_graphicsDevice = nullptr;
    }

    ks::memory::MemoryPool* pool = nullptr;
    ks::lyt::ResourceManager* resources = nullptr;
    ks::lyt::Sys sys;
    std::optional<ks::lyt::InstanceManager> instances;
    Kivo::Platform::GraphicsDevice device{480, 270};
    std::unique_ptr<Kivo::Framework::MenuResourceManager> manager;
};

} // namespace sample_layout_test
