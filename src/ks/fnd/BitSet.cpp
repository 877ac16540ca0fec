#include "ks/fnd/BitSet.h"

namespace ks::fnd {
namespace {

// mask(i) has bits 0 .. i-1 set.
constexpr u32 lowMask(u32 i) {
    return i == 0 ? 0u : (i >= 32 ? ~0u : (1u << i) - 1u);
}

u32 lowestClearBit(u32 word) {
    return static_cast<u32>(__builtin_ctz(~word));
}

} // namespace

BitSet::SearchResult BitSet::findFirstZero(u32 start) const {
    u32 word = start / 32;
    u32 skip = start % 32;
    const u32 firstWord = word;
    for (; word < wordCount; ++word) {
        const u32 w = words[word] | lowMask(skip);
        if (w != ~0u) return {word * 32 + lowestClearBit(w), true};
        skip = 0;
    }
    if (word * 32 < bitCount) {
        // Partial last word: bits at or above the count are treated as taken.
        u32 w = words[word] | ~lowMask(bitCount - word * 32);
        if (word == firstWord) w |= lowMask(skip);
        if (w != ~0u) return {word * 32 + lowestClearBit(w), true};
    }
    return {0, false};
}

BitSet::SearchResult BitSet::setFirstZero(u32 start) {
    const SearchResult r = findFirstZero(start);
    if (r.found) words[r.index / 32] |= 1u << (r.index % 32);
    return r;
}

bool BitSet::isFull() const {
    for (u32 i = 0; i < wordCount; ++i)
        if (words[i] != ~0u) return false;
    const u32 rest = bitCount - wordCount * 32;
    if (rest == 0) return true;
    const u32 mask = lowMask(rest);
    return (words[wordCount] & mask) == mask;
}

void BitSet::resetAll() {
    if (bitCount == 0 || !words) return;
    const u32 n = bufferWords(bitCount);
    for (u32 i = 0; i < n; ++i)
        words[i] = 0;
}

} // namespace ks::fnd
