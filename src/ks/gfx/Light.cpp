#include "ks/gfx/Light.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/LightVolume.h"

namespace ks::gfx {

namespace {
std::atomic<u32> g_lightSerial{0};
const LightPool* g_lightPool = nullptr;
} // namespace

Light::Light(i32 kind_) : serial(g_lightSerial.fetch_add(1) + 1), kind(kind_) {
    if (kind_ == Point) halfAngle = 0;
    if (kind_ == Directional) bounds[3] = 3.402823466e+38f;
    Gfx* gfx = Gfx::getInstance();
    ks::memory::MemoryPool* pool = gfx != nullptr ? gfx->getPool() : nullptr;
    if (kind_ == Point) volume = ks::fnd::RefPtr<LightVolume>(new PointLightVolume(this, pool));
    if (kind_ == Spot) {
        volume = ks::fnd::RefPtr<LightVolume>(new SpotLightVolume(this, pool));
        shadow = ks::fnd::RefPtr<LightShadow>(new LightShadow());
    }
}

Light::~Light() = default;

void Light::updateView(const f32 v[16], u32 viewCounter) {
    if (viewCounter == viewMatrixCounter) return;
    viewMatrixCounter = viewCounter;
    // Row vectors: p' = p x M, translation in row 3.
    for (u32 c = 0; c < 3; ++c) {
        viewPosition[c] =
            position[0] * v[0 * 4 + c] + position[1] * v[1 * 4 + c] + position[2] * v[2 * 4 + c] + v[3 * 4 + c];
        viewDirection[c] = direction[0] * v[0 * 4 + c] + direction[1] * v[1 * 4 + c] + direction[2] * v[2 * 4 + c];
    }
}

void computeAttenuation(f32 nearDistance, f32 farDistance, f32 exponent, f32* scale, f32* bias) {
    f32 a = 0.0f, b = 0.0f;
    if (exponent != 0.0f) {
        a = nearDistance > 0.0f ? std::pow(nearDistance, exponent) : 0.0f;
        b = std::pow(std::max(farDistance, 0.0001f), exponent);
    }
    const f32 diff = b - a;
    if (std::fabs(diff) >= 0.00001f) {
        *scale = -1.0f / diff;
        *bias = b / diff;
    } else {
        *scale = -1.0f;
        *bias = 1.0f;
    }
}

void Light::setAttenuation(f32 start, f32 lightRange, f32 exponent) {
    attenuationStart = start;
    range = lightRange;
    attenuationExponent = exponent;
    computeAttenuation(start, lightRange, exponent, &attenuationScale, &attenuationBias);
    serial = g_lightSerial.fetch_add(1) + 1;
}

void Light::update(const Camera* camera, bool sizeFadeOn) {
    bool test = false;
    if (kind == Directional) {
        bounds[0] = bounds[1] = bounds[2] = 0.0f;
        bounds[3] = 3.402823466e+38f;
    } else if (kind == Point || kind == Spot) {
        std::memcpy(bounds, position, sizeof position);
        bounds[3] = range + sourceRadius;
        test = true;
    }
    f32 nextFade = fade;
    if (test && (flags & 2u) != 0) {
        culled = 0;
        nextFade = 1.0f;
    } else if (test && camera != nullptr) {
        if (!sphereInFrustum(*camera, bounds)) {
            culled = 1;
        } else {
            const f32 dx = bounds[0] - camera->eye[0], dy = bounds[1] - camera->eye[1], dz = bounds[2] - camera->eye[2];
            const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
            viewDistance = d;
            nextFade = 1.0f;
            bool gone = false;
            if (minSize > 0.0f && sizeFadeOn) {
                const f32 size = range / std::max(d, 1.0f);
                if (size < fadeStartSize) {
                    nextFade = (size - minSize) / (fadeStartSize - minSize);
                    gone = nextFade <= 0.0f;
                }
            }
            if (fadeFar > 0.0f && d > fadeNear) {
                nextFade *= (fadeFar - d) / (fadeFar - fadeNear);
                gone = gone || nextFade <= 0.0f;
            }
            culled = gone ? 1 : 0;
        }
    }
    if (nextFade != fade) {
        fade = nextFade;
        serial = g_lightSerial.fetch_add(1) + 1;
    }
    if (followCamera != 0 && camera != nullptr) {
        f32 forward[3];
        for (u32 i = 0; i < 3; ++i) forward[i] = camera->target[i] - camera->eye[i];
        const f32 len = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
        for (u32 i = 0; i < 3; ++i) {
            position[i] = camera->eye[i];
            if (len > 0.0f) direction[i] = forward[i] / len;
        }
        // The view-space copies follow on the next upload.
        viewMatrixCounter = 0xFFFFFFFFu;
    }
}

void setLightPool(const LightPool* pool) {
    g_lightPool = pool;
}

Light* getLight(u32 id) {
    if (id == kInvalidLightId || g_lightPool == nullptr || id >= g_lightPool->capacity) return nullptr;
    return g_lightPool->lights[id];
}

} // namespace ks::gfx
