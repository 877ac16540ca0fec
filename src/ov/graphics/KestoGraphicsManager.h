#pragma once
// The console graphics back-end over the engine graphics core: the screen size, the batch-maker
// lists the frame step hands over and makes, the staging arrays the primitive draw converts
// into, the texture slots with their default texture, the common render targets and the live
// resource lists, and the render state the draw commands set.
//
// Operations, in slot order. "built": this back-end's own (or the base's, which it keeps);
// "state": the base's default until the drawing, render-target, post-effect, capture and
// resource code fills them in here (arguments kept in the render state, resources answered
// empty, the rest doing nothing).
//     0-  1  destructors                                    built
//     2-  5  texture loading, reuse and pixel upload         state
//     6      ReserveCommonRenderTargets                      built
//     7      CreateCommonRenderTarget                        built
//     8      GetDefaultTexture                               built
//     9- 18  null resource, fonts, models, forwards          state (forwards built in the base)
//    19      SetShaderType                                   state
//    20- 25  parameter block, word and array forwards        built (base)
//    26- 29  background material, colour adjust, bg_2        state
//    30      PresentFrame                                    built (base)
//    31- 32  null resources                                  built (base)
//    33- 38  render target, clear values, clear              built
//    39      FinishCommandList                               built (base)
//    40- 71  texture slots, vertex data, draw, state setters state
//    72- 73  GetScreenWidth, GetScreenHeight                 built
//    74- 75  GetRenderWidth, GetRenderHeight                 built (base)
//    76- 80  model, depth of field, blur, movie, viewport    state
//    81      CollectIdleResources                            built
//    82- 84  DrawRectAlias, reserved, SetStateFlags          state
//    85      CreateCommandBuffer                             built (base)
//    86-118  blocks, distortion, text, capture, queries,
//            extra textures, focus, shader archive           state
//   119      SetScreenSize                                   built
//   120-122  int pairs, base block                           built (base)
//   123      LoadFont                                        state
//   124-129  base word, int and float parameters             built (base)
//   130-137  null resources, models, scene, text, rect, copy state
//   138      PresentLetterboxed                              built
//   139-140  texture files, render textures                  state
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ks/fnd/BitSet.h"
#include "ks/gfx/Surface.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/KiDrawingBatchMaker.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::util {
class Bitmap;
}
namespace ks::gfx {
class FilterDrawable;
struct LightContainerSet;
class RenderTexture;
class Screen;
class Surface;
class Texture;
struct StandardVertex;
} // namespace ks::gfx

namespace Ov::Graphics::ksGraphics {

// An entry of the common render-target table (its bit set marks the entries BTX textures use).
struct CommonRenderTarget {
    ks::gfx::RenderTexture* texture = nullptr;
    u32 instanceId = 0xFFFFFFFFu;
    u32 width = 0;
    u32 height = 0;
    i32 tag = 0;
};

// The engine main render texture of one render-target set, bound to the main screen as the
// set's group (its colour target with its depth-stencil companion).
struct MainTargetSet {
    u32 mainInstance = 0xFFFFFFFFu; // none: the set was not made
    ks::gfx::Texture* mainTexture = nullptr;
    ks::gfx::RenderTargetGroup mainGroup;
    // The main render texture as a render target of the back-end (null until the set is made).
    std::shared_ptr<Texture> target;
};

// The largest 16:9 rectangle inside width x height, in integer division.
void MainRenderTextureSize(int width, int height, int* outWidth, int* outHeight);

// The filter drawables the shader archive's set-up makes, in the order it makes them.
enum FilterSlot : u32 {
    FilterFrameStart,      // "copy": what a frame drew elsewhere, into its start target
    FilterPresent,         // "copy": the finished frame, letterboxed into the frame buffer
    FilterTextureCopy,     // "copy": texture copies
    FilterBlurHorizontal,  // "blur_kivos", first pass
    FilterBlurVertical,    // "blur_kivos", second pass
    FilterDepthOfField,    // "retro_dof"
    FilterMovie,           // "movie"
    FilterRipple0,         // "ripple", variant 0
    FilterRipple1,         // "ripple", variant 1
    FilterRippleNoAlpha,   // "ripple" for a ripple colour of alpha 0
    FilterBlurBack,        // "draw_blur_back"
    FilterBox,             // "box_filter"
    FilterDistortionStart, // "copy_depth"
    FilterDistortionEnd,   // "copy"
    FilterSlotCount,
};
// The filter group each slot draws.
const char* FilterGroupName(FilterSlot slot);

struct ShaderKesto;

// The named shader table, in the order it is made; `Draw` picks an entry by the shader type.
enum NamedShader : u32 {
    ShaderRetro,
    ShaderRetroSimple,
    ShaderDefault,
    ShaderUnit,
    ShaderUnitAura,
    ShaderBg,
    ShaderBg2,
    ShaderBgObj,
    ShaderUnitOutline,
    ShaderCopy,
    ShaderRipple,
    ShaderUnitOutline2d,
    ShaderDunmar,
    ShaderTarotCardEffect,
    ShaderEffect,
    NamedShaderCount,
};

// The per-batch uniform block of a primitive draw, in frame memory.
constexpr u32 DrawPaletteOffset = 0;
constexpr u32 DrawBgRecordOffset = 4096;
constexpr u32 DrawBgExtensionOffset = DrawBgRecordOffset + BgRecordSize;
constexpr u32 DrawEffectOffset = DrawBgExtensionOffset + BgExtensionSize;
constexpr u32 DrawUniformBlockSize = DrawEffectOffset + EffectParameterSize;
static_assert(DrawUniformBlockSize == 8672);

// The entry of a shader type: 1-11 by name, anything else "retro" for paletted textures and
// state-flag bits 0x200/0x400, else "retro_simple".
NamedShader ShaderOfType(i32 type, bool paletted, u32 stateFlags);

// The size of one recorded vertex of the vertex-format flags.
u32 RecordedVertexStride(i32 flags);
// One recorded vertex as a staged vertex; missing parts take texture coordinate (0, 0), opaque
// white and normal (0, 1, 0).
void ConvertRecordedVertex(const u8* recorded, i32 flags, ks::gfx::StandardVertex& out);
// The "RenderState" word a draw of `primitive` gives its shader.
u32 ComputeRenderStateWord(const RenderState& state, i32 primitive, bool paletted, bool copiedTarget);

// Normalised Gaussian weights of the offsets: exp(-o^2 / (2 sigma^2)) over their sum.
void ComputeGaussianWeights(f32* weights, const f32* offsets, u32 count, f32 sigma);

// The game's depth is reversed: it clears to 0 as its far value. The engine's renderers keep
// the standard convention (projections put near at 0, less-or-equal passes the nearer), so the
// host hands every clear the value mirrored, 1 - depth; the game's 0 is the engine's 1.
inline f32 EngineClearDepth(f32 gameDepth) {
    return 1.0f - gameDepth;
}

// The focus record of a focus position (a, b): b is clamped to +-0.5 around its middle.
struct FocusRecord {
    f32 x = 0.0f;
    f32 y = 0.0f;
};
FocusRecord ComputeFocus(f32 a, f32 b);

class FilterBatchMaker;
class KiPrimitiveRenderer;

// A screen that draws the map background through deferred passes: while one is set, the map's
// mesh pass (the draws of the background programs 4 and 5 in map or sub-mesh vertices with state
// bit 0x100 on, into the frame, and the map-vertex draws that follow it: the cell panels) goes
// into the screen's geometry buffer (layer 4) and, as a shadow receiver, into its screen pass's
// shadow term (layer 3); the draws into `shadowMap` go into the screen's shadow layer (2) with
// the pass's light matrix. Where the mesh pass ends the lit picture is put into the frame's
// target by `composite` (over what is there, with its depth) and the flares by `flares` (added).
struct DeferredMapScreen {
    i32 screen = -1;              // its screen id
    Texture* shadowMap = nullptr; // the back-end texture of the sun's shadow map
    i32 shadowMapId = -1;         // its instance, which the receivers sample
    i32 shadowTermId = -1;        // the screen pass's shadow term, which the geometry buffer reads
    ks::gfx::FilterDrawable* composite = nullptr;
    ks::gfx::FilterDrawable* flares = nullptr;
};

class KestoGraphicsManager : public GraphicsManager {
public:
    // The final copy filter is submitted here after the render list.
    static constexpr u8 FinalCopyLayer = 15;
    static constexpr u8 FinalCopySubLayer = 255;
    static constexpr u32 MaxBlurTaps = 13;
    static constexpr u32 StagingCapacity = 262144;
    // Where every maker of the render list is made, on screen 0.
    static constexpr u8 MakerLayer = 12;
    static constexpr u8 MakerSubLayer = 128;
    // How many collections a live resource that only its list holds survives.
    static constexpr u32 IdleAgeLimit = 4;

    // The screen starts at the render size; the layout engine is told the screen size.
    KestoGraphicsManager(u32 renderWidth, u32 renderHeight, u32 displayWidth, u32 displayHeight,
                         ks::memory::MemoryPool* pool);
    ~KestoGraphicsManager() override;

    // Makes the default texture once the render device is up.
    void Initialize() override;
    void Resize(int width, int height) override;

    // Resources. Textures made here are TextureKesto; the live-texture list keeps the ones
    // LoadTexture, GetRenderTexture and GetTextureFromBtx hand out until they are idle.
    std::shared_ptr<Texture> LoadTexture(const std::string& path) override;
    std::shared_ptr<Texture> GetRenderTexture(const TextureDescription& desc) override;
    // Into an image texture (one CreateRenderTexture made without the render-target byte);
    // anything else, a size other than the texture's or too few bytes writes nothing.
    void WriteTexturePixels(const std::shared_ptr<Texture>& texture, const ImageRecord& image) override;
    void ReserveCommonRenderTargets(u32 count) override;
    // A "CommonRTT" render texture without depth-stencil into the next free entry.
    void CreateCommonRenderTarget(u16 width, u16 height, int tag) override;
    std::shared_ptr<Texture> GetDefaultTexture() override;
    int GetScreenWidth() const override { return screenWidth; }
    int GetScreenHeight() const override { return screenHeight; }
    void CollectIdleResources() override;
    void SetScreenSize(u16 width, u16 height) override;
    // Fonts: the provider is made in the "FONT" area and kept as long as the manager; the font
    // file is read from "Data/Fonts/".
    std::shared_ptr<TextFontProvider> CreateTextFontProvider(const TextFontProviderDescription& desc) override;
    std::shared_ptr<Font> LoadFont(const std::string& name) override;
    // The provider made last; null before the first.
    const std::shared_ptr<TextFontProvider>& GetTextFontProvider() const { return textFontProvider; }
    void PresentLetterboxed() override;

    // Post effects over the selected set's targets, each pass one maker at the end of the list.
    // Depth of field and the blurred background need textures in slots 0 (and 1); the distortion
    // layer needs a current target; the ripple needs its three textures.
    void ApplyDepthOfField(bool halfSize, i32 kernelKind, i32 strength, f32 focusA, f32 focusB) override;
    void DrawBlurredBackground(const f32 color[4]) override;
    void BeginDistortion() override;
    void EndDistortion() override;
    void DrawRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height, const f32 color[4],
                    Texture* pattern, const f32* blendRatio, i32 variant) override;
    // The focus goes to the focus targets' uniforms; this back-end has none, so nothing is kept.
    void SetFocus(f32 a, f32 b) override;

    // The one-time set-up after construction: "Data/Shaders/Shader.dat"'s library, the named
    // shaders with their location caches, screen 0's binding, the fourteen filter drawables,
    // both render-target sets and their post-effect targets bound to screen 0, empty texture
    // slots, room for the makers and the pixel scale of screen 0's cameras.
    void LoadShaderArchive() override;
    // Why "Data/Shaders/Shader.dat" gave no shader library at the last LoadShaderArchive (the
    // file named); empty when it did.
    const std::string& GetShaderArchiveError() const { return shaderArchiveError; }
    // Screen 0 draws into the selected set's main render texture from now on: every frame
    // starts there, the frame-buffer target stands for it, what a frame drew elsewhere is
    // copied into it at the list's end, and the frame step copies it letterboxed into the
    // frame buffer. False (nothing changes) without the set or the "copy" filter.
    bool BindMainTargetSet();

    // The deferred map screen (null: the map draws forward into the frame); the manager keeps a
    // copy.
    void SetDeferredMapScreen(const DeferredMapScreen* screen);
    const DeferredMapScreen* GetDeferredMapScreen() const { return deferredMapSet != 0 ? &deferredMap : nullptr; }
    // The map draws the deferred screen took since it was set: into its geometry buffer, into its
    // shadow map, and the composites of its picture.
    u32 GetDeferredMapDraws(u32 pass) const { return pass < 3 ? deferredMapCounts[pass] : 0; }

    // Immediate-mode drawing: the draw commands become batch makers of the recording list.
    // A change to the deferred screen's shadow map queues nothing: its shadow layer binds it.
    // Once a deferred mesh pass has drawn, the first draw, clear or target change the screen does
    // not take (or the list's end) first queues its composites into the frame's target.
    void ChangeRenderTarget(Texture* texture) override;
    void ClearSurface(i32 flags) override;
    // Also makes the frame buffer current again for the next frame.
    void FinishCommandList() override;
    void SetTextureSlot(i32 slot, Texture* texture) override;
    void SetVertexFormat(i32 flags) override;
    // Converts, merges into the last primitive batch when nothing changed, or queues a new one;
    // a draw larger than one batch is split where the primitive allows it.
    void Draw(i32 primitive, i32 vertexCount) override;
    // In 480 x 270 layout space, scaled to the current target.
    void SetScreenViewport(f32 x, f32 y, f32 width, f32 height) override;
    void DrawDunmar(u32 instanceId, bool option) override;
    void DrawHost(HostDrawFunction function, void* user) override;
    // A TextCommandRecord: its text drawn with its transform, white at its alpha, unclipped.
    using GraphicsManager::DrawText;
    void DrawText(const void* textRecord) override;
    void DrawTextBlock(const std::shared_ptr<Font>& font, const TextBlockParams& params) override;
    // At once through the font's engine font: top-left at (x, y) in screen pixels, glyphs
    // `size` pixels tall, white, over the layouts.
    void DrawTextDirect(const std::shared_ptr<Font>& font, const std::string& text, f32 x, f32 y,
                        f32 size) override;
    void DrawRect(const f32 position[2], const f32 size[2], Texture* texture, const f32 color[4]) override;
    // Three makers: a depth clear, the model's renderer with the current projection and view (it
    // takes its lights from screen 0's scene), a depth clear. Nothing without a current target or
    // engine model.
    void DrawModel(Model* model) override;
    // The model and its children with the record's camera; the matrices are restored, the user
    // parameters keep the record's.
    void DrawSceneModel(const SceneDrawRecord& record) override;
    // Models: the file's bytes kept with the engine's model entry; an instance made through the
    // model database, listed among the live models.
    std::shared_ptr<ModelResource> CreateModelResource(const void* data, u64 size) override;
    std::shared_ptr<Model> CreateModel(const std::shared_ptr<ModelResource>& resource) override;
    std::shared_ptr<ModelResource> LoadModel(const std::string& path) override;
    // The movie frame's two planes through the "movie" filter over the bound target.
    void DrawMovieFrame(Texture* luma, Texture* chroma) override;
    void CopyRegion(Texture* destination, i32 dstX, i32 dstY, Texture* source, i32 srcX, i32 srcY, i32 width,
                    i32 height, bool flag) override;
    // The source drawn over the whole destination through the "copy" filter (scaled); a
    // destination without engine texture gets a region copy of the source's size.
    void CopyTexture(Texture* destination, Texture* source) override;
    // The same, halving through the selected set's half and quarter targets (when made) so a
    // small destination is not reached in one step.
    void CopyTextureChain(Texture* destination, Texture* source) override;
    // path + ".btx" when that file exists, else the path itself; null for a missing or bad file.
    std::shared_ptr<Texture> LoadTextureFromFile(const std::string& path) override;
    // Always a texture: depth kind 3 has no engine texture; an image is "kivos_img(name)", a
    // render target "kivos_RTT(name)" (initial content copied in on the frame's draw).
    std::shared_ptr<Texture> CreateRenderTexture(const TextureDescription& desc) override;
    bool ReadTexturePixels(Texture* texture, u8* out, std::size_t size) override;
    // Looks the image's content hash up among the live textures first.
    std::shared_ptr<Texture> GetTextureFromBtx(const void* data, u64 size, const BtxDescription& desc) override;
    // A plain texture of the BTX image (its name and content hash), or a render texture
    // "kivos_RTT(name)" the image is copied into on the frame's draw; null for bad bytes.
    // A size of 0 takes the header's data offset plus level 0. Bad bytes give a wrapper without
    // an instance (and a log line).
    std::shared_ptr<Texture> CreateTextureFromBtx(const void* data, u64 size, const BtxDescription& desc);
    // The first free common render target of that size (exclusion tag 0), marked taken; none
    // when every one is taken.
    std::optional<u32> TakeCommonRenderTarget(u32 width, u32 height);
    void ReturnCommonRenderTarget(std::optional<u32> entry);

    // The entry of the named shader table; null for a name it does not hold.
    ShaderKesto* FindShader(const char* name) const;
    ShaderKesto* GetShader(NamedShader entry) const { return shaderTable[entry]; }
    // The table's entry of "dunmar_kivos" as a framework shader, sharing ownership; an absent
    // entry gives an empty pointer.
    std::shared_ptr<Shader> GetDunmarShader() override;
    std::size_t GetNamedShaderCount() const { return namedShaders.size(); }
    // Screen 0's binding copied by the last LoadShaderArchive.
    const ks::gfx::RenderTargetGroup& GetMainScreenBinding() const { return mainScreenBinding; }
    // The engine's built-in textures: 0 "white", 1 "black" (the default texture). Others are
    // not made here and give 1.
    Texture* GetBuiltinTexture(i32 index) const;

    // 1 for a 1280 x 720 screen, else 0.
    u32 GetRenderTargetSetIndex() const { return renderTargetSet; }
    const CommonRenderTarget* GetCommonRenderTarget(u32 index) const {
        return index < commonTargetFill ? &commonTargets[index] : nullptr;
    }
    // The half, quarter and eighth blur targets of one set (W/2 ... W/8 by H/2 ... H/8).
    void CreateBlurTargetSet(u32 set, int width, int height);
    // Both sets' target tables and main render textures: set 0 at 1920 x 1080, set 1 at 1280 x 720.
    void CreateMainTargetSets();
    // Entries 0-5 of the set's target table (two main targets "kivos_GameMainRTT", a depth kind,
    // the half and quarter targets, "kivos_distortionRTT") and its main render texture
    // "kivos_mainRTT" with depth-stencil; a failed main texture keeps the set's previous one.
    void CreateMainTargetSet(u32 set, int width, int height);
    // Both blur sets, then the default texture: a wrapper of the engine's built-in texture 1
    // named "builtin" with its size (no size and no name when that texture does not resolve).
    void CreatePostEffectTargets();
    // An entry of the target table; null outside it or before the set is made.
    std::shared_ptr<Texture> GetRenderTarget(u32 set, u32 index) override;
    // Screen captures. A capture of the current target is written as a BMP file while the frame
    // is drawn; the read-back target of a set is its main render texture.
    void CaptureScreen(const std::string& path, const std::string& secondName) override;
    bool StitchCaptureTiles(const std::string& folder, const std::string& name, i32 width, i32 height) override;
    std::shared_ptr<Texture> GetReadbackTarget() override;
    bool ReadMainRenderTarget(u8* out, std::size_t size, int* width, int* height) override;
    // Frame step: a requested capture (RequestCapture) of the current target into the host's
    // capture folder, named by the display frame.
    void TakeRequestedCapture();
    // The folder names captures go to: the capture storage's mount.
    static constexpr const char* CaptureFolder = "capture:";
    const MainTargetSet* GetMainTargetSet(u32 set) const { return set < 2 ? &mainSets[set] : nullptr; }
    std::size_t GetLiveTextureCount();

    // Screen 0's frame picture as a render target: the frame buffer, or once the sets are bound
    // the main render texture the frame is drawn into (the frame buffer takes its final copy).
    Texture* GetFrameBufferTarget() const;
    // What every frame starts on: the selected set's main render texture once the sets are
    // bound, before that the frame buffer.
    Texture* GetFrameStartTarget() const;
    // What sampling `texture` reads: the frame-buffer target stands for the main render texture
    // once the sets are bound (the frame buffer itself cannot be sampled); others as they are.
    Texture* SampledTexture(Texture* texture) const;
    const std::vector<KiDrawingBatchMaker*>& GetRecordingList() const { return recording; }

    // Recording: appends a maker (null is dropped) and clears the state-applied flag.
    void QueueMaker(KiDrawingBatchMaker* maker);
    // Frame step, after the modules' post-update: recording -> pending, dropping a viewport
    // maker that another directly follows.
    void CloseRecordingList();
    // Frame step, after the pre-draw: the render list becomes the pending list.
    void HandOverMakerLists();
    // Frame step, after the draw: every maker of the render list is made at {12, 128}.
    void MakeRenderList();

    // The filter drawables (the post-effect set-up owns them); null: none.
    void SetFilterDrawable(FilterSlot slot, ks::gfx::FilterDrawable* filter);
    ks::gfx::FilterDrawable* GetFilterDrawable(FilterSlot slot) const;

    // Each sets its filter's parameters now and queues one filter maker drawing `source` into
    // `destination`; a missing filter queues nothing and is named in the log once.
    void QueueBoxFilter(Texture* destination, Texture* source);
    void QueueBlurBackFilter(Texture* destination, Texture* source, const f32 color[4]);
    // Kernel kinds 0-3 take 7, 9, 11 or 13 taps (others are clamped into 0-3); strength 0 is
    // the fixed 9-tap kernel, otherwise sigma = strength / 10.
    void QueueGaussianBlurFilter(Texture* destination, Texture* source, bool vertical, int kernelKind, int strength);
    void QueueDepthOfFieldFilter(Texture* destination, Texture* first, Texture* second, f32 a, f32 b);

    // The staging arrays, allocated on first use; null when there is no memory.
    ks::gfx::StandardVertex* GetVertexStaging();
    u16* GetIndexStaging();

    ks::memory::MemoryPool* GetPool() const { return pool; }
    bool IsInitialized() const { return initialized != 0; }
    u32 GetResizeCount() const { return resizeCount; }
    std::size_t GetRecordingCount() const { return recording.size(); }
    std::size_t GetPendingMakerCount() const { return pendingMakers.size(); }
    std::size_t GetRenderCount() const { return renderMakers.size(); }
    u32 GetCommonRenderTargetCount() const { return commonTargetCount; }

private:
    template <class T> struct LiveEntry {
        std::shared_ptr<T> resource;
        u32 age = 0;
    };
    // Entries someone else holds start again; the others go when they reach the age limit.
    template <class T> static void AgeLiveList(std::list<LiveEntry<T>>& list);

    void ReleaseCommonRenderTargets();
    void ReleaseMainTargetSet(MainTargetSet& set);
    // Replaces the default texture (and the texture slots that held the old one).
    void MakeDefaultTexture();
    // The filter of the slot, or null after naming it in the log (once per slot).
    ks::gfx::FilterDrawable* FindFilter(FilterSlot slot);
    // The queued maker (null when the frame had no room for it).
    FilterBatchMaker* QueueFilter(Texture* destination, Texture* input0, Texture* input1,
                                  ks::gfx::FilterDrawable* filter);
    // The render surface of a target (the frame buffer's for the frame-buffer target).
    ks::gfx::Surface* SurfaceOf(Texture* texture) const;
    ks::gfx::Screen* MainScreen() const; // screen 0; null without the graphics system
    void DrawChunk(i32 primitive, u32 first, u32 count);
    // Converts `count` recorded vertices from `first` on into the staging arrays; the number
    // of staged vertices, with the batch kind and index count.
    u32 StageDraw(i32 primitive, u32 first, u32 count, i32* kind, u32* indexCount);

    u32 renderWidth;
    u32 renderHeight;
    ks::memory::MemoryPool* pool;
    u16 screenWidth = 0;
    u16 screenHeight = 0;
    u32 resizeCount = 0;
    u8 initialized = 0;

    std::vector<KiDrawingBatchMaker*> recording;
    std::vector<KiDrawingBatchMaker*> pendingMakers;
    std::vector<KiDrawingBatchMaker*> renderMakers;
    std::mutex makerMutex;
    ks::gfx::FilterDrawable* filters[FilterSlotCount] = {};
    u8 filterMissingLogged[FilterSlotCount] = {};

    std::unique_ptr<ks::gfx::StandardVertex[]> vertexStaging;
    std::unique_ptr<u16[]> indexStaging;

    CommonRenderTarget* commonTargets = nullptr;
    u32 commonTargetCount = 0;
    u32 commonTargetFill = 0;
    ks::fnd::DynamicBitSet commonTargetBits;

    std::shared_ptr<Texture> defaultTextureOwner;
    std::unique_ptr<Texture> frameBufferTarget;
    std::shared_ptr<Texture> whiteTextureOwner;
    // The named shaders by the hash of their names; `shaderTable` holds the same entries in
    // the order they are made, for the draws that pick one by shader type.
    std::unordered_map<u64, std::shared_ptr<ShaderKesto>> namedShaders;
    ShaderKesto* shaderTable[NamedShaderCount] = {};
    // Makes the named shaders (replacing earlier ones) and fills their location caches.
    void MakeNamedShaders();
    // The copy filters of the frame start and of texture copies; before the set-up has made
    // them they are made on first use. Null when the content has no "copy" group.
    ks::gfx::FilterDrawable* CopyFilter(FilterSlot slot = FilterTextureCopy);
    // The filter drawables LoadShaderArchive makes (every one, with programs or not); `filters`
    // points at those with programs.
    std::unique_ptr<ks::gfx::FilterDrawable> ownedFilters[FilterSlotCount];
    u8 filterTried[FilterSlotCount] = {};
    // Screen 0's render-target binding when the shader archive was set up: what the full-screen
    // filters draw through.
    ks::gfx::RenderTargetGroup mainScreenBinding;
    u8 setsBound = 0;
    u32 renderTargetSet = 0;
    // The screen buffer of the set (entry 0 or 1 of its target table) the game's frame drew
    // into this frame: the lists after it and the layouts draw over it, and it is what the
    // frame's present copies out. Null while frames draw into the main render texture.
    Texture* frameScreenBuffer = nullptr;
    u8 screenBufferLogged = 0;
    bool IsScreenBuffer(const Texture* texture) const;
    std::string shaderArchiveError;
    struct BlurTargets {
        std::shared_ptr<Texture> half[2], quarter[2], eighth[2], distortion, separate;
    };
    BlurTargets blurTargets[2];
    static constexpr u32 TargetTableWidth = 6;
    std::shared_ptr<Texture> targetTable[2][TargetTableWidth];
    MainTargetSet mainSets[2];
    u8 targetSampleLogged = 0;

    // The joined picture of the last stitch, kept for the next of the same size.
    ks::util::Bitmap* stitchBitmap = nullptr;
    // The pool of its own it comes from when the debug area is too small, and its memory.
    ks::memory::MemoryPool* stitchHeap = nullptr;
    void* stitchHeapBlock = nullptr;
    u8 shortTileLogged = 0;
    void ReleaseStitchBitmap();

    std::shared_ptr<TextFontProvider> textFontProvider;

    // The live texture of that content and use, made young again; null when there is none.
    std::shared_ptr<Texture> FindLiveTexture(u64 contentHash, u8 useByte);
    void TrackLiveTexture(const std::shared_ptr<Texture>& t); // nothing for null

    std::mutex textureListMutex;
    std::list<LiveEntry<Texture>> liveTextures;
    std::mutex modelListMutex;
    std::list<LiveEntry<Model>> liveModels;

    // What the distortion layer took and gave this frame: the draws into it and its composites.
    // The log tells when a frame's counts differ from the last logged.
    u32 distortionCounts[2] = {};
    u32 distortionLogged[2] = {};
    void LogDistortionFrame();

    DeferredMapScreen deferredMap;
    u8 deferredMapSet = 0;
    u8 deferredMeshDrawn = 0; // since the mesh pass began
    u32 deferredMapCounts[3] = {};
    // The map's deferred programs, resolved on first use.
    std::unique_ptr<ShaderKesto> bgGBufferShader, bgShadowShader, bgReceiveShader;
    enum class MapRoute { Forward, GBuffer, Shadow };
    MapRoute MapRouteOf(i32 type) const;
    // Sends the primitive to the deferred screen's passes of its route.
    void RouteMapDraw(KiPrimitiveRenderer& r, MapRoute route);
    void QueueDeferredComposites();
};

} // namespace Ov::Graphics::ksGraphics
