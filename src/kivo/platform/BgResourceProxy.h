#pragma once
// One loaded map background: the map block of a decoded map file, the textures made from it,
// the 32 x 32 cell tables that battle and event code query, the per-cell panels drawn over the
// ground and the map's meshes. Two exist, one per layer slot of the map background manager.
#include <bitset>
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/platform/BgAnimations.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics
namespace Ov::Collision {
class KiCollisionBody;
}

namespace Kivo::Platform {

class BgResourceProxy {
public:
    static constexpr int GridSize = 32;
    static constexpr int CellCount = GridSize * GridSize;
    static constexpr f32 HeightUnit = 0.40824896f;
    static constexpr u32 PanelRecordSize = 228;
    static constexpr u32 PanelVertexSize = 36;
    static constexpr u32 PanelVerticesSize = 6 * PanelVertexSize;
    static constexpr u32 OutlineVertexSize = 16;
    static constexpr u32 OutlineBlockSize = 24 * OutlineVertexSize;
    static constexpr u32 MeshVertexSize = 36;
    static constexpr u32 GreyColour = 0xFF808080u;

    // A mesh of the map: its vertex block (36-byte vertices), draw items and index groups, all
    // pointing into the map block.
    struct DrawItem {
        i32 stageMode = 0;
        i32 texture = -1; // in set A
        i32 group = 0;
    };
    struct Group {
        u32 vertexCount = 0;
        u32 firstByte = 0; // from the vertex data
    };
    // A sub-mesh: its own vertex block (u, v, x, y, z floats), draw items whose texture index
    // selects one of the sub-mesh's textures, and index groups.
    struct SubMesh {
        u8* vertices = nullptr;
        u32 stride = 20;
        std::vector<DrawItem> items;
        std::vector<Group> groups;
        std::vector<u64> textureData; // by texture index: offset in the map block (0: none)
        std::vector<std::shared_ptr<Ov::Graphics::Texture>> textures;
    };
    struct Mesh {
        u8* vertices = nullptr;
        u32 vertexCount = 0;
        u32 stride = MeshVertexSize;
        std::vector<DrawItem> items;
        std::vector<Group> groups;
        std::vector<SubMesh> subMeshes;
    };

    BgResourceProxy();
    BgResourceProxy(const BgResourceProxy&) = delete;
    BgResourceProxy& operator=(const BgResourceProxy&) = delete;
    virtual ~BgResourceProxy();

    // Builds the map from `mapBlock` (block 0 of a decoded map file, `size` bytes up to the
    // file's end; mesh vertex colours are written in place). Every offset and count is checked
    // against `size` first: a bad block is refused with -1 and a log line naming `fileName`,
    // and the proxy is left unloaded. 0 when built.
    int Build(u8* mapBlock, u64 size, bool eventScene, bool createResources, const char* fileName = nullptr);
    void Unload();
    // Back to the empty layer: parts and colour animations gone, palette slots and collision
    // bodies released, the tables cleared.
    void Reset();

    // The map's bodies in the collision service's world: a static triangle mesh per entry of the
    // map's collision block (group 1), or else a box per cell (group 8, its cell as user values);
    // the ground mesh of the cell tops (group 32 with a collision block, else 1); the plane at
    // height 0 (group 16). Nothing without the service.
    void CreateCollision();
    bool HasCollisionMesh() const { return collisionBlock != nullptr; }
    // Moves the plane body to height `y` (before picking rays against the map).
    void SetGroundPlaneHeight(f32 y);

    void SetCellKind(int cell, int x, int z, int kind);
    // The cell at (x, z) to its file kind's alternate (switch) or back to its file kind
    // (restore): its faces' texture coordinates move by the kind tile tables, its kind and
    // attribute follow and its bit of `switchedCells` is set or cleared. False (nothing done) for
    // a cell outside the map, one already switched (switch) or not switched (restore), or a file
    // kind without an alternate.
    bool SwitchCellKind(int x, int z);
    bool RestoreCellKind(int x, int z);
    // Whether the cell at (x, z) has a file kind with an alternate (false outside the map).
    bool HasAlternateKind(int x, int z) const;
    // Takes the four corner colours of every panel from their sources again.
    void RefreshPanelColours();

    // Queries; x and z beyond the map read its last column and row, negative ones answer -1.
    f32 GetCellHeight(int x, int z) const;
    i32 GetCellHeightUnits(int x, int z) const;
    i32 GetCellTable3(int x, int z) const;
    i32 GetCellTable4(int x, int z) const;
    i32 GetCellAttribute(int x, int z) const;
    // The items the map lays on a cell: how many (0: none) and the item id; 0 off the map.
    i32 GetCellItemCount(int x, int z) const;
    i32 GetCellItemId(int x, int z) const;
    // False (and `out` untouched) for a cell outside the map.
    bool GetCornerColours(int x, int z, u32 out[4]) const;
    u32 GetCellColour(int x, int z) const;
    // The atlas tile (set A, 64 x 32 texels a tile) of the top face of the cell's kind (the kind
    // itself without kind tile tables); -1 off the map or for a cell without a kind.
    i32 CellTopTile(int x, int z) const;
    bool IsCellBlocked(int x, int z) const;

    // The panel pass's per-frame geometry of panel k (in `panelOrder`).
    void BuildPanelVertices(u32 k, u8* out) const;
    void BuildPanelOutline(u32 k, u32 colourA, u32 colourB, u8* out) const;

    i16 attributeTable[GridSize][GridSize] = {};
    i16 heightTable[GridSize][GridSize] = {};
    i16 cellTable3[GridSize][GridSize] = {};
    i16 cellTable4[GridSize][GridSize] = {};
    i16 cellItemCount[GridSize][GridSize] = {};
    i16 cellItemId[GridSize][GridSize] = {};
    u16 width = 0;
    u16 height = 0;
    u16 depth = 0;
    f32 extent[3] = {};
    f32 extentScale[3] = {1.0f, 1.0f, 1.0f};

    std::bitset<CellCount> switchedCells;
    u16 cellKinds[CellCount] = {};
    std::vector<u16> panelOrder;
    u32 panelWidth = 0;
    u32 panelDepth = 0;
    u8 cellEdges[CellCount] = {};
    f32 gridLineWidth = 1.0f;
    u32 gridColourA = 0;
    u32 gridColourB = 0xFF000000u;
    u32 axisValues[3] = {};
    bool loaded = false;
    u8* mapBlock = nullptr;
    u64 mapSize = 0;
    i16 paletteSlotCount = 0;
    i16 paletteSlots[1] = {-1};

    std::vector<std::shared_ptr<Ov::Graphics::Texture>> textureSetA;
    // The parts' masks (set B), second textures (set C) and second sheets (set D, and D' that
    // the sheet processing draws into), each by the part's texture index.
    std::vector<std::shared_ptr<Ov::Graphics::Texture>> textureSetB, textureSetC, textureSetD, textureSetD2;
    struct IdTexture {
        i32 id = 0;
        std::shared_ptr<Ov::Graphics::Texture> texture;
    };
    std::vector<IdTexture> textureSetE;
    // The texture of layer texture slot 5 + i: the map's set-E entry with id i, else none.
    std::shared_ptr<Ov::Graphics::Texture> LayerTexture(int i) const;
    // G's common texture id for layer texture slot 5 + i.
    u8 CommonTextureId(int i) const { return commonTextureIds[i & 7]; }

    // The environment transition's blend of two environment records: colour r's stop k at 3r + k.
    u32 environment[12] = {};

    std::vector<Mesh> meshes;
    // The animated parts (all of the map's, or none when a part's sheet index is out of bounds)
    // and the colour animations (colour animation i recolours mesh i).
    std::vector<std::unique_ptr<BgTexAnime>> parts;
    std::vector<std::unique_ptr<BgColorMimeAnime>> colourAnims;
    // Every part with record id `id`: from its first frame forwards, or from its last backwards.
    void SetEventMapObjectTrigger(int id);
    void ReverseEventMapObjectTrigger(int id);
    int GetPartsState(int id) const { return Kivo::Platform::GetPartsState(parts, id); }
    // One frame of every part's step function, and of the colour animations.
    void StepParts();
    void UpdateColourAnims();
    // Restarts every colour animation towards the weight of `level` (level - 1 from 1 up, else 0).
    void ResetColourAnims(f32 level);
    // Triangle lists (x, y, z floats) of the collision block's entries, in the map block.
    struct CollisionMesh {
        const u8* vertices = nullptr;
        u32 vertexCount = 0;
    };
    std::vector<CollisionMesh> collisionMeshes;
    std::vector<std::shared_ptr<Ov::Collision::KiCollisionBody>> collisionBodies;
    std::shared_ptr<Ov::Collision::KiCollisionBody> groundBody;
    std::shared_ptr<Ov::Collision::KiCollisionBody> planeBody;
    // Panel records by cell (228 bytes each), filled at load from the kind templates.
    std::vector<u8> panelTable;
    std::vector<u32> textureWidths; // of set A, from the BTX headers (0 when unknown)
    std::vector<u32> textureHeights;
    // The parts' tiles drawn into their part textures, for every part whose frame changed (as the
    // first step of the mesh pass): the tiles rebuilt, then each part's sheet drawn at its target
    // rectangles (program 7), then `screen` made the target again. The parts drawn.
    u32 DrawParts(Ov::Graphics::CommandContext& context, Ov::Graphics::Texture* screen);
    std::vector<u8> panelVertices;
    std::vector<u8> panelOutlines;
    struct Position {
        f32 v[4];
    };
    std::vector<Position> panelPositions; // by panel (order of `panelOrder`)
    bool keepPanelVertices = false;
    u8 meshStageFlag = 255;
    u32 setATextureWidth = 0; // of the first set-A texture: the panels' texture-coordinate unit
    u32 setATextureHeight = 0;

private:
    const u8* CellRecordAt(u32 cell) const;
    const u8* KindEntry(int kind) const;
    u32 SourceColour(i32 mesh, i32 vertex) const;
    void BuildPanels();
    void MoveCellKind(int x, int z, int to);
    void WriteVertexHeights();

    void RemoveCollision();

    const u8* collisionBlock = nullptr;
    const u8* kindTiles = nullptr; // the four i16 [32][32] kind tile tables (12288 bytes)
    const u8* header = nullptr;
    const u8* geometry = nullptr;
    u16 highestCell = 0;
    u16 kindCount = 0;
    u8 commonTextureIds[8] = {};
};

// Slot 0 of the map background's layers: the battle map that battle code reads cell attributes,
// heights and the map size from. Null before the manager exists.
extern BgResourceProxy* CurrentMap;

} // namespace Kivo::Platform
