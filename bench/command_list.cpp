// A frame's draw-command list: recording into a per-frame buffer and running it against the
// graphics manager. Recording must stay a cursor bump and a few stores, execution one switch
// per record, with no heap traffic in either; the numbers show commands per second.
#include <benchmark/benchmark.h>

#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"

namespace {

using namespace Ov::Graphics;

constexpr u64 kBufferSize = 4u << 20;

// One sprite's worth of state and draw: the mix a map frame records most.
void RecordSprites(CommandContext& list, int sprites, const void* vertices) {
    const f32 zero[4] = {};
    for (int i = 0; i < sprites; ++i) {
        list.SetState13(0, 0);
        list.SetTexture(4, zero, zero);
        list.SetState2A(97);
        list.SetVertexData(vertices);
        list.Draw(6, 8);
        list.SetState13(1, 1);
    }
}

std::shared_ptr<CommandContextBuffer> MakeBuffer() {
    struct HeapBuffer : CommandContextBuffer {
        HeapBuffer() {
            block = static_cast<u8*>(::operator new(kBufferSize));
            begin = current = block;
            capacity = kBufferSize;
        }
        ~HeapBuffer() override {
            ::operator delete(block);
            block = nullptr;
        }
    };
    return std::make_shared<HeapBuffer>();
}

void BM_Record(benchmark::State& state) {
    const int sprites = static_cast<int>(state.range(0));
    auto buffer = MakeBuffer();
    CommandContext list;
    list.SetAllocator(buffer);
    const u8 vertices[64] = {};
    for (auto _ : state) {
        buffer->Rewind();
        list.Clear();
        RecordSprites(list, sprites, vertices);
        benchmark::DoNotOptimize(list.first);
    }
    state.SetItemsProcessed(state.iterations() * sprites * 6);
}
BENCHMARK(BM_Record)->Arg(1000)->Arg(10000);

void BM_Execute(benchmark::State& state) {
    const int sprites = static_cast<int>(state.range(0));
    auto buffer = MakeBuffer();
    CommandContext list;
    list.SetAllocator(buffer);
    const u8 vertices[64] = {};
    RecordSprites(list, sprites, vertices);
    ksGraphics::KestoGraphicsManager manager(1920, 1080, 1920, 1080, nullptr);
    manager.Initialize();
    for (auto _ : state) {
        CommandListState s;
        s.Reset();
        ExecuteCommandList(s, manager, list.GetFirst());
        manager.FinishCommandList();
    }
    state.SetItemsProcessed(state.iterations() * sprites * 6);
}
BENCHMARK(BM_Execute)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
