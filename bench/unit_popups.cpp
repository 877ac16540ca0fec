// Sixty live pop-ups over units, each updated on its rise curve, placed through the camera
// projection and drawn as one quad a frame, against the same sixty quads recorded directly from
// positions worked out beforehand.
#include <benchmark/benchmark.h>

#include <memory>

#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/AreaPool.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

class Target : public OBJECT {
public:
    Vec4 GetDisplayPosition() const override { return {0.1f * static_cast<f32>(slot), 0.5f, 0.2f, 1.0f}; }
    int slot = 0;
};

struct Scene {
    Scene() {
        ks::memory::MemorySys::getInstance();
        area = std::make_unique<framework_test::AreaPool>(8, 16u << 20, "popup bench");
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 4u << 20));
        CreateUnitNumPopupManager();
        for (int i = 0; i < 30; ++i) {
            targets[i].slot = i;
            PostHudPopupMessage(&targets[i], 5, 100 + i, 1, 1, 0);
            PostHudPopupMessage(&targets[i], 7, 3, 0, 1, 0);
        }
        pool = static_cast<MenuWindow**>(GetUnitNumPopupManager()->workBuffer);
    }
    ~Scene() {
        DestroyUnitNumPopupManager();
        context.Init();
    }
    // Keeps every pop-up alive on the rise curve.
    void Rewind() {
        for (int i = 0; i < PopupWindowCount; ++i) {
            UnitNumPopupWork* w = GetPopupWork(pool[i]);
            if (w->frame > 200) w->frame = 0;
        }
    }
    std::unique_ptr<framework_test::AreaPool> area;
    Ov::Graphics::CommandContext context;
    Target targets[30];
    MenuWindow** pool = nullptr;
};

using namespace Kivo::Framework;
const SpriteUv Digit = SpriteUvOf(MenuSpriteRect{0, 0, 16, 16});

i32 Whole(f32 v) {
    return static_cast<i32>(v);
}

void BM_PopupWindows(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.context.Clear();
        s.Rewind();
        MenuSpriteContext sprite;
        for (int i = 0; i < PopupWindowCount; ++i) {
            MenuWindow* w = s.pool[i];
            w->Send(Id::Update);
            w->Send(Id::DrawPass);
            const UnitNumPopupWork* work = GetPopupWork(w);
            const SpriteColors colors = SpriteColorsOf(0x00FFFFFFu | (static_cast<u32>(work->alpha & 0xFF) << 24));
            DrawTexturedRect(sprite, s.context, nullptr, Digit, Whole(w->x), Whole(w->y), Whole(w->x) + 16,
                             Whole(w->y) + 16, colors);
        }
        benchmark::DoNotOptimize(s.context.GetFirst());
    }
    state.SetItemsProcessed(state.iterations() * PopupWindowCount);
}

void BM_DirectQuads(benchmark::State& state) {
    Scene s;
    f32 x[PopupWindowCount], y[PopupWindowCount];
    u32 color[PopupWindowCount];
    for (int i = 0; i < PopupWindowCount; ++i) {
        s.pool[i]->Send(Id::DrawPass);
        x[i] = s.pool[i]->x;
        y[i] = s.pool[i]->y;
        color[i] = 0xFFFFFFFFu;
    }
    for (auto _ : state) {
        s.context.Clear();
        MenuSpriteContext sprite;
        for (int i = 0; i < PopupWindowCount; ++i)
            DrawTexturedRect(sprite, s.context, nullptr, Digit, Whole(x[i]), Whole(y[i]), Whole(x[i]) + 16,
                             Whole(y[i]) + 16, SpriteColorsOf(color[i]));
        benchmark::DoNotOptimize(s.context.GetFirst());
    }
    state.SetItemsProcessed(state.iterations() * PopupWindowCount);
}

BENCHMARK(BM_PopupWindows);
BENCHMARK(BM_DirectQuads);

} // namespace

BENCHMARK_MAIN();
