#include "ov/graphics/GraphicsManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/Sys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Font.h"
#include "ov/graphics/PixelTexture.h"
#include "ov/io/FileInputStreamBuffer.h"
#include "ov/io/FileManager.h"
#include "nn/diag/Log.h"
#include "nn/vi/Vi.h"

namespace Ov::Graphics {

GraphicsManager* GraphicsManager::s_instance = nullptr;

std::shared_ptr<u8[]> AllocatePixelBytes(u64 size) {
    if (size == 0) return {};
    u8* block = new (std::nothrow) u8[size]();
    if (block == nullptr) return {};
    return std::shared_ptr<u8[]>(block);
}

namespace {

// A named texture over `bytes` (of which `size` are its own), or null when memory is short.
std::shared_ptr<PixelTexture> NewPixelTexture(const char* name, std::shared_ptr<u8[]> bytes, u64 size) {
    PixelTexture* texture = new (std::nothrow) PixelTexture;
    if (texture == nullptr) return {};
    std::shared_ptr<PixelTexture> result(texture);
    if (name != nullptr) result->name = name;
    result->size = size;
    result->storage = std::move(bytes);
    return result;
}

} // namespace

std::shared_ptr<PixelTexture> GraphicsManager::CreatePixelTexture(const char* textureName, const u8* pixels, u64 size,
                                                                  const std::shared_ptr<u8[]>& shared, u32 format,
                                                                  u32 w, u32 h, u32 rowPitch) const {
    if (format != TextureFormatRGBA8 && format != TextureFormatIndex8) return {};
    if (w == 0 || h == 0 || rowPitch < (format == TextureFormatRGBA8 ? 4 * w : w)) return {};
    const u64 imageBytes = static_cast<u64>(h) * rowPitch;
    std::shared_ptr<u8[]> bytes;
    if (shared && shared.get() == pixels && size >= imageBytes) {
        bytes = shared;
    } else {
        bytes = AllocatePixelBytes(imageBytes);
        if (!bytes) return {};
        if (pixels != nullptr) std::memcpy(bytes.get(), pixels, size < imageBytes ? size : imageBytes);
    }
    std::shared_ptr<PixelTexture> result = NewPixelTexture(textureName, std::move(bytes), imageBytes);
    if (!result) return {};
    result->format = format;
    result->width = w;
    result->height = h;
    result->pitch = rowPitch;
    return result;
}

std::shared_ptr<PixelTexture> GraphicsManager::CreateBtxBlockTexture(const char* textureName, const u8* block,
                                                                     u64 size) const {
    if (block == nullptr || size < 4 || std::memcmp(block, "btx\0", 4) != 0) return {};
    std::shared_ptr<u8[]> bytes = AllocatePixelBytes(size);
    if (!bytes) return {};
    std::memcpy(bytes.get(), block, size);
    std::shared_ptr<PixelTexture> result = NewPixelTexture(textureName, std::move(bytes), size);
    if (result) result->btx = true;
    return result;
}

namespace {

void SetIdentity(f32* m) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Column-major with column vectors: for [R | t] the inverse is [R^T | -R^T t].
void InvertRigid(f32 out[16], const f32 m[16]) {
    f32 r[16];
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            r[col * 4 + row] = m[row * 4 + col];
    for (int row = 0; row < 3; ++row)
        r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out, r, sizeof r);
}

// Stores `value` and clears the state-applied flag when it differs (float comparison).
template <typename T> void StoreIfChanged(RenderState& state, T& field, T value) {
    if (field != value) {
        field = value;
        state.stateApplied = 0;
    }
}

void StoreColorIfChanged(RenderState& state, f32 (&field)[4], const f32* value) {
    if (value == nullptr) return;
    bool changed = false;
    for (int i = 0; i < 4; ++i)
        changed = changed || field[i] != value[i];
    if (!changed) return;
    std::memcpy(field, value, sizeof field);
    state.stateApplied = 0;
}

// Matrices compare bit for bit, so a NaN that is stored again is no change.
bool StoreMatrixIfChanged(RenderState& state, f32 (&field)[16], const f32* value) {
    if (value == nullptr || std::memcmp(field, value, sizeof field) == 0) return false;
    std::memcpy(field, value, sizeof field);
    state.stateApplied = 0;
    return true;
}

} // namespace

ks::gfx::Camera* MainScreenCamera(i32 index) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Screen* screen = screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
    if (screen == nullptr) return nullptr;
    if (index < 0) return screen->getCurrentCamera();
    return screen->getScene() != nullptr ? screen->getScene()->getCamera(static_cast<u32>(index)) : nullptr;
}

RenderState::RenderState() {
    f32* t = bgMaterialTable;
    const f32 uv[4] = {0.4f, 0.4f, 0.0f, 0.0f}, flow[3] = {5.0f, 0.3f, 0.0f}, white[4] = {1, 1, 1, 0};
    std::memcpy(t + 4, uv, sizeof uv);
    std::memcpy(t + 8, flow, sizeof flow);
    std::memcpy(t + 12, uv, sizeof uv);
    t[16] = 5.0f;
    t[17] = 0.3f;
    for (int k = 0; k < 9; ++k) {
        std::memcpy(t + 20 + 4 * k, white, sizeof white);
        std::memcpy(t + 64 + 4 * k, white, sizeof white);
    }
    const f32 bg2[8] = {0.6f, 6.0f, 1.4f, 1.0f, 0.45f, 2.5f, 1.0f, 1.0f};
    std::memcpy(t + 101, bg2, sizeof bg2);
    SetIdentity(modelMatrix);
    SetIdentity(textureMatrix);
    SetIdentity(viewCopy);
    SetIdentity(viewInverse);
}

GraphicsManager::GraphicsManager() : GraphicsManager(0, 0) {}

GraphicsManager::GraphicsManager(u32 w, u32 h) : displayWidth(w), displayHeight(h) {
    SetIdentity(projection);
    SetIdentity(view);
    s_instance = this;
}

GraphicsManager::~GraphicsManager() {
    if (s_instance == this) s_instance = nullptr;
}

void GraphicsManager::ResetIndex(int) {}

std::shared_ptr<CommandContextBuffer> GraphicsManager::CreateCommandBuffer(int area, std::size_t size) {
    return CreateCommandContextBuffer(area, static_cast<u64>(size));
}

void GraphicsManager::FinishCommandList() {
    RenderState& s = renderState;
    s.textureSlots[0] = defaultTexture;
    for (int i = 1; i < TextureSlotCount; ++i)
        s.textureSlots[i] = nullptr;
    s.renderTarget = nullptr;
    s.vertexData = nullptr;
    s.indexData = nullptr;
    s.renderTargetCopied = 0;
}

void GraphicsManager::PresentFrame() {
    PresentLetterboxed();
}
void GraphicsManager::PresentLetterboxed() {}
void GraphicsManager::CollectIdleResources() {}

void ComputeLetterbox(i32 w, i32 h, f32 rect[4]) {
    i32 padX = 0;
    i32 padY = 0;
    if (h < w * 9 / 16)
        padX = w - h * 16 / 9; // wider than 16:9
    else if (w < h * 16 / 9)
        padY = h - w * 9 / 16; // taller
    rect[0] = static_cast<f32>(padX / 2);
    rect[1] = static_cast<f32>(padY / 2);
    rect[2] = static_cast<f32>(w - padX / 2);
    rect[3] = static_cast<f32>(h - padY / 2);
}

void GraphicsManager::ChangeRenderTarget(Texture* texture) {
    renderState.renderTarget = texture;
}
void GraphicsManager::SetAuxResource(const void*) {}

void GraphicsManager::SetClearColor(const f32 color[4]) {
    if (color != nullptr) std::memcpy(renderState.clearColor, color, sizeof renderState.clearColor);
}

void GraphicsManager::SetClearDepth(f32 depth) {
    renderState.clearDepth = depth;
}
void GraphicsManager::SetClearStencil(i32 value) {
    renderState.clearStencil = value;
}
void GraphicsManager::ClearSurface(i32) {}

void GraphicsManager::SetTextureSlot(i32 slot, Texture* texture) {
    if (slot >= 0 && slot < TextureSlotCount) renderState.textureSlots[slot] = texture;
}

void GraphicsManager::SetVertexFormat(i32 flags) {
    renderState.vertexFormat = flags;
}
void GraphicsManager::SetVertexData(const void* vertices) {
    renderState.vertexData = vertices;
}
void GraphicsManager::SetAuxDataA(const void*) {}
void GraphicsManager::SetAuxDataB(const void*) {}
void GraphicsManager::SetIndexData(const void* indices) {
    renderState.indexData = indices;
}

// A draw builds its batch from the state in force; later draws with unchanged state can join it.
void GraphicsManager::Draw(i32, i32) {
    renderState.stateApplied = 1;
}

void GraphicsManager::SetActiveTextureSlot(i32 index) {
    StoreIfChanged(renderState, renderState.activeTextureSlot, index);
}

bool GraphicsManager::ReadTexturePixels(Texture*, u8*, std::size_t) {
    return false;
}
void GraphicsManager::CopyTexture(Texture*, Texture*) {}
void GraphicsManager::CopyTextureChain(Texture*, Texture*) {}
void GraphicsManager::CopyTextureRegion(Texture* destination, i32 dstX, i32 dstY, Texture* source, i32 srcX, i32 srcY,
                                        i32 width, i32 height, bool flag) {
    CopyRegion(destination, dstX, dstY, source, srcX, srcY, width, height, (static_cast<u32>(flag) & 1u) != 0);
}

void GraphicsManager::SetColorTable(const u8 (*table)[4], i32 count) {
    // The palette has room for 256 colours; a larger count converts only those.
    const i32 n = table == nullptr ? 0 : std::min(count, PaletteEntryCount);
    for (i32 i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            renderState.palette[i][c] = static_cast<f32>(table[i][c]) * 0.003921569f;
    renderState.stateApplied = 0;
}

void GraphicsManager::SetUserParam(i32 index, i32 value) {
    if (index < 0 || index >= UserParamCount) return;
    StoreIfChanged(renderState, renderState.userParams[index], static_cast<u32>(value));
}

void GraphicsManager::SetDepthFlags(i32 testEnable, i32 writeEnable) {
    StoreIfChanged(renderState, renderState.depthTest, static_cast<u8>(testEnable == 1));
    StoreIfChanged(renderState, renderState.depthWrite, static_cast<u8>(writeEnable == 1));
}

void GraphicsManager::SetProjectionMatrix(const f32 m[16]) {
    if (!StoreMatrixIfChanged(renderState, projection, m)) return;
    // The engine's own 3D batches of screen 0 see the game's lens.
    if (ks::gfx::Camera* camera = MainScreenCamera(-1)) camera->setProjectionMatrix(projection);
}

void GraphicsManager::SetViewMatrix(const f32 m[16]) {
    if (!StoreMatrixIfChanged(renderState, view, m)) return;
    std::memcpy(renderState.viewCopy, view, sizeof view);
    InvertRigid(renderState.viewInverse, view);
    if (ks::gfx::Camera* camera = MainScreenCamera(-1)) camera->setViewMatrix(view);
}

void GraphicsManager::SetModelMatrix(const f32 m[16]) {
    StoreMatrixIfChanged(renderState, renderState.modelMatrix, m);
}

void GraphicsManager::SetTextureMatrix(const f32 m[16]) {
    StoreMatrixIfChanged(renderState, renderState.textureMatrix, m);
}

void GraphicsManager::SetBlendOperation(i32 mode, const f32 a[4], const f32 b[4]) {
    StoreIfChanged(renderState, renderState.blendMode, mode);
    StoreColorIfChanged(renderState, renderState.blendColorA, a);
    StoreColorIfChanged(renderState, renderState.blendColorB, b);
}

void GraphicsManager::SetConstantColor(const f32 color[4]) {
    StoreColorIfChanged(renderState, renderState.constantColor, color);
}

void GraphicsManager::SetSecondaryColor(const f32 color[4]) {
    StoreColorIfChanged(renderState, renderState.secondaryColor, color);
}

void GraphicsManager::ApplyLayoutColorOffset() {
    if (ks::lyt::Sys* sys = ks::lyt::Sys::getInstance())
        sys->setColorOffset(renderState.colorAdjust[3], renderState.colorAdjust[4]);
}

void GraphicsManager::SetAlphaReference(f32 value) {
    StoreIfChanged(renderState, renderState.alphaReference, value);
}
void GraphicsManager::SetAlphaFunction(i32 function) {
    StoreIfChanged(renderState, renderState.alphaFunction, function);
}

void GraphicsManager::SetTextureMapMode(i32 a, i32 b) {
    StoreIfChanged(renderState, renderState.textureMapMode[0], a);
    StoreIfChanged(renderState, renderState.textureMapMode[1], b);
}

void GraphicsManager::SetTexCoordScaleU(f32 value) {
    StoreIfChanged(renderState, renderState.texCoordScale[0], value);
}
void GraphicsManager::SetTexCoordScaleV(f32 value) {
    StoreIfChanged(renderState, renderState.texCoordScale[1], value);
}
void GraphicsManager::SetTexCoordOffsetU(f32 value) {
    StoreIfChanged(renderState, renderState.texCoordOffset[0], value);
}
void GraphicsManager::SetTexCoordOffsetV(f32 value) {
    StoreIfChanged(renderState, renderState.texCoordOffset[1], value);
}
void GraphicsManager::SetTextureFilter(i32 mode) {
    StoreIfChanged(renderState, renderState.textureFilter, mode);
}

void GraphicsManager::SetDepthRange(f32 minValue, f32 maxValue) {
    StoreIfChanged(renderState, renderState.depthRange[0], minValue);
    StoreIfChanged(renderState, renderState.depthRange[1], maxValue);
}

void GraphicsManager::SetDepthScaleBias(f32 scale, f32 bias) {
    StoreIfChanged(renderState, renderState.depthScaleBias[0], scale);
    StoreIfChanged(renderState, renderState.depthScaleBias[1], bias);
}

// Stored as given, without comparison; a stencil change alone does not split a batch.
void GraphicsManager::SetStencil(i32 function, i32 operation3, i32 operation1, i32 operation2, u8 reference, u8 mask,
                                 i32) {
    renderState.stencil = StencilRecord{function, operation1, operation2, operation3, reference, mask};
}

void GraphicsManager::DrawModel(Model*) {}
void GraphicsManager::ApplyDepthOfField(bool, i32, i32, f32, f32) {}
void GraphicsManager::DrawBlurredBackground(const f32*) {}
void GraphicsManager::DrawMovieFrame(Texture*, Texture*) {}

void GraphicsManager::SetScreenViewport(f32 x, f32 y, f32 width, f32 height) {
    renderState.viewport[0] = x;
    renderState.viewport[1] = y;
    renderState.viewport[2] = width;
    renderState.viewport[3] = height;
}

void GraphicsManager::SetStateFlags(u32 flags) {
    StoreIfChanged(renderState, renderState.stateFlags, flags);
}
void GraphicsManager::SetShaderType(i32 type) {
    StoreIfChanged(renderState, renderState.shaderType, type);
}

void GraphicsManager::SetUnitEffectColors(const void* block96) {
    if (block96 != nullptr) std::memcpy(renderState.unitEffectColors, block96, UnitEffectColorsSize);
    renderState.stateApplied = 0;
}

void GraphicsManager::SetBgParams(const void* block96) {
    RenderState& s = renderState;
    s.stateApplied = 0;
    if (block96 == nullptr) return;
    const auto* in = static_cast<const u8*>(block96);
    const f32* t = s.bgMaterialTable;
    u8* out = s.bgRecord;
    std::memcpy(out, in, 48);
    std::memcpy(out + 48, in + 48, 4);
    std::memcpy(out + 52, &t[0], 4);
    std::memcpy(out + 56, &t[2], 4);
    std::memcpy(out + 60, in + 56, 4);
    std::memcpy(out + 64, &t[4], 16);
    std::memcpy(out + 80, &t[1], 4);
    std::memcpy(out + 84, &t[8], 12);
    const f32 flow1[4] = {0.0f, t[16], t[17], 0.0f};
    std::memcpy(out + 96, &t[12], 16);
    std::memcpy(out + 112, flow1, 16);
    f32 width, height, alpha;
    std::memcpy(&alpha, in + 52, 4);
    std::memcpy(&width, in + 64, 4);
    std::memcpy(&height, in + 72, 4);
    const f32 size[4] = {width, 0.0f, height, 0.0f};
    std::memcpy(s.bgExtension, size, sizeof size);
    if (alpha != s.attributeAlpha) {
        for (int k = 0; k < 9; ++k)
            s.bgMaterialTable[64 + 4 * k + 3] = alpha;
        s.attributeAlpha = alpha;
    }
    std::memcpy(out + 128, &s.bgMaterialTable[64], 128);
    const u16* grid = nullptr;
    std::memcpy(&grid, in + 80, sizeof grid);
    if (grid == nullptr) return;
    // The grid is row-major; the panel states are stored column by column. Cells outside the
    // map and the values 30, 31 and 33 read as 0.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            u16 cell;
            std::memcpy(&cell, grid + r * 32 + c, sizeof cell);
            const bool inside = static_cast<f32>(r) < height && static_cast<f32>(c) < width;
            const i32 value = inside && cell != 30 && cell != 31 && cell != 33 ? cell : 0;
            std::memcpy(s.bgExtension + BgPanelStateOffset + 4 * (c * 32 + r), &value, 4);
        }
}

void GraphicsManager::SetEffectParameter(const void* block160) {
    if (block160 != nullptr) std::memcpy(renderState.effectParameter, block160, EffectParameterSize);
}

void GraphicsManager::SetReservedWord(i32 value) {
    renderState.reservedWord = value;
}
void GraphicsManager::BeginDistortion() {
    renderState.distortionActive = 1;
}
void GraphicsManager::EndDistortion() {
    renderState.distortionActive = 0;
}
void GraphicsManager::DrawText(const void*) {}
void GraphicsManager::DrawDunmar(u32, bool) {}
void GraphicsManager::DrawHost(HostDrawFunction, void*) {}
void GraphicsManager::DrawRipple(Texture*, Texture*, i32, i32, i32, i32, const f32*, Texture*, const f32*, i32) {}

void GraphicsManager::SetRippleParams(const f32 color[4], const f32 ratio[4]) {
    if (color != nullptr) std::memcpy(renderState.rippleColor, color, sizeof renderState.rippleColor);
    if (ratio != nullptr) std::memcpy(renderState.rippleBlendRatio, ratio, sizeof renderState.rippleBlendRatio);
}

void GraphicsManager::SetStencilPreset(i32 preset) {
    RenderState& s = renderState;
    constexpr u32 alphaTest = 0x04;
    constexpr u32 stencilTest = 0x40;
    switch (preset) {
    case 0:
        SetClearStencil(0);
        ClearSurface(4);
        s.stencil = StencilRecord{1, 0, 2, 0, 1, 0xFF};
        s.colorWriteMask = 0;
        s.alphaReference = 250.0f / 255.0f;
        s.stateFlags |= alphaTest | stencilTest;
        break;
    case 1:
    case 4:
        s.stencil = StencilRecord{2, 0, 0, 0, 0, 0xFF};
        s.colorWriteMask = 0x0F;
        s.alphaReference = 1.0f;
        s.stateFlags = (s.stateFlags & ~alphaTest) | stencilTest;
        break;
    case 2:
        s.stencil = StencilRecord{1, 0, 2, 0, 0, 0xFF};
        s.colorWriteMask = 0;
        s.alphaReference = 0.0f;
        s.stateFlags = (s.stateFlags & ~alphaTest) | stencilTest;
        break;
    case 3:
        s.stencil = StencilRecord{1, 0, 2, 0, 1, 0xFF};
        s.colorWriteMask = 0;
        s.alphaReference = 32.0f / 255.0f;
        s.stateFlags |= alphaTest | stencilTest;
        break;
    case 6:
        s.alphaReference = 0.0f;
        s.stateFlags &= ~(alphaTest | stencilTest);
        break;
    default:
        break;
    }
    s.stateApplied = 0;
}

void GraphicsManager::SetColorWriteMask(u8 mask) {
    renderState.colorWriteMask = mask;
}

void GraphicsManager::SetColorAdjustParam(i32 index, f32 value) {
    if (index < 0 || index >= 5) return;
    renderState.colorAdjust[index] = value;
    if (index < 3) std::memcpy(renderState.bgRecord + BgColorAdjustOffset + 4 * index, &value, 4);
}

// Resources the back-end makes; the base has none to give.
std::shared_ptr<Texture> GraphicsManager::LoadTexture(const std::string&) {
    return nullptr;
}
std::shared_ptr<Texture> GraphicsManager::GetRenderTexture(const TextureDescription&) {
    return nullptr;
}
void GraphicsManager::WriteTexturePixels(const std::shared_ptr<Texture>&, const ImageRecord&) {}
std::shared_ptr<Texture> GraphicsManager::GetTextureFromBtx(const void*, u64, const BtxDescription&) {
    return nullptr;
}
void GraphicsManager::ReserveCommonRenderTargets(u32) {}
void GraphicsManager::CreateCommonRenderTarget(u16, u16, int) {}
std::shared_ptr<Texture> GraphicsManager::GetDefaultTexture() {
    return nullptr;
}
std::shared_ptr<void> GraphicsManager::GetNullResourceA() {
    return nullptr;
}
std::shared_ptr<Font> GraphicsManager::OpenFont(const std::string& name) {
    return LoadFont(name);
}
std::shared_ptr<TextFontProvider> GraphicsManager::CreateTextFontProvider(const TextFontProviderDescription&) {
    return nullptr;
}
std::shared_ptr<ModelResource> GraphicsManager::OpenModelResource(const std::string& path) {
    return LoadModel(path);
}
std::shared_ptr<ModelResource> GraphicsManager::CreateModelResource(const void*, u64) {
    return nullptr;
}
std::shared_ptr<Model> GraphicsManager::CreateModel(const std::shared_ptr<ModelResource>&) {
    return nullptr;
}
void GraphicsManager::RenderSceneModel(const SceneDrawRecord& record) {
    DrawSceneModel(record);
}
void GraphicsManager::RenderTextDirect(const std::shared_ptr<Font>& font, const std::string& text, f32 x, f32 y,
                                       f32 size) {
    DrawTextDirect(font, text, x, y, size);
}
void GraphicsManager::ReservedOperation() {
    ReservedOperationE();
}

GraphicsBaseBlock* GraphicsManager::GetParameterBlock() {
    return GetBaseBlock();
}
void GraphicsManager::SetParameterWord(u64 value) {
    SetBaseValue(value);
}
u64 GraphicsManager::GetParameterWord() {
    return GetBaseValue();
}
void GraphicsManager::SetIntParameter(int index, int value) {
    SetIntParam(index, value);
}
int GraphicsManager::GetIntParameter(int index) {
    return GetIntParam(index);
}
void GraphicsManager::SetFloatParameter(int index, f32 value) {
    SetFloatParam(index, value);
}
f32 GraphicsManager::GetFloatParameter(int index) {
    return GetFloatParam(index);
}

void GraphicsManager::SetBgMaterialParam(int id, f32 value) {
    f32* t = renderState.bgMaterialTable;
    if (id == 0) {
        t[0] = value;
    } else if (id == 43) {
        t[1] = value;
    } else if (id == 14) {
        t[2] = value;
    } else if (id >= 5 && id <= 7) {
        t[8 + id - 5] = value;
    } else if (id == 12 || id == 13) {
        t[16 + id - 12] = value;
    } else if (id >= 1 && id <= 4) {
        t[56 + id - 1] = t[4 + id - 1] = value;
    } else if (id >= 8 && id <= 11) {
        t[60 + id - 8] = t[12 + id - 8] = value;
    } else if (id >= 15 && id <= 38) {
        t[64 + 4 * ((id - 15) / 3) + (id - 15) % 3] = value;
    } else if (id >= 39 && id <= 41) {
        t[96 + id - 39] = value;
    } else if (id == 42) {
        for (int k = 0; k < 9; ++k)
            t[67 + 4 * k] = value;
    }
}
void GraphicsManager::SetBg2Param(int index, f32 value) {
    if (index >= 0 && index < Bg2ParamCount) renderState.bgMaterialTable[101 + index] = value;
}

std::shared_ptr<void> GraphicsManager::GetNullResourceB() {
    return nullptr;
}
std::shared_ptr<void> GraphicsManager::GetNullResourceC() {
    return nullptr;
}

int GraphicsManager::GetRenderWidth() const {
    return GetScreenWidth();
}
int GraphicsManager::GetRenderHeight() const {
    return GetScreenHeight();
}

void GraphicsManager::DrawRectAlias(const f32 position[2], const f32 size[2], Texture* texture, const f32 color[4]) {
    DrawRect(position, size, texture, color);
}
void GraphicsManager::ReservedOperationB() {}

void GraphicsManager::SetBgMaterial(const f32* record) {
    if (record == nullptr) return;
    f32* t = renderState.bgMaterialTable;
    std::memcpy(t + 0, record + 0, 3 * sizeof(f32));
    std::memcpy(t + 4, record + 3, 4 * sizeof(f32));
    std::memcpy(t + 56, record + 3, 4 * sizeof(f32));
    std::memcpy(t + 8, record + 7, 3 * sizeof(f32));
    std::memcpy(t + 12, record + 10, 4 * sizeof(f32));
    std::memcpy(t + 60, record + 10, 4 * sizeof(f32));
    std::memcpy(t + 16, record + 14, 2 * sizeof(f32));
    std::memcpy(t + 20, record + 16, 36 * sizeof(f32));
    for (int k = 0; k < 9; ++k) {
        std::memcpy(t + 64 + 4 * k, record + 16 + 4 * k, 3 * sizeof(f32));
        t[64 + 4 * k + 3] = renderState.attributeAlpha;
    }
}
void GraphicsManager::SetBgColorAdjust(const f32 color[3]) {
    if (color == nullptr) return;
    std::memcpy(renderState.colorAdjust, color, 3 * sizeof(f32));
    std::memcpy(renderState.bgRecord + BgColorAdjustOffset, color, 3 * sizeof(f32));
}

std::shared_ptr<Shader> GraphicsManager::GetDunmarShader() {
    return nullptr;
}
void GraphicsManager::CaptureScreen(const std::string&, const std::string&) {}
std::shared_ptr<Texture> GraphicsManager::GetRenderTarget(u32, u32) {
    return nullptr;
}
bool GraphicsManager::StitchCaptureTiles(const std::string&, const std::string&, i32, i32) {
    return false;
}
void GraphicsManager::RequestCapture() {
    renderState.captureRequested = 1;
}
std::shared_ptr<Texture> GraphicsManager::GetReadbackTarget() {
    return nullptr;
}
bool GraphicsManager::ReadMainRenderTarget(u8*, std::size_t, int*, int*) {
    return false;
}

void GraphicsManager::SetExtraTexture(const std::shared_ptr<Texture>& texture) {
    extraTextureOwners[0] = texture;
    renderState.extraTextures[0] = texture.get();
}
void GraphicsManager::SetExtraTexturePair(const std::shared_ptr<Texture>& first,
                                          const std::shared_ptr<Texture>& second) {
    // The pair is kept apart from the single extra texture: type 5 binds all three.
    extraTextureOwners[1] = first;
    extraTextureOwners[2] = second;
    renderState.extraTextures[1] = first.get();
    renderState.extraTextures[2] = second.get();
}
void GraphicsManager::SetFocus(f32 a, f32 b) {
    renderState.focus[0] = a;
    renderState.focus[1] = b;
}

std::pair<int, int> GraphicsManager::QueryPairA() {
    return {0, 0};
}
std::pair<int, int> GraphicsManager::QueryPairB() {
    return {0, 0};
}
void GraphicsManager::ApplyDisplayMode(const DisplayModeRecord& mode) {
    nn::vi::host::ApplyDisplayMode(mode.mode, mode.monitor, mode.width, mode.height, mode.windowX, mode.windowY);
    RefreshDisplayState();
}
bool GraphicsManager::QueryFlagA() {
    return false;
}
bool GraphicsManager::QueryFlagD() {
    return true;
}
bool GraphicsManager::QueryFlagB() {
    return false;
}
bool GraphicsManager::QueryFlagC() {
    return false;
}
void GraphicsManager::SetVSync(bool sync) {
    nn::vi::host::SetSwapInterval(sync);
}

int GraphicsManager::GetMonitorCount() const {
    return nn::vi::host::GetMonitorCount();
}

std::vector<DisplaySize> GraphicsManager::GetResolutionList(int monitor) const {
    std::vector<DisplaySize> list;
    for (const auto& [w, h] : nn::vi::host::GetDisplayModes(monitor))
        list.push_back({w, h});
    return list;
}

bool GraphicsManager::GetNativeSize(int monitor, DisplaySize* size) const {
    int w = 0, h = 0;
    if (!nn::vi::host::GetNativeDisplaySize(monitor, &w, &h)) return false;
    if (size != nullptr) *size = {w, h};
    return true;
}

int GraphicsManager::GetScreenMode() {
    RefreshDisplayState();
    return screenMode;
}

int GraphicsManager::GetMonitorIndex() {
    RefreshDisplayState();
    return monitorIndex;
}

void GraphicsManager::RefreshDisplayState() {
    const nn::vi::host::DisplayState d = nn::vi::host::GetDisplayState();
    screenMode = d.screenMode;
    monitorIndex = d.monitor;
    const i32 words[6] = {d.screenWidth, d.screenHeight, d.windowX, d.windowY, d.windowWidth, d.windowHeight};
    std::copy(words, words + 6, displayWords);
}
void GraphicsManager::LoadShaderArchive() {}

void GraphicsManager::SetScreenSize(u16 width, u16 height) {
    displayWidth = width;
    displayHeight = height;
}

void GraphicsManager::SetIntPairA(int a, int b) {
    intPairA[0] = a;
    intPairA[1] = b;
}
void GraphicsManager::SetIntPairB(int a, int b) {
    intPairB[0] = a;
    intPairB[1] = b;
}
GraphicsBaseBlock* GraphicsManager::GetBaseBlock() {
    return &baseBlock;
}
// A bitmap font: "<base>.fontmeta" for the metrics and the atlas through the texture loader.
std::shared_ptr<Font> GraphicsManager::LoadFont(const std::string& base) {
    const Ov::String path = Ov::IO::CombinePath(Ov::String(base.c_str()), Ov::String(".fontmeta"));
    auto font = std::make_shared<Font>();
    auto meta = std::make_shared<FontMeta>();
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    std::shared_ptr<Ov::IO::File> file = files != nullptr ? files->open(path, Ov::IO::FileOpenMode_Read) : nullptr;
    if (file != nullptr) {
        Ov::IO::FileInputStreamBuffer buffer(file);
        std::istream in(&buffer);
        if (!ReadFontMeta(in, *meta))
            nn::diag::LogVerbose(0,
                                 "graphics: font metadata \"%s\" is short or damaged: kept %zu codes, %zu kerning "
                                 "firsts, %zu glyph records",
                                 path.c_str(), meta->glyphIndex.size(), meta->kerning.size(), meta->glyphs.size());
    }
    font->texture = LoadTextureFromFile(base);
    font->meta = std::move(meta);
    return font;
}
void GraphicsManager::SetBaseValue(u64 value) {
    baseValue = value;
}
u64 GraphicsManager::GetBaseValue() {
    return baseValue;
}

// Callers use 0-63; anything else must not reach outside the arrays.
void GraphicsManager::SetIntParam(int index, int value) {
    if (index >= 0 && index < ParameterCount) intParams[index] = value;
}
int GraphicsManager::GetIntParam(int index) {
    return index >= 0 && index < ParameterCount ? intParams[index] : 0;
}
void GraphicsManager::SetFloatParam(int index, f32 value) {
    if (index >= 0 && index < ParameterCount) floatParams[index] = value;
}
f32 GraphicsManager::GetFloatParam(int index) {
    return index >= 0 && index < ParameterCount ? floatParams[index] : 0.0f;
}

std::shared_ptr<void> GraphicsManager::GetNullResourceD() {
    return nullptr;
}
std::shared_ptr<ModelResource> GraphicsManager::LoadModel(const std::string&) {
    return nullptr;
}
std::shared_ptr<void> GraphicsManager::GetNullResourceE() {
    return nullptr;
}
void GraphicsManager::DrawSceneModel(const SceneDrawRecord&) {}
void GraphicsManager::DrawTextDirect(const std::shared_ptr<Font>&, const std::string&, f32, f32, f32) {}
void GraphicsManager::DrawText(const std::shared_ptr<Font>& font, const std::string& text) {
    TextBlockParams params;
    params.text = text.c_str();
    DrawTextBlock(font, params);
}
void GraphicsManager::DrawTextBlock(const std::shared_ptr<Font>&, const TextBlockParams&) {}
void GraphicsManager::DrawRect(const f32*, const f32*, Texture*, const f32*) {}
void GraphicsManager::CopyRegion(Texture*, i32, i32, Texture*, i32, i32, i32, i32, bool) {}
void GraphicsManager::ReservedOperationE() {}
std::shared_ptr<Texture> GraphicsManager::LoadTextureFromFile(const std::string&) {
    return nullptr;
}
std::shared_ptr<Texture> GraphicsManager::CreateRenderTexture(const TextureDescription&) {
    return nullptr;
}

void GraphicsManager::PostRequest(std::shared_ptr<GraphicsRequest> request) {
    if (!request) return;
    std::lock_guard lock(requestMutex);
    pending.push_back(std::move(request));
    requestsAccepted = 1;
}

void GraphicsManager::AcceptRequests() {
    std::lock_guard lock(requestMutex);
    const std::size_t n = pending.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool collapsible = pending[i]->kind == RequestKindCollapsible;
        const bool nextCollapsible = i + 1 < n && pending[i + 1]->kind == RequestKindCollapsible;
        if (collapsible && nextCollapsible) continue;
        accepted.push_back(std::move(pending[i]));
    }
    pending.clear();
    requestsAccepted = 0;
}

void GraphicsManager::HandOverRequests() {
    std::lock_guard lock(requestMutex);
    for (auto& r : accepted)
        executing.push_back(std::move(r));
    accepted.clear();
}

void GraphicsManager::ExecuteRequests() {
    // Only the main thread touches the executing list, so it runs without the lock and a
    // producer never waits for execution.
    for (auto& r : executing)
        r->Execute(*this);
    executing.clear();
    std::lock_guard lock(requestMutex);
    requestsAccepted = 0;
}

std::size_t GraphicsManager::GetPendingCount() {
    std::lock_guard lock(requestMutex);
    return pending.size();
}

std::size_t GraphicsManager::GetAcceptedCount() {
    std::lock_guard lock(requestMutex);
    return accepted.size();
}

std::size_t GraphicsManager::GetExecutingCount() {
    std::lock_guard lock(requestMutex);
    return executing.size();
}

bool GraphicsManager::HasAcceptedMarker() {
    std::lock_guard lock(requestMutex);
    return requestsAccepted != 0;
}

} // namespace Ov::Graphics
