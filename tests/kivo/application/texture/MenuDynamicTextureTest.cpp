#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/application/draw/FullScreenPass.h"
#include "kivo/application/texture/PictureData.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/PixelTexture.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "writers/BtxWriter.h"
#include "writers/PictureWriter.h"

using Kivo::Application::MenuDynamicTexture;
using kivo::tools::Bytes;
using kivo::tools::ImageRecordSpec;
using kivo::tools::PictureImage;

namespace {

PictureImage EightBit(u64 id, u16 w = 16, u16 h = 8, bool tiled = false) {
    PictureImage image;
    image.width = w;
    image.height = h;
    image.bitsPerPixel = 8;
    image.id = id;
    image.tiled = tiled;
    image.pixels.resize(static_cast<u64>(w) * h);
    for (u64 i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<u8>(i * 7 + id);
    return image;
}

Bytes Record(u64 id, std::vector<std::vector<u32>> palettes = {{0xFF0000FF, 0xFF00FF00}}) {
    ImageRecordSpec spec;
    spec.image = EightBit(id);
    spec.palettes = std::move(palettes);
    spec.values[0] = 0x12345678;
    spec.values[1] = 0x9ABCDEF0;
    return kivo::tools::imageRecord(spec);
}

Bytes Btx() { return kivo::tools::btxBlock(Bytes{1, 2, 3, 4, 5, 6, 7, 8}); }

class MenuDynamicTextureTest : public ::testing::Test {
protected:
    kivo::test::DeviceScope scope;
    MenuDynamicTexture holder;
};

} // namespace

TEST_F(MenuDynamicTextureTest, AnUnnamedHolderIsNamedOnceFromLabelAndNumber) {
    Bytes data = Record(1);
    holder.SetData(data.data(), data.size(), nullptr, 7);
    EXPECT_EQ(holder.name, "unknown(7)");
    holder.SetData(data.data(), data.size(), "Face", 3);
    EXPECT_EQ(holder.name, "unknown(7)");
    MenuDynamicTexture other;
    other.SetData(data.data(), data.size(), "Face", 3);
    EXPECT_EQ(other.name, "Face(3)");
}

TEST_F(MenuDynamicTextureTest, AnImageRecordBuildsAnIndexTextureAndItsPalettes) {
    Bytes data = Record(0x1122334455667788ull, {{0xFF0000FF, 0xFF00FF00}, {0x80808080}});
    holder.resourceId = 5;
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "Unit", 1));
    EXPECT_EQ(holder.resourceId, -1);
    ASSERT_TRUE(holder.texture);
    EXPECT_EQ(holder.texture->name, "Unit(1)");
    EXPECT_EQ(holder.texture->format, Ov::Graphics::TextureFormatIndex8);
    EXPECT_EQ(holder.texture->width, 16u);
    EXPECT_EQ(holder.texture->height, 8u);
    EXPECT_EQ(holder.texture->pitch, 16u);
    const PictureImage image = EightBit(0x1122334455667788ull);
    EXPECT_EQ(0, std::memcmp(holder.texture->Pixels(), image.pixels.data(), image.pixels.size()));
    EXPECT_EQ(holder.texture->layerKind, Ov::Graphics::TextureLayerPlain);
    EXPECT_EQ(holder.requests.count(0x1122334455667788ull), 1u);

    ASSERT_EQ(holder.palettes.size(), 2u);
    u8* colors = nullptr;
    u32 bytes = 0;
    ASSERT_TRUE(holder.GetPalette(0, colors, bytes));
    EXPECT_EQ(bytes, 8u);
    u32 first;
    std::memcpy(&first, colors, 4);
    EXPECT_EQ(first, 0xFF0000FFu);
    ASSERT_TRUE(holder.GetPalette(1, colors, bytes));
    EXPECT_EQ(bytes, 4u);
    EXPECT_FALSE(holder.GetPalette(2, colors, bytes));
    EXPECT_EQ(holder.recordValues[0], 0x12345678u);
    EXPECT_EQ(holder.recordValues[1], 0x9ABCDEF0u);
}

TEST_F(MenuDynamicTextureTest, LoadClutCopiesThePaletteIntoFrameMemoryAsUniformData) {
    Bytes data = Record(0x1122334455667788ull, {{0xFF0000FF, 0xFF00FF00}, {0x80808080}});
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "Unit", 1));
    EXPECT_EQ(holder.GetWidth(), 16u);
    EXPECT_EQ(holder.GetHeight(), 8u);
    // A frame buffer over the test's own bytes (this executable runs without memory areas).
    struct LocalBuffer : Ov::Graphics::CommandContextBuffer {
        explicit LocalBuffer(std::vector<u8>& bytes) {
            begin = current = bytes.data();
            capacity = bytes.size();
        }
    };
    std::vector<u8> bytes(256);
    auto buffer = std::make_shared<LocalBuffer>(bytes);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(buffer);
    ASSERT_TRUE(holder.LoadClut(context, 0));
    const u8* record = context.GetFirst();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Ov::Graphics::ReadCommandOpcode(record), 0x11);
    u64 address = 0;
    i32 words = 0;
    std::memcpy(&address, Ov::Graphics::CommandPayload(record), 8);
    std::memcpy(&words, Ov::Graphics::CommandPayload(record) + 8, 4);
    EXPECT_EQ(words, 2);
    const u8* copy = reinterpret_cast<const u8*>(static_cast<uintptr_t>(address));
    EXPECT_GE(copy, buffer->begin);
    EXPECT_LT(copy, buffer->begin + buffer->capacity);
    u32 colors[2];
    std::memcpy(colors, copy, 8);
    EXPECT_EQ(colors[0], 0xFF0000FFu);
    EXPECT_EQ(colors[1], 0xFF00FF00u);
    const u32 before = context.CountCommands();
    EXPECT_FALSE(holder.LoadClut(context, 2)) << "no such palette";
    MenuDynamicTexture empty;
    EXPECT_FALSE(empty.LoadClut(context, 0)) << "no palettes";
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(context.CountCommands(), before);
    holder.BindTexture(context);
    EXPECT_EQ(context.CountCommands(), before + 1);
}

TEST_F(MenuDynamicTextureTest, AFullScreenPassDrawsTheWholeTextureOverTheTarget) {
    Bytes data = Record(0x1122334455667788ull, {{0xFF0000FF}});
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "Pass", 1));
    struct LocalBuffer : Ov::Graphics::CommandContextBuffer {
        explicit LocalBuffer(std::vector<u8>& bytes) {
            begin = current = bytes.data();
            capacity = bytes.size();
        }
    };
    std::vector<u8> bytes(2048);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(std::make_shared<LocalBuffer>(bytes));
    Kivo::Platform::ScreenBuffer target{std::make_shared<Ov::Graphics::Texture>(), nullptr};
    Kivo::Platform::DrawFullScreenPass(context, target, holder);

    std::vector<u16> ops;
    const u8* vertices = nullptr;
    for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r)) {
        ops.push_back(Ov::Graphics::ReadCommandOpcode(r));
        if (ops.back() == 0x02) {
            u64 address = 0;
            std::memcpy(&address, Ov::Graphics::CommandPayload(r), 8);
            EXPECT_EQ(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), target.target.get());
        }
        if (ops.back() == 0x09) {
            u64 address = 0;
            std::memcpy(&address, Ov::Graphics::CommandPayload(r), 8);
            vertices = reinterpret_cast<const u8*>(static_cast<uintptr_t>(address));
        }
    }
    EXPECT_EQ(ops, (std::vector<u16>{0x02, 0x08, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x18, 0x13, 0x19, 0x2A, 0x09, 0x24}));
    ASSERT_NE(vertices, nullptr);
    // The last corner: texel (16, 8) at (480, 270).
    i16 uv[2];
    f32 xy[2];
    std::memcpy(uv, vertices + 48, 4);
    std::memcpy(xy, vertices + 52, 8);
    EXPECT_EQ(uv[0], 16);
    EXPECT_EQ(uv[1], 8);
    EXPECT_EQ(xy[0], 480.0f);
    EXPECT_EQ(xy[1], 270.0f);
}

TEST_F(MenuDynamicTextureTest, TiledAndThirtyTwoBitImagesConvertThroughTheRecord) {
    ImageRecordSpec tiled;
    tiled.image = EightBit(2, 32, 8, true);
    Bytes data = kivo::tools::imageRecord(tiled);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "T", 0));
    // Pixel (16, 0) is the first byte of the second tile.
    EXPECT_EQ(holder.texture->Pixels()[16], tiled.image->pixels[128]);

    ImageRecordSpec rgba;
    rgba.image = PictureImage{4, 2, 32, 3, false, Bytes(4 * 2 * 4, 0x5A), std::nullopt};
    Bytes data32 = kivo::tools::imageRecord(rgba);
    ASSERT_TRUE(holder.SetData(data32.data(), data32.size(), "T", 0));
    EXPECT_EQ(holder.texture->format, Ov::Graphics::TextureFormatRGBA8);
    EXPECT_EQ(holder.texture->pitch, 16u);
    // The texture holds its own copy: the picture bytes may be reused after the upload.
    std::fill(data32.begin(), data32.end(), 0);
    EXPECT_EQ(holder.texture->Pixels()[31], 0x5A);
}

TEST_F(MenuDynamicTextureTest, AnImageAtThePaletteAreaBuildsNoTextureButKeepsThePalettes) {
    ImageRecordSpec spec;
    spec.palettes = {{1, 2, 3}};
    spec.imageAtPaletteArea = true;
    Bytes data = kivo::tools::imageRecord(spec);
    const u64 field = kivo::tools::imageRecordField(spec, 4);
    ASSERT_NE(data[field], 0);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "P", 0));
    EXPECT_FALSE(holder.texture);
    EXPECT_TRUE(holder.requests.empty());
    EXPECT_EQ(holder.palettes.size(), 1u);
    EXPECT_EQ(data[field] | data[field + 1] | data[field + 2] | data[field + 3], 0);
}

TEST_F(MenuDynamicTextureTest, TheSameImageIdReusesTheCachedTexture) {
    Bytes data = Record(9);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "C", 0));
    const auto first = holder.texture;
    Bytes again = Record(9);
    again[again.size() - 30] ^= 0xFF; // different bytes, same id: not converted again
    ASSERT_TRUE(holder.SetData(again.data(), again.size(), "C", 0));
    EXPECT_EQ(holder.texture, first);
    EXPECT_EQ(holder.requests.size(), 1u);
    Bytes other = Record(10);
    ASSERT_TRUE(holder.SetData(other.data(), other.size(), "C", 0));
    EXPECT_NE(holder.texture, first);
    EXPECT_EQ(holder.requests.size(), 2u);
}

TEST_F(MenuDynamicTextureTest, ABtxBlockGoesWholeToTheLoaderAndEmptiesThePalettes) {
    Bytes record = Record(1);
    ASSERT_TRUE(holder.SetData(record.data(), record.size(), "B", 0));
    ASSERT_FALSE(holder.palettes.empty());
    Bytes btx = Btx();
    ASSERT_TRUE(holder.SetData(btx.data(), btx.size(), "B", 0));
    ASSERT_TRUE(holder.texture);
    EXPECT_TRUE(holder.texture->IsBtx());
    EXPECT_EQ(holder.texture->size, btx.size());
    EXPECT_EQ(0, std::memcmp(holder.texture->Pixels(), btx.data(), btx.size()));
    EXPECT_TRUE(holder.palettes.empty());
}

TEST_F(MenuDynamicTextureTest, APlainPackMarksANewTextureIndexed) {
    Bytes pack = kivo::tools::picturePack(kivo::tools::kPackKindPicture, {Record(20)});
    ASSERT_TRUE(holder.SetData(pack.data(), pack.size(), "K", 0));
    ASSERT_TRUE(holder.texture);
    EXPECT_EQ(holder.texture->layerKind, Ov::Graphics::TextureLayerIndexed);
    EXPECT_EQ(holder.palettes.size(), 1u);

    MenuDynamicTexture btxHolder;
    Bytes btxPack = kivo::tools::picturePack(kivo::tools::kPackKindPicture, {Btx()});
    ASSERT_TRUE(btxHolder.SetData(btxPack.data(), btxPack.size(), "K", 1));
    EXPECT_EQ(btxHolder.texture->layerKind, Ov::Graphics::TextureLayerIndexed);
}

TEST_F(MenuDynamicTextureTest, ALayeredPackAddsAuraAndMaskLayersToANewTexture) {
    PictureImage aura = EightBit(0, 8, 4);
    PictureImage mask = EightBit(0, 8, 4);
    mask.tiled = true; // the layout word is not read for layers: still linear
    Bytes pack = kivo::tools::picturePack(
        kivo::tools::kPackKindLayered,
        {Record(30), kivo::tools::pictureImage(aura), kivo::tools::pictureImage(mask)});
    ASSERT_TRUE(holder.SetData(pack.data(), pack.size(), "L", 2));
    ASSERT_TRUE(holder.texture);
    EXPECT_EQ(holder.texture->layerKind, Ov::Graphics::TextureLayerLayered);
    ASSERT_EQ(holder.texture->layers.size(), 2u);
    ASSERT_TRUE(holder.texture->layers[0] && holder.texture->layers[1]);
    EXPECT_EQ(holder.texture->layers[0]->name, "L(2)_aura");
    EXPECT_EQ(holder.texture->layers[1]->name, "L(2)_mask");
    EXPECT_EQ(holder.texture->layers[1]->layerKind, Ov::Graphics::TextureLayerLayered);
    EXPECT_EQ(0, std::memcmp(holder.texture->layers[1]->Pixels(), mask.pixels.data(), mask.pixels.size()));
    EXPECT_EQ(holder.requests.size(), 1u); // layers stay out of the cache
}

TEST_F(MenuDynamicTextureTest, ALayeredPackWhosePictureIsCachedGetsNoNewLayers) {
    Bytes plain = Record(40);
    ASSERT_TRUE(holder.SetData(plain.data(), plain.size(), "L", 0));
    Bytes pack = kivo::tools::picturePack(
        kivo::tools::kPackKindLayered,
        {Record(40), kivo::tools::pictureImage(EightBit(1, 8, 4)), kivo::tools::pictureImage(EightBit(2, 8, 4))});
    ASSERT_TRUE(holder.SetData(pack.data(), pack.size(), "L", 0));
    EXPECT_TRUE(holder.texture->layers.empty());
    EXPECT_EQ(holder.texture->layerKind, Ov::Graphics::TextureLayerPlain);
}

TEST_F(MenuDynamicTextureTest, DamagedPicturesAreRefusedWithoutReadingPastTheirEnd) {
    const Bytes record = Record(50);
    Bytes recordStartPastEnd = record;
    kivo::tools::putU16(recordStartPastEnd, 10, 0xFFF0);
    Bytes imagePastEnd = record;
    kivo::tools::putU32(imagePastEnd, 16 + 4, 0x7FFFFFF0);
    Bytes pixelsPastEnd = record;
    // The image's pixel offset (the image lies behind the record header and its offset table).
    u32 imageOffset = 0;
    Kivo::Application::ReadLE32(record.data(), record.size(), 16 + 4, imageOffset);
    kivo::tools::putU32(pixelsPastEnd, 16 + imageOffset + 8, 0x10000000);
    Bytes packCountHuge = kivo::tools::picturePack(kivo::tools::kPackKindPicture, {record});
    kivo::tools::putU32(packCountHuge, 4, 0x20000000);
    Bytes packEntryPastEnd = kivo::tools::picturePack(kivo::tools::kPackKindLayered, {record, record, record});
    kivo::tools::putU32(packEntryPastEnd, 8 + 8, 0x00FFFFFF);
    Bytes packOtherKind = kivo::tools::picturePack(0x1FF10002, {record});
    Bytes layeredTooFew = kivo::tools::picturePack(kivo::tools::kPackKindLayered, {record});

    struct Case {
        const char* what;
        Bytes data;
        u64 size;
    };
    std::vector<Case> cases = {
        {"record cut inside its header", record, 30},
        {"record start past the end", recordStartPastEnd, recordStartPastEnd.size()},
        {"image offset past the end", imagePastEnd, imagePastEnd.size()},
        {"pixel offset past the end", pixelsPastEnd, pixelsPastEnd.size()},
        {"pack entry count past the end", packCountHuge, packCountHuge.size()},
        {"pack entry offset past the end", packEntryPastEnd, packEntryPastEnd.size()},
        {"pack of another kind", packOtherKind, packOtherKind.size()},
        {"layered pack with one entry", layeredTooFew, layeredTooFew.size()},
        {"three bytes", Bytes{'p', 'a', 'k'}, 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuDynamicTexture h;
        // Bytes beyond `size` are never part of the picture: hand in an exact copy.
        std::vector<u8> exact(c.data.begin(), c.data.begin() + static_cast<long>(c.size));
        EXPECT_FALSE(h.SetData(exact.data(), exact.size(), "D", 0));
        EXPECT_TRUE(h.requests.empty());
    }
}

TEST_F(MenuDynamicTextureTest, APaletteOutsideThePictureIsLeftOut) {
    ImageRecordSpec spec;
    spec.palettes = {{1, 2}, {3, 4}};
    Bytes data = kivo::tools::imageRecord(spec);
    // Second palette's colour size runs far past the end.
    u32 table1 = 0;
    u32 area = 0;
    Kivo::Application::ReadLE32(data.data(), data.size(), 16 + 8, area);
    Kivo::Application::ReadLE32(data.data(), data.size(), 16 + 28 + 4, table1);
    kivo::tools::putU32(data, 16 + area + table1 + 4, 0x7FFFFFFF);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "P", 0));
    ASSERT_EQ(holder.palettes.size(), 2u);
    EXPECT_NE(holder.palettes[0], nullptr);
    EXPECT_EQ(holder.palettes[1], nullptr);
}

TEST_F(MenuDynamicTextureTest, WithoutAGraphicsManagerNothingIsBuilt) {
    ASSERT_NE(scope.graphics, nullptr);
    scope.graphics.reset();
    Bytes data = Record(60);
    EXPECT_FALSE(holder.SetData(data.data(), data.size(), "N", 0));
    EXPECT_FALSE(holder.texture);
    EXPECT_TRUE(holder.requests.empty());
}

// A graphics manager that keeps the pixels of the last texture it was asked to make.
class PixelKeeper final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
    std::shared_ptr<Ov::Graphics::Texture> GetRenderTexture(const Ov::Graphics::TextureDescription& d) override {
        const auto* p = static_cast<const u8*>(d.pixels);
        pixels.assign(p, p + static_cast<size_t>(d.rowPitch) * d.height);
        return std::make_shared<Ov::Graphics::Texture>();
    }
    std::vector<u8> pixels;
};

// A paletted BTX block keeps its indices: the back-end texture carries them in red (P4 with the
// left texel in the low nibble) and is the kind the draw samples through the palette.
TEST_F(MenuDynamicTextureTest, APalettedBtxBlockDrawsItsIndicesThroughThePalette) {
    scope.graphics.reset();
    PixelKeeper graphics;
    const struct {
        u8 format;
        Bytes level;
        std::vector<u8> indices;
    } cases[] = {
        {5, {0, 1, 2, 3, 200, 5, 6, 255}, {0, 1, 2, 3, 200, 5, 6, 255}},
        {6, {0x21, 0x43, 0xF0, 0x0E}, {1, 2, 3, 4, 0, 15, 14, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        kivo::tools::BtxSpec spec;
        spec.name = "indices";
        spec.format = c.format;
        spec.width = 4;
        spec.height = 2;
        spec.levels = {c.level};
        Bytes btx = kivo::tools::btxImage(spec);
        MenuDynamicTexture h;
        ASSERT_TRUE(h.SetData(btx.data(), btx.size(), "P", c.format));
        graphics.pixels.clear();
        const Ov::Graphics::Texture* t = h.BackEndTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, 1);
        ASSERT_EQ(graphics.pixels.size(), 4u * 4 * 2);
        for (size_t i = 0; i < c.indices.size(); ++i) {
            EXPECT_EQ(graphics.pixels[4 * i], c.indices[i]) << i;
            EXPECT_EQ(graphics.pixels[4 * i + 3], 255) << i;
        }
    }
}

TEST_F(MenuDynamicTextureTest, BindRecordsTheTextureSlotAndReleaseEmptiesTheHolder) {
    kivo::test::RecordedList list;
    EXPECT_FALSE(holder.Bind(list.list));
    Bytes data = Record(70);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "R", 0));
    ASSERT_TRUE(holder.Bind(list.list, 3));
    const auto records = list.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].opcode, 0x08);
    EXPECT_EQ(records[0].I32(0), 3);
    EXPECT_EQ(records[0].U64(4), reinterpret_cast<uintptr_t>(holder.texture.get()));

    holder.Release();
    EXPECT_TRUE(holder.name.empty());
    EXPECT_EQ(holder.resourceId, -1);
    EXPECT_FALSE(holder.texture);
    EXPECT_TRUE(holder.requests.empty());
    EXPECT_TRUE(holder.palettes.empty());
}

TEST_F(MenuDynamicTextureTest, EveryCutOfAValidPictureIsHandledWithinItsBytes) {
    // Each prefix is copied into a buffer of exactly its size, so a read past it is caught by
    // the sanitizer builds; here it must not crash, and a cut that is accepted has every layer.
    const Bytes pack = kivo::tools::picturePack(
        kivo::tools::kPackKindLayered,
        {Record(80), kivo::tools::pictureImage(EightBit(1, 8, 4)), kivo::tools::pictureImage(EightBit(2, 8, 4))});
    for (u64 n = 1; n < pack.size(); ++n) {
        MenuDynamicTexture h;
        std::vector<u8> cut(pack.begin(), pack.begin() + static_cast<long>(n));
        const bool ok = h.SetData(cut.data(), cut.size(), "X", 0);
        if (ok && h.texture) {
            for (const auto& layer : h.texture->layers)
                EXPECT_TRUE(layer) << "cut at " << n;
        }
    }
    // The whole pack does bring its layers, so the cuts above are not all failing for another reason.
    MenuDynamicTexture whole;
    std::vector<u8> all(pack.begin(), pack.end());
    ASSERT_TRUE(whole.SetData(all.data(), all.size(), "X", 0));
    ASSERT_TRUE(whole.texture);
    EXPECT_FALSE(whole.texture->layers.empty());
}

TEST_F(MenuDynamicTextureTest, TheHolderIsReadyWhileItHoldsATexture) {
    EXPECT_EQ(holder.state, MenuDynamicTexture::StateEmpty);
    Bytes data = Record(71);
    ASSERT_TRUE(holder.SetData(data.data(), data.size(), "S", 0));
    EXPECT_EQ(holder.state, MenuDynamicTexture::StateReady);
    Bytes damaged = Record(72);
    damaged.resize(6);
    EXPECT_FALSE(holder.SetData(damaged.data(), damaged.size(), "S", 0));
    EXPECT_EQ(holder.state, MenuDynamicTexture::StateEmpty) << "the holder does not show the refused picture";
    holder.Release();
    EXPECT_EQ(holder.state, MenuDynamicTexture::StateEmpty);

    ImageRecordSpec spec;
    spec.palettes = {{1, 2, 3}};
    spec.imageAtPaletteArea = true;
    Bytes palettesOnly = kivo::tools::imageRecord(spec);
    ASSERT_TRUE(holder.SetData(palettesOnly.data(), palettesOnly.size(), "S", 0));
    EXPECT_EQ(holder.state, MenuDynamicTexture::StateEmpty) << "palettes without an image";
}

TEST_F(MenuDynamicTextureTest, AnObjectTextureIsBoundOnlyFromAReadyHolderWithOneTexture) {
    using Kivo::Application::BindObjectTexture;
    struct Case {
        const char* what;
        std::vector<u64> images; // image records set in turn
        bool btx;
        i32 stage, slot;
        bool binds;
    };
    const Case cases[] = {
        {"empty", {}, false, 2, 2, false},
        {"one image, the unit stage", {80}, false, 2, 2, true},
        {"one image, the menu image stage", {80}, false, 3, 3, true},
        {"one image, stage 9 on binding slot 2", {80}, false, 9, 2, true},
        {"the same image twice", {80, 80}, false, 2, 2, true},
        {"two images", {80, 81}, false, 2, 2, false},
        {"a BTX block alone (no request)", {}, true, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuDynamicTexture h;
        std::vector<Bytes> keep;
        for (u64 id : c.images) {
            keep.push_back(Record(id));
            ASSERT_TRUE(h.SetData(keep.back().data(), keep.back().size(), "O", 0));
        }
        if (c.btx) {
            keep.push_back(Btx());
            ASSERT_TRUE(h.SetData(keep.back().data(), keep.back().size(), "O", 0));
        }
        kivo::test::RecordedList list;
        EXPECT_EQ(BindObjectTexture(h, list.list, c.stage, c.slot), c.binds);
        const auto records = list.Records();
        if (!c.binds) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].opcode, 0x31);
        EXPECT_EQ(records[0].I32(0), c.stage);
        EXPECT_EQ(records[1].opcode, 0x08);
        EXPECT_EQ(records[1].I32(0), c.slot);
        const void* bound = h.BackEndTexture() != nullptr ? static_cast<const void*>(h.BackEndTexture())
                                                          : static_cast<const void*>(h.texture.get());
        EXPECT_EQ(records[1].U64(4), reinterpret_cast<uintptr_t>(bound));
    }
}

// A slot's kind word is its texture's: 2 for a picture kept at four texels per layout unit (its
// BTX mode byte), 0 for another picture and for a free slot.
TEST_F(MenuDynamicTextureTest, TheSlotKindIsTheKindOfItsTexture) {
    using Kivo::Framework::MenuResourceManager;
    const struct {
        u8 mode;
        int kind;
    } cases[] = {{2, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Bytes btx = kivo::tools::btxFromRgba("wm_point_near_064064", 2, 2, Bytes(16, 0xFF));
        btx[0x16] = c.mode;
        MenuResourceManager::Slot slot;
        ASSERT_TRUE(Kivo::Application::LoadTexturePack(slot, btx.data(), btx.size(), "slot", 0));
        EXPECT_EQ(MenuResourceManager::GetSlotKind(&slot), c.kind);
        EXPECT_EQ(Kivo::Application::GetSlotKind(Kivo::Application::TexturePackTexture(slot, 0)), c.kind);
    }
    MenuResourceManager::Slot free;
    EXPECT_EQ(MenuResourceManager::GetSlotKind(&free), 0);
    EXPECT_EQ(MenuResourceManager::GetSlotKind(nullptr), 0);
}
