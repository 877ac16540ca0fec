// The map background: map/map.json gives the common background pack (file 100/999: the
// map-parameter rows, block 206) and the map files, opened by name and stored packed.
//   {"params": [{"row": 0, "model": 0, "backdropScale": 1.0, "backdropOffset": [0, 0],
//                "shift": 0.0, "shader": [8 words], "tint": [r, g, b], "meshStage": 0}, ...],
//    "maps": [{"id": 1, "name": "map/field.map", "width": 8, "depth": 8, "height": 2}, ...]}
// The map file table (file 100/998) lists each map's id and name; the progress tables name maps
// by id.
#include <algorithm>
#include <cstring>

#include "content/ContentBuilder.h"
#include "content/Steps.h"

namespace kivo::content {

namespace {

constexpr u16 CommonFileId = 100;
constexpr u16 CommonFileIndex = 999;
constexpr u16 MapFileTableIndex = 998;
constexpr u32 MapFileRowSize = 40;
constexpr u32 MapFileNameSize = 32;
constexpr u32 MapParamsTag = 206;
constexpr u32 MapParamsRowSize = 56;
constexpr u32 MapHeaderAt = 16;
constexpr u32 MapHeaderSize = 80;
constexpr u32 CellKindSize = 32;

void PutF32(Bytes& out, u64 at, f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    tools::putU32(out, at, bits);
}

// Block container: u32 not read, u32 n, n u32 offsets, u32 not read, n u32 tags, then the
// blocks on 16-byte boundaries.
Bytes BlockContainer(const std::vector<std::pair<u32, Bytes>>& blocks) {
    const u64 n = blocks.size();
    Bytes out;
    tools::appendU32(out, 0);
    tools::appendU32(out, static_cast<u32>(n));
    out.resize(out.size() + 4 * n + 4, 0);
    for (const auto& b : blocks)
        tools::appendU32(out, b.first);
    for (u64 i = 0; i < n; ++i) {
        out.resize(tools::alignUp(out.size(), 16), 0);
        tools::putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        tools::appendBytes(out, blocks[i].second);
    }
    return out;
}

Bytes MapParams(const Node& list) {
    const std::vector<Node> rows = list.Items();
    u32 count = 0;
    for (const Node& r : rows)
        count = std::max<u32>(count, static_cast<u32>(r.At("row").Integer(0, 4095)) + 1);
    Bytes out(16 + static_cast<u64>(count) * MapParamsRowSize, 0);
    tools::putU32(out, 4, count);
    tools::putU32(out, 8, 16);
    tools::putU32(out, 12, MapParamsRowSize);
    std::vector<u8> seen(count, 0);
    for (const Node& r : rows) {
        r.AllowOnly({"row", "model", "backdropScale", "backdropOffset", "shift", "shader", "tint", "meshStage"});
        const u32 row = static_cast<u32>(r.At("row").Integer(0, 4095));
        if (seen[row]) r.At("row").Fail("row " + std::to_string(row) + " is given twice");
        seen[row] = 1;
        const u64 at = 16 + static_cast<u64>(row) * MapParamsRowSize;
        tools::putU32(out, at, static_cast<u32>(static_cast<i32>(r.At("model").Integer(0, 0xFFFF))));
        PutF32(out, at + 4, r.At("backdropScale").Float32());
        const std::vector<Node> offset = r.At("backdropOffset").Items();
        if (offset.size() != 2) r.At("backdropOffset").Fail("expected [x, y]");
        PutF32(out, at + 8, offset[0].Float32());
        PutF32(out, at + 12, offset[1].Float32());
        PutF32(out, at + 16, r.At("shift").Float32());
        const std::vector<Node> shader = r.At("shader").Items();
        if (shader.size() != 8) r.At("shader").Fail("expected 8 shader parameters");
        for (u32 i = 0; i < 8; ++i)
            tools::putU32(out, at + 20 + 4 * i, static_cast<u32>(shader[i].Integer(0, 0xFFFFFFFFll)));
        const std::vector<Node> tint = r.At("tint").Items();
        if (tint.size() != 3) r.At("tint").Fail("expected [r, g, b]");
        for (u32 i = 0; i < 3; ++i)
            out[at + 52 + i] = static_cast<u8>(tint[i].Integer(0, 255));
        out[at + 55] = static_cast<u8>(r.At("meshStage").Integer(0, 255));
    }
    return out;
}

// The map block of a flat map: the header (at byte 16) gives the extent, one cell kind and no
// meshes, parts or collision block.
Bytes MapBlock(const Node& map) {
    const u16 width = static_cast<u16>(map.At("width").Integer(1, 32));
    const u16 depth = static_cast<u16>(map.At("depth").Integer(1, 32));
    const u16 height = static_cast<u16>(map.At("height").Integer(0, 255));
    Bytes out(MapHeaderAt + MapHeaderSize + CellKindSize, 0);
    tools::putU16(out, 10, MapHeaderAt);
    const u64 h = MapHeaderAt;
    tools::putU32(out, h + 40, MapHeaderSize); // the cell-kind table, from the header
    tools::putU16(out, h + 64, static_cast<u16>(width * depth - 1));
    tools::putU16(out, h + 68, 1);
    tools::putU16(out, h + 70, width);
    tools::putU16(out, h + 72, depth);
    tools::putU16(out, h + 74, height);
    const u64 kind = h + MapHeaderSize;
    tools::putU16(out, kind + 8, 0xFFFF); // no panel
    return out;
}

} // namespace

void BuildMap(ContentBuilder& builder) {
    const Node root = builder.Source("map/map.json").Root();
    root.AllowOnly({"params", "maps"});
    builder.AddGameFile(CommonFileId, CommonFileIndex, BlockContainer({{MapParamsTag, MapParams(root.At("params"))}}),
                        Packing::Zip, root);
    // The map files sit beside the common pack in file 100, found by their names' hashes.
    u16 index = 0;
    const std::vector<Node> maps = root.At("maps").Items();
    Bytes table(16 + MapFileRowSize * maps.size(), 0);
    tools::putU32(table, 4, static_cast<u32>(maps.size()));
    tools::putU32(table, 8, 16);
    tools::putU32(table, 12, MapFileRowSize);
    std::vector<i64> ids;
    for (const Node& map : maps) {
        map.AllowOnly({"id", "name", "width", "depth", "height"});
        const Node name = map.At("name");
        if (index == MapFileTableIndex) name.Fail("too many maps");
        const i64 id = map.At("id").Integer(1, 0xFFFF);
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) map.At("id").Fail("map id " + std::to_string(id) + " is given twice");
        ids.push_back(id);
        if (name.Name().size() >= MapFileNameSize) name.Fail("a map file name has at most 31 characters");
        const u64 row = 16 + MapFileRowSize * index;
        tools::putU32(table, row, static_cast<u32>(id));
        std::memcpy(table.data() + row + 8, name.Name().data(), name.Name().size());
        builder.AddNamedGameFile(CommonFileId, index++, name.Name(), BlockContainer({{0, MapBlock(map)}}),
                                 Packing::Zip, name);
    }
    builder.AddGameFile(CommonFileId, MapFileTableIndex, table, Packing::Zip, root);
}

} // namespace kivo::content
