// Sample fonts: font/fonts.json names system TrueType files, each found under /usr/share/fonts
// (or the directory in KIVO_FONT_DIR) and stored as a game file, or as a file at `path` under
// the content directory with the licence text (a source file) stored beside it.
//   {"fonts": [{"name": "DejaVuSans.ttf", "file": 601, "index": 0},
//              {"name": "DejaVuSans.ttf", "path": "Data/Fonts/X.ttf", "licence": "font/copyright.txt"}]}
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/ContentBuilder.h"
#include "content/Steps.h"

namespace kivo::content {

namespace {

std::string FindFont(const std::string& directory, const std::string& name) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error) && it->path().filename() == name) return it->path().string();
    return {};
}

} // namespace

void BuildFonts(ContentBuilder& builder) {
    const Node root = builder.Source("font/fonts.json").Root();
    root.AllowOnly({"fonts"});
    const char* override = std::getenv("KIVO_FONT_DIR");
    const std::string directory = override != nullptr && *override != 0 ? override : "/usr/share/fonts";
    for (const Node& font : root.At("fonts").Items()) {
        font.AllowOnly({"name", "file", "index", "path", "licence"});
        const Node nameNode = font.At("name");
        const std::string name = nameNode.String();
        const std::string path = FindFont(directory, name);
        if (path.empty())
            nameNode.Fail("\"" + name + "\" is not under " + directory +
                          " (scripts/setup.sh installs fonts-dejavu-core)");
        std::ifstream in(path, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) nameNode.Fail("cannot read " + path);
        if (bytes.size() < 12) nameNode.Fail(path + " is not a font file");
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
        builder.AddNamedFile(folder + "LICENSE-" + name + ".txt", licenceBytes, Packing::Raw, licenceNode);
    }
}

} // namespace kivo::content
