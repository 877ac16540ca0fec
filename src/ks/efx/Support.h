#pragma once
// Routines the emitter, particle, force-field and renderer code share: coordinate frames,
// matrix and vector helpers, the speed clamp, the damped sum, the spline point, the blend-mode
// table with its draw-layer choice, the sampler of a resource reference and the two particle
// vertex layouts. Matrices are 16 floats as four columns of four.
#include "common/Types.h"

namespace ks::efx {

struct ResourceList;
struct ResourceReference;

// 0 identity; 1 the node's world matrix (scale: its column lengths); 2 identity rotation at the
// node's position; 3 the context's matrix.
void coordinateFrame(f32 out[16], f32 outScale[3], i32 coordinateMode, const f32 nodeWorld[16],
                     const f32 contextMatrix[16]);
void matrixScale(const f32 m[16], f32 out[3]);
// Three unit axes from the input's first two by two cross products, and its translation; a
// 3 x 4 frame as four columns of three.
void orthonormalFrame(f32 out[12], const f32 in[16]);
// out = in x R(x, y, z), R = Rz Ry Rx.
void rotateEuler(f32 out[16], const f32 in[16], const f32 angles[3]);
// Euler angles (radians) of the rotation in a matrix's first three columns, scale removed.
void rotationFromMatrix(const f32 m[16], f32 out[3]);
void clampLength(f32 out[3], const f32 in[3], f32 limit);

// What the emission offset reads of an emitter and its record.
struct EmissionFrame {
    i32 orientationMode = 0;   // 1: face the direction of travel
    i32 coordinateMode = 0;
    bool velocityLength = false; // bit 12 of the record header's flags
    f32 movement[3] = {0, 0, 0}; // since the previous position
    const f32* contextMatrix = nullptr;
    const f32* parentMatrix = nullptr;
    const f32* nodeMatrix = nullptr;
    f32 eulerAngles[3] = {0, 0, 0};
    f32 velocity[3] = {0, 0, 0};
};
// Orientation mode 1: the point less the node's movement (carried by the context matrix outside
// coordinate mode 0); otherwise the node's z axis carried through its orthonormal frame and Euler
// rotation, of the velocity's length or of length 1.
void emissionOffset(f32 out[3], const EmissionFrame& frame, const f32 point[3]);
// The velocity clamped to the limit when the limit is positive.
void clampedVelocity(f32 out[3], const f32 velocity[3], f32 speedLimit);
f32 dampedSum(f32 v, f32 a, f32 c, f32 b, i32 n);
void splinePoint(f32 out[3], const f32 p0[3], const f32 p1[3], const f32 p2[3], const f32 p3[3], f32 t);

// What the blend and layer choices read of an emitter record.
struct DrawSettings {
    i32 blendMode = 0;
    u8 renderByte = 0;
    i32 rendererType = 0; // 7 decal
    i32 decalIndex = -1;
    u8 headerByte3 = 0;
    u8 ownerHeaderByte3 = 0; // used when the record's own byte is 0
    i32 materialIndex = 0;
    i32 blendWordIndex = -1;
    u64 secondBlendWord = 0;
};

struct LayerPair {
    i32 layer;
    i32 subLayer;
};

struct BlendModeRow {
    u32 flag;
    u32 mask;
    u32 valueA;
    u32 valueB;
};
extern const BlendModeRow BlendModeTable[5];
extern const u8 MaterialTable[21][3];

u32 blendFlag(const DrawSettings& s);
u64 blendWord(const DrawSettings& s);
u64 blendMask(const DrawSettings& s);
LayerPair drawLayer(const DrawSettings& s, LayerPair requested);

// The particle's draw gate: root not culled or suspended, no camera fade, the emitter record's
// header byte 2 clear and no held time link.
bool checkEmitterGate(u32 rootFlags, i32 cameraFadeResult, u8 emitterHeaderByte2, i32 timeLinkMode);

struct Bounds3 {
    f32 pairs[3][2];
};
struct TextureFrameHolder;
// The three bounds pairs of a vector field's frame: those of its texture, or the defaults
// (readTextureFrame fills the holder).
Bounds3 vectorFieldBounds(const TextureFrameHolder& field);

struct SamplerState {
    u8 bytes[8];
    u32 zero;
    u32 defaultWord;
};
static_assert(sizeof(SamplerState) == 16, "sampler states are 16 bytes");
// Reference values after {list, entry, flags}: four sampler values.
SamplerState samplerFromReference(const u32 samplerValues[4]);

struct VertexAttribute {
    u8 type;  // 0 four-byte components, 3 one-byte components
    u8 count;
    u8 size;
    u8 semantic;
    u32 offset;
};
struct VertexLayout {
    u64 word = 0;
    u32 count = 0;
    u32 stride = 0;
    VertexAttribute attributes[16];
};
const VertexLayout& particleVertexLayoutA();
const VertexLayout& particleVertexLayoutB();

// A row of the emission-shape table: name, parameter count, editor flags.
struct EmissionShapeRow {
    const char* name;
    u32 parameterCount;
    u32 flags;
};
constexpr u32 EmissionShapeCount = 12;
// The row of shape type `shape`; a type past the table's twelve rows has none (nullptr).
const EmissionShapeRow* emissionShape(u32 shape);

// floor(x * y / 256) for all byte pairs, built once.
const u8* colorProductTable();

} // namespace ks::efx
