#pragma once
// Bit sets used as id allocators. Bit i is bit (i mod 32) of word i / 32; searches test 32
// bits at a time.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/memory/Allocation.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fnd {

class BitSet : public UnCopyable {
public:
    struct SearchResult {
        u32 index;
        bool found;
    };

    // Words needed for `bitCount` bits: 1 below 32 bits, else (bitCount + 1) / 32 + 1.
    static constexpr u32 bufferWords(u32 bitCount) { return bitCount < 32 ? 1 : (bitCount + 1) / 32 + 1; }

    BitSet(u32 bitCount, u32* words) : bitCount(bitCount), wordCount(bitCount / 32), words(words) {}
    virtual ~BitSet() = default;

    // The first clear bit at or after `start`.
    SearchResult findFirstZero(u32 start) const;
    // The same, and sets the bit found.
    SearchResult setFirstZero(u32 start);
    bool isFull() const;
    void resetAll();

    bool test(u32 index) const { return index < bitCount && (words[index / 32] >> (index % 32) & 1u); }
    void set(u32 index) {
        if (index < bitCount) words[index / 32] |= 1u << (index % 32);
    }
    void reset(u32 index) {
        if (index < bitCount) words[index / 32] &= ~(1u << (index % 32));
    }
    u32 getBitCount() const { return bitCount; }
    u32 getWordCount() const { return wordCount; }
    const u32* getWords() const { return words; }

protected:
    u32 bitCount;
    u32 wordCount;
    u32* words;
};

template <u32 N> class StaticBitSet : public BitSet {
public:
    StaticBitSet() : BitSet(N, buffer) {}

private:
    u32 buffer[BitSet::bufferWords(N)] = {};
};

// A bit set whose words come from a pool and are owned by the set.
class DynamicBitSet : public BitSet {
public:
    DynamicBitSet() : BitSet(0, nullptr) {}
    ~DynamicBitSet() override { ks::memory::free(storage); }

    // Releases the old words and takes zeroed ones for `bitCount` bits from `pool`; false (and
    // the set unchanged apart from the release) when the pool has nothing.
    bool initialize(u32 bitCount, ks::memory::MemoryPool* pool) {
        ks::memory::free(storage);
        storage = nullptr;
        this->bitCount = 0;
        wordCount = 0;
        words = nullptr;
        const u64 bytes = u64(bufferWords(bitCount)) * 4;
        auto* buffer = static_cast<u32*>(ks::memory::allocateZeroedFromPool(pool, bytes, 4));
        if (!buffer) return false;
        storage = buffer;
        this->bitCount = bitCount;
        wordCount = bitCount / 32;
        words = buffer;
        return true;
    }
    // Gives the words back; the set holds no bits afterwards.
    void finalize() {
        ks::memory::free(storage);
        storage = nullptr;
        bitCount = 0;
        wordCount = 0;
        words = nullptr;
    }

private:
    u32* storage = nullptr;
};

} // namespace ks::fnd
