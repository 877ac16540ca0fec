// A generated movie (640x360, 60 VP8 pictures at 30 a second) played as the game plays it: the
// movie player's four threads, the console decoder's three frame buffers and, once a game step,
// the newest ready frame copied into a texture pair. Against FFmpeg called directly in one loop.
// The steps run on the stepped clock, as a recorded run does: each step waits for the frames
// due at it and no longer, so the time is the work and the hand-overs, not the movie's length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MovieBench.h"
#include "kivo/framework/AreaPool.h"
#include "kivo/framework/VideoSwitchDecoder.h"
#include "nn/fs/Mount.h"
#include "nn/host/HostOptions.h"
#include "nn/os/SteppedClock.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"

namespace {

using Kivo::Framework::MoviePlayer;
using Kivo::Framework::MovieResultSuccess;
using Kivo::Framework::VideoSwitchDecoder;

// The texture side without a GPU: each plane is copied row by row into memory of its own, as
// the upload into a texture copies it.
class CopyingGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription&) override {
        return std::make_shared<Ov::Graphics::Texture>();
    }
    void WriteTexturePixels(const std::shared_ptr<Ov::Graphics::Texture>&,
                            const Ov::Graphics::ImageRecord& image) override {
        const u32 rowBytes = image.width * (planes % 2 == 0 ? 1 : 2);
        texture.resize(static_cast<size_t>(rowBytes) * image.height);
        const u8* src = static_cast<const u8*>(image.external);
        for (u32 y = 0; y < image.height; ++y)
            std::memcpy(texture.data() + static_cast<size_t>(y) * rowBytes, src + static_cast<size_t>(y) * image.rowPitch,
                        rowBytes);
        ++planes;
    }
    std::vector<u8> texture;
    int planes = 0;
};

// The movie as a content file the player reads through the file layer.
struct MovieContent {
    MovieContent() {
        char dir[] = "/tmp/kivo-bench-movie-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        root = dir;
        const std::vector<u8>& movie = kivo::bench::BenchMovie();
        std::ofstream(root + "/bench.webm", std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        nn::host::Options().dataDir = root;
        std::size_t cacheSize = 0;
        if (!nn::fs::QueryMountRomCacheSize(&cacheSize).IsSuccess()) return;
        cache.resize(cacheSize);
        mounted = nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess();
    }
    ~MovieContent() {
        if (mounted) nn::fs::Unmount("rom");
        if (!root.empty()) {
            std::remove((root + "/bench.webm").c_str());
            ::rmdir(root.c_str());
        }
    }
    std::string root;
    std::vector<u8> cache;
    bool mounted = false;
};

// One playback from opening to the player's end; the frames uploaded.
int PlayOnce(CopyingGraphics& graphics) {
    VideoSwitchDecoder decoder;
    VideoSwitchDecoder::Impl& s = *decoder.impl;
    s.opening = 1;
    s.player = std::make_unique<MoviePlayer>(decoder.impl);
    i32 track = -1;
    if (s.player->Initialize() != MovieResultSuccess ||
        s.player->SetDataSource(&s.reader, "rom:/bench.webm") != MovieResultSuccess ||
        s.player->SelectVideoTrack(&track) != MovieResultSuccess || track < 0 ||
        s.player->SetDecoderMode(movie::DecoderMode_Copy) != MovieResultSuccess)
        return -1;
    s.steppedPacing = true;
    s.player->SetSteppedPacing(true);
    if (s.player->Prepare(false) != MovieResultSuccess) return -1;
    decoder.Start();
    const int before = graphics.planes;
    // Two seconds of movie are 120 steps; a stuck player ends the run.
    for (int step = 0; step < 600 && !decoder.IsStopped(); ++step) {
        nn::os::host::AdvanceSteppedClock();
        decoder.Update();
        VideoSwitchDecoder::UploadFrame();
    }
    return (graphics.planes - before) / 2;
}

void BM_PlayerToTextures(benchmark::State& state) {
    static const bool stepped = [] {
        nn::os::host::EnableSteppedClock(0);
        return true;
    }();
    (void)stepped;
    framework_test::AreaPool area(Ov::Memory::MS_movie, 16u << 20, "movie bench");
    MovieContent content;
    if (!content.mounted) {
        state.SkipWithError("the movie content could not be mounted");
        return;
    }
    CopyingGraphics graphics;
    for (auto _ : state) {
        const int uploaded = PlayOnce(graphics);
        // The first picture is shown at the start and then each new one once.
        if (uploaded < kivo::bench::MovieFrames - 2) {
            state.SkipWithError(("only " + std::to_string(uploaded) + " frames reached the textures").c_str());
            break;
        }
        state.counters["frames"] = uploaded;
        benchmark::DoNotOptimize(graphics.texture.data());
    }
}
BENCHMARK(BM_PlayerToTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegDirect(benchmark::State& state) {
    std::vector<u8> frame(static_cast<size_t>(kivo::bench::MovieWidth + 32) * kivo::bench::MovieHeight * 2);
    for (auto _ : state) {
        if (kivo::bench::DecodeWithFfmpeg(kivo::bench::BenchMovie(), frame) != kivo::bench::MovieFrames)
            state.SkipWithError("frames missing");
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FfmpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
