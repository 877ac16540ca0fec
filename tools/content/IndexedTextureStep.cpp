// Sample textures: textures/indexed.json names paletted BTX images the back-end uploads with
// their palette, and plain ones.
//   {"indexed": [{"path": "Data/Textures/SampleIndexed", "picture": "graphics/chest.png"}, ...],
//    "plain": [{"path": "Data/Textures/SampleRipple", "picture": "graphics/ripple-rings.png"}, ...]}
// Each indexed PNG becomes "<path>.btx", a P8 BTX of its indices, and "<path>.pal.btx", an
// R8G8B8A8 BTX of its palette one colour a texel (a BTX carries no palette of its own); a plain
// PNG becomes "<path>.btx", an R8G8B8A8 BTX. A "planes" PNG (even sides) becomes the two planes a
// movie decoder hands over, studio-range BT.601: "<path>.luma.btx" (Y in red, full size) and
// "<path>.chroma.btx" (U in red, V in green, half size, each the mean of a 2 x 2 block), both
// R8G8B8A8 with the other channels filled.
#include <algorithm>
#include <cmath>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"

namespace kivo::content {

namespace {

constexpr u8 FormatP8 = 5;

// An entry's {"path", "picture"} with the picture read as RGBA.
struct PlainPicture {
    RgbaImage png;
    std::string base; // the path
    std::string name; // its last part
};
PlainPicture ReadPlainPicture(ContentBuilder& builder, const Node& entry) {
    entry.AllowOnly({"path", "picture"});
    const Node pictureNode = entry.At("picture");
    PlainPicture out;
    std::string error;
    if (!ReadRgbaPng(builder.SourcePath(pictureNode.String()), &out.png, &error)) pictureNode.Fail(error);
    out.base = entry.At("path").String();
    out.name = out.base.substr(out.base.find_last_of('/') + 1);
    return out;
}

} // namespace

void BuildIndexedTextures(ContentBuilder& builder) {
    const Node root = builder.Source("textures/indexed.json").Root();
    root.AllowOnly({"indexed", "plain", "planes"});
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
    if (const std::optional<Node> planes = root.Find("planes"))
        for (const Node& entry : planes->Items()) {
            const PlainPicture picture = ReadPlainPicture(builder, entry);
            const RgbaImage& png = picture.png;
            const std::string& base = picture.base;
            const std::string& name = picture.name;
            if (png.width % 2 != 0 || png.height % 2 != 0)
                entry.At("picture").Fail("a picture split into planes needs even sides");
            auto channel = [&](u32 x, u32 y, int k) { return static_cast<double>(png.pixels[y * png.width + x] >> (8 * k) & 0xFF) / 255.0; };
            auto byte = [](double v) { return static_cast<u8>(std::clamp(std::lround(v), 0L, 255L)); };
            Bytes luma(u64{png.width} * png.height * 4), chroma(u64{png.width / 2} * (png.height / 2) * 4);
            for (u32 y = 0; y < png.height; ++y)
                for (u32 x = 0; x < png.width; ++x) {
                    const double r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
                    const u8 v = byte(16.0 + 65.481 * r + 128.553 * g + 24.966 * b);
                    u8* t = &luma[4 * (u64{y} * png.width + x)];
                    t[0] = t[1] = t[2] = v;
                    t[3] = 255;
                }
            for (u32 y = 0; y < png.height / 2; ++y)
                for (u32 x = 0; x < png.width / 2; ++x) {
                    double r = 0, g = 0, b = 0;
                    for (u32 k = 0; k < 4; ++k) {
                        r += channel(2 * x + k % 2, 2 * y + k / 2, 0) / 4;
                        g += channel(2 * x + k % 2, 2 * y + k / 2, 1) / 4;
                        b += channel(2 * x + k % 2, 2 * y + k / 2, 2) / 4;
                    }
                    u8* t = &chroma[4 * (u64{y} * (png.width / 2) + x)];
                    t[0] = byte(128.0 - 37.797 * r - 74.203 * g + 112.0 * b);
                    t[1] = byte(128.0 + 112.0 * r - 93.786 * g - 18.214 * b);
                    t[2] = 0;
                    t[3] = 255;
                }
            builder.AddNamedFile(base + ".luma.btx",
                                 kivo::tools::btxFromRgba(name + ".luma", static_cast<u16>(png.width),
                                                          static_cast<u16>(png.height), luma),
                                 Packing::Raw, entry);
            builder.AddNamedFile(base + ".chroma.btx",
                                 kivo::tools::btxFromRgba(name + ".chroma", static_cast<u16>(png.width / 2),
                                                          static_cast<u16>(png.height / 2), chroma),
                                 Packing::Raw, entry);
        }
    const std::optional<Node> plain = root.Find("plain");
    if (!plain) return;
    for (const Node& entry : plain->Items()) {
        const PlainPicture picture = ReadPlainPicture(builder, entry);
        const RgbaImage& png = picture.png;
        const std::string& base = picture.base;
        const std::string& name = picture.name;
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
