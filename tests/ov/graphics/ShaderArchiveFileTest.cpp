// The game's shader archive file unpacked: descrambled, its zip entry checked against the
// file's bytes and inflated to exactly its stated size, the library's groups registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "ov/graphics/ShaderArchiveFile.h"
#include "shaders/ShaderTool.h"
#include "support/RegisteredPool.h"
#include "writers/ZipWriter.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::tools::Bytes;

Bytes library() {
    kivo::tools::ShaderArchiveSpec g;
    g.groupName = "retro";
    g.programs.push_back({"retro_vs", kivo::tools::ShpProgram{}});
    return kivo::tools::customShaderLibrary("Shader.dat", {{"retro", {{kivo::tools::shaderArchive(g)}}}});
}

class ShaderArchiveFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.initialize(pool.get(), 9)); }
    kivo::test::RegisteredPool pool{16u << 20, "shaders"};
    ks::gfx::ShaderDb db;
};

TEST_F(ShaderArchiveFileTest, AGoodFileGivesTheLibraryTheDatabaseKeeps) {
    const Bytes inner = library();
    for (kivo::tools::ZipMethod method : {kivo::tools::ZipMethod::Deflate, kivo::tools::ZipMethod::Stored}) {
        Bytes file = kivo::tools::scrambledZipLocalEntry(inner, method, "sh_misc.pac");
        std::vector<u8> bytes(file.begin(), file.end());
        ShaderLibraryBlob blob;
        std::string why;
        ASSERT_TRUE(UnpackShaderArchive(bytes, db, &blob, &why)) << why;
        ASSERT_EQ(blob.size, inner.size());
        EXPECT_EQ(std::memcmp(blob.data, inner.data(), inner.size()), 0);
        EXPECT_EQ(ks::gfx::ShaderLibUtil::constructCustomShaders(db, blob.data, blob.size, 1), 1u);
        EXPECT_NE(db.find(8, 0, "retro"), nullptr);
    }
    EXPECT_EQ(db.getAdoptedArchiveCount(), 2u);
}

TEST_F(ShaderArchiveFileTest, DamagedFilesAreRefusedWithTheirFault) {
    const Bytes inner = library();
    const Bytes good = kivo::tools::zipLocalEntry(inner, kivo::tools::ZipMethod::Deflate);
    auto withSize = [&](u32 size) {
        Bytes b = good;
        kivo::tools::putU32(b, kivo::tools::kZipUncompressedSizeAt, size);
        return b;
    };
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    Bytes longName = good;
    kivo::tools::putU16(longName, kivo::tools::kZipNameLengthAt, 0xFFFF);
    Bytes method = good;
    kivo::tools::putU16(method, 8, 12);
    struct Case {
        const char* what;
        Bytes plain;
        const char* why;
    } cases[] = {
        {"empty", {}, "shorter than a zip entry header"},
        {"header only", cut(20), "shorter than a zip entry header"},
        {"not a zip", Bytes(200, 0x41), "not a zip entry"},
        {"data cut", cut(good.size() - 10), "zip entry cut short"},
        {"name past the file", longName, "zip entry cut short"},
        {"other method", method, "neither stored nor deflated"},
        {"size too small", withSize(static_cast<u32>(inner.size() - 1)), "does not inflate to its stated size"},
        {"size too large", withSize(static_cast<u32>(inner.size() + 1)), "does not inflate to its stated size"},
        {"size zero", withSize(0), "size out of range"},
        {"size huge", withSize(0xFFFFFFF0u), "size out of range"},
    };
    for (Case& c : cases) {
        Bytes scrambled = c.plain;
        kivo::tools::scrambleBlock(scrambled);
        std::vector<u8> bytes(scrambled.begin(), scrambled.end());
        ShaderLibraryBlob blob;
        std::string why;
        EXPECT_FALSE(UnpackShaderArchive(bytes, db, &blob, &why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(blob.data, nullptr);
    }
    EXPECT_EQ(db.getAdoptedArchiveCount(), 0u) << "no room kept for a refused file";
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
