// Checks the WAV file of a run on the sample content for the mix rows' effects, on the first
// channel: each item names a menu tone and whether the feedback delay echoes it. The items are
// found in order, each the next onset of its tone at least 0.9 s after the one before (the
// sink follows the wall clock, so the gaps are read off the file, not the run). For "echo" the
// tone comes back after DELAY and 2 DELAY, each return RATIO of the one before within 1 dB (the
// sample's wet level equals its feedback), and quieter again after 3 DELAY, where the music's
// leakage is too close for a level; for "none" nothing of it comes back within 20 dB of it (an
// echo returns at RATIO; the onset is read a block late or early, and a block early the first
// return's window reaches the tone's own release, about 30 dB down). With "duck" the music's tones
// (HZ,HZ,... after the items) drop while an echoed menu tone sounds and are back after 0.6 s.
// With "compress THRESHOLD_DB SLOPE ATTACK_MS RELEASE_MS" the music's drop must match, within
// 1 dB, the reduction the music row's compressor computes from the menu tone it listens to (a
// sine of the tone's measured level run through its detector, averaged over the same window).
// With "band HZ DB" the music's HZ is DB louder in the 0.4 s before the second item than in the
// 0.4 s after the first (within 0.5 dB): a band the effects switched on between them.
// usage: kivo_echo_check FILE RATE CHANNELS DELAY RATIO HZ:echo|none... [duck HZ,HZ,...]
//        [compress THRESHOLD_DB SLOPE ATTACK_MS RELEASE_MS] [band HZ DB]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_echo_check: %s\n", what.c_str());
    return 1;
}

double Db(double r) {
    return 20.0 * std::log10(r);
}

// The tone's level in a 20 ms window, the loudest one within 15 ms of `at`.
double Loudest(const std::vector<double>& x, std::size_t at, double hz, unsigned rate) {
    const std::size_t w = rate / 50, reach = rate * 15 / 1000;
    double best = 0.0;
    for (std::size_t a = at > reach ? at - reach : 0; a <= at + reach && a + w <= x.size(); a += w / 8)
        best = std::fmax(best, test_support::ToneRms(x, a, a + w, hz, rate));
    return best;
}

// That level less what the music leaks into the frequency 125 ms before, between two returns.
double LevelNear(const std::vector<double>& x, std::size_t at, double hz, unsigned rate) {
    const double best = Loudest(x, at, hz, rate);
    const double floor = at > rate / 8 ? Loudest(x, at - rate / 8, hz, rate) : 0.0;
    return std::sqrt(std::fmax(best * best - floor * floor, 0.0));
}

double MusicLevel(const std::vector<double>& x, std::size_t a, std::size_t b, const std::vector<double>& tones,
                  unsigned rate) {
    double e = 0.0;
    for (double hz : tones) {
        const double t = test_support::ToneRms(x, a, b, hz, rate);
        e += t * t;
    }
    return std::sqrt(e);
}

struct Compressor {
    double threshold = 0, slope = 1, attack = 0, release = 0;
    bool on = false;
};

// The compressor's gain over a sine side-chain of `amplitude` at `hz`, from its start: its RMS in
// dB over [from, to) seconds of it.
double PredictedDrop(const Compressor& k, double amplitude, double hz, unsigned rate, double from, double to) {
    const double attack = std::exp(-1.0 / (k.attack * rate)), release = std::exp(-2.0 / (k.release * rate));
    double g = 1.0, sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size_t(to * rate); ++i) {
        const double a = amplitude * std::fabs(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate)) + 1.19e-7;
        const double y = a + std::fmin((k.slope - 1.0) * (a - k.threshold), 0.0);
        const double t = y >= 0 ? y / a : 0.0;
        g = t + (g - t) * (g > t ? attack : release);
        if (i >= std::size_t(from * rate)) sum += g * g, ++n;
    }
    return n > 0 ? 10.0 * std::log10(sum / double(n)) : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) return Fail("usage: FILE RATE CHANNELS DELAY RATIO HZ:echo|none... [duck HZ,HZ,...]");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    const double delay = std::atof(argv[4]), ratio = std::atof(argv[5]);
    const std::vector<double>& x = wav.first;
    const std::size_t step = std::size_t(delay * wav.rate), hop = wav.rate / 400;
    std::vector<double> music;
    int failed = 0;
    std::size_t from = 0;
    double bandHz = 0, bandDb = 0;
    Compressor compressor;
    for (int k = 6; k < argc; ++k) {
        const std::string item = argv[k];
        if (item == "duck" && k + 1 < argc) {
            std::istringstream in(argv[k + 1]);
            std::string hz;
            while (std::getline(in, hz, ','))
                music.push_back(std::atof(hz.c_str()));
        }
        if (item == "compress" && k + 4 < argc) {
            compressor.on = true;
            compressor.threshold = std::pow(10.0, std::atof(argv[k + 1]) / 20.0);
            compressor.slope = std::atof(argv[k + 2]);
            compressor.attack = std::atof(argv[k + 3]) / 1000.0;
            compressor.release = std::atof(argv[k + 4]) / 1000.0;
        }
        if (item == "band" && k + 2 < argc) {
            bandHz = std::atof(argv[k + 1]);
            bandDb = std::atof(argv[k + 2]);
        }
    }
    std::vector<std::size_t> onsets;
    for (int k = 6; k < argc; ++k) {
        const std::string item = argv[k];
        if (item == "duck" || item == "band" || item == "compress") break;
        const auto colon = item.find(':');
        if (colon == std::string::npos) return Fail("not an item: " + item);
        const double hz = std::atof(item.substr(0, colon).c_str());
        const bool echo = item.substr(colon + 1) == "echo";
        // The onset: the first 10 ms window from `from` on where the tone stands well clear.
        std::size_t onset = 0;
        const std::size_t w = wav.rate / 100;
        for (std::size_t a = from; a + w <= x.size(); a += hop)
            if (test_support::ToneRms(x, a, a + w, hz, wav.rate) > 1000.0) {
                onset = a + w / 2;
                break;
            }
        if (onset == 0) {
            std::fprintf(stderr, "kivo_echo_check: no %.0f Hz tone after %.2f s\n", hz, double(from) / wav.rate);
            ++failed;
            continue;
        }
        onsets.push_back(onset);
        double l[4] = {};
        for (int e = 0; e <= 3; ++e)
            l[e] = LevelNear(x, onset + w + std::size_t(e) * step, hz, wav.rate);
        std::printf("kivo_echo_check: %.0f Hz at %.3f s: %.0f, then %.0f %.0f %.0f\n", hz, double(onset) / wav.rate,
                    l[0], l[1], l[2], l[3]);
        if (echo) {
            if (!(l[3] < l[2])) {
                std::fprintf(stderr, "kivo_echo_check: the third return of %.0f Hz is not quieter\n", hz);
                ++failed;
            }
            for (int e = 1; e <= 2; ++e)
                if (l[e - 1] <= 0.0 || std::fabs(Db(l[e] / l[e - 1]) - Db(ratio)) > 1.0) {
                    std::fprintf(stderr, "kivo_echo_check: echo %d of %.0f Hz is %.1f dB of the one before, not %.1f\n",
                                 e, hz, l[e - 1] > 0 ? Db(l[e] / l[e - 1]) : -999.0, Db(ratio));
                    ++failed;
                }
            if (!music.empty()) {
                const double before = MusicLevel(x, onset - wav.rate / 4, onset - wav.rate / 20, music, wav.rate);
                const double during = MusicLevel(x, onset + w, onset + 3 * w, music, wav.rate);
                const double after =
                    MusicLevel(x, onset + wav.rate * 6 / 10, onset + wav.rate * 8 / 10, music, wav.rate);
                std::printf("kivo_echo_check: the music around it: %.0f, %.0f while it sounds, %.0f after\n", before,
                            during, after);
                if (before <= 0 || Db(during / before) > -2.0 || std::fabs(Db(after / before)) > 1.5) {
                    std::fprintf(stderr, "kivo_echo_check: the music does not duck under %.0f Hz and come back\n", hz);
                    ++failed;
                }
                if (compressor.on && before > 0) {
                    // The window of `during` from the tone's start: the onset's window held the
                    // tone over the share of it that reads 1000, so the tone began that share
                    // before the window's end.
                    const double share = l[0] > 0 ? std::fmin(1000.0 / l[0], 1.0) : 0.5;
                    const double t0 = (0.5 + share) * double(w) / wav.rate, t1 = t0 + 2.0 * double(w) / wav.rate;
                    const double predicted =
                        PredictedDrop(compressor, l[0] * std::sqrt(2.0) / 32767.0, hz, wav.rate, t0, t1);
                    std::printf("kivo_echo_check: the music drops %.1f dB, the compressor computes %.1f dB\n",
                                Db(during / before), predicted);
                    if (std::fabs(Db(during / before) - predicted) > 1.0) {
                        std::fprintf(stderr, "kivo_echo_check: the drop under %.0f Hz is not the compressor's\n", hz);
                        ++failed;
                    }
                }
            }
        } else if (l[1] > 0.1 * l[0]) {
            std::fprintf(stderr, "kivo_echo_check: %.0f Hz comes back after %.2f s (%.1f dB)\n", hz, delay,
                         Db(l[1] / l[0]));
            ++failed;
        }
        from = onset + wav.rate * 9 / 10;
    }
    if (bandHz > 0) {
        const std::size_t tenth = wav.rate / 10;
        if (onsets.size() < 2 || onsets[1] < 5 * tenth) return Fail("the band needs two items");
        const double before = test_support::ToneRms(x, onsets[0] + tenth, onsets[0] + 5 * tenth, bandHz, wav.rate);
        const double after = test_support::ToneRms(x, onsets[1] - 5 * tenth, onsets[1] - tenth, bandHz, wav.rate);
        const double gain = before > 0 ? Db(after / before) : -999.0;
        std::printf("kivo_echo_check: %.0f Hz is %.2f dB louder\n", bandHz, gain);
        if (std::fabs(gain - bandDb) > 0.5) {
            std::fprintf(stderr, "kivo_echo_check: the band at %.0f Hz gives %.2f dB, not %.2f\n", bandHz, gain, bandDb);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
