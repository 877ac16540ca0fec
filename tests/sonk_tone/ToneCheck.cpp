// Checks a WAV file written by sonk_tone: format, length and the frequency of the loudest tone.
// usage: sonk_tone_check FILE CHANNELS RATE MIN_SECONDS MAX_SECONDS HZ
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

unsigned Le(const std::vector<unsigned char>& d, std::size_t at, int bytes) {
    unsigned v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= unsigned(d[at + std::size_t(i)]) << (8 * i);
    return v;
}

// Power of the signal at one frequency (Goertzel).
double Power(const std::vector<double>& x, double hz, double rate) {
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "sonk_tone_check: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Fail("usage: FILE CHANNELS RATE MIN_SECONDS MAX_SECONDS HZ");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 44 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
        std::string(d.begin() + 8, d.begin() + 16) != "WAVEfmt ")
        return Fail(std::string("'") + argv[1] + "' is not a WAV file");
    const unsigned channels = Le(d, 22, 2), rate = Le(d, 24, 4), bits = Le(d, 34, 2), bytes = Le(d, 40, 4);
    if (Le(d, 4, 4) != d.size() - 8 || bytes != d.size() - 44) return Fail("the header's sizes do not match the file");
    if (channels != unsigned(std::atoi(argv[2]))) return Fail("channels: " + std::to_string(channels));
    if (rate != unsigned(std::atoi(argv[3]))) return Fail("rate: " + std::to_string(rate));
    if (bits != 16) return Fail("bits: " + std::to_string(bits));
    const std::size_t frames = bytes / (2 * channels);
    const double seconds = double(frames) / rate;
    if (seconds < std::atof(argv[4]) || seconds > std::atof(argv[5]))
        return Fail("length: " + std::to_string(seconds) + " s");

    std::vector<double> left(frames);
    for (std::size_t f = 0; f < frames; ++f)
        left[f] = double(short(Le(d, 44 + f * 2 * channels, 2)));
    double bestHz = 0.0, best = 0.0;
    for (double hz = 50.0; hz <= 4000.0; hz += 1.0) {
        const double p = Power(left, hz, rate);
        if (p > best) {
            best = p;
            bestHz = hz;
        }
    }
    const double expected = std::atof(argv[6]);
    if (std::fabs(bestHz - expected) > 1.0) return Fail("peak at " + std::to_string(bestHz) + " Hz");
    std::printf("%s: %u channels, %u Hz, %.3f s, peak %.0f Hz\n", argv[1], channels, rate, seconds, bestHz);
    return 0;
}
