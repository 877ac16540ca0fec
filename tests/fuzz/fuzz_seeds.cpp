// Writes a seed corpus for the fuzz targets: <dir>/arc, <dir>/cmp and <dir>/zip.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/ArcWriter.h"
#include "writers/CmpWriter.h"
#include "writers/Lz4Writer.h"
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
    return 0;
}
