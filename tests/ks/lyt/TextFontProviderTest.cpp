#include <gtest/gtest.h>

#include <string>

#include "ks/font/FontProvider.h"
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

TEST(TextFontProviderTest, RegisteredNamesResolveToTheEngineProvidersFonts) {
    using ks::text::font::Font;
    using ks::text::font::FontProvider;
    TestPool pool(256u << 10, "lyt-engine-fonts");
    ks::text::font::FontProviderDesc desc;
    desc.fontCapacity = 8;
    desc.pool = pool.get();
    auto* engine = new (pool.get(), 16u) FontProvider(desc);
    engine->addReference();
    Font* title = new (pool.get(), 16u) Font(pool.get());
    Font* body = new (pool.get(), 16u) Font(pool.get());
    ASSERT_TRUE(engine->getFonts()->set(2, title));
    ASSERT_TRUE(engine->getFonts()->set(5, body));

    EXPECT_FALSE(FontManager::registerFontName("Title", 2)) << "no program-wide provider yet";
    EXPECT_EQ(FontManager::findFont("Title"), nullptr);
    {
        TextFontProvider provider(pool.get());
        EXPECT_EQ(TextFontProvider::getInstance(), &provider);
        EXPECT_EQ(provider.findFont("Title"), nullptr) << "no engine provider";
        EXPECT_TRUE(FontManager::registerFontName("Title", 2));
        EXPECT_TRUE(provider.registerFontName("body", 5));
        EXPECT_TRUE(provider.registerFontName("ghost", 7));
        EXPECT_EQ(provider.findFont("title"), nullptr) << "names resolve only once the engine provider is given";

        provider.setFontProvider(engine);
        EXPECT_EQ(engine->getReferenceCount(), 2);
        EXPECT_EQ(provider.findFont("TITLE"), title);
        EXPECT_EQ(FontManager::findFont("title"), title);
        EXPECT_EQ(provider.findFont("Body"), body);
        EXPECT_EQ(provider.findFont("ghost"), nullptr) << "a name whose table entry is empty";
        EXPECT_EQ(provider.findFont("missing"), nullptr);
        EXPECT_EQ(provider.findFont(nullptr), nullptr);
        EXPECT_EQ(provider.getDefaultFont(), nullptr) << "default index 0 holds no font";
        provider.setDefaultFontIndex(5);
        EXPECT_EQ(provider.getDefaultFont(), body);
        EXPECT_EQ(provider.getEngineFont(99), nullptr);

        provider.clear();
        EXPECT_EQ(engine->getReferenceCount(), 1) << "clearing drops the engine provider";
        EXPECT_EQ(provider.getFontProvider(), nullptr);
        EXPECT_EQ(provider.getDefaultFont(), nullptr);
        provider.setFontProvider(engine);
    }
    EXPECT_EQ(engine->getReferenceCount(), 1) << "the destructor drops it too";
    EXPECT_EQ(TextFontProvider::getInstance(), nullptr);
    engine->releaseReference();
}

} // namespace
} // namespace ks::lyt
