// Sample fonts: font/fonts.json names system TrueType files, each found under /usr/share/fonts
// (or the directory in KIVO_FONT_DIR) and stored raw as a game file.
//   {"fonts": [{"name": "DejaVuSans.ttf", "file": 601, "index": 0}]}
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
        font.AllowOnly({"name", "file", "index"});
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
        builder.AddGameFile(static_cast<u16>(font.At("file").Integer(1, 0xFFFF)),
                            static_cast<u16>(font.At("index").Integer(0, 0xFFFF)), bytes, Packing::Zip, font);
    }
}

} // namespace kivo::content
