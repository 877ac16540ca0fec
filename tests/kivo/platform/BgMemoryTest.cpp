// The map background's slot tables and its shared resource slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kivo/platform/BgMemory.h"
#include "ov/memory/Memory.h"

namespace {

using Kivo::Platform::BgSlotTable;

TEST(BgMemoryTest, AnInitialisedSlotTableIsEmptyAndReleasesWhatItHeld) {
    BgSlotTable table;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    table.slots[3].id = 12;
    table.slots[3].resource = std::move(held);
    table.slots[3].byName["grass"] = std::make_shared<int>(1);
    table.slots[63].counters[1] = 9;
    Kivo::Platform::InitBgSlotTable(table);
    EXPECT_TRUE(watch.expired()) << "the table held the last reference";
    for (const auto& slot : table.slots) {
        EXPECT_EQ(slot.id, -1);
        EXPECT_FALSE(slot.resource);
        EXPECT_TRUE(slot.byName.empty());
        EXPECT_EQ(slot.counters[0] + slot.counters[1], 0u);
    }
}

// The object leaving the slot sees its successor already in place when it goes.
struct Noting {
    std::shared_ptr<Noting>* slot = nullptr;
    std::string* seen = nullptr;
    std::string name;
    ~Noting() {
        if (seen != nullptr) *seen = *slot ? (*slot)->name : "empty";
    }
};

TEST(BgMemoryTest, TheSharedResourceSlotReleasesTheOldObjectAfterTheNewIsIn) {
    std::shared_ptr<Noting> slot;
    std::string seen;
    auto first = std::make_shared<Noting>();
    first->slot = &slot;
    first->seen = &seen;
    first->name = "first";
    Kivo::Platform::SetBgSharedResource(slot, std::move(first));
    auto second = std::make_shared<Noting>();
    second->name = "second";
    Kivo::Platform::SetBgSharedResource(slot, std::move(second));
    EXPECT_EQ(seen, "second");
    // Still referenced elsewhere: clearing the slot keeps the object alive.
    std::shared_ptr<Noting> other = slot;
    Kivo::Platform::ResetSharedPointer(slot);
    EXPECT_FALSE(slot);
    EXPECT_EQ(other->name, "second");
}

TEST(BgMemoryTest, BackgroundMemoryIsAlignedToSixteen) {
    void* p = Kivo::Platform::AllocBgMemory(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    Ov::Memory::Free(p);
}

} // namespace
