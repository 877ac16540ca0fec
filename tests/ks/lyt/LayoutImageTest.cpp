// Image panes and texture units: texture references through the layout's assets, shared textures,
// texture patterns, unit pools, and a layout drawn off-screen through the graphics core.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/GroupPane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/LytWorkSet.h"
#include "ks/lyt/MaskPane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/HitShape.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "writers/CmpWriter.h"
#include "writers/LayoutWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::lyt;
using kivo::test::GfxCore;
using kivo::tools::Bytes;

class LayoutImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        ASSERT_TRUE(sys.setup(4, 4096, pool.get()));
        ASSERT_TRUE(sys.factory.initialize(pool.get(), 3, 1));
    }
    void TearDown() override {
        for (Instance* i : instances)
            delete i;
    }
    Instance* make(const std::string& text) {
        kivo::tools::LayoutDesc desc;
        std::string error;
        if (!kivo::tools::parseLayoutText(text, desc, error)) throw std::runtime_error(error);
        archives.push_back(std::make_unique<Bytes>(kivo::tools::buildLayoutArchive("test.lyt", desc)));
        InstanceDesc d;
        d.data = archives.back()->data();
        d.size = archives.back()->size();
        Instance* inst = Instance::create(d, -1);
        instances.push_back(inst);
        return inst;
    }
    static RootParam* rootOf(Instance* inst) { return inst->getResource()->getRootParam(); }
    ks::gfx::TextureDb& db() { return *core->getTextureDb(); }

    // The pools outlive the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool pool{32u << 20, "lyt-image"};
    GfxCore core;
    Sys sys;
    ResourceManager resources{pool.get()};
    std::vector<std::unique_ptr<Bytes>> archives;
    std::vector<Instance*> instances;
};

TEST_F(LayoutImageTest, TextureReferencesResolveThroughTheAssetListsOnly) {
    Instance* inst = make("teximage red 2 2 1 0 0 1\n"
                          "texture 0 red\n"
                          "texture 0 missing\n"
                          "root 1 r size 100 100\n"
                          "  image 2 a size 10 10 texture 0 0\n");
    RootParam* root = rootOf(inst);
    ASSERT_NE(root, nullptr);
    const i32 red = resolveTextureRef(root, {0, 0});
    EXPECT_NE(red, -1);
    ASSERT_NE(db().getInstance(static_cast<u32>(red)), nullptr);
    struct Case {
        TextureRef ref;
        const char* why;
    } nothing[] = {{{4, 0}, "kind 4"},
                   {{0, -1}, "index -1"},
                   {{0, 2}, "past the list"},
                   {{1, 0}, "an empty list"},
                   {{0, 1}, "a name found nowhere"}};
    for (const Case& c : nothing)
        EXPECT_EQ(resolveTextureRef(root, c.ref), -1) << c.why;
    EXPECT_EQ(resolveTextureRef(nullptr, {0, 0}), -1);
    // The image pane's unit took the same texture; the asset made it once.
    auto* image = static_cast<ImagePane*>(inst->getRootPane()->getChildPaneAll("a"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getUnit(), nullptr);
    EXPECT_EQ(image->getUnit()->getTextureId(), red);
    EXPECT_EQ(db().getInstance(static_cast<u32>(red))->refCount, 1);
}

TEST_F(LayoutImageTest, NumericPanesTakeTheirRecordAndHoldTheirTexture) {
    Instance* inst = make("teximage digits 4 4 1 1 1 1\n"
                          "texture 0 digits\n"
                          "root 1 r size 100 100\n"
                          "  numeric 2 n size 60 20 texture 0 0 digits 4 zeros cell 20 30\n"
                          "  numeric 3 bare size 60 20\n");
    auto* n = static_cast<NumericPane*>(inst->getRootPane()->getChildPaneAll("n"));
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->getUnit(), nullptr);
    const LytNumberTexture* t = n->getUnit()->getTexture();
    ASSERT_NE(t, nullptr);
    const i32 id = resolveTextureRef(rootOf(inst), {0, 0});
    ASSERT_NE(id, -1);
    EXPECT_EQ(n->getUnit()->getTextureId(), id);
    EXPECT_EQ(t->textureId, id);
    EXPECT_EQ(db().getInstance(static_cast<u32>(id))->refCount, 2) << "the asset's and the unit's";
    EXPECT_EQ(t->textureSize[0], 4);
    EXPECT_FLOAT_EQ(t->size[0], 20.0f);
    EXPECT_FLOAT_EQ(t->size[1], 30.0f);
    EXPECT_FLOAT_EQ(t->cellRects[20][2], 1.0f);
    n->setValue(7);
    EXPECT_STREQ(n->getText(), "0007");
    EXPECT_EQ(t->alternateColorCount, 3u);
    n->setValue(123456);
    EXPECT_STREQ(n->getText(), "9999");
    n->finalize();
    EXPECT_EQ(db().getInstance(static_cast<u32>(id))->refCount, 1) << "finalising gives the unit's back";
    EXPECT_EQ(n->getValue(), -1);

    auto* bare = static_cast<NumericPane*>(inst->getRootPane()->getChildPaneAll("bare"));
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->getUnit(), nullptr);
    EXPECT_EQ(bare->getUnit()->getTextureId(), -1);
    ASSERT_NE(bare->getUnit()->getTexture(), nullptr) << "drawn without a texture";
}

// A root's copy hands its flags to the panes under it: the image units' colours follow only
// under 0x80.
TEST_F(LayoutImageTest, RootCopiesPassTheirFlagsToTheirChildren) {
    const char* text = "teximage red 2 2 1 0 0 1\n"
                       "texture 0 red\n"
                       "root 1 r size 100 100\n"
                       "  image 2 a size 10 10 texture 0 0\n";
    Instance* from = make(text);
    Instance* to = make(text);
    auto unitOf = [](Instance* inst) {
        return static_cast<ImagePane*>(inst->getRootPane()->getChildPaneAll("a"))->getUnit();
    };
    ASSERT_NE(unitOf(from), nullptr);
    ASSERT_NE(unitOf(to), nullptr);
    for (u32 flags : {0u, 0x80u}) {
        SCOPED_TRACE(flags);
        unitOf(from)->colors[0][0] = 0.5f + static_cast<f32>(flags);
        const f32 before = unitOf(to)->colors[0][0];
        to->getRootPane()->copyFrom(*from->getRootPane(), flags);
        EXPECT_FLOAT_EQ(unitOf(to)->colors[0][0], flags == 0 ? before : 0.5f + 128.0f);
    }
}

TEST_F(LayoutImageTest, AssetsSharingACommonTextureReleaseItOnce) {
    kivo::tools::ArcWriter common;
    common.add("tex", 0, "shared.btx", kivo::tools::btxFromRgba("shared", 1, 1, Bytes{0, 255, 0, 255}));
    const Bytes commonArc = common.build();
    ASSERT_EQ(resources.addCommonTextureResource(commonArc.data(), commonArc.size()), 1u);
    // The resource manager keys its textures by their file names.
    Instance* inst = make("texture 0 shared.btx\n"
                          "texture 0 shared.btx\n"
                          "root 1 r size 100 100\n"
                          "  image 2 a size 10 10 texture 0 0\n"
                          "  image 3 b size 10 10 texture 0 1\n");
    RootParam* root = rootOf(inst);
    ResourceManager::ResourceTextureCache* cache = resources.findCommonTexture("shared.btx");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->useCount, 2);
    const i32 id = cache->textureId;
    ASSERT_NE(id, -1);
    EXPECT_EQ(resolveTextureRef(root, {0, 0}), id);
    EXPECT_EQ(resolveTextureRef(root, {0, 1}), id);

    releaseTextureAsset(*root->getMutableAsset(0, 0));
    EXPECT_NE(db().getInstance(static_cast<u32>(id)), nullptr) << "the second asset still uses it";
    EXPECT_EQ(cache->textureId, id);
    releaseTextureAsset(*root->getMutableAsset(0, 1));
    EXPECT_EQ(db().getInstance(static_cast<u32>(id)), nullptr);
    EXPECT_EQ(cache->textureId, -1);
    EXPECT_EQ(cache->useCount, 0);
    releaseTextureAsset(*root->getMutableAsset(0, 1));
    EXPECT_EQ(cache->useCount, 0) << "released once only";
}

TEST_F(LayoutImageTest, ASliceUnitSwitchesTexturesHoldingOneReference) {
    Instance* inst = make("teximage red 2 2 1 0 0 1\n"
                          "teximage blue 2 2 0 0 1 1\n"
                          "texture 0 red\n"
                          "texture 0 blue\n"
                          "root 1 r size 100 100\n");
    RootParam* root = rootOf(inst);
    const i32 red = resolveTextureRef(root, {0, 0});
    const i32 blue = resolveTextureRef(root, {0, 1});
    ASSERT_NE(red, -1);
    ASSERT_NE(blue, -1);
    auto uses = [&](i32 id) { return db().getInstance(static_cast<u32>(id))->refCount; };
    u8 block[704];
    initSliceUnitBlock(block);
    SliceUnit* unit = SliceUnit::create();
    ASSERT_NE(unit, nullptr);
    unit->setup(block, root, root);
    ASSERT_NE(unit->getSprite(), nullptr);
    struct Step {
        i32 instance;
        i32 drawn, redUses, blueUses;
    } steps[] = {{red, red, 2, 1}, {red, red, 2, 1}, {blue, blue, 1, 2}, {-1, -1, 1, 1}, {4000, -1, 1, 1}};
    for (const Step& s : steps) {
        unit->setTexture(s.instance);
        EXPECT_EQ(unit->getSprite()->textureId, s.drawn) << s.instance;
        EXPECT_EQ(uses(red), s.redUses) << s.instance;
        EXPECT_EQ(uses(blue), s.blueUses) << s.instance;
    }
    unit->setTexture(blue);
    SliceUnit::release(unit);
    EXPECT_EQ(uses(blue), 1) << "the released unit let go of its texture";
}

// The unit's settings reach its sprite; only a change rebuilds, and the slice rectangles alone are
// no change.
TEST_F(LayoutImageTest, ASliceUnitRebuildsItsSpriteOnlyWhenASettingChanged) {
    Instance* inst = make("teximage red 8 4 1 0 0 1\n"
                          "texture 0 red\n"
                          "root 1 r size 100 100\n");
    RootParam* root = rootOf(inst);
    u8 block[704];
    initSliceUnitBlock(block);
    ks::util::storeLE32(block + 0xDC, 0x21); // sampler pairs: low 0x21, high 0x43
    ks::util::storeLE32(block + 0xE0, 0x43);
    ks::util::storeLE32(block + 0xEC, 1);    // mirrored horizontally
    SliceUnit* unit = SliceUnit::create();
    ASSERT_NE(unit, nullptr);
    unit->setup(block, root, root);
    unit->setTexture(resolveTextureRef(root, {0, 0}));
    LytNineSliceSprite* s = unit->getSprite();
    ASSERT_NE(s, nullptr);
    auto built = [&] { return sys.profiler.current.nineSlicesBuilt; };
    const f32 size[2] = {40.0f, 20.0f};
    const u32 centred[2] = {1, 2};
    unit->hidden = 1;
    unit->syncSprite(size, centred);
    EXPECT_EQ(built(), 1u);
    EXPECT_EQ(s->samplerWords[0], 0x4321);
    EXPECT_FLOAT_EQ(s->textureSize[0], 8.0f);
    EXPECT_FLOAT_EQ(s->textureSize[1], 4.0f);
    EXPECT_FLOAT_EQ(s->pivot[0], 20.0f);
    EXPECT_FLOAT_EQ(s->pivot[1], 20.0f);
    EXPECT_NE(s->flags & LytDrawable::FlagMirrorU, 0u);
    EXPECT_NE(s->flags & LytDrawable::FlagHidden, 0u);
    EXPECT_EQ(s->vertexCount, 36u);
    unit->syncSprite(size, centred);
    EXPECT_EQ(built(), 1u) << "nothing changed";
    unit->sliceUvRects[4][2] = 0.5f;
    unit->syncSprite(size, centred);
    EXPECT_EQ(built(), 1u) << "the rectangles alone";
    EXPECT_FLOAT_EQ(s->cachedVertices[16 + 0].texCoord[0], 1.0f) << "mirrored, the old rectangle";
    unit->hidden = 0;
    unit->syncSprite(size, centred);
    EXPECT_EQ(built(), 2u);
    EXPECT_FLOAT_EQ(s->cachedVertices[16 + 0].texCoord[0], 0.5f) << "then built with the new one";
    SliceUnit::release(unit);
}

TEST_F(LayoutImageTest, AssetsCarryingImageDataDrawWithTheirOwnTexture) {
    const Bytes btx = kivo::tools::btxFromRgba("carried", 2, 1, Bytes{255, 0, 0, 255, 0, 0, 255, 255});
    struct Case {
        const char* what;
        Bytes data;
        bool makesTexture;
    } cases[] = {
        {"plain", btx, true}, {"compressed", kivo::tools::cmpZlib(btx), true}, {"not an image", Bytes(40, 9), false}};
    for (const Case& c : cases) {
        TextureAsset a{};
        std::strcpy(a.name, "carried");
        a.textureId = a.ownTexture = -1;
        ASSERT_TRUE(setTextureAssetData(a, c.data.data(), static_cast<u32>(c.data.size()), pool.get())) << c.what;
        EXPECT_EQ(a.ownsData, 1) << c.what;
        EXPECT_EQ(a.dataSize, c.data.size()) << c.what;
        EXPECT_NE(a.data, static_cast<const void*>(c.data.data())) << "a copy";
        EXPECT_EQ(a.textureId != -1, c.makesTexture) << c.what;
        EXPECT_EQ(a.ownTexture, a.textureId) << c.what;
        const i32 id = a.textureId;
        if (id != -1) {
            EXPECT_NE(db().findInstanceTexture(static_cast<u32>(id)), nullptr) << c.what;
        }
        releaseTextureAsset(a);
        EXPECT_EQ(a.data, nullptr);
        EXPECT_EQ(a.ownsData, 0);
        EXPECT_EQ(a.textureId, -1);
        if (id != -1) {
            EXPECT_EQ(db().getInstance(static_cast<u32>(id)), nullptr) << c.what;
        }
    }
    // A copy takes the name only and must look for its texture again.
    TextureAsset from;
    std::strcpy(from.name, "carried");
    ASSERT_TRUE(from.setData(btx.data(), static_cast<u32>(btx.size()), pool.get()));
    ASSERT_NE(from.textureId, -1);
    TextureAsset to;
    std::strcpy(to.name, "other");
    ASSERT_TRUE(to.setData(btx.data(), static_cast<u32>(btx.size()), pool.get()));
    const i32 toOwn = to.textureId;
    to.copyFrom(from);
    EXPECT_STREQ(to.name, "carried");
    EXPECT_EQ(to.data, nullptr);
    EXPECT_EQ(to.textureId, -1);
    EXPECT_EQ(to.resolved, 0);
    EXPECT_EQ(db().getInstance(static_cast<u32>(toOwn)), nullptr) << "what it held is given back";
    EXPECT_EQ(static_cast<const Asset&>(to).getKind(), 0u);
    EXPECT_EQ(to.getSaveSize(), 560u);

    // A pool without room leaves the asset without data.
    kivo::test::RegisteredPool tiny{4096, "lyt-tiny"};
    TextureAsset a{};
    a.textureId = a.ownTexture = -1;
    const Bytes big(8192, 1);
    EXPECT_FALSE(setTextureAssetData(a, big.data(), static_cast<u32>(big.size()), tiny.get()));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.textureId, -1);
}

TEST_F(LayoutImageTest, TexturePatternsAreChosenFromOne) {
    Instance* inst = make("root 1 r\n"
                          "  image 2 a texture 0 9 pattern 0 5 pattern 0 7\n"
                          "    image 3 b texture 0 9 pattern 1 4\n");
    RootParam* root = rootOf(inst);
    auto* a = static_cast<ImageParam*>(root->getFirstChild());
    auto* b = static_cast<ImageParam*>(a->getFirstChild());
    auto texture = [](const ImageParam* p) { return readTextureUnitBlock(p->getBody()).texture; };
    struct Case {
        int pattern;
        i32 a, b;
    } cases[] = {{0, 9, 9}, {3, 9, 9}, {2, 7, 9}, {1, 5, 4}};
    for (const Case& c : cases) {
        root->selectTexturePattern(c.pattern);
        EXPECT_EQ(texture(a).index, c.a) << c.pattern;
        EXPECT_EQ(texture(b).index, c.b) << c.pattern;
    }
    EXPECT_EQ(texture(b).kind, 1);
    EXPECT_TRUE(a->usesTexture({0, 7}));
    EXPECT_TRUE(a->usesTexture({0, 5})) << "the image's own reference";
    EXPECT_FALSE(a->usesTexture({3, 5})) << "kind 3 is not a texture list images name";
    EXPECT_FALSE(a->usesTexture({0, -1}));
}

TEST_F(LayoutImageTest, UnitsComeBackToTheFrontOfTheFreeList) {
    UnitPools* pools = getUnitPools();
    ASSERT_NE(pools, nullptr);
    ASSERT_EQ(pools->freeTextureUnits(), 3u);
    TextureUnit* a = TextureUnit::create();
    TextureUnit* b = TextureUnit::create();
    TextureUnit* c = TextureUnit::create();
    TextureUnit* d = TextureUnit::create(); // the pool is empty: from the layout pool
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(pools->freeTextureUnits(), 0u);
    TextureUnit::release(b);
    TextureUnit::release(a);
    TextureUnit::release(d);
    EXPECT_EQ(pools->freeTextureUnits(), 2u) << "a unit from outside the pool is freed";
    EXPECT_EQ(TextureUnit::create(), b) << "released first, reused first";
    EXPECT_EQ(TextureUnit::create(), a);
    TextureUnit::release(a);
    TextureUnit::release(b);
    TextureUnit::release(c);
}

TEST(UnitBlockTest, DefaultsCopiesAndComparisons) {
    u8 a[kTextureUnitBlockSize], b[kTextureUnitBlockSize];
    initTextureUnitBlock(a);
    const TextureUnitBlock v = readTextureUnitBlock(a);
    EXPECT_EQ(v.texture.kind, 0);
    EXPECT_EQ(v.texture.index, -1);
    EXPECT_EQ(v.layerCount, 1u);
    EXPECT_EQ(v.colors[3][3], 1.0f);
    EXPECT_EQ(v.uvRect[2], 1.0f);
    EXPECT_EQ(v.subRect[3], 1.0f);
    EXPECT_EQ(v.extraId, -1);
    std::memset(b, 0xEE, sizeof b);
    std::strcpy(reinterpret_cast<char*>(a + 132), "logo");
    a[535] = 9; // not copied, not compared
    copyTextureUnitBlock(b, a);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 132), "logo");
    EXPECT_EQ(b[137], 0xEE) << "strings are copied up to their ends";
    EXPECT_EQ(b[535], 0xEE);
    EXPECT_TRUE(textureUnitBlocksEqual(a, b));
    b[80] ^= 1; // uvRect
    EXPECT_FALSE(textureUnitBlocksEqual(a, b));

    u8 s[kSliceUnitBlockSize], t[kSliceUnitBlockSize];
    initSliceUnitBlock(s);
    const SliceUnitBlock sv = readSliceUnitBlock(s);
    EXPECT_EQ(sv.sliceUvRects[8][2], 1.0f);
    EXPECT_EQ(sv.unitFlags[0], 1u);
    std::memset(t, 0, sizeof t);
    copySliceUnitBlock(t, s);
    EXPECT_TRUE(sliceUnitBlocksEqual(s, t));
}

// A screen of its own over a 16 x 16 render texture.
class LayoutDrawTest : public LayoutImageTest {
protected:
    void SetUp() override {
        LayoutImageTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(texturesDb.initialize(texturePool.get()));
        // Layouts draw with the layout system's own group; the layout system was set up before
        // the group was there.
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), layoutArc));
        ks::gfx::RenderTextureDesc d;
        d.width = d.height = 16;
        d.name = "layout_target";
        d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
        target = new (texturePool.get(), 16u) ks::gfx::RenderTexture(d, texturePool.get(), &texturesDb);
        target->addReference();
        std::fill(target->clearColor, target->clearColor + 3, 0.0f);
        target->clearColor[3] = 1.0f;
        target->clearMask = 1;
        ks::gfx::ScreenManager* m = core->getScreenManager();
        screen =
            ::new (core->getPool()->allocate(sizeof(ks::gfx::Screen), 16)) ks::gfx::Screen(core->getPool(), target, 0);
        screenId = m->addScreen(screen);
    }
    void TearDown() override {
        LayoutImageTest::TearDown();
        if (screen != nullptr) core->getScreenManager()->removeScreen(screenId);
        if (target != nullptr) target->releaseReference();
        target = nullptr;
        // The target's textures go before their pool does.
        texturesDb.finalize();
        core->flushDelayDisposables(false);
    }
public:
    static kivo::tools::ShaderArchiveSpec groupOf(const char* name) { return group(name); }

protected:
    static kivo::tools::ShaderArchiveSpec group(const char* name) {
        for (const auto& g : kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt"))
            if (g.groupName == name) return g;
        throw std::runtime_error(std::string("no group ") + name);
    }
    // One frame: the layout updated, then drawn into the target at `unitsPerPixel`.
    std::vector<u8> drawFrame(Instance* inst, f32 pixelsPerUnit, u32* batches = nullptr) {
        inst->update(1.0f);
        DrawContext ctx;
        ctx.screen = screenId.value;
        ctx.layer = 12;
        ctx.subLayer = 128;
        ctx.viewScale[0] = ctx.viewScale[1] = pixelsPerUnit;
        core.frame([&] {
            ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, screenId);
            inst->getRootPane()->draw(ctx);
        });
        if (batches != nullptr) *batches = ctx.batchCount;
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
        std::vector<u8> out(16 * 16 * 4);
        target->readBack(out.data(), out.size());
        return out;
    }
    // The channels within `tolerance` of `rgba` (the copy is sampled with filtering).
    static bool near(const std::vector<u8>& p, u32 x, u32 y, const u8 (&rgba)[4], int tolerance = 16) {
        const u8* q = p.data() + (y * 16 + x) * 4;
        for (u32 i = 0; i < 4; ++i)
            if (std::abs(int(q[i]) - int(rgba[i])) > tolerance) return false;
        return true;
    }
    static std::string pixel(const std::vector<u8>& p, u32 x, u32 y) {
        const u8* q = p.data() + (y * 16 + x) * 4;
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x%02x", q[0], q[1], q[2], q[3]);
        return s;
    }

    kivo::test::RegisteredPool texturePool{8u << 20, "lyt-target"};
    ks::gfx::TextureDb texturesDb;
    std::vector<Bytes> layoutArc = kivo::test::StageArchives(group(Sys::ShaderGroupName));
    std::vector<Bytes> copyArc = kivo::test::StageArchives(group("copy"));
    std::vector<Bytes> compositeArc = kivo::test::StageArchives(group(kMaskCompositeGroup));
    ks::gfx::RenderTexture* target = nullptr;
    ks::gfx::Screen* screen = nullptr;
    ks::gfx::ScreenId screenId;
};

TEST_F(LayoutDrawTest, ImagePanesDrawTheirTexturesInTreeOrder) {
    // 160 x 160 units onto 16 x 16 pixels.
    Instance* inst = make("teximage green 2 2 0 1 0 1\n"
                          "teximage red 2 2 1 0 0 1\n"
                          "teximage white 1 1 1 1 1 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 white\n"
                          "texture 0 nowhere\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  image 3 box pos 40 40 size 80 80 texture 0 1\n"
                          "    image 4 gone pos 0 0 size 80 80 texture 0 2 hidden\n"
                          "  image 5 tint pos 120 0 size 40 40 texture 0 2 color 0 0 1 1\n"
                          "  image 6 plain pos 0 120 size 40 40\n"
                          "  image 7 lost pos 0 0 size 40 40 texture 0 3\n"
                          "  image 8 half pos 120 120 size 40 40 texture 0 1 uv 0 0 0 0\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    u32 batches = 0;
    const std::vector<u8> p = drawFrame(inst, 0.1f, &batches);
    EXPECT_EQ(batches, 4u) << "back, box, tint and half; no texture, nothing drawn";
    EXPECT_EQ(pixel(p, 8, 8), "ff0000ff") << "the box over the back";
    EXPECT_EQ(pixel(p, 4, 4), "ff0000ff");
    EXPECT_EQ(pixel(p, 2, 2), "00ff00ff") << "a texture found nowhere draws nothing";
    EXPECT_EQ(pixel(p, 1, 14), "00ff00ff") << "an image without a texture draws nothing";
    EXPECT_EQ(pixel(p, 14, 1), "0000ffff") << "the pane colour tints its texture";
    EXPECT_EQ(pixel(p, 14, 14), "ff0000ff") << "an all-zero UV rectangle samples the whole texture";
    EXPECT_EQ(pixel(p, 2, 9), "00ff00ff");
}

// The layout system's "layout" instance draws every layout renderer: solid and textured
// programs, and the pane's colour correction (a colour mixed in, brightness, saturation) only
// where the pane asks for it.
TEST_F(LayoutDrawTest, RenderersDrawWithTheLayoutShaderAndItsColourCorrection) {
    using ks::gfx::ShaderInstance;
    ShaderInstance* shader = sys.getShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->getGroupName(ShaderInstance::StageFragment), "layout");
    EXPECT_EQ(shader->getProgramCount(ShaderInstance::StageVertex), 1u);
    EXPECT_EQ(shader->getProgramCount(ShaderInstance::StageFragment), 2u) << "solid and textured";
    ASSERT_NE(sys.getWindowShader(), nullptr);
    EXPECT_EQ(sys.getWindowShader()->getProgram(ShaderInstance::StageFragment, 0), nullptr)
        << "lyt_window is not in this database";

    Instance* inst = make("teximage red 1 1 1 0 0 1\n"
                          "texture 0 red\n"
                          "root 1 r size 160 160\n"
                          "  image 2 plain pos 0 0 size 40 160 texture 0 0\n"
                          "  image 3 mixed pos 40 0 size 40 160 texture 0 0\n"
                          "  image 4 dim pos 80 0 size 40 160 texture 0 0\n"
                          "  image 5 grey pos 120 0 size 40 160 texture 0 0\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto data = [&](const char* name) -> PaneParamData& {
        return inst->getRootPane()->getChildPaneAll(name)->getParam()->getData();
    };
    PaneParamData& mixed = data("mixed");
    mixed.color2[0] = mixed.color2[1] = 0.0f;
    mixed.color2[2] = 1.0f;
    mixed.correctionW = 0.5f;
    // Their own factors, not the parent's.
    data("dim").flags &= ~0x400u;
    data("dim").colorCorrectionFactors[0] = -0.5f;
    data("grey").flags &= ~0x800u;
    data("grey").colorCorrectionFactors[1] = -1.0f;
    const std::vector<u8> p = drawFrame(inst, 0.1f);
    EXPECT_EQ(pixel(p, 1, 8), "ff0000ff") << "no correction: the texel as it is";
    const u8 purple[4] = {128, 0, 128, 255}, darkRed[4] = {128, 0, 0, 255}, grey[4] = {76, 76, 76, 255};
    EXPECT_TRUE(near(p, 5, 8, purple, 2)) << "half blue mixed in: " << pixel(p, 5, 8);
    EXPECT_TRUE(near(p, 9, 8, darkRed, 2)) << "brightness 0.5: " << pixel(p, 9, 8);
    EXPECT_TRUE(near(p, 13, 8, grey, 2)) << "saturation 0: " << pixel(p, 13, 8);

    // What drew was the layout system's instance: without it the renderers find no programs of
    // their own in this database.
    sys.releaseShaders();
    const std::vector<u8> none = drawFrame(inst, 0.1f);
    EXPECT_EQ(pixel(none, 1, 8), "000000ff");
}

// The mask copies the frame under it before its siblings draw and brings the copy back where
// its texture is clear: the box is cut to the mask's opaque upper half; a sibling drawn after
// the mask is not cut.
TEST_F(LayoutDrawTest, MaskPanesCutThePanesDrawnBeforeThemToTheirShape) {
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), copyArc));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), compositeArc));
    Instance* inst = make("teximage green 2 2 0 1 0 1\n"
                          "teximage red 2 2 1 0 0 1\n"
                          "teximage half 1 2 1 1 1 1 1 1 1 0\n"
                          "teximage blue 1 1 0 0 1 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 half\n"
                          "texture 0 nowhere\n"
                          "texture 0 blue\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  image 9 stripe pos 40 100 size 80 20 texture 0 4\n"
                          "  group 3 cut size 160 160\n"
                          "    image 4 box pos 40 40 size 80 80 texture 0 1\n"
                          "    mask 5 m pos 40 40 size 80 80 texture 0 2\n"
                          "    image 6 late pos 40 100 size 20 20 texture 0 1\n"
                          "  mask 7 lost pos 0 0 size 40 40 texture 0 3\n"
                          "  mask 8 bare pos 0 0 size 40 40\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto* mask = dynamic_cast<MaskPane*>(inst->getRootPane()->getChildPaneAll("m"));
    ASSERT_NE(mask, nullptr) << "mask records build mask panes";
    EXPECT_STREQ(mask->getTypeName(), "mask");
    ASSERT_NE(mask->getUnit(), nullptr);
    EXPECT_EQ(mask->getTargetTextureId(), -1) << "no target before the first draw";
    const auto* param = dynamic_cast<const MaskParam*>(mask->getParam());
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(param->usesTexture({0, 2}));
    EXPECT_FALSE(param->usesTexture({0, 0}));
    EXPECT_FALSE(param->usesTexture({3, 2})) << "kinds above 2 name no texture";

    u32 batches = 0;
    std::vector<u8> p = drawFrame(inst, 0.1f, &batches);
    EXPECT_EQ(batches, 6u) << "back, stripe, box, the mask's copy and sprite, late; masks without a texture none";
    EXPECT_EQ(pixel(p, 8, 4), "ff0000ff") << "under the mask's opaque half the box stays";
    EXPECT_EQ(pixel(p, 11, 5), "ff0000ff");
    const u8 blue[4] = {0, 0, 255, 255};
    EXPECT_TRUE(near(p, 10, 10, blue)) << "under the clear half the frame before the box comes back: "
                                       << pixel(p, 10, 10);
    EXPECT_TRUE(near(p, 11, 11, blue)) << pixel(p, 11, 11);
    EXPECT_EQ(pixel(p, 5, 11), "ff0000ff") << "drawn after the mask: not cut";
    EXPECT_EQ(pixel(p, 2, 2), "00ff00ff") << "masks without a texture draw nothing";
    EXPECT_EQ(pixel(p, 13, 8), "00ff00ff");
    const i32 id = mask->getTargetTextureId();
    ASSERT_NE(id, -1);
    EXPECT_EQ(mask->getTargetSize()[0], 80u);
    EXPECT_EQ(mask->getTargetSize()[1], 80u);
    ASSERT_NE(db().getInstance(static_cast<u32>(id)), nullptr);
    p = drawFrame(inst, 0.1f);
    EXPECT_EQ(mask->getTargetTextureId(), id) << "an unchanged size keeps the target";
    EXPECT_EQ(pixel(p, 8, 4), "ff0000ff");
    EXPECT_TRUE(near(p, 10, 10, blue)) << pixel(p, 10, 10);
    auto* lost = dynamic_cast<MaskPane*>(inst->getRootPane()->getChildPaneAll("lost"));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->getTargetTextureId(), -1);

    // Copies take the mask block from mask panes only.
    const auto* lostParam = static_cast<const MaskParam*>(lost->getParam());
    lost->copyFrom(*inst->getRootPane()->getChildPaneAll("back"), 0);
    EXPECT_EQ(lostParam->getMaskBlock().textureIndex, 3);
    lost->copyFrom(*mask, 0);
    EXPECT_EQ(lostParam->getMaskBlock().textureIndex, 2);
    EXPECT_EQ(lostParam->currentSize[0], 80.0f);
    EXPECT_EQ(lostParam->currentSize[1], 80.0f);
}

// What a group submits, in order, to the layout's layer: C<n> camera n, T target (t with no
// target), D the screen's targets again, K the composite rectangle, S a layout sprite.
std::string groupBatches(ks::gfx::Screen& screen, u32 layer, const GroupPane* group) {
    std::string out;
    ks::gfx::Layer& l = screen.getLayer(layer);
    for (u32 i = 0; i < l.count; ++i) {
        ks::gfx::DrawingBatch* b = l.passes[i]->batch;
        if (auto* c = dynamic_cast<ks::gfx::ActivateCameraBatch*>(b))
            out += "C" + std::to_string(c->cameraIndex);
        else if (auto* t = dynamic_cast<ks::gfx::ActivateRenderTargetGroupBatch*>(b))
            out += t->groupA.count != 0 ? "T" : "t";
        else if (dynamic_cast<ks::gfx::ActivateDefaultRenderTargetGroupBatch*>(b) != nullptr)
            out += "D";
        else if (dynamic_cast<LytRenderer*>(b) != nullptr)
            out += "S";
        else if (auto* g = dynamic_cast<ks::gfx::GeometryRenderer*>(b))
            out += group != nullptr && g->shaderInstance == group->getCompositeShader() ? "K" : "?";
        else
            out += "?";
    }
    return out;
}

// A separate group draws its children into a target of its own and puts it back as one picture:
// at half alpha two overlapping opaque images show no darker overlap, where the same images in
// a plain group blend twice. A group that is not separate submits nothing of its own.
TEST_F(LayoutDrawTest, SeparateGroupsDrawTheirChildrenAsOnePicture) {
    const std::vector<Bytes> separateArc = kivo::test::StageArchives(group(kSeparateCompositeGroup));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), separateArc));
    // Children of the separate group take the group's colour but not its alpha (flags c09).
    Instance* inst = make("teximage green 1 1 0 1 0 1\n"
                          "teximage red 1 1 1 0 0 1\n"
                          "teximage blue 1 1 0 0 1 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 blue\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  group 3 whole pos 0 0 size 160 80 color 1 1 1 0.5 separate\n"
                          "    image 4 a pos 0 0 size 100 80 texture 0 1 flags c09\n"
                          "    image 5 b pos 60 0 size 100 80 texture 0 1 flags c09\n"
                          "    image 6 left pos 0 0 size 10 10 texture 0 1 flags c09 excluded\n"
                          "    image 10 cap pos 0 0 size 20 20 texture 0 2 flags c09\n"
                          "  group 7 plain pos 0 80 size 160 80 color 1 1 1 0.5\n"
                          "    image 8 c pos 0 0 size 100 80 texture 0 1\n"
                          "    image 9 d pos 60 0 size 100 80 texture 0 1\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto* whole = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("whole"));
    auto* plain = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("plain"));
    ASSERT_TRUE(whole != nullptr && plain != nullptr) << "group records build group panes";
    EXPECT_TRUE(whole->getParam()->usesSeparateTarget());
    EXPECT_FALSE(plain->getParam()->usesSeparateTarget());
    EXPECT_EQ(whole->getChildCount(), 3u) << "the excluded child is skipped, its siblings built";
    EXPECT_EQ(inst->getRootPane()->getChildPaneAll("left"), nullptr);

    std::string order;
    inst->update(1.0f);
    DrawContext ctx;
    ctx.screen = screenId.value;
    ctx.layer = 12;
    ctx.subLayer = 128;
    ctx.viewScale[0] = ctx.viewScale[1] = 0.1f;
    core.frame([&] {
        ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, screenId);
        inst->getRootPane()->draw(ctx);
        order = groupBatches(*screen, 12, whole);
    });
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    if (dev.getRecordedFrames() != 0) {
        dev.present();
        dev.measureGpuTime();
    }
    EXPECT_EQ(order, "SC2TSSSC1DKSS") << "back; the separate group's camera, target, children, camera 1, the "
                                         "screen's targets, composite; the plain group's children only";
    ASSERT_NE(whole->getSeparateTarget().texture, nullptr);
    EXPECT_EQ(whole->getSeparateTarget().texture->getWidth(), 160u);
    EXPECT_EQ(whole->getSeparateTarget().texture->getHeight(), 80u);
    EXPECT_EQ(plain->getSeparateTarget().id, -1);
    EXPECT_EQ(plain->getCompositeShader(), nullptr);

    std::vector<u8> p(16 * 16 * 4);
    target->readBack(p.data(), p.size());
    const u8 once[4] = {128, 128, 0, 255}, twice[4] = {191, 64, 0, 255};
    for (u32 x : {2u, 8u, 13u})
        EXPECT_TRUE(near(p, x, 4, once, 3)) << "separate, x " << x << ": " << pixel(p, x, 4);
    EXPECT_TRUE(near(p, 2, 12, once, 3)) << pixel(p, 2, 12);
    EXPECT_TRUE(near(p, 8, 12, twice, 3)) << "plain: the overlap blends twice: " << pixel(p, 8, 12);
    const u8 cap[4] = {0, 128, 128, 255};
    EXPECT_TRUE(near(p, 0, 0, cap, 3)) << "the target is put back the right way up: " << pixel(p, 0, 0);
    EXPECT_TRUE(near(p, 0, 7, once, 3)) << pixel(p, 0, 7);
}

// A separate group inside another goes back to the outer group's target after its composite,
// so the outer group's later children are still drawn into its picture.
TEST_F(LayoutDrawTest, NestedSeparateGroupsReturnToTheOuterGroupsTarget) {
    const std::vector<Bytes> separateArc = kivo::test::StageArchives(group(kSeparateCompositeGroup));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), separateArc));
    Instance* inst = make("teximage green 1 1 0 1 0 1\n"
                          "teximage red 1 1 1 0 0 1\n"
                          "teximage blue 1 1 0 0 1 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 blue\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  group 3 outer size 160 160 separate\n"
                          "    group 4 inner size 80 80 color 1 1 1 0.5 separate\n"
                          "      image 5 red size 80 80 texture 0 1 flags c09\n"
                          "    image 6 blue pos 80 80 size 80 80 texture 0 2 flags c09\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto* outer = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("outer"));
    auto* inner = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("inner"));
    ASSERT_TRUE(outer != nullptr && inner != nullptr);
    inst->update(1.0f);
    DrawContext ctx;
    ctx.screen = screenId.value;
    ctx.layer = 12;
    ctx.subLayer = 128;
    ctx.viewScale[0] = ctx.viewScale[1] = 0.1f;
    std::string order;
    core.frame([&] {
        ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, screenId);
        inst->getRootPane()->draw(ctx);
        order = groupBatches(*screen, 12, nullptr);
    });
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    if (dev.getRecordedFrames() != 0) {
        dev.present();
        dev.measureGpuTime();
    }
    // Both composites show as "?" here: the helper names one group's only.
    EXPECT_EQ(order, "SC2TC2TSC2T?SC1D?");
    std::vector<u8> p(16 * 16 * 4);
    target->readBack(p.data(), p.size());
    const u8 half[4] = {128, 128, 0, 255}, blue[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
    EXPECT_TRUE(near(p, 3, 3, half, 3)) << "the inner group at half alpha: " << pixel(p, 3, 3);
    EXPECT_TRUE(near(p, 12, 12, blue, 3)) << "drawn after the inner group, inside the outer one: " << pixel(p, 12, 12);
    EXPECT_TRUE(near(p, 12, 3, green, 3)) << pixel(p, 12, 3);
}

// Under a clipping parent the clip (in the screen's pixels) does not cut the drawing into the
// group's target; it cuts the rectangle the target is put back as.
TEST_F(LayoutDrawTest, ClippedSeparateGroupsDrawTheirTargetWholeAndClipItsRectangle) {
    const std::vector<Bytes> separateArc = kivo::test::StageArchives(group(kSeparateCompositeGroup));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), separateArc));
    Instance* inst = make("teximage green 1 1 0 1 0 1\n"
                          "teximage red 1 1 1 0 0 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  group 3 window pos 40 0 size 80 160 clip\n"
                          "    group 4 picture pos -40 0 size 160 160 separate\n"
                          "      image 5 red size 160 160 texture 0 1\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    const std::vector<u8> p = drawFrame(inst, 0.1f);
    const u8 red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    for (u32 x : {5u, 10u})
        EXPECT_TRUE(near(p, x, 8, red, 3)) << "inside the clip, x " << x << ": " << pixel(p, x, 8);
    for (u32 x : {1u, 14u})
        EXPECT_TRUE(near(p, x, 8, green, 3)) << "outside the clip, x " << x << ": " << pixel(p, x, 8);
}

// The target follows the pane's whole-number size: a fraction more keeps it, a unit more makes
// a new one and lets the old one go; an unusable size makes none.
TEST_F(LayoutDrawTest, SeparateTargetsAreMadeAgainOnlyWhenTheirWholeSizeChanges) {
    Instance* inst = make("root 1 r size 160 160\n"
                          "  group 2 g size 100 50 separate\n"
                          "  group 3 copied size 100 50\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto* g = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("g"));
    ASSERT_NE(g, nullptr);
    inst->update(1.0f);
    const i32 first = g->getSeparateTarget().id;
    ASSERT_NE(first, -1);
    ASSERT_NE(g->getCompositeShader(), nullptr) << "made with the target even before its group is read";
    ks::gfx::TextureDb& textures = *core->getTextureDb();
    ASSERT_NE(textures.getInstance(static_cast<u32>(first)), nullptr);
    EXPECT_STREQ(textures.getInstance(static_cast<u32>(first))->name, kSeparateTargetName);
    ks::gfx::ShaderInstance* shader = g->getCompositeShader();
    struct Case {
        f32 w, h;
        bool renewed;
        const char* why;
    } cases[] = {{100.4f, 50.0f, false, "the same whole size"},
                 {101.0f, 50.0f, true, "one unit wider"},
                 {101.0f, 49.9f, true, "a fraction lower crosses a whole unit"}};
    i32 held = first;
    for (const Case& c : cases) {
        const f32 size[2] = {c.w, c.h};
        g->setSize(size);
        g->needsCalc = 1;
        inst->update(1.0f);
        const i32 now = g->getSeparateTarget().id;
        EXPECT_EQ(now != held, c.renewed) << c.why;
        if (c.renewed) {
            ASSERT_NE(now, -1) << c.why;
            EXPECT_EQ(textures.getInstance(static_cast<u32>(held)), nullptr) << "the old target is let go: " << c.why;
        }
        EXPECT_EQ(g->getCompositeShader(), shader) << "the shader instance stays: " << c.why;
        held = now;
    }
    const u32 w = g->getSeparateTarget().texture->getWidth(), h = g->getSeparateTarget().texture->getHeight();
    EXPECT_EQ(w, 101u);
    EXPECT_EQ(h, 49u);
    const f32 none[2] = {0.5f, 50.0f};
    g->setSize(none);
    g->needsCalc = 1;
    inst->update(1.0f);
    EXPECT_EQ(g->getSeparateTarget().id, held) << "a size under one unit makes no target and keeps the last";

    // A copy takes the group bytes and the size: the copied group composites on its next
    // calculation.
    const f32 back[2] = {101.0f, 49.0f};
    g->setSize(back);
    auto* copied = dynamic_cast<GroupPane*>(inst->getRootPane()->getChildPaneAll("copied"));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->getParam()->differs(*g->getParam()));
    inst->update(1.0f);
    EXPECT_EQ(copied->getSeparateTarget().id, -1);
    copied->copyFrom(*g, 0);
    EXPECT_TRUE(copied->getParam()->usesSeparateTarget());
    inst->update(1.0f);
    EXPECT_NE(copied->getSeparateTarget().id, -1);
    EXPECT_NE(copied->getSeparateTarget().id, g->getSeparateTarget().id) << "each group has a target of its own";
}

// An image's outline and blurred copy are drawn into targets of their own on the first drawn
// frame and from then on only their sprites are drawn behind the image, until a texture switch
// clears the state words: then the outline is drawn again from the new texture.
// The layout work set with the passes' and the effects' programs loaded.
struct WorkSetScope {
    explicit WorkSetScope(ks::gfx::ShaderDb& db) {
        for (const char* name : {"copy", "downsample", "gaus_x_font", "gaus_y_font", "alpha_smoothstep",
                                 "lyt_alpha_draw", "lyt_image_composit"}) {
            for (Bytes& a : kivo::test::StageArchives(LayoutDrawTest::groupOf(name))) {
                archives.push_back(std::move(a));
                db.registerArchive(8, archives.back().data(), 0, false, archives.back().size());
            }
        }
        ok = set.initialize(ks::gfx::Gfx::getInstance()->getPool()) && set.ensurePasses();
        LytWorkSet::setCurrent(&set);
    }
    ~WorkSetScope() { LytWorkSet::setCurrent(nullptr); }
    std::vector<Bytes> archives;
    LytWorkSet set;
    bool ok = false;
};

// The chains each file one filter batch: its passes' filters by name, the first pass's source
// rectangle (x, y, w, h) and destination, the last pass's destination.
TEST_F(LayoutDrawTest, WorkSetChainsRunTheirPassesOverClampedHalfRectangles) {
    WorkSetScope work(*core->getShaderDb());
    ASSERT_TRUE(work.ok);
    const LytWorkSet& set = work.set;
    for (u32 t = 0; t < LytWorkSet::TargetCount; ++t) {
        ASSERT_NE(set.getSurface(static_cast<LytWorkSet::Target>(t)), nullptr);
        EXPECT_EQ(set.getSurface(static_cast<LytWorkSet::Target>(t))->getWidth(), t == 0 ? 2048u : 1024u);
    }
    for (u32 k = 0; k < LytWorkSet::PassCount; ++k)
        EXPECT_STREQ(set.getPass(static_cast<LytWorkSet::Pass>(k))->getName(), LytWorkSet::PassNames[k]);
    RenderTargetDesc d;
    d.width = d.height = 68;
    d.format = LytWorkSet::TargetFormat;
    d.name = "effect";
    TextureInstanceRef dest;
    dest.assign(createLayoutRenderTarget(d));
    auto* destSurface = dynamic_cast<ks::gfx::Surface*>(dest.texture);
    ASSERT_NE(destSurface, nullptr);

    const f32 wide[4] = {-40, -40, 2100, 2100};
    const f32 inside[4] = {2, 2, 66, 66};
    struct Case {
        const char* what;
        int chain; // 0 outline, 1 blur, 2 blur from the outline's target
        f32 strength;
        const char* passes;
        f32 firstSource[4];
        f32 firstDest[4];
    } cases[] = {
        {"outline", 0, 2.01f, "gaus_x_font gaus_y_font copy", {0, 0, 2048, 2048}, {0, 0, 1024, 1024}},
        {"blur of strength 0", 1, 0.0f, "copy", {-40, -40, 2140, 2140}, {2, 2, 66, 66}},
        {"blur", 1, 3.0f, "downsample gaus_x_font gaus_y_font copy", {0, 0, 2048, 2048}, {0, 0, 1024, 1024}},
        {"blur of the outline", 2, 3.0f, "alpha_smoothstep gaus_x_font gaus_y_font copy", {2, 2, 64, 64},
         {0, 0, 1024, 1024}},
    };
    u32 drawn[std::size(cases)] = {};
    std::vector<LytFilterRenderer*> filed;
    const ks::gfx::LayerPosition at{12, 128};
    core.frame([&] {
        for (u32 i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const bool ok = c.chain == 0 ? submitOutlineChain(set, at, screenId, destSurface, wide, inside, c.strength,
                                                              &drawn[i])
                                         : submitBlurChain(set, at, screenId, destSurface, c.chain == 2, &dest.id,
                                                           wide, inside, c.strength, &drawn[i]);
            EXPECT_TRUE(ok) << c.what;
        }
        ks::gfx::Layer& l = screen->getLayer(12);
        for (u32 i = 0; i < l.count; ++i)
            if (auto* r = dynamic_cast<LytFilterRenderer*>(l.passes[i]->batch)) filed.push_back(r);
        ASSERT_EQ(filed.size(), std::size(cases));
        for (u32 i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const LytFilterRenderer& r = *filed[i];
            SCOPED_TRACE(c.what);
            std::string names;
            for (u32 k = 0; k < r.getPassCount(); ++k)
                names += std::string(k != 0 ? " " : "") + r.getPass(k).filter->getName();
            EXPECT_EQ(names, c.passes);
            const LytFilterRenderer::PassRecord& first = r.getPass(0);
            for (u32 k = 0; k < 4; ++k) {
                EXPECT_EQ(first.sourceRect[k], c.firstSource[k]) << k;
                EXPECT_EQ(first.destRect[k], c.firstDest[k]) << k;
                EXPECT_EQ(r.getPass(r.getPassCount() - 1).destRect[k], inside[k]) << k;
            }
            EXPECT_EQ(r.getPass(r.getPassCount() - 1).target, destSurface);
            // The strength goes to both blur axes; the outline's smooth step is 0 to 0.1.
            for (u32 u = 0; u < r.getUniformCount(); ++u) {
                f32 v[4];
                std::memcpy(v, r.getUniform(u).value, sizeof v);
                if (std::string(r.getUniform(u).name) == "vSmoothStep") {
                    EXPECT_EQ(v[0], 0.0f);
                    EXPECT_EQ(v[1], 0.1f);
                } else {
                    EXPECT_STREQ(r.getUniform(u).name, "vGrausParam");
                    EXPECT_EQ(v[0], c.strength);
                    EXPECT_EQ(v[3], c.strength);
                }
            }
            EXPECT_EQ(r.getUniformCount(), c.strength == 0.0f ? 0u : c.chain == 2 ? 3u : 2u);
        }
    });
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    if (dev.getRecordedFrames() != 0) {
        dev.present();
        dev.measureGpuTime();
    }
    for (u32 i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(drawn[i], 1u) << cases[i].what << " tells its caller once it drew";
    // Without its target a chain files nothing.
    core.frame([&] { EXPECT_FALSE(submitOutlineChain(set, at, screenId, nullptr, wide, inside, 1.0f)); });
    dest.release();
}

TEST_F(LayoutDrawTest, ImageEffectsSpreadThroughTheWorkSetOnceAndAgainAfterATextureSwitch) {
    // Without a work set an effect draws nothing and the image draws as before.
    Instance* bare = make("teximage red 2 2 1 0 0 1\n"
                          "texture 0 red\n"
                          "root 1 r size 160 160\n"
                          "  image 2 glow pos 20 20 size 40 40 texture 0 0 outline 0 1 0 1 1\n");
    ASSERT_NE(bare->getRootPane(), nullptr);
    u32 batches = 0;
    std::vector<u8> p = drawFrame(bare, 0.1f, &batches);
    EXPECT_EQ(batches, 1u);
    EXPECT_EQ(pixel(p, 4, 4), "ff0000ff");
    EXPECT_EQ(pixel(p, 1, 4), "000000ff");

    WorkSetScope work(*core->getShaderDb());
    ASSERT_TRUE(work.ok);
    // 8 x 8 texels over 40 units: one texel is half a pixel, an outline of 2 texels a pixel.
    Instance* inst = make("teximage red 8 8 1 0 0 1\n"
                          "teximage half 8 8 1 1 1 1 1 1 1 0\n"
                          "texture 0 red\n"
                          "texture 0 half\n"
                          "root 1 r size 160 160\n"
                          "  image 2 ringed pos 20 20 size 40 40 texture 0 0 outline 0 1 0 1 2\n"
                          "  image 3 shadowed pos 100 20 size 40 40 texture 0 0 blur 0 0 1 1 0.25 0.25 1 0\n"
                          "  image 5 spare size 10 10 texture 0 1 hidden\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto image = [&](const char* name) { return dynamic_cast<ImagePane*>(inst->getRootPane()->getChildPaneAll(name)); };
    ImagePane* ringed = image("ringed");
    ASSERT_TRUE(ringed && image("shadowed") && image("spare"));
    const ImagePane::Effect& outline = ringed->getEffect(ImagePane::Outline);

    p = drawFrame(inst, 0.1f, &batches);
    EXPECT_EQ(ringed->getEffect(ImagePane::Blur).target.id, -1) << "only the effects the record enables";
    ASSERT_NE(outline.target.texture, nullptr);
    EXPECT_EQ(outline.target.texture->getWidth(), 68u) << "half the image's 8 texels and 32 each side";
    EXPECT_EQ(outline.state, 1u);
    EXPECT_EQ(outline.drawn, 1u) << "the frame drew the outline's chain";
    EXPECT_EQ(batches, 6u) << "per image its work pass, its effect's composite and the image";
    const u8 green[4] = {0, 255, 0, 255};
    auto channel = [&](u32 x, u32 y, u32 c) { return int(p[(y * 16 + x) * 4 + c]); };
    EXPECT_EQ(pixel(p, 4, 4), "ff0000ff") << "the image over its outline";
    for (auto [x, y] : {std::pair{1u, 4u}, {6u, 4u}, {4u, 1u}, {4u, 6u}})
        EXPECT_TRUE(near(p, x, y, green, 40)) << "round the image: " << x << "," << y << " " << pixel(p, x, y);
    EXPECT_EQ(channel(9, 4, 1), 0) << "the outline ends a few texels out: " << pixel(p, 9, 4);
    EXPECT_EQ(pixel(p, 12, 4), "ff0000ff") << "the image over its blurred copy";
    EXPECT_GT(channel(12, 6, 2), 150) << "the copy moved a quarter down and right: " << pixel(p, 12, 6);
    EXPECT_LT(channel(12, 1, 2), 40) << "and not up: " << pixel(p, 12, 1);
    EXPECT_LT(channel(10, 8, 2), 16) << "soft only near its edge: " << pixel(p, 10, 8);

    p = drawFrame(inst, 0.1f, &batches);
    EXPECT_EQ(outline.state, 2u);
    EXPECT_EQ(batches, 4u) << "drawn targets are not drawn again";
    EXPECT_TRUE(near(p, 4, 6, green, 40)) << pixel(p, 4, 6);

    // The switched texture is clear in its lower half: its outline no longer reaches below the image.
    ringed->setTextureOverride(image("spare")->getUnit()->getTextureId());
    EXPECT_EQ(outline.state, 1u) << "the same size: the target stays, its chain is drawn again";
    const i32 kept = outline.target.id;
    p = drawFrame(inst, 0.1f, &batches);
    EXPECT_EQ(outline.target.id, kept);
    EXPECT_EQ(batches, 5u) << "the outline's work pass again";
    auto greenAt = [&](u32 x, u32 y) { return channel(x, y, 1); };
    EXPECT_LT(greenAt(4, 6), 100) << "drawn again from the new texture, the outline ends above: " << pixel(p, 4, 6);
    EXPECT_GT(greenAt(4, 5), 150) << "the clear half shows the outline behind it: " << pixel(p, 4, 5);
}

// A pane that clips its children draws them inside its scissor and then puts the scissor back:
// the box is cut to the clip; the corner drawn after the clip is whole.
TEST_F(LayoutDrawTest, ClippedChildrenDrawInsideTheScissorAndTheParentsComesBack) {
    Instance* inst = make("teximage green 2 2 0 1 0 1\n"
                          "teximage red 2 2 1 0 0 1\n"
                          "teximage blue 1 1 0 0 1 1\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 blue\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  group 3 clip pos 40 40 size 80 80\n"
                          "    image 4 box pos -40 -40 size 160 160 texture 0 1\n"
                          "  image 5 corner pos 0 0 size 40 40 texture 0 2\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    PaneBase* clip = inst->getRootPane()->getChildPaneAll("clip");
    ASSERT_NE(clip, nullptr);
    clip->getParam()->getData().childDrawMode = 1;
    const std::vector<u8> p = drawFrame(inst, 0.1f);
    EXPECT_EQ(pixel(p, 8, 8), "ff0000ff") << "inside the clip";
    EXPECT_EQ(pixel(p, 4, 11), "ff0000ff");
    EXPECT_EQ(pixel(p, 2, 8), "00ff00ff") << "the box outside the clip is cut";
    EXPECT_EQ(pixel(p, 13, 13), "00ff00ff");
    EXPECT_EQ(pixel(p, 1, 1), "0000ffff") << "drawn after the clip: the whole target again";

    // The scissor in pixels, inside the one in force.
    DrawContext c;
    c.viewScale[0] = c.viewScale[1] = 4.0f;
    i32 r[4];
    clip->scissorRect(c, r);
    EXPECT_EQ(r[0], 160);
    EXPECT_EQ(r[1], 160);
    EXPECT_EQ(r[2], 320);
    EXPECT_EQ(r[3], 320);
    const i32 outer[4] = {200, 100, 1000, 100};
    std::copy(outer, outer + 4, c.scissor);
    clip->scissorRect(c, r);
    EXPECT_EQ(r[0], 200);
    EXPECT_EQ(r[1], 160);
    EXPECT_EQ(r[2], 280);
    EXPECT_EQ(r[3], 40);
}

// Debug outlines: a rectangle is one outline, a turned pane's quadrilateral four lines, and
// panes that do not draw outline nothing below them.
TEST_F(LayoutDrawTest, ResponderOutlinesFollowTheirShapes) {
    // The outlines are the graphics core's primitives, drawn with the material programs.
    ASSERT_TRUE(kivo::test::RegisterShapeMaterials(*core->getShaderDb()));
    Instance* inst = make("root 1 r size 160 160\n"
                          "  group 2 frame pos 5 5 size 150 150\n"
                          "  group 3 turned pos 80 80 size 40 40\n"
                          "  group 4 hidden pos 0 0 size 40 40\n"
                          "    group 5 inner pos 0 0 size 40 40\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    RootPane* root = inst->getRootPane();
    PaneBase* frame = root->getChildPaneAll("frame");
    PaneBase* turned = root->getChildPaneAll("turned");
    turned->getParam()->getData().rotation = 30.0f;
    root->getChildPaneAll("hidden")->getParam()->getData().hidden = 1;
    for (const char* name : {"frame", "turned", "inner"}) {
        ASSERT_TRUE(root->getChildPaneAll(name)->setResponseEnable(true));
        root->getChildPaneAll(name)->setButtonEnable(true);
    }
    inst->update(1.0f);
    ASSERT_EQ(turned->getResponder()->shape.kind, HitShape::Quadrilateral);

    auto outline = [&](bool highlighted, u32* batches) {
        DrawContext ctx;
        ctx.screen = screenId.value;
        ctx.layer = 12;
        ctx.subLayer = 128;
        ctx.viewScale[0] = ctx.viewScale[1] = 0.1f;
        core.frame([&] {
            ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, screenId);
            if (highlighted)
                root->drawHighlightedResponderShapes(ctx);
            else
                root->drawResponderShapes(ctx);
        });
        *batches = ctx.batchCount;
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
        std::vector<u8> out(16 * 16 * 4);
        target->readBack(out.data(), out.size());
        return out;
    };
    u32 batches = 0;
    std::vector<u8> p = outline(false, &batches);
    EXPECT_EQ(batches, 5u) << "the frame's rectangle and the turned pane's four edges";
    EXPECT_EQ(pixel(p, 8, 0), "ff0000ff") << "the frame's top edge";
    EXPECT_EQ(pixel(p, 0, 8), "ff0000ff") << "its left edge";
    EXPECT_EQ(pixel(p, 3, 3), "000000ff") << "inside: an outline only";
    frame->getResponder()->state = 1;
    p = outline(false, &batches);
    EXPECT_EQ(pixel(p, 8, 0), "00ffffff") << "hovered";

    // Highlighted: only the highlighted responder, and its clipping parent's rectangle.
    p = outline(true, &batches);
    EXPECT_EQ(batches, 0u);
    turned->getResponder()->highlight = 1;
    p = outline(true, &batches);
    EXPECT_EQ(batches, 4u);
    root->getParam()->getData().childDrawMode = 1;
    p = outline(true, &batches);
    EXPECT_EQ(batches, 5u);
}

// One layout with all three kinds: an image under a mask that cuts its lower half, and a parts
// pane showing a registered parts layout with a texture of its own archive.
TEST_F(LayoutDrawTest, ImageMaskAndPartsPanesDrawTogether) {
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), copyArc));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), compositeArc));
    kivo::tools::LayoutDesc badge;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText("teximage yellow 2 2 1 1 0 1\n"
                                             "texture 0 yellow\n"
                                             "root 1 p size 40 40\n"
                                             "  image 2 icon size 40 40 texture 0 0\n",
                                             badge, error))
        << error;
    const Bytes badgeArc = kivo::tools::buildLayoutArchive("badge", badge);
    ASSERT_TRUE(resources.addLayoutPartsResource(badgeArc.data(), badgeArc.size()));
    Instance* inst = make("teximage green 2 2 0 1 0 1\n"
                          "teximage red 2 2 1 0 0 1\n"
                          "teximage half 1 2 1 1 1 1 1 1 1 0\n"
                          "texture 0 green\n"
                          "texture 0 red\n"
                          "texture 0 half\n"
                          "root 1 r size 160 160\n"
                          "  image 2 back size 160 160 texture 0 0\n"
                          "  group 3 cut size 160 160\n"
                          "    image 4 box pos 40 40 size 80 80 texture 0 1\n"
                          "    mask 5 m pos 40 40 size 80 80 texture 0 2\n"
                          "  parts 6 badge pos 120 0 size 40 40 parts badge\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    auto* parts = dynamic_cast<PartsPane*>(inst->getRootPane()->getChildPaneAll("badge"));
    ASSERT_NE(parts, nullptr);
    ASSERT_NE(parts->getContent(), nullptr);
    const std::vector<u8> p = drawFrame(inst, 0.1f);
    const u8 green[4] = {0, 255, 0, 255};
    EXPECT_EQ(pixel(p, 6, 5), "ff0000ff") << "the box under the mask's opaque half";
    EXPECT_TRUE(near(p, 6, 10, green)) << "cut away under its clear half: " << pixel(p, 6, 10);
    EXPECT_EQ(pixel(p, 13, 1), "ffff00ff") << "the parts layout's icon";
    EXPECT_EQ(pixel(p, 13, 6), "00ff00ff") << "below the parts pane";
    EXPECT_EQ(pixel(p, 1, 1), "00ff00ff");
}

TEST(MaskTargetTest, SizesFollowTheScaleOnlyWhenTheRecordAsks) {
    struct Case {
        f32 size[2];
        f32 scale[2];
        u32 flags;
        u32 expect[2];
    } cases[] = {
        {{40.5f, 30.9f}, {2.0f, 2.0f}, 0, {40, 30}},
        {{40.0f, 30.0f}, {2.0f, 0.5f}, kMaskScaledTargetFlag, {80, 15}},
        {{40.0f, 30.0f}, {1.000001f, 0.999999f}, kMaskScaledTargetFlag, {40, 30}},
        {{-4.0f, 30.0f}, {1.0f, 1.0f}, 0, {0, 30}},
        {{std::nanf(""), 1e30f}, {1.0f, 1.0f}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        u32 out[2] = {9, 9};
        MaskPane::maskTargetSize(c.size, c.scale, c.flags, out);
        EXPECT_EQ(out[0], c.expect[0]) << c.size[0];
        EXPECT_EQ(out[1], c.expect[1]) << c.size[1];
    }
}

TEST_F(LayoutDrawTest, MaskRectanglesCarryTheHeldTexture) {
    core.frame([&] {
        MaskRectRenderer r;
        r.wireframe = 0;
        r.textureId = 3;
        r.heldTextureId = 7;
        ks::gfx::PrimitiveDesc filled;
        ASSERT_TRUE(r.buildPrimitive(filled, nullptr));
        EXPECT_EQ(filled.textureCount, 2u);
        EXPECT_EQ(filled.textures[0], 3);
        EXPECT_EQ(filled.textures[1], 7);
        r.wireframe = 1;
        r.heldTextureId = 0xFFFFFFFFu;
        ks::gfx::PrimitiveDesc outline;
        ASSERT_TRUE(r.buildPrimitive(outline, nullptr));
        EXPECT_EQ(outline.textureCount, 0u) << "no held texture adds none";
    });
}

// The filter batch writes its tables into its filters when it draws: values by name, textures
// by sampler (above 15 ignored, id -1 left), each pass's target, viewport and frame size.
TEST_F(LayoutDrawTest, FilterBatchesSetTheirPassesFrameUniformsForTheTarget) {
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = "frame_probe";
    spec.programs.push_back({"frame_probe_vs", group("copy").programs[0].second});
    spec.programs.push_back({"frame_probe_fs", kivo::tools::compileShaderSource(
                                                   "#version 450\n"
                                                   "layout(std140, binding = 1) uniform cbProbe {\n"
                                                   "    vec2 rcpFrame;\n"
                                                   "    vec2 vGain;\n"
                                                   "};\n"
                                                   "layout(location = 0) out vec4 outColor;\n"
                                                   "void main() { outColor = vec4(rcpFrame * vGain, 0.0, 1.0); }\n",
                                                   2, "probe.frag")});
    const std::vector<Bytes> arc = kivo::test::StageArchives(spec);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), arc));
    ks::gfx::RenderTextureDesc d;
    d.width = 256;
    d.height = 128;
    d.name = "wide";
    d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    auto* wide = new (texturePool.get(), 16u) ks::gfx::RenderTexture(d, texturePool.get(), &texturesDb);
    wide->addReference();
    {
        ks::gfx::FilterDrawable probe("frame_probe", core->getPool());
        ASSERT_TRUE(probe.isReady());
        const i32 none = -1;
        core.frame([&] {
            LytFilterRenderer* f = LytFilterRenderer::create();
            ASSERT_NE(f, nullptr);
            EXPECT_STREQ(f->name, "Filter");
            LytFilterRenderer::UniformValue gain{&probe, "vGain", 1, {}};
            const f32 g[2] = {2.0f, 3.0f};
            std::memcpy(gain.value, g, sizeof g);
            EXPECT_TRUE(f->addUniform(gain));
            EXPECT_TRUE(f->addTexture({&probe, 16, &none}));
            EXPECT_TRUE(f->addTexture({&probe, 0, &none}));
            EXPECT_TRUE(f->addPass({&probe, wide, {0, 0, 256, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
            ks::gfx::submitDrawingBatch(f, {12, 128}, screenId);
        });
        const ks::gfx::FilterDrawable::ParameterSet& set = probe.getSecondParameters();
        ASSERT_EQ(set.count, 2u);
        for (u32 i = 0; i < set.count; ++i) {
            const ks::gfx::FilterDrawable::ParameterEntry& e = set.entries[i];
            f32 v[2];
            std::memcpy(v, e.value, sizeof v);
            if (std::strcmp(e.uniform->name, "rcpFrame") == 0) {
                EXPECT_EQ(v[0], 0.00390625f);
                EXPECT_EQ(v[1], 0.0078125f);
            } else {
                EXPECT_EQ(v[0], 2.0f);
                EXPECT_EQ(v[1], 3.0f);
            }
        }
        EXPECT_EQ(wide->viewport.w, 256);
        EXPECT_EQ(wide->viewport.h, 128);
    }
    wide->releaseReference();

    // A source rectangle covers the whole target.
    struct Case {
        f32 rect[4];
        u32 source[2];
        u32 target[2];
        i32 viewport[4];
    } cases[] = {
        {{40, 40, 80, 80}, {160, 160}, {80, 80}, {-40, -40, 160, 160}},
        {{4, 2, 8, 4}, {16, 16}, {80, 40}, {-40, -20, 160, 160}},
        {{0, 0, 1920, 1080}, {1920, 1080}, {960, 540}, {0, 0, 960, 540}},
    };
    for (const Case& c : cases) {
        i32 v[4];
        LytFilterRenderer::viewportForSource(c.rect, c.source, c.target, v);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], c.viewport[i]) << c.rect[0] << " " << i;
    }
}

// A geometry renderer files itself again in layer 2 only when its resubmit flag asks.
TEST_F(LayoutDrawTest, RenderersResubmitThemselvesToLayerTwoOnlyWhenFlagged) {
    core.frame([&] {
        LytSpriteRenderer* r = LytSpriteRenderer::create();
        ASSERT_NE(r, nullptr);
        ks::gfx::DrawContext c;
        c.screenId = screenId.value;
        c.subLayer = 5;
        const u32 before = screen->getLayer(2).count;
        r->submitSelf(c);
        EXPECT_EQ(screen->getLayer(2).count, before);
        r->flags |= ks::gfx::GeometryRenderer::FlagResubmit;
        r->submitSelf(c);
        ASSERT_EQ(screen->getLayer(2).count, before + 1);
        EXPECT_EQ(screen->getLayer(2).passes[before]->batch, r);
        EXPECT_EQ(screen->getLayer(2).passes[before]->subLayer, 5);
    });
}

} // namespace

namespace {

// A window over a top-red, bottom-blue picture of eight rows cut at a quarter: its two-row
// corners keep their rows at every window size, the edges between stretch the rows left.
TEST_F(LayoutDrawTest, WindowFramesKeepTheirCornerTexelsAtEverySize) {
    const std::vector<Bytes> windowArc = kivo::test::StageArchives(group(Sys::WindowShaderGroupName));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), windowArc));
    Instance* inst = make("teximage frame 4 8 1 0 0 1 0 0 1 1\n"
                          "texture 0 frame\n"
                          "root 1 r size 16 16\n"
                          "  window 2 w size 16 16 texture 0 0 slices 0.25 0.75 0.25 0.75\n");
    ASSERT_NE(inst->getRootPane(), nullptr);
    PaneBase* window = inst->getRootPane()->getChildPaneAll("w");
    ASSERT_NE(window, nullptr);
    // Row y of the picture: red falls from 255 and blue rises to it over the eight rows.
    auto row = [](u32 y) {
        const u8 r = static_cast<u8>(std::lround(255.0 * (1.0 - y / 7.0))), b = static_cast<u8>(255 - r);
        return std::array<u8, 4>{r, 0, b, 255};
    };
    for (const u32 height : {16u, 10u}) {
        SCOPED_TRACE(height);
        const f32 size[2] = {16.0f, static_cast<f32>(height)};
        window->setSize(size);
        const std::vector<u8> p = drawFrame(inst, 1.0f);
        struct Probe {
            u32 y, texel;
        } probes[] = {{0, 0}, {1, 1}, {height - 2, 6}, {height - 1, 7}};
        for (const Probe& c : probes)
            for (const u32 x : {0u, 8u, 15u}) {
                const std::array<u8, 4> want = row(c.texel);
                const u8 rgba[4] = {want[0], want[1], want[2], want[3]};
                EXPECT_TRUE(near(p, x, c.y, rgba, 2)) << x << "," << c.y << " is " << pixel(p, x, c.y);
            }
        // The edge middle shows the stretched middle rows: between the corners' colours.
        const u8* mid = p.data() + ((height / 2) * 16) * 4;
        EXPECT_LT(mid[0], row(1)[0]);
        EXPECT_GT(mid[0], row(6)[0]);
    }
}

} // namespace
