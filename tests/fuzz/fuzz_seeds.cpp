// Writes a seed corpus for the fuzz targets: <dir>/arc, <dir>/cmp, <dir>/zip and <dir>/picture.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/ArcWriter.h"
#include "writers/CmpWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/PictureWriter.h"
#include "writers/ZipWriter.h"

using namespace kivo::tools;

namespace {

void put(const std::filesystem::path& dir, const std::string& name, const Bytes& b) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes zipSeed(u8 format, u32 capacity, const Bytes& entry) {
    Bytes b = {format, static_cast<u8>(capacity), static_cast<u8>(capacity >> 8), static_cast<u8>(capacity >> 16), 0};
    b.insert(b.end(), entry.begin(), entry.end());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const Bytes text = toBytes("The quick brown fox jumps over the lazy dog, again and again and again.");

    ArcWriter inner("inner");
    inner.add("tex", 0, "abc.tex", text);
    ArcWriter arc("seed");
    arc.add("tex", 1, "abc", text);
    arc.addLongId("bin", 70000, "add", cmpZlib(text));
    arc.addArchive("pac", 2, "pack", inner);
    Bytes sarc(300, 0);
    sarc[0] = 'g';
    arc.add("SARC", 0, "group", sarc);
    put(root / "arc", "archive", arc.build());
    put(root / "arc", "nested", inner.build());

    put(root / "cmp", "zlib", cmpZlib(text));
    put(root / "cmp", "gzip", cmpGzip(text));
    put(root / "cmp", "lzma", cmpLzma(text, 1u << 12));

    put(root / "zip", "stored", zipSeed(1, 100, zipLocalEntry(text, ZipMethod::Stored)));
    put(root / "zip", "deflate", zipSeed(1, 100, zipLocalEntry(text, ZipMethod::Deflate)));
    put(root / "zip", "lz4", zipSeed(2, 100, lz4Entry(text)));

    // Picture seeds: the first byte picks the path (even: decompression, odd: a texture).
    auto picture = [&](const std::string& name, u8 mode, const Bytes& b) {
        Bytes seed = {mode};
        seed.insert(seed.end(), b.begin(), b.end());
        put(root / "picture", name, seed);
    };
    picture("stored", 4, pictureBlock(0, text));
    picture("rle", 6, pictureBlock(1, text));
    picture("window", 8, pictureBlock(2, text, 4));
    PictureImage image;
    image.width = 32;
    image.height = 8;
    image.bitsPerPixel = 4;
    image.tiled = true;
    image.pixels = Bytes(128, 0x12);
    ImageRecordSpec record;
    record.image = image;
    record.palettes = {{0xFF0000FFu, 0xFF00FF00u}};
    const Bytes recordBytes = imageRecord(record);
    picture("record", 1, recordBytes);
    picture("pack", 3, picturePack(kPackKindLayered, {recordBytes, recordBytes, recordBytes}));
    picture("btx", 5, btxBlock(text));
    return 0;
}
