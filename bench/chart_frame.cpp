// One frame of the encyclopedia's story chart over a full chart of 1,920 nodes (40 lanes of 48,
// each node linked to the next in its lane, every fourth also down to the next lane round a
// bend): the page's frame (layout, junction markers, links and node icons, culled to the
// screen) against the same frame drawing every route and every node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/framework/MenuWindow.h"
#include "ov/graphics/CommandContext.h"
#include "writers/BtxWriter.h"
#include "BenchMemoryAreas.h"

namespace {

using namespace Kivo::Application::HadrelReport;

constexpr u32 Lanes = 40, PerLane = 48, Nodes = Lanes * PerLane;
constexpr u64 BufferBytes = 16u << 20;

void Put16(std::vector<u8>& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}
void Put32(std::vector<u8>& b, size_t at, u32 v) {
    std::memcpy(&b[at], &v, 4);
}
void PutF(std::vector<u8>& b, size_t at, f32 v) {
    std::memcpy(&b[at], &v, 4);
}

struct FullChart {
    std::vector<u8> block, entries;
    std::vector<u8> sheet = kivo::tools::btxFromRgba("icons", 96, 96, std::vector<u8>(96 * 96 * 4, 0x80));
    std::vector<u8> links = kivo::tools::btxFromRgba("links", 512, 128, std::vector<u8>(512 * 128 * 4, 0x80));
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext list;
    ChartMenu* page = nullptr;

    FullChart() {
        SetupBenchMemoryAreas();
        block.assign(16 + 32 + 64 * Nodes, 0);
        Put16(block, 4, static_cast<u16>(Nodes));
        Put16(block, 6, 1);
        Put32(block, 16 + 20, 0);
        entries.assign(16 + 24 * Nodes, 0);
        Put32(entries, 4, Nodes);
        Put32(entries, 8, 16);
        Put32(entries, 12, 24);
        for (u32 i = 0; i < Nodes; ++i) {
            const size_t at = 16 + 32 + 64 * i;
            const u32 lane = i / PerLane, k = i % PerLane;
            Put16(block, at + 4, static_cast<u16>(i));
            Put16(block, at + 6, ChartKind::Entry);
            PutF(block, at + 12, 120.0f * static_cast<f32>(k));
            PutF(block, at + 16, 90.0f * static_cast<f32>(lane));
            for (int l = 0; l < 8; ++l)
                Put16(block, at + 32 + 2 * l, 0xFFFF);
            for (int d = 0; d < 8; ++d)
                Put16(block, at + 48 + 2 * d, 0xFFFF);
            if (k + 1 < PerLane) Put16(block, at + 32, static_cast<u16>(i + 1));
            if (k % 4 == 0 && lane + 1 < Lanes && k + 1 < PerLane)
                Put16(block, at + 34, static_cast<u16>(ChartLink::HorizontalFirst | (i + PerLane + 1)));
            entries[16 + 24 * i + 1] = 200;
            entries[16 + 24 * i + 2] = 3;
        }
        HRCommon* shared = HRCommon::Create();
        for (int h : {9, 19, 22, 24})
            (void)shared->holders[h].SetData(sheet.data(), sheet.size(), nullptr, h);
        (void)shared->holders[23].SetData(links.data(), links.size(), nullptr, 23);
        shared->cellSizes[1] = 24;
        shared->cellSizesF[1] = 24.0f;
        struct HeapBuffer : Ov::Graphics::CommandContextBuffer {
            HeapBuffer() {
                block = static_cast<u8*>(::operator new(BufferBytes));
                begin = current = block;
                capacity = BufferBytes;
            }
            ~HeapBuffer() override { ::operator delete(block); }
        };
        buffer = std::make_shared<HeapBuffer>();
        list.SetAllocator(buffer);
        page = Kivo::Framework::NewMenuWindow<ChartMenu>();
        page->model.InitTextureSlots();
        page->model.Reset(0);
        page->model.Setup(block.data(), block.size(), HRTable{entries.data(), entries.size()});
        // The middle of the chart at zoom 0.5.
        page->model.zoom = 0.5f;
        page->model.SetView(-120.0f * PerLane / 2, -90.0f * Lanes / 2);
        page->model.UpdateLayout(false, false, 0.0f, 0.0f);
    }
    void Rewind() {
        buffer->Rewind();
        list.Clear();
    }
};

FullChart& Chart() {
    static FullChart chart;
    return chart;
}

void ChartFrameCulled(benchmark::State& state) {
    FullChart& c = Chart();
    for (auto _ : state) {
        c.Rewind();
        c.page->model.UpdateLayout(true, false, 0.0f, 0.0f);
        c.page->Draw(c.list);
        benchmark::DoNotOptimize(c.list.first);
    }
    state.counters["junctions"] = c.page->model.junctionCount;
}
BENCHMARK(ChartFrameCulled);

// Every route's segments and every node's icon, wherever they lie.
void ChartFrameEverything(benchmark::State& state) {
    FullChart& c = Chart();
    ChartCommon& m = c.page->model;
    const HRCommon* shared = HRCommon::Get();
    for (auto _ : state) {
        c.Rewind();
        m.UpdateLayout(true, false, 0.0f, 0.0f);
        for (u32 i = 0; i < m.nodeCount; ++i) {
            const ChartNodeState& s = m.states[i];
            for (int k = 0; k < 8; ++k) {
                const i32 t = m.LinkTarget(m.LinkOf(i, k));
                if (t < 0) continue;
                const ChartNodeState& e = m.states[t];
                // Right first, then down: the bend at (target x, source y).
                c.list.AddQuad(1, std::min(s.screenX, e.screenX), s.screenY - 16.0f, 0.125f,
                               std::abs(e.screenX - s.screenX), 32.0f, 0, 0, 128, 128);
                if (e.screenY != s.screenY)
                    c.list.AddQuad(0, e.screenX - 16.0f, std::min(s.screenY, e.screenY), 0.125f, 32.0f,
                                   std::abs(e.screenY - s.screenY), 0, 0, 128, 128);
            }
            shared->DrawPortraitCell(c.list, 0, false, s.screenX - 5.5f, s.screenY - 5.5f, 0.625f, s.scale);
        }
        benchmark::DoNotOptimize(c.list.first);
    }
}
BENCHMARK(ChartFrameEverything);

} // namespace

BENCHMARK_MAIN();
