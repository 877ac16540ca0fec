// One parts window of 200 draw objects (frames, numbers, images and gauges over one chip)
// drawn into the frame's command list, against recording the same quads directly: one
// vertex block, vertex pointer and draw per quad.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "BenchMemoryAreas.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "writers/PartsDataWriter.h"

namespace {

using namespace Kivo::Framework;

class BenchWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// 50 each of frames (9 quads), 4-digit numbers, images and gauges with frame and bar.
std::string WindowText() {
    std::string t = "pack id=7\nchip id=1 number=3\n";
    for (int i = 0; i < 9; ++i)
        t += "sprite chip=1 table=0 u=" + std::to_string(i * 8) + " v=0 w=8 h=8\n";
    for (int d = 0; d < 10; ++d)
        t += "sprite chip=1 table=1 u=" + std::to_string(d * 6) + " v=8 w=6 h=8\n";
    for (int i = 0; i < 4; ++i)
        t += "sprite chip=1 table=2 u=" + std::to_string(i * 8) + " v=16 w=8 h=8\n";
    t += "sprite chip=1 table=3 u=0 v=24 w=32 h=8\nwindow w=480 h=270\n";
    for (int i = 0; i < 50; ++i) {
        const std::string at = " x=" + std::to_string(i % 10 * 48) + " y=" + std::to_string(i / 10 * 54);
        t += "group chip=1 selector=0 w=40 h=30 color=0xFFFFFFFF" + at + "\n";
        t += "number chip=1 selector=0x0100 digits=4 spacing=6 flags=6 w=6 h=8" + at + "\n";
        t += "image chip=1 table=2 row=3 flags=0x8000 w=8 h=8 color0=-1 color1=-1 color2=-1 color3=-1" + at + "\n";
        t += "gauge framechip=1 frameselector=0x0200 barchip=1 barselector=0x0300 framelength=40 frameheight=8 "
             "barlength=36 barheight=6 flags=0x01" +
             at + "\n";
    }
    return t;
}

struct Fixture {
    Fixture() {
        SetupBenchMemoryAreas();
        std::string error;
        kivo::tools::parsePartsDataText(WindowText(), desc, error);
        block = kivo::tools::partsDataBlock(desc);
        parts.Parse(block.data(), block.size());
        AddChipTexture(7u << 16 | 3, std::make_shared<Ov::Graphics::Texture>(), 64, 64, 0);
        window = NewMenuWindow<BenchWindow>();
        BuildDrawObjectsFromParts(window, &parts, 0);
        for (u32 i = 0; i < window->drawObjects->count; ++i) {
            MenuDrawObject* o = window->drawObjects->Get(i);
            if (auto* n = dynamic_cast<MenuNumDrawObject*>(o)) n->SetValue(static_cast<i32>(i * 37));
            if (auto* g = dynamic_cast<MenuGaugeDrawObject*>(o)) g->percent = 60;
        }
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 8u << 20));
    }
    ~Fixture() {
        MenuWindow::Delete(window);
        ReleaseMenuTables();
    }
    void Rewind() {
        context.Clear();
        context.GetBuffer()->Rewind();
    }
    kivo::tools::PartsDataDesc desc;
    kivo::tools::Bytes block;
    PartsData parts;
    BenchWindow* window = nullptr;
    Ov::Graphics::CommandContext context;
};

u32 Draws(const Ov::Graphics::CommandContext& context) {
    u32 n = 0;
    for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c))
        n += Ov::Graphics::ReadCommandOpcode(c) == 0x24;
    return n;
}

void BM_DrawPartsWindow(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Rewind();
        MenuDrawState s;
        f.window->drawObjects->Draw(f.context, s);
        benchmark::DoNotOptimize(f.context.first);
    }
    state.counters["draws"] = Draws(f.context);
}
BENCHMARK(BM_DrawPartsWindow);

// The quads the window draws (9 + 4 + 1 + 4 per block of four objects), recorded straight.
void BM_RecordQuadsDirectly(benchmark::State& state) {
    Fixture f;
    const ChipTexture* chip = FindChipTexture(7u << 16 | 3);
    const SpriteUv uv = SpriteUvOf(MenuSpriteRect{0, 0, 8, 8});
    const SpriteColors colors = SpriteColorsOf(~0u);
    for (auto _ : state) {
        f.Rewind();
        MenuSpriteContext sprite;
        SpriteTextureBinding storage;
        const SpriteTextureBinding* binding = ChipBinding(f.context, chip, storage);
        for (int i = 0; i < 50 * 18; ++i) {
            const i32 x = i % 60 * 8;
            DrawTexturedRect(sprite, f.context, binding, uv, x, 0, x + 8, 8, colors);
        }
        benchmark::DoNotOptimize(f.context.first);
    }
    state.counters["draws"] = Draws(f.context);
}
BENCHMARK(BM_RecordQuadsDirectly);

} // namespace

BENCHMARK_MAIN();
