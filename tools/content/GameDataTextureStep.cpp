// The game data's shared texture packs: graphics/textures.json -> words 4-12 of the game data.
//   {"common": [{"name": "item_icons", "picture": "item-icons.png", "slot": 0}, ...], (word 4, at most 26)
//    (an entry with "palettes": {"count", "colours", "from": [r, g, b], "to": [r, g, b],
//    "tables": [{"table": 1, "graphic": 101}, ...]} instead of a picture is a pack of palette
//    blobs; a "tables" entry's palette holds the colours of that unit graphic's sheet)
//    "sheets": [{"language": 1, "name": "sheet_en", "picture": "sheet-en.png"}], (word 5 + language)
//    "icons": [{"name": "map_icon_00", "picture": "map-icon.png", "ash": true}]} (word 3)
// Each picture becomes one RGBA BTX image; the game puts entry i of word 4 into texture-pack
// slot i and the sheet of its text language into slot 26.
#include <filesystem>
#include <map>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/MenuPackWriter.h"

namespace kivo::content {

// The sheet of a unit graphic's pictures (GraphicsStep.cpp).
IndexedImage SheetOf(ContentBuilder& builder, const Node& files);

namespace {

constexpr u32 MapIconWord = 3;
constexpr u32 CommonTextureWord = 4;
constexpr u32 LanguageTextureWord0 = 5;
constexpr i64 TextLanguages = 8;
constexpr size_t CommonSlots = 26;

tools::Bytes PictureBtx(ContentBuilder& builder, const Node& t) {
    const Node file = t.At("picture");
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
    tools::Bytes rgba(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i) {
        const u32 c = png.palette[png.pixels[i]];
        for (u32 k = 0; k < 4; ++k)
            rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
    }
    return tools::btxFromRgba(t.At("name").String(), static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
}

// A set of palette blobs (u32 total length, u32 colour-data length, u32 colour-data offset 12,
// the colours as RGBA): palette i of `count` runs from dark to light in `colours` steps, its hue
// moving from `from` to `to` over the set.
// The palette of unit graphic `id`'s frame sheet (graphics/units.json), as the graphic holds it.
std::vector<u32> UnitGraphicPalette(ContentBuilder& builder, const Node& where, i64 id) {
    const Node units = builder.Source("graphics/units.json").Root();
    for (const Node& g : units.At("graphics").Items()) {
        if (g.At("id").Integer(1, 0xFFFF) != id) continue;
        const std::optional<Node> frame = g.Find("frame");
        return SheetOf(builder, frame ? *frame : g.At("picture")).palette;
    }
    where.Fail("no unit graphic " + std::to_string(id));
    return {};
}

tools::Bytes PaletteSet(ContentBuilder& builder, const Node& p) {
    p.AllowOnly({"count", "colours", "from", "to", "tables"});
    const i64 count = p.At("count").Integer(1, 256), colours = p.At("colours").Integer(1, 256);
    auto rgb = [&](const char* key) {
        std::vector<i64> v;
        for (const Node& c : p.At(key).Items())
            v.push_back(c.Integer(0, 255));
        if (v.size() != 3) p.At(key).Fail("a colour is three numbers");
        return v;
    };
    const std::vector<i64> from = rgb("from"), to = rgb("to");
    std::vector<tools::Bytes> blobs;
    for (i64 i = 0; i < count; ++i) {
        const double t = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
        tools::Bytes b(12 + 4 * static_cast<u64>(colours), 0);
        tools::putU32(b, 0, static_cast<u32>(b.size()));
        tools::putU32(b, 4, static_cast<u32>(4 * colours));
        tools::putU32(b, 8, 12);
        for (i64 k = 0; k < colours; ++k) {
            const double light = static_cast<double>(k + 1) / static_cast<double>(colours);
            u32 c = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                const double v = (static_cast<double>(from[ch]) + (static_cast<double>(to[ch] - from[ch])) * t) * light;
                c |= static_cast<u32>(v + 0.5) << (8 * ch);
            }
            tools::putU32(b, 12 + 4 * static_cast<u64>(k), c);
        }
        blobs.push_back(std::move(b));
    }
    // Palettes that are units' colour tables hold the colours of a unit graphic, padded to whole
    // 8-colour blocks (the palette slots take 32-byte blocks) and at least as many as the others.
    if (const std::optional<Node> tables = p.Find("tables"))
        for (const Node& t : tables->Items()) {
            t.AllowOnly({"table", "graphic"});
            const i64 table = t.At("table").Integer(0, count - 1);
            const std::vector<u32> colours = UnitGraphicPalette(builder, t, t.At("graphic").Integer(1, 0xFFFF));
            const u64 n = std::max<u64>(static_cast<u64>(p.At("colours").Integer(1, 256)), (colours.size() + 7) / 8 * 8);
            tools::Bytes b(12 + 4 * n, 0);
            tools::putU32(b, 0, static_cast<u32>(b.size()));
            tools::putU32(b, 4, static_cast<u32>(4 * n));
            tools::putU32(b, 8, 12);
            for (u64 k = 0; k < colours.size(); ++k)
                tools::putU32(b, 12 + 4 * k, colours[k]);
            blobs[static_cast<u64>(table)] = std::move(b);
        }
    return tools::menuPack(blobs);
}

} // namespace

void AddGameDataTextures(ContentBuilder& builder, tools::GameDataWriter& data) {
    const std::string file = "graphics/textures.json";
    if (!std::filesystem::exists(builder.SourcePath(file))) return;
    const Node root = builder.Source(file).Root();
    root.AllowOnly({"common", "sheets", "icons"});
    // An entry goes into the next slot, or into the one its "slot" names; slots passed over
    // stay empty.
    std::vector<tools::Bytes> common;
    for (const Node& t : root.At("common").Items()) {
        t.AllowOnly({"name", "picture", "palettes", "slot"});
        if (const std::optional<Node> slot = t.Find("slot")) {
            const auto n = static_cast<size_t>(slot->Integer(0, static_cast<i64>(CommonSlots) - 1));
            if (n < common.size()) slot->Fail("slot " + std::to_string(n) + " is filled already");
            common.resize(n);
        }
        if (common.size() == CommonSlots) t.Fail("the game loads at most 26 language-independent textures");
        const std::optional<Node> palettes = t.Find("palettes");
        common.push_back(palettes ? PaletteSet(builder, *palettes) : PictureBtx(builder, t));
    }
    data.setBlock(CommonTextureWord, tools::offsetBlock(common));
    std::map<i64, tools::Bytes> sheets;
    for (const Node& t : root.At("sheets").Items()) {
        t.AllowOnly({"language", "name", "picture"});
        const Node language = t.At("language");
        const i64 n = language.Integer(0, TextLanguages - 1);
        if (sheets.count(n) != 0) language.Fail("language " + std::to_string(n) + " has a sheet already");
        sheets[n] = PictureBtx(builder, t);
    }
    for (auto& [n, sheet] : sheets)
        data.setBlock(LanguageTextureWord0 + static_cast<u32>(n), tools::offsetBlock({sheet}));
    // The map icons by icon number; an "ash" icon is stored packed.
    std::vector<tools::Bytes> icons;
    if (const std::optional<Node> list = root.Find("icons")) {
        for (const Node& t : list->Items()) {
            t.AllowOnly({"name", "picture", "ash"});
            tools::Bytes btx = PictureBtx(builder, t);
            const std::optional<Node> ash = t.Find("ash");
            icons.push_back(ash && ash->Boolean() ? tools::ashBlock(btx) : std::move(btx));
        }
    }
    if (!icons.empty()) data.setBlock(MapIconWord, tools::offsetBlock(icons));
}

} // namespace kivo::content
