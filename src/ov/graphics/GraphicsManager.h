#pragma once
// The framework's graphics back-end interface: the screen it draws to, the matrices and filter
// settings of the frame, and the request lists that other threads fill and the frame step
// moves (pending -> accepted -> executing) and executes.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/RenderState.h"
#include "ov/graphics/TextBlock.h"

namespace ks::gfx {
class Camera;
}

namespace Ov::Graphics {

// A display mode to apply: mode 0 window, 1 full screen, 2 full-screen virtual.
struct DisplayModeRecord {
    u8 mode = 0;
    u8 monitor = 0;
    i32 width = 0, height = 0;
    i32 windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
};

struct DisplaySize {
    i32 width = 0, height = 0;
};

class GraphicsManager;
class CommandContextBuffer;
class Texture;
class PixelTexture;
class Model;
class ModelResource;
class Font;
class TextFontProvider;
class Shader;
struct TextureDescription;
struct ImageRecord;
struct BtxDescription;
struct TextFontProviderDescription;
struct SceneDrawRecord;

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

// What slot 122 answers: a shared object and the byte that lets the draw copy the current
// render target for sampling at most once per frame while it is 1.
struct GraphicsBaseBlock {
    std::shared_ptr<void> object;
    u8 copyOnce = 1;
};

class GraphicsManager {
public:
    static constexpr int ParameterCount = 64;

    // The menus' pointer for drawing, copied at each menu layer update: position (480 by 270
    // menu space), wheel, pointer kind (0 pad, 5 second device, 4 pointer), whether the pointer
    // is the source, and its buttons held.
    struct PointerSummary {
        f32 x = 0, y = 0;
        i16 wheel = 0;
        u8 kind = 0;
        u8 isPointer = 0;
        u8 buttons[4] = {};
    };
    PointerSummary pointerSummary;

    // Publishes this object as the program-wide graphics manager (a later one replaces it).
    GraphicsManager();
    // `displayWidth` x `displayHeight` is the display size; `SetScreenSize` overwrites it.
    GraphicsManager(u32 displayWidth, u32 displayHeight);
    GraphicsManager(const GraphicsManager&) = delete;
    GraphicsManager& operator=(const GraphicsManager&) = delete;
    // Clears the program-wide pointer when it still names this object.
    virtual ~GraphicsManager();

    // Set-up and size changes of the framework (not among the operations the game calls).
    virtual void Initialize() = 0;
    virtual void Resize(int width, int height) = 0;
    // Called for the indices 0-7 before the battle map is drawn.
    virtual void ResetIndex(int index);
    // Main thread, outside a frame's recording: the texture's pixels as the frames presented
    // so far left them, rows top first, width x 4 bytes each (RGBA8). False, `out` untouched,
    // without an engine texture, a device, or room for width x height x 4 bytes.
    virtual bool ReadTexturePixels(Texture* texture, u8* out, std::size_t size);

    // The operations, in slot order (slots 0 and 1 are the destructors). The back-end's
    // header lists which of them it builds and which keep the defaults below; a default keeps
    // its arguments in `renderState`, answers an empty resource or does nothing.
    virtual std::shared_ptr<Texture> LoadTexture(const std::string& path);                                      // 2
    virtual std::shared_ptr<Texture> GetRenderTexture(const TextureDescription& desc);                          // 3
    virtual void WriteTexturePixels(const std::shared_ptr<Texture>& texture, const ImageRecord& image);         // 4
    virtual std::shared_ptr<Texture> GetTextureFromBtx(const void* data, u64 size, const BtxDescription& desc); // 5
    virtual void ReserveCommonRenderTargets(u32 count);                                                         // 6
    virtual void CreateCommonRenderTarget(u16 width, u16 height, int tag);                                      // 7
    virtual std::shared_ptr<Texture> GetDefaultTexture();                                                       // 8
    virtual std::shared_ptr<void> GetNullResourceA();                                                           // 9
    virtual std::shared_ptr<Font> OpenFont(const std::string& name);                                            // 10
    virtual std::shared_ptr<TextFontProvider> CreateTextFontProvider(const TextFontProviderDescription& desc);  // 11
    virtual std::shared_ptr<ModelResource> OpenModelResource(const std::string& path);                          // 12
    virtual std::shared_ptr<ModelResource> CreateModelResource(const void* data, u64 size);                     // 13
    virtual std::shared_ptr<Model> CreateModel(const std::shared_ptr<ModelResource>& resource);                 // 14
    virtual void RenderSceneModel(const SceneDrawRecord& record);                                               // 15
    virtual void RenderTextDirect(const std::shared_ptr<Font>& font, const std::string& text, f32 x, f32 y,
                                  f32 size); // 16
    // Forwards to CopyRegion with the flag's lowest bit.
    virtual void CopyTextureRegion(Texture* destination, i32 dstX, i32 dstY, Texture* source, i32 srcX, i32 srcY,
                                   i32 width, i32 height, bool flag); // 17
    virtual void ReservedOperation();                                 // 18
    virtual void SetShaderType(i32 type);                             // 19
    virtual GraphicsBaseBlock* GetParameterBlock();                   // 20
    virtual void SetParameterWord(u64 value);                         // 21
    virtual u64 GetParameterWord();                                   // 22
    virtual void SetIntParameter(int index, int value);               // 23
    virtual int GetIntParameter(int index);                           // 24
    virtual void SetFloatParameter(int index, f32 value);             // 25
    // Ids 0-43 of the background material table.
    virtual void SetBgMaterialParam(int id, f32 value); // 26
    // 0-2: the background's colour adjustment; 3-4: the layout colour-offset pair.
    virtual void SetColorAdjustParam(i32 index, f32 value); // 27
    // 0-3 the first and 4-7 the second parameter of the "bg_2" shader.
    virtual void SetBg2Param(int index, f32 value); // 28
    virtual f32 GetFloatParameter(int index);       // 29
    // Before the frame's list runs: forwards to PresentLetterboxed.
    virtual void PresentFrame();                       // 30
    virtual std::shared_ptr<void> GetNullResourceB();  // 31
    virtual std::shared_ptr<void> GetNullResourceC();  // 32
    virtual void ChangeRenderTarget(Texture* texture); // 33
    virtual void SetAuxResource(const void* pointer);  // 34
    virtual void SetClearColor(const f32 color[4]);    // 35
    virtual void SetClearDepth(f32 depth);             // 36
    virtual void SetClearStencil(i32 value);           // 37
    virtual void ClearSurface(i32 flags);              // 38
    // Ends a frame's command execution: texture slots back to the default texture (slot 0)
    // and none, no current target, no vertex or index data.
    virtual void FinishCommandList();                                     // 39
    virtual void SetTextureSlot(i32 slot, Texture* texture);              // 40
    virtual void SetVertexFormat(i32 flags);                              // 41
    virtual void SetVertexData(const void* vertices);                     // 42
    virtual void SetAuxDataA(const void* pointer);                        // 43
    virtual void SetAuxDataB(const void* pointer);                        // 44
    virtual void SetIndexData(const void* indices);                       // 45
    virtual void Draw(i32 primitive, i32 vertexCount);                    // 46
    virtual void SetActiveTextureSlot(i32 index);                         // 47
    virtual void CopyTexture(Texture* destination, Texture* source);      // 48
    virtual void CopyTextureChain(Texture* destination, Texture* source); // 49
    // `count` colours of four bytes each become float colours (byte / 255).
    virtual void SetColorTable(const u8 (*table)[4], i32 count); // 50
    virtual void SetUserParam(i32 index, i32 value);             // 51
    virtual void SetDepthFlags(i32 testEnable, i32 writeEnable); // 52
    virtual void SetProjectionMatrix(const f32 m[16]);           // 53
    // Also keeps a copy and the inverse of the rigid transform it describes.
    virtual void SetViewMatrix(const f32 m[16]);                              // 54
    virtual void SetModelMatrix(const f32 m[16]);                             // 55
    virtual void SetTextureMatrix(const f32 m[16]);                           // 56
    virtual void SetBlendOperation(i32 mode, const f32 a[4], const f32 b[4]); // 57
    virtual void SetConstantColor(const f32 color[4]);                        // 58
    virtual void SetSecondaryColor(const f32 color[4]);                       // 59
    // Hands the layout colour-offset pair to the layout drawing, noting whether it changed.
    virtual void ApplyLayoutColorOffset();                  // 60
    virtual void SetAlphaReference(f32 value);              // 61
    virtual void SetAlphaFunction(i32 function);            // 62
    virtual void SetTextureMapMode(i32 a, i32 b);           // 63
    virtual void SetTexCoordScaleU(f32 value);              // 64
    virtual void SetTexCoordScaleV(f32 value);              // 65
    virtual void SetTexCoordOffsetU(f32 value);             // 66
    virtual void SetTexCoordOffsetV(f32 value);             // 67
    virtual void SetTextureFilter(i32 mode);                // 68
    virtual void SetDepthRange(f32 minValue, f32 maxValue); // 69
    virtual void SetDepthScaleBias(f32 scale, f32 bias);    // 70
    // The seventh value travels with the command and is not used.
    virtual void SetStencil(i32 function, i32 operation3, i32 operation1, i32 operation2, u8 reference, u8 mask,
                            i32 unused);                                                                 // 71
    virtual int GetScreenWidth() const = 0;                                                              // 72
    virtual int GetScreenHeight() const = 0;                                                             // 73
    virtual int GetRenderWidth() const;                                                                  // 74
    virtual int GetRenderHeight() const;                                                                 // 75
    virtual void DrawModel(Model* model);                                                                // 76
    virtual void ApplyDepthOfField(bool halfSize, i32 kernelKind, i32 strength, f32 focusA, f32 focusB); // 77
    virtual void DrawBlurredBackground(const f32 color[4]);                                              // 78
    virtual void DrawMovieFrame(Texture* first, Texture* second);                                        // 79
    virtual void SetScreenViewport(f32 x, f32 y, f32 width, f32 height);                                 // 80
    // At the start of a frame: ages the live texture and model lists (none in the base).
    virtual void CollectIdleResources();                                                                        // 81
    virtual void DrawRectAlias(const f32 position[2], const f32 size[2], Texture* texture, const f32 color[4]); // 82
    virtual void ReservedOperationB();                                                                          // 83
    virtual void SetStateFlags(u32 flags);                                                                      // 84
    // Per-frame command memory: a buffer of `size` bytes in memory area max(area, 0).
    virtual std::shared_ptr<CommandContextBuffer> CreateCommandBuffer(int area, std::size_t size); // 85
    virtual void SetUnitEffectColors(const void* block96);                                         // 86
    virtual void SetBgParams(const void* block96);                                                 // 87
    // The background material record: BgMaterialRecordSize floats.
    virtual void SetBgMaterial(const f32* record);         // 88
    virtual void SetBgColorAdjust(const f32 color[3]);     // 89
    virtual void SetEffectParameter(const void* block160); // 90
    virtual void SetReservedWord(i32 value);               // 91
    virtual void BeginDistortion();                        // 92
    virtual void EndDistortion();                          // 93
    virtual void DrawText(const void* textRecord);         // 94
    virtual void DrawDunmar(u32 instanceId, bool option);  // 95
    virtual std::shared_ptr<Shader> GetDunmarShader();     // 96
    virtual void DrawRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height,
                            const f32 color[4], Texture* pattern, const f32* blendRatio, i32 variant);          // 97
    virtual void SetRippleParams(const f32 color[4], const f32 ratio[4]);                                       // 98
    virtual void CaptureScreen(const std::string& path, const std::string& secondName);                         // 99
    virtual std::shared_ptr<Texture> GetRenderTarget(u32 set, u32 index);                                       // 100
    virtual bool StitchCaptureTiles(const std::string& folder, const std::string& name, i32 width, i32 height); // 101
    virtual void RequestCapture();                                                                              // 102
    virtual std::shared_ptr<Texture> GetReadbackTarget();                                                       // 103
    virtual bool ReadMainRenderTarget(u8* out, std::size_t size, int* width, int* height);                      // 104
    virtual void SetStencilPreset(i32 preset);                                                                  // 105
    virtual void SetExtraTexture(const std::shared_ptr<Texture>& texture);                                      // 106
    virtual void SetExtraTexturePair(const std::shared_ptr<Texture>& first,
                                     const std::shared_ptr<Texture>& second); // 107
    virtual void SetColorWriteMask(u8 mask);                                  // 108
    virtual void SetFocus(f32 a, f32 b);                                      // 109
    virtual std::pair<int, int> QueryPairA();                                 // 110
    virtual std::pair<int, int> QueryPairB();                                 // 111
    virtual void ApplyDisplayMode(const DisplayModeRecord& mode);             // 112
    virtual bool QueryFlagA();                                                // 113
    virtual bool QueryFlagD();                                                // 114
    virtual bool QueryFlagB();                                                // 115
    virtual bool QueryFlagC();                                                // 116
    virtual void SetVSync(bool sync);                                         // 117
    virtual void LoadShaderArchive();                                         // 118
    virtual void SetScreenSize(u16 width, u16 height);                        // 119
    virtual void SetIntPairA(int a, int b);                                   // 120
    virtual void SetIntPairB(int a, int b);                                   // 121
    virtual GraphicsBaseBlock* GetBaseBlock();                                // 122
    virtual std::shared_ptr<Font> LoadFont(const std::string& name);          // 123
    virtual void SetBaseValue(u64 value);                                     // 124
    virtual u64 GetBaseValue();                                               // 125
    // Indices outside 0-63 are ignored; their getters answer 0.
    virtual void SetIntParam(int index, int value);                            // 126
    virtual int GetIntParam(int index);                                        // 127
    virtual void SetFloatParam(int index, f32 value);                          // 128
    virtual f32 GetFloatParam(int index);                                      // 129
    virtual std::shared_ptr<void> GetNullResourceD();                          // 130
    virtual std::shared_ptr<ModelResource> LoadModel(const std::string& path); // 131
    virtual std::shared_ptr<void> GetNullResourceE();                          // 132
    virtual void DrawSceneModel(const SceneDrawRecord& record);                // 133
    virtual void DrawTextDirect(const std::shared_ptr<Font>& font, const std::string& text, f32 x, f32 y,
                                f32 size);                                                                 // 134
    virtual void DrawRect(const f32 position[2], const f32 size[2], Texture* texture, const f32 color[4]); // 135
    virtual void CopyRegion(Texture* destination, i32 dstX, i32 dstY, Texture* source, i32 srcX, i32 srcY, i32 width,
                            i32 height, bool flag); // 136
    virtual void ReservedOperationE();              // 137
    // Places the picture in a centred 16:9 rectangle of the display (the renderer binds its
    // letterbox copy there); the base has no display and does nothing.
    virtual void PresentLetterboxed();                                                    // 138
    virtual std::shared_ptr<Texture> LoadTextureFromFile(const std::string& path);        // 139
    virtual std::shared_ptr<Texture> CreateRenderTexture(const TextureDescription& desc); // 140
    // A plain text in the font at the top left: the default block.
    virtual void DrawText(const std::shared_ptr<Font>& font, const std::string& text); // 141
    // A text block (lines, wrap and alignment as the parameters say) in one of the back-end's
    // fonts, queued with the frame's direct texts; the base has no fonts and does nothing.
    virtual void DrawTextBlock(const std::shared_ptr<Font>& font, const TextBlockParams& params); // 142
    // A host draw at this place of the frame; the base makes no batches and does not call it.
    virtual void DrawHost(HostDrawFunction function, void* user);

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

    // A texture over converted pixels (format 2 or 5). `shared` is the buffer that holds
    // `pixels` when the caller made one: the texture then shares it. Otherwise (pixels that
    // belong to someone else) the bytes are uploaded into a new buffer: min(size, height x
    // pitch) bytes are copied and the rest of the image is zero. Null for a bad format, a zero
    // size or when memory is short.
    std::shared_ptr<PixelTexture> CreatePixelTexture(const char* textureName, const u8* pixels, u64 size,
                                                     const std::shared_ptr<u8[]>& shared, u32 format, u32 w, u32 h,
                                                     u32 rowPitch) const;
    // A texture over a whole BTX block ("btx" and 0 first), kept as it stands for the back-end's
    // loader. Null for anything else.
    std::shared_ptr<PixelTexture> CreateBtxBlockTexture(const char* textureName, const u8* block, u64 size) const;

    const RenderState& GetRenderState() const { return renderState; }
    u32 GetDisplayWidth() const { return displayWidth; }
    u32 GetDisplayHeight() const { return displayHeight; }

    // The display as the platform reports it (one monitor, no modes and window mode without a
    // window).
    int GetMonitorCount() const;
    std::vector<DisplaySize> GetResolutionList(int monitor) const;
    bool GetNativeSize(int monitor, DisplaySize* size) const;
    // 0 window, 1 full screen, 2 full-screen virtual.
    int GetScreenMode();
    // Negative when none.
    int GetMonitorIndex();
    // Reads the platform's current mode, monitor and six display words.
    void RefreshDisplayState();
    // Screen width and height, window x, y, width and height.
    i32 displayWords[6] = {};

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
    // Keep the render state's extra textures alive while it names them.
    std::shared_ptr<Texture> extraTextureOwners[3];

    u32 displayWidth = 0;
    u32 displayHeight = 0;
    int screenMode = 0;
    int monitorIndex = 0;
    int intPairA[2] = {0, 0};
    int intPairB[2] = {0, 0};
    // 64 bits: the wider of the two widths the word is given, so no caller loses bits.
    u64 baseValue = 0;
    int intParams[ParameterCount] = {};
    f32 floatParams[ParameterCount] = {};
    GraphicsBaseBlock baseBlock;
    // Released with the manager.
    std::shared_ptr<void> retained;

    static GraphicsManager* s_instance;
};

// Screen 0's camera of that index, its current one for -1; null without the engine's screen.
ks::gfx::Camera* MainScreenCamera(i32 index);

// The centred 16:9 rectangle {left, top, right, bottom} of a w x h display, in whole pixels.
void ComputeLetterbox(i32 w, i32 h, f32 rect[4]);

} // namespace Ov::Graphics
