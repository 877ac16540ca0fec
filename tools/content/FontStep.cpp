// Sample fonts: font/fonts.json names system TrueType files, each found under /usr/share/fonts
// (or the directory in KIVO_FONT_DIR) and stored as a game file, or as a file at `path` under
// the content directory with the licence text (a source file) stored beside it. An entry with
// "bitmap" (a pixel size) stores the font's glyphs for codes "first" to "last" pre-rendered as a
// bitmap font file instead, its licence named after the file.
//   {"fonts": [{"name": "DejaVuSans.ttf", "file": 601, "index": 0},
//              {"name": "DejaVuSans.ttf", "path": "Data/Fonts/X.ttf", "licence": "font/copyright.txt"},
//              {"name": "DejaVuSans.ttf", "path": "Data/Fonts/X16.bfn", "licence": "font/copyright.txt",
//               "bitmap": 16, "first": 32, "last": 126}],
//    "metrics": [{"source": "font/m.txt", "atlas": "font/m.png", "path": "Data/Fonts/M"}]}
// A "metrics" entry is a bitmap font the back-end's base loader reads: "<path>.fontmeta" from the
// text source (writers/FontMetaWriter.h) and "<path>.btx", the atlas PNG as a BTX texture.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BitmapFontWriter.h"
#include "writers/BtxWriter.h"
#include "writers/FontMetaWriter.h"

namespace kivo::content {

namespace {

std::string FindFont(const std::string& directory, const std::string& name) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error) && it->path().filename() == name) return it->path().string();
    return {};
}

void AddFontMetrics(ContentBuilder& builder, const Node& entry) {
    entry.AllowOnly({"source", "atlas", "path"});
    const Node sourceNode = entry.At("source");
    std::ifstream in(builder.SourcePath(sourceNode.String()), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty()) sourceNode.Fail("cannot read " + sourceNode.String());
    kivo::tools::FontMetaWriter writer;
    std::string error;
    if (!kivo::tools::ParseFontMetaSource(text, writer, error)) sourceNode.Fail(sourceNode.String() + ": " + error);
    const std::string base = entry.At("path").String();
    builder.AddNamedFile(base + ".fontmeta", writer.build(), Packing::Raw, entry);

    const Node atlasNode = entry.At("atlas");
    RgbaImage png;
    if (!ReadRgbaPng(builder.SourcePath(atlasNode.String()), &png, &error)) atlasNode.Fail(error);
    Bytes rgba(png.pixels.size() * 4);
    for (size_t i = 0; i < png.pixels.size(); ++i)
        for (int k = 0; k < 4; ++k)
            rgba[4 * i + k] = static_cast<u8>(png.pixels[i] >> (8 * k));
    const std::string name = base.substr(base.find_last_of('/') + 1);
    builder.AddNamedFile(base + ".btx",
                         kivo::tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height), rgba),
                         Packing::Raw, atlasNode);
}

} // namespace

void BuildFonts(ContentBuilder& builder) {
    const Node root = builder.Source("font/fonts.json").Root();
    root.AllowOnly({"fonts", "metrics"});
    const char* override = std::getenv("KIVO_FONT_DIR");
    const std::string directory = override != nullptr && *override != 0 ? override : "/usr/share/fonts";
    for (const Node& font : root.At("fonts").Items()) {
        font.AllowOnly({"name", "file", "index", "path", "licence", "bitmap", "first", "last"});
        const Node nameNode = font.At("name");
        const std::string name = nameNode.String();
        const std::string path = FindFont(directory, name);
        if (path.empty())
            nameNode.Fail("\"" + name + "\" is not under " + directory +
                          " (scripts/setup.sh installs fonts-dejavu-core)");
        std::ifstream in(path, std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) nameNode.Fail("cannot read " + path);
        if (bytes.size() < 12) nameNode.Fail(path + " is not a font file");
        std::string licenceName = name;
        if (const std::optional<Node> sizeNode = font.Find("bitmap")) {
            const u32 pixels = static_cast<u32>(sizeNode->Integer(1, 200));
            const u32 first = static_cast<u32>(font.At("first").Integer(0, 0xFFFF));
            const u32 last = static_cast<u32>(font.At("last").Integer(first, 0xFFFF));
            std::vector<u32> codes;
            for (u32 code = first; code <= last; ++code)
                codes.push_back(code);
            kivo::tools::BitmapFontWriter writer;
            std::string error;
            if (!kivo::tools::RasteriseBitmapFont(bytes, pixels, codes, writer, error))
                sizeNode->Fail(path + ": " + error);
            bytes = writer.build();
            const std::string target = font.At("path").String();
            licenceName = target.substr(target.find_last_of('/') + 1);
        }
        const std::string target = font.StringOr("path", "");
        if (target.empty()) {
            builder.AddGameFile(static_cast<u16>(font.At("file").Integer(1, 0xFFFF)),
                                static_cast<u16>(font.At("index").Integer(0, 0xFFFF)), bytes, Packing::Zip, font);
            continue;
        }
        builder.AddNamedFile(target, bytes, Packing::Raw, font);
        const Node licenceNode = font.At("licence");
        const std::string licence = builder.SourcePath(licenceNode.Name());
        std::ifstream text(licence, std::ios::binary);
        const Bytes licenceBytes{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
        if (licenceBytes.empty()) licenceNode.Fail("cannot read " + licence);
        const std::string folder = target.substr(0, target.find_last_of('/') + 1);
        builder.AddNamedFile(folder + "LICENSE-" + licenceName + ".txt", licenceBytes, Packing::Raw, licenceNode);
    }
    if (const std::optional<Node> metrics = root.Find("metrics"))
        for (const Node& entry : metrics->Items())
            AddFontMetrics(builder, entry);
}

} // namespace kivo::content
