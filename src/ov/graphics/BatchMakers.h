#pragma once
// The plain batch makers the graphics manager queues while the game records its frame. Each is
// made once in the draw phase, builds its engine batch from frame memory and submits it on
// screen 0; none is ever destroyed (the frame allocator takes them back when it is reused).
#include <new>
#include <utility>

#include "common/Types.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Surface.h"
#include "ks/text/TextRenderer.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KiDrawingBatchMaker.h"

namespace ks::gfx {
class FilterDrawable;
class Model;
struct LightContainerSet;
} // namespace ks::gfx
namespace ks::memory {
class MemoryPool;
}

namespace Ov::Graphics::ksGraphics {

// Texture instance ids of the engine's texture database; -1 is none.
using TextureInstanceId = i32;

// Screen-capture batches are submitted here whatever position the maker is made at.
constexpr u8 CaptureLayer = 16;
constexpr u8 CaptureSubLayer = 128;

// `size` bytes of the current frame allocator of the engine graphics singleton, alignment 16;
// null without a graphics singleton or room.
void* AllocateFrameMemory(u64 size);

// A T built in frame memory; null when there is no room.
template <class T, class... A> T* NewFrameObject(A&&... args) {
    void* m = AllocateFrameMemory(sizeof(T));
    return m != nullptr ? ::new (m) T(std::forward<A>(args)...) : nullptr;
}

// A copy of `text` in frame memory ("" without room).
const char* CopyFrameString(const char* text);

class ChangeRenderTargetBatchMaker final : public KiDrawingBatchMaker {
public:
    ChangeRenderTargetBatchMaker() : KiDrawingBatchMaker(BatchMakerPlain) {}
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::gfx::RenderTargetGroup group;
    u8 activationOption = 0;
};

class ScreenViewportBatchMaker final : public KiDrawingBatchMaker {
public:
    ScreenViewportBatchMaker() : KiDrawingBatchMaker(BatchMakerViewport) {}
    // The whole surface becomes the viewport and the rectangle the scissor.
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::gfx::Surface* surface = nullptr;
    i32 rect[4] = {0, 0, 0, 0};
};

class ClearSurfaceBatchMaker final : public KiDrawingBatchMaker {
public:
    ClearSurfaceBatchMaker() : KiDrawingBatchMaker(BatchMakerPlain) {}
    // The colour is the surface's own unless the maker has one; flags 0 clear nothing.
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::gfx::Surface* surface = nullptr;
    u32 clearFlags = 0; // bit 0 colour, bit 1 depth, bit 2 stencil
    f32 depthValue = 1.0f;
    u32 stencilValue = 0;
    f32 color[4] = {0, 0, 0, 0};
    u8 hasColor = 0;
};

class RegionCopyBatchMaker final : public KiDrawingBatchMaker {
public:
    RegionCopyBatchMaker(TextureInstanceId destination, const i32 destinationPosition[2], TextureInstanceId source,
                         const i32 sourcePosition[2], const i32 size[2]);
    void Make(const ks::gfx::LayerPosition& position) override;

    TextureInstanceId destinationId = -1;
    TextureInstanceId sourceId = -1;
    i32 destinationPosition[2] = {0, 0};
    i32 sourcePosition[2] = {0, 0};
    i32 size[2] = {0, 0};
};

class FilterBatchMaker final : public KiDrawingBatchMaker {
public:
    FilterBatchMaker(ks::gfx::Surface* output, TextureInstanceId input0, TextureInstanceId input1,
                     ks::gfx::FilterDrawable* filter);
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::gfx::Surface* output0 = nullptr;
    ks::gfx::Surface* output1 = nullptr;
    TextureInstanceId input0 = -1;
    TextureInstanceId input1 = -1;
    ks::gfx::FilterDrawable* filter = nullptr;
    f32 outputRect[4] = {0, 0, 0, 0}; // x0, y0, x1, y1
    f32 inputRect[4] = {0, 0, 0, 0};
    u8 rendererOption = 1;
    u8 input0Option = 0;
};

class ModelRendererBatchMaker final : public KiDrawingBatchMaker {
public:
    ModelRendererBatchMaker(ks::gfx::Model* model, const f32 projection[16], const f32 view[16]);
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::gfx::Model* model = nullptr;
    f32 projection[16] = {};
    f32 view[16] = {};
};

// What a text draw command (opcode 0x30) points at.
struct TextCommandRecord {
    f32 matrix[16];
    u8 alpha;
    ks::text::Text* text;
};

class TextRendererBatchMaker final : public KiDrawingBatchMaker {
public:
    TextRendererBatchMaker() : KiDrawingBatchMaker(BatchMakerPlain) {}
    void Make(const ks::gfx::LayerPosition& position) override;

    ks::text::Text* text = nullptr;
    // The engine's text-draw parameter record; Make writes the layer position into it.
    ks::text::TextDrawState param;
};

// Calls a host draw with the maker's place, where it submits its own batches.
class HostDrawBatchMaker final : public KiDrawingBatchMaker {
public:
    HostDrawBatchMaker(HostDrawFunction f, void* u) : KiDrawingBatchMaker(BatchMakerPlain), function(f), user(u) {}
    void Make(const ks::gfx::LayerPosition& position) override { function(position.layer, position.subLayer, user); }

    HostDrawFunction function;
    void* user;
};

// Draws one layout instance of the layout instance manager.
class DunmarRendererBatchMaker final : public KiDrawingBatchMaker {
public:
    DunmarRendererBatchMaker() : KiDrawingBatchMaker(BatchMakerPlain) {}
    // A 2D projection reset, then the instance at `position`; hidden, suspended or
    // renderer-less instances draw nothing.
    void Make(const ks::gfx::LayerPosition& position) override;

    i32 instanceId = -1; // the instance manager's slot
    u8 drawOption = 0;
};

class ScreenCaptureBatchMaker final : public KiDrawingBatchMaker {
public:
    // Both texts are copied into frame memory.
    ScreenCaptureBatchMaker(const char* path, TextureInstanceId texture, const char* secondName);
    // Only render textures are captured, at {16, 128}.
    void Make(const ks::gfx::LayerPosition& position) override;

    TextureInstanceId textureId = -1;
    const char* path = "";
    const char* secondName = "";
};

} // namespace Ov::Graphics::ksGraphics
