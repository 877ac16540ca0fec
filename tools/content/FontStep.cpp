// Sample fonts: font/fonts.json names system TrueType files, each found under /usr/share/fonts
// (or the directory in KIVO_FONT_DIR) and stored as a game file, or as a file at `path` under
// the content directory with the licence text (a source file) stored beside it. An entry with
// "bitmap" (a pixel size) stores the font's glyphs for codes "first" to "last" pre-rendered as a
// bitmap font file instead, its licence named after the file. A `path` entry leaves its licence
// out when a language font of the package lays the same font's licence in Data/Fonts/.
//   {"fonts": [{"name": "DejaVuSans.ttf", "path": "Data/Fonts/X.ttf", "licence": "font/copyright.txt"},
//              {"name": "DejaVuSans.ttf", "path": "Data/Fonts/X16.bfn", "licence": "font/copyright.txt",
//               "bitmap": 16, "first": 32, "last": 126}],
//    "metrics": [{"source": "font/m.txt", "atlas": "font/m.png", "path": "Data/Fonts/M"}]}
// The "package" is the font package of game file 600 at each of its "indices" (0 and 20 + L for
// the text languages L): its "outline" entries (a system font by "font", "debug" and
// "releaseMark" flags), its "bitmap" entries (a system font rendered at "size" pixels for codes
// "first" to "last", with an optional "link" to another bitmap entry, "tag" and "kind"), its
// font "sets" and the "condition" and "join" character strings (writers/FontPackageWriter.h).
// A language's own package (600/20 + L) is the common one with that language's "language bitmap"
// entries and its "language outline" entries: a system font for a script the common fonts lack,
// made a member of the sets named by "in" (so their texts fall back on it), its licence stored
// as Data/Fonts/LICENSE-<font>.txt.
// A "metrics" entry is a bitmap font the back-end's base loader reads: "<path>.fontmeta" from the
// text source (writers/FontMetaWriter.h) and "<path>.btx", the atlas PNG as a BTX texture.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BitmapFontWriter.h"
#include "writers/BtxWriter.h"
#include "writers/FontMetaWriter.h"
#include "writers/FontPackageWriter.h"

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

// The licence text (a source file) as <folder>LICENSE-<name>.txt.
void AddLicence(ContentBuilder& builder, const Node& licenceNode, const std::string& folder, const std::string& name) {
    const std::string licence = builder.SourcePath(licenceNode.Name());
    std::ifstream text(licence, std::ios::binary);
    const Bytes licenceBytes{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
    if (licenceBytes.empty()) licenceNode.Fail("cannot read " + licence);
    builder.AddNamedFile(folder + "LICENSE-" + name + ".txt", licenceBytes, Packing::Raw, licenceNode);
}

Bytes ReadSystemFont(const std::string& directory, const Node& nameNode) {
    const std::string name = nameNode.String();
    const std::string path = FindFont(directory, name);
    if (path.empty())
        nameNode.Fail("\"" + name + "\" is not under " + directory + " (scripts/setup.sh installs the font packages)");
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) nameNode.Fail("cannot read " + path);
    if (bytes.size() < 12) nameNode.Fail(path + " is not a font file");
    return bytes;
}

// The entry's codes "first" to "last" of `font` rendered at the pixel size in `sizeNode`.
kivo::tools::BitmapFontWriter RasteriseEntry(const Node& entry, const Node& sizeNode, const Bytes& font,
                                             const std::string& shown) {
    const u32 pixels = static_cast<u32>(sizeNode.Integer(1, 200));
    const u32 first = static_cast<u32>(entry.At("first").Integer(0, 0xFFFF));
    const u32 last = static_cast<u32>(entry.At("last").Integer(first, 0xFFFF));
    std::vector<u32> codes;
    for (u32 code = first; code <= last; ++code)
        codes.push_back(code);
    kivo::tools::BitmapFontWriter writer;
    std::string error;
    if (!kivo::tools::RasteriseBitmapFont(font, pixels, codes, writer, error)) sizeNode.Fail(shown + error);
    return writer;
}

void AddFontPackage(ContentBuilder& builder, const Node& package, const std::string& directory) {
    package.AllowOnly(
        {"file", "indices", "outline", "bitmap", "sets", "condition", "join", "language bitmap", "language outline"});
    kivo::tools::FontPackageWriter writer;
    for (const Node& entry : package.At("outline").Items()) {
        entry.AllowOnly({"name", "font", "debug", "releaseMark"});
        kivo::tools::FontPackageOutline font;
        font.name = entry.At("name").String();
        font.data = ReadSystemFont(directory, entry.At("font"));
        font.debug = static_cast<u32>(entry.IntegerOr("debug", 0, 0, 1));
        font.releaseMark = static_cast<u32>(entry.IntegerOr("releaseMark", 0, 0, 1));
        writer.addOutline(std::move(font));
    }
    const auto bitmapEntry = [&](const Node& entry) {
        const kivo::tools::BitmapFontWriter glyphs =
            RasteriseEntry(entry, entry.At("size"), ReadSystemFont(directory, entry.At("font")), "");
        kivo::tools::FontPackageBitmap font = kivo::tools::MakeBitmapFontEntry(glyphs, entry.At("name").String());
        font.link = entry.StringOr("link", "");
        font.tag = entry.StringOr("tag", "");
        font.kind = static_cast<i32>(entry.IntegerOr("kind", 0, 0, 4));
        return font;
    };
    for (const Node& entry : package.At("bitmap").Items()) {
        entry.AllowOnly({"name", "font", "size", "first", "last", "link", "tag", "kind"});
        writer.addBitmap(bitmapEntry(entry));
    }
    for (const Node& entry : package.At("sets").Items()) {
        entry.AllowOnly({"name", "members"});
        kivo::tools::FontPackageSet set;
        set.name = entry.At("name").String();
        for (const Node& member : entry.At("members").Items())
            set.members.push_back(member.String());
        writer.addSet(std::move(set));
    }
    writer.setConditionChars(package.At("condition").String());
    writer.setJoinChars(package.At("join").String());
    const Bytes bytes = writer.build();
    const u16 file = static_cast<u16>(package.At("file").Integer(1, 0xFFFF));
    for (const Node& index : package.At("indices").Items())
        builder.AddGameFile(file, static_cast<u16>(index.Integer(0, 0xFFFF)), bytes, Packing::Zip, index);
    // A language's own package: the common one with that language's extra bitmap fonts.
    std::map<u16, kivo::tools::FontPackageWriter> languages;
    if (const std::optional<Node> list = package.Find("language outline"))
        for (const Node& entry : list->Items()) {
            entry.AllowOnly({"index", "name", "font", "licence", "in"});
            const u16 index = static_cast<u16>(entry.At("index").Integer(0, 0xFFFF));
            kivo::tools::FontPackageWriter& w = languages.try_emplace(index, writer).first->second;
            kivo::tools::FontPackageOutline font;
            font.name = entry.At("name").String();
            font.data = ReadSystemFont(directory, entry.At("font"));
            w.addOutline(std::move(font));
            for (const Node& set : entry.At("in").Items())
                w.addSetMember(set.String(), entry.At("name").String());
            AddLicence(builder, entry.At("licence"), "Data/Fonts/", entry.At("font").String());
        }
    if (const std::optional<Node> list = package.Find("language bitmap"))
        for (const Node& entry : list->Items()) {
            entry.AllowOnly({"index", "name", "font", "size", "first", "last", "link", "tag", "kind"});
            const u16 index = static_cast<u16>(entry.At("index").Integer(0, 0xFFFF));
            languages.try_emplace(index, writer).first->second.addBitmap(bitmapEntry(entry));
        }
    for (auto& [index, w] : languages)
        builder.AddGameFile(file, index, w.build(), Packing::Zip, package);
}

std::string FontDirectory() {
    const char* override = std::getenv("KIVO_FONT_DIR");
    return override != nullptr && *override != 0 ? override : "/usr/share/fonts";
}

} // namespace

std::vector<u8> SystemFontOf(const Node& nameNode) {
    return ReadSystemFont(FontDirectory(), nameNode);
}

void BuildFonts(ContentBuilder& builder) {
    const Node root = builder.Source("font/fonts.json").Root();
    root.AllowOnly({"fonts", "package", "metrics"});
    const std::string directory = FontDirectory();
    for (const Node& font : root.At("fonts").Items()) {
        font.AllowOnly({"name", "file", "index", "path", "licence", "bitmap", "first", "last"});
        const Node nameNode = font.At("name");
        const std::string name = nameNode.String();
        const std::string path = FindFont(directory, name);
        Bytes bytes = ReadSystemFont(directory, nameNode);
        std::string licenceName = name;
        if (const std::optional<Node> sizeNode = font.Find("bitmap")) {
            const kivo::tools::BitmapFontWriter writer = RasteriseEntry(font, *sizeNode, bytes, path + ": ");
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
        // Without one, another entry lays the font's licence in that folder (the package's
        // language fonts do).
        if (const std::optional<Node> licence = font.Find("licence"))
            AddLicence(builder, *licence, target.substr(0, target.find_last_of('/') + 1), licenceName);
    }
    if (const std::optional<Node> package = root.Find("package")) AddFontPackage(builder, *package, directory);
    if (const std::optional<Node> metrics = root.Find("metrics"))
        for (const Node& entry : metrics->Items())
            AddFontMetrics(builder, entry);
}

} // namespace kivo::content
