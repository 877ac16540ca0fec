#include "kivo/application/draw/FrameDraw.h"

#include "kivo/application/effect/CaptureScreenHook.h"

#include "kivo/application/background/BgManager.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/VideoSwitchDecoder.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

GameDrawFrameState g_gameDrawFrame;
MenuResidentTextureSlot g_menuResidentTextures[MenuResidentTextureSlotCount];
EventSceneAllocations g_eventSceneAllocations;

void SelectRenderTargets(u32 width, u32 height) {
    GameDrawFrameState& f = g_gameDrawFrame;
    if (Kivo::Platform::GraphicsDevice* device = Kivo::Platform::g_graphicsDevice) {
        device->SetResolution(static_cast<int>(width), static_cast<int>(height));
        f.renderTargetMode = device->displayMode;
    }
    f.lastWidth = static_cast<u16>(width);
    f.lastHeight = static_cast<u16>(height);
}

void ChainDrawListObject(DrawListObject* object) {
    if (object == nullptr) return;
    GameDrawFrameState& f = g_gameDrawFrame;
    const u32 h = f.drawListHalf;
    object->drawListNext = nullptr;
    if (f.drawListTail[h] != nullptr)
        f.drawListTail[h]->drawListNext = object;
    else
        f.drawListHead[h] = object;
    f.drawListTail[h] = object;
}

namespace {

constexpr u64 MovieListBytes = 4096;

// The movie's own small list, made when a movie first shows.
struct MovieList {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext commands;
} g_movieList;

void ReleaseDrawListHalf(u32 half) {
    GameDrawFrameState& f = g_gameDrawFrame;
    DrawListObject* o = f.drawListHead[half];
    f.drawListHead[half] = nullptr;
    f.drawListTail[half] = nullptr;
    while (o != nullptr) {
        DrawListObject* next = o->drawListNext; // the release may free the object
        o->drawListNext = nullptr;
        o->Release();
        o = next;
    }
}

constexpr struct {
    i32 bits;
    bool on;
} FrameStateSwitches[] = {{4, true}, {256, false}, {128, false}, {16, false}, {2, true},
                          {1, true}, {32, false},  {64, false},  {8, false}};

void SetFrameState(Ov::Graphics::CommandContext& c) {
    for (const auto& s : FrameStateSwitches)
        c.SetStateFlag(s.bits, s.on);
    static constexpr f32 zero[4] = {};
    c.SetTexture(4, zero, zero);
}

// Fade channels 0-2 lie over the mode's picture and the screen's layouts, under the menus;
// channels 3-5 over everything. The quad is in menu space, without depth, and the frame's
// states come back after it so what follows draws as it would without a fade.
void CompositeFadesBesideMenus(Ov::Graphics::CommandContext& c, bool afterMenus) {
    Kivo::Framework::UseMenuSpaceLens(c);
    c.SetState13(0, 0);
    Kivo::Graphics::CompositeScreenFades(c, afterMenus ? 3 : 0, afterMenus ? 5 : 2);
    if ((Kivo::Graphics::g_screenFades.compositeColour >> 24) != 0) SetFrameState(c);
    Kivo::Framework::UseLayoutLens(c);
    c.SetState13(1, 1);
}

void RecordPrologue(Ov::Graphics::CommandContext& c) {
    GameDrawFrameState& f = g_gameDrawFrame;
    c.PushFrameStart();
    // Without the device's targets the frame's picture stands for target 0, so the frame's
    // clear below reaches what the frame draws into (its depth above all).
    c.SetResource(CurrentFramePicture());
    c.SetAuxResource(&f.renderTargets);
    c.SetDepthRange(50000.0f, 10000.0f);
    c.SetDepthValue(0);
    c.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    c.SetClearDepth(0.0f);
    c.SetClearStencil(0);
    c.PushColor(0.0f);
    for (const auto& s : FrameStateSwitches)
        c.SetStateFlag(s.bits, s.on);
    c.SetState1B(7);
    c.SetState13(1, 1);
    c.SetState1C(0, 1);
    static constexpr f32 zero[4] = {};
    c.SetTexture(4, zero, zero);
    c.SetColor(0xFFFFFFFFu);
    c.ClearSurface(7);
}

} // namespace

Ov::Graphics::CommandContext* BeginGameDrawFrame() {
    GameDrawFrameState& f = g_gameDrawFrame;
    f.drawListHalf ^= 1;
    ReleaseDrawListHalf(f.drawListHalf);

    Kivo::Platform::GraphicsDevice* device = Kivo::Platform::g_graphicsDevice;
    const GameModeState& modes = g_gameModeState;
    const i16 mode = modes.gameMode;
    const bool modeDraws =
        mode != GameModeQuit && mode >= 0 && mode < GameModeCount && g_gameModeDraws[mode] != nullptr;
    if (device == nullptr) {
        // Nothing to record into; the modes' draws still step what they keep.
        if (modeDraws) g_gameModeDraws[mode](nullptr);
        f.currentContext = nullptr;
        return nullptr;
    }
    Ov::Graphics::CommandContext& c = device->StartCommandList();
    if (modes.screenWidth != f.lastWidth || modes.screenHeight != f.lastHeight)
        SelectRenderTargets(modes.screenWidth, modes.screenHeight);
    // The frame draws into the current screen buffer (the graphics manager brings it to the
    // screen); the other one holds the frame before.
    f.renderTargets[0] = device->GetCurrentScreenBuffer().target;
    f.renderTargets[1] = device->GetOtherScreenBuffer().target;
    RecordPrologue(c);

    if (modeDraws) g_gameModeDraws[mode](&c);
    // The effects' screen capture sees the mode's whole picture.
    Effect::CaptureScreenEntry(c);
    // The menus draw over the mode's picture, and over the still copy of it the capture keeps;
    // their own list runs after the screen's layouts and the movie. The hook records at its
    // head, so it sees the whole picture without the menus.
    CaptureMenuBackground(c);
    const FrameDrawHook& hook = g_frameDrawHook;
    Kivo::Framework::RecordMenuWindows(CurrentFramePicture(), hook.inUse != 0 ? hook.function : nullptr, hook.object,
                                       CompositeFadesBesideMenus);
    device->SubmitCommandList();
    c.PushClosingMarker();
    f.currentContext = &c;
    return &c;
}

void DrawMovieOverScene(Ov::Graphics::GraphicsManager& graphics) {
    using namespace Kivo::Framework;
    if (IsMoviePlaying()) VideoSwitchDecoder::UploadFrame();
    MovieDecoder* movie = MovieDecoder::GetInstance();
    if (movie == nullptr || movie->active == 0 || movie->IsStopping() || movie->IsFinished()) return;
    const MovieTextureSet* set = movie->GetFrameTextures();
    if (set == nullptr || set->luma == nullptr || set->chroma == nullptr) return;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer>& buffer = g_movieList.buffer;
    Ov::Graphics::CommandContext& commands = g_movieList.commands;
    if (buffer == nullptr) {
        buffer = Ov::Graphics::CreateCommandContextBuffer(0, MovieListBytes);
        commands.SetAllocator(buffer);
    }
    buffer->Rewind();
    commands.Clear();
    commands.SetResource(CurrentFramePicture());
    commands.PushMovieFrame(set->luma, set->chroma);
    Ov::Graphics::CommandListState state;
    state.Reset();
    Ov::Graphics::ExecuteCommandList(state, graphics, commands.GetFirst());
    graphics.FinishCommandList();
}

void ReleaseFrameTargets() {
    g_gameDrawFrame.renderTargets[0].reset();
    g_gameDrawFrame.renderTargets[1].reset();
}

void ReleaseMovieDrawList() {
    g_movieList.commands.Init();
    g_movieList.buffer.reset();
}

Ov::Graphics::Texture* CurrentFramePicture() {
    if (g_gameDrawFrame.renderTargets[0] != nullptr) return g_gameDrawFrame.renderTargets[0].get();
    auto* kesto =
        dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(Ov::Graphics::GraphicsManager::GetInstance());
    return kesto != nullptr ? kesto->GetFrameBufferTarget() : nullptr;
}

bool QueueDeferredRelease(DeferredReleaseFunction release, void* object) {
    GameDrawFrameState& f = g_gameDrawFrame;
    if (release == nullptr || f.deferredCount >= GameDrawFrameState::DeferredCapacity) return false;
    f.deferred[f.deferredCount++] = {release, object, 0};
    return true;
}

void AgeDeferredReleases() {
    GameDrawFrameState& f = g_gameDrawFrame;
    const u32 n = f.deferredCount;
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        GameDrawFrameState::DeferredRelease e = f.deferred[i];
        if (++e.frames > 2) {
            e.release(e.object);
        } else {
            f.deferred[kept++] = e;
        }
    }
    // Entries that a release queued meanwhile start their count next frame.
    for (u32 i = n; i < f.deferredCount; ++i)
        f.deferred[kept++] = f.deferred[i];
    for (u32 i = kept; i < f.deferredCount; ++i)
        f.deferred[i] = {};
    f.deferredCount = kept;
}

void ReleaseLoadedResidentTextures() {
    for (MenuResidentTextureSlot& slot : g_menuResidentTextures) {
        if (slot.loaded == 0) continue;
        slot.texture.reset();
        slot.loaded = 0;
    }
}

void EndOfFrameRelease() {
    BgManager::StepFrameColors();

    EventSceneAllocations& scene = g_eventSceneAllocations;
    if (scene.flag == 1) {
        EventSceneNode* node = scene.head;
        scene.head = nullptr;
        while (node != nullptr) {
            EventSceneNode* next = node->next;
            EventScenePendingObject* o = node->pending;
            while (o != nullptr) {
                EventScenePendingObject* after = o->next;
                o->~EventScenePendingObject();
                Ov::Memory::Free(o);
                o = after;
            }
            Ov::Memory::Free(node->extra);
            node->~EventSceneNode();
            Ov::Memory::Free(node);
            node = next;
        }
    }
}

} // namespace Kivo::Application
