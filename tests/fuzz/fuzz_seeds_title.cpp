// Seeds for the title's readers: two small generated movies (fuzz_movie) and a title data file
// (fuzz_titledata).
#include <string>

#include "SeedFile.h"
#include "writers/SampleMovieWriter.h"
#include "writers/TitleDataWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path root(argv[1]);
    kivo::tools::SampleMovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.frames = 6;
    std::string error;
    kivo::fuzzseed::put(root / "movie", "tone.webm", kivo::tools::WriteSampleMovie(spec, &error));
    spec.toneHz = 0.0;
    kivo::fuzzseed::put(root / "movie", "silent.webm", kivo::tools::WriteSampleMovie(spec, &error));

    kivo::tools::TitleDataSpec title;
    for (u8 r = 0; r < 4; ++r)
        title.questionRows.push_back(kivo::tools::Bytes(57, r));
    title.templateRows = {{0, 0, 2, 0}, {0, 0, 1, 0}};
    title.templateStride = 8;
    title.banks[0] = kivo::tools::Bytes{'s', 'a', 'b', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    kivo::fuzzseed::put(root / "titledata", "title.bin", kivo::tools::WriteTitleData(title));
    return error.empty() ? 0 : 1;
}
