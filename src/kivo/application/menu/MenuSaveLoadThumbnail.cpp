#include "kivo/application/menu/MenuSaveLoadThumbnail.h"

#include "kivo/framework/MenuRequestFlags.h"

#include <algorithm>
#include <cstring>

#include "common/WorkInFlight.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSupport.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/ThreadManager.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "nn/vi/Vi.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/jpeg/Codec.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Application::MenuSaveLoad {

void FlipRowsUpright(u8* pixels, u32 pitch, u32 height) {
    if (pixels == nullptr) return;
    for (u32 top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(pixels + u64(top) * pitch, pixels + u64(top + 1) * pitch, pixels + u64(bottom - 1) * pitch);
}

int EncodeThumbnail(const u8* pixels, u32 pixelBytes, u8* out, u32 capacity) {
    Ov::Jpeg::Codec* codec = Ov::Jpeg::Codec::GetInstance();
    if (codec == nullptr || pixels == nullptr || out == nullptr || pixelBytes < ThumbnailPixelBytes) return -1;
    Ov::Jpeg::JpegEncodeParams p;
    p.pixels = pixels;
    p.output = out;
    p.outputCapacity = capacity;
    p.width = ThumbnailWidth;
    p.height = ThumbnailHeight;
    p.stride = ThumbnailWidth * 4;
    p.memorySpace = Ov::Memory::MS_SAVELOAD;
    p.quality = 0x5F;
    p.qualityStep = 0x05;
    return codec->Encode(p);
}

namespace {

constexpr const char* Tag = "Kivo/Application/Menu/SaveLoad/MenuSaveLoadThumbnail";
// The images are drawn over the whole target in the menus' 480x270 layout space.
constexpr f32 LayoutWidth = 480.0f, LayoutHeight = 270.0f;

void FreeBuffer(u8*& p, i32& size) {
    Ov::Memory::Free(p);
    p = nullptr;
    size = 0;
}

void FrameHook(void* object, Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* screen) {
    static_cast<MenuSaveLoadThumbnail*>(object)->DrawHook(commands, screen);
}

// A picture of a container entry as an engine texture: a BTX block directly, a 32-bit image
// record or pack through the dynamic-texture reader; other forms draw nothing.
std::shared_ptr<Ov::Graphics::Texture> EntryTexture(const ContainerEntry& entry, const char* label) {
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr || entry.data == nullptr || entry.size == 0) return {};
    if (entry.size >= 4 && std::memcmp(entry.data, "btx\0", 4) == 0)
        return g->GetTextureFromBtx(entry.data, entry.size, Ov::Graphics::BtxDescription{});
    std::vector<u8> copy(entry.data, entry.data + entry.size);
    MenuDynamicTexture holder;
    if (!holder.SetData(copy.data(), copy.size(), label, 0) || holder.texture == nullptr) return {};
    const Ov::Graphics::PixelTexture& t = *holder.texture;
    if (t.IsBtx()) return g->GetTextureFromBtx(t.Pixels(), t.size, Ov::Graphics::BtxDescription{});
    if (t.format != Ov::Graphics::TextureFormatRGBA8 || t.Pixels() == nullptr) {
        nn::diag::LogVerbose(0, "kivo: save thumbnail: %s picture is not 32-bit; not drawn", label);
        return {};
    }
    Ov::Graphics::TextureDescription d;
    d.name = label;
    d.width = t.width;
    d.height = t.height;
    std::shared_ptr<Ov::Graphics::Texture> out = g->CreateRenderTexture(d);
    Ov::Graphics::ImageRecord image;
    image.width = t.width;
    image.height = t.height;
    image.rowPitch = t.pitch;
    image.external = t.Pixels();
    image.externalSize = t.size;
    g->WriteTexturePixels(out, image);
    return out;
}

} // namespace

MenuSaveLoadThumbnail::MenuSaveLoadThumbnail() {
    (void)EnsureRenderTarget();
    encodeTask.thread =
        Kivo::Framework::ThreadManager::CreateThread("MenuSaveLoadThumbnail::Encode", EncodeEntry, 35, 0x8000);
    MenuSaveLoadThumbnail* self = this;
    if (encodeTask.thread != nullptr &&
        !Kivo::Framework::ThreadManager::StartThread(encodeTask.thread, sizeof self, &self))
        encodeTask.thread.reset();
}

MenuSaveLoadThumbnail::~MenuSaveLoadThumbnail() {
    FrameDrawHook& hook = g_frameDrawHook;
    if (hook.inUse != 0 && hook.object == this) hook = {};
    {
        std::lock_guard lock(encodeTask.mutex);
        encodeTask.stop = 1;
    }
    encodeTask.wake.notify_all();
    if (encodeTask.thread != nullptr && encodeTask.thread->IsStarted()) encodeTask.thread->Join();
    // A request the worker never took is no longer waited for.
    if (encodeTask.inFlight.exchange(0, std::memory_order_acq_rel) != 0) common::EndWorkInFlight();
    ReleaseRequests();
    ReleaseBuffers();
}

bool MenuSaveLoadThumbnail::EnsureRenderTarget() {
    if (renderTarget != nullptr) return true;
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return false;
    Ov::Graphics::TextureDescription d;
    d.name = "thumbnailRtt";
    d.width = ThumbnailWidth;
    d.height = ThumbnailHeight;
    d.renderTarget = 1;
    renderTarget = g->CreateRenderTexture(d);
    return renderTarget != nullptr;
}

void MenuSaveLoadThumbnail::Start(i32 k, i32 value) {
    if (state != Idle) return;
    consumed = 0;
    closeRequested = 0;
    if (k == 0) {
        state = Ready;
        return;
    }
    kind = k == 2 ? 2 : k == 3 ? 1 : 0;
    readbackDone = 0;
    encodeDone = 0;
    readbackTask.done.store(0, std::memory_order_relaxed);
    encodeTask.done.store(0, std::memory_order_relaxed);
    chapterValue = value;
    (void)EnsureRenderTarget();
    FrameDrawHook& hook = g_frameDrawHook;
    if (hook.inUse == 0) hook = {1, FrameHook, this};
    Kivo::Framework::g_globalRequestFlags[CaptureRequestFlag] = 1;
    if (hook.object != this) {
        // Only the frame's hook leaves the copy state: without it the save goes on pictureless.
        nn::diag::LogVerbose(0, "save thumbnail: the frame's draw hook is taken; saving without a picture");
        state = Ready;
        return;
    }
    state = CopyScreen;
}

i32 MenuSaveLoadThumbnail::Update() {
    switch (state) {
    case LoadResources:
        LoadResource();
        state = WaitResources;
        break;
    case WaitResources:
        if (!ResourcesLoaded()) break;
        ReleaseRequests();
        BuildImages();
        state = DrawOverlays;
        break;
    case ReadBack:
        // The graphics layer reads a target back only on the main thread, after the frame
        // that drew it was presented: that is where this step runs.
        ReadBackPixels();
        state = WaitReadBack;
        break;
    case WaitReadBack:
        if (readbackTask.done.load(std::memory_order_acquire) == 0) break;
        readbackDone = 1;
        state = StartEncode;
        break;
    case StartEncode:
        if (encodeTask.thread != nullptr) {
            // Counted, so that with one game step per display frame the encode ends in the same
            // step on any machine.
            if (encodeTask.inFlight.exchange(1, std::memory_order_acq_rel) == 0) common::BeginWorkInFlight();
            {
                std::lock_guard lock(encodeTask.mutex);
                encodeTask.runRequested = 1;
            }
            encodeTask.wake.notify_all();
        } else {
            EncodePixels(); // no thread could be had: encode here rather than never
        }
        state = WaitEncode;
        break;
    case WaitEncode:
        if (encodeTask.done.load(std::memory_order_acquire) == 0) break;
        encodeDone = 1;
        state = Ready;
        break;
    case Ready:
        if (closeRequested != 0) state = Finish;
        break;
    case Finish:
        ReleaseBuffers();
        state = closeRequested != 0 ? Finished : Idle;
        break;
    case Finished:
        state = Idle;
        break;
    default:
        break;
    }
    return state;
}

void MenuSaveLoadThumbnail::DrawHook(Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* screen) {
    // The copy and the banner are drawn on these frames: a host that skips frames draws them.
    if (state == CopyScreen || state == DrawOverlays) nn::vi::host::DrawRecordedFrame();
    if (state == CopyScreen) {
        if (renderTarget != nullptr && screen != nullptr) {
            commands.PushStateMask(511);
            BeginTargetDraw(commands);
            DrawImage(commands, screen);
            commands.PopStateMask();
            commands.SetResource(screen);
        }
        state = LoadResources;
    } else if (state == DrawOverlays) {
        if (renderTarget != nullptr) {
            commands.PushStateMask(511);
            BeginTargetDraw(commands);
            if (chapterValue != 0) DrawImage(commands, images[3].get());
            DrawImage(commands, images[0].get());
            commands.PopStateMask();
            commands.SetResource(screen);
        }
        state = OneMoreFrame;
    } else if (state == OneMoreFrame) {
        state = ReadBack;
    }
    if (drawCallback) {
        std::function<void(Ov::Graphics::CommandContext&)> callback = std::move(drawCallback);
        drawCallback = nullptr;
        callback(commands);
    }
    if (backgroundDraw) {
        // The drawer's state stays its own: the menus follow in the same list.
        commands.PushStateMask(511);
        backgroundDraw(commands);
        commands.PopStateMask();
        if (screen != nullptr) commands.SetResource(screen);
    }
}

void MenuSaveLoadThumbnail::SetBackgroundDraw(std::function<void(Ov::Graphics::CommandContext&)> draw) {
    backgroundDraw = std::move(draw);
    FrameDrawHook& hook = g_frameDrawHook;
    if (backgroundDraw && hook.inUse == 0) hook = {1, FrameHook, this};
}

void MenuSaveLoadThumbnail::LoadResource() {
    Kivo::Platform::FileSystem* files = Kivo::Platform::g_fileSystem;
    const struct {
        int record;
        u32 file, index;
        int line;
    } wanted[] = {{0, BannerFile + static_cast<u32>(GetLanguage()), BannerFileIndex, 590},
                  {2, ChapterFile, ChapterFileIndex, 619}};
    for (const auto& w : wanted) {
        Resource& r = resources[w.record];
        Ov::Memory::Free(r.data);
        r = {};
        if (files == nullptr) continue;
        r.request = files->Read(static_cast<u16>(w.file), static_cast<u16>(w.index), 32);
        if (r.request == nullptr) continue;
        const int line = w.line;
        r.request->Setup(
            [&r, line](unsigned long n) -> void* {
                r.data = static_cast<u8*>(Ov::Memory::Allocate(n > 0 ? n : 1, 16, Ov::Memory::MS_SAVELOAD, Tag, line));
                return r.data;
            },
            [&r](void*, unsigned long n) { r.size = r.data != nullptr ? static_cast<i32>(n) : 0; },
            Kivo::Platform::FormatZip);
    }
}

bool MenuSaveLoadThumbnail::ResourcesLoaded() const {
    for (const Resource& r : resources)
        if (r.request != nullptr && !r.request->IsFinished()) return false;
    return true;
}

void MenuSaveLoadThumbnail::ReleaseRequests() {
    for (Resource& r : resources) {
        Kivo::Platform::FileDesc::ReleaseIfAny(r.request);
        r.request = nullptr;
    }
}

void MenuSaveLoadThumbnail::BuildImages() {
    for (std::shared_ptr<Ov::Graphics::Texture>& image : images)
        image.reset();
    // A container that could not be read draws nothing (its reader logs a damaged one).
    const Resource& banner = resources[0];
    const std::vector<ContainerEntry> banners =
        banner.data != nullptr && banner.size > 0
            ? ReadPictureContainer(banner.data, u64(banner.size), "banner pictures")
            : std::vector<ContainerEntry>{};
    const int index = BannerIndex(GameFlagWorkStore());
    if (index >= 0 && u32(index) < banners.size()) images[0] = EntryTexture(banners[u32(index)], "save_banner");
    const Resource& chapter = resources[2];
    if (chapterValue != 0 && chapter.data != nullptr && chapter.size > 0) {
        const std::vector<ContainerEntry> chapters =
            ReadPictureContainer(chapter.data, u64(chapter.size), "chapter pictures");
        if (chapterValue > 0 && u32(chapterValue - 1) < chapters.size())
            images[3] = EntryTexture(chapters[u32(chapterValue - 1)], "save_chapter");
    }
}

void MenuSaveLoadThumbnail::BeginTargetDraw(Ov::Graphics::CommandContext& commands) {
    // The target in its own pixels, y down; no depth test.
    static constexpr f32 ortho[16] = {
        2.0f / ThumbnailWidth, 0, 0, 0, 0, -2.0f / ThumbnailHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    static constexpr f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    commands.SetResource(renderTarget);
    commands.PushVec4(0.0f, 0.0f, LayoutWidth, LayoutHeight);
    commands.SetState13(0, 0);
    commands.PushMatrixA(ortho);
    commands.PushMatrixB(identity);
    commands.SetMatrix(identity);
    commands.SetColor(0xFFFFFFFFu);
}

void MenuSaveLoadThumbnail::DrawImage(Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* image) {
    if (image == nullptr) return;
    // Format 0x22: texture coordinate and position as floats; one quad over the whole target.
    struct UvVertex {
        f32 uv[2];
        f32 position[3];
    };
    constexpr f32 w = ThumbnailWidth, h = ThumbnailHeight;
    const UvVertex quad[4] = {{{0, 0}, {0, 0, 0}}, {{1, 0}, {w, 0, 0}}, {{0, 1}, {0, h, 0}}, {{1, 1}, {w, h, 0}}};
    u8* block = commands.AllocateRaw(sizeof quad);
    if (block == nullptr) return;
    std::memcpy(block, quad, sizeof quad);
    commands.PushTextureSlot(0, image);
    commands.SetStateFlag(0x08, true);
    commands.SetState2A(0x22);
    commands.SetVertexData(block);
    commands.Draw(4, 4);
}

void MenuSaveLoadThumbnail::ReadBackPixels() {
    FreeBuffer(pixels, pixelSize);
    pixels = static_cast<u8*>(Ov::Memory::Allocate(ThumbnailPixelBytes, 16, Ov::Memory::MS_SAVELOAD, Tag, 219));
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (pixels != nullptr && g != nullptr && renderTarget != nullptr &&
        g->ReadTexturePixels(renderTarget.get(), pixels, ThumbnailPixelBytes)) {
        pixelSize = static_cast<i32>(ThumbnailPixelBytes);
    } else {
        // The save goes ahead without a picture rather than with whatever the memory held.
        nn::diag::LogVerbose(0, "kivo: save thumbnail: the capture could not be read back; saved without a picture");
        FreeBuffer(pixels, pixelSize);
    }
    readbackTask.done.store(1, std::memory_order_release);
}

void MenuSaveLoadThumbnail::EncodePixels() {
    FreeBuffer(jpeg, jpegCapacity);
    jpegSize = 0;
    if (pixels != nullptr && pixelSize > 0) {
        jpeg = static_cast<u8*>(Ov::Memory::Allocate(ThumbnailJpegBytes, 16, Ov::Memory::MS_SAVELOAD, Tag, 824));
        if (jpeg != nullptr) {
            jpegCapacity = static_cast<i32>(ThumbnailJpegBytes);
            const int n = EncodeThumbnail(pixels, u32(pixelSize), jpeg, ThumbnailJpegBytes);
            jpegSize = n > 0 ? n : 0;
        }
    }
    encodeTask.done.store(1, std::memory_order_release);
}

int MenuSaveLoadThumbnail::EncodeEntry(unsigned size, const void* argument) {
    MenuSaveLoadThumbnail* self = nullptr;
    if (argument == nullptr || size != sizeof self) return 0;
    std::memcpy(&self, argument, sizeof self);
    self->RunWorker(self->encodeTask);
    return 0;
}

void MenuSaveLoadThumbnail::RunWorker(Worker& w) {
    for (;;) {
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&w] { return w.stop != 0 || w.runRequested != 0; });
            if (w.stop != 0) return;
            w.runRequested = 0;
        }
        EncodePixels();
        if (w.inFlight.exchange(0, std::memory_order_acq_rel) != 0) common::EndWorkInFlight();
    }
}

void MenuSaveLoadThumbnail::ReleaseBuffers() {
    FreeBuffer(pixels, pixelSize);
    FreeBuffer(jpeg, jpegCapacity);
    jpegSize = 0;
    for (std::shared_ptr<Ov::Graphics::Texture>& image : images)
        image.reset();
    for (Resource& r : resources) {
        Ov::Memory::Free(r.data);
        r.data = nullptr;
        r.size = 0;
    }
}

namespace {
MenuSaveLoadThumbnail* ManagerCapture(MenuSaveLoadThumbnail* capture) {
    if (capture != nullptr) return capture;
    return g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->thumbnail.get() : nullptr;
}
} // namespace

void StartSaveCapture(MenuSaveLoadThumbnail* capture) {
    if (MenuSaveLoadThumbnail* c = ManagerCapture(capture)) c->Start(2, 0);
}

i32 UpdateSaveWindowResources(MenuSaveLoadThumbnail* capture) {
    MenuSaveLoadThumbnail* c = ManagerCapture(capture);
    return c != nullptr ? c->Update() : MenuSaveLoadThumbnail::Idle;
}

void SetSaveLoadWindowCloseFlag(MenuSaveLoadThumbnail* capture) {
    if (MenuSaveLoadThumbnail* c = ManagerCapture(capture)) c->closeRequested = 1;
}

} // namespace Kivo::Application::MenuSaveLoad
