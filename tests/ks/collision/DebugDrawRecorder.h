#pragma once
// Takes the collision debug drawer's renderers in place of the screen: the line lists with
// their vertices and depth settings, the spheres with their transforms.
#include <cstring>
#include <functional>
#include <vector>

#include "ks/collision/DebugDraw.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/Screen.h"

namespace kivo::test {

class DebugDrawRecorder : public ks::collision::DebugDrawTarget {
public:
    struct Lines {
        std::vector<ks::gfx::StandardVertex> vertices;
        u8 layer, subLayer, depthTest, depthFunc, strip;
        u32 vertexColor;
    };
    struct Sphere {
        f32 radius;
        f32 centre[3];
        f32 transform[16];
        u32 color;
        u8 layer, subLayer, wireframe;
    };

    DebugDrawRecorder() { previous = ks::collision::setDebugDrawTarget(this); }
    ~DebugDrawRecorder() override { ks::collision::setDebugDrawTarget(previous); }

    void drawLines(ks::gfx::LineRenderer& r, const f32[16], const ks::gfx::LayerPosition& at) override {
        if (duringLines) duringLines();
        lines.push_back({std::vector<ks::gfx::StandardVertex>(r.points, r.points + r.pointCount), at.layer, at.subLayer,
                         r.depthTest, r.depthFunc, r.strip, r.vertexColor});
    }
    void drawSphere(ks::gfx::SphereRenderer& s, const f32 transform[16], const ks::gfx::LayerPosition& at) override {
        Sphere out{s.radius,   {s.centre[0], s.centre[1], s.centre[2]}, {}, s.vertexColor, at.layer, at.subLayer,
                   s.wireframe};
        std::memcpy(out.transform, transform, sizeof out.transform);
        spheres.push_back(out);
    }

    static u32 colorOf(const ks::gfx::StandardVertex& v) {
        u32 c;
        std::memcpy(&c, v.color, 4);
        return c;
    }

    std::vector<Lines> lines;
    std::vector<Sphere> spheres;
    // Runs while the vertices are still the drawer's.
    std::function<void()> duringLines;

private:
    ks::collision::DebugDrawTarget* previous = nullptr;
};

} // namespace kivo::test
