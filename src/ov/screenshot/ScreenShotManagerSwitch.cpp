#include "ov/screenshot/ScreenShotManagerSwitch.h"

#include <cstring>

#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryArea.h"
#include "nn/oe/ApplicationServices.h"

namespace Ov::ScreenShot::Kesto {

namespace {

ScreenShotManagerSwitch::TextureOpener s_textureOpener = nullptr;

// From the area's pool; without memory areas (tools, tests) the C heap stands in. Both
// release through ks::memory::free.
void* AllocateIn(int area, u64 size, u32 alignment) {
    if (ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(area))
        return ks::memory::allocateInPool(pool, size, alignment);
    return ks::memory::cheap::AlignedAlloc(alignment, (size + alignment - 1) / alignment * alignment);
}

} // namespace

void ScreenShotManagerSwitch::SetTextureOpener(TextureOpener opener) {
    s_textureOpener = opener;
}

ScreenShotManagerSwitch::ScreenShotManagerSwitch() {
    overlayFrameBuffer.reset(
        static_cast<unsigned char*>(AllocateIn(FrameBufferArea, OverlayFrameBufferSize, OverlayAlignment)));
    if (overlayFrameBuffer) nn::oe::InitializeCopyrightFrameBuffer(overlayFrameBuffer.get(), OverlayFrameBufferSize);
}

ScreenShotManagerSwitch::~ScreenShotManagerSwitch() = default;

void ScreenShotManagerSwitch::PlaceOverlay(int x, int y, int width, int height, int& outX, int& outY) {
    // Layout coordinates of 1920 x 1080 to the 1280 x 720 capture frame.
    outX = static_cast<int>(static_cast<f32>(x) * 0.6666667f);
    outY = static_cast<int>(static_cast<f32>(y) * 0.6666667f);
    if (outX + width > FrameWidth) outX = FrameWidth - width;
    if (outY + height > FrameHeight) outY = FrameHeight - height;
}

void ScreenShotManagerSwitch::SetOverlayImage(OverlayImageFile& file, int x, int y) {
    const u64 size = file.GetSize();
    if (size == 0) return;
    u8* block = static_cast<u8*>(AllocateIn(ImageArea, size, 16));
    if (block == nullptr) return;
    OverlayTexture texture;
    const bool opened = file.Read(block, size) && s_textureOpener != nullptr && s_textureOpener(block, size, texture);
    // The opener's answer must stay inside the file's bytes.
    const bool inside = opened && texture.pixels >= block && texture.pixels <= block + size && texture.dataSize != 0 &&
                        texture.dataSize <= static_cast<u64>(block + size - texture.pixels) && texture.width > 0 &&
                        texture.height > 0;
    if (inside) {
        int placedX = 0;
        int placedY = 0;
        PlaceOverlay(x, y, texture.width, texture.height, placedX, placedY);
        if (void* copy = AllocateIn(ImageArea, texture.dataSize, OverlayAlignment)) {
            std::memcpy(copy, texture.pixels, texture.dataSize);
            nn::oe::SetCopyrightImage(copy, texture.dataSize, placedX, placedY, texture.width, texture.height, 1);
            ks::memory::free(copy);
        }
    }
    ks::memory::free(block);
}

void ScreenShotManagerSwitch::EnableScreenShot() {
    nn::oe::EnableScreenShot();
}

void ScreenShotManagerSwitch::DisableScreenShot() {
    nn::oe::DisableScreenShot();
}

} // namespace Ov::ScreenShot::Kesto
