// Seeds for the title's readers: two small generated movies (fuzz_movie), the played movies with
// the update their stop comes at (fuzz_movie_player: the sample movie, a cut copy, one whose
// later picture never comes due and one of pictures 1 ms apart), a title data file
// (fuzz_titledata), caption data (fuzz_caption) and credit data (fuzz_credits).
#include <string>

#include "SeedFile.h"
#include "support/MovieDamage.h"
#include "writers/CaptionDataWriter.h"
#include "writers/CreditDataWriter.h"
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

    // A stop update (two bytes) in front of each played movie.
    const auto played = [&](const char* name, u16 stopAt, const kivo::tools::Bytes& movie) {
        kivo::tools::Bytes seed = {static_cast<u8>(stopAt), static_cast<u8>(stopAt >> 8)};
        kivo::tools::appendBytes(seed, movie);
        kivo::fuzzseed::put(root / "movie_player", name, seed);
    };
    kivo::tools::SampleMovieSpec sample;
    sample.width = 32;
    sample.height = 16;
    sample.frames = 30;
    const kivo::tools::Bytes whole = kivo::tools::WriteSampleMovie(sample, &error);
    played("whole.bin", 299, whole);
    played("stopped.bin", 40, whole);
    played("cut.bin", 299, kivo::tools::Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    kivo::tools::Bytes late = whole;
    if (!test_support::DamageMovieBlockTime(late, 10)) error = "no block 10 in the sample movie";
    played("late.bin", 299, late);
    sample.framesPerSecond = 1000;
    sample.frames = 60;
    sample.toneHz = 0.0;
    kivo::tools::Bytes fast = kivo::tools::WriteSampleMovie(sample, &error);
    if (!test_support::DamageMovieBlockTime(fast, 40)) error = "no block 40 in the fast movie";
    played("fast.bin", 150, fast);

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
    const std::string credits =
        "settings fade 20 end 1000 2000\ntemplate 35 \"role\"\ntemplate 9 \"logo\"\n"
        "background 2 start 960 540 100 end 900 500 120 pan 600 fade 30\nbackground 3 start 0 0 0 end 1 1 1 hold\n"
        "section 1\nline dur 60 marker 1 mode 1 a 35 \"A\" b 36 \"B\" scene 2\nline dur 30 group 7 a 35 \"\"\n"
        "image 9 dur 20 marker 6 mode 6 scene 3\nsection 2\nline mode 5 a 35 \"C\" group 8 scene 2\n";
    kivo::fuzzseed::put(root / "credits", "credits.bin", kivo::tools::CreditDataFromText(credits, &error));
    return error.empty() ? 0 : 1;
}
