// Writes a game-data file whose item table claims 0x7FFFFFFF rows (the header word at +4 of the
// table that header word 13 points at), packed as a game file, for the start-up's refusal of
// damaged game data.
//   kivo_damaged_gamedata OUT
#include <cstdio>

#include "writers/GameDataWriter.h"
#include "writers/ZipWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo_damaged_gamedata OUT\n");
        return 2;
    }
    kivo::tools::GameDataWriter w;
    w.table(13, 152).ensureRows(761);
    kivo::tools::Bytes bytes = w.build();
    const u32 table = static_cast<u32>(bytes[4 * 13]) | static_cast<u32>(bytes[4 * 13 + 1]) << 8 |
                      static_cast<u32>(bytes[4 * 13 + 2]) << 16 | static_cast<u32>(bytes[4 * 13 + 3]) << 24;
    if (table + 8 > bytes.size()) return 1;
    const u32 count = 0x7FFFFFFF;
    for (int i = 0; i < 4; ++i)
        bytes[table + 4 + i] = static_cast<u8>(count >> (8 * i));
    // Packed as the content builder packs game files, so the file layer reads it as it reads
    // the sample's.
    bytes = kivo::tools::scrambledZipLocalEntry(bytes, kivo::tools::ZipMethod::Deflate, "1000/1.bin");
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
