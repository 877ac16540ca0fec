#include "ks/gfx/Light.h"

#include <atomic>

namespace ks::gfx {

namespace {
std::atomic<u32> g_lightSerial{0};
const LightPool* g_lightPool = nullptr;
} // namespace

Light::Light(i32 kind_) : serial(g_lightSerial.fetch_add(1) + 1), kind(kind_) {
    if (kind_ == Point) halfAngle = 0;
    if (kind_ == Directional) bounds[3] = 3.402823466e+38f;
}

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

void setLightPool(const LightPool* pool) {
    g_lightPool = pool;
}

Light* getLight(u32 id) {
    if (id == kInvalidLightId || g_lightPool == nullptr || id >= g_lightPool->capacity) return nullptr;
    return g_lightPool->lights[id];
}

} // namespace ks::gfx
