#include "writers/HcaHeaderWriter.h"

#include <cstring>

namespace kivo::tools {
namespace {

void PutBe(Bytes& b, std::size_t at, u32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + std::size_t(i)] = u8(v >> (8 * (bytes - 1 - i)));
}

void Tag(Bytes& b, std::size_t at, const char* tag, bool high) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = u8(u8(tag[i]) | (high ? 0x80 : 0));
}

} // namespace

Bytes hcaHeader(const HcaHeaderSpec& s) {
    Bytes b(s.decForm ? 36 : 40, 0);
    Tag(b, 0, "HCA\0", s.highBitTags);
    PutBe(b, 4, s.version, 2);
    Tag(b, 8, "fmt\0", s.highBitTags);
    b[12] = s.channels;
    PutBe(b, 13, s.sampleRate, 3);
    PutBe(b, 16, s.blockCount, 4);
    PutBe(b, 20, s.muteHead, 2);
    PutBe(b, 22, s.muteTail, 2);
    if (s.decForm) {
        Tag(b, 24, "dec\0", s.highBitTags);
        PutBe(b, 28, s.blockSize, 2);
        b[30] = s.minResolution;
        b[31] = s.maxResolution;
        b[32] = u8(s.totalBands - 1);
        b[33] = u8(s.baseBands - 1);
        b[34] = u8(s.trackCount << 4 | (s.channelConfig & 0x0F));
        b[35] = s.decStereo ? 1 : 0;
    } else {
        Tag(b, 24, "comp", s.highBitTags);
        PutBe(b, 28, s.blockSize, 2);
        b[30] = s.minResolution;
        b[31] = s.maxResolution;
        b[32] = s.trackCount;
        b[33] = s.channelConfig;
        b[34] = s.totalBands;
        b[35] = s.baseBands;
        b[36] = s.stereoBands;
        b[37] = s.bandsPerGroup;
    }
    auto chunk = [&](const char* tag, std::size_t length) {
        const std::size_t at = b.size();
        b.resize(at + length, 0);
        Tag(b, at, tag, s.highBitTags);
        return at;
    };
    if (s.ath) chunk("ath\0", 6);
    if (s.loop) {
        const std::size_t at = chunk("loop", 16);
        PutBe(b, at + 4, s.loopStart, 4);
        PutBe(b, at + 8, s.loopEnd, 4);
        PutBe(b, at + 12, s.loopValueA, 2);
        PutBe(b, at + 14, s.loopValueB, 2);
    }
    if (s.cipher) PutBe(b, chunk("ciph", 6) + 4, s.cipherType, 2);
    if (s.volume) {
        u32 bits = 0;
        static_assert(sizeof bits == sizeof s.volumeValue);
        std::memcpy(&bits, &s.volumeValue, sizeof bits);
        PutBe(b, chunk("rva\0", 8) + 4, bits, 4);
    }
    if (!s.comment.empty()) {
        const std::size_t at = chunk("comm", 5 + s.comment.size());
        b[at + 4] = u8(s.comment.size());
        for (std::size_t i = 0; i < s.comment.size(); ++i)
            b[at + 5 + i] = u8(s.comment[i]);
    }
    if (s.headerSize != 0) b.resize(s.headerSize, 0);
    PutBe(b, 6, u32(b.size()), 2);
    return b;
}

Bytes hcaBlock(u16 size, u8 fill) {
    Bytes b(size, fill);
    if (size >= 1) b[0] = 0xFF;
    if (size >= 2) b[1] = 0xFF;
    return b;
}

} // namespace kivo::tools
