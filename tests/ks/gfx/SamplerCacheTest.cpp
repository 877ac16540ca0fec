// One sampler per description, counted by its users; released samplers wait 33 frames.
#include <gtest/gtest.h>

#include <cstring>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/Sampler.h"
#include "ks/gfx/SamplerCache.h"
#include "support/RegisteredPool.h"

namespace ks::gfx {
namespace {

class SamplerCacheTest : public ::testing::Test {
protected:
    void SetUp() override { kivo::test::GfxDevice::get(); }
    kivo::test::RegisteredPool pool{1u << 20, "gfx"};
};

SamplerDesc desc(u8 min, u8 wrap) {
    SamplerDesc d;
    d.minFilter = min;
    d.magFilter = 1;
    d.wrap[0] = d.wrap[1] = wrap;
    d.wrap[2] = 0;
    return d;
}

TEST_F(SamplerCacheTest, DefaultSamplersHoldTheFirstSixIdsAndNeverAge) {
    SamplerCache cache(pool.get(), 64);
    EXPECT_EQ(cache.getLiveCount(), 6u);
    const struct {
        u8 min, mag, wrap;
    } expected[6] = {{1, 1, 0}, {1, 1, 1}, {5, 1, 0}, {5, 1, 1}, {0, 0, 0}, {0, 0, 1}};
    for (i32 id = 0; id < 6; ++id) {
        const Sampler* s = cache.getSampler(id);
        ASSERT_NE(s, nullptr) << id;
        EXPECT_EQ(s->getDescription().minFilter, expected[id].min);
        EXPECT_EQ(s->getDescription().magFilter, expected[id].mag);
        EXPECT_EQ(s->getDescription().wrap[0], expected[id].wrap);
        EXPECT_EQ(s->releasable, 0);
        cache.release(id);
    }
    for (int f = 0; f < 40; ++f)
        cache.age();
    EXPECT_EQ(cache.getLiveCount(), 6u);
    EXPECT_EQ(cache.getQueuedCount(), 0u);
}

TEST_F(SamplerCacheTest, TheSameDescriptionIsOneSamplerWhateverBytesThreeAndSeven) {
    SamplerCache cache(pool.get(), 64);
    SamplerDesc a = desc(2, 2);
    const i32 id = cache.acquire(a, true);
    EXPECT_EQ(id, 6);
    SamplerDesc b = a;
    b.reserved0 = 0x5A;
    b.reserved1 = 0xA5;
    EXPECT_EQ(cache.acquire(b, true), id);
    EXPECT_EQ(cache.getSampler(id)->users, 2u);
    SamplerDesc c = a;
    c.border[3] = 1;
    const i32 other = cache.acquire(c, true);
    EXPECT_NE(other, id) << "border byte 15 is part of the identity";
    SamplerDesc d = a;
    d.lodBias = 0.5f;
    EXPECT_NE(cache.acquire(d, true), id);
    EXPECT_EQ(cache.getLiveCount(), 9u);
}

TEST_F(SamplerCacheTest, AReleasedSamplerIsDestroyedAtItsThirtyThirdEndOfFrameUnlessAcquiredAgain) {
    SamplerCache cache(pool.get(), 64);
    const SamplerDesc d = desc(4, 1);
    const i32 id = cache.acquire(d, true);
    cache.acquire(d, true);
    cache.release(id);
    EXPECT_EQ(cache.getQueuedCount(), 0u) << "still one user";
    cache.release(id);
    EXPECT_EQ(cache.getQueuedCount(), 1u);
    // Ends of frames N .. N+31: still there. Acquired again: it leaves the queue, same id.
    for (int f = 0; f < 32; ++f)
        cache.age();
    ASSERT_NE(cache.getSampler(id), nullptr);
    EXPECT_EQ(cache.acquire(d, true), id);
    EXPECT_EQ(cache.getQueuedCount(), 0u);
    EXPECT_EQ(cache.getSampler(id)->age, 0);
    // Released again: the 33rd ageing step (end of frame N+32) destroys it and frees the id.
    cache.release(id);
    for (int f = 0; f < 32; ++f)
        cache.age();
    EXPECT_NE(cache.getSampler(id), nullptr);
    cache.age();
    EXPECT_EQ(cache.getSampler(id), nullptr);
    EXPECT_EQ(cache.getLiveCount(), 6u);
    EXPECT_EQ(cache.acquire(desc(3, 2), true), id) << "the lowest free id again";
}

TEST_F(SamplerCacheTest, AFullIdTableAndUnknownMinFiltersAreRefused) {
    SamplerCache cache(pool.get(), 8);
    EXPECT_EQ(cache.acquire(desc(2, 0), true), 6);
    EXPECT_EQ(cache.acquire(desc(3, 0), true), 7);
    const u64 allocations = pool->getAllocationCount();
    EXPECT_EQ(cache.acquire(desc(4, 0), true), -1);
    EXPECT_EQ(cache.getLiveCount(), 8u);
    EXPECT_EQ(pool->getAllocationCount(), allocations) << "nothing made, nothing kept";
    EXPECT_EQ(cache.acquire(desc(2, 0), true), 6) << "known descriptions still answer";
    SamplerCache roomy(pool.get(), 64);
    EXPECT_EQ(roomy.acquire(desc(7, 0), true), -1);
    EXPECT_EQ(roomy.getLiveCount(), 6u);
    EXPECT_EQ(SamplerCache::resolveMinFilter(6, 1), 6);
    EXPECT_EQ(SamplerCache::resolveMinFilter(1, 1), 5);
    EXPECT_EQ(SamplerCache::resolveMinFilter(7, 0), -1);
    EXPECT_EQ(roomy.getSampler(-1), nullptr);
    EXPECT_EQ(roomy.getSampler(64), nullptr);
    roomy.release(-1);
    roomy.release(40);
}

TEST_F(SamplerCacheTest, DestroyingTheCacheReleasesEverySampler) {
    const u64 before = pool->getAllocationCount();
    {
        SamplerCache cache(pool.get(), 64);
        const i32 id = cache.acquire(desc(2, 1), true);
        cache.release(id);
        cache.acquire(desc(3, 1), false);
    }
    EXPECT_EQ(pool->getAllocationCount(), before);
}

} // namespace
} // namespace ks::gfx
