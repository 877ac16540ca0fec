#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks/fw/FwTestSupport.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextFont.h"

namespace ks::lyt {
namespace {

using ks::fw::test::TestPool;
using Entry = ResourceManager::Entry;

class RecordingListener : public ResourceEventHandler {
public:
    void onResourceAdded(u32 kind, const char* name, const void*) override {
        events.push_back("+" + std::to_string(kind) + name);
    }
    void onResourceRemoved(u32 kind, const char* name, const void*) override {
        events.push_back("-" + std::to_string(kind) + name);
    }
    std::vector<std::string> events;
};

TEST(LayoutResourceManagerTest, ResourcesAreFoundByNameAndDataAndCountedPerUser) {
    TestPool pool(2u << 20, "lyt-res");
    {
        ResourceManager rm(pool.get());
        ASSERT_TRUE(rm.isValid());
        EXPECT_EQ(ResourceManager::getInstance(), &rm);
        RecordingListener listener;
        rm.getEvents().addListener(&listener);
        const char dataA[4] = {}, dataB[4] = {};
        const std::string tooLong(ResourceManager::MaxNameLength + 1, 'x');

        ASSERT_NE(rm.add(0, "title", dataA, 4), nullptr);
        EXPECT_NE(rm.add(0, "title", dataA, 4), nullptr) << "the same data again counts a user";
        EXPECT_EQ(rm.add(0, "title", dataB, 4), nullptr) << "a name taken by other data";
        ASSERT_NE(rm.add(1, "title", dataB, 4), nullptr) << "the kinds are separate";
        EXPECT_EQ(rm.add(2, "x", dataA, 4), nullptr);
        EXPECT_EQ(rm.add(0, "", dataA, 4), nullptr);
        EXPECT_EQ(rm.add(0, tooLong.c_str(), dataA, 4), nullptr);
        EXPECT_EQ(rm.getCount(0), 1u);
        EXPECT_EQ(rm.find(0, "title")->data, dataA);
        EXPECT_EQ(rm.find(1, "title")->data, dataB);
        EXPECT_EQ(rm.findByData(0, dataA), rm.find(0, "title"));
        EXPECT_EQ(rm.findByData(0, dataB), nullptr);

        // Names hash over unsigned bytes: "\xE9" is 233, not -23.
        const Entry* accented = rm.add(0, "\xE9t\xE9", dataB, 4);
        ASSERT_NE(accented, nullptr);
        const u32 h = (233u * 33u + 't') * 33u + 233u;
        EXPECT_EQ(accented->hash, h + (h >> 5));
        EXPECT_EQ(rm.find(0, "\xE9t\xE9"), accented);
        EXPECT_TRUE(rm.release(0, "\xE9t\xE9"));

        EXPECT_TRUE(rm.release(0, "title"));
        EXPECT_NE(rm.find(0, "title"), nullptr) << "one user left";
        EXPECT_TRUE(rm.release(0, "title"));
        EXPECT_EQ(rm.find(0, "title"), nullptr);
        EXPECT_EQ(rm.findByData(0, dataA), nullptr);
        EXPECT_FALSE(rm.release(0, "title"));
        EXPECT_EQ(listener.events,
                  (std::vector<std::string>{"+0title", "+1title", "+0\xE9t\xE9", "-0\xE9t\xE9", "-0title"}));
        rm.getEvents().removeListener(&listener);
    }
    EXPECT_EQ(ResourceManager::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(LayoutResourceManagerTest, AFullStoreRefusesAndAFreedEntryIsReused) {
    TestPool pool(2u << 20, "lyt-full");
    ResourceManager rm(pool.get());
    static char data[ResourceManager::StoreEntries + 1];
    for (u32 i = 0; i < ResourceManager::StoreEntries; ++i)
        ASSERT_NE(rm.add(0, std::to_string(i).c_str(), &data[i], 1), nullptr) << i;
    EXPECT_EQ(rm.add(0, "one more", &data[ResourceManager::StoreEntries], 1), nullptr);
    ASSERT_TRUE(rm.release(0, "17"));
    EXPECT_NE(rm.add(0, "one more", &data[ResourceManager::StoreEntries], 1), nullptr);
    for (u32 i = 0; i < ResourceManager::StoreEntries; ++i)
        if (i != 17) {
            EXPECT_EQ(rm.find(0, std::to_string(i).c_str())->data, &data[i]) << i;
        }
}

class HeldFont : public TextFont {
public:
    explicit HeldFont(int& deleted) : deleted(deleted) {}
    ~HeldFont() override { ++deleted; }
    int& deleted;
};

TEST(LayoutFontTest, TheProviderHoldsOneReferencePerFontAndTheManagerFindsFontsByName) {
    TestPool pool(256u << 10, "lyt-font");
    int deleted = 0;
    {
        TextFontProvider provider(pool.get());
        HeldFont* f = new (pool.get(), 16u) HeldFont(deleted);
        ASSERT_TRUE(provider.setFont(3, f));
        EXPECT_FALSE(provider.setFont(TextFontProvider::MaxFonts, f));
        EXPECT_EQ(f->getReferenceCount(), 1);
        ASSERT_TRUE(provider.setFont(3, new (pool.get(), 16u) HeldFont(deleted)));
        EXPECT_EQ(deleted, 1) << "the replaced font was released";
    }
    EXPECT_EQ(deleted, 2);
    FontManager fm(pool.get());
    ks::text::TextFont* marker = reinterpret_cast<ks::text::TextFont*>(&deleted);
    EXPECT_TRUE(fm.add("main", marker));
    EXPECT_FALSE(fm.add("main", marker));
    EXPECT_EQ(fm.find("main"), marker);
    EXPECT_EQ(fm.find("other"), nullptr);

    // Clearing the manager empties the program-wide provider too.
    TextFontProvider provider(pool.get());
    deleted = 0;
    ASSERT_TRUE(provider.setFont(1, new (pool.get(), 16u) HeldFont(deleted)));
    ASSERT_TRUE(provider.registerFontName("title", 1));
    fm.clear();
    EXPECT_EQ(fm.find("main"), nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(provider.getFont(1), nullptr);
    EXPECT_EQ(provider.getFontNameCount(), 0u);
}

} // namespace
} // namespace ks::lyt
