// Checks when short tones begin in the WAV file of a run of the program, on the first channel.
// A tone is on in a 20 ms window (10 ms apart) when its part of the window has an RMS above 400;
// an onset is a window where it is on after one where it was not. The sink follows the wall
// clock, so only the order of the onsets and the gaps between them are checked.
//   order HZ...            each tone begins at least once, the first onsets in the given order
//   gaps HZ[,HZ...] MIN_MS MAX_MS LOW_HZ
//                          the low tone holds for at least a second, no listed tone begins
//                          while it holds (its last 200 ms, a stop's fade, left aside), and
//                          after it the listed tones begin at least three times, every gap
//                          between onsets within [MIN_MS, MAX_MS]
//   onset HZ MARK_HZ RMS   the tone first begins from 10 ms before the mark tone's first onset
//                          to 30 ms after it (a few of the engine's update steps), and over
//                          the 0.1 s from 30 ms after its onset its RMS lies within 1 dB of RMS
// usage: kivo_onset_check FILE RATE CHANNELS order|gaps|onset ...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

constexpr double kOnRms = 400.0;

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_onset_check: %s\n", what.c_str());
    return 1;
}

struct Track {
    std::vector<bool> on; // per 10 ms hop
};

Track Follow(const test_support::Wav& wav, double hz) {
    const std::size_t hop = wav.rate / 100, window = wav.rate / 50;
    Track t;
    for (std::size_t a = 0; a + window <= wav.first.size(); a += hop)
        t.on.push_back(test_support::ToneRms(wav.first, a, a + window, hz, wav.rate) > kOnRms);
    return t;
}

// Onset times in ms of any of the tracks (a hop where one turns on while none was on before).
std::vector<double> Onsets(const std::vector<Track>& tracks) {
    std::vector<double> out;
    if (tracks.empty()) return out;
    bool was = false;
    for (std::size_t i = 0; i < tracks[0].on.size(); ++i) {
        bool now = false;
        for (const Track& t : tracks)
            now = now || t.on[i];
        if (now && !was) out.push_back(double(i) * 10.0);
        was = now;
    }
    return out;
}

std::vector<double> ParseHzList(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(std::atof(part.c_str()));
    return out;
}

int CheckOrder(const test_support::Wav& wav, int argc, char** argv) {
    double last = -1.0;
    for (int k = 5; k < argc; ++k) {
        const double hz = std::atof(argv[k]);
        const std::vector<double> on = Onsets({Follow(wav, hz)});
        std::printf("kivo_onset_check: %.0f Hz begins %zu time(s)%s", hz, on.size(), on.empty() ? "\n" : ", first at ");
        if (!on.empty()) std::printf("%.0f ms\n", on[0]);
        if (on.empty()) return Fail(std::string(argv[k]) + " Hz never begins");
        if (on[0] <= last) return Fail(std::string(argv[k]) + " Hz begins before the tone listed ahead of it");
        last = on[0];
    }
    return 0;
}

int CheckGaps(const test_support::Wav& wav, int argc, char** argv) {
    if (argc != 9) return Fail("gaps HZ[,HZ...] MIN_MS MAX_MS LOW_HZ");
    std::vector<Track> chirps;
    for (double hz : ParseHzList(argv[5]))
        chirps.push_back(Follow(wav, hz));
    const double minimum = std::atof(argv[6]), maximum = std::atof(argv[7]);
    const Track low = Follow(wav, std::atof(argv[8]));
    std::size_t first = low.on.size(), end = 0;
    for (std::size_t i = 0; i < low.on.size(); ++i) {
        if (!low.on[i]) continue;
        if (first == low.on.size()) first = i;
        end = i + 1;
    }
    if (first == low.on.size()) return Fail("the low tone is never heard");
    std::printf("kivo_onset_check: the low tone holds from %zu0 ms to %zu0 ms\n", first, end);
    std::fflush(stdout);
    if (end - first < 100) return Fail("the low tone holds for less than a second");
    const std::vector<double> on = Onsets(chirps);
    std::vector<double> after;
    const double fadeStart = double(end) * 10.0 - 200.0;
    for (double t : on) {
        if (t >= double(first) * 10.0 && t < fadeStart)
            return Fail("a chirp begins at " + std::to_string(int(t)) + " ms while the low tone holds");
        if (t >= fadeStart) after.push_back(t);
    }
    std::printf("kivo_onset_check: %zu chirp(s) after the low tone:", after.size());
    for (double t : after)
        std::printf(" %.0f", t);
    std::printf("\n");
    if (after.size() < 3) return Fail("fewer than three chirps after the low tone");
    for (std::size_t i = 1; i < after.size(); ++i) {
        const double gap = after[i] - after[i - 1];
        if (gap < minimum || gap > maximum)
            return Fail("chirps " + std::to_string(int(gap)) + " ms apart at " + std::to_string(int(after[i])) + " ms");
    }
    return 0;
}

int CheckOnset(const test_support::Wav& wav, int argc, char** argv) {
    if (argc != 8) return Fail("onset HZ MARK_HZ RMS");
    const double hz = std::atof(argv[5]), rms = std::atof(argv[7]);
    const std::vector<double> on = Onsets({Follow(wav, hz)}), mark = Onsets({Follow(wav, std::atof(argv[6]))});
    if (on.empty()) return Fail(std::string(argv[5]) + " Hz never begins");
    if (mark.empty()) return Fail(std::string(argv[6]) + " Hz (the mark) never begins");
    const double at = mark[0];
    const std::size_t a = std::size_t((on[0] + 30.0) * wav.rate / 1000.0), b = a + std::size_t(0.1 * wav.rate);
    if (b > wav.first.size()) return Fail("the WAV ends before the tone has played 0.13 s");
    const double level = test_support::ToneRms(wav.first, a, b, hz, wav.rate);
    std::printf("kivo_onset_check: %.0f Hz begins at %.0f ms, the mark at %.0f ms; RMS %.0f\n", hz, on[0], at, level);
    if (on[0] < at - 10.0 || on[0] > at + 30.0) return Fail("the tone does not begin with the mark");
    if (std::fabs(20.0 * std::log10(level / rms)) > 1.0) return Fail("the tone is not at its level");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) return Fail("usage: FILE RATE CHANNELS order|gaps ...");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (wav.rate != unsigned(std::atoi(argv[2])) || wav.channels != unsigned(std::atoi(argv[3])))
        return Fail("the WAV does not have the output's rate and channel count");
    const std::string mode = argv[4];
    if (mode == "order") return CheckOrder(wav, argc, argv);
    if (mode == "gaps") return CheckGaps(wav, argc, argv);
    if (mode == "onset") return CheckOnset(wav, argc, argv);
    return Fail("unknown mode " + mode);
}
