// Checks the WAV file of sonk_material_run: on the left channel, after some silence, a tone of
// HZ1 for SECONDS at RMS1, silence, then a tone of HZ2 for SECONDS at RMS2 (levels within 15%).
// usage: sonk_material_check FILE SECONDS HZ1 RMS1 HZ2 RMS2
#include <algorithm>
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

// Power of one frequency in a window (Goertzel), normalised by the window's length.
double Power(const double* x, std::size_t n, double hz, double rate) {
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(n * n);
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "sonk_material_check: %s\n", what.c_str());
    return 1;
}

struct Segment {
    double start = -1, seconds = 0, rms = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Fail("usage: FILE SECONDS HZ1 RMS1 HZ2 RMS2");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 44 || std::string(d.begin(), d.begin() + 4) != "RIFF") return Fail("not a WAV file");
    const unsigned channels = Le(d, 22, 2), rate = Le(d, 24, 4), bits = Le(d, 34, 2), bytes = Le(d, 40, 4);
    if (bits != 16 || channels == 0 || rate == 0 || bytes > d.size() - 44) return Fail("unexpected WAV format");
    const std::size_t frames = bytes / (2 * channels);
    std::vector<double> left(frames);
    for (std::size_t f = 0; f < frames; ++f)
        left[f] = double(short(Le(d, 44 + f * 2 * channels, 2)));

    const double seconds = std::atof(argv[2]);
    const double hz[2] = {std::atof(argv[3]), std::atof(argv[5])};
    const double rms[2] = {std::atof(argv[4]), std::atof(argv[6])};
    // 10 ms windows, each given to the tone that dominates it when it is loud enough.
    const std::size_t win = rate / 100;
    Segment seg[2];
    int current = -1;
    double energy[2] = {0, 0};
    std::size_t count[2] = {0, 0};
    for (std::size_t at = 0; at + win <= frames; at += win) {
        double e = 0;
        for (std::size_t i = 0; i < win; ++i)
            e += left[at + i] * left[at + i];
        const double level = std::sqrt(e / double(win));
        int tone = -1;
        if (level > 0.2 * std::min(rms[0], rms[1])) {
            const double p0 = Power(&left[at], win, hz[0], rate), p1 = Power(&left[at], win, hz[1], rate);
            // A window the tone fills puts half its energy at that frequency; one where a tone
            // starts or ends spreads it, and is left out of both tones.
            if (std::max(p0, p1) >= 0.25 * level * level) tone = p0 > p1 ? 0 : 1;
        }
        if (tone >= 0) {
            if (tone < current) return Fail("the tones are out of order");
            if (seg[tone].start < 0) seg[tone].start = double(at) / rate;
            if (tone != current && count[tone] > 0) return Fail("a tone stops and starts again");
            energy[tone] += e;
            count[tone] += win;
            current = tone;
        } else if (current >= 0) {
            current += 0; // silence between or after the tones
        }
    }
    for (int t = 0; t < 2; ++t) {
        if (count[t] == 0) return Fail("no " + std::to_string(int(hz[t])) + " Hz tone");
        seg[t].seconds = double(count[t]) / rate;
        seg[t].rms = std::sqrt(energy[t] / double(count[t]));
        std::printf("%.0f Hz: from %.3f s for %.3f s at RMS %.0f (expected %.0f)\n", hz[t], seg[t].start,
                    seg[t].seconds, seg[t].rms, rms[t]);
        if (std::fabs(seg[t].seconds - seconds) > 0.05) return Fail("a tone has the wrong length");
        if (std::fabs(seg[t].rms - rms[t]) > 0.15 * rms[t]) return Fail("a tone has the wrong level");
    }
    if (seg[0].start < 0.1) return Fail("the first tone starts too early");
    if (seg[1].start - (seg[0].start + seg[0].seconds) < 0.2) return Fail("no silence between the tones");
    return 0;
}
