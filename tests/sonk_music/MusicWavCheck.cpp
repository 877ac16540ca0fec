// Checks the WAV file of sonk_music_run: on the left channel the sum of two sines (HZ1, HZ2)
// that both begin on one sample, then from LENGTH samples later the sum of two others (HZ3,
// HZ4) that both begin there. Each stretch is fitted with one gain; a track that starts a
// sample early or late, or a section change off its sample, leaves a residual of several per
// cent near its start.
// usage: sonk_music_check FILE LENGTH HZ1 HZ2 HZ3 HZ4
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "sonk_music_check: %s\n", what.c_str());
    return 1;
}

struct Fit {
    double gain = 0, residual = 1; // residual RMS relative to the signal's
};

// The best single gain for x[at, at + n) against sin(w1 k) + sin(w2 k), k counted from `from`.
Fit FitAt(const std::vector<double>& x, std::size_t from, std::size_t at, std::size_t n, double w1, double w2) {
    double xe = 0, ee = 0, xx = 0;
    for (std::size_t i = at; i < at + n && i < x.size(); ++i) {
        const double k = double(i - from);
        const double e = std::sin(w1 * k) + std::sin(w2 * k);
        xe += x[i] * e;
        ee += e * e;
        xx += x[i] * x[i];
    }
    Fit f;
    if (ee <= 0 || xx <= 0) return f;
    f.gain = xe / ee;
    double r = 0;
    for (std::size_t i = at; i < at + n && i < x.size(); ++i) {
        const double k = double(i - from);
        const double d = x[i] - f.gain * (std::sin(w1 * k) + std::sin(w2 * k));
        r += d * d;
    }
    f.residual = std::sqrt(r / xx);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Fail("usage: FILE LENGTH HZ1 HZ2 HZ3 HZ4");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    const std::vector<double>& left = wav.first;
    const std::size_t frames = left.size();
    const unsigned rate = wav.rate;
    const std::size_t length = std::size_t(std::atol(argv[2]));
    const double pi2 = 2.0 * 3.14159265358979 / rate;
    const double w[4] = {pi2 * std::atof(argv[3]), pi2 * std::atof(argv[4]), pi2 * std::atof(argv[5]),
                         pi2 * std::atof(argv[6])};

    std::size_t first = 0;
    while (first < frames && left[first] == 0.0)
        ++first;
    if (first + 2 * length > frames) return Fail("the piece is not in the file");
    // Both sines are 0 on their first sample: the piece starts on the sample before the first
    // one heard, or on it when the first is rounded away.
    std::size_t start = first - 1;
    Fit best = FitAt(left, start, start, 512, w[0], w[1]);
    const Fit other = FitAt(left, first, first, 512, w[0], w[1]);
    if (other.residual < best.residual) {
        best = other;
        start = first;
    }
    const std::size_t change = start + length;
    struct Window {
        const char* what;
        std::size_t from, at, n;
        int pair;
    } windows[] = {
        {"the start of section 0", start, start, 256, 0},      {"section 0", start, start, length, 0},
        {"the end of section 0", start, change - 256, 256, 0}, {"the start of section 1", change, change, 256, 1},
        // Its last half second carries a stinger player's tone as well.
        {"section 1", change, change, length - length / 4, 1},
    };
    double gain = 0;
    for (const Window& wd : windows) {
        const Fit f = FitAt(left, wd.from, wd.at, wd.n, w[2 * wd.pair], w[2 * wd.pair + 1]);
        std::printf("sonk_music_check: %s: gain %.2f, residual %.4f\n", wd.what, f.gain, f.residual);
        if (f.residual > 0.01) return Fail(std::string(wd.what) + " is not the sum of its two tracks from one sample");
        if (gain == 0) gain = f.gain;
        if (std::fabs(f.gain - gain) > 0.01 * std::fabs(gain)) return Fail(std::string(wd.what) + " changed level");
    }
    std::printf("sonk_music_check: the piece starts at sample %zu and changes section at %zu\n", start, change);
    return 0;
}
