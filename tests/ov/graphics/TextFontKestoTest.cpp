// The back-end's text fonts over the engine font provider, with the sample font (scripts/setup.sh
// installs fonts-dejavu-core): font loading from "Data/Fonts/", outline assets made over the
// loaded bytes, fonts as asset lists with fallbacks, and layout font names resolving to them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ks/font/BitmapFontData.h"
#include "ks/font/FontAsset.h"
#include "ks/font/FontCache.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/font/FreeTypeFontAsset.h"
#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/FontManager.h"
#include "ov/graphics/TextFontKesto.h"
#include "ov/graphics/Texture.h"
#include "ov/io/FileManager.h"
#include "support/RegisteredPool.h"
#include "writers/BitmapFontWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace Ov::Graphics;
using namespace Ov::Graphics::ksGraphics;
namespace kf = ks::text::font;

const char* const SampleFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<u8> ReadHostFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files by path, read whole; the program-wide file manager while it lives.
class MemoryFiles final : public Ov::IO::FileManager {
public:
    MemoryFiles() {
        dataRoot = Ov::String(std::string_view("rom:/"));
        s_instance = this;
    }
    class MemoryFile final : public Ov::IO::File {
    public:
        MemoryFile(const Ov::String& p, const std::vector<u8>* bytes) : File(p), bytes(bytes) {}
        u64 getSize() override { return bytes != nullptr ? bytes->size() : 0; }
        bool querySize(u64* size) override {
            *size = getSize();
            return bytes != nullptr;
        }
        bool read(void* buffer, u64 size) override {
            if (bytes == nullptr || size > bytes->size()) return false;
            std::copy(bytes->begin(), bytes->begin() + static_cast<long>(size), static_cast<u8*>(buffer));
            return true;
        }
        void write(const void*, u64) override {}
        void close() override {}
        const std::vector<u8>* bytes;
    };
    bool exists(const Ov::String& path) override { return files.count(std::string(path.view())) != 0; }
    bool directoryExists(const Ov::String&) override { return false; }
    void createDirectory(const Ov::String&) override {}
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32) override {
        opened.push_back(std::string(path.view()));
        auto it = files.find(opened.back());
        return std::make_shared<MemoryFile>(path, it != files.end() ? &it->second : nullptr);
    }
    std::map<std::string, std::vector<u8>> files;
    std::vector<std::string> opened;
};

TEST(FontLoading, NamesNotStartingWithASlashReadTheDefaultFontOfDataFonts) {
    EXPECT_EQ(FontFilePath("rom:/", "Title.ttf"), "rom:/Data/Fonts/Meiryo_Regular.ttf");
    EXPECT_EQ(FontFilePath("rom:/", "fonts/Title.ttf"), "rom:/Data/Fonts/Meiryo_Regular.ttf");
    EXPECT_EQ(FontFilePath("rom:/", ""), "rom:/Data/Fonts/Meiryo_Regular.ttf");
    EXPECT_EQ(FontFilePath("rom:/", "/Custom.otf"), "rom:/Data/Fonts//Custom.otf") << "the slash stays";

    MemoryFiles files;
    files.files["rom:/Data/Fonts/Meiryo_Regular.ttf"] = ReadHostFile(SampleFont);
    files.files["rom:/Data/Fonts//Broken.ttf"] = {1, 2, 3, 4};
    ASSERT_GT(files.files["rom:/Data/Fonts/Meiryo_Regular.ttf"].size(), 1000u) << SampleFont << " is missing";

    std::shared_ptr<FontKesto> font = LoadFontFile("Title.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(files.opened.back(), "rom:/Data/Fonts/Meiryo_Regular.ttf");
    EXPECT_EQ(*font->bytes, files.files["rom:/Data/Fonts/Meiryo_Regular.ttf"]);
    EXPECT_EQ(font->faceCount, 1u);
    ASSERT_NE(font->meta, nullptr);
    EXPECT_EQ(font->meta->valueA, 64.0f);
    EXPECT_TRUE(font->meta->glyphs.empty());
    EXPECT_TRUE(font->meta->glyphIndex.empty());
    EXPECT_EQ(font->texture, nullptr);

    files.dataRoot = Ov::String(std::string_view("Data/"));
    EXPECT_EQ(LoadFontFile("x")->faceCount, 1u);
    EXPECT_EQ(files.opened.back(), "rom:/Data/Fonts/Meiryo_Regular.ttf") << "a relative root is the content root";

    std::shared_ptr<FontKesto> broken = LoadFontFile("/Broken.ttf");
    EXPECT_EQ(broken->bytes->size(), 4u);
    EXPECT_EQ(broken->faceCount, 0u) << "not a font";
    std::shared_ptr<FontKesto> missing = LoadFontFile("/Missing.ttf");
    EXPECT_TRUE(missing->bytes->empty());
    EXPECT_EQ(missing->faceCount, 0u);
}

// A provider whose glyph textures find no room for their texels yet, as the program makes it
// otherwise.
struct ProviderTest : testing::Test {
    ProviderTest() : layouts(pool.get()) {
        registry.initialize(pool.get());
        TextFontProviderDescription desc;
        desc.width = 256;
        desc.height = 128;
        provider = MakeTextFontProvider(desc, pool.get(), texels.get(), &registry);
        data = std::make_shared<std::vector<u8>>(ReadHostFile(SampleFont));
    }
    ~ProviderTest() override {
        provider.reset();
        layouts.clear();
        registry.finalize();
    }
    kf::FontAsset* asset(u32 number) const { return provider->GetEngineProvider()->getAssets()->get(number); }

    kivo::test::RegisteredPool pool{16u << 20, "text-fonts"};
    kivo::test::RegisteredPool texels{16u << 10, "no-texels"};
    ks::gfx::TextureDb registry;
    ks::lyt::TextFontProvider layouts;
    std::shared_ptr<TextFontProviderKesto> provider;
    FontData data;
};

TEST_F(ProviderTest, TheEngineProviderTablesAreSizedFromTheDescriptionAndGivenToTheLayouts) {
    ASSERT_NE(provider, nullptr);
    kf::FontProvider* engine = provider->GetEngineProvider();
    EXPECT_EQ(engine->getFonts()->getCapacity(), 64u);
    EXPECT_EQ(engine->getAssets()->getCapacity(), 64u);
    EXPECT_EQ(engine->getTextures()->getCapacity(), 28u);
    EXPECT_EQ(layouts.getFontProvider(), engine);
    // Glyph textures made without room for their texels get their copy when a write first
    // opens them; without a device there are no glyph textures and so no cache.
    EXPECT_EQ(provider->GetFontCache() != nullptr, ks::gfx::RenderDev::getInstance().isReady());
    EXPECT_EQ(MakeTextFontProvider(TextFontProviderDescription{}, nullptr, nullptr), nullptr);
}

TEST_F(ProviderTest, OutlineAssetsAndFontsResolveByNumberAndByLayoutName) {
    std::shared_ptr<TextFontAsset> first = provider->CreateFontAsset(5, 0, data, 0, 0);
    std::shared_ptr<TextFontAsset> second = provider->CreateFontAsset(7, 0, data, 0, 0);
    std::shared_ptr<TextFontAsset> third = provider->CreateFontAsset(9, 4, data, 0, 0);
    auto* engine = dynamic_cast<kf::FreeTypeFontAsset*>(asset(5));
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->hasFace());
    EXPECT_EQ(engine->getReferenceCount(), 2) << "the table and the wrapper";

    std::shared_ptr<TextFont> font = provider->CreateFont("Body", 3);
    font->AddFontAsset(5);
    font->AddFontAsset(7);
    font->AddFontAsset(9);
    EXPECT_EQ(asset(5)->ownerFlags, 0u) << "the first keeps its flags";
    EXPECT_EQ(asset(7)->ownerFlags, 1u) << "later ones become fallbacks";
    EXPECT_EQ(asset(9)->ownerFlags, 4u) << "a flags word of its own stays";

    auto* kesto = dynamic_cast<TextFontKesto*>(font.get());
    ASSERT_NE(kesto, nullptr);
    EXPECT_EQ(ks::lyt::FontManager::findFont("BODY"), kesto->GetEngineFont()) << "the layouts find it by name";
    EXPECT_EQ(kesto->GetEngineFont()->getDatabaseIndex(), 3);

    EXPECT_EQ(font->GetFontAssetForCode('A'), 5);
    EXPECT_EQ(font->GetFontAssetForCode('A'), 5) << "from the one-entry cache";
    EXPECT_TRUE(font->HasGlyph('A', false));
    first->AddCodeToFirstSet('A'); // the first asset now lacks 'A'
    kesto->GetEngineFont()->invalidateCache();
    EXPECT_FALSE(font->HasGlyph('A', false)) << "only fallbacks have it";
    EXPECT_TRUE(font->HasGlyph('A', true));
    EXPECT_EQ(font->GetFontAssetForCode('A'), 7);

    // Kerning of "AV" from the asset that draws 'V', FreeType's value at the style's size.
    font->SetRenderParams(32, 32, 0, 0, false, false, nullptr, 1.0f, 0);
    const kf::Kerning av = asset(5)->getKerning('A', 'V');
    EXPECT_LT(av.x, 0.0f);
    EXPECT_EQ(font->GetKerning('A', 'V'), u32(i32(std::ceil(av.x))));
    const kf::GlyphMetrics* w = asset(5)->getGlyphMetrics('W');
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(font->GetGlyphMetric('W'), u32(i32(std::ceil(w->advance))));
    EXPECT_GT(font->GetGlyphMetric('W'), 20u);
    // No asset has U+4E00: the second pass takes the first asset's replacement glyph '?'.
    EXPECT_EQ(font->GetFontAssetForCode(0x4E00), 5);
    const u32 question = font->GetGlyphMetric('?');
    EXPECT_EQ(font->GetGlyphMetric(0x4E00), question);

    // An override of mode 2 with value 3 applies to the asset whose flags word is 1 only.
    RenderParamOverride big;
    big.size = 64;
    big.matchValue = 3;
    big.matchMode = 2;
    font->SetRenderParams(16, 16, 0, 0, false, false, &big, 1.0f, 1);
    EXPECT_GT(asset(7)->getGlyphMetrics('W')->advance, 1.8f * asset(5)->getGlyphMetrics('W')->advance);
    EXPECT_FLOAT_EQ(asset(9)->getGlyphMetrics('W')->advance, asset(5)->getGlyphMetrics('W')->advance);

    font->InsertFontAssetFirst(9);
    EXPECT_EQ(kesto->GetEngineFont()->getAssetIndex(0), 9u);
    EXPECT_EQ(kesto->GetEngineFont()->getAssetCount(), 4u);

    second->AddCodePair('A', 'V', -3);
    auto* fallback = dynamic_cast<kf::FreeTypeFontAsset*>(asset(7));
    EXPECT_FLOAT_EQ(fallback->getKerning('A', 'V').x, -3.0f * fallback->getScaleX()) << "the table comes first";
    third->AddCodeToSecondSet('x');
    EXPECT_TRUE(asset(9)->inSecondSet('x'));

    // Dropping a fallback mark: the asset stays while its wrapper holds it.
    provider->DropFontAsset(7);
    EXPECT_EQ(asset(7)->ownerFlags, 0u);
    second.reset();
    provider->DropFontAsset(7);
    EXPECT_EQ(asset(7), nullptr) << "nothing but the table held it";
    provider->ReleaseFontAsset(5);
    EXPECT_EQ(asset(5), nullptr);
    EXPECT_NE(first, nullptr) << "the wrapper keeps its own reference";
    provider->ReleaseFont(3);
    EXPECT_EQ(ks::lyt::FontManager::findFont("body"), nullptr) << "the name stays, the font is gone";
}

TEST_F(ProviderTest, AFontFileFreeTypeCannotReadGivesAnAssetWithoutGlyphs) {
    auto cut = std::make_shared<std::vector<u8>>(data->begin(), data->begin() + 200);
    std::shared_ptr<TextFontAsset> broken = provider->CreateFontAsset(2, 0, cut, 0, 0);
    auto* engine = dynamic_cast<kf::FreeTypeFontAsset*>(asset(2));
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->hasFace());
    std::shared_ptr<TextFont> font = provider->CreateFont("cut", 2);
    font->AddFontAsset(2);
    EXPECT_FALSE(font->HasGlyph('A', true));
    EXPECT_EQ(font->GetGlyphMetric('A'), 0u);
    EXPECT_EQ(font->GetFontAssetForCode('A'), -1) << "not even a replacement";
    EXPECT_EQ(font->GetKerning('A', 'V'), 0u);
    std::shared_ptr<TextFontAsset> none = provider->CreateFontAsset(3, 0, nullptr, 0, 0);
    EXPECT_FALSE(dynamic_cast<kf::FreeTypeFontAsset*>(asset(3))->hasFace());
}

TEST(TextFontProviderGlyphs, WithARenderDeviceTheCacheSitsOnTheGlyphTexture) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    kivo::test::RegisteredPool pool{8u << 20, "text-fonts"};
    kivo::test::RegisteredPool texels{64u << 20, "text-font-texels"};
    ks::gfx::TextureDb registry;
    registry.initialize(pool.get());
    {
        TextFontProviderDescription desc;
        std::shared_ptr<TextFontProviderKesto> provider =
            MakeTextFontProvider(desc, pool.get(), texels.get(), &registry);
        ASSERT_NE(provider, nullptr);
        kf::FontTextureDatabase* textures = provider->GetEngineProvider()->getTextures();
        ASSERT_NE(textures->get(26), nullptr);
        EXPECT_EQ(textures->get(26)->getWidth(), 8192u);
        EXPECT_FALSE(textures->get(26)->hasOutlineTexture());
        kf::FontTexture* glyphs = textures->get(27);
        ASSERT_NE(glyphs, nullptr);
        EXPECT_EQ(glyphs->getWidth(), 4096u);
        EXPECT_EQ(glyphs->getHeight(), 2048u);
        EXPECT_TRUE(glyphs->hasOutlineTexture());
        EXPECT_TRUE(glyphs->hasShadowTexture());
        ASSERT_NE(provider->GetFontCache(), nullptr);
        EXPECT_EQ(provider->GetFontCache()->getTexture(), glyphs);
        EXPECT_EQ(provider->GetFontCache()->getPartitionWidth(), 32u);
        EXPECT_EQ(provider->GetFontCache()->getPartitionHeight(), 32u);

        auto data = std::make_shared<std::vector<u8>>(ReadHostFile(SampleFont));
        std::shared_ptr<TextFontAsset> asset = provider->CreateFontAsset(1, 0, data, 0, 0);
        auto* engine = dynamic_cast<kf::FreeTypeFontAsset*>(provider->GetEngineProvider()->getAssets()->get(1));
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->getFontCache(), provider->GetFontCache());
    }
    registry.finalize();
}

TEST(BitmapFontLoading, TheFileBecomesAGlyphPageABitmapAssetAndANamedFont) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    std::vector<u32> codes;
    for (u32 c = 0x20; c <= 0x7E; ++c)
        codes.push_back(c);
    kivo::tools::BitmapFontWriter writer;
    std::string error;
    ASSERT_TRUE(kivo::tools::RasteriseBitmapFont(ReadHostFile(SampleFont), 16, codes, writer, error)) << error;
    const kivo::tools::Bytes file = writer.build();
    MemoryFiles files;
    files.files["rom:/Data/Fonts/Pixel.bfn"] = file;
    files.files["rom:/Data/Fonts/Cut.bfn"] = std::vector<u8>(file.begin(), file.begin() + 200);

    kivo::test::RegisteredPool pool{8u << 20, "text-fonts"};
    ks::gfx::TextureDb registry;
    registry.initialize(pool.get());
    {
        ks::lyt::TextFontProvider layouts(pool.get());
        TextFontProviderDescription desc;
        desc.width = 256;
        desc.height = 128;
        std::shared_ptr<TextFontProviderKesto> provider = MakeTextFontProvider(desc, pool.get(), pool.get(), &registry);
        ASSERT_NE(provider, nullptr);
        BitmapFontLoad load = LoadBitmapFont(*provider, "Pixel.bfn", 2, 5, "Pixel", &registry);
        ASSERT_NE(load.page, nullptr);
        ASSERT_NE(load.asset, nullptr);
        ASSERT_NE(load.font, nullptr);
        EXPECT_EQ(files.opened.back(), "rom:/Data/Fonts/Pixel.bfn") << "no default-name rule for bitmap fonts";

        // The page holds every glyph image at its cell of the 16-column grid.
        kf::BitmapFontData data;
        ASSERT_EQ(data.open(file.data(), file.size(), 1), kf::BitmapFontError::None);
        const u32 width = 16u * data.getCellWidth();
        const u32 height = 6u * data.getCellHeight(); // 95 glyphs in 6 rows
        std::vector<u8> expected(u64(width) * height, 0);
        ASSERT_TRUE(data.composeTexture(expected.data(), width, height, 16));
        auto* texture =
            dynamic_cast<ks::gfx::MutableTexture*>(registry.findInstanceTexture(u32(load.page->GetInstanceId())));
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->getNvnTexture(), nullptr);
        std::vector<u8> texels(expected.size(), 0xEE);
        ASSERT_TRUE(ks::gfx::RenderDev::getInstance().readPixels(*texture->getNvnTexture(), 0, 0, i32(width),
                                                                 i32(height), texels.data(), texels.size()));
        EXPECT_EQ(texels, expected);

        // The glyph texture at number 5 draws from the page; the asset and the font are numbered 2.
        kf::FontProvider* engine = provider->GetEngineProvider();
        kf::FontTexture* glyphs = engine->getTextures()->get(5);
        ASSERT_NE(glyphs, nullptr);
        EXPECT_EQ(glyphs->getPlane(kf::FontTextureFace).ids[0], load.page->GetInstanceId());
        auto* asset = dynamic_cast<kf::BitmapFontAsset*>(engine->getAssets()->get(2));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->getGlyphCount(), 95u);
        EXPECT_EQ(asset->getTexture(), glyphs);
        auto* font = dynamic_cast<TextFontKesto*>(load.font.get());
        EXPECT_EQ(ks::lyt::FontManager::findFont("PIXEL"), font->GetEngineFont());
        EXPECT_TRUE(load.font->HasGlyph('M', false));
        EXPECT_FALSE(load.font->HasGlyph(0xE9, false));
        load.font->SetRenderParams(i32(data.getCellWidth()), i32(data.getCellHeight()), 0, 0, false, false, nullptr,
                                   1.0f, 0);
        EXPECT_EQ(load.font->GetGlyphMetric('M'), u32(data.getMetrics('M' - 0x20).advance)) << "at the native size";

        // A cut file or a missing one makes nothing.
        BitmapFontLoad cut = LoadBitmapFont(*provider, "Cut.bfn", 3, 6, "Cut", &registry);
        EXPECT_EQ(cut.page, nullptr);
        EXPECT_EQ(cut.font, nullptr);
        EXPECT_EQ(engine->getAssets()->get(3), nullptr);
        EXPECT_EQ(engine->getTextures()->get(6), nullptr);
        EXPECT_EQ(LoadBitmapFont(*provider, "Missing.bfn", 3, 6, "Missing", &registry).asset, nullptr);
        EXPECT_EQ(ks::lyt::FontManager::findFont("cut"), nullptr);

        const i32 id = load.page->GetInstanceId();
        load = {};
        provider->ReleaseFontAsset(2);
        provider.reset();
        EXPECT_EQ(registry.findInstanceTexture(u32(id)), nullptr) << "the page goes with its last holder";
    }
    registry.finalize();
}

} // namespace
