#pragma once
// The game draw frame: the command list that each drawn frame records (its fixed prologue, then
// the current mode's draw), the render-target mode chosen by the display size, and the
// end-of-frame release of what the previous frames still held.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class GraphicsManager;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

// An object whose release waits until the drawing list half that holds it is reused, two
// frames later, so the commands that point at it have been executed.
class DrawListObject {
public:
    virtual ~DrawListObject() = default;
    virtual void Release() = 0;
    DrawListObject* drawListNext = nullptr;
};

// An entry of the deferred release queue: `release(object)` runs on the third end-of-frame
// step after it was queued.
using DeferredReleaseFunction = void (*)(void* object);

struct GameDrawFrameState {
    static constexpr int DeferredCapacity = 256;
    struct DeferredRelease {
        DeferredReleaseFunction release;
        void* object;
        u32 frames;
    };

    u32 renderTargetMode = 0;
    // Targets 0 and 1 of the current mode; their address is the prologue's 0x03 payload.
    std::shared_ptr<Ov::Graphics::Texture> renderTargets[2];
    u16 lastWidth = 0; // 0 x 0: nothing selected yet
    u16 lastHeight = 0;

    u32 drawListHalf = 0;
    DrawListObject* drawListHead[2] = {};
    DrawListObject* drawListTail[2] = {};

    DeferredRelease deferred[DeferredCapacity] = {};
    u32 deferredCount = 0;

    Ov::Graphics::CommandContext* currentContext = nullptr; // the list published last
};

extern GameDrawFrameState g_gameDrawFrame;

// One hook the frame calls with the menus' list and the frame's picture, before the menus: the
// mode's draw, the screen's layouts and a movie are in the picture by then (the save
// thumbnail's capture registers here).
struct FrameDrawHook {
    u8 inUse = 0;
    void (*function)(void* object, Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture* screen) = nullptr;
    void* object = nullptr;
};
inline FrameDrawHook g_frameDrawHook;
// The picture the frame draws into: the current screen buffer (its target 0), else, without a
// device's targets, the screen's frame buffer.
Ov::Graphics::Texture* CurrentFramePicture();

// The graphics device takes the size (1920 x 1080 -> mode 0, 1280 x 720 -> 1, any other size
// keeps the mode) and fetches its targets again; the frame keeps the mode. Each frame then
// takes the current screen buffer as target 0 and the other as target 1.
void SelectRenderTargets(u32 width, u32 height);

// Records the frame's command list into the device's main list and runs the current mode's
// draw (mode 7 has none); the list is handed to the device for execution and published.
Ov::Graphics::CommandContext* BeginGameDrawFrame();

// A playing movie's picture over the whole screen: after the frame's list and the title
// layout (the scene), before the menu windows' layouts, which draw over it. Runs its own small
// list against `graphics` at once.
void DrawMovieOverScene(Ov::Graphics::GraphicsManager& graphics);
// Drops that list's memory (at the end of the program).
void ReleaseMovieDrawList();
// The frame's hold on the screen buffers, given back at the game's end.
void ReleaseFrameTargets();

// Chains an object into the current half of the drawing list.
void ChainDrawListObject(DrawListObject* object);

// False when the queue is full (the caller keeps the object).
bool QueueDeferredRelease(DeferredReleaseFunction release, void* object);

// Ages the deferred release queue by one frame; entries run on their third frame.
void AgeDeferredReleases();
// Releases every resident texture slot whose load has finished.
void ReleaseLoadedResidentTextures();

// Map background colours and event-scene nodes, before the frame's draw.
void EndOfFrameRelease();

// The 32 resident texture slots of the menu resource set; a slot with a loaded texture is
// released and cleared at the end of each frame.
struct MenuResidentTextureSlot {
    std::shared_ptr<Ov::Graphics::Texture> texture;
    u8 loaded = 0;
};
inline constexpr int MenuResidentTextureSlotCount = 32;
extern MenuResidentTextureSlot g_menuResidentTextures[MenuResidentTextureSlotCount];

// The event scene's per-frame allocations: nodes whose pending objects are destroyed in order
// and whose extra buffer and node block are freed by address.
class EventScenePendingObject {
public:
    virtual ~EventScenePendingObject() = default;
    EventScenePendingObject* next = nullptr;
};
struct EventSceneNode {
    EventSceneNode* next = nullptr;
    EventScenePendingObject* pending = nullptr; // destroyed in order, then freed by address
    void* extra = nullptr;                      // freed by address
};
struct EventSceneAllocations {
    u8 flag = 0; // 1: release the list at the end of the frame
    EventSceneNode* head = nullptr;
};
extern EventSceneAllocations g_eventSceneAllocations;

} // namespace Kivo::Application
