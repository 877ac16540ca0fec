#include "kivo/platform/BgResourceProxy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/platform/ClutSlot.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/collision/KiCollision.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Platform {

BgResourceProxy* CurrentMap = nullptr;

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLEF32;

i16 LoadI16(const u8* p) {
    return static_cast<i16>(loadLE16(p));
}
i32 LoadI32(const u8* p) {
    return static_cast<i32>(loadLE32(p));
}
void PutF32(u8* p, f32 v) {
    std::memcpy(p, &v, 4);
}
void PutU32(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
}

constexpr u32 HeaderSize = 80;
constexpr u32 GeometrySize = 104;
constexpr u32 CellRecordSize = 78;
constexpr u32 KindEntrySize = 32;
constexpr u32 MeshRecordSize = 20;
constexpr u32 MeshBodySize = 24;
constexpr u32 DrawItemSize = 44;
constexpr u32 GroupSize = 48;
constexpr u32 VertexBlockSize = 16;

// The map data's texture descriptors: 0 a plain texture, 0x1000001 one that draws can write.
Ov::Graphics::BtxDescription DescriptionOf(u32 descriptor) {
    Ov::Graphics::BtxDescription d;
    d.renderTarget = static_cast<u8>(descriptor & 0xFF);
    d.writable = static_cast<u8>((descriptor >> 24) & 0xFF);
    return d;
}

// Bounds of the map block: every structure is checked against the decoded size before use.
class BlockCheck {
public:
    BlockCheck(const u8* base, u64 size) : base_(base), size_(size) {}
    // [offset, offset + length) inside the block.
    bool Has(u64 offset, u64 length) const { return offset <= size_ && length <= size_ - offset; }
    bool Has(i64 offset, u64 length) const { return offset >= 0 && Has(static_cast<u64>(offset), length); }
    // `base` + a signed relative offset, or -1 when it leaves the block.
    i64 At(u64 from, i32 relative) const {
        const i64 at = static_cast<i64>(from) + relative;
        return at < 0 || static_cast<u64>(at) > size_ ? -1 : at;
    }
    const u8* Ptr(u64 offset) const { return base_ + offset; }

private:
    const u8* base_;
    u64 size_;
};

// An indexed table {count at `countAt`, data offset, index table offset} of G or the mesh list.
bool CheckIndexed(const BlockCheck& b, u64 owner, u32 count, i32 dataRel, i32 indexRel, u64 elementSize,
                  std::vector<u64>* out) {
    if (count == 0) return true;
    const i64 data = b.At(owner, dataRel);
    const i64 index = b.At(owner, indexRel);
    if (data < 0 || index < 0 || !b.Has(index, u64{count} * 4)) return false;
    for (u32 i = 0; i < count; ++i) {
        const i64 element = b.At(static_cast<u64>(data), LoadI32(b.Ptr(static_cast<u64>(index) + 4 * i)));
        if (element < 0 || !b.Has(element, elementSize)) return false;
        if (out != nullptr) out->push_back(static_cast<u64>(element));
    }
    return true;
}

} // namespace

BgResourceProxy::BgResourceProxy() = default;

BgResourceProxy::~BgResourceProxy() {
    Reset();
}

void BgResourceProxy::Unload() {
    Reset();
}

void BgResourceProxy::Reset() {
    // Later parts may copy into textures that earlier ones made: the last goes first.
    while (!parts.empty())
        parts.pop_back();
    colourAnims.clear();
    for (i16& slot : paletteSlots) {
        if (slot < 0) break;
        ReleaseClutSlot(slot);
        slot = -1;
    }
    RemoveCollision();
    textureWidths.clear();
    textureHeights.clear();
    collisionMeshes.clear();
    collisionBlock = nullptr;
    kindTiles = nullptr;
    textureSetA.clear();
    textureSetB.clear();
    textureSetC.clear();
    textureSetD.clear();
    textureSetD2.clear();
    textureSetE.clear();
    meshes.clear();
    panelTable.clear();
    panelVertices.clear();
    panelOutlines.clear();
    panelPositions.clear();
    panelOrder.clear();
    loaded = false;
    mapBlock = nullptr;
    mapSize = 0;
    header = nullptr;
    geometry = nullptr;
    highestCell = 0;
    kindCount = 0;
    paletteSlotCount = 0;
    paletteSlots[0] = -1;
    for (u32& v : axisValues)
        v = 0;
    switchedCells.reset();
    setATextureWidth = setATextureHeight = 0;
}

const u8* BgResourceProxy::CellRecordAt(u32 cell) const {
    if (header == nullptr || cell > highestCell) return nullptr;
    const u8* index = header + LoadI32(header + 52);
    return header + LoadI32(header + 24) + LoadI32(index + 4 * cell);
}

const u8* BgResourceProxy::KindEntry(int kind) const {
    if (header == nullptr || kind < 0 || kind >= kindCount) return nullptr;
    // Signed, as the build checked it: an offset read unsigned points far past the file.
    return header + LoadI32(header + 40) + static_cast<i64>(kind) * KindEntrySize;
}

u32 BgResourceProxy::SourceColour(i32 mesh, i32 vertex) const {
    if (mesh < 0 || static_cast<u32>(mesh) >= meshes.size()) return GreyColour;
    const Mesh& m = meshes[static_cast<u32>(mesh)];
    if (vertex < 0 || static_cast<u32>(vertex) >= m.vertexCount) return GreyColour;
    // With colour animations a vertex's colour is its animated output.
    if (!colourAnims.empty()) {
        if (static_cast<u32>(mesh) < colourAnims.size())
            return colourAnims[static_cast<u32>(mesh)]->Output(static_cast<u32>(vertex)) | 0xFF000000u;
    }
    return loadLE32(m.vertices + static_cast<u64>(vertex) * m.stride + 24) | 0xFF000000u;
}

void BgResourceProxy::SetEventMapObjectTrigger(int id) {
    for (auto& p : parts)
        if (p->Id() == id) p->Trigger(false);
}

void BgResourceProxy::ReverseEventMapObjectTrigger(int id) {
    for (auto& p : parts)
        if (p->Id() == id) p->Trigger(true);
}

void BgResourceProxy::StepParts() {
    for (auto& p : parts)
        p->Step();
}

void BgResourceProxy::UpdateColourAnims() {
    for (auto& a : colourAnims)
        a->Update();
}

void BgResourceProxy::ResetColourAnims(f32 level) {
    for (auto& a : colourAnims)
        a->Reset(level >= 1.0f ? level - 1.0f : 0.0f);
}

int BgResourceProxy::Build(u8* block, u64 size, bool eventScene, bool createResources, const char* fileName) {
    (void)eventScene;
    Unload();
    const char* name = fileName != nullptr ? fileName : "(map)";
    auto refuse = [&](const char* what) {
        nn::diag::LogVerbose(0, "bg: the map file \"%s\" is refused: %s", name, what);
        Unload();
        return -1;
    };
    if (block == nullptr || size < 14) return refuse("its map block is truncated");
    if (loadLE16(block + 12) != 0) return refuse("its map block is of another kind");
    const BlockCheck b(block, size);
    const u64 h = loadLE16(block + 10);
    if (!b.Has(h, HeaderSize)) return refuse("its header lies outside the file");
    const u8* H = block + h;
    const u16 w = loadLE16(H + 70);
    const u16 d = loadLE16(H + 72);
    const u16 highest = loadLE16(H + 64);
    const u16 kinds = loadLE16(H + 68);
    if (w == 0 || d == 0 || w > GridSize || d > GridSize) return refuse("its size is not 1 to 32 cells a side");
    if (highest >= CellCount || highest + 1u < static_cast<u32>(w) * d) return refuse("its cell count does not fit");
    // Cells and their geometry lists.
    const i64 cellArea = b.At(h, LoadI32(H + 24));
    const i64 cellIndex = b.At(h, LoadI32(H + 52));
    if (cellArea < 0 || cellIndex < 0 || !b.Has(cellIndex, (u64{highest} + 1) * 4))
        return refuse("its cell table lies outside the file");
    for (u32 i = 0; i <= highest; ++i) {
        const i64 rec = b.At(static_cast<u64>(cellArea), LoadI32(block + cellIndex + 4 * i));
        if (rec < 0 || !b.Has(rec, CellRecordSize)) return refuse("a cell record lies outside the file");
        for (int l = 0; l < 3; ++l) {
            const u64 list = static_cast<u64>(rec) + loadLE32(block + rec + 44 + 4 * l);
            if (!b.Has(list, u64{loadLE16(block + rec + 64 + 2 * l)} * 12))
                return refuse("a cell's geometry list lies outside the file");
        }
    }
    const i64 kindTable = b.At(h, LoadI32(H + 40));
    if (kinds != 0 && (kindTable < 0 || !b.Has(kindTable, u64{kinds} * KindEntrySize)))
        return refuse("its cell kinds lie outside the file");
    const i32 templatesRel = LoadI32(H + 56);
    const i64 templates = b.At(h, templatesRel);
    if (templatesRel != 0 && kinds != 0 && (templates < 0 || !b.Has(templates, u64{kinds} * PanelRecordSize)))
        return refuse("its panel templates lie outside the file");
    i64 kindTileTables = -1;
    if (LoadI32(H + 28) != 0) {
        const i64 tiles = b.At(h, LoadI32(H + 28));
        if (tiles < 0 || !b.Has(tiles, 8) || !b.Has(b.At(static_cast<u64>(tiles), LoadI32(block + tiles + 4)), 12288))
            return refuse("its kind tile tables lie outside the file");
        kindTileTables = b.At(static_cast<u64>(tiles), LoadI32(block + tiles + 4));
    }
    // Geometry header and its texture sets.
    std::vector<u64> setA, setB, setC, setD, setE;
    const i32 geometryRel = LoadI32(H + 32);
    i64 g = -1;
    if (geometryRel != 0) {
        g = b.At(h, geometryRel);
        if (g < 0 || !b.Has(g, GeometrySize)) return refuse("its geometry header lies outside the file");
        const u8* G = block + g;
        if (!CheckIndexed(b, static_cast<u64>(g), loadLE16(G + 4), LoadI32(G + 16), LoadI32(G + 28), 1, &setA))
            return refuse("its mesh textures lie outside the file");
        if (!CheckIndexed(b, static_cast<u64>(g), loadLE16(G + 44), LoadI32(G + 48), LoadI32(G + 52), 1, &setB))
            return refuse("its mask textures lie outside the file");
        if ((G[40] & 0x10) != 0 &&
            (!CheckIndexed(b, static_cast<u64>(g), loadLE16(G + 64), LoadI32(G + 72), LoadI32(G + 76), 1, &setC) ||
             !CheckIndexed(b, static_cast<u64>(g), loadLE16(G + 66), LoadI32(G + 80), LoadI32(G + 84), 1, &setD)))
            return refuse("its second textures lie outside the file");
        if ((G[40] & 0x10) != 0 &&
            !CheckIndexed(b, static_cast<u64>(g), loadLE16(G + 68), LoadI32(G + 88), LoadI32(G + 92), 5, &setE))
            return refuse("its layer textures lie outside the file");
    }
    // Meshes.
    std::vector<Mesh> built;
    const i32 meshListRel = LoadI32(H + 36);
    if (meshListRel != 0) {
        const i64 list = b.At(h, meshListRel);
        if (list < 0 || !b.Has(list, 24)) return refuse("its mesh list lies outside the file");
        const u32 count = loadLE32(block + list + 4);
        if (count > 4096) return refuse("its mesh count is implausible");
        std::vector<u64> records;
        if (!CheckIndexed(b, static_cast<u64>(list), count, LoadI32(block + list + 8), LoadI32(block + list + 12),
                          MeshRecordSize, &records))
            return refuse("a mesh lies outside the file");
        for (u64 rec : records) {
            const i64 body = b.At(rec, LoadI32(block + rec + 8));
            if (body < 0 || !b.Has(body, MeshBodySize)) return refuse("a mesh body lies outside the file");
            const u8* B = block + body;
            const u16 itemCount = loadLE16(B + 4);
            const u16 groupCount = loadLE16(B + 6);
            const i64 items = b.At(static_cast<u64>(body), LoadI32(B + 16));
            const i64 groups = b.At(static_cast<u64>(body), LoadI32(B + 20));
            const i64 vb = b.At(static_cast<u64>(body), LoadI32(B + 8));
            if (items < 0 || groups < 0 || vb < 0 || !b.Has(items, u64{itemCount} * DrawItemSize) ||
                !b.Has(groups, u64{groupCount} * GroupSize) || !b.Has(vb, VertexBlockSize))
                return refuse("a mesh's draw items or vertices lie outside the file");
            Mesh m;
            m.vertexCount = loadLE32(block + vb + 4);
            m.stride = loadLE32(block + vb + 8);
            const u64 data = static_cast<u64>(vb) + loadLE32(block + vb + 12);
            if (m.stride < MeshVertexSize || m.vertexCount > (1u << 20) || !b.Has(data, u64{m.vertexCount} * m.stride))
                return refuse("a mesh's vertex block lies outside the file");
            m.vertices = block + data;
            for (u32 k = 0; k < groupCount; ++k) {
                const u8* q = block + groups + u64{k} * GroupSize;
                Group gr{loadLE32(q), loadLE32(q + 4)};
                if (gr.firstByte % m.stride != 0 || gr.firstByte / m.stride > m.vertexCount ||
                    gr.vertexCount > m.vertexCount - gr.firstByte / m.stride)
                    return refuse("a mesh's index group runs past its vertices");
                m.groups.push_back(gr);
            }
            for (u32 k = 0; k < itemCount; ++k) {
                const u8* q = block + items + u64{k} * DrawItemSize;
                DrawItem it{LoadI32(q), LoadI32(q + 4), LoadI32(q + 8)};
                if (it.group < 0 || it.group >= groupCount || it.texture < -1 ||
                    (it.texture >= 0 && static_cast<u64>(it.texture) >= setA.size()))
                    return refuse("a mesh's draw item names no group or texture");
                m.items.push_back(it);
            }
            // Sub-meshes: records by the index table at 16 of the mesh record, from its data at 12.
            const i32 subCount = LoadI32(block + rec + 4);
            if (subCount < 0 || subCount > 1024) return refuse("a mesh's sub-mesh count is implausible");
            std::vector<u64> subRecords;
            if (!CheckIndexed(b, rec, static_cast<u32>(subCount), LoadI32(block + rec + 12), LoadI32(block + rec + 16),
                              36, &subRecords))
                return refuse("a sub-mesh lies outside the file");
            for (u64 sr : subRecords) {
                const u8* S = block + sr;
                const u16 subItems = loadLE16(S + 4);
                const u16 subGroups = loadLE16(S + 8);
                const i64 itemsAt = b.At(sr, LoadI32(S + 12));
                const i64 groupsAt = b.At(sr, LoadI32(S + 28));
                const i64 vbAt = b.At(sr, LoadI32(S + 24));
                if (itemsAt < 0 || groupsAt < 0 || vbAt < 0 || !b.Has(itemsAt, u64{subItems} * DrawItemSize) ||
                    !b.Has(groupsAt, u64{subGroups} * GroupSize) || !b.Has(vbAt, VertexBlockSize))
                    return refuse("a sub-mesh's draw items or vertices lie outside the file");
                SubMesh sub;
                sub.stride = loadLE32(block + vbAt + 8);
                const u64 subData = static_cast<u64>(vbAt) + loadLE32(block + vbAt + 12);
                if (sub.stride < 20 || subData > size) return refuse("a sub-mesh's vertex block lies outside the file");
                sub.vertices = block + subData;
                for (u32 k = 0; k < subGroups; ++k) {
                    const u8* q = block + groupsAt + u64{k} * GroupSize;
                    Group gr{loadLE32(q), loadLE32(q + 4)};
                    if (!b.Has(subData + gr.firstByte, u64{gr.vertexCount} * sub.stride))
                        return refuse("a sub-mesh's index group runs past the file");
                    sub.groups.push_back(gr);
                }
                const i64 area = b.At(sr, LoadI32(S + 16));
                const i64 table = b.At(sr, LoadI32(S + 32));
                for (u32 k = 0; k < subItems; ++k) {
                    const u8* q = block + itemsAt + u64{k} * DrawItemSize;
                    DrawItem it{LoadI32(q), LoadI32(q + 4), LoadI32(q + 8)};
                    if (it.group < 0 || it.group >= subGroups || it.texture < -1 || it.texture > 255)
                        return refuse("a sub-mesh's draw item names no group or texture");
                    if (it.texture >= 0) {
                        const u32 t = static_cast<u32>(it.texture);
                        if (area < 0 || table < 0 || !b.Has(static_cast<u64>(table) + 4u * t, 4))
                            return refuse("a sub-mesh's texture lies outside the file");
                        const i64 data = b.At(static_cast<u64>(area), LoadI32(block + table + 4u * t));
                        if (data < 0 || static_cast<u64>(data) >= size)
                            return refuse("a sub-mesh's texture lies outside the file");
                        if (sub.textureData.size() <= t) sub.textureData.resize(t + 1, 0);
                        sub.textureData[t] = static_cast<u64>(data);
                    }
                    sub.items.push_back(it);
                }
                m.subMeshes.push_back(std::move(sub));
            }
            built.push_back(std::move(m));
        }
    }

    // Parts: records of 18 bytes with a tile list of 8-byte entries (at least the first).
    struct PartView {
        const u8* record;
        const u8* sheet;
        u64 sheetSize;
    };
    std::vector<PartView> partViews;
    const u16 partCount = loadLE16(H + 66);
    bool partsUsable = partCount != 0 && g >= 0;
    if (partCount != 0) {
        const i64 area = b.At(h, LoadI32(H + 44));
        const i64 index = b.At(h, LoadI32(H + 48));
        if (area < 0 || index < 0 || !b.Has(index, u64{partCount} * 4))
            return refuse("its part table lies outside the file");
        const u16 sheetBound = g >= 0 ? loadLE16(block + g + 6) : 0;
        const u16 textureBound = g >= 0 ? loadLE16(block + g + 4) : 0;
        const i64 sheetArea = g >= 0 ? b.At(static_cast<u64>(g), LoadI32(block + g + 20)) : -1;
        const i64 sheetIndex = g >= 0 ? b.At(static_cast<u64>(g), LoadI32(block + g + 32)) : -1;
        const bool sheets =
            sheetBound != 0 && sheetArea >= 0 && sheetIndex >= 0 && b.Has(sheetIndex, u64{sheetBound} * 4);
        for (u32 i = 0; i < partCount; ++i) {
            const i64 rec = b.At(static_cast<u64>(area), LoadI32(block + index + 4 * i));
            if (rec < 0 || !b.Has(rec, 18)) return refuse("a part record lies outside the file");
            const u16 tiles = loadLE16(block + rec + 14);
            if (tiles == 0 || !b.Has(static_cast<u64>(rec) + loadLE16(block + rec + 16), u64{tiles} * 8))
                return refuse("a part's tile list lies outside the file");
            const u16 sheet = loadLE16(block + rec + 6);
            // A sheet index past either bound disables every part of the map.
            if (sheet > textureBound || sheet > sheetBound) partsUsable = false;
            PartView view{block + rec, nullptr, 0};
            if (sheets && sheet < sheetBound) {
                const i64 at = b.At(static_cast<u64>(sheetArea), LoadI32(block + sheetIndex + 4 * sheet));
                if (at >= 0 && static_cast<u64>(at) < size)
                    view = {block + rec, block + at, size - static_cast<u64>(at)};
            }
            partViews.push_back(view);
        }
    }
    // Colour animations: mesh i's colour stop table, stops and output colours inside the file.
    u32 colourAnimCount = 0;
    if (meshListRel != 0) {
        const i64 list = b.At(h, meshListRel);
        const i32 count = LoadI32(block + list + 20);
        if (count < 0 || static_cast<u64>(count) > built.size()) return refuse("its colour animations name no mesh");
        colourAnimCount = static_cast<u32>(count);
    }
    std::vector<u8*> stopTables;
    for (u32 i = 0; i < colourAnimCount; ++i) {
        // The body offset was checked with the mesh; its stop table is at 12 of the body.
        const u8* list = H + meshListRel;
        const u8* index = list + LoadI32(list + 12);
        const u8* rec = list + LoadI32(list + 8) + LoadI32(index + 4 * i);
        const u64 body = static_cast<u64>(rec + LoadI32(rec + 8) - block);
        const i64 table = b.At(body, LoadI32(block + body + 12));
        if (table < 0 || !b.Has(table, 24)) return refuse("a colour stop table lies outside the file");
        const u64 perVertex = u64{loadLE32(block + table + 8)} + 1;
        const u64 vertices = built[i].vertexCount;
        if (perVertex < 2 || perVertex > 64 ||
            !b.Has(static_cast<u64>(table) + loadLE32(block + table + 12), vertices * perVertex * 4) ||
            !b.Has(static_cast<u64>(table) + loadLE32(block + table + 20), vertices * 4))
            return refuse("a colour animation's stops lie outside the file");
        stopTables.push_back(block + table);
    }

    // The collision block: laid out like the mesh list, each entry's vertices x, y, z floats.
    std::vector<CollisionMesh> collision;
    const i32 collisionRel = LoadI32(H + 76);
    i64 collisionAt = -1;
    if (collisionRel != 0) {
        collisionAt = b.At(h, collisionRel);
        if (collisionAt < 0 || !b.Has(collisionAt, 16)) return refuse("its collision block lies outside the file");
        const u32 count = loadLE32(block + collisionAt + 4);
        if (count > 4096) return refuse("its collision mesh count is implausible");
        std::vector<u64> records;
        if (!CheckIndexed(b, static_cast<u64>(collisionAt), count, LoadI32(block + collisionAt + 8),
                          LoadI32(block + collisionAt + 12), 12, &records))
            return refuse("a collision mesh lies outside the file");
        for (u64 rec : records) {
            const i64 body = b.At(rec, LoadI32(block + rec + 8));
            if (body < 0 || !b.Has(body, 12)) return refuse("a collision mesh body lies outside the file");
            const i64 vb = b.At(static_cast<u64>(body), LoadI32(block + body + 8));
            if (vb < 0 || !b.Has(vb, VertexBlockSize)) return refuse("a collision vertex block lies outside the file");
            CollisionMesh m;
            m.vertexCount = loadLE32(block + vb + 4);
            const u64 data = static_cast<u64>(vb) + loadLE32(block + vb + 12);
            if (m.vertexCount > (1u << 20) || !b.Has(data, u64{m.vertexCount} * 12))
                return refuse("a collision mesh's vertices lie outside the file");
            m.vertices = block + data;
            collision.push_back(m);
        }
    }

    // 1.-2.
    mapBlock = block;
    mapSize = size;
    loaded = true;
    header = H;
    highestCell = highest;
    kindCount = kinds;
    kindTiles = kindTileTables >= 0 ? block + kindTileTables : nullptr;
    if (g >= 0) {
        geometry = block + g;
        const u8 flags = geometry[40];
        const u16 v10 = loadLE16(geometry + 10), v12 = loadLE16(geometry + 12), v14 = loadLE16(geometry + 14);
        axisValues[0] = (flags & 1) ? v10 : (flags & 2) ? v12 : v14;
        axisValues[1] = (flags & 2) ? v12 : (flags & 1) ? v10 : v14;
        axisValues[2] = (flags & 4) ? v14 : (flags & 2) ? v12 : v10;
        std::memcpy(commonTextureIds, geometry + 96, 8);
    }
    // 3.
    meshes = std::move(built);
    collisionMeshes = std::move(collision);
    collisionBlock = collisionAt >= 0 ? block + collisionAt : nullptr;
    // 4., 6. Set A (the mesh and panel textures) and set E (the layer's own slot textures).
    Ov::Graphics::GraphicsManager* graphics = createResources ? Ov::Graphics::GraphicsManager::GetInstance() : nullptr;
    if (graphics != nullptr && geometry != nullptr && (geometry[40] & 0x20) != 0) {
        for (u64 at : setA)
            textureSetA.push_back(graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(0x1000001)));
        if (!setA.empty()) {
            const u8* btx = block + setA[0];
            // The BTX header keeps the size at 8 and 10.
            if (size - setA[0] >= 12) {
                setATextureWidth = loadLE16(btx + 8);
                setATextureHeight = loadLE16(btx + 10);
            }
        }
        for (u64 at : setB)
            textureSetB.push_back(graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(0)));
        for (u64 at : setC)
            textureSetC.push_back(graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(1)));
        // Set D twice: the sheets as read, and copies the sheet processing draws into.
        for (u64 at : setD) {
            textureSetD.push_back(graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(0)));
            textureSetD2.push_back(graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(0x1000001)));
        }
        for (u64 at : setE) {
            std::shared_ptr<Ov::Graphics::Texture> t =
                graphics->GetTextureFromBtx(block + at + 4, size - at - 4, DescriptionOf(0));
            if (t) textureSetE.push_back({LoadI32(block + at), std::move(t)});
        }
    }
    if (textureSetA.empty() && graphics != nullptr) textureSetA.push_back(graphics->GetDefaultTexture());
    // 9. The sub-meshes' textures.
    if (graphics != nullptr && geometry != nullptr && (geometry[40] & 0x20) != 0)
        for (Mesh& m : meshes)
            for (SubMesh& sub : m.subMeshes)
                for (u64 at : sub.textureData)
                    sub.textures.push_back(
                        at != 0 ? graphics->GetTextureFromBtx(block + at, size - at, DescriptionOf(0)) : nullptr);
    for (u64 at : setA) {
        const bool btx = size - at >= 12 && std::memcmp(block + at, "btx", 3) == 0;
        textureWidths.push_back(btx ? loadLE16(block + at + 8) : 0);
        textureHeights.push_back(btx ? loadLE16(block + at + 10) : 0);
    }
    // 7. Cells.
    if (templatesRel != 0 && kinds != 0) panelTable.assign(u64{CellCount} * PanelRecordSize, 0);
    for (int z = 0; z < GridSize; ++z)
        for (int x = 0; x < GridSize; ++x) {
            const int cell = x + w * z;
            const bool inside = x < w && z < d;
            const u8* rec = inside ? CellRecordAt(static_cast<u32>(cell)) : nullptr;
            if (rec == nullptr) {
                cellKinds[z * GridSize + x] = 0xFFFF;
                attributeTable[z][x] = 0;
                heightTable[z][x] = 0;
                cellTable3[z][x] = -1;
                cellTable4[z][x] = -1;
                cellItemCount[z][x] = 0;
                cellItemId[z][x] = 0;
                continue;
            }
            SetCellKind(cell, x, z, LoadI16(rec + 72));
            heightTable[z][x] = LoadI16(rec + 70);
            cellTable3[z][x] = LoadI16(rec + 74);
            cellTable4[z][x] = LoadI16(rec + 76);
            // The laid items sit in bytes the cell record leaves free (56 and 58).
            cellItemCount[z][x] = LoadI16(rec + 56);
            cellItemId[z][x] = LoadI16(rec + 58);
        }
    width = w;
    depth = d;
    height = loadLE16(H + 74);
    extent[0] = static_cast<f32>(w);
    extent[1] = static_cast<f32>(height) * HeightUnit;
    extent[2] = static_cast<f32>(d);
    // 8. Parts and colour animations.
    if (createResources && partsUsable) {
        const u16 colourCount = geometry != nullptr ? loadLE16(geometry + 46) : 0;
        const i64 colourTable = geometry != nullptr ? b.At(static_cast<u64>(g), LoadI32(geometry + 56)) : -1;
        for (const PartView& view : partViews) {
            auto part = std::make_unique<BgTexAnime>();
            const u16 texture = loadLE16(view.record + 4);
            const u16 sheet = loadLE16(view.record + 6);
            // Only a part with a mask (set B) takes its sheet colour and its second textures: no
            // draw phase of a part without one reads them.
            f32 colour[4] = {};
            std::shared_ptr<Ov::Graphics::Texture> mask, second, secondSheet, secondWork;
            if (texture < textureSetB.size()) {
                if (sheet < colourCount && colourTable >= 0 && b.Has(colourTable, u64{colourCount} * 4)) {
                    const u32 c = loadLE32(block + colourTable + 4 * sheet);
                    for (int k = 0; k < 4; ++k)
                        colour[k] = static_cast<f32>((c >> (8 * k)) & 0xFF) / 255.0f;
                }
                mask = textureSetB[texture];
                if ((geometry[40] & 0x10) != 0) {
                    if (texture < textureSetC.size()) second = textureSetC[texture];
                    if (texture < textureSetD.size()) secondSheet = textureSetD[texture];
                    if (texture < textureSetD2.size()) secondWork = textureSetD2[texture];
                }
            }
            part->Init(this, view.sheet, view.sheetSize, view.record,
                       texture < textureSetA.size() ? textureSetA[texture] : nullptr, colour, std::move(mask),
                       std::move(second), std::move(secondSheet), std::move(secondWork));
            parts.push_back(std::move(part));
        }
    }
    if (createResources)
        for (u32 i = 0; i < stopTables.size(); ++i) {
            auto anim = std::make_unique<BgColorMimeAnime>();
            anim->SetUp(stopTables[i], meshes[i].vertices, meshes[i].vertexCount, meshes[i].stride, 0.0f);
            colourAnims.push_back(std::move(anim));
        }

    // 10.-11.
    BuildPanels();
    WriteVertexHeights();
    u32 subMeshCount = 0, subMeshTextures = 0;
    for (const Mesh& m : meshes)
        for (const SubMesh& sub : m.subMeshes) {
            ++subMeshCount;
            for (const auto& t : sub.textures)
                subMeshTextures += t ? 1u : 0u;
        }
    char extra[96] = "";
    if (subMeshCount != 0)
        std::snprintf(extra, sizeof extra, ", %u sub-mesh%s with %u texture%s", subMeshCount,
                      subMeshCount == 1 ? "" : "es", subMeshTextures, subMeshTextures == 1 ? "" : "s");
    nn::diag::LogVerbose(1,
                         "bg: map \"%s\" built: %ux%u cells, %u kinds, %zu meshes, %zu panels, %zu mesh textures, "
                         "%zu parts, %zu colour animations%s%s",
                         name, w, d, kinds, meshes.size(), panelOrder.size(), textureSetA.size(), parts.size(),
                         colourAnims.size(), collisionBlock != nullptr ? ", a collision block" : "", extra);
    return 0;
}

void BgResourceProxy::SetCellKind(int cell, int x, int z, int kind) {
    if (x < 0 || z < 0 || x >= GridSize || z >= GridSize) return;
    cellKinds[z * GridSize + x] = static_cast<u16>(kind);
    const u8* entry = KindEntry(kind);
    if (entry != nullptr && !panelTable.empty() && cell >= 0 && cell < CellCount) {
        const u8* templ = header + LoadI32(header + 56) + static_cast<u64>(kind) * PanelRecordSize;
        u8* panel = panelTable.data() + static_cast<u64>(cell) * PanelRecordSize;
        for (int v = 0; v < 4; ++v)
            std::memcpy(panel + 36 * v + 28, templ + 36 * v + 28, 8);
    }
    attributeTable[z][x] = entry != nullptr ? LoadI16(entry) : static_cast<i16>((static_cast<u32>(kind) >> 8) & 0xFF);
}

bool BgResourceProxy::SwitchCellKind(int x, int z) {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth || switchedCells[z * GridSize + x]) return false;
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    const u8* entry = rec != nullptr ? KindEntry(LoadI16(rec + 72)) : nullptr;
    const i16 alternate = entry != nullptr ? LoadI16(entry + 2) : -1;
    if (alternate < 0) return false;
    MoveCellKind(x, z, alternate);
    switchedCells.set(z * GridSize + x);
    return true;
}

bool BgResourceProxy::HasAlternateKind(int x, int z) const {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth) {
        return false;
    }
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    const u8* entry = rec != nullptr ? KindEntry(LoadI16(rec + 72)) : nullptr;
    return entry != nullptr && LoadI16(entry + 2) >= 0;
}

bool BgResourceProxy::RestoreCellKind(int x, int z) {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth || !switchedCells[z * GridSize + x]) return false;
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    if (rec == nullptr) return false;
    MoveCellKind(x, z, LoadI16(rec + 72));
    switchedCells.reset(z * GridSize + x);
    return true;
}

i32 BgResourceProxy::CellTopTile(int x, int z) const {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth) return -1;
    const int kind = static_cast<i16>(cellKinds[z * GridSize + x]);
    if (kind < 0 || kind >= GridSize) return -1;
    // The top faces' table: its entry (k, k) is the tile of kind k's own top; a map without the
    // tables has a tile a kind.
    if (kindTiles == nullptr) return kind;
    return LoadI16(kindTiles + 10240 + 2 * static_cast<u32>(kind * GridSize + kind));
}

void BgResourceProxy::MoveCellKind(int x, int z, int to) {
    const int cell = x + width * z;
    const int from = static_cast<i16>(cellKinds[z * GridSize + x]);
    const u8* rec = CellRecordAt(static_cast<u32>(cell));
    // T[a][b] of the table at `offset`; 0 for a kind outside the tables.
    auto tile = [&](u32 offset, int a, int b) -> i32 {
        if (kindTiles == nullptr || a < 0 || b < 0 || a >= GridSize || b >= GridSize) return 0;
        return LoadI16(kindTiles + offset + 2 * static_cast<u32>(a * GridSize + b));
    };
    const f32 w = setATextureWidth != 0 ? static_cast<f32>(setATextureWidth) : 64.0f;
    const f32 h = setATextureHeight != 0 ? static_cast<f32>(setATextureHeight) : 32.0f;
    auto kindAt = [&](int cx, int cz) { return static_cast<i16>(cellKinds[cz * GridSize + cx]); };
    // Adds `du`, `dv` to the texture coordinates of a reference's three vertices.
    auto shift = [&](const u8* ref, f32 du, f32 dv) {
        const u16 mesh = loadLE16(ref);
        if (mesh >= meshes.size() || (du == 0.0f && dv == 0.0f)) return;
        Mesh& m = meshes[mesh];
        for (int k = 1; k <= 3; ++k) {
            const u16 vertex = loadLE16(ref + 2 * k);
            if (vertex >= m.vertexCount) continue;
            u8* v = m.vertices + u64{vertex} * m.stride;
            PutF32(v + 28, loadLEF32(v + 28) + du);
            PutF32(v + 32, loadLEF32(v + 32) + dv);
        }
    };
    if (rec != nullptr && kindTiles != nullptr) {
        const f32 du = static_cast<f32>(tile(10240, from, to) - tile(10240, from, from)) * 64.0f / w;
        const i32 own = heightTable[z][x];
        for (int l = 0; l < 3; ++l) {
            const u8* list = rec + loadLE32(rec + 44 + 4 * l);
            const u16 count = loadLE16(rec + 64 + 2 * l);
            for (u16 i = 0; i < count; ++i) {
                const u8* ref = list + 12u * i;
                const int rx = std::min<int>(loadLE16(ref + 8), GridSize - 1);
                const int rz = std::min<int>(loadLE16(ref + 10), GridSize - 1);
                if (l == 0) {
                    shift(ref, du, 0.0f);
                } else if (l == 2) {
                    const int n = kindAt(rx, rz);
                    shift(ref, 0.0f, static_cast<f32>(tile(0, n, to) - tile(0, n, from)) * 32.0f / h);
                } else if (rx == x && rz == z) {
                    shift(ref, du, 0.0f);
                } else {
                    // A wall between this cell and a neighbour.
                    const int n = kindAt(rx, rz);
                    const i32 other = heightTable[rz][rx];
                    u32 table = 0;
                    if (other != own) {
                        if (rx > x || rz > z) continue; // walls towards higher x or z keep theirs
                        table = other == own + 1 ? 4096 : 2048;
                    }
                    shift(ref, 0.0f, static_cast<f32>(tile(table, n, to) - tile(table, n, from)) * 32.0f / h);
                }
            }
        }
    }
    SetCellKind(cell, x, z, to);
}

void BgResourceProxy::BuildPanels() {
    panelOrder.clear();
    panelPositions.clear();
    if (panelTable.empty()) return;
    const u8* templates = header + LoadI32(header + 56);
    for (u32 z = 0; z < depth; ++z)
        for (u32 x = 0; x < width; ++x) {
            const u32 cell = x + width * z;
            const u8* rec = CellRecordAt(cell);
            const i16 kind = rec != nullptr ? LoadI16(rec + 72) : -1;
            const u8* entry = KindEntry(kind);
            if (entry == nullptr || LoadI16(entry + 8) < 0) continue;
            u8* panel = panelTable.data() + u64{cell} * PanelRecordSize;
            std::memcpy(panel, templates + u64{static_cast<u16>(kind)} * PanelRecordSize, PanelRecordSize);
            const f32 hy = static_cast<f32>(heightTable[z][x]) * HeightUnit + 0.02f;
            const f32 px = static_cast<f32>(x), pz = static_cast<f32>(z);
            const f32 corners[4][3] = {{px, hy, pz}, {px + 1, hy, pz}, {px, hy, pz + 1}, {px + 1, hy, pz + 1}};
            for (int v = 0; v < 4; ++v) {
                u8* vertex = panel + 36 * v;
                for (int c = 0; c < 3; ++c)
                    PutF32(vertex + 4 * c, corners[v][c]);
                PutU32(vertex + 24, SourceColour(LoadI32(rec + 12 + 4 * v), LoadI32(rec + 28 + 4 * v)));
            }
            panelOrder.push_back(static_cast<u16>(cell));
        }
    // Panels of equal height may come in any order.
    std::sort(panelOrder.begin(), panelOrder.end(),
              [this](u16 a, u16 b) { return heightTable[a / width][a % width] < heightTable[b / width][b % width]; });
    for (u16 cell : panelOrder) {
        const u32 x = cell % width, z = cell / width;
        panelPositions.push_back({{static_cast<f32>(x), static_cast<f32>(heightTable[z][x]) * HeightUnit + 0.02f,
                                   static_cast<f32>(z), 1.0f}});
    }
    panelWidth = width;
    panelDepth = depth;
    // Edges where the neighbour's height differs; a cell without a panel counts as -32767.
    i32 heights[CellCount];
    for (i32& v : heights)
        v = -32767;
    for (u16 cell : panelOrder)
        heights[cell] = heightTable[cell / width][cell % width];
    std::memset(cellEdges, 0, sizeof cellEdges);
    for (u16 cell : panelOrder) {
        const i32 x = cell % width, z = cell / width, hh = heights[cell];
        auto differs = [&](i32 nx, i32 nz) {
            return nx < 0 || nz < 0 || nx >= static_cast<i32>(width) || nz >= static_cast<i32>(depth) ||
                   heights[nx + static_cast<i32>(width) * nz] != hh;
        };
        u8 e = 0;
        if (differs(x - 1, z)) e |= 1;
        if (differs(x + 1, z)) e |= 2;
        if (differs(x, z - 1)) e |= 4;
        if (differs(x, z + 1)) e |= 8;
        cellEdges[cell] = e;
    }
}

void BgResourceProxy::WriteVertexHeights() {
    auto sample = [&](i32 col, i32 row) {
        col = std::clamp(col, 0, static_cast<i32>(width) - 1);
        row = std::clamp(row, 0, static_cast<i32>(depth) - 1);
        return static_cast<f32>(heightTable[row][col]);
    };
    for (Mesh& m : meshes)
        for (u32 i = 0; i < m.vertexCount; ++i) {
            u8* v = m.vertices + u64{i} * m.stride;
            const f32 x = loadLEF32(v), z = loadLEF32(v + 8);
            if (!std::isfinite(x) || !std::isfinite(z) || std::fabs(x) > 4096.0f || std::fabs(z) > 4096.0f) continue;
            const i32 c0 = static_cast<i32>(x - 0.5f), c1 = static_cast<i32>(x + 0.5f);
            const i32 r0 = static_cast<i32>(z - 0.5f), r1 = static_cast<i32>(z + 0.5f);
            const f32 fx = (x + 0.5f) - std::floor(x + 0.5f), fz = (z + 0.5f) - std::floor(z + 0.5f);
            const f32 top = sample(c0, r0) * (1 - fx) + sample(c1, r0) * fx;
            const f32 bottom = sample(c0, r1) * (1 - fx) + sample(c1, r1) * fx;
            const i32 value = static_cast<i32>(top * (1 - fz) + bottom * fz);
            v[27] = static_cast<u8>(v[27] & static_cast<u8>(value));
        }
}

void BgResourceProxy::RefreshPanelColours() {
    if (panelTable.empty()) return;
    for (u16 cell : panelOrder) {
        const u8* rec = CellRecordAt(cell);
        if (rec == nullptr) continue;
        u8* panel = panelTable.data() + u64{cell} * PanelRecordSize;
        for (int v = 0; v < 4; ++v)
            PutU32(panel + 36 * v + 24, SourceColour(LoadI32(rec + 12 + 4 * v), LoadI32(rec + 28 + 4 * v)));
    }
}

namespace {

// Clamped to the map; false for a negative coordinate or a map without cells.
bool ClampCell(int& x, int& z, u16 width, u16 depth) {
    if (x < 0 || z < 0 || width == 0 || depth == 0) return false;
    x = std::min<int>(x, width - 1);
    z = std::min<int>(z, depth - 1);
    return true;
}

} // namespace

f32 BgResourceProxy::GetCellHeight(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return -1.0f;
    return static_cast<f32>(heightTable[z][x]) * HeightUnit;
}

i32 BgResourceProxy::GetCellHeightUnits(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return -1;
    return heightTable[z][x];
}

i32 BgResourceProxy::GetCellTable3(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return -1;
    return cellTable3[z][x];
}

i32 BgResourceProxy::GetCellTable4(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return -1;
    return cellTable4[z][x];
}

i32 BgResourceProxy::GetCellItemCount(int x, int z) const {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth) return 0;
    return cellItemCount[z][x];
}

i32 BgResourceProxy::GetCellItemId(int x, int z) const {
    if (!loaded || x < 0 || z < 0 || x >= width || z >= depth) return 0;
    return cellItemId[z][x];
}

i32 BgResourceProxy::GetCellAttribute(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return -1;
    return attributeTable[z][x];
}

bool BgResourceProxy::GetCornerColours(int x, int z, u32 out[4]) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return false;
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    if (rec == nullptr) return false;
    for (int i = 0; i < 4; ++i) {
        const i32 mesh = LoadI32(rec + 12 + 4 * i), vertex = LoadI32(rec + 28 + 4 * i);
        if (mesh < 0 || static_cast<u32>(mesh) >= meshes.size() || vertex < 0 ||
            static_cast<u32>(vertex) >= meshes[static_cast<u32>(mesh)].vertexCount) {
            out[i] = GreyColour;
            continue;
        }
        const Mesh& m = meshes[static_cast<u32>(mesh)];
        out[i] = loadLE32(m.vertices + static_cast<u64>(vertex) * m.stride + 24);
    }
    return true;
}

u32 BgResourceProxy::GetCellColour(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return GreyColour;
    const i16 attribute = attributeTable[z][x];
    if (attribute >= 30 && attribute <= 32) return GreyColour;
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    return rec != nullptr ? SourceColour(LoadI32(rec + 4), LoadI32(rec + 8)) : GreyColour;
}

bool BgResourceProxy::IsCellBlocked(int x, int z) const {
    if (!loaded || !ClampCell(x, z, width, depth)) return true;
    const u8* rec = CellRecordAt(static_cast<u32>(x + width * z));
    const i16 kind = rec != nullptr ? LoadI16(rec + 72) : -1;
    return kind < 0 || kind >= kindCount;
}

std::shared_ptr<Ov::Graphics::Texture> BgResourceProxy::LayerTexture(int i) const {
    for (const IdTexture& e : textureSetE)
        if (e.id == i) return e.texture;
    return nullptr;
}

void BgResourceProxy::BuildPanelVertices(u32 k, u8* out) const {
    if (k >= panelOrder.size() || panelTable.empty()) return;
    const u8* panel = panelTable.data() + u64{panelOrder[k]} * PanelRecordSize;
    static constexpr int Order[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i)
        std::memcpy(out + PanelVertexSize * i, panel + 36 * Order[i], PanelVertexSize);
}

void BgResourceProxy::BuildPanelOutline(u32 k, u32 colourA, u32 colourB, u8* out) const {
    if (k >= panelOrder.size()) return;
    const u16 cell = panelOrder[k];
    const f32 x = static_cast<f32>(cell % width), z = static_cast<f32>(cell / width);
    const f32 y = panelPositions[k].v[1];
    const u8 edges = cellEdges[cell];
    const f32 wide = gridLineWidth / 64.0f;
    u8* v = out;
    auto put = [&](u32 colour, f32 px, f32 pz) {
        PutU32(v, colour);
        PutF32(v + 4, px);
        PutF32(v + 8, y);
        PutF32(v + 12, pz);
        v += OutlineVertexSize;
    };
    // Each strip lies inside the square along its side: two triangles.
    auto strip = [&](u32 colour, f32 x0, f32 z0, f32 x1, f32 z1) {
        put(colour, x0, z0);
        put(colour, x1, z0);
        put(colour, x0, z1);
        put(colour, x1, z0);
        put(colour, x1, z1);
        put(colour, x0, z1);
    };
    const struct {
        u8 bit;
        int side;
    } sides[4] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}};
    for (const auto& s : sides) {
        const bool marked = (edges & s.bit) != 0;
        const f32 t = marked ? wide : wide * 0.5f;
        const u32 colour = marked ? colourB : colourA;
        switch (s.side) {
        case 0:
            strip(colour, x, z, x + t, z + 1);
            break;
        case 1:
            strip(colour, x + 1 - t, z, x + 1, z + 1);
            break;
        case 2:
            strip(colour, x, z, x + 1, z + t);
            break;
        default:
            strip(colour, x, z + 1 - t, x + 1, z + 1);
            break;
        }
    }
}

void BgResourceProxy::CreateCollision() {
    Ov::Collision::KiCollision* service = Ov::Collision::KiCollision::GetInstance();
    if (service == nullptr || !loaded) return;
    RemoveCollision();
    auto add = [&](std::shared_ptr<Ov::Collision::KiCollisionBody> body) {
        if (body) service->AddBody(body);
        return body;
    };
    Ov::Collision::CollisionBodyDesc desc{};
    desc.position[3] = 1.0f;
    // 1.
    if (collisionBlock != nullptr) {
        desc.group = 1;
        for (const CollisionMesh& m : collisionMeshes) {
            std::vector<f32> v(u64{m.vertexCount} * 3);
            for (u64 i = 0; i < v.size(); ++i)
                v[i] = loadLEF32(m.vertices + 4 * i);
            if (auto body = add(service->CreateMeshBody(desc, v.data(), static_cast<int>(m.vertexCount))))
                collisionBodies.push_back(std::move(body));
        }
    } else {
        desc.group = 8;
        for (u32 z = 0; z < depth; ++z)
            for (u32 x = 0; x < width; ++x) {
                const f32 h = static_cast<f32>(heightTable[z][x]) * HeightUnit;
                desc.position[0] = static_cast<f32>(x) + 0.5f;
                desc.position[1] = h / 2.0f;
                desc.position[2] = static_cast<f32>(z) + 0.5f;
                desc.userValue0 = x;
                desc.userValue1 = z;
                // A cell at height 0 keeps a sliver of a box.
                const f32 half = std::max(h / 2.0f - 0.02f, 0.001f);
                if (auto body = add(service->CreateBoxBody(desc, 0.5f, half, 0.5f)))
                    collisionBodies.push_back(std::move(body));
            }
    }
    // 2. The ground: two triangles per cell at its top, the cell in the fourth component.
    desc = Ov::Collision::CollisionBodyDesc{};
    desc.position[3] = 1.0f;
    desc.group = collisionBlock != nullptr ? 32 : 1;
    std::vector<Ov::Collision::CollisionTriangle> ground;
    ground.reserve(u64{width} * depth * 2);
    for (u32 z = 0; z < depth; ++z)
        for (u32 x = 0; x < width; ++x) {
            const f32 h = static_cast<f32>(heightTable[z][x]) * HeightUnit;
            const f32 cell = static_cast<f32>(x | z << 8);
            const f32 fx = static_cast<f32>(x), fz = static_cast<f32>(z);
            const f32 corners[4][4] = {
                {fx, h, fz, cell}, {fx + 1, h, fz, cell}, {fx, h, fz + 1, cell}, {fx + 1, h, fz + 1, cell}};
            Ov::Collision::CollisionTriangle a{}, b{};
            const int ta[3] = {0, 2, 1}, tb[3] = {1, 2, 3};
            for (int k = 0; k < 3; ++k) {
                std::memcpy(a.vertices[k], corners[ta[k]], sizeof a.vertices[k]);
                std::memcpy(b.vertices[k], corners[tb[k]], sizeof b.vertices[k]);
            }
            a.attribute = b.attribute = x | z << 8;
            ground.push_back(a);
            ground.push_back(b);
        }
    groundBody = add(service->CreateMeshBodyFromTriangles(desc, ground.data(), static_cast<int>(ground.size())));
    // 3.
    desc.group = 16;
    static constexpr Ov::Collision::CollisionTriangle Plane[2] = {
        {{{-128, 0, -128, 0}, {-128, 0, 128, 0}, {128, 0, -128, 0}}, 0},
        {{{128, 0, -128, 0}, {-128, 0, 128, 0}, {128, 0, 128, 0}}, 0}};
    planeBody = add(service->CreateMeshBodyFromTriangles(desc, Plane, 2));
}

void BgResourceProxy::SetGroundPlaneHeight(f32 y) {
    if (!planeBody) return;
    f32 x = 0, oldY = 0, z = 0;
    planeBody->GetPosition(x, oldY, z);
    planeBody->SetPosition(x, y, z, true);
}

void BgResourceProxy::RemoveCollision() {
    Ov::Collision::KiCollision* service = Ov::Collision::KiCollision::GetInstance();
    auto remove = [&](std::shared_ptr<Ov::Collision::KiCollisionBody>& body) {
        if (body && service != nullptr) service->RemoveBody(body);
        body.reset();
    };
    for (auto& body : collisionBodies)
        remove(body);
    collisionBodies.clear();
    remove(groundBody);
    remove(planeBody);
}

u32 BgResourceProxy::DrawParts(Ov::Graphics::CommandContext& c, Ov::Graphics::Texture* screen) {
    u32 drawn = 0;
    for (const std::unique_ptr<BgTexAnime>& part : parts) {
        if (part == nullptr || !part->dirty || part->partRecord == nullptr) continue;
        const u16 index = loadLE16(part->partRecord + 4);
        const u32 partWidth = index < textureWidths.size() ? textureWidths[index] : 0;
        const u32 partHeight = index < textureHeights.size() ? textureHeights[index] : 0;
        const bool sheetBtx = part->sheetRecord != nullptr && std::memcmp(part->sheetRecord, "btx", 3) == 0;
        const u32 sheetWidth = sheetBtx ? loadLE16(part->sheetRecord + 8) : 0;
        const u32 sheetHeight = sheetBtx ? loadLE16(part->sheetRecord + 10) : 0;
        part->RebuildTiles(partWidth, partHeight, sheetWidth, sheetHeight);
    }
    // Phases 1 and 3 process a sheet through the part's mask into its work copy (program 8, the
    // mask in slot 13, the colour pair in stage 5); phases 2 and 4 copy the tiles into the part's
    // textures (program 7). Each runs for every part before the next.
    static constexpr f32 Black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    auto phase = [&](BgTexAnime& part, const std::shared_ptr<Ov::Graphics::Texture>& target,
                     const std::shared_ptr<Ov::Graphics::Texture>& source, bool process, const f32* first,
                     const f32* second) {
        const u32 tiles = static_cast<u32>(part.tileRects.size());
        const std::vector<u8>& quadSet = process ? part.sheetQuads : part.targetQuads;
        if (tiles == 0 || !target || !source || quadSet.empty()) return false;
        // The quads live as long as the frame's commands.
        u8* quads = c.AllocateRaw(quadSet.size());
        if (quads == nullptr) return false;
        std::memcpy(quads, quadSet.data(), quadSet.size());
        c.SetResource(target);
        c.PushInt(process ? 8 : 7);
        c.PushTextureSlot(0, source);
        if (process) {
            c.PushTextureSlot(13, part.maskTexture);
            c.SetTexture(5, first, second);
        }
        c.SetState2A(0x100);
        c.SetVertexData(quads);
        c.Draw(3, static_cast<i32>(6 * tiles));
        return true;
    };
    auto each = [&](auto&& run) {
        for (const std::unique_ptr<BgTexAnime>& part : parts)
            if (part != nullptr && part->dirty) run(*part);
    };
    u32 processed = 0;
    each([&](BgTexAnime& p) {
        if (p.maskTexture && phase(p, p.sheetWork, p.sheet, true, p.colour, p.colour2)) ++processed;
    });
    each([&](BgTexAnime& p) {
        if (!phase(p, p.partTexture, p.maskTexture ? p.sheetWork : p.sheet, false, nullptr, nullptr)) return;
        ++drawn;
        const u32 tiles = static_cast<u32>(p.tileRects.size());
        const u16 index = loadLE16(p.partRecord + 4);
        nn::diag::LogVerbose(
            1, "bg: part %u draws %u tile%s of sheet frame %d into mesh texture %u (%ux%u)%s", p.Id(), tiles,
            tiles == 1 ? "" : "s", p.frame, index, index < textureWidths.size() ? textureWidths[index] : 0,
            index < textureHeights.size() ? textureHeights[index] : 0, p.maskTexture ? " through its mask" : "");
    });
    each([&](BgTexAnime& p) {
        if (p.secondTexture && p.maskTexture && phase(p, p.secondSheetWork, p.secondSheet, true, Black, p.colour2))
            ++processed;
    });
    each([&](BgTexAnime& p) {
        if (p.secondTexture &&
            phase(p, p.secondTexture, p.maskTexture ? p.secondSheetWork : p.secondSheet, false, nullptr, nullptr))
            nn::diag::LogVerbose(1, "bg: part %u draws its second sheet into its second texture", p.Id());
    });
    if (processed != 0) nn::diag::LogVerbose(1, "bg: %u sheet(s) processed through their masks", processed);
    bool any = false;
    for (const std::unique_ptr<BgTexAnime>& part : parts)
        if (part != nullptr && part->dirty) {
            part->dirty = false;
            any = true;
        }
    if (any) c.SetResource(screen);
    return drawn;
}

} // namespace Kivo::Platform
