#pragma once
// The element families beyond points, sprites and lines: the draw rules they share (layer
// textures, screen-copy readiness, the ribbon submission, the element transform, the secondary
// generator), the hook types 65, 208 and 209, and the entry of every family into the init,
// update and draw dispatches.
#include <span>

#include "common/Types.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffTypes.h"

struct QsEffElement;
struct QsEffSpawner;

// The game's world size of one pixel of the 480 x 270 screen.
constexpr f32 QsEffPixelScale = 0.044194173f;

// One vertex of the 24-byte textured format.
struct QsEffRibbonVertex {
    f32 u, v;
    u32 colour;
    f32 x, y, z;
};
static_assert(sizeof(QsEffRibbonVertex) == 24);

// The secondary generator: s = s * 214013 + 2531011, a 15-bit value per step.
u32 QsEffSecondaryRandom();

// False when a layer of kind 4 names a screen copy that is not refreshed yet: the element
// draws nothing this frame.
bool QsEffLayersReady(const u8* elementDef, std::span<const u16> layers);
// A layer's texture by its source kind (2 and 3 resolved at the loop frame, 4 the frame texture
// or a screen copy, 5 none); false: the layer is skipped. `rect` gets a sheet frame's rectangle
// and `sheetFrame` the frame record.
bool QsEffResolveLayer(const QsEffElement* element, const u8* layer, QsEffTextureRef& ref, f32 rect[4],
                       const u8** sheetFrame = nullptr);
// Whether a layer's texture is the library's frame texture (whose copy rectangle is collected).
bool QsEffIsFrameTexture(const u8* layer);

// The colour modulated by the tint with the tint's alpha after the sequence fade.
u32 QsEffFadedTint(const QsEffElement* element);

// The element transform of the mesh, arc and trail-swarm types. `facing`: bit n set when the
// type supports facing mode n; `perComponent`: the type supports the per-component scaling.
// `unparented` (may be null) gets the position before the parent's transform.
void QsEffElemTransform(QsEffElement* element, u32 rotationAt, u32 scaleAt, u32 positionAt, u32 facing,
                        bool perComponent, Mat4& world, QsVec4* unparented, const QsVec4* previousUnparented);

// Rotates v about the unit axis by `angle` radians.
QsVec4 QsEffRotateAbout(const QsVec4& v, const QsVec4& axis, f32 angle);
// Camera-facing side vectors of a polyline: each the normalised cross product of the camera
// vector with the point's direction, added to the previous one and normalised.
void QsEffSideVectors(int n, const QsVec4* points, QsVec4* directions, QsVec4* sides);

// One ribbon entry: the two strips of 2m vertices each, recorded into a new entry of the pass's
// order table at `at` with the sort bias and draw layer. A textured layer's vertices already
// carry their final UVs; an untextured one records `uvOffset`/`uvScale` when they are given.
struct QsEffRibbon {
    const u8* layer;
    const QsEffTextureRef* ref; // null: untextured
    const f32* rect;
    f32 at[4];
    i32 bias;
    i8 drawLayer;
    const QsEffRibbonVertex* a;
    const QsEffRibbonVertex* b;
    int points;
    const f32* uvOffset; // untextured only; null records none
    const f32* uvScale;
    const f32* pushView; // non-null: pushed as the view around the strips
};
void QsEffSubmitRibbon(const QsEffRibbon& ribbon);

// The UV transform of a textured layer applied to its vertices, collecting the copy
// rectangle (minimum u, v at [0], [1]; maximum at [4], [5]) when `collect` is set.
void QsEffApplyUv(QsEffRibbonVertex* v, int n, const f32 offset[2], const f32 scale[2], bool collect, f32 rect[8]);
void QsEffEmptyRect(f32 rect[8]);

// Channel by channel c / 255 interpolated and truncated back.
u32 QsEffLerpColour(u32 a, u32 b, f32 t);

// What the manager-offset element (type 209) hands the camera-offset hook.
struct QsEffOffsetState {
    QsVec4 offsetA; // track 0xD0
    QsVec4 offsetB; // track 0x138
    f32 scalarA;    // track 0x1A0
    f32 scalarB;    // track 0x1C0
};
QsEffOffsetState& QsEffOffsetOf(QsEffElement* element);

u32 QsEffMgrOffset_Apply(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
bool QsEffMgrOffset_Init(QsEffElement* element, QsEffSpawner* spawner, f32 time);
void QsEffUnitTint_Draw(QsEffElement* element, QsEffSpawner* spawner);
void QsEffSceneColor_Draw(QsEffElement* element, QsEffSpawner* spawner);

// What the mesh element asks the mesh recording for.
struct QsEffMeshRequest {
    u8 colourScale[4]; // 128 = 1.0
    const QsEffMesh* morphTarget;
    f32 layerOffset[4][2];
    QsEffTextureRef layerTexture[4];
    u8 layerKind[4]; // 5 flat colour, 4 textured with the slot texture's scale, else textured
    u8 layerCombine[4];
    u8 layerColour[4][4];
    f32 layerScaleOffset[4][4]; // offset u, v, scale u, v (axis modes 2 and 3)
    u8 axisMode[4];
    u8 coordinateMode[4];
    f32 layerShift[4];
    u8 zoom[4];
    u32 morphMode;
    f32 morphWeight;
    i32 priority;
    u8 layerCount;
    u8 flags; // bit 3 state flag 0x100; bits 4-6 keep the first mesh's colours, UVs, normals
};
// 0 when the mesh has no corner indices; 1 otherwise.
int QsEffDrawMesh(const u8* elementDef, const QsEffMesh* mesh, QsEffMeshRequest* request);
void QsEffMesh_ReleaseDrawParams(QsEffMeshRequest* request);
// Bytes of the draw state's mesh work area a mesh needs.
u64 QsEffMeshWorkBytes(const QsEffMesh& mesh);

// The trail swarm's sub-particle: a ring offset and the histories of its trail, newest first.
constexpr u32 QsEffTrailHistory = 48;
struct QsEffTrailParticle {
    QsVec4 ring;
    QsVec4 position[QsEffTrailHistory];
    QsVec4 velocity[QsEffTrailHistory];
    QsVec4 driftVelocity[QsEffTrailHistory];
    QsVec4 driftAcceleration[QsEffTrailHistory];
    f32 uv[3][2];
    f32 phase, phaseSpeed, amplitude, outward, lengthFactor, startWidth, middleWidth, endWidth;
    i32 count; // recorded positions, at most 47
    u8 flip;   // bit 1 flips V
    u8 pad[19];
};
struct QsEffTrailState {
    Mat4 world;
    QsVec4 displacement;
    QsEffTrailParticle* particles; // EFFRAM, freed with the element
    u16 count;
    u16 points;
};
QsEffTrailState& QsEffTrailSwarmOf(QsEffElement* element);

// The families' entry points, registered by QsEffRegisterFamilies.
void QsEffRegisterQuads();
void QsEffRegisterRibbons();
void QsEffRegisterMeshes();
void QsEffRegisterFamilies();
