#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kivo/application/data/CompressedBlock.h"
#include "support/ReferenceBlockDecoder.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/application/shop/ShopFiles.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/BtxWriter.h"
#include "writers/ArcBytes.h"
#include "writers/ShopFileWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

Bytes Sample(const std::string& kind, u32 size) {
    Bytes b(size);
    u32 x = 2463534242u;
    for (u32 i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        if (kind == "noise") {
            b[i] = static_cast<u8>(x);
        } else if (kind == "run") {
            b[i] = 7;
        } else {
            // Rows of a picture: a short pattern with a change now and then.
            b[i] = static_cast<u8>((i % 13) * 9 + ((x & 63) == 0 ? x >> 8 : 0));
        }
    }
    return b;
}

struct Decoded {
    bool fast = false, reference = false;
    Bytes fastOut, referenceOut;
};

Decoded Decode(const Bytes& block, u32 capacity) {
    Decoded d;
    // Guard bytes past the capacity show any write beyond it.
    d.fastOut.assign(capacity + 8, 0xEE);
    d.referenceOut.assign(capacity + 8, 0xEE);
    d.fast = DecompressBlock(d.fastOut.data(), capacity, block.data(), nullptr, static_cast<u32>(block.size()));
    d.reference = test_support::ReferenceDecompressBlock(d.referenceOut.data(), capacity, block.data(), static_cast<u32>(block.size()));
    for (u32 k = 0; k < 8; ++k) {
        EXPECT_EQ(d.fastOut[capacity + k], 0xEE);
        EXPECT_EQ(d.referenceOut[capacity + k], 0xEE);
    }
    d.fastOut.resize(capacity);
    d.referenceOut.resize(capacity);
    return d;
}

} // namespace

TEST(CompressedBlockTest, WrittenBlocksDecodeBackWithBothDecoders) {
    struct Case {
        const char* kind;
        u32 size;
        u8 width;
        u32 chain;
    } cases[] = {
        {"noise", 0, 12, 32},    {"noise", 5, 12, 32},    {"noise", 4096, 12, 32}, {"picture", 70000, 12, 32},
        {"picture", 70000, 8, 32}, {"run", 5000, 12, 32}, {"run", 5000, 8, 32},    {"picture", 3000, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size) + " w" + std::to_string(c.width));
        const Bytes data = Sample(c.kind, c.size);
        const Bytes block = kivo::tools::lzCompressedBlock(data, c.width, c.chain);
        ASSERT_EQ(CompressedBlockDecodedSize(block.data(), static_cast<u32>(block.size())), c.size);
        const Decoded d = Decode(block, c.size);
        EXPECT_TRUE(d.fast);
        EXPECT_TRUE(d.reference);
        EXPECT_EQ(d.fastOut, data);
        EXPECT_EQ(d.referenceOut, data);
        if (std::string(c.kind) == "run" && c.size > 0) {
            // Long runs go as overlapping references with the extra length byte.
            EXPECT_LT(block.size(), c.size / 20);
        }
    }
}

TEST(CompressedBlockTest, DamagedBlocksAreRefusedWithoutWritingPastTheOutput) {
    const Bytes data = Sample("picture", 9000);
    const Bytes good = kivo::tools::lzCompressedBlock(data, 12);
    // A stream that refers back before the first byte: a reference first.
    Bytes early(16, 0);
    early[12] = 2, early[13] = 12;
    kivo::tools::putU32(early, 8, 10);
    early.insert(early.end(), {0x01, 0x04, 0x00});
    kivo::tools::putU32(early, 4, static_cast<u32>(early.size()));
    struct Case {
        const char* what;
        Bytes block;
        u32 capacity;
        u32 length;
    };
    std::vector<Case> cases;
    auto edited = [&](u32 at, u8 value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes cut = good;
    cut.resize(good.size() / 2);
    kivo::tools::putU32(cut, 4, static_cast<u32>(cut.size()));
    Bytes huge = good;
    kivo::tools::putU32(huge, 8, CompressedBlockMaxDecoded + 1);
    cases.push_back({"a stream that ends early", cut, 9000, static_cast<u32>(cut.size())});
    cases.push_back({"another method", edited(12, 1), 9000, static_cast<u32>(good.size())});
    cases.push_back({"width 7", edited(13, 7), 9000, static_cast<u32>(good.size())});
    cases.push_back({"width 13", edited(13, 13), 9000, static_cast<u32>(good.size())});
    cases.push_back({"an output too small", good, 8999, static_cast<u32>(good.size())});
    cases.push_back({"a total past the bytes read", good, 9000, static_cast<u32>(good.size()) - 1});
    cases.push_back({"a header cut short", good, 9000, 15});
    cases.push_back({"a reference before the start", early, 10, static_cast<u32>(early.size())});
    cases.push_back({"a decoded size over the cap", huge, 9000, static_cast<u32>(huge.size())});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.capacity + 8, 0xEE);
        Bytes ref(c.capacity + 8, 0xEE);
        EXPECT_FALSE(DecompressBlock(out.data(), c.capacity, c.block.data(), nullptr, c.length));
        EXPECT_FALSE(test_support::ReferenceDecompressBlock(ref.data(), c.capacity, c.block.data(), c.length));
        for (u32 k = 0; k < 8; ++k) {
            EXPECT_EQ(out[c.capacity + k], 0xEE);
            EXPECT_EQ(ref[c.capacity + k], 0xEE);
        }
    }
    // A block split in two is not one this program writes.
    Bytes out(9000);
    const u8 second[4] = {};
    EXPECT_FALSE(DecompressBlock(out.data(), 9000, good.data(), second, static_cast<u32>(good.size())));
}

TEST(ShopFileWriterTest, SpriteFilesPointAtEachSpritesPartsFromTheFileStart) {
    const std::vector<kivo::tools::ShopSprite> sprites = {
        {Bytes(5, 1), Bytes(3, 2)}, {Bytes(20, 3), Bytes(1, 4)}, {Bytes(16, 5), Bytes(7, 6)}};
    const Bytes file = kivo::tools::shopSpriteFile(sprites);
    auto u32At = [&](u32 at) {
        return static_cast<u32>(file[at]) | static_cast<u32>(file[at + 1]) << 8 | static_cast<u32>(file[at + 2]) << 16 |
               static_cast<u32>(file[at + 3]) << 24;
    };
    for (u32 k = 0; k < 3; ++k) {
        const u32 pack = u32At(8 + 8 * k), anim = u32At(12 + 8 * k);
        EXPECT_EQ(pack % 16, 0u);
        EXPECT_EQ(anim % 16, 0u);
        ASSERT_LE(anim + sprites[k].animation.size(), file.size());
        EXPECT_EQ(Bytes(file.begin() + pack, file.begin() + pack + sprites[k].texturePack.size()), sprites[k].texturePack);
        EXPECT_EQ(Bytes(file.begin() + anim, file.begin() + anim + sprites[k].animation.size()), sprites[k].animation);
    }
}

TEST(ShopFilesTest, TheSpriteReaderFindsEachPartAndRefusesOffsetsOutsideTheFile) {
    const std::vector<kivo::tools::ShopSprite> three = {
        {Bytes(5, 1), Bytes(3, 2)}, {Bytes(20, 3), Bytes(1, 4)}, {Bytes(16, 5), Bytes(7, 6)}};
    const Bytes file = kivo::tools::shopSpriteFile(three);
    for (u32 k = 0; k < 3; ++k) {
        ShopSpriteParts parts;
        ASSERT_TRUE(ReadShopSpriteFile(file.data(), file.size(), 3, k, parts));
        // Each part runs to the next one's 16-aligned start: its bytes, then padding.
        EXPECT_EQ(Bytes(parts.texturePack, parts.texturePack + three[k].texturePack.size()), three[k].texturePack);
        EXPECT_EQ(Bytes(parts.animation, parts.animation + three[k].animation.size()), three[k].animation);
        EXPECT_GE(parts.texturePackSize, three[k].texturePack.size());
        EXPECT_LT(parts.texturePackSize, three[k].texturePack.size() + 16);
        EXPECT_LE(parts.animation + parts.animationSize, file.data() + file.size());
    }
    // A one-sprite file: the bytes after its header are data, not offsets.
    const Bytes one = kivo::tools::shopSpriteFile({{Bytes(40, 9), Bytes(8, 8)}});
    ShopSpriteParts parts;
    ASSERT_TRUE(ReadShopSpriteFile(one.data(), one.size(), 1, 0, parts));
    EXPECT_EQ(parts.texturePackSize, 48u);
    EXPECT_FALSE(ReadShopSpriteFile(one.data(), one.size(), 1, 1, parts));
    struct Case {
        const char* what;
        u32 at, value;
        u64 size;
    } cases[] = {
        {"a texture pack past the end", 8, 1000, one.size()},
        {"animation data at the end", 12, static_cast<u32>(one.size()), one.size()},
        {"an offset inside the header", 8, 4, one.size()},
        {"a header cut short", 8, 16, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = one;
        kivo::tools::putU32(b, c.at, c.value);
        EXPECT_FALSE(ReadShopSpriteFile(b.data(), c.size, 1, 0, parts));
        EXPECT_EQ(parts.texturePack, nullptr);
    }
}

TEST(ShopFilesTest, FileIndicesByKind) {
    struct Case {
        i32 kind;
        i32 portrait, background, b, c;
    } cases[] = {{5, 2049, 2053, 10246, -1}, {16, 2048, 2054, 10247, 10251}, {17, 2050, 2055, 10248, -1},
                 {18, 2051, 2055, 10249, -1}, {19, 2052, 2055, 10250, -1}, {1, 2049, 2053, 10246, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::Portrait, false), c.portrait);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::Background, false), c.background);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::SpriteB, false), c.b);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::SpriteC, false), c.c);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::SpriteDF, false), 10252);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::SpriteA, false), 10244);
        EXPECT_EQ(ShopFileIndex(c.kind, ShopLoad::SpriteA, true), 10245);
    }
}

namespace {

// The file layer as the shop sees it: the files a test puts in, and the indices asked for.
std::map<u16, Bytes> g_files;
std::vector<int> g_asked;

bool RecordingReader(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
                     Kivo::Platform::GameFileReceive receive, void* user) {
    EXPECT_EQ(request.fileId, ShopFileId);
    EXPECT_EQ(request.flags, ShopFileFlags);
    g_asked.push_back(request.index);
    const auto it = g_files.find(request.index);
    if (it == g_files.end()) return false;
    void* to = allocate(it->second.size(), user);
    if (to == nullptr) return false;
    std::memcpy(to, it->second.data(), it->second.size());
    receive(to, it->second.size(), user);
    return true;
}

Bytes Picture(u16 w, u16 h) {
    return kivo::tools::lzCompressedBlock(kivo::tools::btxFromRgba("shop", w, h, Bytes(4u * w * h, 0x80)));
}

Bytes SpriteFile(u32 count) {
    std::vector<kivo::tools::ShopSprite> s;
    for (u32 k = 0; k < count; ++k) s.push_back({kivo::tools::btxFromRgba("sheet", 4, 4, Bytes(64, 9)), Bytes(32, 1)});
    return kivo::tools::shopSpriteFile(s);
}

class ShopDataLoadTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        if (scope == nullptr) {
            scope = std::make_unique<kivo::test::DeviceScope>();
        }
        Kivo::Platform::SetGameFileReader(&RecordingReader);
        g_asked.clear();
        g_files.clear();
        for (u16 i : {2048, 2049, 2050, 2051, 2052, 2053, 2054, 2055}) g_files[i] = Picture(8, 4);
        for (u16 i : {10244, 10245, 10246, 10247, 10248, 10249, 10250, 10251}) g_files[i] = SpriteFile(1);
        g_files[10252] = SpriteFile(3);
    }
    void TearDown() override {
        Kivo::Platform::SetGameFileReader(nullptr);
        scope.reset();
        GameDataTest::TearDown();
    }
    std::unique_ptr<kivo::test::DeviceScope> scope;
    static std::string Active(const ShopMenu& m) {
        std::string s;
        for (u32 k = 0; k < 6; ++k) s += m.spriteActive[k] != 0 ? static_cast<char>('A' + k) : '-';
        return s;
    }
};

} // namespace

TEST_F(ShopDataLoadTest, EachKindReadsItsOwnFilesAndDecodesItsPictures) {
    struct Case {
        i32 kind;
        std::vector<int> asked;
        const char* active;
    } cases[] = {
        {5, {2049, 2053, 10244, 10246, 10252}, "AB-DEF"},
        {16, {2048, 2054, 10244, 10247, 10251, 10252}, "ABCDEF"},
        {18, {2051, 2055, 10244, 10249, 10252}, "AB-DEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_asked.clear();
        ShopMenu m;
        m.LoadShopData(c.kind);
        EXPECT_EQ(g_asked, c.asked);
        EXPECT_EQ(Active(m), c.active);
        EXPECT_EQ(TexturePackTextureCount(m.pictures[0]), 1u);
        EXPECT_EQ(TexturePackTextureCount(m.pictures[1]), 1u);
    }
}

TEST_F(ShopDataLoadTest, AMissingOrDamagedFileLeavesOnlyItsOwnPartEmpty) {
    struct Case {
        const char* what;
        u16 index;
        Bytes bytes;
        bool remove;
        const char* active;
        u32 portraitTextures;
    } cases[] = {
        {"no sprite file A", 10244, {}, true, "-B-DEF", 1},
        {"no sprite file B", 10246, {}, true, "A--DEF", 1},
        {"a portrait cut short", 2049, [] {
             Bytes b = Picture(8, 4);
             b.resize(30);
             return b;
         }(), false, "AB-DEF", 0},
        {"a sprite offset past the file", 10252, [] {
             Bytes b = SpriteFile(3);
             kivo::tools::putU32(b, 16, static_cast<u32>(b.size()) + 100);
             return b;
         }(), false, "AB-D-F", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.remove) {
            g_files.erase(c.index);
        } else {
            g_files[c.index] = c.bytes;
        }
        ShopMenu m;
        m.LoadShopData(5);
        EXPECT_EQ(Active(m), c.active);
        EXPECT_EQ(TexturePackTextureCount(m.pictures[0]), c.portraitTextures);
        EXPECT_EQ(TexturePackTextureCount(m.pictures[1]), 1u);
    }
}
