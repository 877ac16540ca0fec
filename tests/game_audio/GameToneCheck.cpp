// Checks the WAV file of a run of the program on the sample content: each tone named on the
// command line is heard, on the first channel, for at least the given seconds at its level.
// The run's sink follows the wall clock, so when the tones come is not checked, only that and
// how loud. A half-second window counts for a tone when the tone carries nine tenths of the
// window's energy and its RMS lies within 1 dB of the level given.
// After the word "order", items HZ:SECONDS (the tone at any level) and silence:SECONDS (every
// window quieter than RMS 30) must follow one another in that order, each unbroken for at least
// its seconds; other sound may come between them.
// usage: kivo_tone_check FILE RATE CHANNELS HZ:SECONDS:RMS... [order ITEM...]
#include <algorithm>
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

constexpr double SilentRms = 30.0;

// The order items: each a tone (hz > 0) or silence (hz 0), wanted for at least `seconds`.
bool ParseOrderItem(const char* text, Tone* out) {
    if (std::sscanf(text, "silence:%lf", &out->seconds) == 1) {
        out->hz = 0;
        return out->seconds > 0;
    }
    return std::sscanf(text, "%lf:%lf", &out->hz, &out->seconds) == 2 && out->hz > 0 && out->seconds > 0;
}

bool WindowIs(const std::vector<double>& x, std::size_t a, std::size_t b, const Tone& item, double rate) {
    const double all = Rms(x, a, b);
    if (item.hz == 0) return all < SilentRms;
    return all >= SilentRms && test_support::ToneRms(x, a, b, item.hz, rate) >= 0.9 * all;
}

// Finds each item after the one before it; answers the number of items found in order.
int CheckOrder(const std::vector<double>& x, std::size_t window, double rate, const std::vector<Tone>& items) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t need = std::max<std::size_t>(1, std::size_t(std::ceil(items[k].seconds * 2.0 - 1e-9)));
        std::size_t run = 0, found = 0, start = 0;
        for (std::size_t w = at; (w + 1) * window <= x.size(); ++w) {
            run = WindowIs(x, w * window, (w + 1) * window, items[k], rate) ? run + 1 : 0;
            if (run == need) {
                found = w + 1;
                start = found - need;
                break;
            }
        }
        if (found == 0) return int(k);
        // The run may go on: the next item starts where it ends.
        while ((found + 1) * window <= x.size() && WindowIs(x, found * window, (found + 1) * window, items[k], rate))
            ++found;
        if (items[k].hz == 0)
            std::printf("kivo_tone_check: silence from %.1f s to %.1f s\n", double(start) * 0.5,
                        double(found) * 0.5);
        else
            std::printf("kivo_tone_check: %.0f Hz in order until %.1f s\n", items[k].hz, double(found) * 0.5);
        at = found;
    }
    return int(items.size());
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
    int orderAt = argc;
    for (int k = 4; k < argc; ++k)
        if (std::string(argv[k]) == "order") {
            orderAt = k;
            break;
        }
    for (int k = 4; k < orderAt; ++k) {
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
    std::vector<Tone> order;
    for (int k = orderAt + 1; k < argc; ++k) {
        Tone item;
        if (!ParseOrderItem(argv[k], &item)) return Fail(std::string("not an order item: ") + argv[k]);
        order.push_back(item);
    }
    const int inOrder = CheckOrder(x, window, wav.rate, order);
    if (inOrder < int(order.size())) {
        std::fprintf(stderr, "kivo_tone_check: order item %d (%s) does not follow the ones before it\n", inOrder + 1,
                     argv[orderAt + 1 + inOrder]);
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}
