// Checks the WAV file of sonk_slice_run on its first channel: the output's rate and channel
// count; a length of at least 3.0 s; the music's RMS over 0.1-0.9 s
// and the music with the sound effect over 1.05-1.25 s, each within 1 dB of the level computed
// from the materials and the volumes; silence below -60 dBFS over 2.6-3.0 s; no clipped sample.
// usage: sonk_slice_check FILE RATE CHANNELS MUSIC_RMS EFFECT_RMS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "sonk_slice_check: %s\n", what.c_str());
    return 1;
}

double Rms(const std::vector<double>& x, double from, double to, double rate) {
    const std::size_t a = std::size_t(from * rate), b = std::size_t(to * rate);
    double s = 0;
    for (std::size_t i = a; i < b && i < x.size(); ++i)
        s += x[i] * x[i];
    return b > a ? std::sqrt(s / double(b - a)) : 0.0;
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) return Fail("usage: FILE RATE CHANNELS MUSIC_RMS EFFECT_RMS");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    const std::vector<double>& x = wav.first;
    const bool clipped = wav.clipped;
    const double rate = wav.rate;
    const std::size_t frames = x.size();
    const double seconds = double(frames) / rate;
    std::printf("sonk_slice_check: %.3f s\n", seconds);
    // The run keeps the wall-clock sink open a little past 3.0 s, and it goes on writing while
    // the engine shuts down.
    if (seconds < 3.0 - 256.0 / rate || seconds > 3.5) return Fail("the WAV does not last 3.0 s");
    if (clipped) return Fail("a sample clips");
    const double music = std::atof(argv[4]), effect = std::atof(argv[5]);
    const double m = Rms(x, 0.1, 0.9, rate), both = Rms(x, 1.05, 1.25, rate), tail = Rms(x, 2.6, 3.0, rate);
    const double expected = std::sqrt(music * music + effect * effect);
    std::printf("sonk_slice_check: music %.0f (%.2f dB off), with the effect %.0f (%.2f dB off), tail %.1f\n", m,
                Db(m / music), both, Db(both / expected), tail);
    if (std::fabs(Db(m / music)) > 1.0) return Fail("the music is not at its computed level");
    if (std::fabs(Db(both / expected)) > 1.0) return Fail("the sound effect does not add its computed level");
    if (tail > 32768.0 * 0.001) return Fail("the stopped music is still heard after its fade");
    return 0;
}
