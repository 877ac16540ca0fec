// Shader archives made by the offline shader tool from the repository's sources: their program
// entries parse, build through GL and agree with it; damaged entries and records that disagree
// with the source are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ks/archive/ArchiveAccessor.h"
#include "support/RegisteredPool.h"
#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderProgramFile.h"
#include "nvn/Program.h"
#include "shaders/ShaderTool.h"
#include "writers/ArcBytes.h"
#include "support/ScratchDir.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::tools::ShaderArchiveSpec;
using kivo::tools::ShpProgram;

const std::string kSources = KIVO_CONTENT_SOURCE_DIR "/shaders/";

const std::vector<ShaderArchiveSpec>& groups() {
    static const std::vector<ShaderArchiveSpec> g = kivo::tools::readShaderGroups(kSources + "groups.txt");
    return g;
}

const ShpProgram& program(const char* group, const char* name) {
    for (const ShaderArchiveSpec& g : groups())
        if (g.groupName == group)
            for (const auto& [n, p] : g.programs)
                if (n == name) return p;
    throw std::runtime_error(std::string("no program ") + name);
}

TEST(ShaderProgramFileTest, TheToolsArchivesHoldTheGroupAndOneProgramEntryPerStage) {
    ASSERT_EQ(groups().size(), 214u);
    for (const ShaderArchiveSpec& g : groups()) {
        SCOPED_TRACE(g.groupName);
        const kivo::tools::Bytes arc = kivo::tools::shaderArchive(g);
        ks::archive::FoundEntry sarc{};
        ASSERT_NE(ks::archive::findByTypeAndId(arc.data(), sarc, kivo::tools::fourCC("SARC"), 0, 0, arc.size()),
                  nullptr);
        EXPECT_STREQ(static_cast<const char*>(sarc.data), g.groupName.c_str());
        EXPECT_EQ(ks::util::loadLE32(static_cast<const u8*>(sarc.data) + 0x100), g.programs.size());
        for (u32 id = 0; id < g.programs.size(); ++id) {
            ks::archive::FoundEntry shp{};
            ASSERT_NE(ks::archive::findByTypeAndId(arc.data(), shp, kivo::tools::fourCC("SHP"), id, 0, arc.size()),
                      nullptr);
            // Each program follows its variant key (its position here) and byte size.
            const auto* payload = static_cast<const u8*>(shp.data);
            ASSERT_GE(shp.size, 8u);
            EXPECT_EQ(ks::util::loadLE32(payload), id);
            EXPECT_EQ(ks::util::loadLE32(payload + 4), shp.size - 8);
            ShaderProgramFile f;
            std::string error;
            ASSERT_TRUE(f.parse(payload + 8, shp.size - 8, &error)) << error;
            EXPECT_EQ(f.getStage(), g.programs[id].second.stage);
            EXPECT_EQ(std::string(f.getSource()), g.programs[id].second.source);
        }
    }
}

TEST(ShaderProgramFileTest, ReflectionRecordsNameTheBlocksTexturesAndInputsOfTheSource) {
    const kivo::tools::Bytes vs = kivo::tools::shpProgram(program("sprite", "sprite_vs"));
    ShaderProgramFile f;
    std::string error;
    ASSERT_TRUE(f.parse(vs.data(), vs.size(), &error)) << error;
    ASSERT_EQ(f.getBlockCount(), 1u);
    EXPECT_STREQ(f.getBlock(0).name, "cbSprite");
    EXPECT_EQ(f.getBlock(0).size, 80);
    EXPECT_EQ(f.getBlock(0).bindings[0], 0);
    EXPECT_EQ(f.getBlock(0).stageWords[0], ShaderProgramFile::StageUsedBit);
    struct Expect {
        const char* name;
        i32 offset;
        u32 type;
    };
    const Expect uniforms[] = {{"mWVP", 0, 50}, {"vTexCoordOfs", 64, 39}};
    ASSERT_EQ(f.getUniformCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_STREQ(f.getUniform(i).name, uniforms[i].name);
        EXPECT_EQ(f.getUniform(i).offset, uniforms[i].offset);
        EXPECT_EQ(f.getUniform(i).type, uniforms[i].type);
        EXPECT_EQ(f.getUniform(i).blockIndex, 0);
    }
    const Expect inputs[] = {{"in_POSITION0", 0, 38}, {"in_COLOR0", 1, 39}, {"in_TEXCOORD0", 2, 37}};
    ASSERT_EQ(f.getInputCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(f.getInput(i).name, inputs[i].name);
        EXPECT_EQ(f.getInput(i).location, inputs[i].offset);
        EXPECT_EQ(f.getInput(i).type, inputs[i].type);
    }
    // The fragment stage's texture and its second block; the mask composite's gl_VertexID is no
    // input, and the copy stage reads the full-screen quad's position and texture coordinate.
    const kivo::tools::Bytes fs = kivo::tools::shpProgram(program("sprite", "sprite_fs"));
    ASSERT_TRUE(f.parse(fs.data(), fs.size(), &error)) << error;
    EXPECT_EQ(f.getStage(), ShaderProgramFile::Fragment);
    EXPECT_EQ(f.getBlock(0).bindings[1], 1);
    const ShaderProgramFile::Uniform tex = f.getUniform(0);
    EXPECT_STREQ(tex.name, "tex0");
    EXPECT_EQ(tex.kind, 1);
    EXPECT_EQ(tex.bindings[1], 0);
    EXPECT_EQ(tex.type, ShaderProgramFile::TextureType);
    const kivo::tools::Bytes mask =
        kivo::tools::shpProgram(program("lyt_mask_composit", "lyt_mask_composit_vs"));
    ASSERT_TRUE(f.parse(mask.data(), mask.size(), &error)) << error;
    EXPECT_EQ(f.getInputCount(), 3u);
    const kivo::tools::Bytes copy = kivo::tools::shpProgram(program("copy", "copy_vs"));
    ASSERT_TRUE(f.parse(copy.data(), copy.size(), &error)) << error;
    ASSERT_EQ(f.getInputCount(), 2u);
    const std::string names = std::string(f.getInput(0).name) + " " + f.getInput(1).name;
    EXPECT_TRUE(names == "in_POSITION0 in_TEXCOORD0" || names == "in_TEXCOORD0 in_POSITION0") << names;
}

TEST(ShaderProgramFileTest, EveryProgramBuildsThroughTheDeviceAndAgreesWithIt) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    for (const ShaderArchiveSpec& g : groups())
        for (const auto& [name, p] : g.programs) {
            const kivo::tools::Bytes bytes = kivo::tools::shpProgram(p);
            ShaderProgramFile f;
            std::string error;
            ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
            nvn::Program program;
            program.initialize(&RenderDev::getInstance().getNvnDevice());
            EXPECT_TRUE(f.build(program, g.groupName.c_str(), name.c_str(), &error)) << error;
            EXPECT_TRUE(program.isReady()) << name;
        }
}

TEST(ShaderProgramFileTest, RecordsThatDisagreeWithTheSourceAreRefusedByName) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    struct Case {
        const char* what;
        void (*damage)(ShpProgram&);
        const char* message;
    };
    const Case cases[] = {
        {"binding", [](ShpProgram& p) { p.blocks[0].bindings[0] = 3; }, "binding of uniform block \"cbSprite\" is 3"},
        {"size", [](ShpProgram& p) { p.blocks[0].size = 96; }, "size of uniform block \"cbSprite\" is 96"},
        {"offset", [](ShpProgram& p) { p.uniforms[1].offset = 48; }, "offset of uniform \"vTexCoordOfs\" is 48"},
        {"location", [](ShpProgram& p) { p.inputs[2].location = 5; }, "location of input \"in_TEXCOORD0\" is 5"},
        {"missing", [](ShpProgram& p) { p.inputs[0].name = "in_NORMAL0"; }, "\"in_NORMAL0\" is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShpProgram p = program("sprite", "sprite_vs");
        c.damage(p);
        const kivo::tools::Bytes bytes = kivo::tools::shpProgram(p);
        ShaderProgramFile f;
        std::string error;
        ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
        nvn::Program program;
        program.initialize(&RenderDev::getInstance().getNvnDevice());
        EXPECT_FALSE(f.build(program, "sprite", "sprite_vs", &error));
        EXPECT_NE(error.find("shader group \"sprite\", program \"sprite_vs\" (vertex)"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(program.isReady());
    }
}

TEST(ShaderProgramFileTest, DamagedProgramEntriesAreRefused) {
    const kivo::tools::Bytes good = kivo::tools::shpProgram(program("sprite", "sprite_fs"));
    ShaderProgramFile f;
    std::string error;
    // Every truncation.
    for (u64 n = 0; n < good.size(); ++n)
        EXPECT_FALSE(f.parse(good.data(), n, &error)) << n << " bytes";
    struct Case {
        u64 at;
        u32 value;
        const char* message;
    };
    const Case cases[] = {
        {0, 0x00504853 ^ 1, "not a program"},       {4, 2, "unknown program version"},
        {8, 0xFFFFFFF0u, "source outside"},         {16, 0x10000000u, "uniform block records outside"},
        {44, 0xFFFFFFFFu, "input records outside"}, {52, 0xFFFFFFFFu, "string pool outside"},
    };
    for (const Case& c : cases) {
        kivo::tools::Bytes bad = good;
        kivo::tools::putU32(bad, c.at, c.value);
        EXPECT_FALSE(f.parse(bad.data(), bad.size(), &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    kivo::tools::Bytes bad = good;
    bad[6] = 3;
    EXPECT_FALSE(f.parse(bad.data(), bad.size(), &error));
    // A name past the string pool.
    bad = good;
    kivo::tools::putU32(bad, ShaderProgramFile::HeaderSize, 0x7FFFFFFF);
    EXPECT_FALSE(f.parse(bad.data(), bad.size(), &error));
    EXPECT_NE(error.find("names no string"), std::string::npos) << error;
    EXPECT_TRUE(f.parse(good.data(), good.size(), &error)) << error;
}


// Each {list text, message}: reading the list fails with a message that holds the text.
template <class Read, std::size_t N>
void expectRefused(Read&& list, const std::pair<const char*, const char*> (&bad)[N]) {
    for (const auto& [text, message] : bad) {
        try {
            list(text);
            ADD_FAILURE() << text;
        } catch (const kivo::tools::ShaderToolError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// One source serving two groups through defines; the reflection of block members it never reads.
TEST(ShaderProgramFileTest, GroupListDefinesPickTheSourcesVariantAndAllBlockMembersAreReflected) {
    const std::filesystem::path dir = test_support::ScratchPath("kivo-shader-list-test");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "v.frag") << "#version 450\n"
                                     "layout(std140, binding = 1) uniform B { vec4 fUsed; vec4 fUnread; };\n"
                                     "layout(location = 0) out vec4 o;\n"
                                     "void main() {\n"
                                     "#ifdef RED\n"
                                     "  o = fUsed * vec4(1, 0, 0, 1);\n"
                                     "#else\n"
                                     "  o = fUsed;\n"
                                     "#endif\n"
                                     "}\n";
    auto list = [&](const std::string& text) {
        std::ofstream(dir / "groups.txt") << text;
        return kivo::tools::readShaderGroups((dir / "groups.txt").string());
    };
    const auto g = list("group plain\n  fragment fs v.frag\n"
                        "group red\n  fragment fs v.frag define RED all-block-members\n");
    ASSERT_EQ(g.size(), 2u);
    const ShpProgram& plain = g[0].programs[0].second;
    const ShpProgram& red = g[1].programs[0].second;
    EXPECT_EQ(plain.source.find("#define"), std::string::npos);
    EXPECT_EQ(red.source.rfind("#version 450\n#define RED 1\n#line 2\n", 0), 0u);
    auto names = [](const ShpProgram& p) {
        std::string s;
        for (const auto& u : p.uniforms)
            s += u.name + " ";
        return s;
    };
    EXPECT_EQ(names(plain), "fUsed ");
    EXPECT_EQ(names(red), "fUsed fUnread ");

    const std::pair<const char*, const char*> bad[] = {
        {"group a\n  fragment fs v.frag define\n", "groups.txt:2: \"define\" is neither"},
        {"group a\n  fragment fs v.frag define 1X\n", "groups.txt:2: \"define\" is neither"},
        {"group a\n  fragment fs v.frag spare\n", "groups.txt:2: \"spare\" is neither"},
        {"group a\n  fragment fs v.frag define NOT_VALID_HERE\n  fragment gs v.frag define 'x'\n", "groups.txt:3"},
    };
    expectRefused(list, bad);
    std::filesystem::remove_all(dir);
}

// "#pragma initial": a block member's value before anything sets it, carried by its record and
// copied into the block's shadow data; a pragma the program cannot honour stops the build.
TEST(ShaderProgramFileTest, InitialValuePragmasFillTheMembersShadowData) {
    const std::filesystem::path dir = test_support::ScratchPath("kivo-shader-initial-test");
    std::filesystem::create_directories(dir);
    auto source = [&](const std::string& pragma) {
        std::ofstream(dir / "i.frag") << "#version 450\n"
                                         "layout(std140, binding = 1) uniform B { vec4 vA; vec4 vB; };\n"
                                      << pragma
                                      << "layout(location = 0) out vec4 o;\n"
                                         "void main() { o = vA + vB; }\n";
        std::ofstream(dir / "groups.txt") << "group g\n  fragment g_fs i.frag\n";
        return kivo::tools::readShaderGroups((dir / "groups.txt").string());
    };
    const auto g = source("#pragma initial vB 0.25 -2 3e1 1\n");
    const kivo::tools::Bytes bytes = kivo::tools::shpProgram(g[0].programs[0].second);
    ShaderProgramFile file;
    std::string error;
    ASSERT_TRUE(file.parse(bytes.data(), bytes.size(), &error)) << error;
    kivo::test::RegisteredPool pool{1u << 20, "initial"};
    ks::gfx::Shader shader;
    ASSERT_TRUE(shader.create(file, pool.get()));
    const ks::gfx::ShaderSymbol* a = shader.findSymbol("vA");
    const ks::gfx::ShaderSymbol* b = shader.findSymbol("vB");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->hasInitialValue, 0);
    EXPECT_EQ(b->hasInitialValue, 1);
    const float expected[4] = {0.25f, -2.0f, 30.0f, 1.0f};
    EXPECT_EQ(std::memcmp(b->block->data + b->offset, expected, sizeof expected), 0);

    const std::pair<const char*, const char*> bad[] = {
        {"#pragma initial vC 1\n", "initial value for \"vC\", which is no block member here"},
        {"#pragma initial vB 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", "longer than 64 bytes"},
        {"#pragma initial vB e\n", "\"e\" in an initial value is no number"},
        {"#pragma initial vB\n", "is no initial value"},
    };
    expectRefused(source, bad);
    std::filesystem::remove_all(dir);
}

// "variants": one program per subset of the group's mask, keyed by it and built with the
// key's bits defined; a name may have a group per stage, not two of one stage.
TEST(ShaderProgramFileTest, VariantLinesMakeOneProgramPerSubsetOfTheMask) {
    const std::filesystem::path dir = test_support::ScratchPath("kivo-shader-variants-test");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "m.frag") << "#version 450\n"
                                     "layout(location = 0) out vec4 o;\n"
                                     "void main() {\n"
                                     "  o = vec4(0);\n"
                                     "#ifdef KEY_BIT_1\n"
                                     "  o.r = 1.0;\n"
                                     "#endif\n"
                                     "#ifdef KEY_BIT_4\n"
                                     "  o.g = 1.0;\n"
                                     "#endif\n"
                                     "}\n";
    std::ofstream(dir / "m.vert") << "#version 450\nvoid main() { gl_Position = vec4(0); }\n";
    auto list = [&](const std::string& text) {
        std::ofstream(dir / "groups.txt") << text;
        return kivo::tools::readShaderGroups((dir / "groups.txt").string());
    };
    EXPECT_EQ(kivo::tools::variantKeysOf(0x12), (std::vector<u32>{0, 0x2, 0x10, 0x12}));
    EXPECT_EQ(kivo::tools::variantKeysOf(0), (std::vector<u32>{0}));
    EXPECT_EQ(kivo::tools::variantKeysOf(0x4008EB).size(), 256u);

    const auto g = list("group m flag 0 value 0x12\n  variants vertex mv m.vert\n"
                        "group m flag 2 value 0x12\n  variants fragment mf m.frag define EXTRA\n");
    ASSERT_EQ(g.size(), 2u);
    const ShaderArchiveSpec& fragment = g[1];
    EXPECT_EQ(fragment.keys, (std::vector<u32>{0, 0x2, 0x10, 0x12}));
    ASSERT_EQ(fragment.programs.size(), 4u);
    EXPECT_EQ(fragment.programs[3].first, "mf_000012");
    const std::string& both = fragment.programs[3].second.source;
    EXPECT_NE(both.find("#define EXTRA 1\n#define KEY_BIT_1 1\n#define KEY_BIT_4 1\n"), std::string::npos) << both;
    EXPECT_EQ(fragment.programs[1].second.source.find("#define KEY_BIT_4"), std::string::npos);
    EXPECT_EQ(kivo::tools::shaderGroupVariantMask(fragment), 0x12u);
    EXPECT_EQ(kivo::tools::shaderProgramKey(fragment, 2), 0x10u);

    const std::pair<const char*, const char*> bad[] = {
        {"group m flag 2\n  fragment a m.frag\ngroup m flag 2\n", "groups.txt:3: group \"m\" twice"},
        {"group m value 1\n  fragment a m.frag\n  variants fragment b m.frag\n", "variants after plain programs"},
        {"group m value 1\n  variants fragment b m.frag\n  fragment a m.frag\n", "a plain program after variants"},
        {"group m value 1\n  variants fragment b\n", "groups.txt:2: variants <stage>"},
        {"group m value 1\n  variants fragment b m.frag spare\n", "\"spare\" is neither"},
    };
    expectRefused(list, bad);
    std::filesystem::remove_all(dir);
}

TEST(ShaderProgramFileTest, TheToolRefusesSourcesThatDoNotValidateOrLackBindings) {
    struct Case {
        const char* source;
        u8 stage;
        const char* message;
    };
    const Case cases[] = {
        {"#version 450\nvoid main( {}\n", 2, "bad.glsl does not validate"},
        {"#version 450\nlayout(std140) uniform B { vec4 v; };\nlayout(location = 0) out vec4 o;\n"
         "void main() { o = v; }\n",
         2, "uniform block \"B\" has no binding"},
        {"#version 450\nuniform sampler2D t;\nlayout(location = 0) out vec4 o;\n"
         "void main() { o = texture(t, vec2(0)); }\n",
         2, "texture \"t\" has no binding"},
        {"#version 450\nin vec4 p;\nvoid main() { gl_Position = p; }\n", 0, "input \"p\" has no location"},
    };
    for (const Case& c : cases) {
        try {
            kivo::tools::compileShaderSource(c.source, c.stage, "bad.glsl");
            ADD_FAILURE() << c.message;
        } catch (const kivo::tools::ShaderToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The validator's report cache: a second build of a stage reads the kept report and reflects
// the same program; an entry written for other input (a hash collision, an edited source) is
// a miss and is replaced.
TEST(ShaderProgramFileTest, TheValidatorReportCacheGivesTheSameProgramAndIgnoresEntriesOfOtherInput) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kivo-shader-cache-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const char* before = std::getenv("KIVO_SHADER_CACHE");
    const std::string saved = before ? before : "";
    ::setenv("KIVO_SHADER_CACHE", dir.c_str(), 1);
    const std::string source =
        "#version 450\nlayout(binding = 3) uniform sampler2D t;\nlayout(location = 0) out vec4 o;\n"
        "void main() { o = texture(t, vec2(0)); }\n";
    const ShpProgram first = kivo::tools::compileShaderSource(source, 2, "cached.glsl");
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 1u);
    const ShpProgram second = kivo::tools::compileShaderSource(source, 2, "cached.glsl");
    EXPECT_EQ(kivo::tools::shpProgram(second), kivo::tools::shpProgram(first));
    // The same name holding another input's report: reflected from the validator again.
    {
        std::ofstream out(entries[0], std::ios::binary | std::ios::trunc);
        out << "5\nother"
            << "Uniform reflection:\nq: offset -1, type 8b5e, size 1, index -1, binding 9, stages 16\n";
    }
    const ShpProgram third = kivo::tools::compileShaderSource(source, 2, "cached.glsl");
    EXPECT_EQ(kivo::tools::shpProgram(third), kivo::tools::shpProgram(first));
    std::ifstream in(entries[0], std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_NE(kept.str().find(source), std::string::npos);
    if (before)
        ::setenv("KIVO_SHADER_CACHE", saved.c_str(), 1);
    else
        ::unsetenv("KIVO_SHADER_CACHE");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ks::gfx
