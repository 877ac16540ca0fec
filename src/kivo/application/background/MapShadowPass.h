#pragma once
// The map's shadow pass: the map background's mesh drawn from the sun into its shadow map, so
// the map's raised cells shadow the cells below them as the scene's casters do.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

// What the pass draws with: the direction towards the light, the light's up vector, the light
// projection the pass adjusts, the depth bias word and the shadow map. No shadow map: no pass.
struct MapShadowInputs {
    f32 lightDirection[3] = {0.0f, 1.0f, 0.0f};
    f32 lightUp[3] = {0.0f, 1.0f, 0.0f};
    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    u32 depthBias = 0;
    Ov::Graphics::Texture* shadowTexture = nullptr;
};
inline MapShadowInputs g_mapShadowInputs;

// Column-major 4 x 4 matrices of column vectors: out = a x b (out may be a or b), and the inverse
// (false, out untouched, for a singular one).
void MultiplyMatrix(const f32 a[16], const f32 b[16], f32 out[16]);
bool InvertMatrix(const f32 m[16], f32 out[16]);

// The light view: from 20 x the normalised direction, looking at the origin, its up vector
// normalise(cross(direction, normalise(cross(up, direction)))).
void MapShadowLightView(const MapShadowInputs& in, f32 view[16]);
// The light projection of the pass: the stored one with m[0] and m[5] x 0.625, m[12] + dx and
// m[13] - dy.
void MapShadowProjection(const MapShadowInputs& in, f32 dx, f32 dy, f32 out[16]);
// The pass's light matrix: that projection x the camera's projection x the light view.
void MapShadowMatrix(const MapShadowInputs& in, const f32 cameraProjection[16], f32 dx, f32 dy, f32 out[16]);
// The stored projection that makes the pass's light matrix `lightViewProjection` (so the map
// casts through the same light camera as the scene's other casters) for this camera and offset.
void MapShadowProjectionFor(MapShadowInputs& in, const f32 lightViewProjection[16], const f32 cameraProjection[16],
                            f32 dx, f32 dy);

// Nothing while no map is loaded or without a shadow map. Otherwise the pass's light matrix
// (command 0x14), the shadow parameters (command 0x39, the depth bias word last), the shadow map
// as the target, every mesh of the map (DrawMapMesh), then the previous target, the plain
// parameters and the camera's projection back.
void DrawMapShadowPass(Ov::Graphics::CommandContext& context, f32 dx, f32 dy, const f32 cameraProjection[16],
                       Ov::Graphics::Texture* previousTarget);
// The same with the battle camera's projection, back into the current screen buffer.
void DrawMapShadowPass(Ov::Graphics::CommandContext& context, f32 dx, f32 dy);
// States 16 off, 8 and 64 on and the depth and blend state, then each mesh of the map in map
// vertices (format 256), each of its index groups as triangles; then state 64 off.
void DrawMapMesh(Ov::Graphics::CommandContext& context);

} // namespace Kivo::Application
