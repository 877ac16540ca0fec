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
    auto* marker = reinterpret_cast<ks::text::font::Font*>(&deleted);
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
