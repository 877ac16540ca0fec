#pragma once
// Debug drawing of the physics world and of single rays: the library's debug lines gathered
// into one line batch with their depth snapped to a coarse grid, contact points as small wire
// spheres. Callers hold the world's lock.
#include "common/Types.h"

namespace ks::gfx {
class LineRenderer;
class SphereRenderer;
struct LayerPosition;
} // namespace ks::gfx

namespace ks::collision {

class DynamicsWorld;

// Where the drawer's renderers go. The default builds their drawing batches on screen 0.
class DebugDrawTarget {
public:
    virtual ~DebugDrawTarget() = default;
    // The line list, its vertices alive only during the call; `viewProjection` is the matrix
    // their depth was snapped by, which the screen draws them through.
    virtual void drawLines(ks::gfx::LineRenderer& lines, const f32 viewProjection[16],
                           const ks::gfx::LayerPosition& position);
    virtual void drawSphere(ks::gfx::SphereRenderer& sphere, const f32 transform[16],
                            const ks::gfx::LayerPosition& position);
};

// Replaces where the drawing goes; null puts the screen back. Answers the previous target.
DebugDrawTarget* setDebugDrawTarget(DebugDrawTarget* target);

// The physics world's debug lines as one batch; answers the number of lines submitted.
u32 drawDebugWorld(DynamicsWorld& world, i32 debugMode, u8 layer, u8 subLayer, const f32 viewProjection[16], f32 a,
                   f32 b, f32 c, f32 d, f32 normalLength);
// The ray, then four copies of it moved by 0.01 along +x, -x, +z and -z; answers 5.
u32 drawDebugRay(const f32 from[3], const f32 to[3], const f32 colour[3], i32 debugMode, u8 layer, u8 subLayer,
                 const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d, f32 normalLength);

// One normal: the line from the point along the direction, the normal length long, fading to
// black at its end; answers 1.
u32 drawDebugNormal(const f32 point[3], const f32 direction[3], const f32 colour[3], i32 debugMode, u8 layer,
                    u8 subLayer, const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d, f32 normalLength);

// Lines in one packed colour through the same snapping and submission; answers the number
// of lines submitted.
u32 drawDebugLines(const f32 (*ends)[2][3], u32 lineCount, u32 colourWord, u8 layer, u8 subLayer,
                   const f32 viewProjection[16], f32 a, f32 b, f32 c, f32 d);

// The packed colour of the debug lines: red in the low byte, alpha 255.
u32 debugColourWord(f32 r, f32 g, f32 b);

} // namespace ks::collision
