// The text interpreter laying out one page of English and one of Japanese sample text (line
// breaks, a condition, an inserted name, fixed font metrics), against a plain loop that decodes
// the same bytes as UTF-8 and adds up the advances.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/support/FixedMetricsFont.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/TaggedTextWriter.h"

namespace {

using namespace Kivo::Platform;

void Areas() {
    static const bool done = [] {
        ks::memory::MemorySys::getInstance();
        SetupMemoryAreas();
        FontRenderer::Create();
        g_fontRenderer->SetFont(1, std::make_shared<kivo::test::FixedMetricsFont>());
        SetFirstNameText("Arlen");
        return true;
    }();
    (void)done;
}

const char* const kEnglish =
    "{tag 0}Welcome back, {name1}. The meadow is quiet today,{br}and the gravel imps have gone back "
    "under their stones.{br}{if-m}His sword{elif-f}Her bow{else}The gear{end} waits by the gate, "
    "cleaned and{br}ready, and the road to the river town is open again.{br}Take what you need from "
    "the stores, and mind the{br}weather: the clouds over the hills look heavy.";
const char* const kJapanese =
    "{tag 0}\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x88\xE3\x82\x8A\xE3\x81\xAA\xE3\x81\x95\xE3\x81\x84\xE3\x80\x81"
    "{name1}\xE3\x80\x82\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAE\xE8\x8D\x89\xE5\x8E\x9F\xE3\x81\xAF\xE9\x9D\x99"
    "\xE3\x81\x8B\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82{br}\xE5\xB0\x8F\xE9\xAC\xBC\xE3\x81\x9F\xE3\x81\xA1\xE3"
    "\x81\xAF\xE7\x9F\xB3\xE3\x81\xAE\xE4\xB8\x8B\xE3\x81\xB8\xE6\x88\xBB\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x97"
    "\xE3\x81\x9F\xE3\x80\x82{br}\xE9\x96\x80\xE3\x81\xAE\xE3\x81\x9D\xE3\x81\xB0\xE3\x81\xA7\xE5\x89\xA3\xE3"
    "\x81\x8C\xE5\xBE\x85\xE3\x81\xA3\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82{br}\xE5\xB7"
    "\x9D\xE3\x81\xAE\xE7\x94\xBA\xE3\x81\xB8\xE3\x81\xAE\xE9\x81\x93\xE3\x82\x82\xE9\x96\x8B\xE3\x81\x8D\xE3"
    "\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82{br}\xE5\xB1\xB1\xE3\x81\xAE\xE9\x9B\xB2\xE3\x81\x8C\xE9\x87"
    "\x8D\xE3\x81\x9D\xE3\x81\x86\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";

void Interpret(benchmark::State& state, const char* source, int language) {
    Areas();
    Kivo::Application::SetLanguage(language);
    g_fontRenderer->language = language;
    const std::string bytes = kivo::tools::EncodeTaggedText(source);
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back(0);
    TextObject object;
    object.SetText(text.data(), 3, 1);
    object.state->boxWidth = 480;
    object.state->variantTag1 = "F";
    for (auto _ : state) {
        object.Interpret(nullptr);
        benchmark::DoNotOptimize(object.state->width);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(bytes.size()));
}

// Decode and measure only: no markers, no lines, no pages.
void DecodeAndMeasure(benchmark::State& state, const char* source) {
    Areas();
    const std::string bytes = kivo::tools::EncodeTaggedText(source);
    Ov::Graphics::TextFont* font = g_fontRenderer->GetFont(1);
    for (auto _ : state) {
        i32 width = 0;
        const char* p = bytes.c_str();
        while (*p != 0) {
            u32 code = 0;
            u64 length = 0;
            DecodeUtf8Char(&code, &length, p);
            width += GlyphAdvance(*font, code);
            p += length != 0 ? length : 1;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(bytes.size()));
}

void BM_InterpretEnglishPage(benchmark::State& state) {
    Interpret(state, kEnglish, 1);
}
void BM_DecodeAndMeasureEnglishPage(benchmark::State& state) {
    DecodeAndMeasure(state, kEnglish);
}
void BM_InterpretJapanesePage(benchmark::State& state) {
    Interpret(state, kJapanese, 0);
}
void BM_DecodeAndMeasureJapanesePage(benchmark::State& state) {
    DecodeAndMeasure(state, kJapanese);
}

BENCHMARK(BM_InterpretEnglishPage);
BENCHMARK(BM_DecodeAndMeasureEnglishPage);
BENCHMARK(BM_InterpretJapanesePage);
BENCHMARK(BM_DecodeAndMeasureJapanesePage);

} // namespace

BENCHMARK_MAIN();
