// A template list of 60 cells (10 rows of 6) drawn through its draw window: every cell asks its
// callback, the cursor and the second-highlight cells are held back and drawn last over their
// shadow pass, and the clip is lifted per cell. Against drawing the same draw-object set at the
// same 60 places in a plain loop.
#include <benchmark/benchmark.h>

#include "BenchMemoryAreas.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "ov/graphics/CommandContext.h"

namespace {

using namespace Kivo::Framework;

constexpr int Columns = 6, Cells = 60, CellW = 64, CellH = 24;

class BenchOwner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// A cell's plate: one coloured quad at the place the list gives.
class PlateObject final : public MenuDrawObject {
public:
    void Draw(Ov::Graphics::CommandContext& c, MenuDrawState& s) override {
        MenuSpriteContext sprite;
        const i32 px = static_cast<i32>(s.x) + dx, py = static_cast<i32>(s.y);
        DrawColorRect(sprite, c, px, py, px + 20, py + CellH, SpriteColorsOf(0xFF305080u | (s.alpha << 24)));
    }
    i32 dx = 0;
};

bool AskCell(void*, void*, MenuListTable*, MenuDrawObjectList*, i32) {
    return true;
}

struct Fixture {
    Fixture() {
        SetupBenchMemoryAreas();
        InitMenuSystem();
        owner = NewMenuWindow<BenchOwner>();
        owner->Open(0, nullptr);
        MenuWindow::AddChild(GetMenuRootWindow(0)->root, owner);
        ListTableParams p;
        p.owner = owner;
        p.columns = Columns;
        p.cellWidth = CellW;
        p.cellHeight = CellH;
        p.itemCount = Cells;
        p.flags = ListTableParams::Passive | ListTableParams::TemplateDrawing;
        table = MenuListTable::Create(p);
        MenuWindow::AddChild(owner, table->listWindow);
        for (int i = 0; i < 3; ++i) {
            plates[i].flags = MenuDrawObject::FlagVisible;
            plates[i].dx = i * 22;
            objects[i] = &plates[i];
        }
        set.objects = objects;
        set.count = 3;
        table->templateDraw = AskCell;
        table->contentWindow->drawObjects = &set;
        table->cursorRow = 1;
        table->cursorIndex = 7;
        table->drawCursorLast = 1;
        table->secondHighlight = 20;
        table->reverseDrawOrder = 1;
        table->flags |= ListFlag::ClipLifted;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 8u << 20));
    }
    ~Fixture() {
        table->contentWindow->drawObjects = nullptr;
        set.objects = nullptr;
        set.count = 0;
        context.Init();
        ShutdownMenuSystem();
    }
    void Rewind() {
        context.Clear();
        context.GetBuffer()->Rewind();
    }
    BenchOwner* owner = nullptr;
    MenuListTable* table = nullptr;
    PlateObject plates[3];
    MenuDrawObject* objects[3] = {};
    MenuDrawObjectList set;
    Ov::Graphics::CommandContext context;
};

u32 Draws(const Ov::Graphics::CommandContext& context) {
    u32 n = 0;
    for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c)) {
        n += Ov::Graphics::ReadCommandOpcode(c) == 0x24;
    }
    return n;
}

void BM_TemplateListThroughDrawWindow(benchmark::State& state) {
    Fixture f;
    static constexpr f32 whole[4] = {0, 0, 480, 270};
    for (auto _ : state) {
        f.Rewind();
        MenuDrawState s;
        f.table->DrawCells(f.context, s, whole);
        benchmark::DoNotOptimize(f.context.first);
    }
    state.counters["draws"] = Draws(f.context);
}
BENCHMARK(BM_TemplateListThroughDrawWindow);

void BM_SameSetsInAPlainLoop(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Rewind();
        for (int i = 0; i < Cells; ++i) {
            MenuDrawState s;
            s.x = static_cast<f32>(i % Columns * CellW);
            s.y = static_cast<f32>(i / Columns * CellH);
            f.set.Draw(f.context, s);
        }
        benchmark::DoNotOptimize(f.context.first);
    }
    state.counters["draws"] = Draws(f.context);
}
BENCHMARK(BM_SameSetsInAPlainLoop);

} // namespace

BENCHMARK_MAIN();
