#include <gtest/gtest.h>

#include "kivo/application/shop/UpgradeWindows.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/framework/MenuWindow.h"

using namespace Kivo::Application;

namespace {

TEST(UpgradeRangeTest, EachKindShowsItsPanesAndNumbers) {
    struct Case {
        const char* what;
        u8 kind, a, b, c;
        bool shown[7];
        i32 p2, p3, p6;
    };
    const Case cases[] = {
        {"kind 0: P5 and P7", 0, 5, 2, 3, {true, false, false, false, true, false, true}, 0, 0, 0},
        {"kind 17 as kind 0", 17, 5, 2, 3, {true, false, false, false, true, false, true}, 0, 0, 0},
        {"kind 3 as kind 0", 3, 5, 2, 3, {true, false, false, false, true, false, true}, 0, 0, 0},
        {"kind 9: P1 only", 9, 5, 2, 3, {true, false, false, false, false, false, false}, 0, 0, 0},
        {"kind 12: nothing", 12, 5, 2, 3, {}, 0, 0, 0},
        {"kind 11: P3 at least 1", 11, 0, 2, 3, {true, false, true, false, false, false, false}, 0, 1, 0},
        {"kind 6: a, at least 1", 6, 4, 2, 0, {true, false, true, false, false, true, false}, 0, 4, 1},
        {"kind 4: a - 1", 4, 4, 2, 3, {true, false, true, false, false, true, false}, 0, 3, 3},
        {"kind 5 with a below 2", 5, 1, 2, 3, {true, false, true, false, false, true, false}, 0, 1, 3},
        {"kind 2 without b", 2, 6, 0, 2, {true, false, true, false, false, true, false}, 0, 5, 2},
        {"kind 2, b below a - 1", 2, 6, 2, 2, {true, true, true, true, false, true, false}, 2, 5, 2},
        {"kind 2, b at a - 1", 2, 6, 5, 2, {true, false, true, false, false, true, false}, 0, 5, 2},
    };
    for (const Case& c : cases) {
        const UpgradeRangeView v = ComputeUpgradeRange(c.kind, c.a, c.b, c.c);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(v.shown[i], c.shown[i]) << c.what << ": P" << i + 1;
        if (v.shown[1]) {
            EXPECT_EQ(v.p2, c.p2) << c.what;
        }
        if (v.shown[2]) {
            EXPECT_EQ(v.p3, c.p3) << c.what;
        }
        if (v.shown[5]) {
            EXPECT_EQ(v.p6, c.p6) << c.what;
        }
    }
}

TEST(UpgradeParamTest, EmptyCappedAndChangedRows) {
    // Both values 0: a dimmed icon in the armour lists, no icon in the weapon rows.
    UpgradeParamView v = ComputeUpgradeParam(false, false, 0, 0);
    EXPECT_TRUE(v.iconShown);
    EXPECT_EQ(v.iconAlpha, InfoPreviewWindow::DimmedAlpha);
    EXPECT_FALSE(v.current || v.next || v.difference || v.capMark);
    v = ComputeUpgradeParam(true, false, 0, 0);
    EXPECT_FALSE(v.iconShown);
    // A change below the cap: the new value and the difference with the arrow.
    v = ComputeUpgradeParam(true, false, 3, 5);
    EXPECT_EQ(v.iconAlpha, 255);
    EXPECT_TRUE(v.next && v.difference && v.arrow);
    EXPECT_FALSE(v.nextCapped || v.capMark || v.current);
    // Reaching the cap: the capped style and the mark.
    v = ComputeUpgradeParam(true, true, 3, 5);
    EXPECT_TRUE(v.nextCapped && v.capMark && v.difference);
    EXPECT_FALSE(v.next);
    // No change: only the current value, capped when at the cap.
    v = ComputeUpgradeParam(false, false, 4, 4);
    EXPECT_TRUE(v.current);
    EXPECT_FALSE(v.next || v.difference || v.arrow);
    v = ComputeUpgradeParam(false, true, 4, 4);
    EXPECT_TRUE(v.currentCapped && v.capMark);
    EXPECT_FALSE(v.current);
}

class UpgradeCapTest : public kivo_test::GameDataTest {};

TEST_F(UpgradeCapTest, TheCapIsTheBaseItemsValuePlusItsUpgradeLimit) {
    // Item 40: typed value 4 at byte 40, an armour value of -2 at byte 41 and 0 at byte 59; its
    // upgrade row allows 3 on property 0 (byte 40), 2 on property 3 (byte 41), 5 on property 15
    // (byte 59). Item 0, which ids above 760 read, holds 7 at byte 40 and has no upgrade row.
    kivo::tools::GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(41);
    items.setU8(0, 40, 7);
    items.setU8(40, 40, 4);
    items.setI8(40, 41, -2);
    auto& limits = w.table(66, 2 + 6 * 23);
    limits.setU16(1, 0, 40);
    limits.setU16(1, 2 + 6 * 0, 3);
    limits.setU16(1, 2 + 6 * 3, 2);
    limits.setU16(1, 2 + 6 * 15, 5);
    LoadGameData(w);
    const struct {
        u16 base;
        u32 recordByte;
        i32 cap;
    } cases[] = {{40, 40, 7}, {40, 41, 0}, {40, 59, 5}, {40, 47, 0}, {900, 40, 7}, {41, 40, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeParamCap(c.base, c.recordByte), c.cap) << "base " << c.base << ", byte " << c.recordByte;
    // The preview reads the typed values unsigned and an armour's values signed.
    u8 record[152] = {};
    record[40] = 200;
    record[41] = 0xFE;
    EXPECT_EQ(UpgradeParamValue(record, 40), 200);
    EXPECT_EQ(UpgradeParamValue(record, 41), -2);
}

TEST(SelectArmsWindowTest, TheFramesWaitUntilBothSlotsAreFilled) {
    SelectArmsWindow w;
    w.running = 1;
    w.weaponEmpty = 1;
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    (void)w.Procedure(update);
    EXPECT_FALSE(w.bothFilled) << "no weapon";
    w.SetWeapon(3000);
    (void)w.Procedure(update);
    EXPECT_EQ(w.weaponEmpty, 0);
    EXPECT_FALSE(w.bothFilled) << "no material yet";
    w.SetMaterial(3001);
    (void)w.Procedure(update);
    EXPECT_TRUE(w.bothFilled);
    // Emptying the weapon leaves the material as it is.
    w.SetWeapon(0);
    EXPECT_EQ(w.materialId, 3001);
    (void)w.Procedure(update);
    EXPECT_FALSE(w.bothFilled);
    EXPECT_EQ(w.weaponEmpty, 1);
    // A window not running keeps its look.
    w.running = 0;
    w.SetWeapon(3000);
    (void)w.Procedure(update);
    EXPECT_FALSE(w.bothFilled);
}

} // namespace
