// Sample textures: textures/indexed.json names paletted BTX images the back-end uploads with
// their palette, and plain ones.
//   {"indexed": [{"path": "Data/Textures/SampleIndexed", "picture": "graphics/chest.png"}, ...],
//    "plain": [{"path": "Data/Textures/SampleRipple", "picture": "graphics/ripple-rings.png"}, ...]}
// Each indexed PNG becomes "<path>.btx", a P8 BTX of its indices, and "<path>.pal.btx", an
// R8G8B8A8 BTX of its palette one colour a texel (a BTX carries no palette of its own); a plain
// PNG becomes "<path>.btx", an R8G8B8A8 BTX.
#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"

namespace kivo::content {

namespace {

constexpr u8 FormatP8 = 5;

} // namespace

void BuildIndexedTextures(ContentBuilder& builder) {
    const Node root = builder.Source("textures/indexed.json").Root();
    root.AllowOnly({"indexed", "plain"});
    for (const Node& entry : root.At("indexed").Items()) {
        entry.AllowOnly({"path", "picture"});
        const Node pictureNode = entry.At("picture");
        const IndexedImage png = ReadIndexedPng(builder.SourcePath(pictureNode.String()), pictureNode, 256);
        const std::string base = entry.At("path").String();
        const std::string name = base.substr(base.find_last_of('/') + 1);
        kivo::tools::BtxSpec indices;
        indices.name = name;
        indices.format = FormatP8;
        indices.width = static_cast<u16>(png.width);
        indices.height = static_cast<u16>(png.height);
        indices.magFilter = indices.minFilter = 0; // indices are never blended between
        indices.levels.push_back(Bytes(png.pixels.begin(), png.pixels.end()));
        builder.AddNamedFile(base + ".btx", kivo::tools::btxImage(indices), Packing::Raw, entry);
        Bytes colours(png.palette.size() * 4);
        for (size_t i = 0; i < png.palette.size(); ++i)
            for (int k = 0; k < 4; ++k)
                colours[4 * i + k] = static_cast<u8>(png.palette[i] >> (8 * k));
        builder.AddNamedFile(base + ".pal.btx",
                             kivo::tools::btxFromRgba(name + ".pal", static_cast<u16>(png.palette.size()), 1, colours),
                             Packing::Raw, entry);
    }
    const std::optional<Node> plain = root.Find("plain");
    if (!plain) return;
    for (const Node& entry : plain->Items()) {
        entry.AllowOnly({"path", "picture"});
        const Node pictureNode = entry.At("picture");
        RgbaImage png;
        std::string error;
        if (!ReadRgbaPng(builder.SourcePath(pictureNode.String()), &png, &error)) pictureNode.Fail(error);
        const std::string base = entry.At("path").String();
        const std::string name = base.substr(base.find_last_of('/') + 1);
        Bytes texels(png.pixels.size() * 4);
        for (size_t i = 0; i < png.pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                texels[4 * i + k] = static_cast<u8>(png.pixels[i] >> (8 * k));
        builder.AddNamedFile(base + ".btx",
                             kivo::tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height),
                                                      texels),
                             Packing::Raw, entry);
    }
}

} // namespace kivo::content
