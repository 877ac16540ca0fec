#include "sonk/pan/PanGains.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace sonk {
namespace {

constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kHalfPi = 0.5f * kPi;
constexpr f32 kDegreesToRadians = 3.1415927f / 180.0f;
constexpr f32 kCos45 = 0.70710677f;
constexpr f32 kHalf8 = 0.49999997f;
constexpr i32 kMaxOutputs = 12;

struct Speaker {
    f32 angle; // radians, ascending along the circle
    i32 output;
};

// The default speaker circles, ascending by angle; 12 outputs share the circle of 8.
constexpr Speaker kMonoCircle[1] = {{0.0f, 0}};
constexpr Speaker kDefaultStereo[2] = {{kPi * 0.5f, 1}, {kPi * 1.5f, 0}};
constexpr Speaker kDefaultFour[4] = {{kPi * 0.25f, 1}, {kPi * 0.75f, 5}, {kPi * 1.25f, 4}, {kPi * 1.75f, 0}};
constexpr Speaker kDefaultSix[6] = {{kPi * 0.25f, 1}, {kPi * 0.5f, 7},  {kPi * 0.75f, 5},
                                    {kPi * 1.25f, 4}, {kPi * 1.5f, 6}, {kPi * 1.75f, 0}};
// Fixed centre circle: 315 -> 0, 0 -> 2, 45 -> 1.
constexpr f32 kCentreLeft = kPi * 1.75f;
constexpr f32 kCentreRight = kPi * 0.25f;

Speaker g_stereo[2] = {kDefaultStereo[0], kDefaultStereo[1]};
Speaker g_four[4] = {kDefaultFour[0], kDefaultFour[1], kDefaultFour[2], kDefaultFour[3]};
Speaker g_six[6] = {kDefaultSix[0], kDefaultSix[1], kDefaultSix[2], kDefaultSix[3], kDefaultSix[4], kDefaultSix[5]};

bool Surround(i32 outputs) { return outputs == 6 || outputs == 8 || outputs == 12; }

// Difference a - b taken modulo 2π into [0, 2π).
f32 Mod2Pi(f32 v) {
    v = std::fmod(v, kTwoPi);
    if (v < 0.0f) v += kTwoPi;
    if (v >= kTwoPi) v -= kTwoPi;
    return v;
}

void Circle(i32 outputs, const Speaker*& circle, i32& count) {
    switch (outputs) {
    case 1: circle = kMonoCircle; count = 1; return;
    case 2: circle = g_stereo; count = 2; return;
    case 6: circle = g_four; count = 4; return;
    default: circle = g_six; count = 6; return; // 8 and 12
    }
}

void Clear(f32* gains, i32 outputs) {
    for (i32 i = 0; i < outputs; ++i)
        gains[i] = 0.0f;
}

// A six-channel source, routed without panning.
void RouteSix(i32 channel, i32 outputs, f32* gains) {
    if (Surround(outputs)) {
        if (channel >= 0 && channel < outputs) gains[channel] = 1.0f;
    } else if (outputs == 2) {
        if (channel == 0 || channel == 1) gains[channel] = 1.0f;
        else if (channel == 2) gains[0] = gains[1] = kCos45;
        else if (channel == 4 || channel == 5) gains[channel - 4] = kCos45;
    }
}

// An eight-channel source, routed without panning.
void RouteEight(i32 channel, i32 outputs, f32* gains) {
    if (outputs == 8 || outputs == 12) {
        if (channel >= 0 && channel < outputs) gains[channel] = 1.0f;
    } else if (outputs == 6) {
        if (channel >= 0 && channel <= 5) gains[channel] = 1.0f;
        else if (channel == 6 || channel == 7) gains[channel - 2] = 1.0f;
    } else if (outputs == 2) {
        if (channel == 0 || channel == 1) gains[channel] = 1.0f;
        else if (channel == 2) gains[0] = gains[1] = kCos45;
        else if (channel == 6 || channel == 7) gains[channel - 6] = kCos45;
        else if (channel == 4 || channel == 5) gains[channel - 4] = kHalf8;
    }
}

// The preset angle of channel `channel` of a two- or four-channel source, narrowed.
f32 PresetAngle(i32 inputs, i32 channel, i32 outputs, i32 flags, f32 narrowing) {
    static constexpr f32 kSurround2[2] = {1.7499999f, 0.25f};
    static constexpr f32 kSurround4[4] = {1.7499999f, 0.25f, 1.25f, 0.75f};
    static constexpr f32 kOther4[4] = {-0.25f, 0.25f, -0.75f, 0.75f};
    if (channel < 0 || channel >= inputs) return 0.0f;
    f32 a;
    if (Surround(outputs)) a = inputs == 2 ? kSurround2[channel] : kSurround4[channel];
    else if (outputs == 2 && channel < 2) a = (channel == 0 ? g_stereo[1].angle : g_stereo[0].angle) / kPi;
    else a = kOther4[channel];
    if (narrowing <= 0.0f) return a;
    if (Surround(outputs)) {
        if (inputs == 2 && (flags & kPanFlagNarrowStereo) == 0) return a;
        if (channel % 2 == 0) return a + (2.0f - a) * narrowing;
        return a - a * narrowing;
    }
    if (outputs == 2) {
        if (a > 1.0f) return a + (2.0f - a) * narrowing;
        if (a < 1.0f) return a - a * narrowing;
        return a;
    }
    return a - a * narrowing;
}

// A point source at θ on the layout's circle, then the centre blend when the pair crosses the
// front.
void PointSource(f32 theta, i32 outputs, f32 centre, f32* gains) {
    const Speaker* circle = nullptr;
    i32 count = 0;
    Circle(outputs, circle, count);
    i32 i = 0;
    while (i < count && !(circle[i].angle > theta))
        ++i;
    const bool front = i == count || i == 0;
    if (front) i = 0;
    const i32 p = front ? count - 1 : i - 1;
    const f32 span = Mod2Pi(circle[i].angle - circle[p].angle);
    const f32 phi = span > 0.0f ? Mod2Pi(theta - circle[p].angle) / span * kHalfPi : 0.0f;
    gains[circle[p].output] = std::cos(phi);
    gains[circle[i].output] = std::sin(phi);
    if (!Surround(outputs) || !(centre > 0.0f) || !front) return;
    f32 c[3] = {0.0f, 0.0f, 0.0f};
    if (theta >= circle[0].angle) { // left half of the front sector: 315 -> 0 degrees
        const f32 cphi = Mod2Pi(theta - kCentreLeft) / Mod2Pi(0.0f - kCentreLeft) * kHalfPi;
        c[0] = std::cos(cphi);
        c[2] = std::sin(cphi);
    } else { // 0 -> 45 degrees
        const f32 cphi = Mod2Pi(theta) / kCentreRight * kHalfPi;
        c[2] = std::cos(cphi);
        c[1] = std::sin(cphi);
    }
    for (i32 o = 0; o < 3; ++o)
        gains[o] = (1.0f - centre) * gains[o] + centre * c[o];
}

// The weights of the eight virtual sources of a spread source.
void SpreadWeights(f32 depth, f32 weights[8]) {
    if (depth == 0.0f) {
        for (i32 k = 0; k < 8; ++k)
            weights[k] = 0.22307712f;
        return;
    }
    const f32 f = (1.0f - depth) * 180.0f;
    const i32 i = static_cast<i32>(f / 45.0f);
    const i32 u = 2 * i + 1;
    const f32 t = (f - 45.0f * static_cast<f32>(i)) / 45.0f;
    const i32 j = std::min(2 * i + 3, 8);
    const f32 w = (0.36904263f * depth + 0.63095737f) / std::sqrt(t * static_cast<f32>(j - u) + static_cast<f32>(u));
    const f32 tw = t * w;
    for (i32 k = 0; k < 8; ++k)
        weights[k] = 0.0f;
    switch (j) {
    case 3: weights[0] = w; weights[1] = tw; weights[7] = tw; break;
    case 5: weights[0] = weights[1] = weights[7] = w; weights[2] = weights[6] = tw; break;
    case 7: weights[0] = weights[1] = weights[2] = weights[6] = weights[7] = w; weights[3] = weights[5] = tw; break;
    default:
        for (i32 k = 0; k < 8; ++k)
            weights[k] = w;
        weights[4] = tw;
        break;
    }
}

} // namespace

i32 SetSpeakerAngles(i32 set, const f32* degrees) {
    if (degrees == nullptr) return 0;
    auto rad = [&](i32 output) { return degrees[output] * kDegreesToRadians; };
    switch (set) {
    case 1:
        for (Speaker& s : g_stereo)
            s.angle = rad(s.output);
        break;
    case 2:
        for (Speaker& s : g_four)
            s.angle = rad(s.output);
        break;
    case 3:
        for (Speaker& s : g_six)
            s.angle = rad(s.output);
        break;
    default: break;
    }
    return 0;
}

void ResetSpeakerAngles() {
    std::copy(std::begin(kDefaultStereo), std::end(kDefaultStereo), g_stereo);
    std::copy(std::begin(kDefaultFour), std::end(kDefaultFour), g_four);
    std::copy(std::begin(kDefaultSix), std::end(kDefaultSix), g_six);
}

bool SpeakerAnglesAscending(const f32 stereo[2], const f32 four[6], const f32 six[8]) {
    auto ascending = [](const f32* degrees, const Speaker* circle, i32 count) {
        for (i32 i = 1; i < count; ++i)
            if (!(degrees[circle[i].output] > degrees[circle[i - 1].output])) return false;
        return true;
    };
    return ascending(stereo, kDefaultStereo, 2) && ascending(four, kDefaultFour, 4) && ascending(six, kDefaultSix, 6);
}

i32 ComputePanGains(i32 inputChannels, i32 channelIndex, i32 outputChannels, f32* gains, i32 flags, f32 angle,
                    f32 depth, f32 height, f32 centre, f32 lfe, f32 narrowing) {
    if (gains == nullptr || outputChannels <= 0) return -1;
    Clear(gains, outputChannels);
    if (inputChannels == 6) {
        RouteSix(channelIndex, outputChannels, gains);
        return 0;
    }
    if (inputChannels == 8) {
        RouteEight(channelIndex, outputChannels, gains);
        return 0;
    }
    // Two- and four-channel sources place each channel at its preset angle around the source's.
    if (inputChannels == 2 || inputChannels == 4)
        angle += PresetAngle(inputChannels, channelIndex, outputChannels, flags, narrowing);
    // Angle into (-1, 1] half-turns; depth and height into -1..1.
    if (!std::isfinite(angle)) angle = 0.0f;
    angle = std::fmod(angle, 2.0f);
    if (angle > 1.0f) angle -= 2.0f;
    if (angle < -1.0f) angle += 2.0f;
    depth = std::isfinite(depth) ? std::clamp(depth, -1.0f, 1.0f) : 1.0f;
    height = std::isfinite(height) ? std::clamp(height, -1.0f, 1.0f) : 0.0f;
    // A negative depth mirrors the source to the back.
    f32 theta = angle * kPi;
    if (depth < 0.0f) {
        theta += kPi;
        depth = -depth;
    }
    theta = Mod2Pi(theta);
    if (outputChannels != 1 && outputChannels != 2 && !Surround(outputChannels)) return -1;
    // One output: the single speaker paired with itself takes the full gain; there is nothing to
    // spread over.
    if (outputChannels == 1) {
        gains[0] = 1.0f;
        return 0;
    }
    // Less than full focus spreads the source over eight virtual sources 45 degrees apart.
    if (depth < 1.0f) {
        f32 weights[8];
        SpreadWeights(depth, weights);
        f32 base = theta * 180.0f / kPi;
        if (inputChannels == 2) base += (channelIndex == 1 ? 1.0f : -1.0f) * 45.0f * (1.0f - depth);
        f32 scratch[kMaxOutputs];
        for (i32 k = 0; k < 8; ++k) {
            f32 a = base + 45.0f * static_cast<f32>(k);
            if (a > 180.0f) a -= 360.0f;
            ComputePanGains(1, 0, outputChannels, scratch, 0, a / 180.0f, 1.0f, 0.0f, centre, lfe, 0.0f);
            for (i32 o = 0; o < outputChannels; ++o)
                gains[o] += weights[k] * scratch[o];
        }
    } else {
        PointSource(theta, outputChannels, centre, gains);
    }
    // The low-frequency output takes the source's share of the level.
    if (Surround(outputChannels)) gains[3] = lfe / static_cast<f32>(std::max(inputChannels, 1));
    // Height lifts the front, side and back pairs into the four upper outputs.
    if (outputChannels == 12 && height > 0.0f) {
        const f32 psi = height * kHalfPi;
        const f32 c = std::cos(psi);
        const f32 s = std::sin(psi);
        f32 g[12];
        std::copy(gains, gains + 12, g);
        for (i32 o : {0, 1, 4, 5, 6, 7})
            gains[o] = c * g[o];
        gains[8] = s * g[0] + s * kCos45 * g[6];
        gains[9] = s * g[1] + s * kCos45 * g[7];
        gains[10] = s * g[4] + s * kCos45 * g[6];
        gains[11] = s * g[5] + s * kCos45 * g[7];
    }
    return 0;
}

} // namespace sonk
