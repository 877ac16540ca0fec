#pragma once
// Reads the first channel of a 16-bit PCM WAV file written by the host's audio sink, for the
// programs that check what the engine mixed.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

struct Wav {
    unsigned rate = 0, channels = 0;
    std::vector<double> first; // the first channel's samples
    bool clipped = false;      // a sample of the first channel at the 16-bit limits
};

inline unsigned WavLe(const std::vector<unsigned char>& d, std::size_t at, int bytes) {
    unsigned v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= unsigned(d[at + std::size_t(i)]) << (8 * i);
    return v;
}

// False with the reason for a file that is not a 16-bit WAV of the sink's layout.
inline bool ReadWav(const std::string& path, Wav* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 44 || std::string(d.begin(), d.begin() + 4) != "RIFF") {
        *why = "not a WAV file";
        return false;
    }
    out->channels = WavLe(d, 22, 2);
    out->rate = WavLe(d, 24, 4);
    const unsigned bits = WavLe(d, 34, 2), bytes = WavLe(d, 40, 4);
    if (bits != 16 || out->channels == 0 || out->rate == 0 || bytes > d.size() - 44) {
        *why = "unexpected WAV format";
        return false;
    }
    const std::size_t frames = bytes / (2 * out->channels);
    out->first.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const short s = short(WavLe(d, 44 + f * 2 * out->channels, 2));
        out->first[f] = double(s);
        out->clipped |= s == 32767 || s == -32768;
    }
    return true;
}

// Every channel's samples, one list per channel; false with the reason as ReadWav gives it.
inline bool ReadWavChannels(const std::string& path, unsigned* rate, std::vector<std::vector<double>>* out,
                            std::string* why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 44 || std::string(d.begin(), d.begin() + 4) != "RIFF") {
        *why = "not a WAV file";
        return false;
    }
    const unsigned channels = WavLe(d, 22, 2);
    *rate = WavLe(d, 24, 4);
    const unsigned bits = WavLe(d, 34, 2), bytes = WavLe(d, 40, 4);
    if (bits != 16 || channels == 0 || *rate == 0 || bytes > d.size() - 44) {
        *why = "unexpected WAV format";
        return false;
    }
    const std::size_t frames = bytes / (2 * channels);
    out->assign(channels, std::vector<double>(frames));
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            (*out)[c][f] = double(short(WavLe(d, 44 + (f * channels + c) * 2, 2)));
    return true;
}

// The RMS of the part of x[a, b) at one frequency (Goertzel), exact when the window holds a
// whole number of its periods.
inline double ToneRms(const std::vector<double>& x, std::size_t a, std::size_t b, double hz, double rate) {
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = a; i < b; ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt(power) * std::sqrt(2.0) / double(b - a);
}

} // namespace test_support
