// Getting pictures out of the renderer: queued captures of the current target into BMP files,
// the read-back of the selected set's finished scene, and joining sixteen captured tiles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ks/fio/FileIO.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/StateBatches.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/Bitmap.h"
#include "nn/diag/Log.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/CaptureTiles.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/io/FileManager.h"
#include "ov/memory/Memory.h"

namespace Ov::Graphics::ksGraphics {

void KestoGraphicsManager::CaptureScreen(const std::string& path, const std::string& secondName) {
    Texture* target = renderState.renderTarget;
    if (target == nullptr || target->GetEngineTexture() == nullptr) return;
    auto* maker = NewFrameObject<ScreenCaptureBatchMaker>(path.c_str(), target->GetInstanceId(), secondName.c_str());
    if (maker == nullptr) return;
    QueueMaker(maker);
}

void KestoGraphicsManager::TakeRequestedCapture() {
    if (renderState.captureRequested == 0) return;
    renderState.captureRequested = 0;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u", renderState.presentCount > 0 ? renderState.presentCount - 1 : 0u);
    CaptureScreen(CaptureFolder, name);
}

std::shared_ptr<Texture> KestoGraphicsManager::GetReadbackTarget() {
    return mainSets[renderTargetSet].target;
}

bool KestoGraphicsManager::ReadMainRenderTarget(u8* out, std::size_t size, int* width, int* height) {
    const std::shared_ptr<Texture> target = GetReadbackTarget();
    ks::gfx::Texture* engine = target ? EngineOf(target.get()) : nullptr;
    if (engine == nullptr) return false;
    const u32 w = engine->getWidth(), h = engine->getHeight();
    if (width != nullptr) *width = static_cast<int>(w);
    if (height != nullptr) *height = static_cast<int>(h);
    const u64 bytes = u64{w} * h * 4;
    if (out == nullptr || bytes == 0 || size < bytes) return false;
    if (!engine->readBack(out, bytes)) return false;
    // Four bytes a pixel become three, in place, front to back.
    for (u64 i = 0; i < u64{w} * h; ++i) {
        out[i * 3] = out[i * 4];
        out[i * 3 + 1] = out[i * 4 + 1];
        out[i * 3 + 2] = out[i * 4 + 2];
    }
    return true;
}

void KestoGraphicsManager::ReleaseStitchBitmap() {
    if (stitchBitmap != nullptr) stitchBitmap->releaseReference();
    stitchBitmap = nullptr;
    if (stitchHeap != nullptr) stitchHeap->~MemoryPool();
    stitchHeap = nullptr;
    std::free(stitchHeapBlock);
    stitchHeapBlock = nullptr;
}

bool KestoGraphicsManager::StitchCaptureTiles(const std::string& folder, const std::string& name, i32 width,
                                              i32 height) {
    if (width <= 0 || height <= 0) return false;
    const u32 W = static_cast<u32>(width), H = static_cast<u32>(height);
    const u32 w = screenWidth, h = screenHeight;
    if (stitchBitmap == nullptr || stitchBitmap->width != W || stitchBitmap->height != H) {
        ReleaseStitchBitmap();
        // The debug area's pool; a picture larger than it holds (four times a 1920 x 1080
        // screen each way is 127 MiB, the area 48) gets a pool of its own on this host.
        ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(Ov::Memory::MS_debug);
        const u64 bytes = u64{W} * H * 4 + ks::util::Bitmap::HeaderSize + ks::util::Bitmap::PixelAlignment * 4 + 4096;
        if (pool == nullptr || pool->getMaxFreeSize() < bytes) {
            const u64 size = (bytes + ks::memory::PoolObjectSize + 65536 + 4095) / 4096 * 4096;
            stitchHeapBlock = std::aligned_alloc(4096, size);
            ks::memory::MemoryPoolDesc d;
            d.memory = stitchHeapBlock;
            d.size = size;
            d.name = "stitch";
            d.flags = ks::memory::PoolAttrRegistered;
            pool = stitchHeap = stitchHeapBlock != nullptr ? ks::memory::createMemoryPool(d) : nullptr;
        }
        void* m = pool != nullptr ? pool->allocate(sizeof(ks::util::Bitmap), 16) : nullptr;
        if (m == nullptr) return false;
        stitchBitmap = ::new (m) ks::util::Bitmap();
        stitchBitmap->addReference();
        if (!stitchBitmap->create(pool, W, H, 1)) {
            nn::diag::LogVerbose(0, "graphics: no room for a %ux%u stitched picture", W, H);
            ReleaseStitchBitmap();
            return false;
        }
        std::memset(stitchBitmap->pixels, 0, u64{W} * H * 4);
    }
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    for (u32 k = 1; k <= 16; ++k) {
        const std::string tile = folder + "/" + std::to_string(k) + "_.bmp";
        std::vector<unsigned char> bytes;
        if (files == nullptr || !files->ReadAll(Ov::String(tile.c_str()), bytes, false)) bytes.clear();
        if (CopyCaptureTile(bytes.data(), bytes.size(), k - 1, w, h, stitchBitmap->pixels, W, H) == TileCopy::Short &&
            shortTileLogged == 0) {
            // Once: a missing or cut tile is skipped, not read past its end.
            shortTileLogged = 1;
            nn::diag::LogVerbose(0, "graphics: capture tile %s holds no whole %ux%u picture; skipped", tile.c_str(), w,
                                 h);
        }
    }
    const bool written = ks::gfx::writeCaptureFile(nullptr, *stitchBitmap, "map2", name.c_str(), 2, "");
    nn::diag::LogVerbose(0, "graphics: %u tiles of %ux%u stitched into map2/%s.bmp (%ux%u)%s", 16u, w, h, name.c_str(),
                         W, H, written ? "" : ": not written");
    // The tiles go through the engine's file devices; this host's offer no removal, so they stay.
    for (const u8 device : {u8(5), u8(4)}) {
        ks::fio::FileIO* io = ks::fio::createFileIO(device);
        if (io == nullptr) continue;
        for (u32 k = 1; k <= 16; ++k)
            (void)io->removeFile((folder + "/" + std::to_string(k) + "_.bmp").c_str());
        (void)io->deleteDirectory(folder.c_str());
        io->releaseReference();
    }
    return written;
}

} // namespace Ov::Graphics::ksGraphics
