#include "writers/MsAdpcmWriter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kivo::tools {
namespace {

constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
constexpr int kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};

struct Channel {
    int coef1, coef2, delta, s1, s2;
};

// Encodes one sample against the channel's state, mirroring the decoder; returns the code.
int encodeOne(Channel& c, int sample, i16* decoded) {
    const int predicted = (c.s1 * c.coef1 + c.s2 * c.coef2) / 256;
    const int diff = sample - predicted;
    int code = (diff + (diff >= 0 ? c.delta / 2 : -c.delta / 2)) / c.delta;
    code = std::clamp(code, -8, 7);
    int value = std::clamp(predicted + code * c.delta, -32768, 32767);
    const int nibble = code & 15;
    c.s2 = c.s1;
    c.s1 = value;
    c.delta = std::max(16, kAdaptation[nibble] * c.delta / 256);
    *decoded = static_cast<i16>(value);
    return nibble;
}

} // namespace

bool encodeMsAdpcm(const std::vector<i16>& pcm, int channels, int blockAlign, AdpcmEncoding* out) {
    if (channels < 1 || channels > 8) return false;
    const int perBlock = 2 * blockAlign / channels - 12;
    if (perBlock < 2 || ((perBlock - 2) * channels) % 2 != 0) return false;
    out->samplesPerBlock = perBlock;
    out->blocks.clear();
    out->decoded.clear();
    const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
    auto at = [&](std::size_t frame, int c) -> int { return frame < frames ? pcm[frame * channels + c] : 0; };
    for (std::size_t first = 0; first < frames; first += static_cast<std::size_t>(perBlock)) {
        Bytes block(static_cast<std::size_t>(blockAlign), 0);
        std::vector<i16> decoded(static_cast<std::size_t>(perBlock * channels));
        Channel state[8];
        for (int c = 0; c < channels; ++c) {
            // The predictor that follows the block best, tried on its own samples.
            int best = 0;
            long long bestError = std::numeric_limits<long long>::max();
            const int s2 = at(first, c), s1 = at(first + 1, c);
            const int delta0 = std::max(16, std::abs(at(first + 2, c) - s1) / 2);
            for (int p = 0; p < 7; ++p) {
                Channel t{kCoef1[p], kCoef2[p], delta0, s1, s2};
                long long error = 0;
                i16 d;
                for (int i = 2; i < perBlock; ++i) {
                    encodeOne(t, at(first + i, c), &d);
                    error += std::llabs(static_cast<long long>(d) - at(first + i, c));
                }
                if (error < bestError) bestError = error, best = p;
            }
            state[c] = {kCoef1[best], kCoef2[best], delta0, s1, s2};
            block[c] = static_cast<u8>(best);
            putU16(block, channels + 2 * c, static_cast<u16>(delta0));
            putU16(block, 3 * channels + 2 * c, static_cast<u16>(s1));
            putU16(block, 5 * channels + 2 * c, static_cast<u16>(s2));
            decoded[c] = static_cast<i16>(s2);
            decoded[channels + c] = static_cast<i16>(s1);
        }
        std::size_t byte = 7 * channels, n = 0;
        for (int i = 2; i < perBlock; ++i)
            for (int c = 0; c < channels; ++c, ++n) {
                i16* d = &decoded[static_cast<std::size_t>(i * channels + c)];
                const int code = encodeOne(state[c], at(first + i, c), d);
                if (n % 2 == 0)
                    block[byte] = static_cast<u8>(code << 4);
                else
                    block[byte++] |= static_cast<u8>(code);
            }
        appendBytes(out->blocks, block);
        out->decoded.insert(out->decoded.end(), decoded.begin(), decoded.end());
    }
    return true;
}

Bytes adpcmExtension(int blockAlign, u32 loopStart, u32 loopEnd) {
    Bytes e(16, 0);
    putU16(e, 4, static_cast<u16>(blockAlign));
    putU32(e, 8, loopStart);
    putU32(e, 12, loopEnd);
    return e;
}

} // namespace kivo::tools
