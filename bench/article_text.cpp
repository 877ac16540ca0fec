// One frame of an encyclopedia article's text pane: a 400-line body (a link every twentieth
// line) drawn with the article pages' listener culling it to a 20-line view in the middle of the
// text, against the same pane with a view over every line. Fixed font metrics; the draw builds
// the code stream and lays it out over a font provider of fixed metrics, as a drawn frame does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/ks/font/FixedMetricsProvider.h"
#include "../tests/support/FixedMetricsFont.h"
#include "../tests/support/RegisteredPool.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/FontManager.h"
#include "ov/graphics/BatchMakers.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Platform;
using Kivo::Application::HadrelReport::LinkSpan;
using Kivo::Application::HadrelReport::Listner;

constexpr int Lines = 400, ViewLines = 20;
constexpr i16 Width = 940;

void Areas() {
    static const bool done = [] {
        ks::memory::MemorySys::getInstance();
        SetupMemoryAreas();
        FontRenderer::Create();
        g_fontRenderer->SetFont(1, std::make_shared<kivo::test::FixedMetricsFont>());
        // The layout's fonts, for the whole run.
        static kivo::test::RegisteredPool pool{8u << 20, "article fonts"};
        static ks::text::test::FixedMetricsProvider engine{pool.get()};
        static ks::lyt::TextFontProvider fonts{pool.get()};
        fonts.setFontProvider(engine.provider);
        g_fontRenderer->drawListA.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
        return true;
    }();
    (void)done;
}

// Line breaks (code 0x80) and links (0x90 with its two id bytes, closed by 0x91) as the
// article bodies carry them.
std::vector<char> Body() {
    const std::string code = ControlMarker;
    std::string body;
    for (int i = 0; i < Lines; ++i) {
        body += "Line " + std::to_string(i + 1) + " of the chronicle: the army marched on";
        if (i % 20 == 0) body += " by the " + code + "\x90\x01" + static_cast<char>(2 + i / 20) + "old ford" + code + "\x91";
        body += " toward the keep." + code + "\x80";
    }
    return std::vector<char>(body.begin(), body.end() + 1);
}

void Frame(benchmark::State& state, bool culled) {
    Areas();
    Kivo::Application::SetLanguage(1);
    g_fontRenderer->language = 1;
    const std::vector<char> text = Body();
    TextObject object;
    object.SetText(text.data(), 3, 1);
    object.state->boxWidth = static_cast<u16>(Width);
    object.SetWrapFlag(true);
    object.Update(nullptr);
    const i16 lineHeight = static_cast<i16>(object.LineHeight());
    // The view in the middle of the text, scrolled as the page scrolls it.
    const i16 top = static_cast<i16>(lineHeight * (Lines / 2));
    const i16 bottom = culled ? static_cast<i16>(top + lineHeight * ViewLines) : static_cast<i16>(lineHeight * (Lines + 1));
    LinkSpan spans[Listner::Capacity] = {};
    Listner listener;
    object.state->drawListener = &listener;
    int links = 0, lines = 0;
    for (auto _ : state) {
        listener.Begin(spans, lineHeight, 0, culled ? top : 0, Width, bottom);
        object.Draw();
        // The frame's text geometry goes with the frame.
        g_fontRenderer->ClearReleaseList(0);
        g_fontRenderer->drawListA.Clear();
        links = listener.SpanCount();
        lines = listener.lineCount;
        benchmark::DoNotOptimize(links);
    }
    object.state->drawListener = nullptr;
    state.counters["link spans"] = links;
    state.counters["lines"] = lines;
}

void BM_ArticleFrameCulledToTheView(benchmark::State& state) {
    Frame(state, true);
}
void BM_ArticleFrameEveryLineDrawn(benchmark::State& state) {
    Frame(state, false);
}

BENCHMARK(BM_ArticleFrameCulledToTheView);
BENCHMARK(BM_ArticleFrameEveryLineDrawn);

} // namespace

BENCHMARK_MAIN();
