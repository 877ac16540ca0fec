// The menu packs: menu/menu.json, file 500 with every index the menu resource manager reads.
//   {"common textures": [{"name", "picture"}], "chip packs": [{"pack", "language", "textures"}],
//    (a texture is a PNG "picture" or "words" set in system fonts, see WordPictureRgba),
//    "layouts": [name or {"name", "source"}...], "fixed layouts": [{"id", "name", "source"}],
//    "parts": [name or {"name", "source"}...], "presets": [[archive...], [archive...]],
//    "font set": [{"name", "font", "states": [{"state", "font"}]}] (pack 10263's "fontset" entry),
//    "parts windows": [{"layout", "source", "chips": [{"number", "picture"}]}],
//    "list params": [{"package", "pane", "values": [a, b]}],
//    "commands": [{"row", "name", "icon", "second", "pointer second", "menu", "entry"}],
//    "icons": [{"icon", "square"}], "voices": [{"kind", "number", "cue", "voice cue"}],
//    "voice remap": [[number, replacement]], "days": [value...], "pointer shapes": [{"row", "shape", "mark"}],
//    "constants": [{"row", "value"}],
//    "colours": [{"row", "rgba": [r, g, b, a]}] (word 36: the colour table), "second file": [[byte...]...],
//    "colour sets": [{"row", "colours": [fill, outline, shadow, fourth]}] (word 38: colour codes of
//    colour-table rows; 255 leaves the fourth off),
//    "confirm labels": [{"row", "value"}] (word 47: the confirm window's answer text ids),
//    "organize effect settings": {"start delay", "sound timing", "skip sound", "level-up sound"}
//    (word 37, one row: u16 +0, bytes +2, +3, +4),
//    "class change animation": [set, set, set] (word 46: three sprite animation entries in the
//    form of animation/sprites.json, their offsets at +8, +12 and +16 of the block),
//    "class faces": [[byte...]...], "class items": [{"class", "item"}],
//    "shop stock": [{"item", "owned", "member", "flags": [row...], "values": {"kind": value}}],
//    "shop limited": [item or {"item", "class points": {"class": points}}...] (classes 24-43),
//    "auction prices": [coefficient...] (word 56, the auction's eleven price coefficients),
//    "shop files": [{"index", "picture"} or {"index", "sprites": [{"picture", "frames"}...]}]}
// A shop picture is file 500 at its index, a compressed block of the game's LZ method around
// one BTX texture; a shop sprite file holds one or three sprites, each a BTX sheet and an
// animation of one motion stepping through `frames` cells of the sheet's square frames.
// A command row's "menu" and "entry" names are the pair menus find the row by. The second
// file (500/10243) and the class-face file (500/10256) are kept whole by the game: here one
// table of the byte rows given, at word 2.
// A preset archive is a list of text presets: {"name", "font", "glyph": [w, h],
// "color": [r, g, b, a], "spacing", "gradation": {"type" 0-3, "blend" 0-3, "colors": [[r, g, b, a]...]},
// "emboss": {"elevation", "azimuth", "depth", "gloss"}, "tags": [{"state", "font", "glyph", "spacing"}]}.
// A layout given by name only holds its name in its "lyt" entry; one with a source is the pane
// tree of a layout description (tools/writers/LayoutWriter.h) that a window loads. The fixed
// layouts 0-18 are loaded by id: those not given stay empty. A parts layout with a source is the
// content a parts pane naming it shows.
// A parts window is a layout package of parts data (the text form of
// tools/writers/PartsDataWriter.h): its layout name follows the "layouts" in the common data,
// and the package is file 500 at that layout id; its chip textures are files 500/number.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <map>
#include <set>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "writers/FontSetWriter.h"
#include "writers/LayoutWriter.h"
#include "writers/MenuDataWriter.h"
#include "writers/MenuPackWriter.h"
#include "writers/PartsDataWriter.h"
#include "writers/TaggedTextWriter.h"
#include "writers/PictureWriter.h"
#include "writers/ShopFileWriter.h"
#include "writers/SpriteAnimWriter.h"
#include "writers/TextPresetWriter.h"
#include "writers/WordPictureWriter.h"

namespace kivo::content {

namespace {

constexpr u16 MenuFileId = 500;
constexpr u16 MenuDataIndex = 10241;
constexpr u16 FirstIndex = 10242;
constexpr u16 LastIndex = 10337;
constexpr u16 CommonDataIndex = 10242;
constexpr u16 PartsDataIndex = 10257;
constexpr u16 TexturePackIndex = 10259;
constexpr u16 PresetIndices[2] = {10261, 10262};
constexpr u16 FontsetIndex = 10263;
// The gallery table's section of the menu data and the file of its pictures.
constexpr u32 GalleryTableWord = 89;
constexpr u16 GalleryPictureFile = 760;
// The class items' section: the u16 item id a class asks for, by class id.
constexpr u32 ClassItemTableWord = 90;
// The class-change animation block of the unit detail's class change.
constexpr u32 ClassChangeAnimationWord = 46;
// The sortie team screen's battle rows (224 bytes, by sortie battle index) and the stage list
// (44-byte rows: u16 stage id, u16 battle index at 12). Word 31 is the shops' limited stock.
constexpr u32 SortieBattleTableWord = 33, StageListTableWord = 32;
constexpr u32 ShopTrackingWord = 26;
// The limited stock's rows carry the class points of classes 24-43; the auction price table.
constexpr u32 ClassPointsFirstClass = 24, LimitedRowBytes = 22;
constexpr u32 AuctionPriceTableWord = 56;
// The fortune ring's icon table: 4-byte rows, the u16 icon number at byte 2.
constexpr u32 FortuneIconTableWord = 34;
// The fortune icons' remap: 2-byte rows, the picture number each icon number shows.
constexpr u32 FortuneIconRemapWord = 43;
constexpr u16 SecondFileIndex = 10243;
constexpr u16 ClassFaceIndex = 10256;
constexpr int FixedLayoutCount = 19;
constexpr u16 ChipIndices[26] = {
    10260, 10264, 10266, 10267, 10268, 10269, 10270, 10265, 10271, 10272, 10274, 10275, 10276,
    10277, 10278, 10279, 10280, 10281, 10273, 10282, 10290, 10298, 10306, 10322, 10314, 10330,
};
const char* const kLanguages[] = {"ja", "en", "fr", "de", "es", "zh-cn", "zh-tw", "ko"};

Bytes NameBytes(const std::string& name) {
    return tools::toBytes(std::string_view(name));
}

// The menu packs' textures are drawn through the layouts' texture database, which takes
// full-colour textures: each picture (a PNG under graphics/, or words set in a font) becomes an
// RGBA image of its own.
Bytes TextureArchive(ContentBuilder& builder, const Node& list) {
    std::vector<std::pair<std::string, Bytes>> textures;
    for (const Node& t : list.Items()) {
        t.AllowOnly({"name", "picture", "words", "fonts", "size", "glyph", "rgba", "align"});
        const std::string name = t.At("name").String();
        u16 width = 0, height = 0;
        Bytes rgba;
        if (t.Find("words")) {
            if (t.Find("picture")) t.Fail("a texture gives \"picture\" or \"words\", not both");
            rgba = WordPictureRgba(t, width, height);
        } else {
            const Node file = t.At("picture");
            const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
            rgba.resize(png.pixels.size() * 4);
            for (std::size_t i = 0; i < png.pixels.size(); ++i) {
                const u32 c = png.palette[png.pixels[i]];
                for (u32 k = 0; k < 4; ++k)
                    rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
            }
            width = static_cast<u16>(png.width);
            height = static_cast<u16>(png.height);
        }
        textures.emplace_back(name, tools::btxFromRgba(name, width, height, rgba));
    }
    return tools::menuTextureArchive(textures);
}

void ReadPair(const Node& n, f32 out[2]) {
    const std::vector<Node> v = n.Items();
    if (v.size() != 2) n.Fail("two numbers are needed");
    for (int i = 0; i < 2; ++i)
        out[i] = v[i].Float32();
}

Bytes PresetArchive(const Node& archive) {
    std::vector<tools::TextPresetDesc> presets;
    for (const Node& p : archive.Items()) {
        p.AllowOnly({"name", "font", "glyph", "color", "spacing", "gradation", "emboss", "tags"});
        tools::TextPresetDesc d;
        d.name = p.At("name").Name();
        d.fontName = p.StringOr("font", "");
        if (const auto g = p.Find("glyph")) ReadPair(*g, d.glyphSize);
        if (const auto c = p.Find("color")) {
            const std::vector<Node> v = c->Items();
            if (v.size() != 4) c->Fail("four numbers are needed");
            for (int i = 0; i < 4; ++i)
                d.textColor[i] = v[i].Float32();
        }
        if (const auto s = p.Find("spacing")) d.letterSpacing = s->Float32();
        if (const auto g = p.Find("gradation")) {
            g->AllowOnly({"type", "blend", "colors"});
            d.gradationOn = 1;
            d.gradationType = static_cast<u8>(g->At("type").Integer(0, 3));
            if (const auto b = g->Find("blend")) d.gradationBlend = static_cast<u8>(b->Integer(0, 3));
            if (const auto cs = g->Find("colors")) {
                const std::vector<Node> list = cs->Items();
                if (list.empty() || list.size() > 8) cs->Fail("one to eight colours are needed");
                for (std::size_t k = 0; k < list.size(); ++k) {
                    const std::vector<Node> v = list[k].Items();
                    if (v.size() != 4) list[k].Fail("four numbers are needed");
                    for (int i = 0; i < 4; ++i)
                        d.gradationColors[k][i] = v[i].Float32();
                }
            }
        }
        if (const auto e = p.Find("emboss")) {
            e->AllowOnly({"elevation", "azimuth", "depth", "gloss"});
            d.embossOn = 1;
            if (const auto v = e->Find("elevation")) d.embossElevation = v->Float32();
            if (const auto v = e->Find("azimuth")) d.embossAzimuth = v->Float32();
            if (const auto v = e->Find("depth")) d.embossDepth = static_cast<u8>(v->Integer(0, 255));
            if (const auto v = e->Find("gloss")) d.embossGloss = static_cast<u8>(v->Integer(0, 255));
        }
        if (const auto tags = p.Find("tags"))
            for (const Node& t : tags->Items()) {
                t.AllowOnly({"state", "font", "glyph", "spacing"});
                tools::TextPresetTagDesc tag;
                tag.state = static_cast<i32>(t.At("state").Integer(0, 255));
                tag.fontName = t.StringOr("font", d.fontName);
                tag.glyphSize[0] = d.glyphSize[0];
                tag.glyphSize[1] = d.glyphSize[1];
                if (const auto g = t.Find("glyph")) ReadPair(*g, tag.glyphSize);
                tag.letterSpacing = d.letterSpacing;
                if (const auto s = t.Find("spacing")) tag.letterSpacing = s->Float32();
                d.tags.push_back(std::move(tag));
            }
        presets.push_back(std::move(d));
    }
    return tools::textPresetArchive(presets);
}

// A layout a window loads: its pane tree from the layout description {"name", "source"}
// (LayoutWriter.h), as an archive with the layout as its "lyt" entry.
Bytes LayoutFromSource(ContentBuilder& builder, const Node& l) {
    return tools::buildLayoutArchive(l.At("name").String(), ReadLayoutDescription(builder, l.At("source"), "menu/"));
}

// A gallery picture: the PNG's colours as a 32-bit image record in a picture pack (an image
// pane shows the colours as they are; it has no palette to look indices up in).
Bytes GalleryPictureOf(ContentBuilder& builder, const Node& file, u64 id) {
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file, 1920);
    tools::PictureImage image;
    image.width = static_cast<u16>(png.width);
    image.height = static_cast<u16>(png.height);
    image.bitsPerPixel = 32;
    image.id = id;
    image.pixels.resize(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
        for (u32 k = 0; k < 4; ++k)
            image.pixels[4 * i + k] = static_cast<u8>(png.palette[png.pixels[i]] >> (8 * k));
    tools::ImageRecordSpec spec;
    spec.image = image;
    return tools::picturePack(tools::kPackKindPicture, {tools::imageRecord(spec)});
}

} // namespace

// A word picture: {"name", "words", "fonts": [system font...], "size": [w, h], "glyph": pixels,
// "rgba": [r, g, b, a], "align": 0-2}, the words set in the first font that has each letter.
std::vector<u8> WordPictureRgba(const Node& t, u16& width, u16& height) {
    tools::WordPictureDesc d;
    d.text = t.At("words").String();
    for (const Node& f : t.At("fonts").Items())
        d.fonts.push_back(SystemFontOf(f));
    if (d.fonts.empty()) t.At("fonts").Fail("one font or more is needed");
    const std::vector<Node> size = t.At("size").Items();
    if (size.size() != 2) t.At("size").Fail("a width and a height are needed");
    d.width = static_cast<u32>(size[0].Integer(1, 2048));
    d.height = static_cast<u32>(size[1].Integer(1, 2048));
    d.pixelSize = static_cast<u32>(t.At("glyph").Integer(1, 512));
    if (const std::optional<Node> c = t.Find("rgba")) {
        const std::vector<Node> v = c->Items();
        if (v.size() != 4) c->Fail("four numbers 0-255 are needed");
        for (int i = 0; i < 4; ++i)
            d.colour[i] = static_cast<u8>(v[i].Integer(0, 255));
    }
    d.align = static_cast<u8>(t.IntegerOr("align", 1, 0, 2));
    Bytes rgba;
    std::string error;
    if (!tools::renderWordPicture(d, rgba, error)) t.At("words").Fail(error);
    width = static_cast<u16>(d.width);
    height = static_cast<u16>(d.height);
    return rgba;
}

// One BTX texture of a PNG under menu/, texel for texel.
static Bytes ShopPictureBtx(ContentBuilder& builder, const Node& picture, const std::string& name) {
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("menu/" + picture.String()), picture, 2048);
    Bytes rgba(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i) {
        const u32 c = png.palette[png.pixels[i]];
        for (u32 k = 0; k < 4; ++k) {
            rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
        }
    }
    return tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
}

// A standing figure: motion 0 of set 0 shows cells 0..frames-1 for 8 frames each.
static Bytes ShopSpriteAnimation(u32 frames) {
    tools::SpriteAnimWriter w;
    tools::SpriteAnimMotion m;
    m.length = static_cast<u16>(8 * frames);
    for (u32 k = 0; k < frames; ++k) {
        tools::SpriteAnimCell cell;
        cell.parts.push_back(tools::SpriteAnimPart{-8, -16, 16, 16, static_cast<u16>(16 * k), 0});
        m.commands.push_back(tools::spriteCommand(static_cast<u16>(8 * k), 0, static_cast<u16>(w.addCell(cell))));
    }
    w.setMotion(0, 0, m);
    return w.build();
}

void BuildMenuPacks(ContentBuilder& builder) {
    const Node root = builder.Source("menu/menu.json").Root();
    root.AllowOnly({"common textures", "chip packs",    "layouts",     "fixed layouts", "parts",     "presets",
                    "font set",        "parts windows", "list params", "commands",      "icons",     "month lengths",
                    "menu texts",      "voices",        "voice remap", "days",          "constants", "colours", "colour sets",
                    "confirm labels",  "class change animation", "organize effect settings",
                    "second file",     "class faces",   "step notices",  "gallery",       "notices",
                    "select help", "pointer shapes", "class items", "sortie battles", "stage list",
                    "sortie map pictures", "shop stock", "shop limited", "shop tracking", "shop files", "fortune icons",
                    "fortune icon remap", "auction prices"});
    std::map<u16, Bytes> packs;
    u64 nextId = 1;
    packs[TexturePackIndex] = tools::menuPack({TextureArchive(builder, root.At("common textures"))});
    for (const Node& c : root.At("chip packs").Items()) {
        c.AllowOnly({"pack", "language", "textures"});
        const int pack = static_cast<int>(c.At("pack").Integer(0, 25));
        int language = 0;
        if (const std::optional<Node> l = c.Find("language")) {
            if (pack < 19) l->Fail("only chip packs 19-25 are per language");
            language = -1;
            for (int i = 0; i < 8; ++i)
                if (l->String() == kLanguages[i]) language = i;
            if (language < 0) l->Fail("unknown text language \"" + l->String() + "\" (ja en fr de es zh-cn zh-tw ko)");
        }
        const u16 index = static_cast<u16>(ChipIndices[pack] + language);
        if (packs.count(index) != 0) c.Fail("chip pack " + std::to_string(pack) + " is given twice");
        packs[index] = tools::menuPack({TextureArchive(builder, c.At("textures"))});
    }
    std::vector<Bytes> common(FixedLayoutCount);
    if (const std::optional<Node> fixed = root.Find("fixed layouts")) {
        for (const Node& l : fixed->Items()) {
            l.AllowOnly({"id", "name", "source"});
            const auto id = static_cast<std::size_t>(l.At("id").Integer(0, FixedLayoutCount - 1));
            if (!common[id].empty()) l.At("id").Fail("fixed layout " + std::to_string(id) + " is given twice");
            common[id] = LayoutFromSource(builder, l);
        }
    }
    for (const Node& l : root.At("layouts").Items()) {
        if (!l.IsObject()) {
            common.push_back(tools::menuLayoutArchive(l.String(), NameBytes(l.String())));
            continue;
        }
        l.AllowOnly({"name", "source"});
        common.push_back(LayoutFromSource(builder, l));
    }
    std::map<u16, Bytes> packages;
    if (const std::optional<Node> windows = root.Find("parts windows")) {
        for (const Node& w : windows->Items()) {
            w.AllowOnly({"layout", "source", "chips"});
            const u16 layoutId = static_cast<u16>(common.size());
            common.push_back(tools::menuLayoutArchive(w.At("layout").String(), NameBytes(w.At("layout").String())));
            const Node sourceNode = w.At("source");
            const std::string source = "menu/" + sourceNode.String();
            std::ifstream in(builder.SourcePath(source), std::ios::binary);
            if (!in) sourceNode.Fail("no parts description '" + source + "'");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            tools::PartsDataDesc desc;
            std::string error;
            if (!tools::parsePartsDataText(text, desc, error)) sourceNode.Fail(source + ": " + error);
            // The package names the file its chip textures are read from.
            desc.packId = static_cast<i16>(MenuFileId);
            packages[layoutId] = tools::partsDataBlock(desc);
            for (const Node& c : w.At("chips").Items()) {
                c.AllowOnly({"number", "picture"});
                const u16 number = static_cast<u16>(c.At("number").Integer(69, FirstIndex - 1));
                if (packages.count(number) != 0) c.Fail("chip " + std::to_string(number) + " is given twice");
                packages[number] = tools::btxBlock(PicturePackOf(builder, c.At("picture"), nextId++));
            }
            for (const auto& [id, number] : desc.chips)
                if (packages.count(number) == 0)
                    w.At("chips").Fail(source + " lists chip " + std::to_string(number) + " without a picture");
        }
    }
    if (common.size() > 69) root.At("layouts").Fail("at most 50 layouts and parts windows");
    packs[CommonDataIndex] = tools::menuPack(common);
    for (const auto& [index, bytes] : packages)
        builder.AddGameFile(MenuFileId, index, bytes, Packing::Zip, root);
    std::vector<Bytes> parts;
    for (const Node& p : root.At("parts").Items()) {
        if (p.IsObject()) {
            p.AllowOnly({"name", "source"});
            parts.push_back(LayoutFromSource(builder, p));
        } else {
            parts.push_back(tools::menuLayoutArchive(p.String(), NameBytes(p.String())));
        }
    }
    packs[PartsDataIndex] = tools::menuPack(parts);
    const std::vector<Node> presets = root.At("presets").Items();
    if (presets.size() != 2) root.At("presets").Fail("two preset packs are needed");
    for (int i = 0; i < 2; ++i) {
        std::vector<Bytes> entries;
        for (const Node& a : presets[i].Items())
            entries.push_back(PresetArchive(a));
        packs[PresetIndices[i]] = tools::menuPack(entries);
    }
    packs[FontsetIndex] = tools::menuPack({});
    if (const std::optional<Node> set = root.Find("font set")) {
        std::vector<tools::FontSetFontDesc> fonts;
        for (const Node& f : set->Items()) {
            f.AllowOnly({"name", "font", "states"});
            tools::FontSetFontDesc d{f.At("name").String(), f.At("font").String(), {}};
            if (d.name.size() >= 64 || d.secondName.size() >= 64) f.Fail("names are shorter than 64 bytes");
            if (const std::optional<Node> states = f.Find("states"))
                for (const Node& st : states->Items()) {
                    st.AllowOnly({"state", "font"});
                    d.states.push_back({static_cast<u32>(st.At("state").Integer(0, 255)), st.At("font").String()});
                    if (d.states.back().fontName.size() >= 64) st.At("font").Fail("names are shorter than 64 bytes");
                }
            fonts.push_back(std::move(d));
        }
        tools::ArcWriter arc;
        arc.add("bin", 0, "fontset", tools::fontSetPayload(fonts));
        packs[FontsetIndex] = tools::menuPack({arc.build()});
    }
    // The shop's sprite files among them are written below.
    std::set<u16> shopFiles;
    if (const std::optional<Node> files = root.Find("shop files")) {
        for (const Node& f : files->Items()) {
            shopFiles.insert(static_cast<u16>(f.At("index").Integer(2048, 10252)));
        }
    }
    for (u16 index = FirstIndex; index <= LastIndex; ++index) {
        // The second and class-face files are written below when given.
        if ((index == SecondFileIndex && root.Find("second file")) ||
            (index == ClassFaceIndex && root.Find("class faces")) || shopFiles.count(index) != 0)
            continue;
        auto p = packs.find(index);
        builder.AddGameFile(MenuFileId, index, p != packs.end() ? p->second : tools::menuPack({}), Packing::Zip, root);
    }
    std::vector<tools::MenuListParamDesc> listParams;
    if (const std::optional<Node> rows = root.Find("list params")) {
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"package", "pane", "values"});
            tools::MenuListParamDesc d{r.At("package").String(), r.At("pane").String(), {}};
            const std::vector<Node> values = r.At("values").Items();
            if (values.size() != 2) r.At("values").Fail("two values are needed");
            for (int i = 0; i < 2; ++i)
                d.values[i] = static_cast<i32>(values[i].Integer(INT32_MIN, INT32_MAX));
            listParams.push_back(std::move(d));
        }
    }
    tools::MenuDataWriter menuData;
    menuData.setListParams(listParams);
    // The command table: menu text ids of the name and second texts, the icon-table row.
    if (const std::optional<Node> rows = root.Find("commands")) {
        std::vector<tools::MenuCommandRowDesc> commands;
        std::vector<tools::MenuEntryName> names;
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"row", "name", "icon", "second", "pointer second", "menu", "entry"});
            // A row number further on leaves the rows before it empty.
            if (const std::optional<Node> at = r.Find("row")) {
                const size_t row = static_cast<size_t>(at->Integer(0, 0xFFFF));
                if (row < commands.size()) at->Fail("menu command row " + std::to_string(row) + " is given twice");
                commands.resize(row);
            }
            tools::MenuCommandRowDesc d;
            d.nameTextId = static_cast<u16>(r.At("name").Integer(0, 19999));
            d.iconRow = static_cast<u16>(r.At("icon").Integer(0, 0xFFFF));
            if (const std::optional<Node> t = r.Find("second")) d.secondTextId = static_cast<u16>(t->Integer(0, 19999));
            if (const std::optional<Node> t = r.Find("pointer second"))
                d.pointerTextId = static_cast<u16>(t->Integer(0, 19999));
            commands.push_back(d);
            names.resize(commands.size());
            names.back() = {r.StringOr("menu", ""), r.StringOr("entry", "")};
        }
        menuData.setCommandTable(commands, names);
    }
    // The icon table: the number in "com_icon_%04d_00", square icons with "_sqr".
    if (const std::optional<Node> rows = root.Find("icons")) {
        std::vector<tools::MenuIconRowDesc> icons;
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"icon", "square"});
            tools::MenuIconRowDesc d;
            d.icon = static_cast<u16>(r.At("icon").Integer(0, 9999));
            if (const std::optional<Node> q = r.Find("square")) d.square = q->Boolean();
            icons.push_back(d);
        }
        menuData.setIconTable(icons);
    }
    // The step notices: up to four step ids (the fourth is the fallback step D) and up to four
    // variables that must be set.
    if (const std::optional<Node> rows = root.Find("step notices")) {
        std::vector<tools::MenuStepNoticeDesc> notices;
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"notice", "steps", "variables"});
            tools::MenuStepNoticeDesc d;
            d.notice = static_cast<u16>(r.At("notice").Integer(1, 65535));
            const std::vector<Node> steps = r.At("steps").Items();
            if (steps.empty() || steps.size() > 4) r.At("steps").Fail("one to four step ids are needed");
            for (std::size_t k = 0; k < steps.size(); ++k)
                d.steps[k] = static_cast<i32>(steps[k].Integer(0, 65535));
            if (const std::optional<Node> vars = r.Find("variables")) {
                const std::vector<Node> v = vars->Items();
                if (v.size() > 4) vars->Fail("at most four variables are given");
                for (std::size_t k = 0; k < v.size(); ++k)
                    d.variables[k] = static_cast<u16>(v[k].Integer(0, 65535));
            }
            notices.push_back(d);
        }
        menuData.setStepNotices(notices);
    }
    // The select help: the kind of each explanation row (row 0 unused: a pane without a row has
    // none), the per-kind texts by target id and the text shown while nothing is chosen.
    if (const std::optional<Node> help = root.Find("select help")) {
        help->AllowOnly({"rows", "texts", "default"});
        std::vector<tools::MenuSelectHelpKindDesc> kinds;
        if (const std::optional<Node> rows = help->Find("rows"))
            for (const Node& r : rows->Items()) {
                r.AllowOnly({"kind", "text"});
                tools::MenuSelectHelpKindDesc d;
                d.kind = static_cast<i32>(r.At("kind").Integer(0, 44));
                if (const std::optional<Node> t = r.Find("text")) d.textId = static_cast<i32>(t->Integer(0, 19999));
                kinds.push_back(d);
            }
        std::vector<tools::MenuSelectHelpTextDesc> texts;
        if (const std::optional<Node> rows = help->Find("texts"))
            for (const Node& r : rows->Items()) {
                r.AllowOnly({"kind", "id", "text"});
                texts.push_back({static_cast<i32>(r.At("kind").Integer(1, 42)),
                                 static_cast<i32>(r.At("id").Integer(0, 65535)),
                                 static_cast<i32>(r.At("text").Integer(0, 19999))});
            }
        const i32 fallback = help->Find("default") ? static_cast<i32>(help->At("default").Integer(0, 19999)) : -1;
        menuData.setSelectHelp(kinds, texts, fallback);
    }
    // The notice table: one row per notice kind, in kind order.
    if (const std::optional<Node> rows = root.Find("notices")) {
        std::vector<tools::MenuNoticeRowDesc> notices;
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"frames", "condition", "icon", "text", "second text"});
            tools::MenuNoticeRowDesc d;
            d.displayFrames = static_cast<i32>(r.At("frames").Integer(0, 36000));
            if (const std::optional<Node> c = r.Find("condition")) d.condition = static_cast<u8>(c->Integer(0, 255));
            d.icon = static_cast<i32>(r.At("icon").Integer(0, 9999));
            if (const std::optional<Node> t = r.Find("text")) d.textId = static_cast<i32>(t->Integer(0, 19999));
            if (const std::optional<Node> t = r.Find("second text"))
                d.textId2 = static_cast<i32>(t->Integer(0, 19999));
            notices.push_back(d);
        }
        menuData.setNoticeTable(notices);
    }
    // The class items: row c holds class c's item; the rows run to the highest class given, which
    // makes the row count the class limit.
    if (const std::optional<Node> rows = root.Find("class items")) {
        tools::SubTableWriter& table = menuData.table(ClassItemTableWord, 2);
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"class", "item"});
            const u32 c = static_cast<u32>(r.At("class").Integer(1, 255));
            table.ensureRows(c + 1);
            table.setU16(c, 0, static_cast<u16>(r.At("item").Integer(1, 65535)));
        }
    }
    // The sortie battles: the bytes the sortie team screen reads, by the battle's row.
    if (const std::optional<Node> rows = root.Find("sortie battles")) {
        tools::SubTableWriter& table = menuData.table(SortieBattleTableWord, 224);
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"battle", "limit", "limits", "required", "leave", "forced", "entry", "entryHard", "syncLevel",
                         "secondStart"});
            const u32 b = static_cast<u32>(r.At("battle").Integer(0, 255));
            table.ensureRows(b + 1);
            auto byte = [&](const char* key, u32 at) {
                if (const std::optional<Node> v = r.Find(key)) table.setU8(b, at, static_cast<u8>(v->Integer(0, 255)));
            };
            byte("limit", 16);
            byte("leave", 34);
            byte("forced", 36);
            byte("syncLevel", 180);
            byte("secondStart", 182);
            if (const std::optional<Node> v = r.Find("entry")) table.setU16(b, 40, static_cast<u16>(v->Integer(0, 65535)));
            if (const std::optional<Node> v = r.Find("entryHard"))
                table.setU16(b, 218, static_cast<u16>(v->Integer(0, 65535)));
            if (const std::optional<Node> v = r.Find("required")) {
                const std::vector<Node> ids = v->Items();
                if (ids.size() > 5) v->Fail("at most 5 required units");
                table.setU8(b, 17, static_cast<u8>(ids.size()));
                for (u32 i = 0; i < ids.size(); ++i) table.setU8(b, 29 + i, static_cast<u8>(ids[i].Integer(1, 255)));
            }
            if (const std::optional<Node> v = r.Find("limits")) {
                const std::vector<Node> ls = v->Items();
                if (ls.size() > 6) v->Fail("six difficulties at most");
                for (u32 i = 0; i < ls.size(); ++i) table.setU8(b, 194 + i, static_cast<u8>(ls[i].Integer(0, 255)));
            }
        }
    }
    // The sortie screen's map pictures: file 500 at 50000 + 8 x the map variable + the text
    // language, one BTX picture for every language.
    if (const std::optional<Node> rows = root.Find("sortie map pictures")) {
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"variable", "picture"});
            const u32 variable = static_cast<u32>(r.At("variable").Integer(0, 1000));
            const Bytes picture = tools::btxBlock(PicturePackOf(builder, r.At("picture"), nextId++));
            for (u32 language = 0; language < std::size(kLanguages); ++language)
                builder.AddGameFile(MenuFileId, static_cast<u16>(50000 + 8 * variable + language), picture,
                                    Packing::Zip, r);
        }
    }
    if (const std::optional<Node> rows = root.Find("stage list")) {
        tools::SubTableWriter& table = menuData.table(StageListTableWord, 44);
        const std::vector<Node> items = rows->Items();
        table.ensureRows(static_cast<u32>(items.size()));
        for (u32 i = 0; i < items.size(); ++i) {
            items[i].AllowOnly({"stage", "battle"});
            table.setU16(i, 0, static_cast<u16>(items[i].At("stage").Integer(0, 65535)));
            table.setU16(i, 12, static_cast<u16>(items[i].At("battle").Integer(0, 65535)));
        }
    }
    // The gallery: one 16-byte row per entry {u32 content, u8 kind, f32 zoom at 8, u32 name text
    // at 12}; a picture entry's PNG (under graphics/) becomes file 760 at its content index.
    if (const std::optional<Node> rows = root.Find("gallery")) {
        tools::SubTableWriter& table = menuData.table(GalleryTableWord, 16);
        std::vector<Node> items = rows->Items();
        table.ensureRows(static_cast<u32>(items.size()));
        for (u32 i = 0; i < items.size(); ++i) {
            const Node& r = items[i];
            r.AllowOnly({"content", "kind", "zoom", "name", "picture"});
            const u32 content = static_cast<u32>(r.At("content").Integer(0, 65535));
            const u8 kind = static_cast<u8>(r.At("kind").Integer(0, 1));
            const f64 zoom = r.Find("zoom") ? r.At("zoom").Number() : 1.0;
            if (!(zoom > 0.0) || zoom > 16.0) r.At("zoom").Fail("a zoom factor is above 0 and at most 16");
            table.setU32(i, 0, content);
            table.setU8(i, 4, kind);
            table.setF32(i, 8, static_cast<f32>(zoom));
            table.setU32(i, 12, static_cast<u32>(r.At("name").Integer(0, 0x7FFFFFFF)));
            if (kind == 0)
                builder.AddGameFile(GalleryPictureFile, static_cast<u16>(content),
                                    GalleryPictureOf(builder, r.At("picture"), content), Packing::Zip, r);
            else if (r.Find("picture"))
                r.At("picture").Fail("a movie entry has no picture");
        }
    }
    // The fortune icons: the icon number of each row given; the rows run to the highest given.
    if (const std::optional<Node> rows = root.Find("fortune icons")) {
        tools::SubTableWriter& table = menuData.table(FortuneIconTableWord, 4);
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"row", "icon"});
            const u32 row = static_cast<u32>(r.At("row").Integer(0, 4095));
            table.ensureRows(row + 1);
            table.setU16(row, 2, static_cast<u16>(r.At("icon").Integer(0, 9999)));
        }
    }
    // The remap: a row for every icon number up to the highest given, each its own number
    // unless given another.
    if (const std::optional<Node> rows = root.Find("fortune icon remap")) {
        tools::SubTableWriter& table = menuData.table(FortuneIconRemapWord, 2);
        u32 highest = 0;
        for (const Node& r : rows->Items())
            highest = std::max(highest, static_cast<u32>(r.At("icon").Integer(0, 9999)));
        table.ensureRows(highest + 1);
        for (u32 i = 0; i <= highest; ++i)
            table.setU16(i, 0, static_cast<u16>(i));
        for (const Node& r : rows->Items()) {
            r.AllowOnly({"icon", "shows"});
            table.setU16(static_cast<u32>(r.At("icon").Integer(0, 9999)), 0,
                         static_cast<u16>(r.At("shows").Integer(0, 9999)));
        }
    }
    // Menu texts by id (table id / 1000, row id % 1000; the first label of the row, and the
    // second, its help line, when given). A row's "text" and "help" are shown as they stand in
    // every language; its "label" and "help label" name texts of the text packs, which the game
    // looks up in the current language's pack.
    if (const std::optional<Node> texts = root.Find("menu texts")) {
        // A second row of one id would silently overwrite the first's labels.
        std::vector<bool> given(20000, false);
        for (const Node& t : texts->Items()) {
            t.AllowOnly({"id", "text", "help", "label", "help label"});
            const u32 id = static_cast<u32>(t.At("id").Integer(0, 19999));
            if (given[id]) t.At("id").Fail("menu text " + std::to_string(id) + " is given twice in \"menu texts\"");
            given[id] = true;
            tools::SubTableWriter& rows = menuData.table(2 + id / 1000, id / 1000 == 2 ? 24 : 16);
            rows.ensureRows(id % 1000 + 1);
            if (const std::optional<Node> label = t.Find("label")) {
                if (t.Find("text") || t.Find("help")) t.Fail("a labelled menu text gives no \"text\" or \"help\"");
                for (const auto& [key, offset] : {std::pair<const char*, u32>{"label", 0}, {"help label", 8}})
                    if (const std::optional<Node> l = t.Find(key)) {
                        const std::string name = l->Name();
                        if (!builder.HasTextLabel(name)) l->Fail("label \"" + name + "\" has no text in the text packs");
                        rows.setLabel(id % 1000, offset, name);
                    }
                continue;
            }
            if (t.Find("help label")) t.At("help label").Fail("a \"help label\" goes with a \"label\"");
            // Texts that take arguments are stored in their tagged form ("{arg ...}"), the help
            // line as well as the first: the shop says its lines from the second label.
            const auto stored = [](const Node& label) {
                const std::string text = label.String();
                if (text.find('{') == std::string::npos) return text;
                try {
                    return tools::EncodeTaggedText(text);
                } catch (const tools::TaggedTextError& e) {
                    label.Fail(e.what());
                }
                return text;
            };
            rows.setLabel(id % 1000, 0, stored(t.At("text")));
            if (const std::optional<Node> help = t.Find("help")) rows.setLabel(id % 1000, 8, stored(*help));
        }
    }
    // The month-length table of the birthday input: twelve day counts.
    if (const std::optional<Node> months = root.Find("month lengths")) {
        std::vector<u8> days;
        for (const Node& d : months->Items())
            days.push_back(static_cast<u8>(d.Integer(1, 31)));
        if (days.size() != 12) months->Fail("twelve month lengths are needed");
        menuData.setMonthTable(days);
    }
    // The system-dialogue voices of the shop.
    if (const std::optional<Node> voices = root.Find("voices")) {
        std::vector<tools::MenuVoiceRowDesc> rows;
        for (const Node& v : voices->Items()) {
            v.AllowOnly({"kind", "number", "cue", "voice cue"});
            rows.push_back({static_cast<u8>(v.At("kind").Integer(0, 254) + 1),
                            static_cast<u8>(v.At("number").Integer(0, 99)),
                            static_cast<u16>(v.At("cue").Integer(0, 0xFFFF)),
                            static_cast<u16>(v.At("voice cue").Integer(0, 0xFFFF))});
        }
        std::vector<std::pair<u8, u8>> remap;
        if (const std::optional<Node> pairs = root.Find("voice remap"))
            for (const Node& p : pairs->Items()) {
                const std::vector<Node> two = p.Items();
                if (two.size() != 2) p.Fail("a remap row is [number, replacement]");
                remap.emplace_back(static_cast<u8>(two[0].Integer(0, 255)), static_cast<u8>(two[1].Integer(0, 255)));
            }
        menuData.setVoiceTables(rows, remap);
    }
    if (const std::optional<Node> days = root.Find("days")) {
        std::vector<u8> values;
        for (const Node& d : days->Items())
            values.push_back(static_cast<u8>(d.Integer(0, 255)));
        menuData.setDayTable(values);
    }
    // The pointer-shape table: the rows menus ask for, each with the shape it shows (none when
    // absent) and a mark beside the pointer.
    if (const std::optional<Node> shapes = root.Find("pointer shapes")) {
        std::vector<std::pair<u8, u8>> rows;
        for (const Node& r : shapes->Items()) {
            r.AllowOnly({"row", "shape", "mark"});
            const u32 row = static_cast<u32>(r.At("row").Integer(0, 255));
            if (rows.size() <= row) rows.resize(row + 1);
            const std::optional<Node> shape = r.Find("shape");
            const std::optional<Node> mark = r.Find("mark");
            rows[row] = {static_cast<u8>(shape ? shape->Integer(0, 254) + 1 : 0),
                         static_cast<u8>(mark ? mark->Integer(0, 7) : 0)};
        }
        menuData.setPointerShapeTable(rows);
    }
    // The shop stock (word 28): {item, the id the army must hold, the member, four flag rows,
    // the availability value of each shop kind 1-19}; the limited stock (word 31): item ids.
    if (const std::optional<Node> stock = root.Find("shop stock")) {
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kShopStockWord, 40);
        u32 row = 0;
        for (const Node& r : stock->Items()) {
            r.AllowOnly({"item", "owned", "member", "flags", "values"});
            t.ensureRows(row + 1);
            t.setU16(row, 0, static_cast<u16>(r.At("item").Integer(0, 65535)));
            if (const std::optional<Node> o = r.Find("owned")) t.setU16(row, 2, static_cast<u16>(o->Integer(0, 65535)));
            if (const std::optional<Node> m = r.Find("member")) t.setU16(row, 4, static_cast<u16>(m->Integer(0, 65535)));
            if (const std::optional<Node> f = r.Find("flags")) {
                const std::vector<Node> flags = f->Items();
                if (flags.size() > 4) f->Fail("at most four flag rows");
                for (std::size_t k = 0; k < flags.size(); ++k)
                    t.setU16(row, static_cast<u32>(10 + 2 * k), static_cast<u16>(flags[k].Integer(0, 65535)));
            }
            // "values": {"kind": value, ...}
            for (const auto& [kind, v] : r.At("values").Members()) {
                const int k = std::atoi(kind.c_str());
                if (k < 1 || k > 19) v.Fail("shop kinds are 1-19");
                t.setU8(row, static_cast<u32>(18 + k), static_cast<u8>(v.Integer(0, 255)));
            }
            ++row;
        }
    }
    if (const std::optional<Node> limited = root.Find("shop limited")) {
        // A row: the item, then a class-points byte per class from 24 (the auction's).
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kShopLimitedWord, LimitedRowBytes);
        u32 row = 0;
        for (const Node& r : limited->Items()) {
            t.ensureRows(row + 1);
            if (!r.IsObject()) {
                t.setU16(row++, 0, static_cast<u16>(r.Integer(0, 65535)));
                continue;
            }
            r.AllowOnly({"item", "class points"});
            t.setU16(row, 0, static_cast<u16>(r.At("item").Integer(0, 65535)));
            if (const std::optional<Node> points = r.Find("class points")) {
                for (const auto& [name, v] : points->Members()) {
                    const long c = std::strtol(name.c_str(), nullptr, 10);
                    if (c < ClassPointsFirstClass || c >= ClassPointsFirstClass + LimitedRowBytes - 2)
                        v.Fail("class points are for classes 24-" +
                               std::to_string(ClassPointsFirstClass + LimitedRowBytes - 3));
                    t.setU8(row, static_cast<u32>(2 + c - ClassPointsFirstClass), static_cast<u8>(v.Integer(0, 255)));
                }
            }
            ++row;
        }
    }
    // The auction price table (word 56): one i32 coefficient a row.
    if (const std::optional<Node> prices = root.Find("auction prices")) {
        tools::SubTableWriter& t = menuData.table(AuctionPriceTableWord, 4);
        u32 row = 0;
        for (const Node& v : prices->Items()) {
            t.ensureRows(row + 1);
            t.setI32(row++, 0, static_cast<i32>(v.Integer(INT32_MIN, INT32_MAX)));
        }
    }
    // The shop's tracking table (word 26): {u16 item, 2 bytes, u16 buy counter, u16 sell counter}.
    if (const std::optional<Node> tracking = root.Find("shop tracking")) {
        tools::SubTableWriter& t = menuData.table(ShopTrackingWord, 8);
        u32 row = 0;
        for (const Node& r : tracking->Items()) {
            r.AllowOnly({"item", "buy", "sell"});
            t.ensureRows(row + 1);
            t.setU16(row, 0, static_cast<u16>(r.At("item").Integer(1, 65535)));
            if (const std::optional<Node> b = r.Find("buy")) t.setU16(row, 4, static_cast<u16>(b->Integer(0, 8)));
            if (const std::optional<Node> s = r.Find("sell")) t.setU16(row, 6, static_cast<u16>(s->Integer(0, 8)));
            ++row;
        }
    }
    if (const std::optional<Node> files = root.Find("shop files")) {
        for (const Node& f : files->Items()) {
            f.AllowOnly({"index", "picture", "sprites"});
            const u16 index = static_cast<u16>(f.At("index").Integer(2048, 10252));
            if (const std::optional<Node> picture = f.Find("picture")) {
                const Bytes btx = ShopPictureBtx(builder, *picture, "shop_picture_" + std::to_string(index));
                builder.AddGameFile(MenuFileId, index, tools::lzCompressedBlock(btx), Packing::Zip, f);
                continue;
            }
            std::vector<tools::ShopSprite> sprites;
            for (const Node& sp : f.At("sprites").Items()) {
                sp.AllowOnly({"picture", "frames"});
                const Bytes sheet = ShopPictureBtx(builder, sp.At("picture"), "shop_sprite_" + std::to_string(index));
                sprites.push_back({sheet, ShopSpriteAnimation(static_cast<u32>(sp.At("frames").Integer(1, 16)))});
            }
            if (sprites.size() != 1 && sprites.size() != 3) f.At("sprites").Fail("a sprite file holds 1 or 3 sprites");
            builder.AddGameFile(MenuFileId, index, tools::shopSpriteFile(sprites), Packing::Zip, f);
        }
    }
    // The constants section: the menu values.
    if (const std::optional<Node> constants = root.Find("constants"))
        for (const Node& c : constants->Items()) {
            c.AllowOnly({"row", "value"});
            menuData.setConstant(static_cast<u32>(c.At("row").Integer(0, 4095)),
                                 static_cast<u32>(c.At("value").Integer(INT32_MIN, UINT32_MAX)));
        }
    // The colour table (word 36): one RGBA colour a row, red in the low byte.
    if (const std::optional<Node> colours = root.Find("colours")) {
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kColourTableWord, 4);
        for (const Node& c : colours->Items()) {
            c.AllowOnly({"row", "rgba"});
            const std::vector<Node> rgba = c.At("rgba").Items();
            if (rgba.size() != 4) c.At("rgba").Fail("a colour is [r, g, b, a]");
            u32 value = 0;
            for (u32 k = 0; k < 4; ++k)
                value |= static_cast<u32>(rgba[k].Integer(0, 255)) << (8 * k);
            t.setU32(static_cast<u32>(c.At("row").Integer(0, 4095)), 0, value);
        }
        t.setCount(static_cast<i32>(t.rowCount()));
    }
    // The colour-set table (word 38): a text's four colour slots as colour-table rows, the fill
    // first; 255 leaves the fourth slot off.
    if (const std::optional<Node> sets = root.Find("colour sets")) {
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kColourSetWord, 4);
        for (const Node& c : sets->Items()) {
            c.AllowOnly({"row", "colours"});
            const std::vector<Node> rows = c.At("colours").Items();
            if (rows.size() != 4) c.At("colours").Fail("a colour set names four colour rows");
            u32 code = 0;
            for (u32 k = 0; k < 4; ++k)
                code |= static_cast<u32>(rows[k].Integer(0, 255)) << (8 * k);
            t.setU32(static_cast<u32>(c.At("row").Integer(0, 4095)), 0, code);
        }
        t.setCount(static_cast<i32>(t.rowCount()));
    }
    if (const std::optional<Node> labels = root.Find("confirm labels")) {
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kConfirmLabelWord, 4);
        for (const Node& c : labels->Items()) {
            c.AllowOnly({"row", "value"});
            t.setU32(static_cast<u32>(c.At("row").Integer(0, 4095)), 0,
                     static_cast<u32>(c.At("value").Integer(0, 19999)));
        }
        t.setCount(static_cast<i32>(t.rowCount()));
    }
    if (const std::optional<Node> e = root.Find("organize effect settings")) {
        e->AllowOnly({"start delay", "sound timing", "skip sound", "level-up sound"});
        tools::SubTableWriter& t = menuData.table(tools::MenuDataWriter::kOrganizeEffectWord, 8);
        t.setU16(0, 0, static_cast<u16>(e->At("start delay").Integer(0, 65535)));
        t.setU8(0, 2, static_cast<u8>(e->At("sound timing").Integer(0, 255)));
        t.setU8(0, 3, static_cast<u8>(e->At("skip sound").Integer(0, 255)));
        t.setU8(0, 4, static_cast<u8>(e->At("level-up sound").Integer(0, 255)));
        t.setCount(1);
    }
    // The class-change sprite: a count and the block's length, three set offsets, the sets.
    if (const std::optional<Node> sets = root.Find("class change animation")) {
        const std::vector<Node> items = sets->Items();
        if (items.size() != 3) sets->Fail("the class change animation is three sets");
        tools::Bytes block(20, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            while (block.size() % 4 != 0)
                block.push_back(0);
            const std::vector<u8> set = SpriteAnimationOf(items[i]);
            const u32 at = static_cast<u32>(block.size());
            for (int b = 0; b < 4; ++b)
                block[8 + 4 * i + b] = static_cast<u8>(at >> (8 * b));
            block.insert(block.end(), set.begin(), set.end());
        }
        const u32 length = static_cast<u32>(block.size());
        for (int b = 0; b < 4; ++b) {
            block[b] = static_cast<u8>(items.size() >> (8 * b));
            block[4 + b] = static_cast<u8>(length >> (8 * b));
        }
        menuData.setBlock(ClassChangeAnimationWord, std::move(block));
    }
    builder.AddGameFile(MenuFileId, MenuDataIndex, menuData.build(), Packing::Zip, root);

    const auto rowFile = [&](const char* key, u16 index) {
        const std::optional<Node> rows = root.Find(key);
        if (!rows) return;
        u32 stride = 1;
        for (const Node& r : rows->Items())
            stride = std::max<u32>(stride, static_cast<u32>(r.Items().size()));
        tools::MenuDataWriter file;
        tools::SubTableWriter& table = file.table(2, stride);
        const std::vector<Node> items = rows->Items();
        table.ensureRows(static_cast<u32>(items.size()));
        table.setCount(static_cast<i32>(items.size()));
        for (u32 i = 0; i < items.size(); ++i) {
            const std::vector<Node> bytes = items[i].Items();
            for (u32 b = 0; b < bytes.size(); ++b)
                table.setU8(i, b, static_cast<u8>(bytes[b].Integer(0, 255)));
        }
        builder.AddGameFile(MenuFileId, index, file.build(), Packing::Zip, *rows);
    };
    rowFile("second file", SecondFileIndex);
    rowFile("class faces", ClassFaceIndex);
}

} // namespace kivo::content
