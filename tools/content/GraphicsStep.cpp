// Unit graphics: graphics/units.json names each unit graphic's PNG pictures and the packs.
//   {"graphics": [{"id": 101, "picture": "knight.png", "frame": "knight-step.png"}, ...],
//    "packs": [{"index": 0, "graphics": [101, ...]}, ...]}
// A unit graphic (file 20, index = id) is the ready picture (a picture pack of one indexed
// image record) and a stored picture block (sliding-window coded) of the frame's picture.
#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/PictureWriter.h"
#include "writers/UnitGraphicPackWriter.h"

namespace kivo::content {

namespace {

constexpr u16 UnitGraphicFileId = 20;
constexpr u16 UnitGraphicPackFileId = 30;

} // namespace

// The picture pack of one PNG: an image record with the indexed image and its palette.
Bytes PicturePackOf(ContentBuilder& builder, const Node& file, u64 id) {
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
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

void BuildUnitGraphics(ContentBuilder& builder) {
    const Node root = builder.Source("graphics/units.json").Root();
    root.AllowOnly({"graphics", "packs"});
    std::map<i64, Bytes> graphics;
    for (const Node& g : root.At("graphics").Items()) {
        g.AllowOnly({"id", "picture", "frame"});
        const Node idNode = g.At("id");
        const i64 id = idNode.Integer(1, 0xFFFF);
        if (graphics.count(id) != 0) idNode.Fail("unit graphic " + std::to_string(id) + " is given twice");
        const Bytes ready = PicturePackOf(builder, g.At("picture"), static_cast<u64>(id));
        const std::optional<Node> frame = g.Find("frame");
        const Bytes second = frame ? PicturePackOf(builder, *frame, static_cast<u64>(id)) : ready;
        const Bytes raw = tools::rawUnitGraphic(ready, tools::pictureBlock(tools::kPictureWindow, second));
        builder.AddGameFile(UnitGraphicFileId, static_cast<u16>(id), raw, Packing::Zip, g);
        builder.Declare("unit graphic", id);
        graphics[id] = raw;
    }
    for (const Node& p : root.At("packs").Items()) {
        p.AllowOnly({"index", "graphics"});
        const i64 index = p.At("index").Integer(0, 0xFFFF);
        std::vector<tools::UnitGraphicPackItem> items;
        for (const Node& g : p.At("graphics").Items()) {
            const i64 id = g.Integer(1, 0xFFFF);
            if (graphics.count(id) == 0) g.Fail("unit graphic " + std::to_string(id) + " is not in \"graphics\"");
            items.push_back({static_cast<u32>(id), graphics[id]});
        }
        builder.AddGameFile(UnitGraphicPackFileId, static_cast<u16>(index), tools::unitGraphicPack(items), Packing::Zip,
                            p);
        builder.Declare("unit graphic pack", index);
    }
}

} // namespace kivo::content
