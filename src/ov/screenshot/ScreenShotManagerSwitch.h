#pragma once
// Screenshots: the overlay image that the platform stamps on captures, and switching captures
// on and off.
#include "common/Types.h"
#include "ks/fnd/ScopedBuffer.h"

namespace Ov::ScreenShot {

// A texture file of the game file layer: its size, then its whole content.
class OverlayImageFile {
public:
    virtual ~OverlayImageFile() = default;
    virtual u64 GetSize() = 0;
    virtual bool Read(void* buffer, u64 size) = 0;
};

// What the graphics core reads from a texture file held in memory.
struct OverlayTexture {
    const u8* pixels = nullptr; // level 0, inside the file's bytes
    u64 dataSize = 0;           // level-0 data size
    i32 width = 0;
    i32 height = 0;
};

class ScreenShotManager {
public:
    virtual ~ScreenShotManager() = default;
    virtual void SetOverlayImage(OverlayImageFile& file, int x, int y) = 0;
    virtual void EnableScreenShot() = 0;
    virtual void DisableScreenShot() = 0;
    virtual void Update() = 0;
    virtual void Finalize() = 0;
};

namespace Kesto {

class ScreenShotManagerSwitch : public ScreenShotManager {
public:
    static constexpr u64 OverlayFrameBufferSize = 0x3C0000;
    static constexpr u32 OverlayAlignment = 4096;
    static constexpr int FrameBufferArea = 0;
    static constexpr int ImageArea = 7;
    static constexpr int FrameWidth = 1280;
    static constexpr int FrameHeight = 720;

    // Opens a texture file held in memory (the graphics core installs it). False for data it
    // cannot read.
    using TextureOpener = bool (*)(const u8* data, u64 size, OverlayTexture& texture);
    static void SetTextureOpener(TextureOpener opener);

    ScreenShotManagerSwitch();
    ~ScreenShotManagerSwitch() override;

    // (x, y) in layout coordinates of a 1920 x 1080 screen. Reports nothing: a file that cannot
    // be read or opened leaves the overlay as it was.
    void SetOverlayImage(OverlayImageFile& file, int x, int y) override;
    void EnableScreenShot() override;
    void DisableScreenShot() override;
    void Update() override {}
    void Finalize() override {}

    // The capture-frame position of an image placed at layout (x, y), kept inside the frame
    // where its size allows.
    static void PlaceOverlay(int x, int y, int width, int height, int& outX, int& outY);

    const u8* GetOverlayFrameBuffer() const { return overlayFrameBuffer.get(); }

private:
    ks::fnd::ScopedBuffer<unsigned char, ks::free_ptr> overlayFrameBuffer;
};

} // namespace Kesto
} // namespace Ov::ScreenShot
