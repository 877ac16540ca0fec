#include "ks/collision/DebugDraw.h"

#include <cmath>
#include <cstring>
#include <new>

#include <btBulletDynamicsCommon.h>

#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/Screen.h"
#include "ks/math/Math.h"
#include "ks/memory/MemorySys.h"

namespace ks::collision {

namespace {

DebugDrawTarget g_screenTarget;
DebugDrawTarget* g_target = &g_screenTarget;

constexpr f32 kContactRadius = 0.05f;
constexpr u32 kReservedVertices = 64;

u8 Channel(f32 c) {
    if (c > 1.0f) return 255;
    return static_cast<u8>(std::nearbyint((c > 0.0f ? c : 0.0f) * 255.0f));
}

class Drawer : public btIDebugDraw {
public:
    Drawer(i32 mode, u8 layer, u8 subLayer, f32 normalLength)
        : debugMode(mode), layer(layer), subLayer(subLayer), pool(ks::memory::MemorySys::getInstance().getDebugPool()),
          normalLength(normalLength) {}
    ~Drawer() override { freeCollisionBlock(vertices); }
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    // Both ends in the packed colour `word`.
    void drawPackedLine(const f32 from[3], const f32 to[3], u32 word) {
        append(btVector3(from[0], from[1], from[2]), word);
        append(btVector3(to[0], to[1], to[2]), word);
    }

    void reserve(u32 n) {
        if (n <= capacity) return;
        auto* grown = static_cast<ks::gfx::StandardVertex*>(
            allocateCollisionBlock(pool, sizeof(ks::gfx::StandardVertex) * n, alignof(ks::gfx::StandardVertex)));
        // Without room the lines gathered so far are all that is drawn.
        if (grown == nullptr) return;
        if (count != 0) std::memcpy(grown, vertices, sizeof(ks::gfx::StandardVertex) * count);
        freeCollisionBlock(vertices);
        vertices = grown;
        capacity = n;
    }

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override {
        drawLine(from, to, colour, colour);
    }
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColour,
                  const btVector3& toColour) override {
        append(from, fromColour);
        append(to, toColour);
    }
    // The library never asks for it; the drawer offers it all the same.
    void drawNormal(const btVector3& point, const btVector3& direction, const btVector3& colour) {
        drawLine(point, point + direction * normalLength, colour, btVector3(0, 0, 0));
    }
    void drawContactPoint(const btVector3& point, const btVector3&, btScalar, int, const btVector3& colour) override {
        ks::gfx::SphereRenderer sphere;
        sphere.radius = kContactRadius;
        sphere.setVertexColor(debugColourWord(colour.x(), colour.y(), colour.z()));
        const f32 transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, point.x(), point.y(), point.z(), 1};
        g_target->drawSphere(sphere, transform, ks::gfx::LayerPosition{layer, subLayer});
    }
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }
    // Lines go out with the submission at the end of the call.
    void clearLines() override {}
    void flushLines() override {}

    // Snaps the depth of every vertex, then hands the lines over as one list. Answers the
    // number of lines.
    u32 submit(const f32 m[16], f32 a, f32 b, f32 c, f32 d) {
        if (count == 0) return 0;
        f32 inv[16];
        ks::math::inverse(inv, m);
        const f32 k = 2.0f * (d - c);
        for (u32 i = 0; i < count; ++i)
            snap(vertices[i].position, m, inv, a, b, k);
        ks::gfx::LineRenderer lines;
        lines.setVertices(vertices, count);
        lines.depthTest = 0;
        lines.depthFunc = 7;
        g_target->drawLines(lines, m, ks::gfx::LayerPosition{layer, subLayer});
        return count / 2;
    }

private:
    void append(const btVector3& p, const btVector3& colour) {
        append(p, debugColourWord(colour.x(), colour.y(), colour.z()));
    }
    void append(const btVector3& p, u32 word) {
        if (count == capacity) reserve(capacity == 0 ? 1 : capacity * 2);
        if (count == capacity) return;
        ks::gfx::StandardVertex& v = vertices[count++];
        v = ks::gfx::StandardVertex{{p.x(), p.y(), p.z()}, {0.0f, 1.0f, 0.0f}, {}, {0.0f, 0.0f}};
        std::memcpy(v.color, &word, 4);
    }

    // Column vectors in column-major storage.
    static void transform(const f32 m[16], const f32 in[4], f32 out[4]) {
        for (int r = 0; r < 4; ++r)
            out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
    }

    // The depth is snapped in clip space and the vertex moved back with the divide, so that it
    // keeps its place on the screen under a perspective matrix too.
    static void snap(f32 p[3], const f32 m[16], const f32 inv[16], f32 a, f32 b, f32 k) {
        const f32 world[4] = {p[0], p[1], p[2], 1.0f};
        f32 clip[4];
        transform(m, world, clip);
        if (clip[3] == 0.0f) return; // on the eye's plane: no depth to snap
        f32 z = (a * clip[2] / clip[3] + b) / 65535.0f;
        if (k != 0.0f) z = std::floor(z * k) / k;
        const f32 moved[4] = {clip[0], clip[1], z * clip[3], clip[3]};
        f32 back[4];
        transform(inv, moved, back);
        if (back[3] == 0.0f) return;
        for (int i = 0; i < 3; ++i)
            p[i] = back[i] / back[3];
    }

    i32 debugMode;
    u8 layer;
    u8 subLayer;
    ks::memory::MemoryPool* pool;
    ks::gfx::StandardVertex* vertices = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    f32 normalLength;
};

} // namespace

void DebugDrawTarget::drawLines(ks::gfx::LineRenderer& lines, const f32 viewProjection[16],
                                const ks::gfx::LayerPosition& position) {
    ks::gfx::GeometryRenderer* r = lines.createDrawingBatch(nullptr, position, ks::gfx::makeScreenId(0));
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* block = r != nullptr && gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ks::gfx::Camera), 16) : nullptr;
    if (block == nullptr) return;
    // The screen's camera is whatever was set last in the frame (the 2D overlays' by the time
    // the views are drawn): the lines go through the matrix their depth was snapped by.
    auto* camera = ::new (block) ks::gfx::Camera();
    // Its view stays the identity; no screen refreshes it, so its product is set here too.
    std::memcpy(camera->projection, viewProjection, sizeof camera->projection);
    std::memcpy(camera->viewProjection, viewProjection, sizeof camera->viewProjection);
    ks::math::inverse(camera->inverseProjection, viewProjection);
    r->ownCamera = camera;
}

void DebugDrawTarget::drawSphere(ks::gfx::SphereRenderer& sphere, const f32 transform[16],
                                 const ks::gfx::LayerPosition& position) {
    sphere.createDrawingBatch(transform, position, ks::gfx::makeScreenId(0));
}

DebugDrawTarget* setDebugDrawTarget(DebugDrawTarget* target) {
    DebugDrawTarget* previous = g_target == &g_screenTarget ? nullptr : g_target;
    g_target = target != nullptr ? target : &g_screenTarget;
    return previous;
}

u32 debugColourWord(f32 r, f32 g, f32 b) {
    return u32{Channel(r)} | u32{Channel(g)} << 8 | u32{Channel(b)} << 16 | 0xFF000000u;
}

u32 drawDebugWorld(DynamicsWorld& world, i32 debugMode, u8 layer, u8 subLayer, const f32 viewProjection[16], f32 a,
                   f32 b, f32 c, f32 d, f32 normalLength) {
    Drawer drawer(debugMode, layer, subLayer, normalLength);
    drawer.reserve(kReservedVertices);
    world.debugDraw(&drawer);
    return drawer.submit(viewProjection, a, b, c, d);
}

u32 drawDebugRay(const f32 from[3], const f32 to[3], const f32 colour[3], i32 debugMode, u8 layer, u8 subLayer,
                 const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d, f32 normalLength) {
    Drawer drawer(debugMode, layer, subLayer, normalLength);
    drawer.reserve(kReservedVertices);
    const btVector3 f(from[0], from[1], from[2]), t(to[0], to[1], to[2]), rgb(colour[0], colour[1], colour[2]);
    drawer.drawLine(f, t, rgb, rgb);
    const btVector3 offsets[4] = {{0.01f, 0, 0}, {-0.01f, 0, 0}, {0, 0, 0.01f}, {0, 0, -0.01f}};
    for (const btVector3& o : offsets)
        drawer.drawLine(f + o, t + o, rgb, rgb);
    return drawer.submit(viewProjection, a, b, c, d);
}

u32 drawDebugNormal(const f32 point[3], const f32 direction[3], const f32 colour[3], i32 debugMode, u8 layer,
                    u8 subLayer, const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d, f32 normalLength) {
    Drawer drawer(debugMode, layer, subLayer, normalLength);
    drawer.reserve(kReservedVertices);
    drawer.drawNormal(btVector3(point[0], point[1], point[2]), btVector3(direction[0], direction[1], direction[2]),
                      btVector3(colour[0], colour[1], colour[2]));
    return drawer.submit(viewProjection, a, b, c, d);
}

u32 drawDebugLines(const f32 (*ends)[2][3], u32 lineCount, u32 colourWord, u8 layer, u8 subLayer,
                   const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d) {
    Drawer drawer(1, layer, subLayer, 1.0f);
    drawer.reserve(kReservedVertices);
    for (u32 i = 0; i < lineCount; ++i)
        drawer.drawPackedLine(ends[i][0], ends[i][1], colourWord);
    return drawer.submit(viewProjection, a, b, c, d);
}

} // namespace ks::collision
