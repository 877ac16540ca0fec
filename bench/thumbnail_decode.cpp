// Twelve save thumbnails (384x216 JPEGs) decoded through the save/load decoder's two workers,
// against libjpeg-turbo called directly on one thread for the same twelve.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/jpeg/KestoCodec.h"
#include "ov/threading/KestoThreadManager.h"

namespace {

using namespace Kivo::Application::MenuSaveLoad;
constexpr int Thumbnails = 12;

struct Setup {
    Setup() {
        ks::memory::MemorySys::getInstance();
        SetupMemoryAreas();
        std::vector<u8> pixels(ThumbnailPixelBytes);
        for (int n = 0; n < Thumbnails; ++n) {
            u32 x = 2463534242u + u32(n);
            for (u32 i = 0; i < ThumbnailPixelBytes; i += 4) {
                const u32 px = i / 4;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                pixels[i] = u8(px % ThumbnailWidth + n * 10);
                pixels[i + 1] = u8(px / ThumbnailWidth + (x & 15));
                pixels[i + 2] = u8((px % 97) * 2);
                pixels[i + 3] = 255;
            }
            std::vector<u8> jpeg(ThumbnailJpegBytes);
            const int size = EncodeThumbnail(pixels.data(), ThumbnailPixelBytes, jpeg.data(), ThumbnailJpegBytes);
            jpeg.resize(size > 0 ? u32(size) : 0);
            jpegs.push_back(jpeg);
        }
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
    Ov::Jpeg::Kesto::KestoCodec codec;
    std::vector<std::vector<u8>> jpegs;
};

Setup& Data() {
    static Setup s;
    return s;
}

void BM_DecoderWorkers(benchmark::State& state) {
    Setup& s = Data();
    MenuSaveLoadThumbnailDecoder decoder;
    for (auto _ : state) {
        int next = 0;
        while (next < Thumbnails) {
            // Six records: shown ones are reused for the rest.
            if (decoder.Request(next, s.jpegs[next].data(), s.jpegs[next].size()))
                ++next;
            else
                std::this_thread::yield();
            decoder.Tick();
        }
        while (!decoder.IsIdle())
            std::this_thread::yield();
        decoder.Tick();
        decoder.Tick();
    }
    state.SetItemsProcessed(i64(state.iterations()) * Thumbnails);
}
BENCHMARK(BM_DecoderWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibjpegDirect(benchmark::State& state) {
    Setup& s = Data();
    std::vector<u8> out(ThumbnailPixelBytes);
    for (auto _ : state) {
        for (const std::vector<u8>& jpeg : s.jpegs) {
            jpeg_decompress_struct cinfo;
            jpeg_error_mgr err;
            cinfo.err = jpeg_std_error(&err);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
            jpeg_read_header(&cinfo, TRUE);
            cinfo.out_color_space = JCS_EXT_RGBA;
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = out.data() + u64(cinfo.output_scanline) * ThumbnailWidth * 4;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * Thumbnails);
}
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
