#pragma once
// The colour animation of the battle map: the map's four render colours (the sky's top, bottom
// and horizon, and the sky colour of the haze) moved between two sets of per-channel offsets,
// and the blend weights of the map's animated parts. The map ambience drives both.
#include "common/Types.h"
#include "kivo/application/background/BgMapRecord.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MenuDynamicTexture;
struct BgLoadState;

// `colour` with `offset` added channel by channel, each clamped to 0..255.
u32 OffsetColour(u32 colour, const ColourOffset& offset);
// The map's top, bottom and horizon colours become LerpColor(colour + a, colour + b, t).
void AnimateMapColours(const ColourOffset& a, const ColourOffset& b, f32 t);
// The same for the sky colour.
void AnimateSkyColour(const ColourOffset& a, const ColourOffset& b, f32 t);
// The weight vector of a blend from level `from` to level `to` by `t`: lane (from - 2) gets
// clamp(1 - t), then lane (to - 2) clamp(t), for levels 2 to 4; the other lanes 0.
void MapPartBlendWeights(int from, int to, f32 t, f32 out[4]);
// Writes those weights into every animated part of the current map.
void SetMapPartBlend(int from, int to, f32 t);

// Once a frame after the ambience level's step: while the map file gives colour offsets, the
// render colours are the environment's moved from the previous level's offsets to the new
// level's by the blend's progress; the parts take the same blend.
void StepMapColourAnimation();
// The render colours from the environment's again, moved by the blend the last step left (after
// the environment writes new colours).
void ApplyMapColourAnimation();
// Forgets the levels the animation blends between (a new battle map).
void ResetMapColourAnimation();

// How far the map is faded towards grey: its own fade, or the scene's background blend level
// when that is further.
f32 MapBackgroundFade(const BgLoadState& state);
// The map shader's constants: render mode 6 (`plain`) or 4, the stencil state (1, 1), then the
// 96-byte block (command 0x33) of the shading factors, the map's size in cells and its cell
// attribute table (none when `plain`).
void SetMapShaderConstants(Ov::Graphics::CommandContext& context, bool plain);
// The tile `k` of an atlas `atlasWidth` texels wide as its 64 x 32 rectangle (x, y).
void CellImageTileRect(u32 k, u32 atlasWidth, u32* x, u32* y);
// The cell index of (x, y) in a map `width` x `depth` (each held to the map).
u32 CellImageIndex(int x, int y, u32 width, u32 depth);
// The image of map cell (x, y) from the map's tile atlas at (px, py) in the HUD's quarter units:
// four rows of two tiles, each scale x 64 / 4 wide and scale x 32 / 4 high, at `alpha`.
void DrawCellImage(Ov::Graphics::CommandContext& context, int x, int y, u8 alpha, f32 px, f32 py, f32 scale);
// The 64 dynamic texture holders of each map background bank emptied.
void ResetMapTextures();
// A holder embedded in another record emptied as the banks' are (resource id -1, no data, no
// requests, no shared texture).
void ResetTextureHolder(MenuDynamicTexture& holder);
// Only the holder's requests for `texture` stay.
void KeepTextureRequests(MenuDynamicTexture& holder, const void* texture);

} // namespace Kivo::Application
