// The back-end's textures: descriptions made into images, render targets and depth kinds,
// initial content copied in on the frame's draw, reuse by content hash, pixel uploads and
// read-backs, the common render targets, scaled and chained copies, BTX textures (colours
// sampled as stored on a linear display) and the screen size's render-target set.
#include <array>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ks/gfx/Camera.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/TextureDb.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/HashedNames.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/io/FileManager.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "writers/BtxWriter.h"
#include "support/RenderDevice.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

// 16 x 16 RGBA8: the left half `left`, the right half `right`.
std::vector<u8> Halves(const u8 left[4], const u8 right[4], u32 size = 16) {
    std::vector<u8> p(size * size * 4);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
            std::memcpy(&p[(y * size + x) * 4], x < size / 2 ? left : right, 4);
    return p;
}

// Files from memory, for the texture loader.
class MemoryFiles : public Ov::IO::FileManager {
public:
    MemoryFiles() { s_instance = this; }
    class MemoryFile : public Ov::IO::File {
    public:
        MemoryFile(const Ov::String& p, const std::vector<u8>* b) : File(p), bytes(b) {}
        u64 getSize() override { return bytes != nullptr ? bytes->size() : 0; }
        bool read(void* out, u64 size) override {
            if (bytes == nullptr || size > bytes->size()) return false;
            if (size != 0) std::memcpy(out, bytes->data(), size);
            return true;
        }
        void write(const void*, u64) override {}
        void close() override {}
        bool querySize(u64* size) override {
            *size = getSize();
            return bytes != nullptr;
        }
        const std::vector<u8>* bytes;
    };
    bool exists(const Ov::String& path) override { return files.count(path.c_str()) != 0; }
    bool directoryExists(const Ov::String&) override { return false; }
    void createDirectory(const Ov::String&) override {}
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32) override {
        auto it = files.find(path.c_str());
        return std::make_shared<MemoryFile>(path, it != files.end() ? &it->second : nullptr);
    }
    std::map<std::string, std::vector<u8>> files;
};

class KestoResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), shaderArcs));
        g = std::make_unique<KestoGraphicsManager>(16, 16, 16, 16, core.pool.get());
        g->Initialize();
    }
    void TearDown() override { g.reset(); }

    // One frame of what was recorded (and of what `record` records).
    template <class F> void Frame(F&& record) {
        core.frame([&] {
            record();
            g->CloseRecordingList();
            g->HandOverMakerLists();
            g->MakeRenderList();
        });
        Present();
    }
    void Frame() {
        Frame([] {});
    }
    static void Present() {
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
    }
    std::vector<u8> Read(Texture* t, u32 w = 16, u32 h = 16) {
        std::vector<u8> out(w * h * 4, 0xEE);
        EXPECT_TRUE(g->ReadTexturePixels(t, out.data(), out.size()));
        return out;
    }
    static TextureDescription Desc(const char* name, u8 renderTarget, u32 size = 16) {
        TextureDescription d;
        d.name = name;
        d.width = d.height = size;
        d.renderTarget = renderTarget;
        return d;
    }
    static const ks::gfx::Surface* Surface(const Texture* t) {
        return static_cast<ks::gfx::Texture*>(t->GetEngineTexture());
    }
    std::vector<const FilterBatchMaker*> Filters() const {
        std::vector<const FilterBatchMaker*> out;
        for (KiDrawingBatchMaker* m : g->GetRecordingList())
            if (auto* f = dynamic_cast<FilterBatchMaker*>(m)) out.push_back(f);
        return out;
    }

    GfxCore core{GfxCore::smallParam()};
    std::vector<kivo::tools::Bytes> shaderArcs = kivo::test::ContentShaderArchives({"kesto", "copy"});
    std::unique_ptr<KestoGraphicsManager> g;
    const u8 red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
};

TEST_F(KestoResourcesTest, DescriptionsMakeDepthKindsImagesAndRenderTargetsUnderTheirEngineNames) {
    struct Case {
        const char* name;
        i32 kind;
        u8 renderTarget;
        u32 size;
        const char* engineName;
        bool valid;
        bool renderTexture;
    } cases[] = {
        {"shadow", 3, 1, 16, "kivos_depth(shadow)", false, false},
        {"menu/bg\\picture", 1, 0, 16, "kivos_img(picture)", true, false},
        {"rom:/ui/thumbnailRtt", 1, 1, 32, "kivos_RTT(thumbnailRtt)", true, true},
        {"empty", 1, 1, 0, "kivos_RTT(empty)", false, false},
    };
    for (const Case& c : cases) {
        TextureDescription d = Desc(c.name, c.renderTarget, c.size);
        d.kind = c.kind;
        std::shared_ptr<Texture> t = g->CreateRenderTexture(d);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->name, c.engineName);
        EXPECT_EQ(t->IsValid(), c.valid) << c.name;
        EXPECT_EQ(t->GetEngineTexture() != nullptr, c.valid) << c.name;
        auto* engine = static_cast<ks::gfx::Texture*>(t->GetEngineTexture());
        EXPECT_EQ(dynamic_cast<ks::gfx::RenderTexture*>(engine) != nullptr, c.renderTexture) << c.name;
        if (c.valid) {
            const ks::gfx::TextureDb::InstanceInfo* info =
                core->getTextureDb()->getInstance(static_cast<u32>(t->GetInstanceId()));
            ASSERT_NE(info, nullptr);
            EXPECT_STREQ(info->name, c.engineName);
            EXPECT_EQ(engine->getWidth(), c.size);
        }
    }
    // Nothing of this enters the live list: only the getters list what they hand out.
    EXPECT_EQ(g->GetLiveTextureCount(), 0u);
}

TEST_F(KestoResourcesTest, ImagePixelsAreWrittenAndReadBackAndBadImagesWriteNothing) {
    TextureDescription d = Desc("picture", 0);
    d.initialPixels = Halves(red, blue);
    std::shared_ptr<Texture> t = g->CreateRenderTexture(d);
    ASSERT_TRUE(t->IsValid());
    std::vector<u8> p = Read(t.get());
    EXPECT_EQ(std::memcmp(&p[(3 * 16 + 2) * 4], red, 4), 0);
    EXPECT_EQ(std::memcmp(&p[(12 * 16 + 13) * 4], blue, 4), 0);

    // A smaller image from an external buffer writes its corner only.
    const std::vector<u8> green(4 * 4 * 4, 0x80);
    ImageRecord corner;
    corner.width = corner.height = 4;
    corner.external = green.data();
    corner.externalSize = green.size();
    g->WriteTexturePixels(t, corner);
    p = Read(t.get());
    EXPECT_EQ(p[(1 * 16 + 1) * 4 + 1], 0x80);
    EXPECT_EQ(std::memcmp(&p[(5 * 16 + 5) * 4], red, 4), 0);

    // Too few bytes, a larger image or a render target: nothing changes.
    ImageRecord shortRecord = corner;
    shortRecord.externalSize = green.size() - 1;
    ImageRecord large;
    large.width = large.height = 32;
    large.bytes.assign(32 * 32 * 4, 0x11);
    for (const ImageRecord* r : {&shortRecord, &large}) {
        g->WriteTexturePixels(t, *r);
        EXPECT_EQ(Read(t.get()), p);
    }
    std::shared_ptr<Texture> target = g->CreateRenderTexture(Desc("target", 1));
    ImageRecord whole;
    whole.width = whole.height = 16;
    whole.bytes = Halves(blue, blue);
    g->WriteTexturePixels(target, whole);
    g->WriteTexturePixels(nullptr, whole);

    // Read-back needs an engine texture and room for all of it.
    std::vector<u8> small(16 * 16 * 4 - 1, 0x33);
    EXPECT_FALSE(g->ReadTexturePixels(t.get(), small.data(), small.size()));
    EXPECT_EQ(small[0], 0x33);
    TextureDescription depth = Desc("depth", 1);
    depth.kind = 3;
    EXPECT_FALSE(g->ReadTexturePixels(g->CreateRenderTexture(depth).get(), small.data(), small.size() + 1));
    EXPECT_FALSE(g->ReadTexturePixels(nullptr, small.data(), small.size()));

    // With the staging pool used up nothing can be copied: the read fails and `out` keeps its bytes.
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    std::vector<u32> taken;
    for (u32 block = 1u << 26; block >= 256; block >>= 1)
        for (u32 a; (a = dev.allocatePoolMemory(ks::gfx::RenderDev::PoolLargeBuffer, block, 256)) != 0;)
            taken.push_back(a);
    std::vector<u8> back(16 * 16 * 4, 0x5A);
    EXPECT_FALSE(g->ReadTexturePixels(t.get(), back.data(), back.size()));
    EXPECT_EQ(back[0], 0x5A);
    for (u32 a : taken)
        dev.freePoolMemory(ks::gfx::RenderDev::PoolLargeBuffer, a);
    EXPECT_TRUE(g->ReadTexturePixels(t.get(), back.data(), back.size()));
}

TEST_F(KestoResourcesTest, ARenderTargetsInitialContentIsCopiedInOnTheFramesDrawThroughOneSharedImage) {
    const std::vector<u8> pixels = Halves(red, blue);
    const int source = 0;
    TextureDescription d = Desc("withContent", 1);
    d.pixels = pixels.data();
    d.rawPixelCount = 256;
    d.sourceIdentity = &source;
    std::shared_ptr<Texture> first = g->CreateRenderTexture(d);
    std::shared_ptr<Texture> second = g->CreateRenderTexture(d);
    ASSERT_TRUE(first->IsValid());
    ASSERT_TRUE(second->IsValid());
    // Both copies read the one image kept in the live list.
    EXPECT_EQ(g->GetLiveTextureCount(), 1u);
    ASSERT_EQ(Filters().size(), 2u);
    EXPECT_EQ(Filters()[0]->input0, Filters()[1]->input0);
    EXPECT_EQ(Filters()[0]->output0, Surface(first.get()));
    Frame();
    for (Texture* t : {first.get(), second.get()}) {
        const std::vector<u8> p = Read(t);
        EXPECT_EQ(std::memcmp(&p[(2 * 16 + 1) * 4], red, 4), 0);
        EXPECT_EQ(std::memcmp(&p[(14 * 16 + 14) * 4], blue, 4), 0);
    }
    // The image goes once it has been idle for the age limit.
    for (u32 i = 0; i <= KestoGraphicsManager::IdleAgeLimit; ++i)
        g->CollectIdleResources();
    EXPECT_EQ(g->GetLiveTextureCount(), 0u);
}

TEST_F(KestoResourcesTest, GetRenderTextureHandsOutALiveTextureOfTheSameHashAndUseByteAgain) {
    TextureDescription d = Desc("hashed", 1);
    d.contentHash = 0x1234;
    std::shared_ptr<Texture> a = g->GetRenderTexture(d);
    EXPECT_EQ(g->GetRenderTexture(d), a);
    TextureDescription image = d;
    image.renderTarget = 0;
    EXPECT_NE(g->GetRenderTexture(image), a);
    TextureDescription unhashed = Desc("unhashed", 1);
    EXPECT_NE(g->GetRenderTexture(unhashed), g->GetRenderTexture(unhashed));
    EXPECT_EQ(g->GetLiveTextureCount(), 4u);
}

TEST_F(KestoResourcesTest, CommonRenderTargetsFillTheReservedEntriesWithoutDepthStencil) {
    g->ReserveCommonRenderTargets(2);
    g->CreateCommonRenderTarget(64, 32, 7);
    g->CreateCommonRenderTarget(16, 16, 9);
    g->CreateCommonRenderTarget(8, 8, 1); // no entry left
    ASSERT_EQ(g->GetCommonRenderTarget(2), nullptr);
    const CommonRenderTarget* e = g->GetCommonRenderTarget(0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->texture, nullptr);
    EXPECT_EQ(e->width, 64u);
    EXPECT_EQ(e->height, 32u);
    EXPECT_EQ(e->tag, 7);
    EXPECT_EQ(e->texture->getWidth(), 64u);
    EXPECT_EQ(e->texture->getDepthStencil(), nullptr);
    const ks::gfx::TextureDb::InstanceInfo* info = core->getTextureDb()->getInstance(e->instanceId);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "CommonRTT");
    EXPECT_EQ(g->GetCommonRenderTarget(1)->tag, 9);
    // Reserving again frees them, the database entries with them.
    const u32 id = e->instanceId;
    g->ReserveCommonRenderTargets(1);
    EXPECT_EQ(core->getTextureDb()->getInstance(id), nullptr);
    EXPECT_EQ(g->GetCommonRenderTarget(0), nullptr);
    // A count of 0 releases what the table holds and leaves no table.
    g->CreateCommonRenderTarget(32, 32, 3);
    ASSERT_NE(g->GetCommonRenderTarget(0), nullptr);
    const u32 held = g->GetCommonRenderTarget(0)->instanceId;
    g->ReserveCommonRenderTargets(0);
    EXPECT_EQ(core->getTextureDb()->getInstance(held), nullptr);
    EXPECT_EQ(g->GetCommonRenderTargetCount(), 0u);
    EXPECT_EQ(g->GetCommonRenderTarget(0), nullptr);
    g->CreateCommonRenderTarget(32, 32, 4);
    EXPECT_EQ(g->GetCommonRenderTarget(0), nullptr) << "no entry to fill";
}

TEST(KestoMainTargets, TheMainRenderTextureIsTheLargest16By9RectangleInsideTheSetsSize) {
    struct Case {
        int w, h, outW, outH;
    } cases[] = {
        {1920, 1080, 1920, 1080}, {1280, 720, 1280, 720}, {1000, 1000, 1000, 562},
        {2000, 800, 1422, 800},   {1366, 768, 1366, 768}, {1920, 1200, 1920, 1080},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        MainRenderTextureSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

// The start-up set-up makes both sets whatever the screen size, selects one by the size, makes
// the copy filters the content allows, empties the texture slots and binds the selected set:
// its main render texture is what every frame starts on, the frame-buffer target stands for it
// (also when sampled) until a frame draws into one of the set's screen buffers.
TEST_F(KestoResourcesTest, StartUpMakesBothSetsAndBindingMakesTheMainRenderTextureTheFramesStart) {
    g->SetScreenSize(1280, 720);
    g->SetTextureSlot(3, g->GetDefaultTexture().get());
    g->LoadShaderArchive();
    EXPECT_EQ(g->GetRenderTargetSetIndex(), 1u);
    for (u32 set = 0; set < 2; ++set) {
        EXPECT_NE(g->GetMainTargetSet(set)->mainInstance, ks::gfx::kInvalidTextureId) << set;
        EXPECT_TRUE(g->GetRenderTarget(set, 0)->IsValid()) << set;
    }
    EXPECT_EQ(g->GetMainTargetSet(1)->mainTexture->getWidth(), 1280u);
    EXPECT_EQ(g->GetMainTargetSet(0)->mainTexture->getWidth(), 1920u);
    for (i32 i = 0; i < TextureSlotCount; ++i)
        EXPECT_EQ(g->GetRenderState().textureSlots[i], nullptr) << i;
    ASSERT_NE(g->GetFilterDrawable(FilterPresent), nullptr) << "the content has a \"copy\" group";
    EXPECT_EQ(g->GetFilterDrawable(FilterBox), nullptr) << "nor a \"box_filter\" one";
    Texture* main = g->GetFrameStartTarget();
    ASSERT_EQ(main, g->GetMainTargetSet(1)->target.get()) << "bound by the set-up";
    ASSERT_TRUE(g->BindMainTargetSet()) << "binding again keeps it";
    EXPECT_EQ(g->GetFrameStartTarget(), main);
    EXPECT_EQ(g->SampledTexture(g->GetFrameBufferTarget()), main) << "the frame buffer is read through it";
    EXPECT_EQ(g->SampledTexture(g->GetRenderTarget(1, 0).get()), g->GetRenderTarget(1, 0).get());
    EXPECT_EQ(g->GetRenderState().renderTarget, main);
    // The frame draws into table entry 0, a screen buffer: the list's end copies nothing and
    // keeps it as the target, so what later lists and the layouts draw lands over the frame;
    // the frame buffer then stands for it.
    Texture* screenBuffer = g->GetRenderTarget(1, 0).get();
    g->ChangeRenderTarget(screenBuffer);
    const std::size_t before = g->GetRecordingCount();
    g->FinishCommandList();
    EXPECT_EQ(g->GetRecordingCount(), before) << "no copy";
    EXPECT_EQ(g->GetRenderState().renderTarget, screenBuffer);
    EXPECT_EQ(g->SampledTexture(g->GetFrameBufferTarget()), screenBuffer);
    // A later list of the frame that ends on another target goes back to the screen buffer.
    g->ChangeRenderTarget(g->GetRenderTarget(1, 3).get());
    g->FinishCommandList();
    EXPECT_EQ(g->GetRenderState().renderTarget, screenBuffer);
    g->CloseRecordingList();
    g->HandOverMakerLists();
    // The next frame starts without one: the frame buffer is the main texture's again.
    g->PresentFrame();
    EXPECT_EQ(g->SampledTexture(g->GetFrameBufferTarget()), main);
    // The frame picture stands for the main texture: a change to it queues nothing more.
    g->ChangeRenderTarget(g->GetFrameBufferTarget());
    g->ClearSurface(1);
    EXPECT_EQ(g->GetRecordingCount(), 2u) << "the change and a clear of the main texture";
    g->FinishCommandList();
    EXPECT_EQ(g->GetRecordingCount(), 2u) << "the frame picture is not copied onto itself";
    Frame();
}

// The set-up makes the fifteen named shaders keyed by their names' hashes, each with its
// location cache read from its group's value table (a shader without a group keeps it as
// made), copies screen 0's binding with its first target's clear colour zeroed, and makes all
// fourteen filter drawables: those whose group the database has are in their slots, with the
// distortion filters' adjusted render state.
TEST_F(KestoResourcesTest, TheSetUpMakesTheNamedShadersWithTheirLocationsAndEveryFilterDrawable) {
    const std::vector<kivo::tools::Bytes> depthArcs = kivo::test::ContentShaderArchives({"copy_depth"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), depthArcs));
    ks::gfx::Screen* screen = core->getScreenManager()->getScreen(ks::gfx::makeScreenId(0));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->currentGroup.colors[0], nullptr) << "screen 0 starts on the frame buffer";
    for (f32& c : screen->currentGroup.colors[0]->clearColor)
        c = 0.5f;
    const ks::gfx::RenderTargetGroup before = screen->currentGroup;
    g->LoadShaderArchive();

    EXPECT_EQ(g->GetNamedShaderCount(), 15u);
    const char* const names[] = {
        "retro",        "retro_simple",   "default",      "unit", "unit_aura", "bg",
        "bg_2",         "bg_obj",         "unit_outline", "copy", "ripple",    "unit_outline_2d",
        "dunmar_kivos", "tarot_card_eff", "effect"};
    for (u32 i = 0; i < NamedShaderCount; ++i) {
        ShaderKesto* shader = g->FindShader(names[i]);
        ASSERT_NE(shader, nullptr) << names[i];
        EXPECT_EQ(shader, g->GetShader(static_cast<NamedShader>(i))) << names[i];
        EXPECT_EQ(shader->nameHash, InitHashedName(names[i]).hash) << names[i];
    }
    EXPECT_EQ(g->FindShader("kesto"), nullptr);
    std::shared_ptr<Shader> dunmar = g->GetDunmarShader();
    ASSERT_NE(dunmar, nullptr);
    EXPECT_EQ(dunmar.get(), static_cast<Shader*>(g->FindShader("dunmar_kivos")));
    EXPECT_GE(dunmar.use_count(), 2) << "shared with the table";

    // "retro" draws with the "kesto" group: every pair is read, -1 for a name it lacks.
    // The first stage's names are read from the vertex group's table, the second's from the
    // fragment group's.
    ks::gfx::ShaderGroup* kesto[2] = {ks::gfx::findShaderGroup(core->getShaderDb(), 8, "kesto", 0),
                                      ks::gfx::findShaderGroup(core->getShaderDb(), 8, "kesto", 2)};
    ASSERT_NE(kesto[0], nullptr);
    ASSERT_NE(kesto[1], nullptr);
    const ShaderKesto* retro = g->FindShader("retro");
    u32 found = 0;
    for (u32 i = 0; i < ShaderKesto::LocationCount; ++i) {
        const char* name = ShaderKesto::CommonNames[i < ShaderKesto::CommonCount
                                                        ? i
                                                        : i - ShaderKesto::CommonCount + ShaderKesto::SecondStageFirst];
        const u32 index =
            kesto[i < ShaderKesto::CommonCount ? 0 : 1]->findSymbolIndex(ks::gfx::ShaderGroup::ValueTable, name);
        EXPECT_EQ(retro->locations[i].valid, 1) << i << " " << name;
        EXPECT_EQ(retro->locations[i].location, index == 0xFFFFFFFFu ? -1 : static_cast<i32>(index)) << name;
        found += index != 0xFFFFFFFFu ? 1 : 0;
    }
    EXPECT_GT(found, 0u);
    EXPECT_LT(found, ShaderKesto::LocationCount) << "the programs lack some common names";
    for (const ShaderLocation& l : g->FindShader("unit")->locations) {
        EXPECT_EQ(l.location, 0) << "no group: as made";
        EXPECT_EQ(l.valid, 0);
    }

    const ks::gfx::RenderTargetGroup& binding = g->GetMainScreenBinding();
    EXPECT_EQ(binding.count, before.count);
    EXPECT_EQ(binding.colors[0], before.colors[0]);
    for (f32 c : binding.colors[0]->clearColor)
        EXPECT_EQ(c, 0.0f);

    struct Slot {
        FilterSlot slot;
        bool ready;
    } slots[] = {
        {FilterFrameStart, true},      {FilterPresent, true},       {FilterTextureCopy, true},
        {FilterBlurHorizontal, false}, {FilterBlurVertical, false}, {FilterDepthOfField, false},
        {FilterMovie, false},          {FilterRipple0, false},      {FilterRipple1, false},
        {FilterRippleNoAlpha, false},  {FilterBlurBack, false},     {FilterBox, false},
        {FilterDistortionStart, true}, {FilterDistortionEnd, true},
    };
    std::set<const ks::gfx::FilterDrawable*> distinct;
    for (const Slot& s : slots) {
        const ks::gfx::FilterDrawable* f = g->GetFilterDrawable(s.slot);
        EXPECT_EQ(f != nullptr, s.ready) << FilterGroupName(s.slot);
        if (f == nullptr) continue;
        EXPECT_STREQ(f->getName(), FilterGroupName(s.slot));
        distinct.insert(f);
    }
    EXPECT_EQ(distinct.size(), 5u) << "one drawable per slot";
    const ks::gfx::FilterDrawable* start = g->GetFilterDrawable(FilterDistortionStart);
    const u8 startState[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(start->colorMasks, startState, sizeof startState), 0);
    EXPECT_EQ((std::array<u8, 3>{start->depthTest, start->depthWrite, start->depthFunction}), (std::array<u8, 3>{1, 1, 1}));
    EXPECT_EQ(start->blendMode, 1);
    const ks::gfx::FilterDrawable* end = g->GetFilterDrawable(FilterDistortionEnd);
    EXPECT_EQ(end->blendMode, 16);
    EXPECT_EQ((std::array<u8, 3>{end->depthTest, end->depthWrite, end->depthFunction}), (std::array<u8, 3>{0, 0, 5}));
    const ks::gfx::FilterDrawable* copy = g->GetFilterDrawable(FilterTextureCopy);
    EXPECT_EQ(copy->blendMode, 1) << "the other copies keep their defaults";
    EXPECT_EQ(copy->colorMasks[0], 0xFF);

    // Set up again, every entry and drawable is replaced.
    g->LoadShaderArchive();
    EXPECT_EQ(g->GetNamedShaderCount(), 15u);
    EXPECT_NE(g->FindShader("retro"), nullptr);
    EXPECT_EQ(dunmar.use_count(), 1) << "the old entry is ours alone now";
    EXPECT_NE(g->GetDunmarShader(), dunmar);
}

// A stage whose program the group lacks has no table: its locations stay as made, and the
// other stage's are still read.
TEST_F(KestoResourcesTest, AShaderWithoutItsFirstStageKeepsThoseLocationsAsMade) {
    ShaderKesto shader("half", 0, "kesto", "missing_vs", "kesto_retro_fs");
    EXPECT_TRUE(shader.fillLocations());
    for (u32 i = 0; i < ShaderKesto::CommonCount; ++i) {
        EXPECT_EQ(shader.locations[i].location, 0) << i;
        EXPECT_EQ(shader.locations[i].valid, 0) << i;
    }
    for (u32 i = ShaderKesto::CommonCount; i < ShaderKesto::LocationCount; ++i)
        EXPECT_EQ(shader.locations[i].valid, 1) << i;
    EXPECT_FALSE(shader.resolve()) << "no vertex program to draw with";
    ShaderKesto absent("absent", 0, "no_such_group", "a_vs", "a_fs");
    EXPECT_FALSE(absent.fillLocations());
}

TEST_F(KestoResourcesTest, AMainTargetSetHoldsItsTableAndMainTextureAndScreen0DrawsIntoAMainTarget) {
    EXPECT_EQ(g->GetRenderTarget(0, 0), nullptr) << "before the set is made";
    g->CreateMainTargetSet(0, 64, 48);
    std::shared_ptr<Texture> row[6];
    for (u32 i = 0; i < 6; ++i)
        row[i] = g->GetRenderTarget(0, i);
    EXPECT_EQ(g->GetRenderTarget(0, 6), nullptr);
    EXPECT_EQ(g->GetRenderTarget(2, 0), nullptr);
    EXPECT_EQ(g->GetRenderTarget(1, 0), nullptr) << "only the asked set";
    ASSERT_TRUE(row[0]->IsValid());
    ASSERT_TRUE(row[1]->IsValid());
    EXPECT_NE(row[0], row[1]);
    EXPECT_EQ(row[0]->name, row[1]->name);
    EXPECT_NE(row[0]->name.find("kivos_GameMainRTT"), std::string::npos) << row[0]->name;
    EXPECT_FALSE(row[2]->IsValid()) << "the depth kind has no engine texture";
    struct Size {
        u32 index, w, h;
    } sizes[] = {{0, 64, 48}, {1, 64, 48}, {3, 32, 24}, {4, 16, 12}, {5, 64, 48}};
    for (const Size& s : sizes) {
        auto* engine = static_cast<ks::gfx::Texture*>(row[s.index]->GetEngineTexture());
        ASSERT_NE(engine, nullptr) << s.index;
        EXPECT_EQ(engine->getWidth(), s.w) << s.index;
        EXPECT_EQ(engine->getHeight(), s.h) << s.index;
    }
    EXPECT_NE(row[5]->name.find("kivos_distortionRTT"), std::string::npos) << row[5]->name;
    EXPECT_EQ(g->GetLiveTextureCount(), 4u) << "entries 2-5 come through GetRenderTexture";

    // The main render texture: 64 x 36 inside 64 x 48, with its depth-stencil as the group's depth.
    const MainTargetSet* set = g->GetMainTargetSet(0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->mainTexture, nullptr);
    EXPECT_EQ(set->mainTexture->getWidth(), 64u);
    EXPECT_EQ(set->mainTexture->getHeight(), 36u);
    const ks::gfx::TextureDb::InstanceInfo* info = core->getTextureDb()->getInstance(set->mainInstance);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "kivos_mainRTT");
    EXPECT_EQ(set->mainGroup.count, 1u);
    EXPECT_EQ(set->mainGroup.colors[0], set->mainTexture);
    EXPECT_NE(set->mainGroup.depthStencil, nullptr);
    EXPECT_EQ(g->GetMainTargetSet(1)->mainInstance, ks::gfx::kInvalidTextureId);

    // Made again, the set replaces its targets and frees the old main texture's entry.
    const u32 oldInstance = set->mainInstance;
    g->CreateMainTargetSet(0, 64, 48);
    EXPECT_NE(g->GetRenderTarget(0, 0), row[0]);
    EXPECT_EQ(core->getTextureDb()->getInstance(oldInstance), nullptr);
    for (u32 i = 0; i < 6; ++i)
        row[i] = g->GetRenderTarget(0, i);

    // Drawing into main target 0: screen 0 takes its group; the frame buffer gives screen 0 its own back.
    ks::gfx::Screen* screen = core->getScreenManager()->getScreen(ks::gfx::makeScreenId(0));
    ASSERT_NE(screen, nullptr);
    ks::gfx::Surface* const own = screen->currentGroup.colors[0];
    struct ColorPosition {
        u8 color[4];
        f32 position[3];
    };
    const ColorPosition quad[4] = {{{255, 255, 0, 255}, {16, 12, 0}},
                                   {{255, 255, 0, 255}, {48, 12, 0}},
                                   {{255, 255, 0, 255}, {16, 36, 0}},
                                   {{255, 255, 0, 255}, {48, 36, 0}}};
    const f32 ortho[16] = {2.0f / 64, 0, 0, 0, 0, -2.0f / 48, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 white[4] = {1, 1, 1, 1};
    const f32 clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Frame([&] {
        g->ChangeRenderTarget(row[0].get());
        EXPECT_EQ(screen->currentGroup.count, 1u);
        EXPECT_EQ(screen->currentGroup.colors[0], Surface(row[0].get()));
        g->SetClearColor(clearColour);
        g->ClearSurface(1);
        g->SetProjectionMatrix(ortho);
        g->SetViewMatrix(identity);
        g->SetModelMatrix(identity);
        g->SetConstantColor(white);
        g->SetSecondaryColor(white);
        g->SetVertexFormat(0x24);
        g->SetVertexData(quad);
        g->Draw(4, 4);
        // Another target leaves screen 0 where it was.
        g->ChangeRenderTarget(row[5].get());
        EXPECT_EQ(screen->currentGroup.colors[0], Surface(row[0].get()));
        g->ChangeRenderTarget(g->GetFrameBufferTarget());
        EXPECT_EQ(screen->currentGroup.colors[0], own);
    });
    const std::vector<u8> p = Read(row[0].get(), 64, 48);
    const u8 yellow[4] = {255, 255, 0, 255};
    EXPECT_EQ(std::memcmp(&p[(24 * 64 + 32) * 4], yellow, 4), 0) << "the quad's centre";
    EXPECT_EQ(std::memcmp(&p[(2 * 64 + 2) * 4], blue, 4), 0) << "the clear colour in a corner";
    EXPECT_EQ(std::memcmp(&p[(45 * 64 + 61) * 4], blue, 4), 0) << "the clear colour in a corner";
}

TEST_F(KestoResourcesTest, CopiesScaleTheSourceAndChainsHalveThroughTheSetsTargets) {
    TextureDescription d = Desc("source", 0, 32);
    d.initialPixels = Halves(red, blue, 32);
    std::shared_ptr<Texture> source = g->CreateRenderTexture(d);
    std::shared_ptr<Texture> small = g->CreateRenderTexture(Desc("small", 1, 4));
    g->CreateBlurTargetSet(0, 32, 32); // halves of 16, quarters of 8
    g->CopyTextureChain(small.get(), source.get());
    std::vector<const FilterBatchMaker*> f = Filters();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(static_cast<ks::gfx::Texture*>(f[0]->output0)->getWidth(), 16u);
    EXPECT_EQ(static_cast<ks::gfx::Texture*>(f[1]->output0)->getWidth(), 8u);
    EXPECT_EQ(f[2]->output0, Surface(small.get()));
    EXPECT_EQ(f[0]->input0, source->GetInstanceId());
    Frame();
    std::vector<u8> p = Read(small.get(), 4, 4);
    EXPECT_EQ(std::memcmp(&p[(1 * 4 + 0) * 4], red, 4), 0);
    EXPECT_EQ(std::memcmp(&p[(2 * 4 + 3) * 4], blue, 4), 0);

    // A destination as wide as the half target is copied into directly.
    std::shared_ptr<Texture> wide = g->CreateRenderTexture(Desc("wide", 1, 16));
    g->CopyTextureChain(wide.get(), source.get());
    ASSERT_EQ(Filters().size(), 1u);
    EXPECT_EQ(Filters()[0]->output0, Surface(wide.get()));
    Frame();
    p = Read(wide.get());
    EXPECT_EQ(std::memcmp(&p[(8 * 16 + 7) * 4], red, 4), 0);
    EXPECT_EQ(std::memcmp(&p[(8 * 16 + 8) * 4], blue, 4), 0);
    // Copies keep the picture upright: rows stay where they were, between targets too.
    TextureDescription rows = Desc("rows", 1, 16);
    rows.initialPixels.resize(16 * 16 * 4);
    for (u32 i = 0; i < 16 * 16; ++i)
        std::memcpy(&rows.initialPixels[i * 4], i < 16 * 8 ? red : blue, 4);
    std::shared_ptr<Texture> top = g->CreateRenderTexture(rows);
    std::shared_ptr<Texture> copy = g->CreateRenderTexture(Desc("copy", 1, 16));
    std::shared_ptr<Texture> again = g->CreateRenderTexture(Desc("again", 1, 16));
    g->CopyTexture(copy.get(), top.get());
    g->CopyTexture(again.get(), copy.get());
    Frame();
    for (Texture* out : {copy.get(), again.get()}) {
        p = Read(out);
        EXPECT_EQ(std::memcmp(&p[(1 * 16 + 4) * 4], red, 4), 0) << out->name << ": top row";
        EXPECT_EQ(std::memcmp(&p[(14 * 16 + 4) * 4], blue, 4), 0) << out->name << ": bottom row";
    }
    // Null textures copy nothing.
    g->CopyTexture(nullptr, source.get());
    g->CopyTexture(wide.get(), nullptr);
    EXPECT_TRUE(Filters().empty());
}

TEST_F(KestoResourcesTest, BtxTexturesAreFoundAgainByNameAndSizeAndSampleTheirStoredColours) {
    std::vector<u8> rgba(16 * 16 * 4);
    for (u32 i = 0; i < 256; ++i) {
        const u8 texel[4] = {100, 150, 200, 255};
        std::memcpy(&rgba[i * 4], texel, 4);
    }
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("title", 16, 16, rgba);
    const std::vector<u8> other(8 * 8 * 4, 0x40);
    const kivo::tools::Bytes smaller = kivo::tools::btxFromRgba("title", 8, 8, other);
    std::shared_ptr<Texture> t = g->GetTextureFromBtx(btx.data(), btx.size(), BtxDescription{});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "title");
    EXPECT_EQ(g->GetTextureFromBtx(btx.data(), btx.size(), BtxDescription{}), t);
    std::shared_ptr<Texture> s = g->GetTextureFromBtx(smaller.data(), smaller.size(), BtxDescription{});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->contentHash, t->contentHash);
    const u8 junk[8] = {'b', 't', 'x', 0, 1, 2, 3, 4};
    std::shared_ptr<Texture> bad = g->GetTextureFromBtx(junk, sizeof junk, BtxDescription{});
    ASSERT_NE(bad, nullptr) << "bad bytes give a wrapper without an instance";
    EXPECT_FALSE(bad->IsValid());
    EXPECT_EQ(bad->GetEngineTexture(), nullptr);

    // A render-target description copies the image into "kivos_RTT(title)"; its texels come out
    // as stored: nothing decodes them from sRGB for a linear display.
    BtxDescription asTarget;
    asTarget.renderTarget = 1;
    std::shared_ptr<Texture> target = g->GetTextureFromBtx(btx.data(), btx.size(), asTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name, "kivos_RTT(title)");
    EXPECT_EQ(Filters().size(), 1u);
    Frame();
    const std::vector<u8> p = Read(target.get());
    for (u32 i : {0u, 100u, 255u})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[i * 4 + c], rgba[i * 4 + c], 1) << "texel " << i << " channel " << c;
}

// Plain BTX textures are registered under the image's name (a size of 0 reads the header's);
// render targets with byte 3 borrow a free common target of their size until they go.
TEST_F(KestoResourcesTest, BtxTexturesAreRegisteredByNameAndTableTargetsAreLentUntilReleased) {
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("logo", 8, 4, std::vector<u8>(8 * 4 * 4, 0x33));
    std::shared_ptr<Texture> plain = g->CreateTextureFromBtx(btx.data(), 0, BtxDescription{});
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->IsValid());
    auto* k = static_cast<TextureKesto*>(plain.get());
    EXPECT_EQ(k->GetOwnedHandle(), k->GetInstanceId());
    EXPECT_STREQ(core->getTextureDb()->getInstance(static_cast<u32>(k->GetInstanceId()))->name, "logo");
    EXPECT_EQ(k->width, 8u);
    EXPECT_EQ(k->height, 4u);
    EXPECT_EQ(k->descKind, 1);
    EXPECT_EQ(k->descFormat, 9u);
    // A size that cuts the image is refused.
    EXPECT_FALSE(g->CreateTextureFromBtx(btx.data(), btx.size() - 1, BtxDescription{})->IsValid());

    g->ReserveCommonRenderTargets(3);
    g->CreateCommonRenderTarget(256, 256, 0);
    g->CreateCommonRenderTarget(256, 256, 0);
    g->CreateCommonRenderTarget(256, 256, 4); // excluded by its tag
    const kivo::tools::Bytes big = kivo::tools::btxFromRgba("wide", 256, 256, std::vector<u8>(256 * 256 * 4, 0x80));
    BtxDescription fromTable;
    fromTable.renderTarget = 1;
    fromTable.fromTable = 1;
    auto entryOf = [&](const std::shared_ptr<Texture>& t) {
        for (u32 i = 0; i < 3; ++i)
            if (static_cast<i32>(g->GetCommonRenderTarget(i)->instanceId) == t->GetInstanceId())
                return static_cast<int>(i);
        return -1;
    };
    std::shared_ptr<Texture> a = g->CreateTextureFromBtx(big.data(), big.size(), fromTable);
    std::shared_ptr<Texture> b = g->CreateTextureFromBtx(big.data(), big.size(), fromTable);
    std::shared_ptr<Texture> none = g->CreateTextureFromBtx(big.data(), big.size(), fromTable);
    EXPECT_EQ(entryOf(a), 0);
    EXPECT_EQ(entryOf(b), 1);
    EXPECT_FALSE(none->IsValid()) << "no free entry of that size";
    EXPECT_EQ(static_cast<TextureKesto*>(a.get())->GetOwnedHandle(), -1) << "the table keeps its target";
    a.reset();
    std::shared_ptr<Texture> again = g->CreateTextureFromBtx(big.data(), big.size(), fromTable);
    EXPECT_EQ(entryOf(again), 0);
    EXPECT_NE(core->getTextureDb()->getInstance(g->GetCommonRenderTarget(0)->instanceId), nullptr);
    Frame();
}

TEST_F(KestoResourcesTest, OnAnSrgbDisplayBtxTexelsDecodeAndSrgbTargetsEncodeThemAgain) {
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    dev.setSrgbOutput(true);
    const std::vector<u8> rgba(16 * 16 * 4, 100);
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("srgb", 16, 16, rgba);
    std::shared_ptr<Texture> t = g->GetTextureFromBtx(btx.data(), btx.size(), BtxDescription{});
    dev.setSrgbOutput(false);
    ASSERT_NE(t, nullptr);
    auto* engine = static_cast<ks::gfx::Texture*>(t->GetEngineTexture());
    EXPECT_EQ(engine->getNvnTexture()->getFormat(), nvn::Format::RGBA8_SRGB);
    // Into a linear target the decoded value lands (100 is about 32 in linear light) ...
    std::shared_ptr<Texture> linear = g->CreateRenderTexture(Desc("linear", 1));
    // ... into an sRGB one it is encoded back.
    ks::gfx::RenderTextureDesc rd;
    rd.width = rd.height = 16;
    rd.flags = ks::gfx::RenderTexture::FlagNoDepthStencil | ks::gfx::RenderTexture::FlagSrgb;
    rd.name = "srgb target";
    dev.setSrgbOutput(true);
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(rd, core.pool.get());
    dev.setSrgbOutput(false);
    ASSERT_TRUE(made.ok);
    auto srgbTarget = std::make_shared<TextureKesto>();
    srgbTarget->AttachOwned(static_cast<i32>(made.id));
    EXPECT_EQ(EngineOf(srgbTarget.get())->getNvnTexture()->getFormat(), nvn::Format::RGBA8_SRGB);
    g->CopyTexture(linear.get(), t.get());
    g->CopyTexture(srgbTarget.get(), t.get());
    Frame();
    EXPECT_NEAR(Read(linear.get())[0], 32, 2);
    EXPECT_NEAR(Read(srgbTarget.get())[0], 100, 1);
}

TEST_F(KestoResourcesTest, LoadTexturePrefersTheBtxFileAndRefusesMissingOrBadFiles) {
    MemoryFiles files;
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("logo", 4, 4, std::vector<u8>(64, 9));
    files.files["rom:/ui/logo.btx"] = std::vector<u8>(btx.begin(), btx.end());
    files.files["rom:/ui/plain"] = std::vector<u8>(btx.begin(), btx.end());
    files.files["rom:/ui/bad"] = std::vector<u8>{'n', 'o', 'p', 'e'};
    std::shared_ptr<Texture> t = g->LoadTexture("rom:/ui/logo");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "logo");
    EXPECT_NE(g->LoadTexture("rom:/ui/plain"), nullptr);
    EXPECT_EQ(g->LoadTexture("rom:/ui/missing"), nullptr);
    std::shared_ptr<Texture> bad = g->LoadTexture("rom:/ui/bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetInstanceId(), -1);
    EXPECT_EQ(g->GetLiveTextureCount(), 3u);
}

TEST(KestoScreenSize, TheSizeChoosesTheRenderTargetSetAndScreen0sCamerasTakeThePixelScale) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    struct Case {
        u16 w, h;
        u32 set;
        f32 scale[2];
    } cases[] = {
        {1920, 1080, 0, {1.0f, 1.0f}},
        {1280, 720, 1, {1.5f, 1.5f}},
        {1280, 721, 0, {1.5f, 1080.0f / 721}},
        {960, 540, 0, {2.0f, 2.0f}},
    };
    GfxCore core;
    KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
    ks::gfx::Camera* cameras[3] = {MainScreenCamera(0), MainScreenCamera(1), MainScreenCamera(2)};
    for (ks::gfx::Camera* camera : cameras)
        ASSERT_NE(camera, nullptr);
    for (const Case& c : cases) {
        cameras[0]->projectionDirty = cameras[1]->projectionDirty = 0;
        g.SetScreenSize(c.w, c.h);
        EXPECT_EQ(g.GetRenderTargetSetIndex(), c.set) << c.w << "x" << c.h;
        for (ks::gfx::Camera* camera : {cameras[0], cameras[1]}) {
            EXPECT_FLOAT_EQ(camera->scale2D[0], c.scale[0]);
            EXPECT_FLOAT_EQ(camera->scale2D[1], c.scale[1]);
            EXPECT_EQ(camera->projectionDirty, 1);
        }
        EXPECT_EQ(cameras[2]->scale2D[0], 1.0f) << "only the first two cameras";
        EXPECT_EQ(g.GetScreenWidth(), c.w);
        EXPECT_EQ(g.GetDisplayHeight(), c.h);
    }
}

TEST(KestoScreenSize, MatricesReachScreen0sCurrentCameraOnlyWhenTheyChangeBitForBit) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    GfxCore core;
    KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
    ks::gfx::Camera* camera = MainScreenCamera(-1);
    ASSERT_NE(camera, nullptr);
    // A rigid view: a quarter turn about y and a translation (column vectors).
    const f32 view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1};
    g.SetViewMatrix(view);
    EXPECT_EQ(camera->viewLocked, 1);
    EXPECT_EQ(std::memcmp(camera->view, view, sizeof view), 0);
    // The inverse takes the translation back to the origin.
    const f32* inv = g.GetRenderState().viewInverse;
    const f32 t[3] = {view[12], view[13], view[14]};
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(inv[row] * t[0] + inv[4 + row] * t[1] + inv[8 + row] * t[2] + inv[12 + row], 0.0f, 1e-5f);

    f32 projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
    g.SetProjectionMatrix(projection);
    EXPECT_EQ(camera->projectionLocked, 1);
    EXPECT_EQ(camera->projection[0], 2.0f);
    camera->projectionDirty = 0;
    g.SetProjectionMatrix(projection);
    EXPECT_EQ(camera->projectionDirty, 0) << "the same bits hand nothing over";
    // -0 equals 0 as a float but not bit for bit.
    projection[1] = -0.0f;
    g.SetProjectionMatrix(projection);
    EXPECT_EQ(camera->projectionDirty, 1);
    EXPECT_TRUE(std::signbit(camera->projection[1]));
}

} // namespace
} // namespace Ov::Graphics::ksGraphics

namespace Ov::Graphics::ksGraphics {
namespace {

// The wrapper over an engine texture instance: valid only with an instance, the engine texture
// looked up by id, its release callable before its owned handle, which goes through delayed
// disposal.
TEST(TextureKestoTest, TheWrapperRefersToAnInstanceAndReleasesInOrder) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    ks::gfx::TextureDb* db = core->getTextureDb();
    {
        TextureKesto none;
        EXPECT_FALSE(none.IsValid());
        EXPECT_EQ(none.GetEngineTexture(), nullptr);
    }
    ks::gfx::MutableTextureDesc d;
    d.width = d.height = 2;
    auto* engine = new (core.pool.get(), 16u) ks::gfx::MutableTexture(d, core.pool.get());
    engine->addReference();
    std::vector<std::string> order;
    i32 owned = -1;
    {
        auto wrapper = std::make_unique<TextureKesto>();
        ASSERT_TRUE(wrapper->Attach(engine, "kivos_img(probe)"));
        owned = wrapper->GetOwnedHandle();
        EXPECT_EQ(wrapper->GetInstanceId(), owned);
        EXPECT_EQ(wrapper->GetEngineTexture(), static_cast<void*>(static_cast<ks::gfx::Texture*>(engine)));
        // A second wrapper over the same instance with a release callable.
        TextureKesto borrowed;
        borrowed.Attach(std::optional<u32>(5), owned, [&](std::optional<u32> v) {
            order.push_back("callback " + std::to_string(v.value_or(0)) + " " +
                            (db->getInstance(static_cast<u32>(owned)) != nullptr ? "held" : "gone"));
        });
        EXPECT_TRUE(borrowed.IsValid());
        EXPECT_EQ(borrowed.GetEngineTexture(), wrapper->GetEngineTexture());
        EXPECT_EQ(engine->clearOnActivate, 0) << "its content is copied in, not cleared";
        EXPECT_EQ(borrowed.GetOwnedHandle(), -1);
        wrapper.reset();
        EXPECT_EQ(db->getInstance(static_cast<u32>(owned)), nullptr) << "the owned handle is released";
        EXPECT_EQ(borrowed.GetEngineTexture(), nullptr) << "looked up again: nothing";
    }
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "callback 5 gone");
    // The texture itself goes two ticks later.
    EXPECT_EQ(engine->getReferenceCount(), 2);
    core.frame();
    core.frame();
    EXPECT_EQ(engine->getReferenceCount(), 1);
    engine->releaseReference();

    // A wrapper that owns its handle and has a callable runs the callable first.
    auto* second = new (core.pool.get(), 16u) ks::gfx::MutableTexture(d, core.pool.get());
    second->addReference();
    {
        TextureKesto both;
        ASSERT_TRUE(both.Attach(second, "kivos_img(second)"));
        const i32 id = both.GetOwnedHandle();
        // The callable runs when the wrapper goes, after the block's own locals: it keeps the id.
        both.Attach(std::nullopt, id, [&, id](std::optional<u32> v) {
            order.push_back(std::string(v ? "value" : "no value") + " " +
                            (db->getInstance(static_cast<u32>(id)) != nullptr ? "held" : "gone"));
        });
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1], "no value held");
    second->releaseReference();
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
