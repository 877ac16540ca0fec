// Checks that a steady tone of a run's WAV file (first channel) changed its level by a given
// ratio: its RMS at HZ is read in 100 ms windows over the seconds FROM1 to TO1 and FROM2 to TO2;
// the median of the second stretch over the median of the first, in dB, lies within TOL_DB of
// the ratio's. The medians keep a window that straddles the change from counting.
// usage: kivo_level_step_check FILE HZ FROM1 TO1 FROM2 TO2 RATIO TOL_DB
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_level_step_check: %s\n", what.c_str());
    return 1;
}

double MedianLevel(const test_support::Wav& wav, double hz, double from, double to) {
    const std::size_t window = wav.rate / 10;
    std::vector<double> levels;
    for (std::size_t a = std::size_t(from * wav.rate); a + window <= std::size_t(to * wav.rate); a += window) {
        if (a + window > wav.first.size()) break;
        levels.push_back(test_support::ToneRms(wav.first, a, a + window, hz, wav.rate));
    }
    if (levels.empty()) return -1.0;
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) return Fail("usage: FILE HZ FROM1 TO1 FROM2 TO2 RATIO TOL_DB");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    const double hz = std::atof(argv[2]);
    const double before = MedianLevel(wav, hz, std::atof(argv[3]), std::atof(argv[4]));
    const double after = MedianLevel(wav, hz, std::atof(argv[5]), std::atof(argv[6]));
    if (before <= 0.0 || after < 0.0) return Fail("a stretch lies outside the file or holds no tone");
    const double db = 20.0 * std::log10(std::max(after, 1e-9) / before);
    const double want = 20.0 * std::log10(std::atof(argv[7]));
    std::printf("kivo_level_step_check: %.1f Hz from %.1f to %.1f: %+.2f dB (expected %+.2f)\n", hz, before, after, db,
                want);
    return std::fabs(db - want) <= std::atof(argv[8]) ? 0 : 1;
}
