#pragma once
// The shared frame of the headless sound programs: plain malloc memory hooks, whole-file reads
// "PROGRAM INPUT [host options]" argument handling and the wait for the WAV sink.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/Types.h"
#include "nn/host/HostOptions.h"

namespace test_support {

inline void* SoundAllocate(std::size_t size, i32) {
    return std::malloc(size);
}
inline void SoundRelease(void* block) {
    std::free(block);
}

inline std::vector<char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine reads banks and configurations in place from 8-aligned memory.
inline std::vector<u64> ReadAligned(const std::string& path) {
    const std::vector<char> bytes = ReadWholeFile(path);
    std::vector<u64> aligned((bytes.size() + 7) / 8);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(aligned.data()));
    return aligned;
}

// Takes argv[1] as the program's input and the rest as host options. -1 to go on, otherwise
// the exit code (2 for bad arguments, 0 after --help).
inline int ParseSoundRunArguments(int argc, char** argv, const char* program, const char* input) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s %s [host options]\n", program, input);
        return 2;
    }
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    std::string error;
    bool help = false;
    if (!nn::host::ParseHostOptions(int(rest.size()), rest.data(), &nn::host::Options(), &error, &help)) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), nn::host::HostUsage());
        return 2;
    }
    return help ? 0 : -1;
}

// Seconds of sound the WAV file holds so far; -1 before its header is there.
inline double WavSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[44] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return -1.0;
    const unsigned channels = h[22] | h[23] << 8;
    const unsigned rate = h[24] | h[25] << 8 | h[26] << 16 | unsigned(h[27]) << 24;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || channels == 0 || rate == 0 || size < 44) return -1.0;
    return double(size - 44) / (double(rate) * channels * 2);
}

// The step of a run that updates its players itself: about `step` seconds, taken from the mix
// the WAV file has grown by (under load the output falls behind the clock and drops what it
// cannot keep up with, so the players move on with what is heard), from the clock without an
// output file. At most `cap` seconds.
class MixStep {
public:
    f32 Next(double step = 0.01, double cap = 0.1) {
        const std::string& out = nn::host::Options().audioOut;
        if (out.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(step * 1e6)));
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - m_last).count();
            m_last = now;
            return static_cast<f32>(std::min(dt, cap));
        }
        if (m_mix < 0.0) m_mix = std::max(0.0, WavSeconds(out));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        double now = m_mix;
        while (now < m_mix + step && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            now = std::max(now, WavSeconds(out));
        }
        const double dt = now - m_mix;
        m_mix = now;
        return static_cast<f32>(std::min(dt, cap));
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_mix = -1.0;
};

// The file sink writes what the mixer hands it at a device's pace, behind the clock the run
// keeps; waits (10 s at most) until the WAV file holds `seconds` of sound.
inline void WaitForWav(const std::string& path, double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream in(path, std::ios::binary);
        unsigned char h[44] = {};
        if (in.read(reinterpret_cast<char*>(h), sizeof h)) {
            const unsigned channels = h[22] | h[23] << 8;
            const unsigned rate = h[24] | h[25] << 8 | h[26] << 16 | unsigned(h[27]) << 24;
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            if (!error && double(size - 44) >= seconds * rate * channels * 2) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Times a sound run's steps by the mix it writes, not by the wall clock: under load the output
// falls behind the clock (it drops the time it cannot keep up with), and a step timed by the
// clock would land early in the mix. Without an output file the clock is all there is.
class RunClock {
public:
    void At(double seconds) const {
        const std::string& out = nn::host::Options().audioOut;
        if (!out.empty()) {
            WaitForWav(out, seconds);
            return;
        }
        std::this_thread::sleep_until(m_start + std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace test_support
