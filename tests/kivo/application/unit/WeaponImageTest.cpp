#include <gtest/gtest.h>

#include <memory>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/WeaponImage.h"

namespace {

using namespace Kivo::Application;

TEST(WeaponImageTest, TheBuffersAreMadeOnceAndAResetLetsEverySlotsResourceGo) {
    kivo_test::EnsureMemoryAreas();
    WeaponImages images;
    ASSERT_TRUE(images.AllocateMemory());
    u8* first = images.Buffer(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(images.Buffer(1), nullptr);
    EXPECT_EQ(images.Buffer(2), nullptr);
    first[WeaponImages::BufferBytes - 1] = 7; // the whole size is there
    ASSERT_TRUE(images.AllocateMemory());
    EXPECT_EQ(images.Buffer(0), first) << "buffers already made are kept";

    auto resource = std::make_shared<int>(3);
    for (int i = 0; i < WeaponImages::SlotCount; ++i)
        images.At(i) = WeaponImages::Slot{static_cast<u16>(i), i, resource};
    EXPECT_EQ(resource.use_count(), 1 + WeaponImages::SlotCount);
    images.ResetSlots();
    EXPECT_EQ(resource.use_count(), 1);
    for (int i = 0; i < WeaponImages::SlotCount; ++i) {
        EXPECT_EQ(images.At(i).id, WeaponImages::NoGraphic);
        EXPECT_EQ(images.At(i).index, -1);
    }
    images.ReleaseMemory();
    EXPECT_EQ(images.Buffer(0), nullptr);
    EXPECT_EQ(images.Buffer(1), nullptr);
}

} // namespace
