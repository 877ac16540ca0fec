#pragma once
// A loaded map background made the running one: its layer, the event extras of a story scene
// (the ground decal), the renderer's height copy, the map's object rows from the common event
// data, the animation index table the scene commands play by and the per-cell colour table.
#include <array>
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/MenuResourceManager.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Application {

// Blocks of a map file after its map block: the animation index table {u32 count, count bytes}
// and the ground decal's picture (a BTX image). Tags from 64 up are never texture packs.
inline constexpr u32 MapAnimationIndexTag = 80;
inline constexpr u32 MapDecalPictureTag = 81;
// The map's colour offsets by ambience level: {u32 count, count rows of 8 signed bytes: the
// offset of the three map colours, then that of the sky colour, each in the channel order of
// `ColourOffset`}.
inline constexpr u32 MapColourOffsetsTag = 82;
inline constexpr u32 MapColourOffsetsRowSize = 8;
inline constexpr u32 MapColourOffsetsMaxRows = 16;

inline constexpr u32 MapDecalVertexCount = 43;
inline constexpr u32 MapDecalVertexSize = 20;
inline constexpr u32 MapHeightCopySize = 2048;
inline constexpr u32 MapWorkBufferSize = 4096;
inline constexpr int MapCellGrid = 32;

// What the map file and the common background pack give the activation, each offset checked
// against its block; a block that does not fit is named in `refused` and left out.
struct MapSetView {
    u32 blockCount = 0;
    const u8* animationIndex = nullptr;
    u32 animationCount = 0;
    const u8* decalPicture = nullptr;
    u64 decalPictureSize = 0;
    const u8* colourOffsets = nullptr; // the first row
    u32 colourOffsetCount = 0;
    u32 texturePackBlocks = 0; // blocks after the first two with a tag below 64
    // Those blocks: the tag (the layer's dynamic texture it fills), the bytes from the block on.
    struct TexturePackBlock {
        u32 tag = 0;
        const u8* data = nullptr;
        u64 size = 0;
    };
    std::vector<TexturePackBlock> texturePacks;
    const char* refused = nullptr;
};
// False when the data has no blocks; a damaged optional block (or block table) is refused alone.
bool ReadMapSet(const u8* data, u64 size, MapSetView& out);

struct CommonBgTables {
    // Tags 200, 201, 202 and 204: each block's table (behind the offset at 8) or null.
    const u8* tables[4] = {};
    u64 sizes[4] = {};
    u32 lightSetCount = 0;
    const char* refused = nullptr;
};
void ReadCommonBgTables(const u8* pack, u64 size, CommonBgTables& out);

// The decal's place and state from the map's label: two maps keep theirs, any other takes the
// default with the map effect.
struct MapDecalPlace {
    f32 x = 8.0f, z = 6.0f;
    u8 state = 2;
};
MapDecalPlace DecalPlaceOfLabel(const char* label);
// One of the decal's strips: 43 vertices {u16 u, u16 v, u32 colour, f32 x, y, z} over a 4 x 4
// grid of 2.25-unit squares from (x, z) at height y.
void FillDecalStrip(u8* out, f32 x, f32 z, f32 y);
// The height table in the renderer's layout: column-major, four rows a group.
void CopyHeightsForRenderer(const i16 heights[MapCellGrid][MapCellGrid], u8* out);

struct MapActivation {
    u8 active = 0;
    u8 ready = 0;
    int layer = -1;
    // The background colour state.
    u8 colourByte = 255;
    u32 counter = 0;
    u32 colour = 0x80808080u;
    // The ground decal.
    u8 decalState = 0;
    f32 decalX = 0.0f, decalZ = 0.0f;
    f32 decalPair[2] = {};
    std::shared_ptr<Ov::Graphics::Texture> decalTexture;
    std::vector<u8> decalStrips[2];
    // The map effect a decal of state 2 starts; 0: none.
    u32 effectHandle = 0;
    std::vector<u8> heightCopy;
    std::vector<u8> workBuffer;
    std::vector<u8> animationIndex;
    // The set's texture packs of a story scene: the dynamic texture number (the block's tag) and
    // the slot its textures were built into.
    std::vector<std::pair<u32, Kivo::Framework::MenuResourceManager::Slot>> texturePacks;
    CommonBgTables common;
    // The scene globals and the map's object rows of common event block 2, by their slot byte.
    i32 fog = -30;
    u32 objectCount = 0;
    std::array<i16, 256> objectRows{};
};
extern MapActivation g_mapActivation;

// Activates the map the last load decoded: the layer index, or -1 when the map has no blocks or
// no layer could be registered.
int ActivateMapBackground(bool eventScene);

// The game constant of map m's effect, started by a story scene's decal of state 2: row 300 + m.
// A row the table lacks or a negative value starts none.
constexpr i64 MapDecalEffectConstant = 300;

// The map's animation groups by the script's index (the index table's id): every part of that
// id restarts forwards or backwards; the state is 3 for a group without parts or an index
// outside the table.
void PlayMapAnimationForward(int index);
void PlayMapAnimationBackward(int index);
int GetMapAnimationState(int index);

// The per-cell colour table (row y, column x) of the current map.
extern u32 g_cellColourTable[MapCellGrid][MapCellGrid];
void BuildCellColourTable();
// The colour of the cell under a world position; white without a map.
u32 CellColourAt(f32 x, f32 z);

} // namespace Kivo::Application
