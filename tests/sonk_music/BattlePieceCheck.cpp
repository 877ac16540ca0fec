// Checks the sample battle piece in a WAV file (first channel), counted from the onset of its
// "March" lead tone (196 Hz), at 120 BPM (a bar is two seconds):
// - the lead sounds on without a gap across March's loop point at 8 s (no 256-sample block
//   around it falls below 70 % of the lead's level), and the second track (294 Hz), three bars
//   long, is silent in the loop's last bar and enters again with the next pass at 8 s;
// - the bridge (262 Hz) begins on the bar line at 10 s and the lead is gone from there on; "Clash"
//   (440 Hz) begins on the bar line at 12 s; each onset within one mixer frame (256 samples);
// - the send ramp ends the music: silence from 14.6 s (the ramp's bar line at 14 s and its
//   half-second fade);
// - the stinger of the change (784 Hz, half a second) ends on that bar line at 10 s;
// - with "morph": the second track is at a quarter of its level from 3 s on (mix state "Tense"),
//   and the mix change's stinger (784 Hz) ends on the bar line at 2 s;
// - with "handover": the lead begins where the sample piece's theme (415 Hz) ends, and the
//   stinger player timed to the beat (its second variation, 988 Hz) ends on the beat at 3.5 s, and
//   the one an octave up (1568 Hz) on the two-bar grid on the bridge's first bar line at 10 s;
// - with "ducked": the music row's compressor ducks the piece under the battle's own sounds, and
//   its gain moving under a tone's start puts the level's half-way point up to two frames late,
//   so each onset is taken within two frames (the section changes' positions are in the log).
// - with "hall T60": once the music has faded, the tail its send ramp fed the "Hall" row dies
//   away at Clash's tones with a decay to -60 dB within 20 % of T60 seconds on channels 0, 1, 4
//   and 5, and stays 30 dB under channel 0's on channels 2 and 3.
// usage: sonk_battle_piece_check FILE [morph|ducked|handover|hall T60...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "sonk_battle_piece_check: %s\n", what.c_str());
    return 1;
}

// Amplitude of the `hz` sine in x[at, at + n).
double Amplitude(const std::vector<double>& x, long at, long n, double hz, unsigned rate) {
    if (at < 0 || at + n > long(x.size())) return -1.0;
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    double c = 0, s = 0;
    for (long i = 0; i < n; ++i) {
        c += x[std::size_t(at + i)] * std::cos(w * double(i));
        s += x[std::size_t(at + i)] * std::sin(w * double(i));
    }
    return 2.0 * std::sqrt(c * c + s * s) / double(n);
}

// The same through a Hann window, which keeps the piece's other tones out.
double HannAmplitude(const std::vector<double>& x, long at, long n, double hz, unsigned rate) {
    if (at < 0 || at + n > long(x.size())) return -1.0;
    const double pi = 3.14159265358979, w = 2.0 * pi * hz / rate;
    double c = 0, s = 0, sum = 0;
    for (long i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
        c += h * x[std::size_t(at + i)] * std::cos(w * double(i));
        s += h * x[std::size_t(at + i)] * std::sin(w * double(i));
        sum += h;
    }
    return 2.0 * std::sqrt(c * c + s * s) / sum;
}

// The first sample from `from` at which the `hz` tone begins: a Hann window (0.1 s, stepped by
// 24 samples) reads half of `level` when the tone covers its second half.
long Onset(const std::vector<double>& x, long from, long to, double hz, double level, unsigned rate) {
    const long n = long(rate) / 10;
    for (long at = std::max(0L, from - n / 2); at + n <= to; at += 24)
        if (HannAmplitude(x, at, n, hz, rate) >= 0.5 * level) return at + n / 2;
    return -1;
}

// The first sample from `from` at which the `hz` tone has ended: the window centred there reads
// less than half of `level`.
long Offset(const std::vector<double>& x, long from, long to, double hz, double level, unsigned rate) {
    const long n = long(rate) / 10;
    for (long at = std::max(0L, from - n / 2); at + n <= to; at += 24)
        if (HannAmplitude(x, at, n, hz, rate) < 0.5 * level) return at + n / 2;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: FILE [morph|ducked|handover...]");
    bool morph = false, ducked = false, handover = false;
    double hall = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        morph |= a == "morph";
        ducked |= a == "ducked";
        handover |= a == "handover";
        if (a == "hall" && i + 1 < argc)
            hall = std::atof(argv[++i]);
        else if (a != "morph" && a != "ducked" && a != "handover")
            return Fail("unknown option " + a);
    }
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    const std::vector<double>& x = wav.first;
    const unsigned rate = wav.rate;
    const long second = long(rate), frame = 256;
    const long onsetWithin = ducked ? 2 * frame : frame;
    const long end = long(x.size());

    // The lead's level: the strongest 196 Hz window anywhere.
    double lead = 0;
    for (long at = 0; at + 4800 <= end; at += 4800)
        lead = std::max(lead, HannAmplitude(x, at, 4800, 196, rate));
    if (lead < 50) return Fail("no 196 Hz lead tone");
    const long s = Onset(x, 0, end, 196, lead, rate);
    if (s < 0) return Fail("no onset of the lead");
    if (s < 0 || s + 149 * second / 10 > end) return Fail("the piece does not play for 14.9 s");
    std::printf("sonk_battle_piece_check: the lead begins at sample %ld (%.3f s)\n", s, double(s) / rate);
    int failures = 0;
    auto check = [&](bool ok, const char* what, double value) {
        std::printf("sonk_battle_piece_check: %s: %s (%.3f)\n", what, ok ? "ok" : "FAILED", value);
        if (!ok) ++failures;
    };

    // March's loop point.
    const long loop = s + 8 * second;
    double lowest = 1e9;
    for (long at = loop - 8 * frame; at < loop + 8 * frame; at += frame / 2) {
        lowest = std::min(lowest, Amplitude(x, at, 2 * frame, 196, rate) / lead);
    }
    check(lowest > 0.7, "the lead holds across the loop point at 8 s", lowest);
    const double second0 = Amplitude(x, s + second / 2, second / 2, 294, rate);
    const double gapLast = Amplitude(x, s + 6 * second + second / 4, second, 294, rate);
    check(second0 > 20 && gapLast < 0.05 * second0, "the second track is silent in the loop's last bar",
          gapLast / std::max(second0, 1.0));
    // The second track's return, with the steady tones taken out: the lead and the battle's hum
    // (110 Hz, raised by the ambience row's pitch shift to 165 Hz) fitted over the loop's last half
    // bar, where they sound alone, and subtracted; the rest's level in 64-sample blocks.
    const double pi2 = 2.0 * 3.14159265358979 / rate;
    const double hz[2] = {196.0, 165.0};
    auto basis = [&](long i, int j) {
        const double k = double(i - s) * pi2 * hz[j / 2];
        return j % 2 == 0 ? std::sin(k) : std::cos(k);
    };
    double m[4][5] = {};
    for (long i = loop - second / 2; i < loop - second / 10; ++i)
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                m[r][c] += basis(i, r) * basis(i, c);
            m[r][4] += basis(i, r) * x[std::size_t(i)];
        }
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 4; ++r)
            if (r != p && m[p][p] != 0.0) {
                const double f = m[r][p] / m[p][p];
                for (int c = 0; c < 5; ++c)
                    m[r][c] -= f * m[p][c];
            }
    double g[4] = {};
    for (int r = 0; r < 4; ++r)
        g[r] = m[r][r] != 0.0 ? m[r][4] / m[r][r] : 0.0;
    auto rest = [&](long at) {
        double e = 0;
        for (long i = at; i < at + 64; ++i) {
            double d = x[std::size_t(i)];
            for (int j = 0; j < 4; ++j)
                d -= g[j] * basis(i, j);
            e += d * d;
        }
        return std::sqrt(2.0 * e / 64.0);
    };
    const double secondLevel = HannAmplitude(x, s + 8 * second + second / 4, second / 2, 294, rate);
    long reentry = -1;
    for (long at = loop - 4 * frame; at < loop + 4 * frame && reentry < 0; at += 16)
        if (rest(at) > 0.5 * secondLevel) reentry = at + 32;
    check(secondLevel > 20 && reentry >= 0 && std::labs(reentry - loop) <= onsetWithin,
          "the second track enters again at the loop start", double(reentry - loop));

    // The change through the bridge.
    const double bridgeLevel = HannAmplitude(x, s + 10 * second + second / 2, second / 2, 262, rate);
    const long bridge = Onset(x, s + 9 * second, s + 11 * second, 262, bridgeLevel, rate);
    check(bridgeLevel > 50 && bridge >= 0 && std::labs(bridge - (s + 10 * second)) <= onsetWithin,
          "the bridge begins on the bar line at 10 s", double(bridge - s) / rate);
    const double leadAfter = Amplitude(x, s + 10 * second + 2 * frame, second / 2, 196, rate);
    check(leadAfter < 0.05 * lead, "the lead is gone from the bar line on", leadAfter / lead);
    const double clashLevel = HannAmplitude(x, s + 12 * second + second / 2, second / 2, 440, rate);
    const long clash = Onset(x, s + 11 * second, s + 13 * second, 440, clashLevel, rate);
    check(clashLevel > 50 && clash >= 0 && std::labs(clash - (s + 12 * second)) <= onsetWithin,
          "Clash begins on the bar line at 12 s", double(clash - s) / rate);
    const double bridgeAfter = Amplitude(x, s + 12 * second + 2 * frame, second / 2, 262, rate);
    check(bridgeAfter < 0.05 * bridgeLevel, "the bridge ends there", bridgeAfter / std::max(bridgeLevel, 1.0));

    // The change's stinger: sounding in the bridge's last half second before the bar line, gone
    // on it.
    const double stingerLevel = HannAmplitude(x, s + 9 * second + second / 2 + frame, second / 3, 784, rate);
    const long stingerEnd = Offset(x, s + 9 * second + second / 2 + frame, s + 11 * second, 784, stingerLevel, rate);
    check(stingerLevel > 50 && stingerEnd >= 0 && std::labs(stingerEnd - (s + 10 * second)) <= onsetWithin,
          "the stinger ends on the bar line at 10 s", double(stingerEnd - s) / rate);

    // The send ramp's end.
    const double before = Amplitude(x, s + 13 * second, second / 2, 440, rate);
    const double after = Amplitude(x, s + 14 * second + 6 * second / 10, second / 4, 440, rate);
    check(before > 50 && after < 0.02 * before, "the music is silent from 14.6 s", after / std::max(before, 1.0));

    if (handover) {
        const double theme = HannAmplitude(x, s - second / 2, second / 3, 415, rate);
        const long themeEnd = Offset(x, s - second / 2, s + second, 415, theme, rate);
        check(theme > 50 && themeEnd >= 0 && std::labs(themeEnd - s) <= onsetWithin,
              "the lead takes over where the theme ends", double(themeEnd - s));
        const long beat = s + 7 * second / 2;
        const double level = HannAmplitude(x, beat - second / 3 - frame, second / 4, 988, rate);
        const long end = Offset(x, beat - second / 3, beat + second, 988, level, rate);
        check(level > 50 && end >= 0 && std::labs(end - beat) <= onsetWithin,
              "the stinger player ends on the beat at 3.5 s", double(end - s) / rate);
        const long bridgeLine = s + 10 * second;
        // An octave up its half second of variation takes a quarter.
        const double octave = HannAmplitude(x, bridgeLine - second / 5, second / 8, 1568, rate);
        const long octaveEnd = Offset(x, bridgeLine - second / 8, bridgeLine + second, 1568, octave, rate);
        check(octave > 50 && octaveEnd >= 0 && std::labs(octaveEnd - bridgeLine) <= onsetWithin,
              "the octave stinger ends on the bridge's first bar line, past the change", double(octaveEnd - s) / rate);
    }
    if (hall > 0) {
        unsigned channelsRate = 0;
        std::vector<std::vector<double>> channels;
        if (!test_support::ReadWavChannels(argv[1], &channelsRate, &channels, &why) || channels.size() < 6)
            return Fail("the hall's tail needs the six channels");
        // 50 ms windows from the end of the stop fade (14.5 s) for 0.8 s: the level of Clash's
        // two tones in dB, fitted with a line.
        const long from = s + 145 * second / 10, hop = second / 20;
        auto level = [&](const std::vector<double>& c, long at) {
            const double a = HannAmplitude(c, at, hop, 440, rate), b = HannAmplitude(c, at, hop, 587, rate);
            return 10.0 * std::log10(a * a + b * b + 1e-12);
        };
        auto decay = [&](const std::vector<double>& c) {
            double mx = 0, my = 0, sxy = 0, sxx = 0;
            const int n = 16;
            for (int k = 0; k < n; ++k)
                mx += k * 0.05, my += level(c, from + k * hop);
            mx /= n, my /= n;
            for (int k = 0; k < n; ++k)
                sxy += (k * 0.05 - mx) * (level(c, from + k * hop) - my), sxx += (k * 0.05 - mx) * (k * 0.05 - mx);
            return sxy < 0 ? -60.0 * sxx / sxy : 1e9;
        };
        for (int c : {0, 1, 4, 5}) {
            const double t = decay(channels[std::size_t(c)]);
            const std::string what = "the hall's tail decays in its time on channel " + std::to_string(c);
            check(std::fabs(t - hall) <= 0.2 * hall, what.c_str(), t);
        }
        const double front = level(channels[0], from);
        for (int c : {2, 3}) {
            const double quiet = front - level(channels[std::size_t(c)], from);
            const std::string what = "no hall on channel " + std::to_string(c);
            check(quiet > 30.0, what.c_str(), quiet);
        }
    }
    if (morph) {
        const double tense = Amplitude(x, s + 3 * second + second / 4, second, 294, rate) / second0;
        check(std::fabs(tense - 0.25) < 0.05, "the second track is at a quarter from 3 s", tense);
        const long bar = s + 2 * second;
        const double level = HannAmplitude(x, bar - second / 3 - frame, second / 4, 784, rate);
        const long end = Offset(x, bar - second / 3, bar + second, 784, level, rate);
        check(level > 50 && end >= 0 && std::labs(end - bar) <= onsetWithin,
              "the mix change's stinger ends on the bar line at 2 s", double(end - s) / rate);
    }
    return failures == 0 ? 0 : 1;
}
