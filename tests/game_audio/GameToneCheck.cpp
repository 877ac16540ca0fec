// Checks the WAV file of a run of the program on the sample content: each tone named on the
// command line is heard, on the first channel, for at least the given seconds at its level.
// The run's sink follows the wall clock, so when the tones come is not checked, only that and
// how loud. A half-second window counts for a tone when the tone carries nine tenths of the
// window's energy and its RMS lies within 1 dB of the level given.
// usage: kivo_tone_check FILE RATE CHANNELS HZ:SECONDS:RMS...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

struct Tone {
    double hz = 0, seconds = 0, rms = 0;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_tone_check: %s\n", what.c_str());
    return 1;
}

bool ParseTone(const char* text, Tone* out) {
    return std::sscanf(text, "%lf:%lf:%lf", &out->hz, &out->seconds, &out->rms) == 3 && out->hz > 0 &&
           out->seconds > 0 && out->rms > 0;
}

double Rms(const std::vector<double>& x, std::size_t a, std::size_t b) {
    double s = 0.0;
    for (std::size_t i = a; i < b; ++i)
        s += x[i] * x[i];
    return std::sqrt(s / double(b - a));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: FILE RATE CHANNELS HZ:SECONDS:RMS...");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    if (wav.clipped) return Fail("a sample clips");
    const std::vector<double>& x = wav.first;
    const std::size_t window = wav.rate / 2;
    std::printf("kivo_tone_check: %.1f s\n", double(x.size()) / wav.rate);
    int failed = 0;
    for (int k = 4; k < argc; ++k) {
        Tone tone;
        if (!ParseTone(argv[k], &tone)) return Fail(std::string("not a tone: ") + argv[k]);
        int heard = 0, loudest = 0;
        double level = 0.0;
        for (std::size_t a = 0; a + window <= x.size(); a += window) {
            const double all = Rms(x, a, a + window);
            const double t = test_support::ToneRms(x, a, a + window, tone.hz, wav.rate);
            if (all <= 0.0 || t < 0.9 * all) continue;
            ++loudest;
            level = t;
            if (std::fabs(20.0 * std::log10(t / tone.rms)) <= 1.0) ++heard;
        }
        const double seconds = heard * 0.5;
        std::printf("kivo_tone_check: %.0f Hz heard for %.1f s at its level (%.1f s in all, last at RMS %.0f)\n",
                    tone.hz, seconds, loudest * 0.5, level);
        if (seconds < tone.seconds) {
            std::fprintf(stderr, "kivo_tone_check: %.0f Hz is heard for %.1f s, not %.1f s, at RMS %.0f\n", tone.hz,
                         seconds, tone.seconds, tone.rms);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
