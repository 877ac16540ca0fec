#include "ov/graphics/KestoGraphicsManager.h"

#include <new>

#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/memory/Allocation.h"
#include "nvn/Texture.h"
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

} // namespace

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
