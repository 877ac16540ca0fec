// Seeds for the title's readers: two small generated movies (fuzz_movie) and a title data file
// (fuzz_titledata) and caption data (fuzz_caption).
#include <string>

#include "SeedFile.h"
#include "writers/CaptionDataWriter.h"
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

    // Caption seeds start with the sequence number.
    const std::string captions =
        "sequence 1\n in 0\n text 4 \"A\"\n out 9\nsequence 2\n marker 0\n"
        " text 3 \"SEQTEXTDATA_X_TEXT\" \"L\"\n anim 0 \"SEQTEXTDATA_X_TEXT\" \"SEQTEXTDATA_Y_TEXT\"\n";
    for (u8 sequence : {1, 2}) {
        kivo::tools::Bytes seed = {sequence};
        kivo::tools::appendBytes(seed, kivo::tools::CaptionDataFromText(captions, &error, 2));
        kivo::fuzzseed::put(root / "caption", "seq" + std::to_string(sequence) + ".bin", seed);
    }
    return error.empty() ? 0 : 1;
}
