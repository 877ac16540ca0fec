#include "ks/efx/ParticleLight.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/Screen.h"

namespace ks::efx {

namespace {

std::atomic<u32> g_lightCount{0};

// The lights of screen 0's scene.
ks::gfx::Scene* lightScene() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Screen* screen = screens != nullptr ? screens->getScreen(ks::gfx::ScreenId{0}) : nullptr;
    return screen != nullptr ? screen->getScene() : nullptr;
}

const RandomRange& rangeOf(const u8* block, u32 at) {
    return *reinterpret_cast<const RandomRange*>(block + at);
}

// One draw of the engine's generator in [0, 1).
f32 unitDraw(u32& seed) {
    seed = seed * 214013u + 2531011u;
    return static_cast<f32>((seed >> 16) & 0x7FFFu) * (1.0f / 32768.0f);
}

} // namespace

u32 particleLightCount() {
    return g_lightCount.load(std::memory_order_relaxed);
}

f32 ParticleLight::clampCone(f32 degrees) {
    return degrees <= 0.0f ? 0.0f : degrees > 89.5f ? 89.5f : degrees;
}

bool ParticleLight::create(u32& seed, const u8* b, Particle& owner) {
    using namespace ParticleLightRecord;
    const i32 type = b != nullptr ? i32At(b, Type) : 0;
    if (type != 1 && type != 2) return false;
    block = b;
    particle = &owner;
    if (!(unitDraw(seed) < f32At(b, Probability))) return false;
    ks::gfx::Scene* scene = lightScene();
    if (scene == nullptr) return false;
    SysLock lock;
    const u32 id = scene->createLight(type == 1 ? ks::gfx::Light::Point : ks::gfx::Light::Spot);
    ks::gfx::Light* light = ks::gfx::getLight(id);
    if (light == nullptr) return false;
    if (id != lightId) {
        if (lightId != ks::gfx::kInvalidLightId) {
            scene->removeLight(lightId);
            g_lightCount.fetch_sub(1, std::memory_order_relaxed);
        }
        lightId = id;
        g_lightCount.fetch_add(1, std::memory_order_relaxed);
    }
    intensity.setup(rangeOf(b, Intensity), seed);
    range.setup(rangeOf(b, Range), seed);
    cone.setup(rangeOf(b, Cone), seed);
    // It stays lit however small it shows (no shadow map of its own).
    light->flags |= 2u;
    const u8* r = owner.emitter != nullptr ? owner.emitter->bytes() : nullptr;
    if (r != nullptr && (r[552] & 4u) != 0) {
        light->fadeNear = f32At(r, 572);
        light->fadeFar = f32At(r, 576);
    }
    return true;
}

void ParticleLight::update() {
    if (block == nullptr || particle == nullptr) return;
    using namespace ParticleLightRecord;
    ks::gfx::Light* light = ks::gfx::getLight(lightId);
    const Particle& p = *particle;
    const Emitter* e = p.emitter;
    const Root* root = e != nullptr ? e->root : nullptr;
    visible = p.getState() == StateRunning && (root == nullptr || (root->flags & 2u) == 0) && e != nullptr &&
                      e->timeLink.mode != 1
                  ? 1
                  : 0;
    if (visible == 0 || light == nullptr) return;
    f32 m[16];
    identity(m);
    p.computeWorldMatrix(m, Particle::MatrixRotation | Particle::MatrixOrientation);
    light->position[0] = m[12];
    light->position[1] = m[13];
    light->position[2] = m[14];
    const i32 type = i32At(block, Type);
    if (type == 2) {
        const f32 l = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
        if (l > 0.0f)
            for (int i = 0; i < 3; ++i)
                light->direction[i] = m[8 + i] / l;
    }
    f32 c[4] = {f32At(block, Colour), f32At(block, Colour + 4), f32At(block, Colour + 8), 1.0f};
    if (i32At(block, ColourMode) == 1)
        for (int i = 0; i < 4; ++i)
            c[i] *= p.color.output1[i];
    light->colour[0] = c[0];
    light->colour[1] = c[1];
    light->colour[2] = c[2];
    light->colourAlpha = c[3];
    u32 none = 0;
    u32& seed = intensity.state != nullptr ? *intensity.state : none;
    f32 strength = intensity.draw(rangeOf(block, Intensity), seed);
    if (i32At(block, IntensityMode) == 1) strength *= p.color.output1[3];
    light->intensity = strength;
    f32 scale = 1.0f;
    switch (i32At(block, RangeSource)) {
    case 1:
        scale = p.size;
        break;
    case 2:
        scale = p.finalScale[0];
        break;
    case 3:
        scale = p.finalScale[1];
        break;
    default:
        break;
    }
    f32 reach = range.draw(rangeOf(block, Range), seed) * scale;
    const i32 coordinate = i32At(e->bytes(), 1620);
    if (coordinate == 1 || coordinate == 2) reach *= e->transform.accumulatedScale[0];
    light->setAttenuation(0.0f, reach, f32At(block, Falloff));
    // The cone and the shadow belong to a light with a shadow object (the spot lights).
    const ks::fnd::RefPtr<ks::gfx::LightShadow> shadow = light->shadow;
    if (shadow.get() == nullptr) return;
    shadow->updated = 0;
    if (type != 2) return;
    const f32 angle = clampCone(cone.draw(rangeOf(block, Cone), seed));
    light->halfAngle = angle * 0.017453294f;
    light->innerAngle = angle * f32At(block, InnerRatio) * 0.017453294f;
    std::memcpy(&light->spotWord, block + Spot, 4);
    if (block[Shadows] == 0) return;
    const Sys* sys = Sys::getInstance();
    shadow->enabled = 1;
    shadow->bias = (sys != nullptr ? sys->shadowScale : 1.0f) * 0.1f;
    shadow->mapId = sys != nullptr ? sys->shadowMapId : -1;
    const f32 parameters[7] = {c[0], c[1], c[2], c[3], reach, f32At(block, ShadowA), f32At(block, ShadowB)};
    std::memcpy(shadow->parameters, parameters, sizeof parameters);
}

void ParticleLight::release() {
    block = nullptr;
    visible = 0;
    if (lightId == ks::gfx::kInvalidLightId) return;
    SysLock lock;
    if (ks::gfx::Scene* scene = lightScene()) scene->removeLight(lightId);
    lightId = ks::gfx::kInvalidLightId;
    g_lightCount.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace ks::efx
