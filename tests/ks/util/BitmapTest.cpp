#include "ks/util/Bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace {

// A registered dlmalloc-style pool over a block of its own, so release by address finds it.
class BitmapPool {
public:
    explicit BitmapPool(u64 size) : m_block(static_cast<u8*>(std::aligned_alloc(4096, size))) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "bitmap test";
        desc.flags = ks::memory::PoolAttrRegistered;
        m_pool = ks::memory::createMemoryPool(desc);
    }
    ~BitmapPool() {
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    ks::memory::MemoryPool* get() const { return m_pool; }

private:
    u8* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
};

TEST(Bitmap, HeaderOf1280x720At32Bits) {
    BitmapPool pool(12u << 20);
    ASSERT_NE(pool.get(), nullptr);
    ks::util::Bitmap bitmap;
    EXPECT_EQ(bitmap.header, nullptr);
    EXPECT_EQ(bitmap.pixelCapacity, 0u);

    ASSERT_TRUE(bitmap.create(pool.get(), 1280, 720, 1));
    const u8* h = bitmap.header;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(bitmap.headerCapacity, 128u);
    EXPECT_EQ(bitmap.pixelCapacity, 3686400u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap.pixels) % 8192, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap.header) % 128, 0u);
    EXPECT_EQ(bitmap.width, 1280u);
    EXPECT_EQ(bitmap.height, 720u);

    struct Field {
        u32 offset;
        u32 size;
        u32 value;
    };
    const Field fields[] = {
        {0, 2, 0x4D42}, {2, 4, 3686528}, {6, 2, 0},     {8, 2, 0},
        {10, 4, 128},   {14, 4, 40},     {18, 4, 1280}, {22, 4, static_cast<u32>(-720)},
        {26, 2, 1},     {28, 2, 32},     {30, 4, 0},    {34, 4, 3686400},
        {38, 4, 2834},  {42, 4, 2834},   {46, 4, 0},    {50, 4, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.size == 2 ? ks::util::loadLE16(h + f.offset) : ks::util::loadLE32(h + f.offset), f.value)
            << "offset " << f.offset;

    // The pixel block is usable to its end.
    std::memset(bitmap.pixels, 0x5A, bitmap.pixelCapacity);
}

TEST(Bitmap, SmallerImageKeepsBlocksLargerOneReplacesThem) {
    BitmapPool pool(12u << 20);
    ks::util::Bitmap bitmap;
    ASSERT_TRUE(bitmap.create(pool.get(), 64, 32, 1));
    u8* pixels = bitmap.pixels;
    u8* header = bitmap.header;

    ASSERT_TRUE(bitmap.create(pool.get(), 30, 10, 0));
    EXPECT_EQ(bitmap.pixels, pixels);
    EXPECT_EQ(bitmap.header, header);
    EXPECT_EQ(bitmap.pixelCapacity, 64u * 32 * 4);
    // The header describes the new image, 24 bits per pixel, rows packed.
    EXPECT_EQ(ks::util::loadLE32(bitmap.header + 34), 30u * 10 * 3);
    EXPECT_EQ(ks::util::loadLE32(bitmap.header + 2), 30u * 10 * 3 + 128);
    EXPECT_EQ(ks::util::loadLE16(bitmap.header + 28), 24u);
    EXPECT_EQ(ks::util::loadLE32(bitmap.header + 22), static_cast<u32>(-10));

    ASSERT_TRUE(bitmap.create(pool.get(), 128, 64, 1));
    EXPECT_EQ(bitmap.pixelCapacity, 128u * 64 * 4);
    EXPECT_EQ(bitmap.header, header);
}

TEST(Bitmap, MissingBlockFailsAndLastReferenceReturnsEverything) {
    BitmapPool pool(12u << 20);
    ks::memory::MemoryPool* p = pool.get();
    const u32 before = p->getAllocationCount();

    auto* bitmap = new (p, 16) ks::util::Bitmap();
    ASSERT_NE(bitmap, nullptr);
    bitmap->addReference();
    ASSERT_TRUE(bitmap->create(p, 320, 240, 1));
    // 4096 x 4096 x 4 bytes cannot come from a 12 MiB pool.
    EXPECT_FALSE(bitmap->create(p, 4096, 4096, 1));
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->pixelCapacity, 0u);
    // An image whose size does not fit the header's 32-bit field is refused outright.
    EXPECT_FALSE(bitmap->create(p, 0x10000, 0x10000, 1));
    EXPECT_TRUE(bitmap->create(p, 320, 240, 0));

    EXPECT_TRUE(bitmap->releaseReference());
    EXPECT_EQ(p->getAllocationCount(), before);
}

TEST(Bitmap, CaptureFileNames) {
    char out[64];
    ASSERT_TRUE(ks::util::formatCaptureFileName(out, sizeof out, "shots", "cap", 7u));
    EXPECT_STREQ(out, "shots/cap_0007.bmp");
    ASSERT_TRUE(
        ks::util::formatCaptureFileName(out, sizeof out, "shots", "cap", ks::util::CaptureDate{2026, 1, 2, 3, 4}, 12u));
    EXPECT_STREQ(out, "shots/cap_2026010203040012.bmp");
    ASSERT_TRUE(ks::util::formatCaptureFileName(out, sizeof out, "shots", "cap", "boss"));
    EXPECT_STREQ(out, "shots/cap_boss.bmp");
    ASSERT_TRUE(ks::util::formatCaptureFileName(out, sizeof out, "shots", "cap"));
    EXPECT_STREQ(out, "shots/cap.bmp");

    char small[12];
    EXPECT_FALSE(ks::util::formatCaptureFileName(small, sizeof small, "shots", "cap", 7u));
    EXPECT_STREQ(small, "shots/cap_0");
}

} // namespace
