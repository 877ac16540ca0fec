// The built-in effect tables: the generated container, its relocation and symbol look-up, the
// sphere sets, and the grid-fraction and sort-bias tables.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/EffectLoader.h"
#include "ks/fw/FwTestSupport.h"

namespace ks::efx {
namespace {

using ks::fw::test::TestPool;

struct AlignedCopy {
    std::vector<u64> words;
    explicit AlignedCopy(const u8* bytes, u64 size) : words((size + 7) / 8) { std::memcpy(words.data(), bytes, size); }
    u8* data() { return reinterpret_cast<u8*>(words.data()); }
};

u64 firstSymbolDataRef(u8* c) {
    u64 v = 0;
    walkContainer(
        c, BuiltinTableContainerSize,
        [](void* user, const ChunkView& chunk) {
            if (std::memcmp(chunk.chunk, "SYM", 4) != 0) return true;
            std::memcpy(user, chunk.payload, 8);
            return false;
        },
        &v);
    return v;
}

std::vector<ChunkView> chunksOf(u8* c, u64 size, bool* complete) {
    std::vector<ChunkView> out;
    *complete = walkContainer(
        c, size,
        [](void* user, const ChunkView& chunk) {
            static_cast<std::vector<ChunkView>*>(user)->push_back(chunk);
            return true;
        },
        &out);
    return out;
}

TEST(EffectBuiltinTables, ContainerRelocatesOnceAndFindsItsSymbols) {
    EXPECT_EQ(containerNameHash("s_Sphere64_0"), 0x2C996B92u);
    EXPECT_EQ(containerNameHash("s_SphereTbl"), 0xC95A8544u);
    AlignedCopy copy(BuiltinTableContainer, BuiltinTableContainerSize);
    u8* c = copy.data();
    const u64 stored = firstSymbolDataRef(c);
    ASSERT_EQ(relocateContainer(c, BuiltinTableContainerSize), nullptr);
    const u64 relocated = firstSymbolDataRef(c);
    EXPECT_EQ(relocated, stored + reinterpret_cast<uintptr_t>(c));
    // Marked relocated: a second call changes nothing.
    ASSERT_EQ(relocateContainer(c, BuiltinTableContainerSize), nullptr);
    EXPECT_EQ(firstSymbolDataRef(c), relocated);
    // A fresh copy is relocated against its own address.
    AlignedCopy second(BuiltinTableContainer, BuiltinTableContainerSize);
    ASSERT_EQ(relocateContainer(second.data(), BuiltinTableContainerSize), nullptr);
    EXPECT_EQ(firstSymbolDataRef(second.data()), stored + reinterpret_cast<uintptr_t>(second.data()));

    u32 size = 0;
    ASSERT_NE(findSymbol(c, BuiltinTableContainerSize, "s_SphereTbl", &size), nullptr);
    EXPECT_EQ(size, 1040u);
    for (int n = 0; n <= 64; ++n) {
        const std::string name = "s_Sphere64_" + std::to_string(n);
        u32 bytes = 0;
        EXPECT_NE(findSymbol(c, BuiltinTableContainerSize, name.c_str(), &bytes), nullptr) << name;
        EXPECT_EQ(bytes, 12u * (n < 2 ? 1 : n)) << name;
    }
    EXPECT_EQ(findSymbol(c, BuiltinTableContainerSize, "s_Sphere64_65", nullptr), nullptr);
    EXPECT_EQ(findSymbol(c, BuiltinTableContainerSize, nullptr, nullptr), nullptr);
    // "s_SphereTbl" with its last two characters exchanged for two of the same hash.
    std::string same = "s_SphereTbl";
    same[9] = static_cast<char>(same[9] + 1);
    same[10] = static_cast<char>(same[10] - 33);
    ASSERT_EQ(containerNameHash(same.c_str()), containerNameHash("s_SphereTbl"));
    EXPECT_EQ(findSymbol(c, BuiltinTableContainerSize, same.c_str(), nullptr), nullptr);

    std::vector<u8> other(64, 0);
    std::memcpy(other.data(), "NBSK", 4);
    EXPECT_NE(relocateContainer(other.data(), other.size()), nullptr);
    EXPECT_EQ(findSymbol(other.data(), other.size(), "s_SphereTbl", nullptr), nullptr);
}

TEST(EffectBuiltinTables, SwappedChunksAreWalkedWithTheirSwappedSizeAndAlignment) {
    // "KSBN", then a swapped DATA chunk of 8 bytes aligned to 8, then a plain one, then the end.
    alignas(16) u8 c[80] = {};
    std::memcpy(c, "KSBN", 4);
    c[10] = 4;
    std::memcpy(c + 12, "DATA", 4);
    c[12 + 7] = 8; // size 8, big-endian
    c[12 + 9] = 1;
    c[12 + 11] = 8; // alignment 8, big-endian
    // payload at 24 (12 + 12 is already 8-aligned), ends at 32
    std::memcpy(c + 32, "DATA", 4);
    c[36] = 4;
    c[42] = 4;
    // payload 44..48, end chunk at 48
    bool complete = false;
    std::vector<ChunkView> k = chunksOf(c, sizeof c, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[1].size, 8u);
    EXPECT_EQ(k[1].payload, c + 24);
    EXPECT_EQ(k[2].chunk, c + 32);
    EXPECT_EQ(k[2].size, 4u);
    // With alignment 16 the swapped chunk's payload moves to 32 and the next chunk to 40.
    c[12 + 11] = 16;
    std::memmove(c + 40, c + 32, 16);
    std::memset(c + 32, 0, 8);
    k = chunksOf(c, sizeof c, &complete);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[1].payload, c + 32);
    EXPECT_EQ(k[2].chunk, c + 40);
    // A size that runs past the buffer ends the walk as incomplete.
    c[44] = 200;
    k = chunksOf(c, sizeof c, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(k.size(), 2u);
}

TEST(EffectBuiltinTables, SphereSetsFromTheLoadedContainer) {
    TestPool pool;
    loadBuiltinTables(BuiltinTableContainer, BuiltinTableContainerSize, pool.get());
    ASSERT_EQ(sphereSetCount(), 65u);
    EXPECT_EQ(getSphereSet(65), nullptr);
    for (u32 row : {0u, 1u}) {
        const SphereSet* s = getSphereSet(row);
        ASSERT_EQ(s->count, 1u);
        EXPECT_EQ(s->points[0], 0.0f);
        EXPECT_EQ(s->points[1], 0.0f);
        EXPECT_EQ(s->points[2], 0.0f);
    }
    EXPECT_FLOAT_EQ(getSphereSet(2)->points[0], 0.975795f);
    EXPECT_FLOAT_EQ(getSphereSet(4)->points[11], -0.336351f);
    u32 total = 0;
    for (u32 n = 2; n <= 64; ++n) {
        const SphereSet* s = getSphereSet(n);
        ASSERT_EQ(s->count, n);
        total += n;
        f32 mean[3] = {0, 0, 0};
        for (u32 i = 0; i < n; ++i) {
            const f32* p = s->points + 3 * i;
            EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 0.001f) << n << ":" << i;
            for (int k = 0; k < 3; ++k)
                mean[k] += p[k] / static_cast<f32>(n);
        }
        // Well spread: the points do not crowd one side.
        if (n >= 8) {
            EXPECT_LT(std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]), 0.2f) << n;
        }
    }
    EXPECT_EQ(total, 2079u); // 2 + 3 + ... + 64
    releaseBuiltinTables();
    EXPECT_EQ(sphereSetCount(), 0u);
    EXPECT_EQ(getSphereSet(0), nullptr);
}

TEST(EffectBuiltinTables, GridFractionsAndSortBias) {
    const f32* four = gridFractions(4);
    EXPECT_FLOAT_EQ(four[0], 0.0f);
    EXPECT_FLOAT_EQ(four[1], 0.25f);
    EXPECT_FLOAT_EQ(four[4], 1.0f);
    EXPECT_FLOAT_EQ(gridFractions(63)[63], 1.0f);
    EXPECT_FLOAT_EQ(gridFractions(63)[1], 1.0f / 63.0f);
    // Counts past the table read its last row; none reads its first.
    EXPECT_EQ(gridFractions(100), gridFractions(63));
    EXPECT_EQ(gridFractions(0), gridFractions(1));
    EXPECT_FLOAT_EQ(SortBiasTable[0], 0.005f);
    EXPECT_NEAR(SortBiasTable[10], 0.0f, 1e-9f);
    EXPECT_FLOAT_EQ(SortBiasTable[20], -0.005f);
    EXPECT_FLOAT_EQ(SortBiasTable[1], 0.0045f);
}

} // namespace
} // namespace ks::efx
