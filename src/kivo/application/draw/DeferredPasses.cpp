#include "kivo/application/draw/DeferredPasses.h"

#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace Kivo::Application {

namespace {

ks::gfx::Texture* Resolve(u32 id) {
    return id != ks::gfx::kInvalidTextureId ? ks::gfx::resolveTextureInstance(id) : nullptr;
}

} // namespace

bool ConfigureDeferredPasses(ks::gfx::ScreenPassManagerSet& m, const u32* ids, ks::memory::MemoryPool* pool,
                             DeferredPassDrawables out) {
    auto* base = dynamic_cast<ks::gfx::RenderTexture*>(Resolve(ids[BaseColour]));
    if (base == nullptr || base->getDepthStencil() == nullptr) return false;
    const i32 depth = static_cast<i32>(base->getDepthStencilInstance());
    // Targets 0-3 as the material writes them: base colour, normal, emission, lit parameters.
    for (u32 i = 0; i < 4; ++i)
        m.gbuffer.setTarget(i, static_cast<i32>(ids[i]));
    m.gbuffer.enabled = 1;
    m.gbuffer.depthTextureId = depth;
    m.gbuffer.unit69TextureId = depth;
    m.gbuffer.lightVolumeTextureId = static_cast<i32>(ids[Normal]);
    m.gbuffer.lightingTargetId = static_cast<i32>(ids[VolumeLight]);
    m.gbuffer.alternativeUnit70 = 1;
    m.gbuffer.alternativeUnit70TextureId = static_cast<i32>(ids[HalfDepth]);
    out.depthCopy = std::make_unique<ks::gfx::FilterDrawable>("copy", pool);
    out.depthCopy->setTexture(0, base->getDepthStencil());
    out.depthCopy->setOutput(dynamic_cast<ks::gfx::Surface*>(Resolve(ids[HalfDepth])));
    m.gbuffer.setCompositeDrawables(out.depthCopy.get(), nullptr);
    out.global = std::make_unique<ks::gfx::GlobalLightRenderer>(pool);
    m.lighting.globalLightRenderer = out.global.get();
    m.lighting.enabled = 1;
    out.pingPong = std::make_unique<ks::gfx::FilterDrawable>("copy", pool);
    out.pingPong->setTexture(0, Resolve(ids[VolumeLight]));
    m.refract.drawable = out.pingPong.get();
    m.refract.setTargets(static_cast<i32>(ids[PingA]), static_cast<i32>(ids[PingB]));
    // Layer 8, where the ping-pong pass draws, runs with the reduced translucency on; mode 2
    // binds nothing there and composites nothing.
    m.translucent.enabled = 1;
    m.translucent.mode = 2;
    m.translucent.reduced.id = static_cast<i32>(ids[Reduced]);
    m.translucent.fullTargetId = static_cast<i32>(ids[SceneLight]);
    return true;
}

} // namespace Kivo::Application
