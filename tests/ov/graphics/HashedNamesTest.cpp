// The back-end's hashed names and the engine's chunk tags: every name hashed with the standard
// string hash, in table order, and tags as the bytes files carry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ks/gfx/GraphicsConstants.h"
#include "ov/graphics/HashedNames.h"

namespace Ov::Graphics {
namespace {

TEST(HashedNamesTest, TablesHoldTheirNamesInOrderEachWithItsStandardStringHash) {
    struct Expect {
        HashedNameTable table;
        std::size_t count;
        const char* first;
        const char* last;
    } tables[] = {
        {GetShaderSetNames(), 20, "default", "effect"},
        {GetParameterGroupNames(), 8, "RenderState", "DepthParam"},
        {GetShaderParameterNames(), 47, "vPalletColor", "tEffTexture3"},
    };
    for (const Expect& e : tables) {
        ASSERT_EQ(e.table.count, e.count);
        EXPECT_STREQ(e.table.names[0].name, e.first);
        EXPECT_STREQ(e.table.names[e.count - 1].name, e.last);
        for (std::size_t i = 0; i < e.count; ++i)
            EXPECT_EQ(e.table.names[i].hash, std::hash<std::string>{}(e.table.names[i].name)) << e.table.names[i].name;
    }
    // The parameter table names "tMaskTexture" twice, with one hash.
    const HashedNameTable p = GetShaderParameterNames();
    EXPECT_STREQ(p.names[7].name, "tMaskTexture");
    EXPECT_STREQ(p.names[27].name, "tMaskTexture");
    EXPECT_EQ(p.names[7].hash, p.names[27].hash);
    EXPECT_STREQ(p.names[35].name, "tBlendTexture7");
}

TEST(HashedNamesTest, TagsAreTheLettersInMemoryOrder) {
    struct Tag {
        u32 value;
        const char* bytes;
    } tags[] = {{ks::gfx::kTagBtx, "btx\0"}, {ks::gfx::kTagCmp, "cmp\0"}, {ks::gfx::kTagVersion104, "104\0"},
                {ks::gfx::kTagBSCM, "BSCM"}, {ks::gfx::kTagBML, "BML\0"}, {ks::gfx::kTagLODM, "LODM"},
                {ks::gfx::kTagANMS, "ANMS"}};
    for (const Tag& t : tags) {
        u8 b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<u8>(t.value >> (8 * i));
        EXPECT_EQ(std::memcmp(b, t.bytes, 4), 0) << t.bytes;
    }
    EXPECT_EQ(ks::gfx::kPositiveInfinityBits, 0x7F800000u);
    EXPECT_EQ(ks::gfx::kNegativeInfinityBits, 0xFF800000u);
}

} // namespace
} // namespace Ov::Graphics
