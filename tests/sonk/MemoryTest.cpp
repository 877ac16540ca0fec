#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "SonkTestSupport.h"
#include "sonk/core/Memory.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/core/StringPool.h"

namespace {

using sonk_test::ScopedEngineHeap;
using sonk_test::TrackingHeap;

sonk::BlockHeader HeaderOf(const void* raw) {
    sonk::BlockHeader h{};
    std::memcpy(&h, raw, sizeof(h));
    return h;
}

TEST(SonkMemory, BlocksCarryTheHeaderAndAlignedBlocksFreeTheirRawBlock) {
    ScopedEngineHeap heap;
    const std::size_t base = TrackingHeap::Get().LiveCount();

    void* p = sonk::Alloc(100, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TrackingHeap::Get().lastSize, 116u);
    EXPECT_EQ(TrackingHeap::Get().lastTag, 2);
    const sonk::BlockHeader h = HeaderOf(static_cast<u8*>(p) - 16);
    EXPECT_EQ(h.magic, sonk::kBlockMagic);
    EXPECT_EQ(h.tag, 2);
    EXPECT_EQ(h.size, 116u);
    EXPECT_EQ(TrackingHeap::Get().live.count(static_cast<u8*>(p) - 16), 1u);

    void* a = sonk::AllocAligned(64, 100, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TrackingHeap::Get().lastSize, 187u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<u8*>(a) - 8, sizeof(raw));
    EXPECT_GE(static_cast<u8*>(a) - static_cast<u8*>(raw), 24);
    EXPECT_LE(static_cast<u8*>(a) + 100, static_cast<u8*>(raw) + 187);
    EXPECT_EQ(HeaderOf(raw).magic, sonk::kBlockMagic);
    EXPECT_EQ(HeaderOf(raw).tag, 1);

    sonk::Free(p);
    sonk::FreeAligned(a);
    sonk::Free(nullptr);
    sonk::FreeAligned(nullptr);
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), base);
}

TEST(SonkMemory, WithoutHooksNothingIsAllocated) {
    EXPECT_FALSE(sonk::HasMemoryHooks());
    EXPECT_EQ(sonk::Alloc(8, 0), nullptr);
    EXPECT_EQ(sonk::AllocAligned(16, 8, 0), nullptr);

    // A hook record that cannot be had leaves the engine without hooks.
    TrackingHeap::Get().failAfter = 1; // record yes, use count no
    sonk::InstallMemoryHooks(&TrackingHeap::Allocate, &TrackingHeap::Release);
    TrackingHeap::Get().failAfter = -1;
    EXPECT_FALSE(sonk::HasMemoryHooks());
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), 0u);
}

struct Item {
    Item() { ++alive; }
    ~Item() { --alive; }
    static inline int alive = 0;
    u64 value = 7;
};

struct Counted {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() { ++*deaths; }
    int* deaths;
};

TEST(SonkMemory, ArraysRunEveryDestructorAndHoldersDeleteOnTheLastDrop) {
    ScopedEngineHeap heap;
    const std::size_t base = TrackingHeap::Get().LiveCount();
    {
        Item* items = sonk::NewArray<Item>(5, 0);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(Item::alive, 5);
        EXPECT_EQ(*reinterpret_cast<u64*>(reinterpret_cast<u8*>(items) - 8), 5u);
        sonk::DeleteArray(items);
        EXPECT_EQ(Item::alive, 0);
    }

    int deaths = 0;
    {
        sonk::SharedHolder<Counted> holder;
        ASSERT_TRUE(holder.Reset(sonk::New<Counted>(0, &deaths)));
        sonk::SharedRef<Counted> a = holder.Copy();
        sonk::SharedRef<Counted> b = holder.Copy();
        ASSERT_TRUE(a);
        holder.Reset(nullptr); // the holder's own reference goes; the copies keep it alive
        EXPECT_EQ(deaths, 0);
        EXPECT_FALSE(holder.Copy());
        a.Reset();
        a.Reset(); // a dropped copy drops nothing more
        EXPECT_EQ(deaths, 0);
        b.Reset();
        EXPECT_EQ(deaths, 1);

        ASSERT_TRUE(holder.Reset(sonk::New<Counted>(0, &deaths)));
        ASSERT_TRUE(holder.Reset(sonk::New<Counted>(0, &deaths)));
        EXPECT_EQ(deaths, 2);
    } // the holder's end drops the last one
    EXPECT_EQ(deaths, 3);

    // A holder that cannot count stays empty and does not leak the object.
    sonk::SharedHolder<Counted> holder;
    Counted* c = sonk::New<Counted>(0, &deaths);
    TrackingHeap::Get().failAfter = 0;
    EXPECT_FALSE(holder.Reset(c));
    TrackingHeap::Get().failAfter = -1;
    EXPECT_EQ(deaths, 4);
    EXPECT_FALSE(holder.IsSet());
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), base);
}

TEST(SonkStringPool, CopiesCutsAndRecyclesNames) {
    ScopedEngineHeap heap;
    const std::size_t base = TrackingHeap::Get().LiveCount();
    EXPECT_EQ(sonk::StoreCommandString("none yet"), nullptr);
    ASSERT_EQ(sonk::CreateCommandStringPool(), 0);
    EXPECT_EQ(sonk::CreateCommandStringPool(), 0);

    const char* a = sonk::StoreCommandString("Layer");
    const char* b = sonk::StoreCommandString("Layer");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "Layer");

    const std::string longName(300, 'x');
    const char* cut = sonk::StoreCommandString(longName.c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut), 255u);
    EXPECT_EQ(std::string(cut), longName.substr(0, 255));

    char notPooled[8] = "Layer";
    sonk::ReleaseCommandString(notPooled); // changes nothing
    EXPECT_STREQ(a, "Layer");

    sonk::ReleaseCommandString(a);
    EXPECT_EQ(a[0], '\0'); // released text is cleared
    const char* reused = sonk::StoreCommandString("Again");
    EXPECT_EQ(reused, a); // nodes are recycled, not returned to the heap

    sonk::DestroyCommandStringPool();
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), base);
}

} // namespace
