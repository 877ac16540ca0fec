// The map background: map/map.json gives the common background pack (file 100/999: the
// environment records, block 202, the colour sets, block 201, the light sets, block 204, and the
// map-parameter rows, block 206) and the map files, opened by name and stored packed.
//   {"sky": {"top": [r, g, b, a], "bottom": [...], "horizon": [...], "haze": [...]},
//    "params": [{"row": 0, "model": 0, "backdropScale": 1.0, "backdropOffset": [0, 0],
//                "shift": 0.0, "shader": [8 words], "tint": [r, g, b], "meshStage": 0}, ...],
//    "lights": [{"row": 0, "words": [3], "uv0": [4], "flow": [3], "uv1": [4], "gh": [2],
//                "colours": [nine [r, g, b]], "extra": [3], "sun": [x, y, z],
//                "lamp": {"at": [x, y, z], "colour": [r, g, b], "range": r, "intensity": i}}, ...],
//    "colourSets": [{"row": 0, "colours": [up to nine [r, g, b, a]]}, ...],
//    "dusk": {"top": [r, g, b, a], "bottom": [...], "horizon": [...], "haze": [...]},
//    "textures": {"common": [block tags 0-31], "overlay": true, "environment": true,
//                 "environmentPair": true},
//    "maps": [{"id": 1, "fraction": 0.0, "name": "map/field.map", "width": 8, "depth": 8,
//              "height": 2, "heights": ["22223333", ...], "terrain": ["00110000", ...],
//              "objects": [{"x": 0, "y": 0, "row": 1, "kind": 0}, ...],
//              "animationIndex": [ids], "decal": true, "texturePack": tag,
//              "litCells": [[x, y], ...], "items": [{"x": 0, "y": 0, "item": 4, "count": 1}, ...],
//              "attributes": [{"x": 0, "y": 0, "attribute": 54}, ...],
//              "tint": [r, g, b], "markerPicture": true,
//              "lights": {"area": {"colour": [r, g, b, a], "intensity": i}, "ambient": {...}}},
//             ...]}
// A map's "heights" give one digit (0-9, in height units) per cell, a string per row, rows from
// z = 0; rows and cells not given stand at "height". Its "terrain" gives each cell's terrain row
// (its attribute) the same way; cells not given are on row 0; "attributes" set single cells to
// any row, such as the zero-cost rows from 54 on. Each map is drawn from a mesh of
// its cell tops and walls (with a colour animation) and carries a panel over every cell and one
// animated part.
// The map file table (file 100/998) lists each map's id, fraction and name; the progress tables
// name maps by id.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/MapFileWriter.h"

namespace kivo::content {

namespace {

constexpr u16 CommonFileId = 100;
constexpr u16 CommonFileIndex = 999;
constexpr u16 MapFileTableIndex = 998;
constexpr u32 MapFileRowSize = 40;
constexpr u32 MapFileNameSize = 32;
constexpr u32 EnvironmentTag = 202;
constexpr u32 EnvironmentRecordSize = 48;
constexpr u32 MapParamsTag = 206;
constexpr u32 MapParamsRowSize = 56;
constexpr u32 LightSetTag = 204;
constexpr u32 ColourSetTag = 201;
constexpr u32 ObjectPartTag = 200;
constexpr u32 ColourSetRowSize = 36;
constexpr u32 OverlayTextureTag = 203, EnvironmentTextureTag = 205, EnvironmentPairTags[2] = {220, 221};

// A small picture of the common pack: a 16 x 16 gradient of `base` towards white, its name
// carrying the block's tag (textures are told apart by name and size).
Bytes CommonTexture(u32 tag, u32 base) {
    constexpr u16 Size = 16;
    Bytes rgba(static_cast<u64>(Size) * Size * 4);
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x)
            for (u32 i = 0; i < 4; ++i) {
                const u32 c = (base >> (8 * i)) & 0xFF;
                rgba[(static_cast<u64>(y) * Size + x) * 4 + i] =
                    static_cast<u8>(i == 3 ? c : c + (255 - c) * (x + y) / (2 * (Size - 1)));
            }
    return tools::btxFromRgba("bg_common_" + std::to_string(tag), Size, Size, rgba);
}

void PutF32(Bytes& out, u64 at, f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    tools::putU32(out, at, bits);
}

u32 Colour(const Node& n) {
    const std::vector<Node> c = n.Items();
    if (c.size() != 4) n.Fail("expected [r, g, b, a]");
    u32 out = 0;
    for (u32 i = 0; i < 4; ++i)
        out |= static_cast<u32>(c[i].Integer(0, 255)) << (8 * i);
    return out;
}

// One environment record of a sky: every stop of a colour alike.
Bytes EnvironmentRecord(const Node& sky) {
    sky.AllowOnly({"top", "bottom", "horizon", "haze"});
    const u32 colours[4] = {Colour(sky.At("top")), Colour(sky.At("bottom")), Colour(sky.At("horizon")),
                            Colour(sky.At("haze"))};
    Bytes record(EnvironmentRecordSize, 0);
    for (u32 k = 0; k < 3; ++k) {
        for (u32 r = 0; r < 3; ++r)
            tools::putU32(record, 4 * (3 * k + r), colours[r]);
        tools::putU32(record, 4 * (9 + k), colours[3]);
    }
    return record;
}

// Rows 0 and 1 the day's sky; with a dusk sky rows 2 and 3 its, row 3 being the one ambience
// level 1 blends to (row 2 is drawn without the map overlay).
Bytes Environment(const Node& sky, const std::optional<Node>& dusk) {
    const Bytes day = EnvironmentRecord(sky);
    std::vector<Bytes> rows = {day, day};
    if (dusk) {
        const Bytes evening = EnvironmentRecord(*dusk);
        rows.push_back(evening);
        rows.push_back(evening);
    }
    return tools::bgTableBlock(EnvironmentRecordSize, rows);
}

// The map overlay's picture: soft warm patches on clear, repeating every 32 texels.
Bytes OverlayPicture() {
    constexpr u16 Size = 32;
    Bytes rgba(static_cast<u64>(Size) * Size * 4);
    const i32 centres[3][2] = {{8, 9}, {23, 14}, {13, 26}};
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            i32 alpha = 0;
            for (const auto& c : centres) {
                // Wrapped distance, so the picture tiles without seams.
                const i32 dx = std::min<i32>(std::abs(static_cast<i32>(x) - c[0]), Size - std::abs(static_cast<i32>(x) - c[0]));
                const i32 dy = std::min<i32>(std::abs(static_cast<i32>(y) - c[1]), Size - std::abs(static_cast<i32>(y) - c[1]));
                alpha = std::max(alpha, 170 - 3 * (dx * dx + dy * dy));
            }
            const u64 at = (static_cast<u64>(y) * Size + x) * 4;
            rgba[at] = 255;
            rgba[at + 1] = 176;
            rgba[at + 2] = 96;
            rgba[at + 3] = static_cast<u8>(std::max(alpha, 0));
        }
    return tools::btxFromRgba("bg_common_203", Size, Size, rgba);
}

// The event marker's picture: a gold ring on clear, a star of four points inside it.
Bytes MarkerPicture() {
    constexpr u16 Size = 64;
    Bytes rgba(static_cast<u64>(Size) * Size * 4);
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            const i32 dx = static_cast<i32>(x) - 32, dy = static_cast<i32>(y) - 32;
            const i32 d = dx * dx + dy * dy;
            const bool ring = d >= 576 && d <= 900;
            const bool star = std::abs(dx) * std::abs(dy) <= 24 && d <= 400;
            const u32 c = ring ? 0xF040C8F0u : star ? 0xE060E0FFu : 0x00000000u;
            for (u32 i = 0; i < 4; ++i)
                rgba[(static_cast<u64>(y) * Size + x) * 4 + i] = static_cast<u8>(c >> (8 * i));
        }
    return tools::btxFromRgba("map_marker", Size, Size, rgba);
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

void Floats(const Node& n, f32* out, u32 count) {
    const std::vector<Node> v = n.Items();
    if (v.size() != count) n.Fail("expected " + std::to_string(count) + " numbers");
    for (u32 i = 0; i < count; ++i)
        out[i] = v[i].Float32();
}

// The light sets, one row per map row; rows not given keep the graphics manager's defaults.
Bytes LightSets(const Node& list) {
    std::vector<tools::BgLightSetSpec> specs;
    std::vector<u8> seen;
    for (const Node& r : list.Items()) {
        r.AllowOnly({"row", "words", "uv0", "flow", "uv1", "gh", "colours", "extra", "label", "sun", "lamp"});
        const u32 row = static_cast<u32>(r.At("row").Integer(0, 4095));
        if (row >= specs.size()) {
            specs.resize(row + 1);
            seen.resize(row + 1, 0);
        }
        if (seen[row]) r.At("row").Fail("row " + std::to_string(row) + " is given twice");
        seen[row] = 1;
        tools::BgLightSetSpec& spec = specs[row];
        if (r.Find("words")) Floats(r.At("words"), spec.words, 3);
        if (r.Find("uv0")) Floats(r.At("uv0"), spec.uv0, 4);
        if (r.Find("flow")) Floats(r.At("flow"), spec.flow, 3);
        if (r.Find("uv1")) Floats(r.At("uv1"), spec.uv1, 4);
        if (r.Find("gh")) Floats(r.At("gh"), spec.gh, 2);
        if (r.Find("colours")) {
            const std::vector<Node> colours = r.At("colours").Items();
            if (colours.size() != 9) r.At("colours").Fail("expected nine [r, g, b] colours");
            for (u32 k = 0; k < 9; ++k)
                Floats(colours[k], spec.colours[k], 3);
        }
        if (r.Find("extra")) Floats(r.At("extra"), spec.extra, 3);
        if (r.Find("label")) spec.label = r.At("label").Name();
        if (r.Find("sun")) {
            spec.hasSun = true;
            Floats(r.At("sun"), spec.sunDirection, 3);
        }
        if (const std::optional<Node> lamp = r.Find("lamp")) {
            lamp->AllowOnly({"at", "colour", "range", "intensity"});
            spec.hasLamp = true;
            Floats(lamp->At("at"), spec.lampPosition, 3);
            Floats(lamp->At("colour"), spec.lampColour, 3);
            spec.lampRange = lamp->At("range").Float32();
            spec.lampIntensity = lamp->Find("intensity") ? lamp->At("intensity").Float32() : 1.0f;
        }
    }
    return tools::bgLightSetBlock(specs);
}

// The colour-set rows: nine RGBA8 colours each, one per colour set; channels are signed bytes
// (-128 to 127; 128 to 255 give the same bytes). Rows not given are zero.
Bytes ColourSets(const Node& list) {
    std::vector<Bytes> rows;
    std::vector<u8> seen;
    for (const Node& r : list.Items()) {
        r.AllowOnly({"row", "colours"});
        const u32 row = static_cast<u32>(r.At("row").Integer(0, 4095));
        if (row >= rows.size()) {
            rows.resize(row + 1, Bytes(ColourSetRowSize, 0));
            seen.resize(row + 1, 0);
        }
        if (seen[row]) r.At("row").Fail("row " + std::to_string(row) + " is given twice");
        seen[row] = 1;
        const std::vector<Node> colours = r.At("colours").Items();
        if (colours.empty() || colours.size() > 9) r.At("colours").Fail("expected one to nine colours");
        for (u32 k = 0; k < colours.size(); ++k) {
            const std::vector<Node> c = colours[k].Items();
            if (c.size() != 4) colours[k].Fail("expected [r, g, b, a]");
            for (u32 i = 0; i < 4; ++i)
                rows[row][4 * k + i] = static_cast<u8>(c[i].Integer(-128, 255));
        }
    }
    return tools::bgTableBlock(ColourSetRowSize, rows);
}

// A small fixed noise so the grass is not flat.
u32 GrassNoise(u32 x, u32 y) {
    return ((x * 73856093u) ^ (y * 19349663u)) % 23u;
}
u32 GrassPixel(u32 x, u32 y) {
    const u32 n = GrassNoise(x, y);
    return 0xFF000000u | (60u + n) | (110u + n) << 8 | (50u + n / 2) << 16;
}

// The three mesh textures of every sample map, 64 x 64: the grass of the tops, the panel over
// each cell (grass inside a darker rim) and the earth of the walls. A map's "tint" ([r, g, b]
// in percent) scales the grass and the panel; their names then carry it, so maps of other
// tints keep textures of their own.
std::vector<Bytes> MapTextures(const u32 tint[3]) {
    constexpr u16 Size = 64;
    const bool tinted = tint[0] != 100 || tint[1] != 100 || tint[2] != 100;
    const std::string suffix = tinted ? "_" + std::to_string(tint[0]) + "_" + std::to_string(tint[1]) + "_" +
                                            std::to_string(tint[2])
                                      : "";
    auto make = [&](const std::string& name, bool tints, auto pixel) {
        Bytes rgba(static_cast<u64>(Size) * Size * 4);
        for (u32 y = 0; y < Size; ++y)
            for (u32 x = 0; x < Size; ++x) {
                const u32 c = pixel(x, y);
                for (u32 i = 0; i < 4; ++i) {
                    const u32 v = (c >> (8 * i)) & 0xFF;
                    rgba[(static_cast<u64>(y) * Size + x) * 4 + i] =
                        static_cast<u8>(tints && i < 3 ? std::min<u32>(v * tint[i] / 100, 255) : v);
                }
            }
        return tools::btxFromRgba(tints ? name + suffix : name, Size, Size, rgba);
    };
    const Bytes grass = make("map_grass", tinted, GrassPixel);
    const Bytes panel = make("map_panel", tinted, [&](u32 x, u32 y) {
        const u32 n = GrassNoise(x, y);
        const bool rim = x < 2 || y < 2 || x >= 62 || y >= 62;
        if (rim) return 0xFF000000u | (40u + n / 2) | (70u + n / 2) << 8 | (34u + n / 4) << 16;
        return 0xFF000000u | (66u + n) | (118u + n) << 8 | (56u + n / 2) << 16;
    });
    const Bytes earth = make("map_earth", false, [&](u32 x, u32 y) {
        const u32 n = GrassNoise(x, y);
        const u32 band = (y / 8) % 2 == 0 ? 8u : 0u;
        return 0xFF000000u | (100u + n + band) | (78u + n + band) << 8 | (52u + n) << 16;
    });
    return {grass, panel, earth};
}

// The part's tile sheet, 256 x 64: eight 64 x 32 tiles of grass with a flower that opens.
Bytes SheetTexture() {
    constexpr u16 Width = 256, Height = 64;
    Bytes rgba(static_cast<u64>(Width) * Height * 4);
    for (u32 y = 0; y < Height; ++y)
        for (u32 x = 0; x < Width; ++x) {
            const u32 tile = x / 64 + 4 * (y / 32);
            const i32 dx = static_cast<i32>(x % 64) - 32, dy = static_cast<i32>(y % 32) - 16;
            const i32 r = static_cast<i32>(2 + 3 * (tile % 4));
            const bool flower = dx * dx + dy * dy <= r * r;
            const u32 c = flower ? 0xFF40D0F0u : 0xFF3C7040u;
            for (u32 i = 0; i < 4; ++i)
                rgba[(static_cast<u64>(y) * Width + x) * 4 + i] = static_cast<u8>(c >> (8 * i));
        }
    return tools::btxFromRgba("map_flower_sheet", Width, Height, rgba);
}

// The still part's sheet, 64 x 32: the grass texture's top half as it is.
Bytes StillSheet() {
    constexpr u16 Width = 64, Height = 32;
    Bytes rgba(static_cast<u64>(Width) * Height * 4);
    for (u32 y = 0; y < Height; ++y)
        for (u32 x = 0; x < Width; ++x) {
            const u32 c = GrassPixel(x, y);
            for (u32 i = 0; i < 4; ++i)
                rgba[(static_cast<u64>(y) * Width + x) * 4 + i] = static_cast<u8>(c >> (8 * i));
        }
    return tools::btxFromRgba("map_grass_still_sheet", Width, Height, rgba);
}

// The ground decal of a story scene, 64 x 64: a pale ring of trodden earth.
Bytes DecalPicture() {
    constexpr u16 Size = 64;
    Bytes rgba(static_cast<u64>(Size) * Size * 4);
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            const i32 dx = static_cast<i32>(x) - 32, dy = static_cast<i32>(y) - 32;
            const i32 d = dx * dx + dy * dy;
            const u32 c = d >= 400 && d <= 900 ? 0xC0A0B8C8u : 0x00000000u;
            for (u32 i = 0; i < 4; ++i)
                rgba[(static_cast<u64>(y) * Size + x) * 4 + i] = static_cast<u8>(c >> (8 * i));
        }
    return tools::btxFromRgba("map_decal", Size, Size, rgba);
}

// A story scene's texture pack of a map: one 16 x 16 picture of stones on grass.
Bytes StonesPicture() {
    constexpr u16 Size = 16;
    Bytes rgba(static_cast<u64>(Size) * Size * 4);
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            const bool stone = ((x / 4) + (y / 4)) % 3 == 0;
            const u32 c = stone ? 0xFF8C9498u : 0xFF3C8C48u;
            for (u32 i = 0; i < 4; ++i)
                rgba[(static_cast<u64>(y) * Size + x) * 4 + i] = static_cast<u8>(c >> (8 * i));
        }
    return tools::btxFromRgba("map_stones", Size, Size, rgba);
}

Bytes MapFile(const Node& map) {
    tools::MapFileSpec spec;
    spec.width = static_cast<u16>(map.At("width").Integer(1, 32));
    spec.depth = static_cast<u16>(map.At("depth").Integer(1, 32));
    spec.height = static_cast<u16>(map.At("height").Integer(0, 9));
    spec.cells.resize(static_cast<u64>(spec.width) * spec.depth);
    for (tools::MapCellSpec& c : spec.cells)
        c.height = static_cast<i16>(spec.height);
    if (const std::optional<Node> heights = map.Find("heights")) {
        const std::vector<Node> rows = heights->Items();
        if (rows.size() > spec.depth) heights->Fail("more rows than the map is deep");
        for (u64 z = 0; z < rows.size(); ++z) {
            const std::string row = rows[z].String();
            if (row.size() > spec.width) rows[z].Fail("more cells than the map is wide");
            for (u64 x = 0; x < row.size(); ++x) {
                if (row[x] < '0' || row[x] > '9') rows[z].Fail("a cell's height is one digit");
                spec.cells[x + spec.width * z].height = static_cast<i16>(row[x] - '0');
            }
        }
    }
    // The map's own objects: a cell's third table holds the object's row, its fourth the kind.
    if (const std::optional<Node> objects = map.Find("objects")) {
        for (const Node& o : objects->Items()) {
            o.AllowOnly({"x", "y", "row", "kind"});
            const i64 x = o.At("x").Integer(0, static_cast<i64>(spec.width) - 1);
            const i64 y = o.At("y").Integer(0, static_cast<i64>(spec.depth) - 1);
            tools::MapCellSpec& c = spec.cells[static_cast<u64>(x) + spec.width * static_cast<u64>(y)];
            if (c.table3 != 0) o.Fail("two objects on one cell");
            c.table3 = static_cast<i16>(o.At("row").Integer(1, 0x7FFF));
            c.table4 = static_cast<i16>(o.Find("kind") ? o.At("kind").Integer(0, 1) : 0);
        }
    }
    // The items the map lays on its cells (drop items a scene's map change places).
    if (const std::optional<Node> items = map.Find("items")) {
        for (const Node& o : items->Items()) {
            o.AllowOnly({"x", "y", "item", "count"});
            const i64 x = o.At("x").Integer(0, static_cast<i64>(spec.width) - 1);
            const i64 y = o.At("y").Integer(0, static_cast<i64>(spec.depth) - 1);
            tools::MapCellSpec& c = spec.cells[static_cast<u64>(x) + spec.width * static_cast<u64>(y)];
            if (c.itemCount != 0) o.Fail("two items on one cell");
            c.itemId = static_cast<i16>(o.At("item").Integer(1, 760));
            c.itemCount = static_cast<i16>(o.Find("count") ? o.At("count").Integer(1, 99) : 1);
        }
    }
    // Kind 0: the grass with its panel, on terrain row 0; each other terrain row the map names
    // gets a kind of its own with the same panel.
    spec.kinds.push_back(tools::MapKindSpec{});
    if (const std::optional<Node> terrain = map.Find("terrain")) {
        const std::vector<Node> rows = terrain->Items();
        if (rows.size() > spec.depth) terrain->Fail("more rows than the map is deep");
        for (u64 z = 0; z < rows.size(); ++z) {
            const std::string row = rows[z].String();
            if (row.size() > spec.width) rows[z].Fail("more cells than the map is wide");
            for (u64 x = 0; x < row.size(); ++x) {
                if (row[x] < '0' || row[x] > '9') rows[z].Fail("a cell's terrain row is one digit");
                const i16 attribute = static_cast<i16>(row[x] - '0');
                u64 k = 0;
                while (k < spec.kinds.size() && spec.kinds[k].attribute != attribute)
                    ++k;
                if (k == spec.kinds.size()) spec.kinds.push_back(tools::MapKindSpec{attribute});
                spec.cells[x + spec.width * z].kind = static_cast<i16>(k);
            }
        }
    }
    // Cells whose terrain row needs more than one digit: {"x", "y", "attribute"}.
    if (const std::optional<Node> attributes = map.Find("attributes")) {
        for (const Node& a : attributes->Items()) {
            a.AllowOnly({"x", "y", "attribute"});
            const i64 x = a.At("x").Integer(0, static_cast<i64>(spec.width) - 1);
            const i64 y = a.At("y").Integer(0, static_cast<i64>(spec.depth) - 1);
            const i16 attribute = static_cast<i16>(a.At("attribute").Integer(0, 255));
            u64 k = 0;
            while (k < spec.kinds.size() && spec.kinds[k].attribute != attribute)
                ++k;
            if (k == spec.kinds.size()) spec.kinds.push_back(tools::MapKindSpec{attribute});
            spec.cells[static_cast<u64>(x) + spec.width * static_cast<u64>(y)].kind = static_cast<i16>(k);
        }
    }
    u32 tint[3] = {100, 100, 100};
    if (const std::optional<Node> t = map.Find("tint")) {
        const std::vector<Node> c = t->Items();
        if (c.size() != 3) t->Fail("expected [r, g, b] in percent");
        for (u32 i = 0; i < 3; ++i)
            tint[i] = static_cast<u32>(c[i].Integer(0, 255));
    }
    spec.textures = MapTextures(tint);
    const int terrain = tools::addTerrainMesh(spec, 0, 2);
    // A cell's colour (what units and objects on it are lit by) is the colour of its top only on
    // the "litCells"; every other cell has the neutral grey.
    std::vector<bool> lit(spec.cells.size(), false);
    if (const std::optional<Node> cells = map.Find("litCells"))
        for (const Node& c : cells->Items()) {
            const std::vector<Node> xy = c.Items();
            if (xy.size() != 2) c.Fail("expected [x, y]");
            const i64 x = xy[0].Integer(0, static_cast<i64>(spec.width) - 1);
            const i64 y = xy[1].Integer(0, static_cast<i64>(spec.depth) - 1);
            lit[static_cast<u64>(x) + spec.width * static_cast<u64>(y)] = true;
        }
    for (u64 i = 0; i < spec.cells.size(); ++i)
        if (!lit[i]) spec.cells[i].colourMesh = spec.cells[i].colourVertex = -1;
    // The terrain's colour animation: from its first colours the map warms a little over its
    // first frames (stop 0, the colour of level 0) and would cool towards stop 1.
    tools::MapMeshSpec& mesh = spec.meshes[static_cast<u64>(terrain)];
    for (const tools::MapVertexSpec& v : mesh.vertices) {
        auto scaled = [&](u32 r, u32 g, u32 b) {
            auto ch = [&](int i, u32 k) {
                return std::min<u32>(((v.colour >> (8 * i)) & 0xFF) * k / 100, 255) << (8 * i);
            };
            return ch(0, r) | ch(1, g) | ch(2, b) | (v.colour & 0xFF000000u);
        };
        mesh.colourStops.push_back({scaled(112, 106, 96), scaled(90, 96, 110)});
    }
    // One animated part (event 1): the grass texture's first tile steps through the four
    // frames of its sheet.
    spec.sheets.push_back(SheetTexture());
    spec.sheetColours.push_back(0xFFFFFFFFu);
    tools::MapPartSpec part;
    part.id = 1;
    part.framesPerStep = 10;
    part.lastFrame = 3;
    part.tiles = {{0, 0}};
    // A scene plays it once and waits for it.
    part.repeats = 1;
    spec.parts.push_back(part);
    // A still part (event 0): its one frame is drawn into the grass texture's top half before
    // the map's first draw, from the grass itself, so the map looks as it did.
    spec.sheets.push_back(StillSheet());
    spec.sheetColours.push_back(0xFFFFFFFFu);
    tools::MapPartSpec still;
    still.id = 0;
    still.sheet = 1;
    still.framesPerStep = 30;
    still.tiles = {{0, 0}};
    // An event scene's set-up starts event 0's parts: one pass, not a redraw every step.
    still.repeats = 1;
    spec.parts.push_back(still);
    // The script's animation index to a part id.
    if (const std::optional<Node> index = map.Find("animationIndex"))
        for (const Node& id : index->Items())
            spec.animationIndex.push_back(static_cast<u8>(id.Integer(0, 255)));
    if (map.Find("decal") && map.At("decal").Boolean()) spec.decalPicture = DecalPicture();
    if (map.Find("markerPicture") && map.At("markerPicture").Boolean()) spec.markerPicture = MarkerPicture();
    // The colour offsets by ambience level, each {"map": [r, g, b, a], "sky": [r, g, b, a]}.
    if (const std::optional<Node> levels = map.Find("colourOffsets")) {
        for (const Node& level : levels->Items()) {
            level.AllowOnly({"map", "sky"});
            tools::MapFileSpec::LevelColourOffsets row;
            auto read = [&](const char* key, std::array<i8, 4>& out) {
                const std::optional<Node> v = level.Find(key);
                if (!v) return;
                const std::vector<Node> c = v->Items();
                if (c.size() != 4) v->Fail(std::string(key) + " needs four channel offsets (r, g, b, a)");
                // Stored in the order of the channels at bits 24-31, 8-15, 16-23 and 0-7.
                constexpr int Channel[4] = {3, 1, 2, 0};
                for (int i = 0; i < 4; ++i)
                    out[static_cast<u64>(i)] = static_cast<i8>(c[static_cast<u64>(Channel[i])].Integer(-128, 127));
            };
            read("map", row.map);
            read("sky", row.sky);
            spec.colourOffsets.push_back(row);
        }
        if (spec.colourOffsets.size() > 16) levels->Fail("at most 16 ambience levels have colour offsets");
    }
    // The map's own lights over its row's set: {"area": {"colour": [r, g, b, a], "intensity": i},
    // "ambient": {...}}, both given.
    if (const std::optional<Node> lights = map.Find("lights")) {
        lights->AllowOnly({"area", "ambient"});
        spec.hasLights = true;
        for (const char* key : {"area", "ambient"}) {
            const Node entry = lights->At(key);
            entry.AllowOnly({"colour", "intensity"});
            tools::MapFileSpec::LightEntry& e = std::string(key) == "area" ? spec.areaLight : spec.ambientLight;
            const std::vector<Node> c = entry.At("colour").Items();
            if (c.size() != 4) entry.At("colour").Fail("a light's colour needs four bytes (r, g, b, a)");
            for (u64 i = 0; i < 4; ++i)
                e.colour[i] = static_cast<u8>(c[i].Integer(0, 255));
            e.intensity = entry.At("intensity").Float32();
            if (!(e.intensity >= 0.0f && e.intensity <= 16.0f)) entry.At("intensity").Fail("expected 0 to 16");
        }
    }
    // An event map: its object table, and the marker its row's label places.
    if (map.Find("eventObjects") && map.At("eventObjects").Boolean()) spec.eventObjects = true;
    // A masked grass texture: the parts on it process their sheets through a mask and draw a
    // second sheet into a second texture.
    if (map.Find("masked") && map.At("masked").Boolean()) {
        spec.masks.push_back(CommonTexture(0, 0xFFFFFFFFu));
        spec.secondTextures.push_back(CommonTexture(0, 0xFF406080u));
        spec.secondSheets.push_back(StillSheet());
    }
    // A sub-mesh: a stone slab hovering over cell (5, 4), its own texture the stones picture.
    if (map.Find("slab") && map.At("slab").Boolean()) {
        tools::MapMeshSpec::SubMesh slab;
        const f32 y = static_cast<f32>(spec.cells[5 + spec.width * 4u].height) * 0.40824896f + 0.3f;
        const f32 corners[4][5] = {{0, 0, 5, y, 4}, {1, 0, 6, y, 4}, {0, 1, 5, y, 5}, {1, 1, 6, y, 5}};
        for (int k : {0, 1, 2, 1, 3, 2})
            slab.vertices.push_back({corners[k][0], corners[k][1], corners[k][2], corners[k][3], corners[k][4]});
        slab.items.push_back({0, 0, 6});
        slab.textures.push_back(StonesPicture());
        spec.meshes[static_cast<u64>(terrain)].subMeshes.push_back(std::move(slab));
    }
    // The tag of the texture pack (1-63): the layer's dynamic texture it fills.
    if (const std::optional<Node> pack = map.Find("texturePack"))
        spec.texturePacks.emplace_back(static_cast<u32>(pack->Integer(1, 63)), StonesPicture());
    return tools::mapFile(spec);
}

} // namespace

void BuildMap(ContentBuilder& builder) {
    const Node root = builder.Source("map/map.json").Root();
    root.AllowOnly({"sky", "dusk", "params", "lights", "colourSets", "objectParts", "textures", "maps"});
    std::vector<std::pair<u32, Bytes>> blocks = {{EnvironmentTag, Environment(root.At("sky"), root.Find("dusk"))},
                                                 {MapParamsTag, MapParams(root.At("params"))}};
    if (root.Find("lights")) blocks.emplace_back(LightSetTag, LightSets(root.At("lights")));
    if (root.Find("colourSets")) blocks.emplace_back(ColourSetTag, ColourSets(root.At("colourSets")));
    if (const std::optional<Node> objects = root.Find("objectParts")) {
        // Byte n: the part id that event object number n starts, reverses and asks about.
        std::vector<Bytes> rows;
        for (const Node& id : objects->Items())
            rows.push_back({static_cast<u8>(id.Integer(0, 255))});
        blocks.emplace_back(ObjectPartTag, tools::bgTableBlock(1, rows));
    }
    // The pack's textures: blocks 0-31 that the maps' texture slots fall back on, the overlay's
    // and the environment textures.
    if (const std::optional<Node> textures = root.Find("textures")) {
        textures->AllowOnly({"common", "overlay", "environment", "environmentPair"});
        if (const std::optional<Node> common = textures->Find("common"))
            for (const Node& tag : common->Items()) {
                const u32 t = static_cast<u32>(tag.Integer(0, 31));
                blocks.emplace_back(t, CommonTexture(t, 0xFF5A7896u));
            }
        if (textures->Find("overlay") && textures->At("overlay").Boolean())
            blocks.emplace_back(OverlayTextureTag, OverlayPicture());
        if (textures->Find("environment") && textures->At("environment").Boolean())
            blocks.emplace_back(EnvironmentTextureTag, CommonTexture(EnvironmentTextureTag, 0xFF806040u));
        if (textures->Find("environmentPair") && textures->At("environmentPair").Boolean())
            for (const u32 tag : EnvironmentPairTags)
                blocks.emplace_back(tag, CommonTexture(tag, 0xFF404040u));
    }
    builder.AddGameFile(CommonFileId, CommonFileIndex, tools::bgBlockContainer(blocks), Packing::Zip, root);
    // The map files sit beside the common pack in file 100, found by their names' hashes.
    u16 index = 0;
    const std::vector<Node> maps = root.At("maps").Items();
    Bytes table(16 + MapFileRowSize * maps.size(), 0);
    tools::putU32(table, 4, static_cast<u32>(maps.size()));
    tools::putU32(table, 8, 16);
    tools::putU32(table, 12, MapFileRowSize);
    std::vector<std::pair<i64, f32>> rows;
    for (const Node& map : maps) {
        map.AllowOnly({"id", "fraction", "name", "width", "depth", "height", "heights", "terrain", "objects",
                       "animationIndex", "decal", "texturePack", "litCells", "items", "eventObjects", "masked",
                       "slab", "colourOffsets", "tint", "markerPicture", "attributes", "lights"});
        const Node name = map.At("name");
        if (index == MapFileTableIndex) name.Fail("too many maps");
        const i64 id = map.At("id").Integer(1, 0xFFFF);
        const f32 fraction = map.Find("fraction") ? map.At("fraction").Float32() : 0.0f;
        if (std::find(rows.begin(), rows.end(), std::make_pair(id, fraction)) != rows.end())
            map.At("id").Fail("map id " + std::to_string(id) + " is given twice at one fraction");
        rows.emplace_back(id, fraction);
        if (name.Name().size() >= MapFileNameSize) name.Fail("a map file name has at most 31 characters");
        const u64 row = 16 + MapFileRowSize * index;
        tools::putU32(table, row, static_cast<u32>(id));
        PutF32(table, row + 4, fraction);
        std::memcpy(table.data() + row + 8, name.Name().data(), name.Name().size());
        builder.AddNamedGameFile(CommonFileId, index++, name.Name(), MapFile(map), Packing::Zip, name);
    }
    builder.AddGameFile(CommonFileId, MapFileTableIndex, table, Packing::Zip, root);
}

} // namespace kivo::content
