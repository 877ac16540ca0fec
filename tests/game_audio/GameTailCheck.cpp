// Checks how fast the tails of short tones die away in a run's WAV file (first channel): over
// the seconds FROM to TO, a tone begins where the level of the onset frequencies in a 10 ms
// window rises above a tenth of the stretch's loudest after 30 dB less. Between one onset and the
// next, from 50 ms after it (the tone itself is shorter) to 10 ms before the next, the level of
// the tail frequencies in 10 ms windows is fitted with a line in dB; its slope gives a decay time
// to -60 dB. The median over the gaps with at least five windows lies within TOL (a fraction) of
// T60_S. The tails may sound at other frequencies than the tones (a reverberation fed before a
// shift), so onsets and tails are measured apart.
// With "edc" the tail that follows FROM_S to the file's end is measured on each of the channels
// named, from its loudest 10 ms in the half second after FROM_S: its energy decay, integrated backwards from the end, is fitted with a line from -5 to
// -25 dB, which gives the decay time to -60 dB; each lies within TOL of T60_S.
// usage: kivo_tail_check FILE FROM_S TO_S ONSET_HZ[,HZ...] TAIL_HZ[,HZ...] T60_S TOL
//        kivo_tail_check FILE edc FROM_S T60_S TOL CHANNEL[,CHANNEL...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/WavFile.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "kivo_tail_check: %s\n", what.c_str());
    return 1;
}

std::vector<double> List(const char* text) {
    std::vector<double> out;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        out.push_back(std::atof(item.c_str()));
    return out;
}

double Energy(const test_support::Wav& wav, std::size_t at, std::size_t length, const std::vector<double>& hz) {
    double sum = 0;
    for (double f : hz) {
        const double r = test_support::ToneRms(wav.first, at, at + length, f, wav.rate);
        sum += r * r;
    }
    return sum;
}

} // namespace

// The decay time to -60 dB of the energy decay curve of x from `from` on.
double EnergyDecayTime(const std::vector<double>& x, std::size_t from, unsigned rate) {
    std::vector<double> edc(x.size() - from + 1, 0.0);
    for (std::size_t i = x.size(); i-- > from;)
        edc[i - from] = edc[i - from + 1] + x[i] * x[i];
    if (!(edc[0] > 0)) return 0.0;
    double n = 0, mx = 0, my = 0, sxy = 0, sxx = 0;
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i + 1 < edc.size(); i += rate / 1000) {
        const double db = 10.0 * std::log10(edc[i] / edc[0] + 1e-30);
        if (db <= -5.0 && db >= -25.0) points.push_back({double(i) / rate, db});
    }
    for (const auto& p : points)
        mx += p.first, my += p.second, ++n;
    if (n < 10) return 0.0;
    mx /= n, my /= n;
    for (const auto& p : points)
        sxy += (p.first - mx) * (p.second - my), sxx += (p.first - mx) * (p.first - mx);
    return sxy < 0 ? -60.0 * sxx / sxy : 1e9;
}

int EdcCheck(char** argv) {
    unsigned rate = 0;
    std::vector<std::vector<double>> channels;
    std::string why;
    if (!test_support::ReadWavChannels(argv[1], &rate, &channels, &why)) return Fail(why);
    const double from = std::atof(argv[3]), t60 = std::atof(argv[4]), tol = std::atof(argv[5]);
    const std::size_t a = std::size_t(from * rate);
    int failures = 0;
    for (double c : List(argv[6])) {
        const std::size_t k = std::size_t(c);
        if (k >= channels.size() || a + rate / 2 > channels[k].size()) return Fail("the tail is not in the file");
        const std::vector<double>& x = channels[k];
        std::size_t peak = a;
        double loudest = -1.0;
        for (std::size_t at = a; at + rate / 100 <= a + rate / 2; at += rate / 100) {
            double e = 0;
            for (std::size_t i = at; i < at + rate / 100; ++i)
                e += x[i] * x[i];
            if (e > loudest) loudest = e, peak = at;
        }
        const double t = EnergyDecayTime(x, peak, rate);
        const bool ok = std::fabs(t - t60) <= tol * t60;
        std::printf("kivo_tail_check: channel %zu: from %.3f s the energy decays to -60 dB in %.3f s: %s\n", k,
                    double(peak) / rate, t, ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[2]) == "edc") return EdcCheck(argv);
    if (argc != 8) return Fail("usage: FILE FROM_S TO_S ONSET_HZ[,HZ...] TAIL_HZ[,HZ...] T60_S TOL");
    test_support::Wav wav;
    std::string why;
    if (!test_support::ReadWav(argv[1], &wav, &why)) return Fail(why);
    const std::vector<double> onsetHz = List(argv[4]), tailHz = List(argv[5]);
    const double t60 = std::atof(argv[6]), tol = std::atof(argv[7]);
    const std::size_t a = std::size_t(std::atof(argv[2]) * wav.rate), b = std::size_t(std::atof(argv[3]) * wav.rate);
    if (onsetHz.empty() || tailHz.empty() || !(t60 > 0) || b <= a || b > wav.first.size())
        return Fail("the stretch is not in the file");
    const std::size_t hop = wav.rate / 100;
    std::vector<double> e;
    for (std::size_t at = a; at + hop <= b; at += hop)
        e.push_back(Energy(wav, at, hop, onsetHz));
    const double peak = e.empty() ? 0.0 : *std::max_element(e.begin(), e.end());
    std::vector<std::size_t> onsets;
    bool quiet = false;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (e[i] < peak * 1e-3) quiet = true;
        if (quiet && e[i] > peak * 0.1) {
            onsets.push_back(a + i * hop);
            quiet = false;
        }
    }
    std::vector<double> decays;
    for (std::size_t k = 0; k + 1 < onsets.size(); ++k) {
        std::vector<double> xs, ys;
        for (std::size_t at = onsets[k] + 5 * hop; at + 2 * hop <= onsets[k + 1]; at += hop) {
            const double v = Energy(wav, at, hop, tailHz);
            if (v <= 0) continue;
            xs.push_back(double(at - onsets[k]) / wav.rate);
            ys.push_back(10.0 * std::log10(v));
        }
        if (xs.size() < 5) continue;
        double mx = 0, my = 0;
        for (std::size_t i = 0; i < xs.size(); ++i)
            mx += xs[i], my += ys[i];
        mx /= double(xs.size()), my /= double(xs.size());
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < xs.size(); ++i)
            sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) * (xs[i] - mx);
        const double slope = sxy / sxx;
        decays.push_back(slope < 0 ? -60.0 / slope : 1e9);
    }
    if (decays.size() < 3) return Fail("fewer than three tails between onsets");
    std::sort(decays.begin(), decays.end());
    const double median = decays[decays.size() / 2];
    std::printf("kivo_tail_check: %zu onset(s), %zu tail(s): median decay to -60 dB %.3f s (%.3f-%.3f s)\n",
                onsets.size(), decays.size(), median, decays.front(), decays.back());
    if (std::fabs(median - t60) > tol * t60) return Fail("the tails do not decay in the time given");
    return 0;
}
