// Decoding a 10 s stereo Opus material through the engine's decoder pool (queue, decode thread,
// ring, read) against calling libopus directly on the same packets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include "nn/codec/OpusDecoder.h"
#include "sonk/core/Memory.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "writers/OpusMaterialWriter.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

const kivo::tools::OpusMaterial& Material() {
    static const kivo::tools::OpusMaterial m = [] {
        std::vector<i16> pcm(48000 * 10 * 2);
        for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[2 * i] = i16(9000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
            pcm[2 * i + 1] = i16(9000.0 * std::sin(2.0 * M_PI * 554.0 * double(i) / 48000.0));
        }
        kivo::tools::OpusMaterial out;
        kivo::tools::BuildOpusMaterial(pcm, kivo::tools::OpusMaterialSpec{}, &out);
        return out;
    }();
    return m;
}

void BM_OpusDirect(benchmark::State& state) {
    const auto& m = Material();
    std::vector<u8> work(nn::codec::GetHardwareOpusDecoderWorkBufferSize(48000, 2));
    std::vector<i16> frame(960 * 2);
    const std::size_t stride = static_cast<std::size_t>(m.frameSize) + 8;
    for (auto _ : state) {
        nn::codec::HardwareOpusDecoder d;
        d.Initialize(48000, 2, work.data(), work.size());
        i64 total = 0;
        for (u32 p = 0; p < m.packetCount; ++p) {
            int n = 0;
            d.DecodeInterleaved(&n, frame.data(), frame.size() * 2, m.packets.data() + p * stride + 8,
                                static_cast<std::size_t>(m.frameSize));
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_OpusDirect)->Unit(benchmark::kMillisecond);

void BM_OpusDecoderPool(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::StartDecodeThread(0, -1);
    const auto& m = Material();
    std::vector<i16> out(4096);
    for (auto _ : state) {
        sonk::OpusDecoderSlot* d = nullptr;
        sonk::AcquireOpusDecoder(&d, sonk::DataRecord(m.record.data(), u32(m.record.size())), nullptr);
        sonk::QueueOpusInput(d, m.packets.data(), u32(m.packets.size()), sonk::kOpusInputLast, 0);
        bool ended = false;
        i64 total = 0;
        while (!ended)
            total += sonk::ReadOpusPcm(d, out.data(), i32(out.size() * 2), &ended);
        benchmark::DoNotOptimize(total);
    }
    sonk::StopDecodeThread();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_OpusDecoderPool)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
