#pragma once
// Damages one picture of a WebM movie the way a broken file does: the time of a video block
// (its 16-bit offset from the cluster) is set far ahead, so the picture and every one after it
// wait for a time that never comes while the container still reads well.
#include <cstddef>
#include <vector>

#include "common/Types.h"

namespace test_support {

namespace movie_damage {

// An EBML number at `at` (1-8 bytes): its value (the length marker kept for ids, dropped for
// sizes) and its length; 0 when it runs past `end` or is not a number.
inline int ReadVint(const std::vector<u8>& b, std::size_t at, std::size_t end, bool keepMarker, u64* value) {
    if (at >= end) return 0;
    const u8 first = b[at];
    int length = 1;
    while (length <= 8 && (first & (0x80u >> (length - 1))) == 0) ++length;
    if (length > 8 || at + static_cast<std::size_t>(length) > end) return 0;
    u64 v = keepMarker ? first : (first & (0xFFu >> length));
    for (int i = 1; i < length; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    *value = v;
    return length;
}

constexpr u64 SegmentId = 0x18538067, ClusterId = 0x1F43B675, SimpleBlockId = 0xA3, BlockGroupId = 0xA0,
              BlockId = 0xA1;

// Walks [at, end): containers are entered, blocks of track 1 counted; the `wanted`-th one gets
// `time` as its offset. An unknown size runs to the end of the parent.
inline bool Walk(std::vector<u8>& b, std::size_t at, std::size_t end, int wanted, i16 time, int* seen) {
    while (at < end) {
        u64 id = 0, size = 0;
        const int idLength = ReadVint(b, at, end, true, &id);
        if (idLength == 0) return false;
        const int sizeLength = ReadVint(b, at + idLength, end, false, &size);
        if (sizeLength == 0) return false;
        const std::size_t body = at + idLength + sizeLength;
        const bool unknown = size == (u64(1) << (7 * sizeLength)) - 1;
        const std::size_t stop = unknown || size > end - body ? end : body + size;
        if (id == SegmentId || id == ClusterId || id == BlockGroupId) {
            if (Walk(b, body, stop, wanted, time, seen)) return true;
        } else if (id == SimpleBlockId || id == BlockId) {
            u64 track = 0;
            const int trackLength = ReadVint(b, body, stop, false, &track);
            if (trackLength != 0 && track == 1 && body + trackLength + 2 <= stop && (*seen)++ == wanted) {
                b[body + trackLength] = static_cast<u8>(static_cast<u16>(time) >> 8);
                b[body + trackLength + 1] = static_cast<u8>(time);
                return true;
            }
        }
        at = stop;
    }
    return false;
}

} // namespace movie_damage

// Video block `block` (0 the first) gets a time `time` ms into its cluster; false when the
// movie has no such block.
inline bool DamageMovieBlockTime(std::vector<u8>& webm, int block, i16 time = 30000) {
    int seen = 0;
    return movie_damage::Walk(webm, 0, webm.size(), block, time, &seen);
}

} // namespace test_support
