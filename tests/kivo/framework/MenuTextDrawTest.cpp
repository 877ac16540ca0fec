// A parts window's text record drawn the way the menus draw: the window's objects recorded into
// the menu list, the list run by the graphics back-end into an off-screen 1920 x 1080 target,
// and the pixels read back where the glyphs of the fixed-metrics font must be (8 x 8 glyphs
// whose texels are covered in their left half).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ContentShaderGroups.h"
#include "AreaPool.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/FontRenderer.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/lyt/FontManager.h"
#include "ks/thread/JobProcessor.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "shaders/ShaderTool.h"
#include "support/FixedMetricsFont.h"
#include "support/RegisteredPool.h"
#include "writers/PartsDataWriter.h"
#include "support/RenderDevice.h"

using namespace Kivo::Framework;
using Ov::Graphics::ksGraphics::KestoGraphicsManager;

namespace {

constexpr u32 W = 1920, H = 1080;

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

class MenuTextDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        // Only the groups drawn here: validating the whole list would cost more than the test.
        for (const char* name : {"kesto", "text"}) {
            const std::vector<kivo::tools::ShaderArchiveSpec> groups =
                kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt", name);
            ASSERT_EQ(groups.size(), 1u);
            ks::gfx::ShaderDb* db = core->getShaderDb();
            for (const kivo::tools::Bytes& arc : kivo::test::StageArchives(groups[0])) {
                void* bytes = db->allocateArchive(arc.size());
                ASSERT_NE(bytes, nullptr);
                std::memcpy(bytes, arc.data(), arc.size());
                ASSERT_TRUE(db->adoptArchive(8, bytes, arc.size(), false));
            }
        }
        graphics = std::make_unique<KestoGraphicsManager>(W, H, W, H, core.pool.get());
        graphics->Initialize();
        Ov::Graphics::TextureDescription d;
        d.name = "menu";
        d.width = W;
        d.height = H;
        d.renderTarget = 1;
        target = graphics->CreateRenderTexture(d);
        ASSERT_TRUE(target->IsValid());

        processor.initialize(fontPool.get(), "TextModule Job", 128, 0, 16, 6, 0x10000);
        engine = std::make_unique<ks::text::test::FixedMetricsProvider>(fontPool.get(), core->getTextureDb());
        engine->fillFace(0, processor);
        fonts.setFontProvider(engine->provider);
        Kivo::Platform::FontRenderer::Create()->SetFont(0, std::make_shared<kivo::test::FixedMetricsFont>());
        g_menuInputState = MenuInputState{};
        InitMenuSystem();
    }
    void TearDown() override {
        if (!kivo::test::GfxCore::deviceReady()) return;
        ShutdownMenuSystem();
        ReleaseMenuTables();
        ReleaseMenuDrawList();
        if (Kivo::Platform::g_fontRenderer != nullptr) {
            Kivo::Platform::g_fontRenderer->ClearReleaseList(0);
            Kivo::Platform::g_fontRenderer->ClearReleaseList(1);
        }
        Kivo::Platform::FontRenderer::Release();
        fonts.clear();
        engine.reset();
        processor.finalize();
        target.reset();
        graphics.reset();
    }

    // Opens a window built from the parts text in layer 0.
    PlainWindow* Open(const std::string& text) {
        kivo::tools::PartsDataDesc desc;
        std::string error;
        EXPECT_TRUE(kivo::tools::parsePartsDataText(text, desc, error)) << error;
        block = kivo::tools::partsDataBlock(desc);
        EXPECT_TRUE(parts.Parse(block.data(), block.size()));
        PlainWindow* w = NewMenuWindow<PlainWindow>();
        w->Open(0, nullptr);
        EXPECT_TRUE(BuildDrawObjectsFromParts(w, &parts, 0));
        MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr);
        UpdateMenuLayer(0, false, false);
        return w;
    }

    // One frame: a clear, then the menus' list; the target's pixels afterwards.
    std::vector<u8> Frame() {
        Ov::Graphics::CommandContext list;
        list.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
        list.SetResource(target.get());
        list.SetClearColor(0.1f, 0.2f, 0.3f, 1);
        list.ClearSurface(1);
        list.PushVec4(0, 0, 480, 270);
        DrawMenuWindows(list);
        core.frame([&] {
            Ov::Graphics::CommandListState state;
            state.Reset();
            Ov::Graphics::ExecuteCommandList(state, *graphics, list.GetFirst());
            graphics->FinishCommandList();
            graphics->CloseRecordingList();
            graphics->HandOverMakerLists();
            graphics->MakeRenderList();
        });
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
        std::vector<u8> pixels(W * H * 4);
        EXPECT_TRUE(graphics->ReadTexturePixels(target.get(), pixels.data(), pixels.size()));
        return pixels;
    }
    static std::string Pixel(const std::vector<u8>& p, u32 x, u32 y) {
        const u8* q = p.data() + (y * W + x) * 4;
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x%02x", q[0], q[1], q[2], q[3]);
        return s;
    }

    framework_test::AreaPool area{8, 8u << 20, "menu test"};
    framework_test::AreaPool layoutArea{24, 4u << 20, "layout test"}; // the text parser's
    // The pool outlives the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool fontPool{16u << 20, "menu text fonts"};
    kivo::test::GfxCore core;
    ks::thread::JobProcessor processor;
    std::unique_ptr<ks::text::test::FixedMetricsProvider> engine;
    ks::lyt::TextFontProvider fonts{fontPool.get()};
    std::unique_ptr<KestoGraphicsManager> graphics;
    std::shared_ptr<Ov::Graphics::Texture> target;
    kivo::tools::Bytes block;
    PartsData parts;
};

// The glyphs (scaled to the slot font's 16 px cell) land at the window's place plus the record's,
// in the record's colour, over the backdrop recorded before them: 'A' covers x 48-55 and
// 'B' x 70-76, both from y 52 to 67: the line starts at the record's top (48), not a line above.
TEST_F(MenuTextDrawTest, ATextRecordPutsItsGlyphsOverTheSpritesBeforeIt) {
    PlainWindow* w = Open("window x=8 y=8 w=100 h=40\n"
                          "image w=100 h=40 color0=0xFF404040 color1=0xFF404040 color2=0xFF404040 "
                          "color3=0xFF404040\n"
                          "text x=4 y=4 w=80 h=12 hscale=100 vscale=100 color=0xFF2040FF\n");
    MenuDrawObject* text = w->drawObjects->Get(1);
    SetDrawObjectText(text, "AB");
    struct Probe {
        u32 x, y;
        const char* rgba;
        const char* what;
    };
    const std::vector<u8> p = Frame();
    for (const Probe& c :
         {Probe{50, 60, "ff4020ff", "inside A's covered half"},
          Probe{59, 60, "404040ff", "A's empty half shows the backdrop"}, Probe{72, 60, "ff4020ff", "inside B"},
          Probe{50, 76, "404040ff", "below the glyphs"}, Probe{50, 44, "404040ff", "above the record's top"},
          Probe{200, 100, "404040ff", "the backdrop away from the text"},
          Probe{20, 20, "1a334cff", "the clear beside the window"}})
        EXPECT_EQ(Pixel(p, c.x, c.y), c.rgba) << c.what << " at " << c.x << ", " << c.y;

    // The object's alpha reaches the glyphs: half the text colour over the backdrop.
    text->SetAlpha(128);
    const std::vector<u8> faded = Frame();
    const u8* q = faded.data() + (60 * W + 50) * 4;
    EXPECT_NEAR(q[0], (0xFF + 0x40) / 2, 3);
    EXPECT_NEAR(q[2], (0x20 + 0x40) / 2, 3);
}

} // namespace
