// Checks where tones sit among the output channels of the WAV file of a run of the program. The
// tone's RMS is read per channel in 20 ms windows 10 ms apart (Hann-windowed, so the other tones
// and the music leak little into it); the windows where it plays are those where its loudest
// channel comes within 6 dB of the tone's peak, and each channel's level is its median over
// them (another sound's onset in one window then counts for little). The tone is heard on a
// channel at a level above 400, as the onset check has it, and is absent from one whose level
// stays 40 dB below the peak.
// usage: kivo_channel_check FILE RATE CHANNELS HZ:HEARD:ABSENT...
//   HEARD and ABSENT are comma-separated channel lists, "-" for none.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

constexpr double kHeardRms = 400.0;
constexpr double kAbsentRatio = 0.01;

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_channel_check: %s\n", what.c_str());
    return 1;
}

struct Wav {
    unsigned rate = 0, channels = 0;
    std::vector<std::vector<double>> samples; // per channel
};

bool ReadWav(const std::string& path, Wav* out, std::string* why) {
    if (!test_support::ReadWavChannels(path, &out->rate, &out->samples, why)) return false;
    out->channels = unsigned(out->samples.size());
    return true;
}

// The RMS of the tone at hz in x[a, a + n) under a Hann window (Goertzel), scaled back to the
// RMS of an unwindowed sine.
double HannToneRms(const std::vector<double>& x, std::size_t a, std::size_t n, double hz, double rate) {
    const double pi = 3.14159265358979;
    const double c = 2.0 * std::cos(2.0 * pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
        const double s = x[a + i] * w + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt(power) * std::sqrt(2.0) / (0.5 * double(n));
}

bool ParseChannels(const std::string& text, unsigned channels, std::vector<unsigned>* out) {
    out->clear();
    if (text == "-") return true;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        const long c = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || c < 0 || unsigned(c) >= channels) return false;
        out->push_back(unsigned(c));
    }
    return !out->empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: FILE RATE CHANNELS HZ:HEARD:ABSENT...");
    Wav wav;
    std::string why;
    if (!ReadWav(argv[1], &wav, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    const std::size_t window = wav.rate / 50, hop = wav.rate / 100;
    const std::size_t frames = wav.samples[0].size();
    int failed = 0;
    for (int k = 4; k < argc; ++k) {
        const std::string arg = argv[k];
        const std::size_t p = arg.find(':'), q = arg.find(':', p == std::string::npos ? p : p + 1);
        std::vector<unsigned> heard, absent;
        const double hz = std::atof(arg.substr(0, p).c_str());
        if (p == std::string::npos || q == std::string::npos || !(hz > 0.0) ||
            !ParseChannels(arg.substr(p + 1, q - p - 1), wav.channels, &heard) ||
            !ParseChannels(arg.substr(q + 1), wav.channels, &absent))
            return Fail("not a tone with its channels: " + arg);
        std::vector<std::vector<double>> levels; // per window, per channel
        double loudest = 0.0;
        for (std::size_t a = 0; a + window <= frames; a += hop) {
            levels.emplace_back(wav.channels);
            for (unsigned c = 0; c < wav.channels; ++c) {
                levels.back()[c] = HannToneRms(wav.samples[c], a, window, hz, wav.rate);
                loudest = std::max(loudest, levels.back()[c]);
            }
        }
        std::vector<std::vector<double>> playing(wav.channels);
        for (const std::vector<double>& w : levels)
            if (*std::max_element(w.begin(), w.end()) >= 0.5 * loudest && loudest > 0.0)
                for (unsigned c = 0; c < wav.channels; ++c)
                    playing[c].push_back(w[c]);
        std::vector<double> level(wav.channels);
        std::printf("kivo_channel_check: %.0f Hz plays in %zu windows, peak %.0f, median:", hz, playing[0].size(),
                    loudest);
        for (unsigned c = 0; c < wav.channels; ++c) {
            std::vector<double>& v = playing[c];
            if (!v.empty()) {
                std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
                level[c] = v[v.size() / 2];
            }
            std::printf(" %u=%.0f", c, level[c]);
        }
        std::printf("\n");
        for (unsigned c : heard)
            if (!(level[c] > kHeardRms)) {
                std::fprintf(stderr, "kivo_channel_check: %.0f Hz is not heard on channel %u\n", hz, c);
                ++failed;
            }
        for (unsigned c : absent)
            if (!(level[c] < kAbsentRatio * loudest)) {
                std::fprintf(stderr, "kivo_channel_check: %.0f Hz is heard on channel %u\n", hz, c);
                ++failed;
            }
    }
    return failed == 0 ? 0 : 1;
}
