#include <gtest/gtest.h>

#include <string>

#include "ks/fw/LayoutModule.h"
#include "ks/math/Ease.h"
#include "ov/util/KestoUtilities.h"
#include "support/RegisteredPool.h"

namespace {

using Ov::Util::Kesto::KestoUtilities;

TEST(UtilitiesTest, EaseBetweenRunsBothWaysAndIsOneForAnEmptyRange) {
    KestoUtilities u;
    struct Case {
        f32 from, value, to, expected;
    };
    const Case cases[] = {
        {0, 0, 10, 0.0f},   {0, -3, 10, 0.0f}, {0, 10, 10, 1.0f}, {0, 12, 10, 1.0f},
        {5, 5, 5, 1.0f},    {5, -9, 5, 1.0f},  {10, 10, 0, 0.0f}, {10, 12, 0, 0.0f},
        {10, 0, 0, 1.0f},   {10, -1, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u.EaseBetween(1, c.from, c.value, c.to), c.expected) << c.from << " " << c.value << " " << c.to;
    // Inside the range the curve is taken at the progress, also when the range runs down.
    EXPECT_FLOAT_EQ(u.EaseBetween(3, 10, 7.5f, 0), ks::math::ease(3, 0.25f));
    EXPECT_FLOAT_EQ(u.EaseBetween(3, 0, 2.5f, 10), ks::math::ease(3, 0.25f));
}

TEST(UtilitiesTest, FormatIntegerGroupsByTheLanguagesNumberFormat) {
    kivo::test::RegisteredPool pool(1u << 20, "layout");
    ks::fw::LayoutModuleDesc desc;
    desc.pool = pool.get();
    auto* layout = new (pool.get(), 16u) ks::fw::LayoutModule(desc);
    ASSERT_TRUE(layout->addNumberFormat({'.', ',', 3, 4}));
    ASSERT_TRUE(layout->addNumberFormat({',', '.', 3, 4}));
    ASSERT_TRUE(layout->addNumberFormat({'.', ' ', 4, 5}));

    KestoUtilities u;
    struct Case {
        int value, mode, format;
        const char* expected;
    };
    const Case cases[] = {
        {1234, 1, 0, "1,234"},       {1234, 0, 0, "1234"},   {999, 1, 0, "999"},
        {999, 0, 0, "999"},          {-1234, 1, 0, "-1,234"}, {-123, 1, 0, "-123"},
        {1234567, 1, 1, "1.234.567"}, {1234567, 1, 2, "123 4567"}, {1234, 1, 2, "1234"},
        {-2147483647 - 1, 1, 0, "-2,147,483,648"},
        {1234, 1, 7, "1234"}, // no such format: plain digits
        {1234, 1, -1, "1234"},
    };
    for (const Case& c : cases) {
        char out[Ov::Util::Utilities::FormatIntegerCapacity];
        const int n = u.FormatInteger(out, c.value, c.mode, c.format);
        EXPECT_EQ(std::string(out), c.expected) << c.value << " mode " << c.mode << " format " << c.format;
        EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size()));
    }
    delete layout;

    // Without the layout module there is no table at all.
    char out[Ov::Util::Utilities::FormatIntegerCapacity];
    EXPECT_EQ(u.FormatInteger(out, 1234, 1, 0), 4);
    EXPECT_EQ(std::string(out), "1234");
}

} // namespace
