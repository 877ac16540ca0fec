// Font packages over the writer's fixtures, read into a renderer whose provider records what it
// is asked to make.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontPackage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/TextObject.h"
#include "ks/font/FontProvider.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/FontManager.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/TextFontKesto.h"
#include "support/RegisteredPool.h"
#include "writers/FontPackageWriter.h"

using namespace Kivo::Platform;
using kivo::tools::Bytes;
using kivo::tools::FontPackageWriter;

namespace {

Bytes ReadFont(const char* name) {
    std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Recorder;

struct RecordingAsset final : Ov::Graphics::TextBitmapFontAsset {
    explicit RecordingAsset(u32 number) : number(number) {}
    void AddCodePair(int first, int second, int value) override { kerning.push_back({first, second, value}); }
    void AddCodeToFirstSet(u32 code) override { excluded.push_back(code); }
    void AddCodeToSecondSet(u32 code) override { second.push_back(code); }
    void SetOptionFlag(bool on) override { linked = on; }
    void SetGlyph(int index, int code, const i16 values[8]) override {
        glyphs[index] = {code, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
    }
    u32 number;
    std::vector<u32> excluded, second;
    std::vector<std::vector<int>> kerning;
    std::map<int, std::vector<int>> glyphs;
    bool linked = false;
};

struct RecordingFont final : Ov::Graphics::TextFont {
    explicit RecordingFont(std::string name) : name(std::move(name)) {}
    void AddFontAsset(u32 n) override { assets.push_back(n); }
    void InsertFontAssetFirst(u32 n) override { assets.insert(assets.begin(), n); }
    i32 GetFontAssetForCode(u32) override { return -1; }
    u32 GetKerning(u32, u32) override { return 0; }
    bool HasGlyph(u32, bool) override { return false; }
    u32 GetGlyphMetric(u32) override { return 0; }
    void SetRenderParams(i32, i32, u8, u8, bool, bool, const Ov::Graphics::RenderParamOverride*, f32, u32) override {}
    std::string name;
    std::vector<u32> assets;
};

struct Recorder final : Ov::Graphics::TextFontProvider {
    struct Bitmap {
        u32 number, flags, textureSlot, lineHeight, width, height, glyphs;
        bool flagA, flagB;
        u32 style;
    };
    std::shared_ptr<Ov::Graphics::TextFontAsset> CreateFontAsset(u32 number, u32 flags, const Ov::Graphics::FontData&,
                                                                 u32 face, u8 style) override {
        outlines.push_back({number, flags, face, style});
        return std::make_shared<RecordingAsset>(number);
    }
    std::shared_ptr<Ov::Graphics::TextBitmapFontAsset>
    CreateBitmapFontAsset(u32 number, u32 flags, const std::shared_ptr<Ov::Graphics::Texture>&, u32 textureSlot,
                          u32 lineHeight, u32 width, u32 height, u32 glyphs, bool a, bool b, u32 style) override {
        bitmaps.push_back({number, flags, textureSlot, lineHeight, width, height, glyphs, a, b, style});
        return std::make_shared<RecordingAsset>(number);
    }
    std::shared_ptr<Ov::Graphics::TextFont> CreateFont(const char* name, u32 number) override {
        fonts.push_back({name, number});
        return std::make_shared<RecordingFont>(name);
    }
    void ReleaseFontAsset(u32) override {}
    void ReleaseFont(u32) override {}
    void DropFontAsset(u32 number) override { dropped.push_back(number); }

    std::vector<std::vector<u32>> outlines; // number, flags, face, style
    std::vector<Bitmap> bitmaps;
    std::vector<std::pair<std::string, u32>> fonts;
    std::vector<u32> dropped;
};

int g_textures = 0;
std::shared_ptr<Ov::Graphics::Texture> CountTexture(const void*, u64) {
    ++g_textures;
    return nullptr;
}

kivo::tools::FontPackageOutline Outline(const std::string& name, Bytes data, u32 debug = 0) {
    kivo::tools::FontPackageOutline f;
    f.name = name;
    f.data = std::move(data);
    f.debug = debug;
    return f;
}

kivo::tools::FontPackageBitmap Bitmap(const std::string& name, i32 kind = 0, const std::string& tag = "") {
    kivo::tools::FontPackageBitmap f;
    f.name = name;
    f.kind = kind;
    f.tag = tag;
    f.texture = Bytes(5, 0xAB); // uneven: the strings after it start at the next 4
    f.skipped = {"alt"};
    f.size = -16;
    f.lineHeight = 20;
    f.baseline = 13;
    f.glyphs = {{'A', 1, 2, 3, 4, 5, 6, 7}, {'B', 10, 0, 9, 12, 0, -1, 11}};
    f.kerning = {{'A', 'B', 0xFFFFFFFEu}};
    return f;
}

class FontPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[8].pool;
        ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
        renderer = std::make_unique<BaseFontRenderer>();
        recorder = std::make_shared<Recorder>();
        renderer->fontProvider = recorder;
        g_textures = 0;
        SetFontTextureMaker(&CountTexture);
    }
    void TearDown() override {
        SetFontTextureMaker(nullptr);
        renderer.reset();
        ks::memory::GetMemoryAreaTable()[8].pool = savedPool;
    }
    bool Read(const Bytes& bytes, std::string* error = nullptr) {
        return ReadFontPackage(*renderer, bytes.data(), bytes.size(), error);
    }
    RecordingFont* Font(int slot) { return dynamic_cast<RecordingFont*>(renderer->GetFont(slot)); }
    std::vector<u32> Assets(int slot) { return Font(slot) != nullptr ? Font(slot)->assets : std::vector<u32>{}; }
    int FontCount() {
        int n = 0;
        for (const auto& f : renderer->fonts)
            n += f != nullptr;
        return n;
    }

    kivo::test::RegisteredPool pool{1u << 20, "font package test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    std::unique_ptr<BaseFontRenderer> renderer;
    std::shared_ptr<Recorder> recorder;
    const Bytes sans = ReadFont("DejaVuSans.ttf");
};

TEST_F(FontPackageTest, ContainerWalksSectionsByTheirRoundedSizes) {
    ASSERT_FALSE(sans.empty()) << "DejaVuSans.ttf is missing";
    // Count 0 (and below) holds nothing.
    Bytes empty(4, 0);
    EXPECT_TRUE(Read(empty));
    kivo::tools::putU32(empty, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(Read(empty));
    EXPECT_EQ(FontCount(), 0);

    // An unknown section of 17 bytes puts the next 32 bytes on; one of 32 bytes 32 bytes on.
    const Bytes package = kivo::tools::BuildFontPackageContainer({{77, Bytes(17, 0x96)},
                                                                  {150, {'E', 0}},
                                                                  {5, Bytes(32, 0x41)},
                                                                  {20, {'7', '1', '9', 0}}});
    EXPECT_EQ(package.size(), 4u + 8 * 4 + 32 + 16 + 32 + 16);
    EXPECT_EQ(package[4 + 32 + 32], 'E');
    ASSERT_TRUE(Read(package));
    EXPECT_EQ(renderer->conditionChars, (std::set<u32>{'E'}));
    EXPECT_EQ(renderer->joinChars, (std::set<u32>{'1', '7', '9'}));
    EXPECT_EQ(renderer->joinCharsMin, u32('1'));
    EXPECT_EQ(renderer->joinCharsMax, u32('9'));
    // A sequence cut short by the section's end stops the set there (nothing past the NUL).
    const Bytes cut = kivo::tools::BuildFontPackageContainer({{20, {'4', 0xF4, 0x8F, 0}}, {150, {0xE3, 0}}});
    ASSERT_TRUE(Read(cut));
    EXPECT_EQ(renderer->joinChars, (std::set<u32>{'4'}));
    EXPECT_TRUE(renderer->conditionChars.empty());
    EXPECT_EQ(FontCount(), 0);
    EXPECT_TRUE(renderer->bitmapAssets.empty());

    // Set count 0: nothing is read even with lists B and C behind it.
    FontPackageWriter w;
    w.addOutline(Outline("sans", sans));
    w.addBitmap(Bitmap("bits"));
    Bytes table = w.build();
    ASSERT_TRUE(Read(table));
    EXPECT_EQ(FontCount(), 0);
    EXPECT_TRUE(recorder->outlines.empty());
    EXPECT_TRUE(recorder->bitmaps.empty());
}

TEST_F(FontPackageTest, OutlineFacesTakeConsecutiveSlotsAndTheFirstDebugEntryIsTheDebugFont) {
    const Bytes collection = kivo::tools::BuildFontCollection(
        {ReadFont("DejaVuSans.ttf"), ReadFont("DejaVuSerif.ttf"), ReadFont("DejaVuSansMono.ttf")});
    EXPECT_EQ(ListFontFaceNames(collection.data(), collection.size()),
              (std::vector<std::string>{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}));
    EXPECT_TRUE(ListFontFaceNames("nofont", 6).empty());

    FontPackageWriter w;
    // The two debug entries' slot lists both hold slot 0: the sets over them reach the debug font.
    w.addSet({"family", {"bits"}});
    w.addSet({"second", {"family"}});
    w.addSet({"bits", {"bits"}}); // a set naming itself appends its own first font again
    auto first = Outline("family", collection, 1);
    first.excluded = {0x3000};
    first.second = {0x30FC, 0x30FD};
    first.style = 0x105;
    w.addOutline(first);
    w.addOutline(Outline("second", sans, 1));
    w.addOutline(Outline("broken", Bytes(64, 0x11))); // no face: no fonts, an empty slot list
    w.addBitmap(Bitmap("bits"));
    ASSERT_TRUE(Read(w.build()));

    ASSERT_EQ(recorder->outlines.size(), 4u);
    EXPECT_EQ(recorder->outlines[0], (std::vector<u32>{1, 0, 0, 5}));
    EXPECT_EQ(recorder->outlines[2], (std::vector<u32>{3, 0, 2, 5}));
    EXPECT_EQ(recorder->outlines[3], (std::vector<u32>{4, 0, 0, 0}));
    ASSERT_NE(Font(3), nullptr);
    EXPECT_EQ(Font(1)->name, "DejaVu Sans");
    EXPECT_EQ(Font(2)->name, "DejaVu Serif");
    EXPECT_EQ(Font(3)->name, "DejaVu Sans Mono");
    EXPECT_EQ(Font(4)->name, "DejaVu Sans");
    EXPECT_EQ(Font(5)->name, "bits"); // the broken entry made nothing
    EXPECT_EQ(Font(6), nullptr);
    auto* asset = dynamic_cast<RecordingAsset*>(renderer->fontAssets[2].get());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->excluded, (std::vector<u32>{0x3000}));
    EXPECT_EQ(asset->second, (std::vector<u32>{0x30FC, 0x30FD}));

    ASSERT_NE(Font(0), nullptr);
    EXPECT_EQ(Font(0)->name, "@debug font");
    EXPECT_EQ(Font(0)->value0, 52u);
    EXPECT_EQ(renderer->fontAssets[0], renderer->fontAssets[1]);
    // Each debug face puts slot 0 in its entry's list before its own slot: family is {0, 1, 0, 2,
    // 0, 3}, second {0, 4}. Sets in name order: "bits" (itself), "family" (each of its slots gets
    // bits), "second" (its slots get family's first slot, 0).
    EXPECT_EQ(Assets(0), (std::vector<u32>{1, 5, 5, 5, 0}));
    EXPECT_EQ(Assets(1), (std::vector<u32>{1, 5}));
    EXPECT_EQ(Assets(3), (std::vector<u32>{3, 5}));
    EXPECT_EQ(Assets(4), (std::vector<u32>{4, 0}));
    EXPECT_EQ(Assets(5), (std::vector<u32>{5, 5}));
    EXPECT_EQ(Font(1)->value0, OutlineFontSize);
    EXPECT_EQ(Font(5)->value0, 64u); // 16 pixels
}

TEST_F(FontPackageTest, BitmapEntriesTakeTheirKindsTagsGlyphsLinksAndMarks) {
    FontPackageWriter w;
    w.addSet({"unused", {}});
    struct Case {
        const char* name;
        i32 kind;
        const char* tag;
        u32 flags, textureSlot;
    };
    const Case cases[] = {
        {"k1", 1, "", 12, 22},       {"k2", 2, "", 12, 23},     {"k4", 4, "", 12, 24},
        {"k3a", 3, "", 2, 0},        {"k3b", 3, "", 2, 1},      {"plain", 0, "", 0, 5},
        {"pad", 7, "xinput", 12, 6}, {"sw", 0, "switch", 12, 7}, {"plain2", 9, "", 0, 8},
    };
    for (const Case& c : cases) {
        auto b = Bitmap(c.name, c.kind, c.tag);
        if (std::string(c.name) == "k1") b.link = "pad";
        if (std::string(c.name) == "k2") b.link = "nothing";
        if (std::string(c.name) == "k3a" || std::string(c.name) == "sw") b.releaseMark = 1;
        w.addBitmap(b);
    }
    std::string error;
    ASSERT_TRUE(Read(w.build(), &error)) << error;
    ASSERT_EQ(recorder->bitmaps.size(), std::size(cases));
    EXPECT_EQ(g_textures, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Recorder::Bitmap& b = recorder->bitmaps[i];
        EXPECT_EQ(b.number, i + 1);
        EXPECT_EQ(b.flags, cases[i].flags);
        EXPECT_EQ(b.textureSlot, cases[i].textureSlot);
        EXPECT_EQ(b.lineHeight, 20u);
        EXPECT_EQ(b.width, 16u); // the size's absolute value, twice
        EXPECT_EQ(b.height, 16u);
        EXPECT_EQ(b.glyphs, 2u);
        EXPECT_EQ(Font(int(i) + 1)->name, cases[i].name);
    }
    EXPECT_EQ(renderer->kindFonts[0], 1);
    EXPECT_EQ(renderer->kindFonts[1], 2);
    EXPECT_EQ(renderer->kindFonts[2], 3);
    EXPECT_EQ(renderer->kindFonts[3], 5); // the last kind-3 font
    EXPECT_EQ(renderer->iconFonts[2], 7);
    EXPECT_EQ(renderer->iconFonts[1], 8);
    EXPECT_EQ(renderer->iconFonts[0], -1);
    EXPECT_EQ(renderer->bitmapAssets.size(), std::size(cases));

    auto* k1 = dynamic_cast<RecordingAsset*>(renderer->bitmapAssets[0].get());
    auto* pad = dynamic_cast<RecordingAsset*>(renderer->bitmapAssets[6].get());
    ASSERT_TRUE(k1 != nullptr && pad != nullptr);
    EXPECT_EQ(k1->glyphs[0], (std::vector<int>{'A', 1, 2, 3, 4, 5, 6, 7, 13}));
    EXPECT_EQ(k1->glyphs[1], (std::vector<int>{'B', 10, 0, 9, 12, 0, -1, 11, 13}));
    EXPECT_EQ(k1->kerning, (std::vector<std::vector<int>>{{'A', 'B', -2}}));
    // The link marks the linked font and puts it in front of the linking font; "nothing" is no entry.
    EXPECT_TRUE(pad->linked);
    EXPECT_FALSE(k1->linked);
    EXPECT_EQ(Assets(1), (std::vector<u32>{7, 1}));
    EXPECT_EQ(Assets(2), (std::vector<u32>{2}));
    EXPECT_EQ(recorder->dropped, (std::vector<u32>{4, 8}));
}

TEST_F(FontPackageTest, ReadingAgainReplacesFontsSlotBySlot) {
    FontPackageWriter w;
    w.addSet({"x", {}});
    w.addOutline(Outline("sans", sans));
    w.addBitmap(Bitmap("bits"));
    const Bytes package = w.build();
    ASSERT_TRUE(Read(package));
    std::weak_ptr<Ov::Graphics::TextFont> old = renderer->fonts[2];
    std::weak_ptr<Ov::Graphics::TextFontAsset> oldAsset = renderer->fontAssets[1];
    ASSERT_TRUE(Read(package));
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(oldAsset.expired());
    EXPECT_EQ(FontCount(), 2);
    EXPECT_EQ(renderer->bitmapAssets.size(), 2u); // the renderer keeps every bitmap asset it made
}

TEST_F(FontPackageTest, DamagedPackagesAreRefusedOrClippedWithoutReadingOutside) {
    FontPackageWriter w;
    w.addSet({"bits", {"sans"}});
    w.addOutline(Outline("sans", sans));
    w.addBitmap(Bitmap("bits"));
    w.setConditionChars("AE");
    const Bytes good = w.build();
    const u32 tableSize = static_cast<u32>(w.buildFontTable().size());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    for (u64 cut : {u64(3), u64(8), u64(30), good.size() / 2, good.size() - 40})
        cases.push_back({"cut", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    Bytes count = good;
    kivo::tools::putU32(count, 0, 0x7FFFFFFF);
    cases.push_back({"section count past the end", count});
    Bytes size = good;
    kivo::tools::putU32(size, 4 + 4 * 2, 0xFFFFFFF0u); // table size negative
    cases.push_back({"negative section size", size});
    // Inside the table: the first font's data size past the section.
    Bytes data = good;
    const u64 tableStart = 4 + 8 * 2;
    // List A (26 bytes), list B's count, the name field with its pad4, five words.
    const u64 dataSizeAt = tableStart + 26 + 4 + (4 + 5 + 1) + 5 * 4;
    ASSERT_EQ(kivo::tools::Bytes(data.begin() + dataSizeAt, data.begin() + dataSizeAt + 4),
              (Bytes{u8(sans.size()), u8(sans.size() >> 8), u8(sans.size() >> 16), u8(sans.size() >> 24)}));
    kivo::tools::putU32(data, dataSizeAt, tableSize);
    cases.push_back({"font data past the section", data});
    // The bitmap's glyph count past the section (the glyph table is the last but kerning).
    Bytes glyphs = good;
    const u64 glyphCountAt = tableStart + tableSize - 4 - 12 - 2 * 32 - 4;
    ASSERT_EQ(glyphs[glyphCountAt], 2);
    kivo::tools::putU32(glyphs, glyphCountAt, 0x10000000u);
    cases.push_back({"glyph table past the section", glyphs});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Read(c.bytes, &error)) << c.bytes.size();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(FontCount(), 0);
        EXPECT_TRUE(recorder->outlines.empty() && recorder->bitmaps.empty() && recorder->fonts.empty());
    }
    // The condition characters behind a damaged table are still read.
    std::string error;
    EXPECT_FALSE(Read(glyphs, &error));
    EXPECT_NE(error.find("glyph table of 268435456 glyphs beyond its section"), std::string::npos) << error;
    EXPECT_EQ(renderer->conditionChars, (std::set<u32>{'A', 'E'}));

    // 40 bitmap fonts: slots 1-33 are made, the rest left out, nothing written past slot 33.
    FontPackageWriter many;
    many.addSet({"f1", {"f40"}});
    for (int i = 1; i <= 40; ++i)
        many.addBitmap(Bitmap("f" + std::to_string(i)));
    ASSERT_TRUE(Read(many.build(), &error)) << error;
    EXPECT_EQ(recorder->bitmaps.size(), 33u);
    EXPECT_EQ(FontCount(), 33);
    EXPECT_EQ(Font(33)->name, "f33");
    EXPECT_EQ(Assets(1), (std::vector<u32>{1})); // f40 names no slot
}

// The start-up's loads through the file layer: the language package is read, the all-package
// only loaded, and a damaged package leaves the fonts as they were.
Bytes g_served;
bool ServePackage(const GameFileRequest& request, GameFileAllocate allocate, GameFileReceive receive, void* user) {
    if (request.fileId != FontPackageFileId || (request.index != 0 && request.index != 21)) return false;
    void* out = allocate(g_served.size(), user);
    if (out == nullptr) return false;
    std::memcpy(out, g_served.data(), g_served.size());
    receive(out, g_served.size(), user);
    return true;
}

TEST_F(FontPackageTest, PackagesComeThroughTheFileLayer) {
    const GameFileReader saved = g_gameFileReader;
    SetGameFileReader(ServePackage);
    FontPackageWriter w;
    w.addSet({"x", {}});
    w.addOutline(Outline("sans", sans));
    g_served = w.build();
    EXPECT_TRUE(renderer->LoadBinaryAllPackage(FontPackageFileId, 0));
    EXPECT_EQ(FontCount(), 0);
    EXPECT_FALSE(renderer->LoadBinaryPackage(FontPackageFileId, 22)); // no such file
    EXPECT_TRUE(renderer->LoadBinaryPackage(FontPackageFileId, 21));
    ASSERT_EQ(FontCount(), 1);
    Ov::Graphics::TextFont* before = renderer->GetFont(1);
    g_served.resize(g_served.size() / 2);
    EXPECT_FALSE(renderer->LoadBinaryPackage(FontPackageFileId, 21));
    EXPECT_EQ(renderer->GetFont(1), before);
    SetGameFileReader(saved);
    g_served.clear();
}

// Over the back-end's own provider: the slot font texts are measured with is the engine font
// the layouts and the text command draw by number, so both see the same glyph advances.
TEST_F(FontPackageTest, TextsAreMeasuredInTheFontTheyAreDrawnIn) {
    kivo::test::RegisteredPool fontPool{16u << 20, "text-fonts"};
    kivo::test::RegisteredPool texels{16u << 10, "no-texels"};
    ks::gfx::TextureDb registry;
    registry.initialize(fontPool.get());
    {
        ks::lyt::TextFontProvider layouts(fontPool.get());
        Ov::Graphics::TextFontProviderDescription desc;
        desc.width = 256;
        desc.height = 128;
        auto provider = Ov::Graphics::ksGraphics::MakeTextFontProvider(desc, fontPool.get(), texels.get(), &registry);
        ASSERT_NE(provider, nullptr);
        FontRenderer* program = FontRenderer::Create();
        ASSERT_NE(program, nullptr);
        program->fontProvider = provider;
        FontPackageWriter w;
        w.addSet({"x", {}});
        w.addOutline(Outline("sans", sans, 1));
        const Bytes package = w.build();
        ASSERT_TRUE(ReadFontPackage(package.data(), package.size()));

        auto* font = dynamic_cast<Ov::Graphics::ksGraphics::TextFontKesto*>(program->GetFont(1));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(provider->GetEngineProvider()->getFonts()->get(1), font->GetEngineFont());
        u8 byName = 0;
        ASSERT_TRUE(layouts.findFontIndex("DejaVu Sans", &byName));
        EXPECT_EQ(byName, 1);

        // A text object in slot 1 advances by the font's own advances at its size (each
        // quarter-pixel advance rounded up to pixels); the line's last glyph fills its 24-pixel cell.
        FontPreparation size;
        size.size = size.height = OutlineFontSize;
        PrepareTextFont(*font, size);
        const i32 w4 = GlyphAdvance(*font, 'W'), i4 = GlyphAdvance(*font, 'i');
        EXPECT_GT(w4, 2 * i4);
        const int language = Kivo::Application::GetLanguage();
        Kivo::Application::SetLanguage(1);
        {
            TextObject text;
            text.Reset();
            text.SetText("WWi", 3, 1);
            text.Update(nullptr);
            EXPECT_EQ(text.state->width, 2 * ((w4 + 3) / 4) + 24);
            text.SetText("iiW", 3, 1);
            text.Update(nullptr);
            EXPECT_EQ(text.state->width, 2 * ((i4 + 3) / 4) + 24);
        }
        Kivo::Application::SetLanguage(language);
        FontRenderer::Release();
    }
    registry.finalize();
}

} // namespace
