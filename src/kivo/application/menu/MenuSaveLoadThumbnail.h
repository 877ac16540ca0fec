#pragma once
// The save thumbnail: a copy of the game screen in a 384x216 render target with the banner (and
// on request a chapter picture) drawn over it, read back and encoded as a JPEG that fits the
// save's 102,400 bytes. The frame's draw calls the capture's hook with its command list; the
// save windows step it once a frame until the JPEG is ready and then ask it to close.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics
namespace Ov::Threading {
class Thread;
}
namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application::MenuSaveLoad {

// Reverses the order of `height` rows of `pitch` bytes in place.
void FlipRowsUpright(u8* pixels, u32 pitch, u32 height);
// Encodes a 384x216 RGBA image (pitch 1536) into `out`; the JPEG's size, or -1 when there is
// no codec or the image does not fit `capacity` bytes (nothing is written past it).
int EncodeThumbnail(const u8* pixels, u32 pixelBytes, u8* out, u32 capacity);

// The global request flag a capture raises when it starts.
inline constexpr int CaptureRequestFlag = 13;

class MenuSaveLoadThumbnail {
public:
    enum : i32 {
        Idle = 0,
        CopyScreen = 1,
        LoadResources = 2,
        WaitResources = 3,
        DrawOverlays = 4,
        OneMoreFrame = 5,
        ReadBack = 6,
        WaitReadBack = 7,
        StartEncode = 8,
        WaitEncode = 9,
        Ready = 10,
        Finish = 11,
        Finished = 12,
    };
    static constexpr u32 BannerFile = 350, BannerFileIndex = 2;
    static constexpr u32 ChapterFile = 300, ChapterFileIndex = 6;

    struct Resource {
        Kivo::Platform::FileDesc* request = nullptr;
        i32 size = 0;
        u8* data = nullptr;
    };
    // One "MenuSaveLoadThumbnail::Encode" thread; `Run` hands it one pass of its body.
    struct Worker {
        std::shared_ptr<Ov::Threading::Thread> thread;
        std::mutex mutex;
        std::condition_variable wake;
        u8 runRequested = 0;
        u8 stop = 0;
        std::atomic<u32> done{0};
        std::atomic<u32> inFlight{0}; // counted as work the frame loop waits for
    };

    // The render target "thumbnailRtt" (made when the graphics manager exists, else at the first
    // Start) and the encode worker; the frame's draw hook is registered here.
    MenuSaveLoadThumbnail();
    ~MenuSaveLoadThumbnail();
    MenuSaveLoadThumbnail(const MenuSaveLoadThumbnail&) = delete;
    MenuSaveLoadThumbnail& operator=(const MenuSaveLoadThumbnail&) = delete;

    // Only while idle: kind 0 goes straight to Ready without a picture; any other kind starts a
    // capture with chapter picture `value` (0 none, else 1-based).
    void Start(i32 kind, i32 value);
    // The per-frame step (states 2-12); answers the state.
    i32 Update();
    // Called by the frame's draw with its list and the picture the frame drew (the screen).
    void DrawHook(Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* screen);
    void ReleaseBuffers();
    bool IsIdle() const { return state == Idle; }
    bool IsReady() const { return state == Ready; }
    // The JPEG once Ready (null and 0 when the capture had no picture).
    const u8* Jpeg() const { return jpegSize > 0 ? jpeg : nullptr; }
    i32 JpegSize() const { return jpegSize > 0 ? jpegSize : 0; }

    Resource resources[4];
    u8* pixels = nullptr;
    i32 pixelSize = 0;
    u8* jpeg = nullptr;
    i32 jpegCapacity = 0;
    i32 jpegSize = 0;
    // Banner (0) and chapter (3) images; the others stay empty.
    std::shared_ptr<Ov::Graphics::Texture> images[5];
    std::shared_ptr<Ov::Graphics::Texture> renderTarget;
    i32 state = Idle;
    i32 kind = 0;
    i32 chapterValue = 0;
    u8 readbackDone = 0;
    u8 encodeDone = 0;
    u8 consumed = 0;
    u8 closeRequested = 0;
    Worker readbackTask;
    Worker encodeTask;
    // One-shot: a user's own drawing, called with the frame's list by the next hook call.
    std::function<void(Ov::Graphics::CommandContext&)> drawCallback;
    // Kept until cleared: drawn behind the save windows every frame while they are up (the
    // world map puts its scene there). Setting it takes the frame's draw hook when it is free,
    // so that it is drawn without a capture running too.
    void SetBackgroundDraw(std::function<void(Ov::Graphics::CommandContext&)> draw);
    void ClearBackgroundDraw() { backgroundDraw = nullptr; }
    bool HasBackgroundDraw() const { return static_cast<bool>(backgroundDraw); }

private:
    bool EnsureRenderTarget();
    void LoadResource();
    bool ResourcesLoaded() const;
    void ReleaseRequests();
    void BuildImages();
    void ReadBackPixels();
    void EncodePixels();
    void BeginTargetDraw(Ov::Graphics::CommandContext& commands);
    void DrawImage(Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* image);
    static int EncodeEntry(unsigned size, const void* argument);
    std::function<void(Ov::Graphics::CommandContext&)> backgroundDraw;
    void RunWorker(Worker& w);
};

// The save/load manager's capture: Start with kind 2 when idle.
void StartSaveCapture(MenuSaveLoadThumbnail* capture);
// Its per-frame step; the state (0 without a capture).
i32 UpdateSaveWindowResources(MenuSaveLoadThumbnail* capture = nullptr);
// The save windows are done with the JPEG: the capture releases it and goes idle.
void SetSaveLoadWindowCloseFlag(MenuSaveLoadThumbnail* capture = nullptr);

} // namespace Kivo::Application::MenuSaveLoad
