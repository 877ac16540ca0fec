#pragma once
// Writes the map background's files: the block container shared by the common pack and the
// map files, and a map file's map block (header, cell records and kinds, panel templates, the
// geometry header with its mesh textures, and meshes with draw items and index groups).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// {u32 0, u32 n, n u32 offsets, u32 0, n u32 tags}, then the blocks on 16-byte boundaries.
Bytes bgBlockContainer(const std::vector<std::pair<u32, Bytes>>& blocks);

// A table block {u32 0, u32 rows, i32 first row at 16, i32 stride} and its rows.
Bytes bgTableBlock(u32 stride, const std::vector<Bytes>& rows);

// A map's light set, a 192-byte row of common block 204: the shading set (three words, the two
// texture-coordinate sets with their flow words, two more words, nine RGB colours) and three
// further values. Defaults are the graphics manager's own.
struct BgLightSetSpec {
    f32 words[3] = {0.0f, 0.0f, 0.0f};
    f32 uv0[4] = {0.4f, 0.4f, 0.0f, 0.0f};
    f32 flow[3] = {5.0f, 0.3f, 0.0f};
    f32 uv1[4] = {0.4f, 0.4f, 0.0f, 0.0f};
    f32 gh[2] = {5.0f, 0.3f};
    f32 colours[9][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
                         {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    f32 extra[3] = {0.0f, 0.0f, 0.0f};
    // The map's label text (empty: none), kept after the rows with its offset at bytes 0-7.
    std::string label;
    // After the 192 bytes of the row: the direction the sun's light travels and the map's lamp
    // (bit 0 and bit 1 of the word at 192 say which are given).
    bool hasSun = false;
    f32 sunDirection[3] = {0.0f, -1.0f, 0.0f};
    bool hasLamp = false;
    f32 lampPosition[3] = {0.0f, 0.0f, 0.0f};
    f32 lampColour[3] = {1.0f, 1.0f, 1.0f};
    f32 lampRange = 1.0f;
    f32 lampIntensity = 1.0f;
};
// The rows' stride: the 192 bytes of a light set and the battle's lights after them.
inline constexpr u32 BgLightSetRowStride = 256;
Bytes bgLightSetRow(const BgLightSetSpec& spec);
// Block 204: the rows, then each row's label text (NUL-terminated) at the offset its row names.
Bytes bgLightSetBlock(const std::vector<BgLightSetSpec>& specs);

struct MapVertexSpec {
    f32 position[3] = {};
    f32 normal[3] = {0.0f, 1.0f, 0.0f};
    u32 colour = 0xFF808080u;
    f32 uv[2] = {};
};

struct MapMeshSpec {
    struct Item {
        i32 stageMode = 0;
        i32 texture = 0;     // in the mesh textures, -1 none
        u32 vertexCount = 0; // each item draws the next run of vertices as its own group
    };
    std::vector<MapVertexSpec> vertices;
    std::vector<Item> items;
    // A colour animation's stops: the same number for every vertex (at least two), or none.
    std::vector<std::vector<u32>> colourStops;
    // Sub-meshes: vertices {u, v, x, y, z}, draw items (their texture an index into the
    // sub-mesh's own BTX images) each drawing the next run of vertices.
    struct SubMesh {
        std::vector<std::array<f32, 5>> vertices;
        std::vector<Item> items;
        std::vector<Bytes> textures;
    };
    std::vector<SubMesh> subMeshes;
};

// An animated part: its tiles (target tile, sheet tile) step through the frames of its sheet.
struct MapPartSpec {
    u16 id = 1;
    u16 texture = 0; // in the mesh textures
    u16 sheet = 0;   // in the sheets
    u16 delay = 0;
    u16 repeats = 0; // 0: endless
    u16 framesPerStep = 1;
    u16 lastFrame = 0; // the first tile's sheet tile is the first frame
    std::vector<std::pair<u16, u16>> tiles;
};

struct MapCellSpec {
    i16 height = 0;
    i16 kind = 0; // negative: no kind (a blocked cell without a panel)
    i16 table3 = 0;
    i16 table4 = 0;
    // The items the map lays on the cell: how many (0: none) and their item id.
    i16 itemCount = 0;
    i16 itemId = 0;
    // The cell's geometry references (mesh, three vertices, the cell a face belongs to): its top
    // faces, side faces and other faces.
    struct FaceRef {
        u16 mesh = 0;
        u16 vertices[3] = {};
        u16 x = 0, z = 0;
    };
    std::vector<FaceRef> faces[3];
    // The (mesh, vertex) of the cell's own colour and of its four corners; -1: grey.
    i32 colourMesh = -1, colourVertex = -1;
    i32 cornerMesh[4] = {-1, -1, -1, -1};
    i32 cornerVertex[4] = {-1, -1, -1, -1};
};

struct MapKindSpec {
    i16 attribute = 0;
    i16 alternate = -1;
    bool panel = true;
    // The panel's texture coordinates at its corners (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1).
    f32 uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
};

struct MapFileSpec {
    u16 width = 1;
    u16 depth = 1;
    u16 height = 0;                 // in height units
    std::vector<MapCellSpec> cells; // width x depth, row by row
    std::vector<MapKindSpec> kinds;
    std::vector<Bytes> textures; // BTX images of the mesh textures (set A)
    std::vector<MapMeshSpec> meshes;
    // The parts' tile sheets (BTX images) and their colours (RGBA8, one per sheet).
    std::vector<Bytes> sheets;
    std::vector<u32> sheetColours;
    // By mesh texture index: the parts' masks (set B) and, when given, their second textures
    // and second sheets (sets C and D; BTX images).
    std::vector<Bytes> masks;
    std::vector<Bytes> secondTextures;
    std::vector<Bytes> secondSheets;
    std::vector<MapPartSpec> parts;
    // The collision block's triangle lists (x, y, z per vertex, three vertices a triangle); none:
    // no collision block.
    std::vector<std::vector<f32>> collision;
    u8 commonTextureIds[8] = {};
    // The kind tile tables, four i16 [32][32] tables at bytes 0, 2048, 4096 and 10240 (6144
    // values in all); empty: none.
    std::vector<i16> kindTiles;
    // Blocks after the map block: the animation index table (the script's index to a part id;
    // none: no block) and the ground decal's picture (a BTX image; none: no block).
    std::vector<u8> animationIndex;
    Bytes decalPicture;
    // The event marker's picture (a BTX image; none: no block).
    Bytes markerPicture;
    // The colour offsets by ambience level: the three map colours' and the sky colour's, each
    // four signed values for the channels at bits 24-31, 8-15, 16-23 and 0-7; none: no block.
    struct LevelColourOffsets {
        std::array<i8, 4> map{};
        std::array<i8, 4> sky{};
    };
    std::vector<LevelColourOffsets> colourOffsets;
    // Texture packs a story scene binds into the layer's dynamic textures: {tag below 64, a BTX
    // image or a pack of them}, after the other blocks.
    std::vector<std::pair<u32, Bytes>> texturePacks;
    // An event map's object table (block 100; the sample's has no entries); false: no block.
    bool eventObjects = false;
    // The map's own light entries, the area light (the sun over the map) and the ambient light:
    // four colour bytes (RGBA) and an intensity each; false: no block, the map row's set stands.
    struct LightEntry {
        std::array<u8, 4> colour{255, 255, 255, 255};
        f32 intensity = 1.0f;
    };
    bool hasLights = false;
    LightEntry areaLight, ambientLight;
};

// Adds a mesh of the cell tops and of the walls down to each lower neighbour (or to height 0 at
// the map's edge), tops with texture `topTexture` and walls with `wallTexture`, and points every
// cell's colour and corners at its top's vertices. Answers the mesh's index.
int addTerrainMesh(MapFileSpec& spec, i32 topTexture, i32 wallTexture);

// The tags of the blocks after the map block (from 64 up: no texture pack).
inline constexpr u32 MapAnimationIndexBlockTag = 80;
inline constexpr u32 MapDecalPictureBlockTag = 81;
inline constexpr u32 MapColourOffsetsBlockTag = 82;
inline constexpr u32 MapMarkerPictureBlockTag = 83;
// Two 8-byte light entries {colour bytes R, G, B, A, f32 intensity}: the area light, the ambient.
inline constexpr u32 MapLightEntriesBlockTag = 84;
inline constexpr u32 MapEventObjectBlockTag = 100;

// The map block (block 0 of a map file) and the whole decoded map file.
Bytes mapBlock(const MapFileSpec& spec);
Bytes mapFile(const MapFileSpec& spec);

} // namespace kivo::tools
