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
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spec);
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), &dev, &error);
    ASSERT_NE(group, nullptr) << error;
    ASSERT_EQ(group->getBuiltCount(), 2u);
    ShaderGroup::Program* vs = group->findProgram("menu_palette_vs");
    ShaderGroup::Program* fs = group->findProgram("menu_palette_fs");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->shader.getProgram().isReady(), dev.isReady());
    EXPECT_NE(vs->shader.findSymbol("mWVP"), nullptr);
    EXPECT_NE(fs->shader.findSymbol("vPalette"), nullptr);
    group->releaseReference();
}

} // namespace
} // namespace ks::gfx
