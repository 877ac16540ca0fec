#pragma once
// The framework's graphics back-end interface: the screen it draws to, the matrices and filter
// settings of the frame, and the request lists that other threads fill and the frame step
// moves (pending -> accepted -> executing) and executes.
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/RenderState.h"

namespace Ov::Graphics {

class GraphicsManager;
class CommandContextBuffer;
class Texture;
class Model;

// Kind 2 marks requests of which only the last of an unbroken run counts.
constexpr u32 RequestKindCollapsible = 2;

class GraphicsRequest {
public:
    explicit GraphicsRequest(u32 k) : kind(k) {}
    virtual ~GraphicsRequest() = default;
    virtual void Execute(GraphicsManager& context) = 0;

    u32 kind;
};

// What the frame's filter batch is set up with.
struct FilterSettings {
    f32 brightness = 1.0f;
    f32 contrast = 1.0f;
    f32 saturation = 1.0f;
    f32 gamma = 1.0f;
    f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class GraphicsManager {
public:
    GraphicsManager();
    GraphicsManager(const GraphicsManager&) = delete;
    GraphicsManager& operator=(const GraphicsManager&) = delete;
    virtual ~GraphicsManager();

    virtual void Initialize() = 0;
    virtual void Resize(int width, int height) = 0;
    virtual int GetScreenWidth() const = 0;
    virtual int GetScreenHeight() const = 0;
    // Called for the indices 0-7 before the battle map is drawn.
    virtual void ResetIndex(int index);

    // Any thread: appends to the pending list.
    void PostRequest(std::shared_ptr<GraphicsRequest> request);
    // Frame step: pending -> accepted, dropping a kind-2 request that another kind-2 request
    // follows directly.
    void AcceptRequests();
    // Frame step: accepted -> executing.
    void HandOverRequests();
    // Frame step: runs the executing list outside the lock, then empties it.
    void ExecuteRequests();

    std::size_t GetPendingCount();
    std::size_t GetAcceptedCount();
    std::size_t GetExecutingCount();
    bool HasAcceptedMarker();

    static GraphicsManager* GetInstance() { return s_instance; }

    // Per-frame command memory: a buffer of `size` bytes in memory area max(area, 0).
    virtual std::shared_ptr<CommandContextBuffer> CreateCommandBuffer(int area, std::size_t size);
    // Ends a frame's command execution: texture slots back to the default texture (slot 0)
    // and none, no current target, no vertex or index data.
    virtual void FinishCommandList();
    // Before the frame's list runs: forwards to PresentLetterboxed.
    virtual void PresentFrame();
    // Places the picture in a centred 16:9 rectangle of the display (the renderer binds its
    // letterbox copy there); the base has no display and does nothing.
    virtual void PresentLetterboxed();
    // At the start of a frame: ages the live texture and model lists (none in the base).
    virtual void CollectIdleResources();

    // The operations the draw-command executor calls, one per command type. The defaults
    // keep their arguments in `renderState`; the passes that draw, copy or clear belong to
    // the renderer and do nothing here.
    virtual void ChangeRenderTarget(Texture* texture);
    virtual void SetAuxResource(const void* pointer);
    virtual void SetClearColor(const f32 color[4]);
    virtual void SetClearDepth(f32 depth);
    virtual void SetClearStencil(i32 value);
    virtual void ClearSurface(i32 flags);
    virtual void SetTextureSlot(i32 slot, Texture* texture);
    virtual void SetVertexFormat(i32 flags);
    virtual void SetVertexData(const void* vertices);
    virtual void SetAuxDataA(const void* pointer);
    virtual void SetAuxDataB(const void* pointer);
    virtual void SetIndexData(const void* indices);
    virtual void Draw(i32 primitive, i32 vertexCount);
    virtual void SetActiveTextureSlot(i32 index);
    virtual void CopyTexture(Texture* destination, Texture* source);
    virtual void CopyTextureChain(Texture* destination, Texture* source);
    virtual void CopyTextureRegion(Texture* destination, i32 dstX, i32 dstY, Texture* source, i32 srcX, i32 srcY,
                                   i32 width, i32 height, bool flag);
    // `count` colours of four bytes each become float colours (byte / 255).
    virtual void SetColorTable(const u8 (*table)[4], i32 count);
    virtual void SetUserParam(i32 index, i32 value);
    virtual void SetDepthFlags(i32 testEnable, i32 writeEnable);
    virtual void SetProjectionMatrix(const f32 m[16]);
    // Also keeps a copy and the inverse of the rigid transform it describes.
    virtual void SetViewMatrix(const f32 m[16]);
    virtual void SetModelMatrix(const f32 m[16]);
    virtual void SetTextureMatrix(const f32 m[16]);
    virtual void SetBlendOperation(i32 mode, const f32 a[4], const f32 b[4]);
    virtual void SetConstantColor(const f32 color[4]);
    virtual void SetSecondaryColor(const f32 color[4]);
    // Hands the layout colour-offset pair to the layout drawing, noting whether it changed.
    virtual void ApplyLayoutColorOffset();
    virtual void SetAlphaReference(f32 value);
    virtual void SetAlphaFunction(i32 function);
    virtual void SetTextureMapMode(i32 a, i32 b);
    virtual void SetTexCoordScaleU(f32 value);
    virtual void SetTexCoordScaleV(f32 value);
    virtual void SetTexCoordOffsetU(f32 value);
    virtual void SetTexCoordOffsetV(f32 value);
    virtual void SetTextureFilter(i32 mode);
    virtual void SetDepthRange(f32 minValue, f32 maxValue);
    virtual void SetDepthScaleBias(f32 scale, f32 bias);
    // The seventh value travels with the command and is not used.
    virtual void SetStencil(i32 function, i32 operation3, i32 operation1, i32 operation2, u8 reference, u8 mask,
                            i32 unused);
    virtual void DrawModel(Model* model);
    virtual void ApplyDepthOfField(bool halfSize, i32 kernelKind, i32 strength, f32 focusA, f32 focusB);
    virtual void DrawBlurredBackground(const f32 color[4]);
    virtual void DrawMovieFrame(Texture* first, Texture* second);
    virtual void SetScreenViewport(f32 x, f32 y, f32 width, f32 height);
    virtual void SetStateFlags(u32 flags);
    virtual void SetShaderType(i32 type);
    virtual void SetUnitEffectColors(const void* block96);
    virtual void SetBgParams(const void* block96);
    virtual void SetEffectParameter(const void* block160);
    virtual void SetReservedWord(i32 value);
    virtual void BeginDistortion();
    virtual void EndDistortion();
    virtual void DrawText(const void* textRecord);
    virtual void DrawDunmar(u32 instanceId, bool option);
    virtual void DrawRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height,
                            const f32 color[4], Texture* pattern, const f32* blendRatio, i32 variant);
    virtual void SetRippleParams(const f32 color[4], const f32 ratio[4]);
    virtual void SetStencilPreset(i32 preset);
    virtual void SetColorWriteMask(u8 mask);
    // 0-2: the background's colour adjustment; 3-4: the layout colour-offset pair.
    virtual void SetColorAdjustParam(i32 index, f32 value);

    const RenderState& GetRenderState() const { return renderState; }

    // Column vectors; the ones that the draw commands set last.
    f32 projection[16];
    f32 view[16];
    FilterSettings filterSettings;
    // What texture slot 0 falls back to at the end of each frame.
    Texture* defaultTexture = nullptr;

protected:
    std::mutex requestMutex;
    std::vector<std::shared_ptr<GraphicsRequest>> pending;
    std::vector<std::shared_ptr<GraphicsRequest>> accepted;
    std::vector<std::shared_ptr<GraphicsRequest>> executing;
    u8 requestsAccepted = 0;

    RenderState renderState;

    static GraphicsManager* s_instance;
};

// The centred 16:9 rectangle {left, top, right, bottom} of a w x h display, in whole pixels.
void ComputeLetterbox(i32 w, i32 h, f32 rect[4]);

} // namespace Ov::Graphics
