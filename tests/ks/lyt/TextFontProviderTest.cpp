#include <gtest/gtest.h>

#include <string>

#include "ks/fw/FwTestSupport.h"
#include "ks/lyt/FontManager.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {
namespace {

using ks::fw::test::TestPool;

TEST(TextFontProviderTest, NamesAreCaseBlindUniqueByHashAndGoBackToThePoolOnClear) {
    EXPECT_EQ(fontNameHash("ab"), 3299u + (3299u >> 5)); // h * 33 + byte, then h += h >> 5
    EXPECT_EQ(fontNameHash("AB"), fontNameHash("ab"));
    EXPECT_EQ(fontNameHash(""), 0u);

    TestPool pool(256u << 10, "lyt-font-names");
    const u32 before = pool->getAllocationCount();
    {
        TextFontProvider provider(pool.get());
        EXPECT_TRUE(provider.registerFontName("Title_Font", 3));
        EXPECT_FALSE(provider.registerFontName("title_font", 5)) << "same name in another case";
        EXPECT_FALSE(provider.registerFontName(nullptr, 1));
        for (u8 i = 0; i < 100; ++i) // more names than buckets
            ASSERT_TRUE(provider.registerFontName(("font" + std::to_string(i)).c_str(), i));
        EXPECT_EQ(provider.getFontNameCount(), 101u);

        u8 index = 0;
        const char* lookups[] = {"Title_Font", "TITLE_FONT", "title_font"};
        for (const char* name : lookups) {
            SCOPED_TRACE(name);
            index = 0;
            ASSERT_TRUE(provider.findFontIndex(name, &index));
            EXPECT_EQ(index, 3) << "the first registration stays";
        }
        ASSERT_TRUE(provider.findFontIndex("FONT77", &index));
        EXPECT_EQ(index, 77);
        EXPECT_FALSE(provider.findFontIndex("body", &index));
        EXPECT_FALSE(provider.findFontIndex(nullptr, &index));

        provider.clear();
        EXPECT_EQ(pool->getAllocationCount(), before);
        EXPECT_EQ(provider.getFontNameCount(), 0u);
        EXPECT_FALSE(provider.findFontIndex("title_font", &index));
        EXPECT_TRUE(provider.registerFontName("title_font", 4)) << "usable again after clearing";
    }
    EXPECT_EQ(pool->getAllocationCount(), before) << "the destructor returns the nodes";

    TextFontProvider noPool(nullptr);
    EXPECT_FALSE(noPool.registerFontName("body", 1)) << "no room: nothing registered";
    EXPECT_FALSE(noPool.findFontIndex("body", nullptr));
}

} // namespace
} // namespace ks::lyt
