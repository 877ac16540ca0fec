// Unit graphics: graphics/units.json names each unit graphic's PNG pictures, the unit pictures
// (portraits), the packs and the army's bulk packs.
//   {"graphics": [{"id": 101, "picture": "knight.png", "frame": ["knight.png", "knight-step.png"]}, ...],
//    "pictures": [{"id": 101, "picture": "knight-face.png"}, ...],
//    "packs": [{"index": 0, "graphics": [101, ...], "pictures": [101, ...]}, ...],
//    "bulk": [{"index": 565, "graphics": [...], "pictures": [...]}, ...]}
// A unit graphic (file 20, index = id) is the ready picture (a picture pack of one indexed
// image record) and a stored picture block (sliding-window coded) of the frame's picture: the
// sheet the map sprite's frames cut their parts from. A list of PNGs is laid out left to right
// into one sheet, top-aligned, sharing one palette; in a frame sheet each picture sits inside a
// clear gutter of 8 texels.
#include <algorithm>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/PictureWriter.h"
#include "writers/UnitGraphicPackWriter.h"

namespace kivo::content {

namespace {

constexpr u16 UnitGraphicFileId = 20;
constexpr u16 UnitGraphicPackFileId = 30;
constexpr u16 BulkPackFileId = 1001;
constexpr u32 PictureItemKind = 0x10000;
// Clear texels around every picture of a sheet, as wide as a screen sprite's margin at scale 1.
constexpr u32 SheetGutter = 8;

// The pictures left to right, each inside a clear gutter of `gutter` texels.
IndexedImage LaidSheet(ContentBuilder& builder, const Node& files, u32 gutter) {
    if (!files.IsArray()) return ReadIndexedPng(builder.SourcePath("graphics/" + files.Name()), files);
    IndexedImage sheet;
    std::vector<IndexedImage> pieces;
    for (const Node& f : files.Items()) {
        pieces.push_back(ReadIndexedPng(builder.SourcePath("graphics/" + f.Name()), f));
        sheet.width += pieces.back().width + 2 * gutter;
        sheet.height = std::max(sheet.height, pieces.back().height + 2 * gutter);
    }
    if (pieces.empty()) files.Fail("a sheet needs at least one picture");
    if (sheet.width > 1024) files.Fail("the sheet is wider than 1024 pixels");
    // Index 0 of the first piece stays the sheet's index 0 (the clear colour of the pictures),
    // and fills the gutters.
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
    u32 x0 = gutter;
    for (const IndexedImage& piece : pieces) {
        std::vector<u8> remap(piece.palette.size(), 0);
        for (size_t c = 0; c < piece.palette.size(); ++c) {
            const auto at = std::find(sheet.palette.begin(), sheet.palette.end(), piece.palette[c]);
            if (at != sheet.palette.end()) {
                remap[c] = static_cast<u8>(at - sheet.palette.begin());
                continue;
            }
            if (sheet.palette.size() >= 256) files.Fail("the sheet's pictures have more than 256 colours");
            remap[c] = static_cast<u8>(sheet.palette.size());
            sheet.palette.push_back(piece.palette[c]);
        }
        for (u32 y = 0; y < piece.height; ++y)
            for (u32 x = 0; x < piece.width; ++x)
                sheet.pixels[static_cast<size_t>(y + gutter) * sheet.width + x0 + x] =
                    remap[piece.pixels[static_cast<size_t>(y) * piece.width + x]];
        x0 += piece.width + 2 * gutter;
    }
    return sheet;
}

Bytes PictureOfSheet(const IndexedImage& png, u64 id) {
    tools::ImageRecordSpec spec;
    tools::PictureImage image;
    image.width = static_cast<u16>(png.width);
    image.height = static_cast<u16>(png.height);
    image.bitsPerPixel = 8;
    image.id = id;
    image.pixels = png.pixels;
    spec.image = image;
    spec.palettes.push_back(png.palette);
    return tools::picturePack(tools::kPackKindPicture, {tools::imageRecord(spec)});
}

} // namespace

IndexedImage SheetOf(ContentBuilder& builder, const Node& files) {
    return LaidSheet(builder, files, 0);
}

// The picture pack of one PNG (or of a sheet of several): an image record with the indexed
// image and its palette.
Bytes PicturePackOf(ContentBuilder& builder, const Node& file, u64 id) {
    return PictureOfSheet(SheetOf(builder, file), id);
}

void BuildUnitGraphics(ContentBuilder& builder) {
    const Node root = builder.Source("graphics/units.json").Root();
    root.AllowOnly({"graphics", "pictures", "packs", "bulk"});
    std::map<i64, Bytes> graphics;
    for (const Node& g : root.At("graphics").Items()) {
        g.AllowOnly({"id", "picture", "frame"});
        const Node idNode = g.At("id");
        const i64 id = idNode.Integer(1, 0xFFFF);
        if (graphics.count(id) != 0) idNode.Fail("unit graphic " + std::to_string(id) + " is given twice");
        const Bytes ready = PicturePackOf(builder, g.At("picture"), static_cast<u64>(id));
        const std::optional<Node> frame = g.Find("frame");
        // The frame sheet keeps its pictures in gutters; a screen sprite's margin then shows no neighbour.
        const Bytes second =
            frame ? PictureOfSheet(LaidSheet(builder, *frame, SheetGutter), static_cast<u64>(id)) : ready;
        const Bytes raw = tools::rawUnitGraphic(ready, tools::pictureBlock(tools::kPictureWindow, second));
        builder.AddGameFile(UnitGraphicFileId, static_cast<u16>(id), raw, Packing::Zip, g);
        builder.Declare("unit graphic", id);
        graphics[id] = raw;
    }
    std::map<i64, Bytes> pictures;
    if (const std::optional<Node> list = root.Find("pictures")) {
        for (const Node& p : list->Items()) {
            p.AllowOnly({"id", "picture"});
            const Node idNode = p.At("id");
            const i64 id = idNode.Integer(0, 0x7FFE);
            if (pictures.count(id) != 0) idNode.Fail("unit picture " + std::to_string(id) + " is given twice");
            pictures[id] =
                tools::pictureBlock(tools::kPictureWindow, PicturePackOf(builder, p.At("picture"), 0x8000u + id));
            if (pictures[id].size() > 0x28000) p.Fail("the picture is larger than the picture cache's 0x28000 bytes");
            builder.Declare("unit picture", id);
        }
    }
    auto itemsOf = [&](const Node& p, bool bulk) {
        std::vector<tools::UnitGraphicPackItem> items;
        if (bulk) items.push_back({0, {}});
        if (const std::optional<Node> list = p.Find("graphics")) {
            for (const Node& g : list->Items()) {
                const i64 id = g.Integer(1, 0xFFFF);
                if (graphics.count(id) == 0) g.Fail("unit graphic " + std::to_string(id) + " is not in \"graphics\"");
                items.push_back({static_cast<u32>(id), graphics[id]});
            }
        }
        if (const std::optional<Node> list = p.Find("pictures")) {
            for (const Node& g : list->Items()) {
                const i64 id = g.Integer(0, 0x7FFE);
                if (pictures.count(id) == 0) g.Fail("unit picture " + std::to_string(id) + " is not in \"pictures\"");
                items.push_back({PictureItemKind | static_cast<u32>(id), pictures[id]});
            }
        }
        return items;
    };
    for (const Node& p : root.At("packs").Items()) {
        p.AllowOnly({"index", "graphics", "pictures"});
        const i64 index = p.At("index").Integer(0, 0xFFFF);
        builder.AddGameFile(UnitGraphicPackFileId, static_cast<u16>(index), tools::unitGraphicPack(itemsOf(p, false)),
                            Packing::Zip, p);
        builder.Declare("unit graphic pack", index);
    }
    if (const std::optional<Node> list = root.Find("bulk")) {
        for (const Node& p : list->Items()) {
            p.AllowOnly({"index", "graphics", "pictures"});
            const i64 index = p.At("index").Integer(0, 0xFFFF);
            builder.AddGameFile(BulkPackFileId, static_cast<u16>(index), tools::unitGraphicPack(itemsOf(p, true)),
                                Packing::Zip, p);
            builder.Declare("bulk pack", index);
        }
    }
}

} // namespace kivo::content
