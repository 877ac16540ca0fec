#include "ov/graphics/KestoGraphicsManager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/memory/Allocation.h"
#include "nn/host/HostOptions.h"
#include "nvn/Texture.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/Texture.h"

namespace Ov::Graphics::ksGraphics {

namespace {

// A framework texture over an engine texture it holds one reference of.
class EngineTexture : public Texture {
public:
    explicit EngineTexture(ks::gfx::Texture* t) : texture(t) {
        if (texture != nullptr) texture->addReference();
    }
    ~EngineTexture() override {
        if (texture != nullptr) texture->releaseReference();
    }
    void* GetEngineTexture() const override { return texture; }
    bool IsValid() const override { return texture != nullptr && texture->isValid(); }

private:
    ks::gfx::Texture* texture;
};

// The default texture is the engine's "builtin" black: one opaque black texel.
std::shared_ptr<Texture> MakeDefaultTexture(ks::memory::MemoryPool* pool) {
    if (!ks::gfx::RenderDev::getInstance().isReady()) return nullptr;
    auto* engine = new (pool, 16u) ks::gfx::Texture();
    if (engine == nullptr) return nullptr;
    engine->addReference();
    std::shared_ptr<Texture> result;
    if (engine->setUp(1, 1, nvn::Format::RGBA8, 0)) {
        const u8 black[4] = {0, 0, 0, 255};
        engine->getNvnTexture()->writeTexelsStrided(0, 0, 0, 0, 1, 1, 1, black, 0);
        result = std::make_shared<EngineTexture>(engine);
        result->name = "builtin";
    }
    engine->releaseReference();
    return result;
}

constexpr const char* kFilterNames[FilterSlotCount] = {
    "box_filter", "draw_blur_back", "blur_kivos (horizontal)", "blur_kivos (vertical)", "retro_dof", "final copy",
};

// The fixed kernel of strength 0.
constexpr f32 kFixedOffsets[9] = {0, 1, 2, 3, 4, -1, -2, -3, -4};
constexpr f32 kFixedWeights[9] = {0.227027f,  0.1945946f, 0.1216216f, 0.054054f, 0.016216f,
                                  0.1945946f, 0.1216216f, 0.054054f,  0.016216f};

ks::gfx::Texture* EngineOf(Texture* t) {
    return t != nullptr ? static_cast<ks::gfx::Texture*>(t->GetEngineTexture()) : nullptr;
}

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
      screenHeight(static_cast<u16>(rh)) {
    if (ks::lyt::GlobalManager* layout = ks::lyt::GlobalManager::getInstance()) {
        layout->screenWidth = screenWidth;
        layout->screenHeight = screenHeight;
    }
}

KestoGraphicsManager::~KestoGraphicsManager() {
    // Nothing may fall back to the default texture once it is gone.
    defaultTexture = nullptr;
    ReleaseCommonRenderTargets();
}

void KestoGraphicsManager::Initialize() {
    screenWidth = static_cast<u16>(renderWidth);
    screenHeight = static_cast<u16>(renderHeight);
    if (!defaultTextureOwner) {
        defaultTextureOwner = MakeDefaultTexture(pool);
        defaultTexture = defaultTextureOwner.get();
        renderState.textureSlots[0] = defaultTexture;
    }
    if (initialized == 0 && filters[FilterFinalCopy] == nullptr)
        nn::host::LogVerbose(1, "graphics: no final copy filter (no render-target sets): the frame is drawn "
                                "straight into the frame buffer");
    initialized = 1;
}

void KestoGraphicsManager::PresentLetterboxed() {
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
}

void KestoGraphicsManager::ReleaseCommonRenderTargets() {
    for (u32 i = 0; i < commonTargetFill; ++i)
        if (commonTargets[i].texture != nullptr) commonTargets[i].texture->releaseReference();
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

template <class T> void KestoGraphicsManager::AgeLiveList(std::list<LiveEntry<T>>& list) {
    for (auto it = list.begin(); it != list.end();) {
        if (it->resource.use_count() > 1)
            it->age = 0;
        else if (++it->age >= IdleAgeLimit) {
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
    if (ks::gfx::FilterDrawable* copy = filters[FilterFinalCopy]) {
        if (ks::gfx::FilterRenderer* r = ks::gfx::FilterRenderer::create()) {
            r->addFilter(copy);
            r->flags |= ks::gfx::DrawingBatch::FlagNoCulling | ks::gfx::DrawingBatch::FlagKeepDepth;
            ks::gfx::submitDrawingBatch(r, ks::gfx::LayerPosition{FinalCopyLayer, FinalCopySubLayer},
                                        ks::gfx::makeScreenId(0));
        }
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
        nn::host::LogVerbose(0, "graphics: no filter \"%s\": its passes are not drawn", kFilterNames[slot]);
    }
    return nullptr;
}

void KestoGraphicsManager::QueueFilter(Texture* destination, Texture* input0, Texture* input1,
                                       ks::gfx::FilterDrawable* filter) {
    auto* maker =
        NewFrameObject<FilterBatchMaker>(EngineOf(destination), input0 != nullptr ? input0->GetInstanceId() : -1,
                                         input1 != nullptr ? input1->GetInstanceId() : -1, filter);
    // Without room the request is dropped, but it still ends the run of merged draws.
    QueueMaker(maker);
}

void KestoGraphicsManager::QueueBoxFilter(Texture* destination, Texture* source) {
    ks::gfx::FilterDrawable* f = FindFilter(FilterBox);
    if (f == nullptr) return;
    const f32 size = 1.0f;
    f->setFirstParameter("vBlurSize", &size);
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

} // namespace Ov::Graphics::ksGraphics
