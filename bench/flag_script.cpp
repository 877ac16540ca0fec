// The sample's indexed flag-script entry (chapter 1's step condition) run through the
// interpreter's table of handlers, against a plain switch that decodes the same bytes with
// the comparison it holds written in.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/FlagScript.h"
#include "writers/FlagScriptWriter.h"

using namespace Kivo::Application;

namespace {

kivo::tools::Bytes SampleBlock() {
    const auto path = std::filesystem::path(KIVO_CONTENT_SOURCE_DIR) / "event/chapter-01-indexed.fls";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript(text);
    if (!a.ok) std::abort();
    return a.block;
}

u16 Le16(const u8* p) { return u16(p[0] | p[1] << 8); }

// The same walk over entry 0: cases of CompareVariable with the kinds == and >=.
int PlainSwitch(const u8* block) {
    const u32 entry = u32(block[8]) | u32(block[9]) << 8 | u32(block[10]) << 16 | u32(block[11]) << 24;
    const u8* p = block + entry;
    const u16 cases = Le16(p);
    p += 2;
    int hits = 0;
    for (u16 c = 0; c < cases; ++c) {
        p += 2; // the case key
        const u16 op = Le16(p);
        switch (op) {
        case 48: {
            const int v = GetVariable(GameFlagWorkStore(), Le16(p + 2));
            const int operand = p[5];
            const bool hit = p[4] == 0 ? v == operand : p[4] == 5 ? v >= operand : false;
            hits += hit ? 1 : 0;
            p += 6;
            break;
        }
        default: return hits;
        }
    }
    return hits;
}

void BM_FlagScriptRunIndexed(benchmark::State& state) {
    const kivo::tools::Bytes block = SampleBlock();
    FlagScriptContext c;
    BindIndexedContext(c, block.data(), static_cast<u32>(block.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(FlagScriptRunIndexed(c, 0, -1));
}
BENCHMARK(BM_FlagScriptRunIndexed);

void BM_PlainSwitch(benchmark::State& state) {
    const kivo::tools::Bytes block = SampleBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSwitch(block.data()));
}
BENCHMARK(BM_PlainSwitch);

} // namespace

BENCHMARK_MAIN();
