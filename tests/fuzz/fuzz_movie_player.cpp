// A movie played as the game plays it: the input's first two bytes pick the update at which
// the movie is stopped (0-299), the rest is the movie file 2000/1 of a content folder of its
// own. The movie manager plays it through the player's threads on the stepped clock; the run
// stops when the stop passes its bound or needs the player's threads left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "FuzzSupport.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "nn/fs/Mount.h"
#include "nn/host/HostOptions.h"
#include "nn/os/SteppedClock.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/FileTableWriter.h"

namespace {

// Plane textures as plain records: the pictures are counted, not drawn.
class PlaneGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription&) override {
        return std::make_shared<Ov::Graphics::Texture>();
    }
};

struct Content {
    std::filesystem::path dir;
    std::vector<u8> romCache;
    Kivo::Platform::FileSystem* fs = nullptr;
};

// The content folder, the file layer over it, the rom mount and the clock, made once.
Content& Setup() {
    static Content* content = [] {
        fuzz::memoryAreas();
        auto* c = new Content();
        c->dir = std::filesystem::temp_directory_path() / ("kivo-fuzz-movie-" + std::to_string(::getpid()));
        std::filesystem::create_directories(c->dir / "2000");
        kivo::tools::FileTableFile movies;
        movies.fileId = Kivo::Framework::MovieFileId;
        kivo::tools::FileTableRange r;
        r.first = 1;
        r.kind = 5;
        r.elements.push_back({"2000/1.webm", 0});
        movies.ranges.push_back(r);
        const std::vector<u8> table = kivo::tools::WriteFileTable({movies});
        std::ofstream(c->dir / "FileTable.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
        std::ofstream(c->dir / "2000/1.webm", std::ios::binary).put('\0');
        nn::host::Options().dataDir = c->dir.string();
        Kivo::Platform::SetDataRoot("rom:/");
        static Ov::Threading::Kesto::KestoThreadManager threads;
        static PlaneGraphics graphics;
        // On the heap, not in a memory area: the leak check sees what the layer holds through it.
        c->fs = new Kivo::Platform::FileSystem();
        if (c->fs->MountFileTable(nullptr) < 0) std::abort();
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        c->romCache.resize(cacheSize);
        if (!nn::fs::MountRom("rom", c->romCache.data(), c->romCache.size()).IsSuccess()) std::abort();
        nn::os::host::EnableSteppedClock(1000000000LL);
        // The end rules' and the stop's own lines are what a run of many inputs would drown in.
        nn::diag::SetLogLevel(-1);
        return c;
    }();
    return *content;
}

void Step(Kivo::Framework::MovieDecoder& movie) {
    nn::os::host::AdvanceSteppedClock();
    movie.Update();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Content& content = Setup();
    fuzz::Input in{data, size};
    const int stopAt = static_cast<int>((in.byte() | in.byte() << 8) % 300);
    {
        std::ofstream file(content.dir / "2000/1.webm", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(in.size));
    }
    using Kivo::Framework::MovieDecoder;
    MovieDecoder movie;
    (void)movie.Play(0, Kivo::Framework::MovieFileId, 1);
    movie.Start();
    for (int update = 0; update < stopAt && !movie.IsFinished(); ++update) Step(movie);
    movie.RequestStop(0);
    int calls = 1;
    while (!movie.UpdateStop()) {
        if (++calls > MovieDecoder::StopWaitUpdates + 4) __builtin_trap();
        Step(movie);
    }
    // A stop that had to leave threads behind is a hang the input caused.
    if (movie.stopUpdates >= MovieDecoder::StopWaitUpdates) __builtin_trap();
    return 0;
}
