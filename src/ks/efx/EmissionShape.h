#pragma once
// Where a new particle starts: a point of one of twelve shapes in the emitter's frame, drawn from
// the emitter's shape seed one value at a time in a fixed order, so seeded emitters repeat.
#include "common/Types.h"

namespace ks::gfx {
class Model;
}

namespace ks::efx {

class MeshSource;

class Transform;
struct SphereSet;

enum ShapeType : i32 {
    ShapePoint = 0,
    ShapeCircle,
    ShapeSphere,
    ShapeBox,
    ShapeCylinder,
    ShapeRect,
    ShapeMesh,
    ShapeCircleDiv,
    ShapeSphereDiv,
    ShapeLine,
    ShapeLineDiv,
    ShapeMovingSphere,
    ShapeTypeCount
};

struct ShapeInfo {
    const char* name;
    u32 parameterCount;
    u32 flags; // 0x10000: the point is in world space
};
extern const ShapeInfo ShapeTable[ShapeTypeCount];
constexpr u32 ShapeFlagWorldSpace = 0x10000u;

// The shape record's fields (offsets within it).
struct ShapeRecordLayout {
    static constexpr u32 Type = 0, Axis = 4, Radius = 8, Size = 12, AngleStart = 24, AngleEnd = 28,
                         LatitudeStart = 32, LatitudeEnd = 36, AngleOffset = 48, Divisions = 52, Jitter = 56,
                         Order = 60, Model = 64, MeshElement = 208, LineOrigin = 240, MeshNormal = 244;
    static constexpr u32 RecordSize = 248;
};

struct ShapeInputs {
    const u8* record = nullptr;
    u32* seed = nullptr;
    const Transform* transform = nullptr; // moving_sphere
    const SphereSet* sphereSet = nullptr; // sphere_div
    // Mesh emission reads the emitter's shape model and its mesh source; without them the mesh
    // gives the origin.
    const ks::gfx::Model* model = nullptr;
    const MeshSource* mesh = nullptr;
    u32 spawnCounter = 0;
    f32 inner = 0.0f; // p: the shape parameter / 100
};

struct ShapeResult {
    f32 point[3] = {0, 0, 0};
    u8 worldSpace = 0;
    const f32* matrix = nullptr;
    u8 useMatrix = 0;
    f32 normal[3] = {0, 0, 0};
    u8 hasNormal = 0;
};

// The element a divided shape uses for its n-th particle (orders 0-4). An empty set gives 0.
u32 chooseIndex(bool closed, u32 n, u32 count, i32 order, u32& seed);
void sampleShape(const ShapeInputs& in, ShapeResult& out);
// The sphere set of a sphere_div shape: its divisions, at least 4, at most the last row.
const SphereSet* sphereSetForShape(const u8* record);

} // namespace ks::efx
