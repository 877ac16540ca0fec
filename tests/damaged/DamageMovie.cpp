// Writes a copy of a WebM movie whose video block BLOCK (0 the first) lies 30 s into its cluster:
// the pictures from there on never come due.
//   kivo_damage_movie IN OUT BLOCK
// The status is 1 when the movie cannot be read or written or has no such block.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/MovieDamage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kivo_damage_movie IN OUT BLOCK\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 1;
    if (bytes.empty() || !test_support::DamageMovieBlockTime(bytes, std::atoi(argv[3]))) {
        std::fprintf(stderr, "kivo_damage_movie: %s has no video block %s\n", argv[1], argv[3]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
