// Counts the clicks of one short tone in the WAV file of a run of the program: the first channel
// is cut into 10 ms blocks, a block sounds the tone when the tone's RMS in it reaches half the
// level given, and a click is a run of such blocks after one that does not, whose loudest block
// reaches nine tenths of the level (a click shorter than a block never does). The sink follows
// the wall clock and the game's frames reach the mixer in bunches, so clicks of frames that fall
// into one mix period run together and count once: only how many clicks there are is checked,
// not when they come.
// usage: kivo_click_check FILE RATE CHANNELS HZ RMS MIN_CLICKS MAX_CLICKS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_click_check: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) return Fail("usage: FILE RATE CHANNELS HZ RMS MIN_CLICKS MAX_CLICKS");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    if (wav.clipped) return Fail("a sample clips");
    const double hz = std::atof(argv[4]), level = std::atof(argv[5]);
    const int least = std::atoi(argv[6]), most = std::atoi(argv[7]);
    if (hz <= 0 || level <= 0 || least < 1 || most < least) return Fail("bad tone, level or click counts");
    const std::vector<double>& x = wav.first;
    const std::size_t block = wav.rate / 100;
    int clicks = 0, run = 0, longest = 0;
    double first = -1.0, last = -1.0, loudest = 0.0, start = 0.0;
    const auto endRun = [&] {
        if (run > 0 && loudest >= 0.9 * level) {
            ++clicks;
            last = start;
            if (first < 0) first = start;
            if (run > longest) longest = run;
        }
        run = 0;
        loudest = 0.0;
    };
    for (std::size_t a = 0; a + block <= x.size(); a += block) {
        const double t = test_support::ToneRms(x, a, a + block, hz, wav.rate);
        if (t >= 0.5 * level) {
            if (run++ == 0) start = double(a) / wav.rate;
            if (t > loudest) loudest = t;
        } else {
            endRun();
        }
    }
    endRun();
    std::printf("kivo_click_check: %d clicks of %.0f Hz from %.2f s to %.2f s, the longest %d0 ms\n", clicks, hz,
                first, last, longest);
    if (clicks < least || clicks > most)
        return Fail("heard " + std::to_string(clicks) + " clicks, not " + std::to_string(least) + " to " +
                    std::to_string(most));
    return 0;
}
