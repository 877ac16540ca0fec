#include "ov/graphics/KestoGraphicsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/font/Font.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "nn/diag/Log.h"
#include "nvn/Texture.h"
#include "ov/memory/Memory.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/HashedNames.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/ShaderArchiveFile.h"
#include "ov/graphics/TextBlock.h"
#include "ov/graphics/TextFontKesto.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureKesto.h"

namespace Ov::Graphics::ksGraphics {

namespace {

// Screen 0's frame buffer: it has no engine texture; its surface is the screen's own.
class FrameBufferTarget : public Texture {};

// One opaque texel of `value` under `name`: the manager's white texture.
std::shared_ptr<Texture> MakeBuiltinTexture(ks::memory::MemoryPool* pool, const char* name, u8 value) {
    if (!ks::gfx::RenderDev::getInstance().isReady()) return nullptr;
    auto* engine = new (pool, 16u) ks::gfx::Texture();
    if (engine == nullptr) return nullptr;
    engine->addReference();
    std::shared_ptr<Texture> result;
    if (engine->setUp(1, 1, nvn::Format::RGBA8, 0)) {
        const u8 texel[4] = {value, value, value, 255};
        engine->getNvnTexture()->writeTexelsStrided(0, 0, 0, 0, 1, 1, 1, texel, 0);
        auto t = std::make_shared<TextureKesto>();
        if (t->Attach(engine, name)) result = t;
        if (result) result->name = name;
    }
    engine->releaseReference();
    return result;
}

// The named shaders with the sample content's programs where it has them ("kesto" group),
// otherwise the group and programs of the shader's own name.
struct NamedShaderPrograms {
    const char* name;
    const char* group;
    const char* vertex;
    const char* fragment;
};
constexpr NamedShaderPrograms kNamedShaders[NamedShaderCount] = {
    {"retro", "kesto", "kesto_vs", "kesto_retro_fs"},
    {"retro_simple", "kesto", "kesto_vs", "kesto_textured_fs"},
    {"default", "default", "default_vs", "default_fs"},
    {"unit", "unit", "unit_vs", "unit_fs"},
    {"unit_aura", "unit_aura", "unit_aura_vs", "unit_aura_fs"},
    {"bg", "bg", "bg_vs", "bg_fs"},
    {"bg_2", "bg_2", "bg_2_vs", "bg_2_fs"},
    {"bg_obj", "bg_obj", "bg_obj_vs", "bg_obj_fs"},
    {"unit_outline", "unit_outline", "unit_outline_vs", "unit_outline_fs"},
    {"copy", "kesto", "kesto_vs", "kesto_copy_fs"},
    {"ripple", "ripple", "ripple_vs", "ripple_fs"},
    {"unit_outline_2d", "unit_outline_2d", "unit_outline_2d_vs", "unit_outline_2d_fs"},
    {"dunmar_kivos", "dunmar_kivos", "dunmar_kivos_vs", "dunmar_kivos_fs"},
    {"tarot_card_eff", "tarot_card_eff", "tarot_card_eff_vs", "tarot_card_eff_fs"},
    {"effect", "effect", "effect_vs", "effect_fs"},
};

constexpr const char* kFilterGroups[FilterSlotCount] = {
    "copy",   "copy",   "copy",   "blur_kivos",     "blur_kivos", "retro_dof",  "movie",
    "ripple", "ripple", "ripple", "draw_blur_back", "box_filter", "copy_depth", "copy",
};
constexpr const char* kFilterNames[FilterSlotCount] = {
    "frame start copy",
    "present copy",
    "texture copy",
    "blur_kivos (horizontal)",
    "blur_kivos (vertical)",
    "retro_dof",
    "movie",
    "ripple (0)",
    "ripple (1)",
    "ripple (no alpha)",
    "draw_blur_back",
    "box_filter",
    "distortion start",
    "distortion end",
};

// The fixed kernel of strength 0.
constexpr f32 kFixedOffsets[9] = {0, 1, 2, 3, 4, -1, -2, -3, -4};
constexpr f32 kFixedWeights[9] = {0.227027f,  0.1945946f, 0.1216216f, 0.054054f, 0.016216f,
                                  0.1945946f, 0.1216216f, 0.054054f,  0.016216f};

} // namespace

void ComputeGaussianWeights(f32* weights, const f32* offsets, u32 count, f32 sigma) {
    f32 sum = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        weights[i] = std::exp(-(offsets[i] * offsets[i]) / (2.0f * sigma * sigma));
        sum += weights[i];
    }
    if (sum > 0.0f)
        for (u32 i = 0; i < count; ++i)
            weights[i] /= sum;
}

KestoGraphicsManager::KestoGraphicsManager(u32 rw, u32 rh, u32 dw, u32 dh, ks::memory::MemoryPool* p)
    : GraphicsManager(dw, dh), renderWidth(rw), renderHeight(rh), pool(p), screenWidth(static_cast<u16>(rw)),
      screenHeight(static_cast<u16>(rh)), frameBufferTarget(std::make_unique<FrameBufferTarget>()) {
    frameBufferTarget->name = "frame buffer";
    // Draws before the shader archive's set-up still find their entries.
    MakeNamedShaders();
    renderState.renderTarget = frameBufferTarget.get();
    if (ks::lyt::GlobalManager* layout = ks::lyt::GlobalManager::getInstance()) {
        layout->screenWidth = screenWidth;
        layout->screenHeight = screenHeight;
    }
}

KestoGraphicsManager::~KestoGraphicsManager() {
    ReleaseStitchBitmap();
    // Nothing may fall back to the default texture once it is gone.
    defaultTexture = nullptr;
    renderState.renderTarget = nullptr;
    ReleaseCommonRenderTargets();
    for (MainTargetSet& set : mainSets)
        ReleaseMainTargetSet(set);
}

void KestoGraphicsManager::Initialize() {
    screenWidth = static_cast<u16>(renderWidth);
    screenHeight = static_cast<u16>(renderHeight);
    // Draws before the shader archive's set-up already have a default texture.
    if (!defaultTextureOwner) {
        MakeDefaultTexture();
        renderState.textureSlots[0] = defaultTexture;
    }
    if (!whiteTextureOwner) whiteTextureOwner = MakeBuiltinTexture(pool, "white", 255);
    initialized = 1;
}

void KestoGraphicsManager::PresentLetterboxed() {
    // A new frame: until its list names a screen buffer the frame is the main render texture's.
    frameScreenBuffer = nullptr;
    ComputeLetterbox(static_cast<i32>(displayWidth), static_cast<i32>(displayHeight), renderState.presentRect);
    ++renderState.presentCount;
}

void KestoGraphicsManager::Resize(int width, int height) {
    screenWidth = static_cast<u16>(width);
    screenHeight = static_cast<u16>(height);
    renderWidth = static_cast<u32>(width);
    renderHeight = static_cast<u32>(height);
    ++resizeCount;
}

void KestoGraphicsManager::SetScreenSize(u16 width, u16 height) {
    GraphicsManager::SetScreenSize(width, height);
    screenWidth = width;
    screenHeight = height;
    renderTargetSet = width == 1280 && height == 720 ? 1u : 0u;
    // Screen 0's first two cameras draw the game's 1920 x 1080 pixel space at this scale.
    const f32 scale[2] = {width != 0 ? 1920.0f / width : 1.0f, height != 0 ? 1080.0f / height : 1.0f};
    for (i32 i = 0; i < 2; ++i)
        if (ks::gfx::Camera* camera = MainScreenCamera(i)) camera->setScale2D(scale);
}

std::shared_ptr<TextFontProvider>
KestoGraphicsManager::CreateTextFontProvider(const TextFontProviderDescription& desc) {
    ks::memory::MemoryPool* fontPool = ks::memory::GetAreaPool(Ov::Memory::MS_FONT);
    // The render device takes the whole vram area as its heap: the glyph textures' processor-side
    // texels come from the gfx area.
    ks::memory::MemoryPool* texels = ks::memory::GetAreaPool(Ov::Memory::MS_gfx);
    textFontProvider =
        MakeTextFontProvider(desc, fontPool != nullptr ? fontPool : pool, texels != nullptr ? texels : pool);
    return textFontProvider;
}

std::shared_ptr<Font> KestoGraphicsManager::LoadFont(const std::string& name) {
    return LoadFontFile(name);
}

void KestoGraphicsManager::ReleaseCommonRenderTargets() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    for (u32 i = 0; i < commonTargetFill; ++i) {
        if (gfx != nullptr && gfx->getTextureDb() != nullptr &&
            commonTargets[i].instanceId != ks::gfx::kInvalidTextureId)
            ks::gfx::releaseTextureInstanceIn(*gfx->getTextureDb(), static_cast<i32>(commonTargets[i].instanceId), 1);
        if (commonTargets[i].texture != nullptr) commonTargets[i].texture->releaseReference();
    }
    ks::memory::free(commonTargets);
    commonTargets = nullptr;
    commonTargetCount = 0;
    commonTargetFill = 0;
}

void KestoGraphicsManager::ReserveCommonRenderTargets(u32 count) {
    ReleaseCommonRenderTargets();
    commonTargetBits.initialize(0, pool);
    if (count == 0) return;
    auto* table = static_cast<CommonRenderTarget*>(
        ks::memory::allocateZeroedFromPool(pool, u64(count) * sizeof(CommonRenderTarget), 16));
    if (table == nullptr || !commonTargetBits.initialize(count, pool)) {
        ks::memory::free(table);
        return;
    }
    for (u32 i = 0; i < count; ++i)
        ::new (&table[i]) CommonRenderTarget();
    commonTargets = table;
    commonTargetCount = count;
}

std::shared_ptr<Texture> KestoGraphicsManager::GetDefaultTexture() {
    return defaultTextureOwner;
}

Texture* KestoGraphicsManager::GetBuiltinTexture(i32 index) const {
    return index == 0 && whiteTextureOwner ? whiteTextureOwner.get() : defaultTextureOwner.get();
}

ShaderKesto* KestoGraphicsManager::FindShader(const char* name) const {
    const auto it = namedShaders.find(InitHashedName(name).hash);
    return it != namedShaders.end() ? it->second.get() : nullptr;
}

std::shared_ptr<Shader> KestoGraphicsManager::GetDunmarShader() {
    static const HashedName kDunmar = InitHashedName("dunmar_kivos");
    return namedShaders[kDunmar.hash];
}

void KestoGraphicsManager::MakeNamedShaders() {
    for (u32 i = 0; i < NamedShaderCount; ++i) {
        const NamedShaderPrograms& n = kNamedShaders[i];
        const u64 hash = InitHashedName(n.name).hash;
        std::shared_ptr<ShaderKesto>& entry = namedShaders[hash];
        entry = std::make_shared<ShaderKesto>(n.name, hash, n.group, n.vertex, n.fragment);
        shaderTable[i] = entry.get();
    }
    for (auto& [hash, entry] : namedShaders)
        if (entry) entry->fillLocations();
}

const char* FilterGroupName(FilterSlot slot) {
    return slot < FilterSlotCount ? kFilterGroups[slot] : "";
}

NamedShader ShaderOfType(i32 type, bool paletted, u32 stateFlags) {
    static constexpr NamedShader kByType[12] = {
        ShaderRetroSimple, ShaderUnit,          ShaderUnitOutline,     ShaderUnitAura,
        ShaderBg,          ShaderBg2,           ShaderBgObj,           ShaderCopy,
        ShaderRipple,      ShaderUnitOutline2d, ShaderTarotCardEffect, ShaderEffect,
    };
    if (type >= 1 && type <= 11) return kByType[type];
    return paletted || (stateFlags & 0x600) != 0 ? ShaderRetro : ShaderRetroSimple;
}

template <class T> void KestoGraphicsManager::AgeLiveList(std::list<LiveEntry<T>>& list) {
    for (auto it = list.begin(); it != list.end();) {
        if (it->resource.use_count() > 1)
            it->age = 0;
        else if (it->age++ >= IdleAgeLimit) {
            // The fifth idle check: a model's wrapper hands its engine instance to delayed
            // disposal as it goes.
            it = list.erase(it);
            continue;
        }
        ++it;
    }
}

void KestoGraphicsManager::CollectIdleResources() {
    {
        std::lock_guard lock(textureListMutex);
        AgeLiveList(liveTextures);
    }
    std::lock_guard lock(modelListMutex);
    AgeLiveList(liveModels);
}

void KestoGraphicsManager::QueueMaker(KiDrawingBatchMaker* maker) {
    renderState.stateApplied = 0;
    if (maker != nullptr) recording.push_back(maker);
}

void KestoGraphicsManager::CloseRecordingList() {
    std::lock_guard lock(makerMutex);
    const std::size_t n = recording.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool viewport = recording[i]->kind == BatchMakerViewport;
        if (viewport && i + 1 < n && recording[i + 1]->kind == BatchMakerViewport) continue;
        pendingMakers.push_back(recording[i]);
    }
    recording.clear();
    renderState.stateApplied = 0;
    LogDistortionFrame();
}

void KestoGraphicsManager::HandOverMakerLists() {
    std::lock_guard lock(makerMutex);
    renderMakers.assign(pendingMakers.begin(), pendingMakers.end());
    pendingMakers.clear();
}

void KestoGraphicsManager::MakeRenderList() {
    const ks::gfx::LayerPosition position{MakerLayer, MakerSubLayer};
    for (KiDrawingBatchMaker* maker : renderMakers)
        maker->Make(position);
    renderMakers.clear();
    renderState.stateApplied = 0;
    ks::gfx::FilterDrawable* copy = filters[FilterPresent];
    const MainTargetSet& selected = mainSets[renderTargetSet];
    ks::gfx::Screen* screen = MainScreen();
    if (copy == nullptr || setsBound == 0 || !selected.target || screen == nullptr || screen->defaultSurface == nullptr)
        return;
    // The finished frame, letterboxed into the frame buffer.
    if (FilterRenderer* r = FilterRenderer::Create()) {
        // Through screen 0's binding as the set-up found it (its frame buffer).
        r->output0 = mainScreenBinding.colors[0] != nullptr ? mainScreenBinding.colors[0] : screen->defaultSurface;
        r->input0 = frameScreenBuffer != nullptr && frameScreenBuffer->GetInstanceId() >= 0
                        ? frameScreenBuffer->GetInstanceId()
                        : static_cast<i32>(selected.mainInstance);
        std::memcpy(r->outputRect, renderState.presentRect, sizeof r->outputRect);
        r->flags |= ks::gfx::DrawingBatch::FlagNoCulling | ks::gfx::DrawingBatch::FlagKeepDepth;
        r->addFilter(copy);
        ks::gfx::submitDrawingBatch(r, ks::gfx::LayerPosition{FinalCopyLayer, FinalCopySubLayer},
                                    ks::gfx::makeScreenId(0));
    }
}

void KestoGraphicsManager::SetFilterDrawable(FilterSlot slot, ks::gfx::FilterDrawable* filter) {
    if (slot < FilterSlotCount) filters[slot] = filter;
}

ks::gfx::FilterDrawable* KestoGraphicsManager::GetFilterDrawable(FilterSlot slot) const {
    return slot < FilterSlotCount ? filters[slot] : nullptr;
}

ks::gfx::FilterDrawable* KestoGraphicsManager::FindFilter(FilterSlot slot) {
    if (filters[slot] != nullptr) return filters[slot];
    if (filterMissingLogged[slot] == 0) {
        filterMissingLogged[slot] = 1;
        nn::diag::LogVerbose(0, "graphics: no filter \"%s\": its passes are not drawn", kFilterNames[slot]);
    }
    return nullptr;
}

FilterBatchMaker* KestoGraphicsManager::QueueFilter(Texture* destination, Texture* input0, Texture* input1,
                                                    ks::gfx::FilterDrawable* filter) {
    input0 = SampledTexture(input0);
    input1 = SampledTexture(input1);
    auto* maker =
        NewFrameObject<FilterBatchMaker>(EngineOf(destination), input0 != nullptr ? input0->GetInstanceId() : -1,
                                         input1 != nullptr ? input1->GetInstanceId() : -1, filter);
    // Without room the request is dropped, but it still ends the run of merged draws.
    QueueMaker(maker);
    return maker;
}

void KestoGraphicsManager::QueueBoxFilter(Texture* destination, Texture* source) {
    ks::gfx::FilterDrawable* f = FindFilter(FilterBox);
    if (f == nullptr) return;
    const f32 size[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    f->setFirstParameter("vBlurSize", size);
    QueueFilter(destination, source, nullptr, f);
}

void KestoGraphicsManager::QueueBlurBackFilter(Texture* destination, Texture* source, const f32 color[4]) {
    ks::gfx::FilterDrawable* f = FindFilter(FilterBlurBack);
    if (f == nullptr) return;
    f->blendMode = 0;
    f->setSecondParameter("Color", color);
    QueueFilter(destination, source, nullptr, f);
}

void KestoGraphicsManager::QueueGaussianBlurFilter(Texture* destination, Texture* source, bool vertical, int kernelKind,
                                                   int strength) {
    ks::gfx::FilterDrawable* f = FindFilter(vertical ? FilterBlurVertical : FilterBlurHorizontal);
    if (f == nullptr) return;
    f32 offsets[MaxBlurTaps];
    f32 weights[MaxBlurTaps];
    u32 taps = 9;
    if (strength == 0) {
        std::memcpy(offsets, kFixedOffsets, sizeof kFixedOffsets);
        std::memcpy(weights, kFixedWeights, sizeof kFixedWeights);
    } else {
        const int kind = kernelKind < 0 ? 0 : (kernelKind > 3 ? 3 : kernelKind);
        const u32 n = static_cast<u32>(kind) + 3;
        taps = 2 * n + 1;
        offsets[0] = 0.0f;
        for (u32 i = 1; i <= n; ++i) {
            offsets[i] = static_cast<f32>(i);
            offsets[n + i] = -static_cast<f32>(i);
        }
        ComputeGaussianWeights(weights, offsets, taps, static_cast<f32>(strength) / 10.0f);
    }
    f32 sum = 0.0f;
    for (u32 i = 0; i < taps; ++i)
        sum += weights[i];
    for (u32 i = 0; i < taps; ++i)
        weights[i] /= sum;
    // The blur works at the destination's size.
    const ks::gfx::Texture* work = EngineOf(destination);
    const f32 w = work != nullptr && work->getWidth() != 0 ? static_cast<f32>(work->getWidth()) : 1.0f;
    const f32 h = work != nullptr && work->getHeight() != 0 ? static_cast<f32>(work->getHeight()) : 1.0f;
    // Room for a shader that declares more taps than are used: those stay zero.
    f32 sampleOffset[4 * 64] = {};
    for (u32 i = 0; i < taps; ++i) {
        sampleOffset[4 * i + 0] = vertical ? 0.0f : offsets[i] / w;
        sampleOffset[4 * i + 1] = vertical ? offsets[i] / h : 0.0f;
        sampleOffset[4 * i + 3] = weights[i];
    }
    const i32 sampleCount[4] = {static_cast<i32>(taps), 0, 0, 0};
    f->setSecondParameter("SampleCount", sampleCount);
    f->setSecondParameter("SampleOffset", sampleOffset);
    QueueFilter(destination, source, nullptr, f);
}

void KestoGraphicsManager::QueueDepthOfFieldFilter(Texture* destination, Texture* first, Texture* second, f32 a,
                                                   f32 b) {
    ks::gfx::FilterDrawable* f = FindFilter(FilterDepthOfField);
    if (f == nullptr) return;
    f->blendMode = 0;
    const f32 focus[4] = {a, b, 0.0f, 0.0f};
    f->setSecondParameter("FocusPosY", focus);
    QueueFilter(destination, first, second, f);
}

ks::gfx::StandardVertex* KestoGraphicsManager::GetVertexStaging() {
    if (!vertexStaging) vertexStaging.reset(new (std::nothrow) ks::gfx::StandardVertex[StagingCapacity]);
    return vertexStaging.get();
}

u16* KestoGraphicsManager::GetIndexStaging() {
    if (!indexStaging) indexStaging.reset(new (std::nothrow) u16[StagingCapacity]);
    return indexStaging.get();
}

// --- Immediate-mode drawing ---

namespace {

// The engine blend preset of each of the game's blend modes: 4 is ordinary alpha blending, 1 and
// 3 add, 2 subtracts; the constant-colour modes blend by alpha.
constexpr u8 kBlendOperations[8] = {0, 2, 3, 2, 0, 0, 0, 0};
// Mode 6 under state flag 0x80 is the screen fade's composite: its first colour drawn over the
// picture scaled by the second (source x 1 + destination x constant colour).
constexpr u8 kBlendCompositeOverKept = 13;

// Row vectors: p M, translation in the last row.
void TransformPoint(const f32 m[16], const f32 p[3], f32 out[3]) {
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

} // namespace

u32 RecordedVertexStride(i32 flags) {
    u32 stride = 0;
    if ((flags & 0x02) != 0)
        stride += 8;
    else if ((flags & 0x01) != 0)
        stride += 4;
    if ((flags & 0x04) != 0) stride += 4;
    if ((flags & 0x08) != 0) stride += 12;
    if ((flags & 0x20) != 0)
        stride += 12;
    else if ((flags & 0x10) != 0)
        stride += 6;
    return stride;
}

void ConvertRecordedVertex(const u8* p, i32 flags, ks::gfx::StandardVertex& out) {
    out = ks::gfx::StandardVertex{{0, 0, 0}, {0, 1, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0}};
    if ((flags & 0x02) != 0) {
        std::memcpy(out.texCoord, p, 8);
        p += 8;
    } else if ((flags & 0x01) != 0) {
        u16 uv[2];
        std::memcpy(uv, p, 4);
        const f32 scale = (flags & 0x40) != 0 ? 1.0f : 1.0f / 32768.0f;
        out.texCoord[0] = static_cast<f32>(uv[0]) * scale;
        out.texCoord[1] = static_cast<f32>(uv[1]) * scale;
        p += 4;
    }
    if ((flags & 0x04) != 0) {
        std::memcpy(out.color, p, 4);
        p += 4;
    }
    if ((flags & 0x08) != 0) {
        std::memcpy(out.normal, p, 12);
        p += 12;
    }
    if ((flags & 0x20) != 0) {
        std::memcpy(out.position, p, 12);
    } else if ((flags & 0x10) != 0) {
        i16 xy[2];
        u16 z;
        std::memcpy(xy, p, 4);
        std::memcpy(&z, p + 4, 2);
        out.position[0] = xy[0];
        out.position[1] = xy[1];
        out.position[2] = z;
    }
}

u32 ComputeRenderStateWord(const RenderState& s, i32 primitive, bool paletted, bool copiedTarget) {
    const u32 flags = s.stateFlags;
    const u32 format = static_cast<u32>(s.vertexFormat);
    u32 word = 0;
    if ((format & 0x40) != 0 && (format & 0x80) == 0) word |= 0x01;
    if (paletted) word |= 0x02;
    if (s.depthTest != 0) word |= 0x04;
    if (s.depthWrite != 0) word |= 0x08;
    if ((flags & 0x04) != 0) word |= 0x10;
    if ((format & 0x80) != 0) word |= 0x20;
    if (copiedTarget) word |= 0x40;
    if (primitive == 6) word |= 0x80;
    if ((s.shaderType == 1 || s.shaderType == 2) && s.unitEffectColors[80] != 0) word |= 0x400;
    word |= (flags & 0x200) >> 1;
    word |= (flags & 0x400) >> 1;
    word |= (flags & 0x1000) >> 1;
    word |= (flags & 0x2000) >> 1;
    word |= (flags & 0x4000) >> 1;
    return word;
}

u32 KestoGraphicsManager::StageDraw(i32 primitive, u32 first, u32 count, i32* kind, u32* indexCount) {
    *kind = 3;
    *indexCount = 0;
    ks::gfx::StandardVertex* out = GetVertexStaging();
    u16* indices = GetIndexStaging();
    const i32 format = renderState.vertexFormat;
    const bool staged = (primitive == 3 || primitive == 4) && (format & 0x100) != 0;
    const u32 stride = staged ? sizeof(ks::gfx::StandardVertex) : RecordedVertexStride(format);
    const auto* in = static_cast<const u8*>(renderState.vertexData);
    if (out == nullptr || indices == nullptr || in == nullptr || count == 0) return 0;
    in += u64{first} * stride;
    // 16-bit coordinates of 2D vertices are texels of the sampled texture; this host's programs
    // sample in 0..1.
    f32 texel[2] = {1.0f, 1.0f};
    if ((format & 0xC3) == 0x41 && (renderState.stateFlags & 0x08) != 0 && renderState.activeTextureSlot >= 0 &&
        renderState.activeTextureSlot < TextureSlotCount) {
        Texture* sampled = SampledTexture(renderState.textureSlots[renderState.activeTextureSlot]);
        const ks::gfx::Texture* t = EngineOf(sampled);
        if (t == nullptr && sampled != nullptr && sampled->GetInstanceId() >= 0)
            t = ks::gfx::resolveTextureInstance(static_cast<u32>(sampled->GetInstanceId()));
        if (t != nullptr && t->getWidth() != 0 && t->getHeight() != 0) {
            texel[0] = 1.0f / static_cast<f32>(t->getWidth());
            texel[1] = 1.0f / static_cast<f32>(t->getHeight());
        }
    }
    auto convert = [&](const u8* p, ks::gfx::StandardVertex& v) {
        ConvertRecordedVertex(p, format, v);
        v.texCoord[0] *= texel[0];
        v.texCoord[1] *= texel[1];
    };
    if (primitive >= 1 && primitive <= 4) {
        *kind = primitive;
        if (staged) {
            std::memcpy(out, in, u64{count} * sizeof(ks::gfx::StandardVertex));
            return count;
        }
        for (u32 i = 0; i < count; ++i)
            convert(in + u64{i} * stride, out[i]);
        return count;
    }
    if (primitive == 34) {
        // Quads: four corners each, drawn as two triangles.
        const u32 quads = count / 4;
        for (u32 i = 0; i < 4 * quads; ++i)
            convert(in + u64{i} * stride, out[i]);
        for (u32 q = 0; q < quads; ++q) {
            const u16 c = static_cast<u16>(4 * q);
            const u16 two[6] = {c,
                                static_cast<u16>(c + 1),
                                static_cast<u16>(c + 2),
                                static_cast<u16>(c),
                                static_cast<u16>(c + 2),
                                static_cast<u16>(c + 3)};
            std::memcpy(indices + 6 * q, two, sizeof two);
        }
        *indexCount = quads * 6;
        return quads * 4;
    }
    if (primitive != 6) return 0;
    const u32 rects = count / 2;
    for (u32 r = 0; r < rects; ++r) {
        ks::gfx::StandardVertex a, b;
        convert(in + u64{2 * r} * stride, a);
        convert(in + u64{2 * r + 1} * stride, b);
        ks::gfx::StandardVertex* v = out + 4 * r;
        v[0] = a;
        v[1] = a;
        v[2] = a;
        v[3] = b;
        if ((format & 0x40) != 0) {
            v[1].position[0] = b.position[0];
            v[1].position[2] = b.position[2];
            v[2].position[1] = b.position[1];
        } else {
            // The corners are mixed in view space, so the rectangle faces the camera.
            f32 va[3], vb[3];
            TransformPoint(view, a.position, va);
            TransformPoint(view, b.position, vb);
            const f32 c1[3] = {vb[0], va[1], vb[2]}, c2[3] = {va[0], vb[1], va[2]};
            TransformPoint(renderState.viewInverse, c1, v[1].position);
            TransformPoint(renderState.viewInverse, c2, v[2].position);
        }
        v[1].texCoord[0] = b.texCoord[0];
        v[2].texCoord[1] = b.texCoord[1];
        const u16 c = static_cast<u16>(4 * r);
        const u16 quad[6] = {c,
                             static_cast<u16>(c + 2),
                             static_cast<u16>(c + 1),
                             static_cast<u16>(c + 1),
                             static_cast<u16>(c + 2),
                             static_cast<u16>(c + 3)};
        std::memcpy(indices + 6 * r, quad, sizeof quad);
    }
    *indexCount = rects * 6;
    return rects * 4;
}

void KestoGraphicsManager::Draw(i32 primitive, i32 vertexCount) {
    const u32 count = vertexCount > 0 ? static_cast<u32>(vertexCount) : 0;
    // The battle map's overlays record triangle lists as primitive 18.
    if (primitive == 18) primitive = 3;
    // One batch holds what 16-bit indices reach: larger draws are split where the primitive
    // allows it (rectangles, lines, triangles) and refused otherwise.
    u32 chunk = KiPrimitiveRenderer::MaxVertices;
    if (primitive == 6) chunk = 2 * (KiPrimitiveRenderer::MaxVertices / 4);
    if (primitive == 1) chunk = KiPrimitiveRenderer::MaxVertices;
    if (primitive == 3) chunk = KiPrimitiveRenderer::MaxVertices / 3 * 3;
    if (primitive == 34) chunk = KiPrimitiveRenderer::MaxVertices / 4 * 4;
    if ((primitive == 2 || primitive == 4) && count > KiPrimitiveRenderer::MaxVertices) {
        nn::diag::LogVerbose(0, "graphics: a strip of %u vertices is more than one batch holds; not drawn", count);
        return;
    }
    u32 first = 0;
    do {
        const u32 n = std::min(count - first, chunk);
        DrawChunk(primitive, first, n);
        first += n;
    } while (first < count);
}

void KestoGraphicsManager::DrawChunk(i32 primitive, u32 first, u32 count) {
    RenderState& s = renderState;
    i32 kind = 3;
    u32 indexCount = 0;
    const u32 vertexCount = StageDraw(primitive, first, count, &kind, &indexCount);
    ks::gfx::StandardVertex* staged = GetVertexStaging();
    u16* indices = GetIndexStaging();

    // Merge into the last batch while nothing changed since it was queued.
    if (s.stateApplied != 0 && !recording.empty() && recording.back()->kind == BatchMakerPrimitive) {
        auto* last = static_cast<KiPrimitiveRenderer*>(recording.back());
        if (last->primitiveKind == kind &&
            last->Append(kind, staged, vertexCount, indexCount != 0 ? indices : nullptr, indexCount))
            return;
    }

    // The main texture.
    Texture* texture = nullptr;
    if ((s.stateFlags & 0x08) != 0 && s.activeTextureSlot >= 0 && s.activeTextureSlot < TextureSlotCount)
        texture = SampledTexture(s.textureSlots[s.activeTextureSlot]);
    if (texture != nullptr && texture == SampledTexture(s.renderTarget)) {
        // Sampling the target being drawn needs the render-target sets' copy target.
        if (targetSampleLogged == 0) {
            targetSampleLogged = 1;
            nn::diag::LogVerbose(0, "graphics: a draw samples its own render target; it draws with the default "
                                    "texture (no copy target yet)");
        }
        texture = defaultTexture;
    }
    const bool paletted = texture != nullptr && texture->kind == 1;
    // A texture without an engine instance samples the default texture; no texture, white.
    auto instanceOf = [&](Texture* t, i32 fallback) {
        const i32 id = t != nullptr ? t->GetInstanceId() : -1;
        return id >= 0 ? id : fallback;
    };
    const i32 defaultId = instanceOf(defaultTexture, -1);
    const i32 whiteId = instanceOf(GetBuiltinTexture(0), defaultId);
    const i32 textureId = texture != nullptr ? instanceOf(texture, defaultId) : -1;
    const bool textured = texture != nullptr;

    auto* r = NewFrameObject<KiPrimitiveRenderer>();
    auto* block = static_cast<u8*>(AllocateFrameMemory(DrawUniformBlockSize));
    if (r == nullptr || block == nullptr) return;
    if (!r->SetData(kind, staged, vertexCount, indexCount != 0 ? indices : nullptr, indexCount)) return;
    std::memcpy(r->projection, projection, sizeof r->projection);
    std::memcpy(r->view, view, sizeof r->view);
    std::memcpy(r->model, s.modelMatrix, sizeof r->model);
    const i32 type = s.shaderType;
    r->shader = shaderTable[ShaderOfType(type, paletted, s.stateFlags)];
    r->shaderMode = type;

    DrawStateBlock& b = r->drawState;
    MaterialParamBlock& m = r->material;
    // Index texels are palette entries: they are never filtered between.
    r->samplerFilter = ks::gfx::presetSamplerFilterWord(paletted ? 2u : static_cast<u32>(s.textureFilter));
    if (paletted) {
        r->textures[0] = textureId;
        std::memcpy(block + DrawPaletteOffset, s.palette, sizeof s.palette);
        m.palletColor = reinterpret_cast<const f32*>(block + DrawPaletteOffset);
    } else {
        r->textures[1] = textured ? textureId : whiteId;
    }
    // Captured state.
    r->noDepth = static_cast<u8>(s.depthTest == 0 && s.depthWrite == 0);
    r->depthTest = s.depthTest;
    r->depthWrite = s.depthWrite;
    if (s.vertexFormat == 0xA4 || s.vertexFormat == 0xA6) {
        // The backdrop's screen vertices (formats 0xA4 and 0xA6 with the screen bit 0x80): (0, 0)
        // the top left and (1, 1) the bottom right of the target, at the far plane and never
        // writing depth. Other formats with the screen bit keep the projection they were given.
        static constexpr f32 Screen[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0, -1, 1, 0.9999f, 1};
        static constexpr f32 Unit[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(r->projection, Screen, sizeof r->projection);
        std::memcpy(r->view, Unit, sizeof r->view);
        std::memcpy(r->model, Unit, sizeof r->model);
        r->depthWrite = 0;
    }
    r->colorMask = s.colorWriteMask == 0x0F ? 0xFF : s.colorWriteMask;
    r->blendOperation = kBlendOperations[s.blendMode >= 0 && s.blendMode < 8 ? s.blendMode : 4];
    if ((s.stateFlags & 0x40) != 0) {
        // The stored operations 1, 3 and 2 act on stencil failure, depth failure and pass.
        const StencilRecord& t = s.stencil;
        const u8 stencil[6] = {static_cast<u8>(t.function),
                               static_cast<u8>(t.operation1),
                               static_cast<u8>(t.operation3),
                               static_cast<u8>(t.operation2),
                               t.reference,
                               t.mask};
        std::memcpy(r->stencil, stencil, sizeof stencil);
        r->stencilEnabled = 1;
    }
    if ((s.stateFlags & 0x04) != 0) {
        // The alpha test: greater than the reference (engine compare 6), so a reference of 0
        // drops fully transparent texels.
        r->alphaCompareSelect = 1;
        const f32 ref = std::clamp(s.alphaReference, 0.0f, 1.0f);
        r->alphaCompare[0] = 6;
        r->alphaCompare[1] = static_cast<u32>(ref * 255.0f);
        r->alphaCompare[3] = 1;
    }

    // The textures and blocks of the shader type.
    auto slotId = [&](i32 slot, i32 fallback) { return instanceOf(s.textureSlots[slot], fallback); };
    auto* bg = reinterpret_cast<BgRecord*>(block + DrawBgRecordOffset);
    auto* extension = reinterpret_cast<BgNoiseRecord*>(block + DrawBgExtensionOffset);
    switch (type) {
    case 1:
    case 2:
    case 9:
        r->textures[2] = slotId(2, -1);
        break;
    case 3:
        r->textures[0] = -1;
        r->textures[1] = slotId(3, -1);
        break;
    case 4:
    case 5: {
        r->textures[2] = instanceOf(s.extraTextures[0], -1);
        const bool none = s.textureSlots[4] == nullptr;
        for (i32 i = 0; i < 9; ++i)
            r->textures[3 + i] = none ? defaultId : slotId(4 + i, defaultId);
        std::memcpy(bg, s.bgRecord, BgRecordSize);
        m.bg = bg;
        if (type == 5) {
            r->textures[14] = slotId(14, -1);
            r->textures[12] = instanceOf(s.extraTextures[1], -1);
            r->textures[13] = instanceOf(s.extraTextures[2], -1);
            std::memcpy(extension, s.bgExtension, BgExtensionSize);
            std::memcpy(extension->noiseY, &s.bgMaterialTable[101], 32);
            m.bgNoise = extension;
        }
        break;
    }
    case 6:
        std::memcpy(bg, s.bgRecord, BgRecordSize);
        std::memcpy(bg->attrMaterialColor[0], &s.bgMaterialTable[96], 16);
        m.bg = bg;
        break;
    case 7:
    case 8:
        r->textures[0] =
            slotId(s.activeTextureSlot >= 0 && s.activeTextureSlot < TextureSlotCount ? s.activeTextureSlot : 0, -1);
        if (type == 8) r->textures[1] = slotId(13, -1);
        r->samplerFilter = ks::gfx::presetSamplerFilterWord(2);
        r->noDepth = 1;
        r->depthTest = r->depthWrite = 0;
        r->blendOperation = ks::gfx::kBlendModeOpaque;
        break;
    case 10: {
        // Empty slots sample the engine's transparent black.
        const i32 clear = ks::gfx::getBuiltinTextureId(ks::gfx::BuiltinTextureManager::TransparencyBlack);
        for (i32 i = 0; i < 3; ++i)
            r->textures[2 + i] = slotId(15 + i, clear != -1 ? clear : defaultId);
        std::memcpy(block + DrawEffectOffset, s.effectParameter, EffectParameterSize);
        m.effectParameter = block + DrawEffectOffset;
        break;
    }
    default:
        break;
    }

    b.renderState = ComputeRenderStateWord(s, primitive, paletted, false);
    b.textureFilter[0] = b.textureFilter[1] = s.textureFilter == 1 ? 1u : 0u;
    std::memcpy(b.debug, s.userParams, sizeof b.debug);
    std::memcpy(b.textureMatrix, s.textureMatrix, sizeof b.textureMatrix);
    const bool plainColor = (s.vertexFormat & (0x04 | 0x100)) != 0;
    for (int i = 0; i < 4; ++i)
        b.color[i] = plainColor ? s.secondaryColor[i] : s.secondaryColor[i] * s.constantColor[i];
    if (textured && (s.stateFlags & 0x10) != 0)
        for (int i = 0; i < 3; ++i)
            b.color[i] *= 2.0f;
    for (f32& c : b.blendColor)
        c = 1.0f;
    if ((s.stateFlags & 0x80) != 0) {
        if (s.blendMode == 6) {
            std::memcpy(b.blendColor, s.blendColorA, sizeof b.blendColor);
            // The primitive programs take no blend colour of their own: the draw's colour carries
            // it. Its alpha stays the quad's, since the preset writes the source alpha and the
            // picture stays opaque.
            for (int i = 0; i < 3; ++i)
                b.color[i] *= s.blendColorA[i];
            r->blendOperation = kBlendCompositeOverKept;
        }
        if (s.blendMode >= 1 && s.blendMode <= 3) b.blendColor[3] = 2.0f;
        if (s.blendMode == 6 || s.blendMode == 7) std::memcpy(r->blendConstant, s.blendColorB, sizeof r->blendConstant);
        if (s.blendMode == 5) std::memcpy(r->blendConstant, s.blendColorA, sizeof r->blendConstant);
    }
    b.textureMapMode[0] = static_cast<u32>(s.textureMapMode[0]);
    b.textureMapMode[1] = static_cast<u32>(s.textureMapMode[1]);
    std::memcpy(b.texCoordScale, s.texCoordScale, sizeof b.texCoordScale);
    std::memcpy(b.texCoordOffset, s.texCoordOffset, sizeof b.texCoordOffset);
    std::memcpy(&b.depthParam[0], s.depthScaleBias, 8);
    std::memcpy(&b.depthParam[2], s.depthRange, 8);
    std::memcpy(b.bgSize, s.bgExtension, sizeof b.bgSize);
    // The unit effect colours: two colours, a float pair, the aura's start and end colours.
    const u8* unit = s.unitEffectColors;
    std::memcpy(m.unionColor0, unit, 16);
    std::memcpy(m.unionColor1, unit + 16, 16);
    std::memcpy(m.unionColorParam, unit + 32, 8);
    std::memcpy(m.auraColorStart, unit + 48, 16);
    std::memcpy(m.auraColorEnd, unit + 64, 16);
    std::memcpy(m.rippleColor, s.rippleColor, sizeof m.rippleColor);
    std::memcpy(m.rippleBlendRatio, s.rippleBlendRatio, sizeof m.rippleBlendRatio);

    // Under a blend by source alpha a clear texel adds no colour; it must not leave depth either,
    // or what is drawn later behind it (a translucent panel, a shadow) is cut out along the
    // sprite's rectangle.
    if (r->alphaCompareSelect == 0 && r->depthWrite != 0 &&
        (r->blendOperation == 0 || r->blendOperation == 2 || r->blendOperation == 3)) {
        r->alphaCompareSelect = 1;
        r->alphaCompare[0] = 6;
        r->alphaCompare[1] = 0;
        r->alphaCompare[3] = 1;
    }
    // The map's mesh and shadow passes of a deferred screen go to that screen's layers, each draw
    // a batch of its own (its shadow receiver follows it in the list).
    if (const MapRoute route = MapRouteOf(type); route != MapRoute::Forward) {
        QueueMaker(r);
        RouteMapDraw(*r, route);
        s.stateApplied = 0;
        return;
    }
    // The first draw the deferred screen does not take goes over its lit picture.
    if (deferredMeshDrawn != 0) QueueDeferredComposites();

    // While distortion is on, the batch draws into the current target and the distortion
    // layer, which the start cleared and the end lays over the target, takes over again after it.
    Texture* distortion = blurTargets[renderTargetSet].separate.get();
    const bool distort = s.distortionActive != 0 && s.blendMode != 3 && s.blendMode != 4 && distortion != nullptr;
    if (s.distortionActive != 0 && !distort && distortion != nullptr) ++distortionCounts[0];
    if (distort) {
        if (auto* change = NewFrameObject<ChangeRenderTargetBatchMaker>()) {
            change->group.push(SurfaceOf(s.renderTarget));
            QueueMaker(change);
        }
    }
    QueueMaker(r);
    if (distort) {
        if (auto* back = NewFrameObject<ChangeRenderTargetBatchMaker>()) {
            back->group.push(SurfaceOf(distortion));
            QueueMaker(back);
        }
    }
    s.stateApplied = 1;
}

// --- Render targets, clears and the other drawing operations ---

ks::gfx::Screen* KestoGraphicsManager::MainScreen() const {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    return screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
}

ks::gfx::Surface* KestoGraphicsManager::SurfaceOf(Texture* texture) const {
    if (texture == nullptr) return nullptr;
    if (texture == frameBufferTarget.get()) {
        // Once the sets are bound the frame is drawn into its screen buffer or the main render
        // texture; the frame buffer only takes its final copy.
        if (setsBound != 0 && frameScreenBuffer != nullptr) return EngineOf(frameScreenBuffer);
        ks::gfx::Texture* main = mainSets[renderTargetSet].mainTexture;
        if (setsBound != 0 && main != nullptr) return main;
        ks::gfx::Screen* screen = MainScreen();
        return screen != nullptr ? screen->defaultSurface : nullptr;
    }
    return EngineOf(texture);
}

bool KestoGraphicsManager::IsScreenBuffer(const Texture* texture) const {
    const std::shared_ptr<Texture>* row = targetTable[renderTargetSet];
    return texture != nullptr && (texture == row[0].get() || texture == row[1].get());
}

Texture* KestoGraphicsManager::GetFrameBufferTarget() const {
    return frameBufferTarget.get();
}

Texture* KestoGraphicsManager::GetFrameStartTarget() const {
    if (setsBound != 0 && mainSets[renderTargetSet].target) return mainSets[renderTargetSet].target.get();
    return frameBufferTarget.get();
}

Texture* KestoGraphicsManager::SampledTexture(Texture* texture) const {
    if (texture != nullptr && texture == frameBufferTarget.get() && setsBound != 0 && frameScreenBuffer != nullptr)
        return frameScreenBuffer;
    if (texture != nullptr && texture == frameBufferTarget.get() && setsBound != 0 && mainSets[renderTargetSet].target)
        return mainSets[renderTargetSet].target.get();
    return texture;
}

bool KestoGraphicsManager::BindMainTargetSet() {
    const MainTargetSet& selected = mainSets[renderTargetSet];
    if (!selected.target || filters[FilterPresent] == nullptr) return false;
    setsBound = 1;
    if (ks::gfx::Screen* screen = MainScreen()) screen->currentGroup = selected.mainGroup;
    renderState.renderTarget = selected.target.get();
    renderState.stateApplied = 0;
    return true;
}

void KestoGraphicsManager::LoadShaderArchive() {
    GraphicsManager::LoadShaderArchive();
    shaderArchiveError.clear();
    LoadShaderArchiveFile(&shaderArchiveError);
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    // "retro" stays held while the table is built over it.
    auto* retro =
        db != nullptr ? ks::gfx::findShaderGroup(db, ks::gfx::FilterDrawable::ShaderKind, "retro", 0) : nullptr;
    if (retro != nullptr) retro->addReference();
    MakeNamedShaders();
    u32 located = 0;
    for (const auto& [hash, entry] : namedShaders)
        located += entry && (entry->locations[0].valid != 0 || entry->locations[ShaderKesto::CommonCount].valid != 0);
    nn::diag::LogVerbose(1, "graphics: %zu named shaders, %u with their group's uniform locations", namedShaders.size(),
                         located);
    if (retro != nullptr) ks::gfx::releaseShaderGroup(retro, 1);

    mainScreenBinding.clear();
    if (ks::gfx::Screen* screen = MainScreen()) {
        mainScreenBinding = screen->currentGroup;
        if (mainScreenBinding.colors[0] != nullptr)
            for (f32& c : mainScreenBinding.colors[0]->clearColor)
                c = 0.0f;
    }

    // Every filter is made; those whose group the content lacks stay out of the slots, and
    // their users name them once and skip.
    u32 ready = 0;
    for (u32 i = 0; i < FilterSlotCount; ++i) {
        if (filters[i] != nullptr && filters[i] != ownedFilters[i].get()) continue; // installed by someone else
        filters[i] = nullptr;
        ownedFilters[i].reset();
        filterTried[i] = 1;
        if (!ks::gfx::RenderDev::getInstance().isReady()) continue;
        ownedFilters[i] = std::make_unique<ks::gfx::FilterDrawable>(kFilterGroups[i], pool);
        if (!ownedFilters[i]->isReady()) continue;
        filters[i] = ownedFilters[i].get();
        ++ready;
    }
    if (ks::gfx::FilterDrawable* start = ownedFilters[FilterDistortionStart].get()) {
        static constexpr u8 kDistortionState[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(start->colorMasks, kDistortionState, sizeof kDistortionState);
        start->depthTest = start->depthWrite = start->depthFunction = 1;
    }
    if (ks::gfx::FilterDrawable* end = ownedFilters[FilterDistortionEnd].get()) end->blendMode = 16;
    if (ownedFilters[0] != nullptr) {
        std::string missing;
        for (u32 i = 0; i < FilterSlotCount; ++i)
            if (filters[i] == nullptr && missing.find(kFilterGroups[i]) == std::string::npos)
                missing += std::string(missing.empty() ? "" : ", ") + kFilterGroups[i];
        nn::diag::LogVerbose(1, "graphics: %u filter drawables, %u with programs%s%s", FilterSlotCount, ready,
                             missing.empty() ? "" : "; no group for ", missing.c_str());
    }
    renderTargetSet = screenWidth == 1280 && screenHeight == 720 ? 1u : 0u;
    CreateMainTargetSets();
    CreatePostEffectTargets();
    if (BindMainTargetSet())
        nn::diag::LogVerbose(1, "graphics: render-target set %u bound to screen 0", renderTargetSet);
    else
        nn::diag::LogVerbose(0,
                             "graphics: render-target set %u could not be bound (no main render texture or no "
                             "\"copy\" filter): frames are drawn straight into the frame buffer",
                             renderTargetSet);
    for (Texture*& slot : renderState.textureSlots)
        slot = nullptr;
    recording.reserve(4096);
    const f32 scale[2] = {screenWidth != 0 ? 1920.0f / screenWidth : 1.0f,
                          screenHeight != 0 ? 1080.0f / screenHeight : 1.0f};
    for (i32 i = 0; i < 2; ++i)
        if (ks::gfx::Camera* camera = MainScreenCamera(i)) camera->setScale2D(scale);
    std::memset(renderState.effectParameter, 0, sizeof renderState.effectParameter);
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::SetDeferredMapScreen(const DeferredMapScreen* screen) {
    deferredMapSet = screen != nullptr ? 1 : 0;
    deferredMap = screen != nullptr ? *screen : DeferredMapScreen{};
    deferredMeshDrawn = 0;
    for (u32& n : deferredMapCounts)
        n = 0;
    if (!bgGBufferShader) {
        bgGBufferShader = std::make_unique<ShaderKesto>("bg_gbuffer", "bg_gbuffer_vs", "bg_gbuffer_fs");
        bgShadowShader = std::make_unique<ShaderKesto>("bg_shadow", "bg_shadow_vs", "bg_shadow_fs");
        bgReceiveShader = std::make_unique<ShaderKesto>("shadow_receive", "shadow_receive_vs", "shadow_receive_fs");
        bgGBufferShader->readsShadowTerm = 1;
    }
}

KestoGraphicsManager::MapRoute KestoGraphicsManager::MapRouteOf(i32 type) const {
    const RenderState& s = renderState;
    if (deferredMapSet == 0) return MapRoute::Forward;
    // Nothing draws into the shadow map outside its layer: no maker ever bound it here.
    if (deferredMap.shadowMap != nullptr && s.renderTarget == deferredMap.shadowMap) return MapRoute::Shadow;
    const bool frame =
        s.renderTarget == frameBufferTarget.get() || IsScreenBuffer(s.renderTarget) || s.renderTarget == GetFrameStartTarget();
    if (!frame) return MapRoute::Forward;
    if ((s.stateFlags & 0x100) != 0 && (type == 4 || type == 5) && (s.vertexFormat == 0x100 || s.vertexFormat == 0x22))
        return MapRoute::GBuffer;
    // The cell panels the map draws over its mesh (map vertices too) lie on the same ground.
    if (deferredMeshDrawn != 0 && s.vertexFormat == 0x100) return MapRoute::GBuffer;
    return MapRoute::Forward;
}

void KestoGraphicsManager::RouteMapDraw(KiPrimitiveRenderer& r, MapRoute route) {
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    r.routed = 1;
    r.routeScreen = ks::gfx::makeScreenId(deferredMap.screen);
    r.blendOperation = ks::gfx::kBlendModeOpaque;
    r.stencilEnabled = 0;
    if (route == MapRoute::Shadow) {
        // The pass's projection is its whole light matrix.
        r.shader = bgShadowShader.get();
        std::memcpy(r.view, Identity, sizeof Identity);
        r.routePosition = ks::gfx::LayerPosition{2, 1};
        ++deferredMapCounts[1];
        return;
    }
    // Into the geometry buffer, reading the shadow term its receiver draws into the screen pass.
    r.shader = bgGBufferShader.get();
    r.textures[13] = deferredMap.shadowTermId;
    r.routePosition = ks::gfx::LayerPosition{4, 0};
    ++deferredMapCounts[0];
    deferredMeshDrawn = 1;
    r.receiverShader = bgReceiveShader.get();
    r.receiverShadowMap = deferredMap.shadowMapId;
}

void KestoGraphicsManager::QueueDeferredComposites() {
    deferredMeshDrawn = 0;
    ks::gfx::Surface* target = SurfaceOf(renderState.renderTarget);
    if (target == nullptr) return;
    for (ks::gfx::FilterDrawable* f : {deferredMap.composite, deferredMap.flares})
        if (f != nullptr) QueueMaker(NewFrameObject<FilterBatchMaker>(target, -1, -1, f));
    ++deferredMapCounts[2];
}

void KestoGraphicsManager::ChangeRenderTarget(Texture* texture) {
    if (texture == renderState.renderTarget) return;
    if (deferredMapSet != 0 && texture != nullptr && texture == deferredMap.shadowMap) {
        renderState.renderTarget = texture;
        renderState.stateApplied = 0;
        return;
    }
    // Back from the shadow map the frame's target is current again: the mesh pass goes on.
    const bool fromShadowMap = deferredMapSet != 0 && renderState.renderTarget == deferredMap.shadowMap;
    if (deferredMeshDrawn != 0 && !fromShadowMap) QueueDeferredComposites();
    renderState.renderTarget = texture;
    ks::gfx::RenderTargetGroup group;
    group.push(SurfaceOf(texture));
    if (auto* maker = NewFrameObject<ChangeRenderTargetBatchMaker>()) {
        maker->group = group;
        QueueMaker(maker);
    }
    renderState.stateApplied = 0;
    // A main target of the current set becomes what screen 0 draws into; the frame buffer,
    // current at each frame's start until the sets are bound, gives screen 0 its own back.
    const bool main = texture != nullptr && (IsScreenBuffer(texture) || texture == mainSets[renderTargetSet].target.get());
    if (main || (texture != nullptr && texture == frameBufferTarget.get()))
        if (ks::gfx::Screen* screen = MainScreen()) screen->currentGroup = group;
}

void KestoGraphicsManager::ClearSurface(i32 flags) {
    ks::gfx::Surface* surface = SurfaceOf(renderState.renderTarget);
    if (surface == nullptr) return;
    if (deferredMeshDrawn != 0) QueueDeferredComposites();
    if (auto* maker = NewFrameObject<ClearSurfaceBatchMaker>()) {
        maker->surface = surface;
        maker->clearFlags = static_cast<u32>(flags) & 7u;
        maker->depthValue = EngineClearDepth(renderState.clearDepth);
        maker->stencilValue = static_cast<u32>(renderState.clearStencil);
        std::memcpy(maker->color, renderState.clearColor, sizeof maker->color);
        maker->hasColor = 1;
        QueueMaker(maker);
    }
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::FinishCommandList() {
    if (deferredMeshDrawn != 0) QueueDeferredComposites();
    // While the frame's target is still current.
    TakeRequestedCapture();
    renderState.vertexData = nullptr;
    renderState.indexData = nullptr;
    SetShaderType(0);
    renderState.textureSlots[0] = defaultTexture;
    for (int i = 1; i < TextureSlotCount; ++i)
        renderState.textureSlots[i] = nullptr;
    renderState.renderTargetCopied = 0;
    // What the frame drew into is copied into the set's main render texture, which the frame
    // step then brings to the frame buffer.
    Texture* start = GetFrameStartTarget();
    Texture* current = renderState.renderTarget;
    if (setsBound != 0 && current != nullptr && IsScreenBuffer(current) && EngineOf(current) != nullptr) {
        // The frame's picture is a screen buffer: it stays screen 0's target, so the layouts, the
        // movie and the menus that follow draw over it rather than under a later copy of it.
        if (frameScreenBuffer == nullptr && screenBufferLogged == 0) {
            screenBufferLogged = 1;
            ks::gfx::Texture* engine = EngineOf(current);
            nn::diag::LogVerbose(1, "graphics: the frame draws into screen buffer \"%s\" (%ux%u), which is presented",
                                 current->name.c_str(), engine->getWidth(), engine->getHeight());
        }
        frameScreenBuffer = current;
        renderState.stateApplied = 0;
        return;
    }
    if (setsBound != 0 && frameScreenBuffer != nullptr) {
        // A later list of the frame ended elsewhere: what follows goes back to the frame's picture.
        ChangeRenderTarget(frameScreenBuffer);
        return;
    }
    if (setsBound != 0 && current != nullptr && current != start && EngineOf(current) != nullptr)
        if (ks::gfx::FilterDrawable* copy = CopyFilter(FilterFrameStart)) QueueFilter(start, current, nullptr, copy);
    if (setsBound == 0) {
        // The next frame starts on the frame buffer again.
        ChangeRenderTarget(start);
        return;
    }
    // The next frame starts on the main render texture, without an activation queued at the
    // end of this frame (its clear would wipe what the frame drew).
    renderState.renderTarget = start;
    renderState.stateApplied = 0;
    if (ks::gfx::Screen* screen = MainScreen()) screen->currentGroup = mainSets[renderTargetSet].mainGroup;
}

void KestoGraphicsManager::SetTextureSlot(i32 slot, Texture* texture) {
    if (slot < 0 || slot >= TextureSlotCount || renderState.textureSlots[slot] == texture) return;
    renderState.textureSlots[slot] = texture;
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::SetVertexFormat(i32 flags) {
    if (renderState.vertexFormat == flags) return;
    renderState.vertexFormat = flags;
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::SetScreenViewport(f32 x, f32 y, f32 width, f32 height) {
    GraphicsManager::SetScreenViewport(x, y, width, height);
    ks::gfx::Surface* surface = SurfaceOf(renderState.renderTarget);
    if (surface == nullptr) return;
    const f32 tw = static_cast<f32>(surface->getWidth()), th = static_cast<f32>(surface->getHeight());
    const f32 x1 = tw * x / 480.0f;
    if (!(x1 < tw)) return;
    const f32 y1 = th * y / 270.0f;
    if (!(y1 < th)) return;
    f32 w1 = tw * width / 480.0f;
    if (!(x1 + w1 < tw)) w1 = tw - x1;
    f32 h1 = th * height / 270.0f;
    if (!(y1 + h1 < th)) h1 = th - y1;
    if (auto* maker = NewFrameObject<ScreenViewportBatchMaker>()) {
        maker->surface = surface;
        const i32 rect[4] = {static_cast<i32>(x1), static_cast<i32>(y1), static_cast<i32>(w1), static_cast<i32>(h1)};
        std::memcpy(maker->rect, rect, sizeof rect);
        QueueMaker(maker);
    }
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::DrawHost(HostDrawFunction function, void* user) {
    if (function == nullptr) return;
    if (auto* maker = NewFrameObject<HostDrawBatchMaker>(function, user)) QueueMaker(maker);
}

void KestoGraphicsManager::DrawDunmar(u32 instanceId, bool option) {
    ks::gfx::Surface* surface = SurfaceOf(renderState.renderTarget);
    if (renderState.renderTarget != nullptr && surface == nullptr) {
        // A target without a surface (no screen yet) takes no viewport: the layout alone.
        if (auto* layout = NewFrameObject<DunmarRendererBatchMaker>()) {
            layout->instanceId = static_cast<i32>(instanceId);
            layout->drawOption = option ? 1 : 0;
            QueueMaker(layout);
        }
    }
    if (surface != nullptr) {
        const ks::gfx::Surface::Rect kept = surface->viewport;
        auto* full = NewFrameObject<ScreenViewportBatchMaker>();
        auto* layout = NewFrameObject<DunmarRendererBatchMaker>();
        auto* restore = NewFrameObject<ScreenViewportBatchMaker>();
        if (full != nullptr && layout != nullptr && restore != nullptr) {
            full->surface = restore->surface = surface;
            const i32 whole[4] = {0, 0, screenWidth, screenHeight};
            std::memcpy(full->rect, whole, sizeof whole);
            const i32 back[4] = {kept.x, kept.y, kept.w, kept.h};
            std::memcpy(restore->rect, back, sizeof back);
            layout->instanceId = static_cast<i32>(instanceId);
            layout->drawOption = option ? 1 : 0;
            QueueMaker(full);
            QueueMaker(layout);
            QueueMaker(restore);
        }
    }
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::DrawTextDirect(const std::shared_ptr<Font>& font, const std::string& text, f32 x, f32 y,
                                          f32 size) {
    auto* file = dynamic_cast<FontKesto*>(font.get());
    ks::font::Font* engine = file != nullptr ? file->GetEngineFont(pool) : nullptr;
    if (engine == nullptr || text.empty()) return;
    ks::font::FontDrawSettings s;
    s.x = x;
    s.y = y;
    s.glyphWidth = s.glyphHeight = size;
    s.screen = 0;
    s.color = 0xFFFFFFFFu;
    // Just after the frame's makers, which bind the main target the layouts draw into.
    s.layer = MakerLayer;
    s.subLayer = MakerSubLayer + 1;
    (void)engine->drawText(text.c_str(), s);
}

void KestoGraphicsManager::DrawTextBlock(const std::shared_ptr<Font>& font, const TextBlockParams& params) {
    auto* file = dynamic_cast<FontKesto*>(font.get());
    ks::font::Font* engine = file != nullptr ? file->GetEngineFont(pool) : nullptr;
    if (engine == nullptr || params.text == nullptr) return;
    TextBlockParams p = params;
    // With the direct texts: over the layouts in the main target.
    p.screen = 0;
    p.layer = MakerLayer;
    p.subLayer = MakerSubLayer + 1;
    BuildTextBlock(*engine, p);
}

void KestoGraphicsManager::DrawText(const void* textRecord) {
    renderState.stateApplied = 0;
    const auto* record = static_cast<const TextCommandRecord*>(textRecord);
    if (record == nullptr || record->text == nullptr) return;
    auto* maker = NewFrameObject<TextRendererBatchMaker>();
    if (maker == nullptr) return;
    maker->text = record->text;
    ks::text::TextDrawState& p = maker->param;
    std::memcpy(p.world, record->matrix, sizeof p.world);
    // The record's transform ends in clip space (the font renderer's screen projection).
    p.clipSpaceWorld = 1;
    // Unclipped: the largest float rectangle.
    constexpr f32 kUnclipped = ks::text::TextClipUnbounded;
    const f32 clip[4] = {-kUnclipped, -kUnclipped, kUnclipped, kUnclipped};
    std::memcpy(p.clip, clip, sizeof clip);
    const u8 main[4] = {255, 255, 255, record->alpha};
    std::memcpy(p.modifierColor, main, sizeof main);
    std::memset(p.addColor, 0, sizeof p.addColor);
    const f32 colors[3][4] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    std::memcpy(p.vertexColor, colors[0], sizeof p.vertexColor);
    std::memcpy(p.furtherColors, colors[1], sizeof p.furtherColors);
    p.maskTexture = -1;
    p.scale[0] = p.scale[1] = 1.0f;
    p.renderCode = 16;
    p.furtherCodes[0] = p.furtherCodes[1] = 16;
    p.screen = 0;
    p.layer = 0;
    p.subLayer = 128;
    p.batchFlagSwitch = 1;
    p.colorWriteMask = 15;
    QueueMaker(maker);
}

void KestoGraphicsManager::DrawRect(const f32 position[2], const f32 size[2], Texture* texture, const f32 color[4]) {
    const f32 w = static_cast<f32>(displayWidth != 0 ? displayWidth : screenWidth);
    const f32 h = static_cast<f32>(displayHeight != 0 ? displayHeight : screenHeight);
    // The display in pixels, origin top left, y down (row vectors).
    const f32 ortho[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0, 0, -1, 1, 0, 1};
    const f32 rect[4] = {position[0], position[1], size[0], size[1]};
    texture = SampledTexture(texture);
    const i32 id = texture != nullptr ? texture->GetInstanceId() : -1;
    QueueMaker(KiRectRenderer::Create(rect, id, color, ortho));
}

void KestoGraphicsManager::CopyRegion(Texture* destination, i32 dx, i32 dy, Texture* source, i32 sx, i32 sy, i32 width,
                                      i32 height, bool) {
    source = SampledTexture(source);
    if (destination == nullptr || source == nullptr) return;
    const i32 at[2] = {dx, dy}, from[2] = {sx, sy}, size[2] = {width, height};
    QueueMaker(
        NewFrameObject<RegionCopyBatchMaker>(destination->GetInstanceId(), at, source->GetInstanceId(), from, size));
}

} // namespace Ov::Graphics::ksGraphics
