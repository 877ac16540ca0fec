#include "writers/MapFileWriter.h"

#include <stdexcept>

namespace kivo::tools {

namespace {

constexpr u32 BlockHeaderSize = 16;
constexpr u32 HeaderSize = 80;
constexpr u32 KindSize = 32;
constexpr u32 PanelSize = 228;
constexpr u32 CellRecordSize = 80;
constexpr u32 GeometrySize = 104;
constexpr u32 VertexSize = 36;
constexpr f32 HeightUnit = 0.40824896f;

void putI32(Bytes& out, u64 at, i32 v) {
    putU32(out, at, static_cast<u32>(v));
}

void pad(Bytes& out, u64 alignment) {
    out.resize(alignUp(out.size(), alignment), 0);
}

void appendVertex(Bytes& out, const MapVertexSpec& v) {
    const u64 at = out.size();
    out.resize(at + VertexSize, 0);
    for (int i = 0; i < 3; ++i) {
        putF32(out, at + 4 * i, v.position[i]);
        putF32(out, at + 12 + 4 * i, v.normal[i]);
    }
    putU32(out, at + 24, v.colour);
    putF32(out, at + 28, v.uv[0]);
    putF32(out, at + 32, v.uv[1]);
}

} // namespace

Bytes bgBlockContainer(const std::vector<std::pair<u32, Bytes>>& blocks) {
    const u64 n = blocks.size();
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(n));
    out.resize(out.size() + 4 * n + 4, 0);
    for (const auto& b : blocks)
        appendU32(out, b.first);
    for (u64 i = 0; i < n; ++i) {
        pad(out, 16);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, blocks[i].second);
    }
    return out;
}

Bytes bgLightSetRow(const BgLightSetSpec& spec) {
    // Bytes 0-7 are the row's label text offset: the sample rows have none.
    Bytes out(BgLightSetRowStride, 0);
    const f32* runs[5] = {spec.words, spec.uv0, spec.flow, spec.uv1, spec.gh};
    const u32 lengths[5] = {3, 4, 3, 4, 2};
    u64 at = 8;
    for (int r = 0; r < 5; ++r)
        for (u32 i = 0; i < lengths[r]; ++i, at += 4)
            putF32(out, at, runs[r][i]);
    for (const auto& colour : spec.colours)
        for (f32 c : colour) {
            putF32(out, at, c);
            at += 4;
        }
    for (f32 v : spec.extra) {
        putF32(out, at, v);
        at += 4;
    }
    putU32(out, 192, (spec.hasSun ? 1u : 0u) | (spec.hasLamp ? 2u : 0u));
    const f32 lights[11] = {spec.sunDirection[0], spec.sunDirection[1], spec.sunDirection[2], spec.lampPosition[0],
                            spec.lampPosition[1], spec.lampPosition[2], spec.lampColour[0],  spec.lampColour[1],
                            spec.lampColour[2],   spec.lampRange,       spec.lampIntensity};
    for (u32 i = 0; i < 11; ++i)
        putF32(out, 196 + 4 * i, lights[i]);
    return out;
}

// A mesh's sub-mesh table {records at 12, index at 16 of the mesh record}; each record: u16
// item count at 4, u16 group count at 8, then offsets from the record of its items (12), texture
// data (16) with the texture offset table (32), vertex block (24) and groups (28).
static void writeSubMeshes(Bytes& out, u64 record, const std::vector<MapMeshSpec::SubMesh>& subs) {
    putU32(out, record + 4, static_cast<u32>(subs.size()));
    pad(out, 16);
    const u64 index = out.size();
    putI32(out, record + 16, static_cast<i32>(index - record));
    out.resize(index + 4 * subs.size(), 0);
    pad(out, 16);
    const u64 data = out.size();
    putI32(out, record + 12, static_cast<i32>(data - record));
    for (u64 i = 0; i < subs.size(); ++i) {
        const MapMeshSpec::SubMesh& sub = subs[i];
        pad(out, 16);
        const u64 at = out.size();
        putU32(out, index + 4 * i, static_cast<u32>(at - data));
        out.resize(at + 36, 0);
        putU16(out, at + 4, static_cast<u16>(sub.items.size()));
        putU16(out, at + 8, static_cast<u16>(sub.items.size()));
        putI32(out, at + 12, static_cast<i32>(out.size() - at));
        for (u64 k = 0; k < sub.items.size(); ++k) {
            const u64 item = out.size();
            out.resize(item + 44, 0);
            putI32(out, item, sub.items[k].stageMode);
            putI32(out, item + 4, sub.items[k].texture);
            putI32(out, item + 8, static_cast<i32>(k));
        }
        putI32(out, at + 28, static_cast<i32>(out.size() - at));
        u32 first = 0;
        for (const MapMeshSpec::Item& it : sub.items) {
            const u64 group = out.size();
            out.resize(group + 48, 0);
            putU32(out, group, it.vertexCount);
            putU32(out, group + 4, first * 20);
            first += it.vertexCount;
        }
        if (first > sub.vertices.size())
            throw std::invalid_argument("a sub-mesh's items draw more vertices than it has");
        pad(out, 16);
        const u64 vb = out.size();
        putI32(out, at + 24, static_cast<i32>(vb - at));
        out.resize(vb + 16, 0);
        putU32(out, vb + 4, static_cast<u32>(sub.vertices.size()));
        putU32(out, vb + 8, 20);
        putU32(out, vb + 12, 16);
        for (const auto& v : sub.vertices)
            for (f32 f : v) {
                const u64 p = out.size();
                out.resize(p + 4, 0);
                putF32(out, p, f);
            }
        pad(out, 16);
        const u64 table = out.size();
        putI32(out, at + 32, static_cast<i32>(table - at));
        out.resize(table + 4 * sub.textures.size(), 0);
        pad(out, 16);
        const u64 area = out.size();
        putI32(out, at + 16, static_cast<i32>(area - at));
        for (u64 t = 0; t < sub.textures.size(); ++t) {
            pad(out, 16);
            putU32(out, table + 4 * t, static_cast<u32>(out.size() - area));
            appendBytes(out, sub.textures[t]);
        }
    }
}

Bytes bgLightSetBlock(const std::vector<BgLightSetSpec>& specs) {
    std::vector<Bytes> rows;
    for (const BgLightSetSpec& spec : specs)
        rows.push_back(bgLightSetRow(spec));
    Bytes out = bgTableBlock(BgLightSetRowStride, rows);
    for (u64 i = 0; i < specs.size(); ++i) {
        if (specs[i].label.empty()) continue;
        const u64 at = out.size();
        for (int b = 0; b < 8; ++b)
            out[16 + BgLightSetRowStride * i + static_cast<u64>(b)] = static_cast<u8>(at >> (8 * b));
        out.insert(out.end(), specs[i].label.begin(), specs[i].label.end());
        out.push_back(0);
    }
    return out;
}

Bytes bgTableBlock(u32 stride, const std::vector<Bytes>& rows) {
    Bytes out(16 + static_cast<u64>(stride) * rows.size(), 0);
    putU32(out, 4, static_cast<u32>(rows.size()));
    putU32(out, 8, 16);
    putU32(out, 12, stride);
    for (u64 i = 0; i < rows.size(); ++i) {
        if (rows[i].size() > stride) throw std::invalid_argument("a table row is longer than its stride");
        std::copy(rows[i].begin(), rows[i].end(), out.begin() + 16 + static_cast<i64>(i * stride));
    }
    return out;
}

int addTerrainMesh(MapFileSpec& spec, i32 topTexture, i32 wallTexture) {
    if (spec.cells.size() != static_cast<u64>(spec.width) * spec.depth)
        throw std::invalid_argument("the map's cells do not match its size");
    const int meshIndex = static_cast<int>(spec.meshes.size());
    MapMeshSpec mesh;
    auto topOf = [&](int x, int z) { return static_cast<f32>(spec.cells[x + spec.width * z].height) * HeightUnit; };
    auto quad = [&](const f32 p[4][3], const f32 uv[4][2], u32 colour) {
        // Corners 0, 1, 2, 3 as two triangles (0, 1, 2) and (1, 3, 2).
        for (int k : {0, 1, 2, 1, 3, 2}) {
            MapVertexSpec v;
            for (int c = 0; c < 3; ++c)
                v.position[c] = p[k][c];
            v.uv[0] = uv[k][0];
            v.uv[1] = uv[k][1];
            v.colour = colour;
            mesh.vertices.push_back(v);
        }
    };
    // Tops first, so a cell's corners are the first vertices of its top.
    u32 tops = 0;
    for (int z = 0; z < spec.depth; ++z)
        for (int x = 0; x < spec.width; ++x) {
            MapCellSpec& cell = spec.cells[x + spec.width * z];
            const f32 y = topOf(x, z);
            const f32 fx = static_cast<f32>(x), fz = static_cast<f32>(z);
            const f32 p[4][3] = {{fx, y, fz}, {fx + 1, y, fz}, {fx, y, fz + 1}, {fx + 1, y, fz + 1}};
            const f32 uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            const u32 base = static_cast<u32>(mesh.vertices.size());
            // A little lighter with height, a two-tone checker.
            const u32 lift = static_cast<u32>(cell.height) * 4 > 40 ? 40u : static_cast<u32>(cell.height) * 4;
            const u32 tone = (((x + z) & 1) == 0 ? 0x80u : 0x74u) + lift;
            const u32 colour = 0xFF000000u | tone | tone << 8 | tone << 16;
            quad(p, uv, colour);
            cell.colourMesh = meshIndex;
            cell.colourVertex = static_cast<i32>(base);
            static constexpr int CornerVertex[4] = {0, 1, 2, 4};
            for (int c = 0; c < 4; ++c) {
                cell.cornerMesh[c] = meshIndex;
                cell.cornerVertex[c] = static_cast<i32>(base) + CornerVertex[c];
            }
            tops += 6;
        }
    u32 walls = 0;
    for (int z = 0; z < spec.depth; ++z)
        for (int x = 0; x < spec.width; ++x) {
            const f32 y = topOf(x, z);
            const f32 x0 = static_cast<f32>(x), x1 = x0 + 1, z0 = static_cast<f32>(z), z1 = z0 + 1;
            const struct {
                bool inside;
                int nx, nz;
                f32 a[2], b[2];
            } sides[4] = {{x > 0, x - 1, z, {x0, z1}, {x0, z0}},
                          {x + 1 < spec.width, x + 1, z, {x1, z0}, {x1, z1}},
                          {z > 0, x, z - 1, {x0, z0}, {x1, z0}},
                          {z + 1 < spec.depth, x, z + 1, {x1, z1}, {x0, z1}}};
            for (const auto& s : sides) {
                const f32 low = s.inside ? topOf(s.nx, s.nz) : 0.0f;
                if (!(low < y)) continue;
                const f32 p[4][3] = {
                    {s.a[0], y, s.a[1]}, {s.b[0], y, s.b[1]}, {s.a[0], low, s.a[1]}, {s.b[0], low, s.b[1]}};
                const f32 v = (y - low) / HeightUnit;
                const f32 uv[4][2] = {{0, 0}, {1, 0}, {0, v}, {1, v}};
                quad(p, uv, 0xFF6A6A6Au);
                walls += 6;
            }
        }
    mesh.items.push_back({1, topTexture, tops});
    if (walls != 0) mesh.items.push_back({1, wallTexture, walls});
    spec.meshes.push_back(std::move(mesh));
    return meshIndex;
}

Bytes mapBlock(const MapFileSpec& spec) {
    if (spec.width == 0 || spec.depth == 0 || spec.width > 32 || spec.depth > 32)
        throw std::invalid_argument("a map is 1 to 32 cells a side");
    if (spec.cells.size() != static_cast<u64>(spec.width) * spec.depth)
        throw std::invalid_argument("the map's cells do not match its size");
    const u32 cellCount = static_cast<u32>(spec.cells.size());
    const u32 kindCount = static_cast<u32>(spec.kinds.size());
    Bytes out(BlockHeaderSize + HeaderSize, 0);
    constexpr u64 h = BlockHeaderSize;
    putU16(out, 10, static_cast<u16>(h));
    auto rel = [&](u64 at) { return static_cast<i32>(at - h); };

    // Cell kinds and their panel templates.
    pad(out, 16);
    putI32(out, h + 40, rel(out.size()));
    for (const MapKindSpec& k : spec.kinds) {
        const u64 at = out.size();
        out.resize(at + KindSize, 0);
        putU16(out, at, static_cast<u16>(k.attribute));
        putU16(out, at + 2, static_cast<u16>(k.alternate));
        putU16(out, at + 8, static_cast<u16>(k.panel ? 0 : -1));
    }
    pad(out, 16);
    putI32(out, h + 56, rel(out.size()));
    for (const MapKindSpec& k : spec.kinds) {
        const u64 at = out.size();
        out.resize(at + PanelSize, 0);
        for (int v = 0; v < 4; ++v) {
            putF32(out, at + 36 * v + 16, 1.0f); // the normal's y
            putU32(out, at + 36 * v + 24, 0xFF808080u);
            putF32(out, at + 36 * v + 28, k.uv[v][0]);
            putF32(out, at + 36 * v + 32, k.uv[v][1]);
        }
    }
    // Cell records, each with its geometry lists after it, and their index table.
    pad(out, 16);
    const u64 area = out.size();
    putI32(out, h + 24, rel(area));
    std::vector<u32> cellOffsets;
    for (const MapCellSpec& c : spec.cells) {
        pad(out, 4);
        const u64 at = out.size();
        cellOffsets.push_back(static_cast<u32>(at - area));
        out.resize(at + CellRecordSize, 0);
        for (int l = 0; l < 3; ++l) {
            if (c.faces[l].empty()) continue;
            pad(out, 4);
            putU32(out, at + 44 + 4 * static_cast<u64>(l), static_cast<u32>(out.size() - at));
            putU16(out, at + 64 + 2 * static_cast<u64>(l), static_cast<u16>(c.faces[l].size()));
            for (const MapCellSpec::FaceRef& f : c.faces[l]) {
                const u64 r = out.size();
                out.resize(r + 12, 0);
                putU16(out, r, f.mesh);
                for (int k = 0; k < 3; ++k)
                    putU16(out, r + 2 + 2 * static_cast<u64>(k), f.vertices[k]);
                putU16(out, r + 8, f.x);
                putU16(out, r + 10, f.z);
            }
        }
        putI32(out, at + 4, c.colourMesh);
        putI32(out, at + 8, c.colourVertex);
        for (int i = 0; i < 4; ++i) {
            putI32(out, at + 12 + 4 * i, c.cornerMesh[i]);
            putI32(out, at + 28 + 4 * i, c.cornerVertex[i]);
        }
        putU16(out, at + 56, static_cast<u16>(c.itemCount));
        putU16(out, at + 58, static_cast<u16>(c.itemId));
        putU16(out, at + 70, static_cast<u16>(c.height));
        putU16(out, at + 72, static_cast<u16>(c.kind));
        putU16(out, at + 74, static_cast<u16>(c.table3));
        putU16(out, at + 76, static_cast<u16>(c.table4));
    }
    pad(out, 4);
    putI32(out, h + 52, rel(out.size()));
    for (u32 offset : cellOffsets)
        appendU32(out, offset);
    if (!spec.kindTiles.empty()) {
        if (spec.kindTiles.size() != 6144) throw std::invalid_argument("the kind tile tables hold 6144 values");
        pad(out, 16);
        const u64 tiles = out.size();
        putI32(out, h + 28, rel(tiles));
        out.resize(tiles + 16, 0);
        putU32(out, tiles + 4, 16);
        for (i16 v : spec.kindTiles)
            appendU16(out, static_cast<u16>(v));
    }

    // Geometry header with the mesh textures.
    pad(out, 16);
    const u64 g = out.size();
    putI32(out, h + 32, rel(g));
    out.resize(g + GeometrySize, 0);
    putU16(out, g + 4, static_cast<u16>(spec.textures.size()));
    out[g + 40] = 0x20; // textures are made from the data
    for (int i = 0; i < 8; ++i)
        out[g + 96 + i] = spec.commonTextureIds[i];
    putU16(out, g + 6, static_cast<u16>(spec.sheets.size()));
    putU16(out, g + 46, static_cast<u16>(spec.sheetColours.size()));
    const u64 index = out.size();
    putI32(out, g + 28, static_cast<i32>(index - g));
    out.resize(index + 4 * spec.textures.size(), 0);
    pad(out, 16);
    const u64 data = out.size();
    putI32(out, g + 16, static_cast<i32>(data - g));
    for (u64 i = 0; i < spec.textures.size(); ++i) {
        pad(out, 16);
        putU32(out, index + 4 * i, static_cast<u32>(out.size() - data));
        appendBytes(out, spec.textures[i]);
    }

    // The parts' masks and second textures: indexed sets {count, data offset, index offset}.
    auto textureSet = [&](const std::vector<Bytes>& set, u64 countAt, u64 dataAt, u64 indexAt) {
        if (set.empty()) return;
        putU16(out, g + countAt, static_cast<u16>(set.size()));
        pad(out, 16);
        const u64 setIndex = out.size();
        putI32(out, g + indexAt, static_cast<i32>(setIndex - g));
        out.resize(setIndex + 4 * set.size(), 0);
        pad(out, 16);
        const u64 setData = out.size();
        putI32(out, g + dataAt, static_cast<i32>(setData - g));
        for (u64 i = 0; i < set.size(); ++i) {
            pad(out, 16);
            putU32(out, setIndex + 4 * i, static_cast<u32>(out.size() - setData));
            appendBytes(out, set[i]);
        }
    };
    textureSet(spec.masks, 44, 48, 52);
    if (!spec.secondTextures.empty() || !spec.secondSheets.empty()) {
        out[g + 40] |= 0x10;
        textureSet(spec.secondTextures, 64, 72, 76);
        textureSet(spec.secondSheets, 66, 80, 84);
    }
    // The parts' sheets and their colours.
    if (!spec.sheets.empty()) {
        pad(out, 16);
        const u64 sheetIndex = out.size();
        putI32(out, g + 32, static_cast<i32>(sheetIndex - g));
        out.resize(sheetIndex + 4 * spec.sheets.size(), 0);
        pad(out, 16);
        const u64 sheetData = out.size();
        putI32(out, g + 20, static_cast<i32>(sheetData - g));
        for (u64 i = 0; i < spec.sheets.size(); ++i) {
            pad(out, 16);
            putU32(out, sheetIndex + 4 * i, static_cast<u32>(out.size() - sheetData));
            appendBytes(out, spec.sheets[i]);
        }
    }
    if (!spec.sheetColours.empty()) {
        pad(out, 16);
        putI32(out, g + 56, static_cast<i32>(out.size() - g));
        for (u32 c : spec.sheetColours)
            appendU32(out, c);
    }
    // Parts: the index table, then each record with its tile list after it.
    if (!spec.parts.empty()) {
        pad(out, 16);
        const u64 partIndex = out.size();
        putI32(out, h + 48, rel(partIndex));
        out.resize(partIndex + 4 * spec.parts.size(), 0);
        pad(out, 16);
        const u64 partArea = out.size();
        putI32(out, h + 44, rel(partArea));
        for (u64 i = 0; i < spec.parts.size(); ++i) {
            const MapPartSpec& p = spec.parts[i];
            if (p.tiles.empty()) throw std::invalid_argument("a part has at least one tile");
            pad(out, 4);
            const u64 at = out.size();
            putU32(out, partIndex + 4 * i, static_cast<u32>(at - partArea));
            out.resize(at + 20, 0);
            putU16(out, at, p.id);
            putU16(out, at + 4, p.texture);
            putU16(out, at + 6, p.sheet);
            putU16(out, at + 8, p.delay);
            putU16(out, at + 10, p.repeats);
            putU16(out, at + 12, p.framesPerStep);
            putU16(out, at + 14, static_cast<u16>(p.tiles.size()));
            putU16(out, at + 16, 20);
            for (u64 k = 0; k < p.tiles.size(); ++k) {
                const u64 e = out.size();
                out.resize(e + 8, 0);
                putU16(out, e, p.tiles[k].first);
                putU16(out, e + 2, p.tiles[k].second);
                if (k == 0) putU16(out, e + 4, p.lastFrame);
            }
        }
        putU16(out, h + 66, static_cast<u16>(spec.parts.size()));
    }

    // The mesh list: {0, count, data, index table, 0, colour animations}.
    if (!spec.meshes.empty()) {
        pad(out, 16);
        const u64 list = out.size();
        putI32(out, h + 36, rel(list));
        out.resize(list + 24, 0);
        putU32(out, list + 4, static_cast<u32>(spec.meshes.size()));
        // Colour animation i is mesh i's: the animated meshes come first.
        u32 animated = 0;
        while (animated < spec.meshes.size() && !spec.meshes[animated].colourStops.empty())
            ++animated;
        putU32(out, list + 20, animated);
        const u64 meshIndex = out.size();
        putI32(out, list + 12, static_cast<i32>(meshIndex - list));
        out.resize(meshIndex + 4 * spec.meshes.size(), 0);
        pad(out, 16);
        const u64 meshData = out.size();
        putI32(out, list + 8, static_cast<i32>(meshData - list));
        for (u64 m = 0; m < spec.meshes.size(); ++m) {
            const MapMeshSpec& mesh = spec.meshes[m];
            pad(out, 16);
            const u64 record = out.size();
            putU32(out, meshIndex + 4 * m, static_cast<u32>(record - meshData));
            out.resize(record + 20, 0);
            const u64 body = out.size();
            putI32(out, record + 8, static_cast<i32>(body - record));
            out.resize(body + 24, 0);
            putU16(out, body + 4, static_cast<u16>(mesh.items.size()));
            putU16(out, body + 6, static_cast<u16>(mesh.items.size()));
            const u64 items = out.size();
            putI32(out, body + 16, static_cast<i32>(items - body));
            u32 first = 0;
            for (u64 k = 0; k < mesh.items.size(); ++k) {
                const u64 at = out.size();
                out.resize(at + 44, 0);
                putI32(out, at, mesh.items[k].stageMode);
                putI32(out, at + 4, mesh.items[k].texture);
                putI32(out, at + 8, static_cast<i32>(k));
            }
            const u64 groups = out.size();
            putI32(out, body + 20, static_cast<i32>(groups - body));
            for (const MapMeshSpec::Item& it : mesh.items) {
                const u64 at = out.size();
                out.resize(at + 48, 0);
                putU32(out, at, it.vertexCount);
                putU32(out, at + 4, first * VertexSize);
                first += it.vertexCount;
            }
            if (first > mesh.vertices.size())
                throw std::invalid_argument("a mesh's items draw more vertices than it has");
            pad(out, 16);
            const u64 vb = out.size();
            putI32(out, body + 8, static_cast<i32>(vb - body));
            out.resize(vb + 16, 0);
            putU32(out, vb + 4, static_cast<u32>(mesh.vertices.size()));
            putU32(out, vb + 8, VertexSize);
            putU32(out, vb + 12, 16);
            for (const MapVertexSpec& v : mesh.vertices)
                appendVertex(out, v);
            // The colour stop table {0, 0, stops per vertex - 1, stops, 0, output colours}.
            if (!mesh.colourStops.empty()) {
                if (mesh.colourStops.size() != mesh.vertices.size())
                    throw std::invalid_argument("a colour animation has stops for every vertex");
                const u64 perVertex = mesh.colourStops[0].size();
                if (perVertex < 2) throw std::invalid_argument("a colour animation has two stops at least");
                pad(out, 16);
                const u64 table = out.size();
                putI32(out, body + 12, static_cast<i32>(table - body));
                out.resize(table + 24, 0);
                putU32(out, table + 8, static_cast<u32>(perVertex - 1));
                putU32(out, table + 12, 24);
                for (const std::vector<u32>& stops : mesh.colourStops) {
                    if (stops.size() != perVertex) throw std::invalid_argument("every vertex has as many stops");
                    for (u32 c : stops)
                        appendU32(out, c);
                }
                putU32(out, table + 20, static_cast<u32>(out.size() - table));
                out.resize(out.size() + 4 * mesh.vertices.size(), 0);
            }
            if (!mesh.subMeshes.empty()) writeSubMeshes(out, record, mesh.subMeshes);
        }
    }

    // The collision block, laid out like the mesh list: record -> body -> vertex block.
    if (!spec.collision.empty()) {
        pad(out, 16);
        const u64 list = out.size();
        putI32(out, h + 76, rel(list));
        out.resize(list + 16, 0);
        putU32(out, list + 4, static_cast<u32>(spec.collision.size()));
        const u64 index = out.size();
        putI32(out, list + 12, static_cast<i32>(index - list));
        out.resize(index + 4 * spec.collision.size(), 0);
        pad(out, 16);
        const u64 data = out.size();
        putI32(out, list + 8, static_cast<i32>(data - list));
        for (u64 m = 0; m < spec.collision.size(); ++m) {
            const std::vector<f32>& v = spec.collision[m];
            if (v.size() % 9 != 0) throw std::invalid_argument("a collision mesh is made of whole triangles");
            pad(out, 16);
            const u64 record = out.size();
            putU32(out, index + 4 * m, static_cast<u32>(record - data));
            out.resize(record + 12, 0);
            const u64 body = out.size();
            putI32(out, record + 8, static_cast<i32>(body - record));
            out.resize(body + 12, 0);
            const u64 vb = out.size();
            putI32(out, body + 8, static_cast<i32>(vb - body));
            out.resize(vb + 16, 0);
            putU32(out, vb + 4, static_cast<u32>(v.size() / 3));
            putU32(out, vb + 8, 12);
            putU32(out, vb + 12, 16);
            for (f32 c : v) {
                const u64 at = out.size();
                out.resize(at + 4);
                putF32(out, at, c);
            }
        }
    }

    putU16(out, h + 64, static_cast<u16>(cellCount - 1));
    putU16(out, h + 68, static_cast<u16>(kindCount));
    putU16(out, h + 70, spec.width);
    putU16(out, h + 72, spec.depth);
    putU16(out, h + 74, spec.height);
    return out;
}

Bytes mapFile(const MapFileSpec& spec) {
    std::vector<std::pair<u32, Bytes>> blocks = {{0, mapBlock(spec)}};
    if (!spec.animationIndex.empty()) {
        Bytes table;
        appendU32(table, static_cast<u32>(spec.animationIndex.size()));
        table.insert(table.end(), spec.animationIndex.begin(), spec.animationIndex.end());
        blocks.emplace_back(MapAnimationIndexBlockTag, std::move(table));
    }
    if (!spec.decalPicture.empty()) blocks.emplace_back(MapDecalPictureBlockTag, spec.decalPicture);
    if (!spec.markerPicture.empty()) blocks.emplace_back(MapMarkerPictureBlockTag, spec.markerPicture);
    if (spec.hasLights) {
        Bytes entries(16, 0);
        for (int i = 0; i < 2; ++i) {
            const MapFileSpec::LightEntry& e = i == 0 ? spec.areaLight : spec.ambientLight;
            std::copy(e.colour.begin(), e.colour.end(), entries.begin() + 8 * i);
            putF32(entries, 8 * i + 4, e.intensity);
        }
        blocks.emplace_back(MapLightEntriesBlockTag, std::move(entries));
    }
    if (!spec.colourOffsets.empty()) {
        Bytes table;
        appendU32(table, static_cast<u32>(spec.colourOffsets.size()));
        for (const MapFileSpec::LevelColourOffsets& row : spec.colourOffsets) {
            for (i8 v : row.map)
                table.push_back(static_cast<u8>(v));
            for (i8 v : row.sky)
                table.push_back(static_cast<u8>(v));
        }
        blocks.emplace_back(MapColourOffsetsBlockTag, std::move(table));
    }
    for (const auto& [tag, pack] : spec.texturePacks)
        blocks.emplace_back(tag, pack);
    if (spec.eventObjects) blocks.emplace_back(MapEventObjectBlockTag, bgTableBlock(16, {}));
    return bgBlockContainer(blocks);
}

} // namespace kivo::tools
