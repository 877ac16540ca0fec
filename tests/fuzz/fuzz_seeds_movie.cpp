// Seeds for fuzz_movie: two small generated movies, with and without sound.
#include <string>

#include "SeedFile.h"
#include "writers/SampleMovieWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "movie";
    kivo::tools::SampleMovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.frames = 6;
    std::string error;
    kivo::fuzzseed::put(dir, "tone.webm", kivo::tools::WriteSampleMovie(spec, &error));
    spec.toneHz = 0.0;
    kivo::fuzzseed::put(dir, "silent.webm", kivo::tools::WriteSampleMovie(spec, &error));
    return error.empty() ? 0 : 1;
}
