// The handler list's growth rule and its order, over a pool of the system area.
#include "kivo/framework/EventHandlerList.h"

#include <gtest/gtest.h>

#include "AreaPool.h"

namespace {

struct Handler {
    int id = 0;
};

TEST(EventHandlerListTest, AFullListGrowsToTwiceItsCapacityOrOneMoreThanItsSize) {
    framework_test::AreaPool area(Ov::Memory::MS_sys, 1u << 20, "handler list test");
    Kivo::Framework::EventHandlerList<Handler> list;
    Handler a{1}, b{2};
    const u64 wantCapacity[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(list.Add(i % 2 == 0 ? &a : &b));
        EXPECT_EQ(list.capacity(), wantCapacity[i]) << "after " << i + 1 << " adds";
    }
    // The same handler added twice is there twice, in the order of the adds.
    ASSERT_EQ(list.size(), 5u);
    for (u64 i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.begin()[i], i % 2 == 0 ? &a : &b) << i;
    list.Remove(&a);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.begin()[0], &b);
    EXPECT_EQ(list.begin()[1], &a);
}

} // namespace
