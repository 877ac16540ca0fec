// Writes the seed corpus of the file layer's targets: <dir>/file_table and <dir>/file_block,
// and of the menu packs read through it: <dir>/menupack.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/FileTableWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/MenuPackWriter.h"
#include "writers/ZipWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

namespace {

using kivo::fuzzseed::put;

Bytes block(u8 format, const Bytes& b) {
    Bytes out = {format};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_filelayer DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const Bytes text = toBytes("The quick brown fox jumps over the lazy dog, again and again and again.");

    std::vector<FileTableFile> files(3);
    files[0].fileId = 1001;
    files[0].ranges.push_back({0, 5, {{"entry/0.bin", 120}, {"entry/1.bin", 64}}});
    files[1].fileId = 20;
    files[1].ranges.push_back({100, 0, {{"unit/100.bin", 7}}});
    files[1].ranges.push_back({200, 1, {{"unit/shared.bin", 0}, {"unit/shared.bin", 0}}});
    files[1].names.push_back({FileTablePathHash("unit/100.bin"), 100});
    files[2].fileId = 30;
    files[2].disabled = true;
    files[2].ranges.push_back({0, 4, {{"pack/0.bin", 3}}});
    put(root / "file_table", "table", WriteFileTable(files));
    put(root / "file_table", "empty", WriteEmptyFileTable());

    put(root / "file_block", "stored", block(1, scrambledZipLocalEntry(text, ZipMethod::Stored)));
    put(root / "file_block", "deflate", block(1, scrambledZipLocalEntry(text, ZipMethod::Deflate)));
    put(root / "file_block", "lz4", block(2, lz4Entry(text)));
    put(root / "file_block", "raw", block(0, text));

    const Bytes btx = {'b', 't', 'x', 0, 1, 2, 3, 4};
    put(root / "menupack", "textures", menuPack({menuTextureArchive({{"a", btx}, {"b", btx}}), Bytes{1, 2}}));
    put(root / "menupack", "layouts",
        menuPack({Bytes{0}, menuLayoutArchive("title", Bytes{1}), menuFontsetArchive(Bytes{2})}));
    put(root / "menupack", "empty", menuPack({}));
    return 0;
}
