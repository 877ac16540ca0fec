// Checks where the energy of a stretch of a run's WAV file lies: the strongest frequency of the
// first channel between LO_HZ and HI_HZ, over the seconds FROM to TO (a Hann window over the
// whole stretch, 1 Hz steps), lies within TOL_HZ of one of the frequencies given. The run's sink
// follows the wall clock, so the stretch is one the sound fills whatever the run's pace. With
// GATE_MS only the first GATE_MS after each onset count (a 10 ms window whose energy between LO_HZ
// and HI_HZ rises above a tenth of the stretch's loudest after 30 dB less): short tones are then
// measured without the tails that follow them.
// usage: kivo_peak_check FILE FROM_S TO_S LO_HZ HI_HZ TOL_HZ HZ[,HZ...] [GATE_MS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_peak_check: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) return Fail("usage: FILE FROM_S TO_S LO_HZ HI_HZ TOL_HZ HZ[,HZ...] [GATE_MS]");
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
    // The segments measured: the whole stretch, or the gated starts of its tones.
    std::vector<std::pair<std::size_t, std::size_t>> segments{{a, b}};
    if (argc == 9) {
        const std::size_t hop = wav.rate / 100, gate = std::size_t(std::atof(argv[8]) * wav.rate / 1000.0);
        std::vector<double> e;
        for (std::size_t at = a; at + hop <= b; at += hop) {
            double sum = 0;
            for (double hz = lo; hz <= hi; hz += 50.0) {
                const double r = test_support::ToneRms(wav.first, at, at + hop, hz, wav.rate);
                sum += r * r;
            }
            e.push_back(sum);
        }
        const double peak = e.empty() ? 0.0 : *std::max_element(e.begin(), e.end());
        segments.clear();
        bool quiet = false;
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (e[i] < peak * 1e-3) quiet = true;
            if (quiet && e[i] > peak * 0.1 && a + i * hop + gate <= b) {
                segments.push_back({a + i * hop, a + i * hop + gate});
                quiet = false;
            }
        }
        if (segments.empty()) return Fail("no tone begins in the stretch");
    }
    double best = 0, bestHz = lo;
    for (double hz = lo; hz <= hi; hz += 1.0) {
        double level = 0;
        for (const auto& [sa, sb] : segments) {
            double re = 0, im = 0;
            for (std::size_t i = sa; i < sb; ++i) {
                const double w = 0.5 - 0.5 * std::cos(pi2 * double(i - sa) / double(sb - sa));
                const double k = pi2 * hz * double(i) / wav.rate;
                re += w * wav.first[i] * std::cos(k);
                im += w * wav.first[i] * std::sin(k);
            }
            level += re * re + im * im;
        }
        if (level > best) best = level, bestHz = hz;
    }
    std::printf("kivo_peak_check: %.1f-%.1f s (%zu stretch(es)): strongest at %.0f Hz between %.0f and %.0f Hz\n", from,
                to, segments.size(), bestHz, lo, hi);
    for (double hz : wanted)
        if (std::fabs(bestHz - hz) <= tol) return 0;
    return Fail("the strongest frequency is none of those given");
}
