// Checks where the energy of a stretch of a run's WAV file lies: the strongest frequency of the
// first channel between LO_HZ and HI_HZ, over the seconds FROM to TO (a Hann window over the
// whole stretch, 1 Hz steps), lies within TOL_HZ of one of the frequencies given. The run's sink
// follows the wall clock, so the stretch is one the sound fills whatever the run's pace.
// usage: kivo_peak_check FILE FROM_S TO_S LO_HZ HI_HZ TOL_HZ HZ[,HZ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_peak_check: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) return Fail("usage: FILE FROM_S TO_S LO_HZ HI_HZ TOL_HZ HZ[,HZ...]");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    const double from = std::atof(argv[2]), to = std::atof(argv[3]);
    const double lo = std::atof(argv[4]), hi = std::atof(argv[5]), tol = std::atof(argv[6]);
    std::vector<double> wanted;
    std::stringstream list(argv[7]);
    for (std::string item; std::getline(list, item, ',');)
        wanted.push_back(std::atof(item.c_str()));
    const std::size_t a = std::size_t(from * wav.rate), b = std::size_t(to * wav.rate);
    if (wanted.empty() || !(lo < hi) || b <= a || b > wav.first.size()) return Fail("the stretch is not in the file");
    const double pi2 = 2.0 * 3.14159265358979323846;
    double best = 0, bestHz = lo;
    for (double hz = lo; hz <= hi; hz += 1.0) {
        double re = 0, im = 0;
        for (std::size_t i = a; i < b; ++i) {
            const double w = 0.5 - 0.5 * std::cos(pi2 * double(i - a) / double(b - a));
            const double k = pi2 * hz * double(i) / wav.rate;
            re += w * wav.first[i] * std::cos(k);
            im += w * wav.first[i] * std::sin(k);
        }
        const double level = re * re + im * im;
        if (level > best) best = level, bestHz = hz;
    }
    std::printf("kivo_peak_check: %.1f-%.1f s: strongest at %.0f Hz between %.0f and %.0f Hz\n", from, to, bestHz, lo,
                hi);
    for (double hz : wanted)
        if (std::fabs(bestHz - hz) <= tol) return 0;
    return Fail("the strongest frequency is none of those given");
}
