#include <gtest/gtest.h>

#include "kivo/application/menu/BodyCategoryTable.h"

using namespace Kivo::Application;

TEST(BodyCategoryTable, KindsGiveTheirIconAndNameAndKindZeroHasAnAlternate) {
    const struct {
        u8 kind;
        bool alternate;
        BodyCategoryInfo info;
    } cases[] = {{0, false, {0, 1, 4023}}, {0, true, {0, 9, 0}},     {1, false, {1, 2, 4024}},
                 {2, false, {5, 6, 4025}}, {3, true, {2, 3, 4025}},  {4, false, {6, 7, 4025}},
                 {5, true, {3, 4, 4025}},  {6, false, {4, 5, 4026}}, {7, false, {0, 0, 0}}};
    for (const auto& c : cases) {
        const BodyCategoryInfo got = GetBodyCategoryInfo(c.kind, c.alternate);
        EXPECT_EQ(got.iconNumber, c.info.iconNumber) << int(c.kind) << c.alternate;
        EXPECT_EQ(got.iconUserId, c.info.iconUserId) << int(c.kind) << c.alternate;
        EXPECT_EQ(got.nameTextId, c.info.nameTextId) << int(c.kind) << c.alternate;
    }
}
