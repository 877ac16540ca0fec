// The menu's palette look-up program: it passes the offline tool and builds on the device
// with its transform and its palette block.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/ShaderGroup.h"
#include "shaders/ShaderTool.h"

namespace ks::gfx {
namespace {

TEST(MenuPaletteShaderTest, TheGroupBuildsWithItsPaletteBlock) {
    kivo::test::RegisteredPool pool{8u << 20, "gfx"};
    kivo::tools::ShaderArchiveSpec spec;
    bool found = false;
    for (kivo::tools::ShaderArchiveSpec& g :
         kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt"))
        if (g.groupName == "menu_palette") {
            spec = g;
            found = true;
        }
    ASSERT_TRUE(found);
    RenderDev& dev = kivo::test::GfxDevice::get();
    // One group of each stage, as the content builder writes them.
    ShaderGroup* groups[2] = {};
    const std::vector<kivo::tools::ShaderArchiveSpec> stages = kivo::tools::shaderGroupsByStage(spec);
    ASSERT_EQ(stages.size(), 2u);
    std::vector<kivo::tools::Bytes> archives;
    std::string error;
    for (u32 i = 0; i < 2; ++i) {
        archives.push_back(kivo::tools::shaderArchive(stages[i]));
        groups[i] = instantiateShaderGroup(8, archives[i].data(), archives[i].size(), pool.get(), &dev, &error);
        ASSERT_NE(groups[i], nullptr) << error;
        ASSERT_EQ(groups[i]->getBuiltCount(), 1u);
    }
    ShaderGroup::Program* vs = groups[0]->findProgram("menu_palette_vs");
    ShaderGroup::Program* fs = groups[1]->findProgram("menu_palette_fs");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->shader->getProgram().isReady(), dev.isReady());
    EXPECT_NE(vs->shader->findSymbol("mWVP"), nullptr);
    EXPECT_NE(fs->shader->findSymbol("vPalette"), nullptr);
    for (ShaderGroup* g : groups)
        g->releaseReference();
}

} // namespace
} // namespace ks::gfx
