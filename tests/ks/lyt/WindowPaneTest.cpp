// Window records and window panes: the whole record read and written, the block copies and
// comparisons, the frame and layer units, the window shader's bindings and the frame drawn
// through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ContentShaderGroups.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/lyt/WindowPane.h"
#include "ks/lyt/WindowParam.h"
#include "ks/util/LittleEndian.h"
#include "shaders/ShaderTool.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::lyt;
using kivo::test::GfxCore;
using kivo::tools::Bytes;

kivo::tools::LayoutDesc parse(const std::string& text) {
    kivo::tools::LayoutDesc desc;
    std::string error;
    if (!kivo::tools::parseLayoutText(text, desc, error)) throw std::runtime_error(error);
    return desc;
}

class WindowParamTest : public ::testing::Test {
protected:
    RootParam* load(const Bytes& entry) {
        RootParam* root = RootParam::create(pool.get());
        ParamStreamContext c;
        c.base = c.cursor = entry.data() + kLayoutEntryHeaderSize;
        c.end = entry.data() + entry.size();
        c.root = root;
        root->load(c);
        EXPECT_EQ(c.failed, 0);
        EXPECT_EQ(c.cursor, c.end) << "the whole entry is read";
        roots.push_back(root);
        return root;
    }
    void TearDown() override {
        for (RootParam* r : roots)
            RootParam::destroy(r);
    }
    kivo::test::RegisteredPool pool{8u << 20, "lyt-window-param"};
    std::vector<RootParam*> roots;
};

// Every byte of the record comes in and goes out, the bytes no block copies and the reserved
// tail among them.
TEST_F(WindowParamTest, TheRecordIsReadAndSavedWhole) {
    Bytes entry = kivo::tools::buildLayoutEntry(parse("root 1 r\n"
                                                      "  window 2 w size 200 100 texture 0 3 slices 0.25 0.75 0.5 0.5 "
                                                      "layer 0 0 1 2 layer 3 1 4 1 tile 2 3\n"));
    // Offsets in the record (which starts right after the root's) that no block reads.
    const u64 record = kLayoutEntryHeaderSize + getRecordSize(0);
    const u32 loose[] = {576 + 650, 1280 + 536, 2912 + 540, 3456, 3519};
    for (u32 i = 0; i < std::size(loose); ++i)
        entry[record + loose[i]] = static_cast<u8>(0xA0 + i);
    RootParam* root = load(entry);
    auto* w = static_cast<WindowParam*>(root->getFirstChild());
    ASSERT_EQ(w->getType(), PaneType::Window);
    EXPECT_STREQ(w->getTypeName(), "window");
    for (u32 i = 0; i < std::size(loose); ++i)
        EXPECT_EQ(w->getBody()[loose[i] - kCommonRecordSize], 0xA0 + i) << loose[i];

    const SliceUnitBlock frame = readSliceUnitBlock(w->getFrameBlock());
    EXPECT_EQ(frame.texture.index, 3);
    EXPECT_FLOAT_EQ(frame.sliceUvRects[4][0], 0.25f);
    EXPECT_FLOAT_EQ(frame.sliceUvRects[8][2], 1.0f);
    const bool present[4] = {true, false, false, true};
    for (u32 l = 0; l < kWindowLayerCount; ++l)
        EXPECT_EQ(w->hasLayer(l), present[l]) << l;
    EXPECT_EQ(readTextureUnitBlock(w->getLayerBlock(WindowBlendLayer2)).texture.kind, 1);
    EXPECT_FLOAT_EQ(readTextureUnitBlock(w->getLayerBlock(WindowBaseLayer)).subRect[3], 3.0f);

    // Saved, the record is the bytes read (but the stream place, which a save writes).
    const u64 size = root->calcStreamSize();
    Bytes out(16 + size, 0);
    ASSERT_EQ(root->saveStream(out.data() + 16, size), size);
    ASSERT_EQ(out.size(), entry.size());
    EXPECT_TRUE(std::equal(entry.begin() + record + kCommonRecordSize, entry.begin() + record + 3520,
                           out.begin() + record + kCommonRecordSize));
    RootParam* again = load(out);
    EXPECT_FALSE(again->getFirstChild()->differs(*w));
}

TEST_F(WindowParamTest, DefaultsCopiesAndComparisonsCoverTheFrameAndTheLayers) {
    RootParam* root = RootParam::create(pool.get());
    roots.push_back(root);
    auto* a = static_cast<WindowParam*>(root->addChild(6));
    auto* b = static_cast<WindowParam*>(root->addChild(6));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->differsFromDefault());
    for (u32 l = 0; l < kWindowLayerCount; ++l)
        EXPECT_FALSE(a->hasLayer(l)) << "a new window has no layers";
    const TextureUnitBlock layer = readTextureUnitBlock(a->getLayerBlock(WindowMaskLayer));
    EXPECT_EQ(layer.layerCount, 1u);
    EXPECT_FLOAT_EQ(layer.colors[3][3], 1.0f);

    writeTextureUnitReference(a->getFrameBlock(), {0, 5});
    writeTextureUnitReference(a->getLayerBlock(WindowBlendLayer1), {2, 7});
    a->getFrameBlock()[650] = 9;  // not copied, not compared
    a->getLayerBlock(3)[540] = 9; // the same
    a->getBody()[3456 - 576] = 9; // the reserved tail
    EXPECT_TRUE(a->differsFromDefault());
    EXPECT_TRUE(b->differs(*a));
    b->copyFrom(*a, 0, ~0ull);
    EXPECT_NE(b->getData().serial, a->getData().serial) << "a copy keeps its serial";
    b->getData().serial = a->getData().serial;
    EXPECT_FALSE(b->differs(*a));
    EXPECT_EQ(b->getFrameBlock()[650], 0);
    EXPECT_EQ(b->getLayerBlock(3)[540], 0);
    EXPECT_EQ(b->getBody()[3456 - 576], 0);
    EXPECT_TRUE(b->hasLayer(WindowBlendLayer1));

    const struct {
        TextureRef ref;
        bool used;
    } cases[] = {{{0, 5}, true}, {{2, 7}, true}, {{0, 7}, false}, {{3, 5}, false}, {{0, -1}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(a->usesTexture(c.ref), c.used) << c.ref.kind << " " << c.ref.index;

    a->getLayerBlock(WindowMaskLayer)[76] = 1; // uv rectangle
    EXPECT_TRUE(b->differs(*a));
}

// A 16 x 16 target, 10 layout units a pixel.
class WindowPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        ASSERT_TRUE(sys.setup(4, 4096, pool.get()));
        ASSERT_TRUE(sys.factory.initialize(pool.get(), 4, 1));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), layoutArc));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), windowArc));
        ks::gfx::RenderTextureDesc d;
        d.width = d.height = 16;
        d.name = "window_target";
        d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
        target = new (targetPool.get(), 16u) ks::gfx::RenderTexture(d, targetPool.get(), core->getTextureDb());
        target->addReference();
        std::fill(target->clearColor, target->clearColor + 3, 0.0f);
        target->clearColor[3] = 1.0f;
        target->clearMask = 1;
        screen =
            ::new (core->getPool()->allocate(sizeof(ks::gfx::Screen), 16)) ks::gfx::Screen(core->getPool(), target, 0);
        screenId = core->getScreenManager()->addScreen(screen);
    }
    void TearDown() override {
        for (Instance* i : instances)
            delete i;
        if (screen != nullptr) core->getScreenManager()->removeScreen(screenId);
        if (target != nullptr) target->releaseReference();
    }
    static kivo::tools::ShaderArchiveSpec group(const char* name) {
        for (const auto& g : kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt"))
            if (g.groupName == name) return g;
        throw std::runtime_error(std::string("no group ") + name);
    }
    Instance* make(const std::string& text) {
        archives.push_back(std::make_unique<Bytes>(kivo::tools::buildLayoutArchive("test.lyt", parse(text))));
        InstanceDesc d;
        d.data = archives.back()->data();
        d.size = archives.back()->size();
        Instance* inst = Instance::create(d, -1);
        instances.push_back(inst);
        return inst;
    }
    static WindowPane* window(Instance* inst, const char* name) {
        return dynamic_cast<WindowPane*>(inst->getRootPane()->getChildPaneAll(name));
    }
    std::vector<u8> drawFrame(Instance* inst, u32* batches) {
        inst->update(1.0f);
        DrawContext ctx;
        ctx.screen = screenId.value;
        ctx.layer = 12;
        ctx.subLayer = 128;
        ctx.viewScale[0] = ctx.viewScale[1] = 0.1f;
        core.frame([&] {
            ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, screenId);
            inst->getRootPane()->draw(ctx);
        });
        *batches = ctx.batchCount;
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) dev.present();
        std::vector<u8> out(16 * 16 * 4);
        target->readBack(out.data(), out.size());
        return out;
    }
    static std::string pixel(const std::vector<u8>& p, u32 x, u32 y) {
        const u8* q = p.data() + (y * 16 + x) * 4;
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x%02x", q[0], q[1], q[2], q[3]);
        return s;
    }

    // The pools outlive the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool pool{32u << 20, "lyt-window"};
    kivo::test::RegisteredPool targetPool{4u << 20, "lyt-window-target"};
    GfxCore core;
    Sys sys;
    ResourceManager resources{pool.get()};
    std::vector<Bytes> layoutArc = kivo::test::StageArchives(group(Sys::ShaderGroupName));
    std::vector<Bytes> windowArc = kivo::test::StageArchives(group(Sys::WindowShaderGroupName));
    std::vector<std::unique_ptr<Bytes>> archives;
    std::vector<Instance*> instances;
    ks::gfx::RenderTexture* target = nullptr;
    ks::gfx::Screen* screen = nullptr;
    ks::gfx::ScreenId screenId;
};

constexpr const char* kTwoWindows = "teximage frame 8 8 1 0 0 1\n"
                                    "teximage pattern 2 2 0 0 1 1\n"
                                    "teximage cover 1 1 1 1 1 1\n"
                                    "texture 0 frame\n"
                                    "texture 0 pattern\n"
                                    "texture 0 cover\n"
                                    "root 1 r size 160 160\n"
                                    "  window 2 bare size 80 160 texture 0 0 slices 0.25 0.75 0.25 0.75\n"
                                    "  window 3 filled pos 80 0 size 80 160 texture 0 0 slices 0.25 0.75 0.25 0.75 "
                                    "layer 0 0 1 0 layer 1 0 2 0 layer 2 0 2 4 tile 2 2\n"
                                    "    image 4 inside size 10 10\n";

TEST_F(WindowPaneTest, PanesBuildTheirUnitsAndGiveThemBack) {
    Instance* inst = make(kTwoWindows);
    ASSERT_NE(inst->getRootPane(), nullptr);
    WindowPane* bare = window(inst, "bare");
    WindowPane* filled = window(inst, "filled");
    ASSERT_NE(bare, nullptr) << "window records build window panes";
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(bare->getType(), 6u);
    EXPECT_STREQ(bare->getTypeName(), "window");
    EXPECT_EQ(filled->getChildCount(), 1u) << "children are built as a button builds them";
    ASSERT_NE(bare->getFrameUnit(), nullptr);
    EXPECT_STREQ(bare->getImageName(), "frame");
    for (u32 l = 0; l < kWindowLayerCount; ++l) {
        EXPECT_EQ(bare->getLayerUnit(l), nullptr) << l;
        EXPECT_EQ(filled->getLayerUnit(l) != nullptr, l != WindowBlendLayer2) << l;
    }
    EXPECT_FLOAT_EQ(filled->getDesignSize()[0], 80.0f);
    UnitPools* pools = getUnitPools();
    EXPECT_EQ(pools->freeTextureUnits(), 0u) << "the three layers' and the image's";

    // An 8 x 8 frame texture cut at a quarter and three quarters.
    const struct {
        u32 slice;
        f32 w, h;
    } sizes[] = {{0, 2, 2}, {4, 4, 4}, {5, 2, 4}, {8, 2, 2}, {9, 0, 0}};
    for (const auto& s : sizes) {
        f32 wh[2];
        bare->getSliceSize(s.slice, wh);
        EXPECT_FLOAT_EQ(wh[0], s.w) << s.slice;
        EXPECT_FLOAT_EQ(wh[1], s.h) << s.slice;
    }

    const i32 frameId = resolveTextureRef(inst->getResource()->getRootParam(), {0, 0});
    ASSERT_NE(frameId, -1);
    const i32 uses = core->getTextureDb()->getInstance(static_cast<u32>(frameId))->refCount;
    filled->finalize();
    EXPECT_EQ(filled->getFrameUnit(), nullptr);
    EXPECT_EQ(filled->getLayerUnit(WindowBaseLayer), nullptr);
    EXPECT_EQ(pools->freeTextureUnits(), 4u) << "the layer units are back in the pool";
    EXPECT_EQ(core->getTextureDb()->getInstance(static_cast<u32>(frameId))->refCount, uses)
        << "the frame held no reference of its own";
    f32 none[2];
    filled->getSliceSize(0, none);
    EXPECT_EQ(none[0], 0.0f) << "no frame, no slices";
}

TEST_F(WindowPaneTest, TheShaderGetsTheLayersOrTheBuiltInTextures) {
    Instance* inst = make(kTwoWindows);
    ASSERT_NE(inst->getRootPane(), nullptr);
    inst->update(1.0f);
    WindowPane* bare = window(inst, "bare");
    WindowPane* filled = window(inst, "filled");
    using ks::gfx::BuiltinTextureManager;
    const i32 white = ks::gfx::getBuiltinTextureId(BuiltinTextureManager::White);
    const i32 clear = ks::gfx::getBuiltinTextureId(BuiltinTextureManager::TransparencyWhite);
    ASSERT_NE(white, -1);
    ASSERT_NE(clear, -1);
    EXPECT_NE(white, clear);
    EXPECT_EQ(ks::gfx::getBuiltinTextureId(BuiltinTextureManager::Count), -1);

    WindowPane::LayerBinding b[kWindowLayerCount];
    bare->chooseLayerTextures(b);
    EXPECT_EQ(b[WindowBaseLayer].textureId, white);
    EXPECT_EQ(b[WindowMaskLayer].textureId, clear) << "no mask and no second frame texture";
    EXPECT_EQ(b[WindowBlendLayer1].textureId, white);
    EXPECT_EQ(b[WindowBlendLayer2].textureId, white);
    f32 v[WindowPane::UniformFloats];
    bare->fillWindowUniform(v);
    const f32 bareWanted[16] = {80, 160, 0, 0, 1, 1, 1, 4, 0, 0, 1, 1, 1, 4, 1, 4};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(v[i], bareWanted[i]) << "vFnd " << i;

    RootParam* root = inst->getResource()->getRootParam();
    filled->chooseLayerTextures(b);
    EXPECT_EQ(b[WindowBaseLayer].textureId, resolveTextureRef(root, {0, 1}));
    EXPECT_EQ(b[WindowMaskLayer].textureId, resolveTextureRef(root, {0, 2}));
    EXPECT_EQ(b[WindowBlendLayer2].textureId, white);
    EXPECT_EQ(b[WindowBaseLayer].samplerWords[0], 0x0101u) << "linear filters";
    EXPECT_EQ(b[WindowBaseLayer].samplerWords[1], 0x0101u) << "repeated";
    filled->fillWindowUniform(v);
    EXPECT_FLOAT_EQ(v[4], 2.0f) << "the base pattern's sub-rectangle";
    EXPECT_FLOAT_EQ(v[7], 0.0f) << "the base layer's mode";
    EXPECT_FLOAT_EQ(v[13], 4.0f);
    EXPECT_FLOAT_EQ(v[15], 4.0f);

    // A frame cut out of the texture's middle: the frame rectangle's origin and extent.
    WindowParam* p = bare->getWindowParam();
    u8* frame = p->getFrameBlock();
    ks::util::storeLEF32(frame + 76, 0.25f);           // slice 0 left
    ks::util::storeLEF32(frame + 76 + 4, 0.5f);        // slice 0 top
    ks::util::storeLEF32(frame + 76 + 128 + 8, 0.75f); // slice 8 right
    bare->getFrameUnit()->setup(frame, p, root);
    bare->fillWindowUniform(v);
    EXPECT_FLOAT_EQ(v[8], -0.25f);
    EXPECT_FLOAT_EQ(v[9], -0.5f);
    EXPECT_FLOAT_EQ(v[10], 2.0f);
    EXPECT_FLOAT_EQ(v[11], 2.0f);
}

TEST_F(WindowPaneTest, CopyingAWindowKeepsTheUnits) {
    Instance* from = make(kTwoWindows);
    Instance* to = make(kTwoWindows);
    WindowPane* src = window(from, "filled");
    WindowPane* dst = window(to, "bare");
    SliceUnit* frame = dst->getFrameUnit();
    writeTextureUnitReference(src->getWindowParam()->getLayerBlock(WindowBlendLayer2), {0, 1});
    src->getWindowParam()->getData().size[0] = 50.0f;
    dst->copyFrom(*src, 0);
    EXPECT_EQ(dst->getFrameUnit(), frame);
    EXPECT_EQ(dst->getLayerUnit(WindowBaseLayer), nullptr) << "units are not rebuilt";
    EXPECT_TRUE(dst->getWindowParam()->hasLayer(WindowBlendLayer2));
    EXPECT_FLOAT_EQ(dst->getDesignSize()[0], 50.0f);
    EXPECT_TRUE(textureUnitBlocksEqual(dst->getWindowParam()->getLayerBlock(WindowBaseLayer),
                                       src->getWindowParam()->getLayerBlock(WindowBaseLayer)));
}

TEST_F(WindowPaneTest, FramesTakeAnImageByName) {
    Instance* inst = make("teximage bt_parts02 4 4 1 0 0 1\n"
                          "teximage bt_parts06 4 4 0 1 0 1\n"
                          "texture 0 bt_parts02\n"
                          "texture 0 bt_parts06\n"
                          "root 1 r size 160 160\n"
                          "  window 2 w size 80 80 texture 0 0\n"
                          "  window 3 none size 80 80\n");
    WindowPane* w = window(inst, "w");
    ASSERT_NE(w, nullptr);
    RootParam* root = inst->getResource()->getRootParam();
    EXPECT_STREQ(w->getImageName(), "bt_parts02");
    EXPECT_TRUE(w->replaceImage("bt_parts06"));
    EXPECT_STREQ(w->getImageName(), "bt_parts06");
    EXPECT_EQ(w->getFrameUnit()->getSprite()->textureId, resolveTextureRef(root, {0, 1}));
    EXPECT_FALSE(w->replaceImage("bt_parts05")) << "not in the layout's list";
    EXPECT_STREQ(w->getImageName(), "bt_parts06");
    const i32 red = resolveTextureRef(root, {0, 0});
    w->setImage("elsewhere", red);
    EXPECT_STREQ(w->getImageName(), "elsewhere");
    EXPECT_EQ(w->getFrameUnit()->getSprite()->textureId, red);
    EXPECT_STREQ(window(inst, "none")->getImageName(), "") << "a frame without a texture has no image";
}

// The bare window shows its frame texture alone; the filled one lets its pattern through its
// mask over the whole frame. Window frames count no batches but the profiler's.
TEST_F(WindowPaneTest, FramesDrawThroughTheWindowShader) {
    Instance* inst = make(kTwoWindows);
    ASSERT_NE(inst->getRootPane(), nullptr);
    sys.profiler.nextFrame();
    u32 batches = 0;
    const std::vector<u8> p = drawFrame(inst, &batches);
    EXPECT_EQ(sys.profiler.current.windowsUpdated, 2u);
    EXPECT_EQ(sys.profiler.current.windowsDrawn, 2u);
    EXPECT_EQ(batches, 0u) << "the image without a texture draws nothing; the windows are not counted";
    EXPECT_EQ(pixel(p, 2, 8), "ff0000ff") << "the frame as it is";
    EXPECT_EQ(pixel(p, 12, 8), "0000ffff") << "the pattern through the mask";

    // Without the window program there is nothing to draw with.
    sys.releaseShaders();
    const std::vector<u8> none = drawFrame(inst, &batches);
    EXPECT_EQ(pixel(none, 2, 8), "000000ff");
}

} // namespace
