// The unit status panel frame by frame: the timed mode's alpha and self-close, the fade under
// a common message window and the overlap mask, a change restarting the count-down; and the
// icon strip: statuses in sort-byte order without trait duplicates, traits de-duplicated and
// sorted with the movement icon, and the ticker's wait, scroll and fade.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../../framework/AreaPool.h"
#include "../data/GameDataFixture.h"
#include "writers/GameDataWriter.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "ks/memory/MemorySys.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindowAnim;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

void SetStatus(UNIT_PARAM& u, u32 s) {
    u.status.bytes[s >> 3] |= static_cast<u8>(1u << (s & 7));
}

class MenuSStatusTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        ks::memory::MemorySys::getInstance();
        area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "panel test");
        InitUnitParam(unit);
        unit.pool0 = 40;
        unit.pool1 = 10;
        unit.derived[0] = 50;
        unit.derived[1] = 20;
        panel = MenuSStatus::Open(0, 0);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        Kivo::Framework::MenuWindow::Delete(panel);
        g_messageOverlapMask = 0;
        g_messageWindowSlots[2] = nullptr;
        area.reset();
        GameDataTest::TearDown();
    }
    void OpenPanel(u8 mode) {
        MenuSStatusOpenParam p;
        p.unitParam = &unit;
        p.displayMode = mode;
        panel->Send(Id::OpenStarted, reinterpret_cast<u64>(&p));
    }
    std::vector<int> Alphas(int frames) {
        std::vector<int> out;
        for (int f = 0; f < frames; ++f) {
            panel->Send(Id::Update);
            out.push_back(panel->alpha);
        }
        return out;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    UNIT_PARAM unit;
    MenuSStatus* panel = nullptr;
};

TEST_F(MenuSStatusTest, ATimedPanelIsOpaqueFor33FramesThenFadesAndClosesOnThe42nd) {
    OpenPanel(MenuSStatus::Timed);
    EXPECT_EQ(panel->countdown, 41);
    for (int f = 1; f <= 42; ++f) {
        panel->Send(Id::Update);
        const int expected = f <= 33 ? 255 : 255 - 31 * (f - 33) < 0 ? 0 : 255 - 31 * (f - 33);
        EXPECT_EQ(panel->alpha, expected) << "frame " << f;
        EXPECT_EQ(panel->MenuWindow::alpha, expected) << "frame " << f;
        EXPECT_EQ(panel->transition.state == MenuWindowAnim::Closed, f == 42) << "frame " << f;
    }
}

TEST_F(MenuSStatusTest, AChangeOfHitAndMagicPointsRestartsTheCountdown) {
    OpenPanel(MenuSStatus::Timed);
    Alphas(30);
    EXPECT_EQ(panel->countdown, 11);
    unit.pool0 = 30;
    panel->Send(Id::Update);
    EXPECT_EQ(panel->countdown, 40);
    EXPECT_EQ(panel->watchedSum, 40);
}

TEST_F(MenuSStatusTest, AMessageWindowFadesThePanelOutIn9FramesUnlessTheMaskIsSet) {
    OpenPanel(MenuSStatus::Plain);
    g_messageWindowSlots[2] = reinterpret_cast<MessageWindow*>(panel); // only its presence is read
    const std::vector<int> out = Alphas(10);
    const std::vector<int> expected = {224, 193, 162, 131, 100, 69, 38, 7, 0, 0};
    EXPECT_EQ(out, expected);
    g_messageWindowSlots[2] = nullptr;
    EXPECT_EQ(Alphas(2), (std::vector<int>{31, 62})) << "back when the message closes";
    g_messageWindowSlots[2] = reinterpret_cast<MessageWindow*>(panel);
    g_messageOverlapMask = 0x4;
    EXPECT_EQ(Alphas(9).back(), 255);
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::None) << "a plain panel never closes itself";
}

// The held cards come out of the ring from its head, oldest first, wrapping after the fifth
// entry; a ring whose indices leave it holds none.
TEST(HeldCardTest, CardsComeOldestFirstAroundTheRing) {
    struct Case {
        const char* name;
        UNIT_RING ring;
        std::vector<i32> cards;
    };
    const Case cases[] = {
        {"empty", {{5, 6, 7, 8, 9}, 2, 2}, {}},
        {"from the start", {{4, 12, 0, 0, 0}, 0, 2}, {4, 12}},
        {"wrapping", {{11, 0, 0, 1, 2}, 3, 1}, {1, 2, 11}},
        {"full", {{1, 2, 0, 3, 4}, 3, 2}, {3, 4, 1, 2}},
        {"head out of the ring", {{1, 2, 3, 4, 5}, 7, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UNIT_PARAM unit{};
        unit.ring = c.ring;
        std::vector<i32> got;
        for (int i = 0; i < 6; ++i) {
            const i32 card = GetHeldCard(unit, i);
            if (card >= 0) got.push_back(card);
            if (card < 0) {
                EXPECT_EQ(GetHeldCard(unit, i + 1), -1) << "no card after the last";
            }
        }
        EXPECT_EQ(got, c.cards);
        EXPECT_EQ(GetHeldCard(unit, -1), -1);
    }
}

// A dropped item shows its icon turned from the icon atlas, a card its face (type + 2) turned from
// the language sheet, a chest the image of its motion flat from the chest sheet, half a cell
// lower on sinking ground.
TEST(DropChipTest, EachKindTakesItsTextureAndItsCell) {
    struct Case {
        const char* name;
        u8 kind;
        u8 content;
        u16 itemId;
        u8 image;
        u8 specialTerrain;
        DropChip chip;
    };
    const Case cases[] = {
        {"item icon 9", DropKind::Item, 9, 3, 0, 0, {0, 16, 16, true}},
        {"card type 1", DropKind::Card, 0, 1, 0, 0, {26, 48, 0, true}},
        {"card type 14", DropKind::Card, 0, 14, 0, 0, {26, 0, 32, true}},
        {"closed chest", DropKind::Treasure, 5, 7, 0, 0, {4, 0, 0, false}},
        {"open chest", DropKind::Treasure, 5, 7, 1, 0, {4, 16, 0, false}},
        {"open chest on sinking ground", DropKind::Treasure, 5, 7, 1, 1, {4, 16, 8, false}},
        {"item on sinking ground", DropKind::Item, 2, 3, 0, 1, {0, 32, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DROP_ITEM drop;
        drop.displayKind = c.kind;
        drop.content = c.content;
        drop.itemId = c.itemId;
        drop.display.cell = c.image;
        drop.onSpecialTerrain = c.specialTerrain;
        const DropChip chip = GetDropChip(drop);
        EXPECT_EQ(chip.slot, c.chip.slot);
        EXPECT_EQ(chip.u, c.chip.u);
        EXPECT_EQ(chip.v, c.chip.v);
        EXPECT_EQ(chip.rotated, c.chip.rotated);
    }
}

// The first alpha byte scales the colour's alpha, the second its red, green and blue.
TEST(DropChipTest, TheTwoAlphaBytesScaleAlphaAndColourApart) {
    EXPECT_EQ(ApplyAlphaBytes(0x80FF4020u, 255, 255), 0x80FF4020u);
    EXPECT_EQ(ApplyAlphaBytes(0xFFFF4020u, 0, 255), 0x00FF4020u);
    EXPECT_EQ(ApplyAlphaBytes(0xFFFF4020u, 255, 0), 0xFF000000u);
    EXPECT_EQ(ApplyAlphaBytes(0xFFFF8040u, 51, 127), 0x337F3F1Fu);
}

class NameColourTest : public kivo_test::GameDataTest {};

// The name colour index: the leader, the classes of several ranks by their rating, and every other
// unit by its rating and its two column bits.
TEST_F(NameColourTest, TheIndexFollowsTheLeaderTheClassAndTheRating) {
    kivo::tools::GameDataWriter w;
    w.table(16, 128).setU8(3, 7, 2); // class 3 has several ranks
    LoadGameData(w);
    EXPECT_EQ(GetUnitNameColor(nullptr), 1);
    const struct {
        u16 unitId;
        u8 flags, classId, rating;
        u16 colour;
    } cases[] = {
        {1, 0, 3, 90, 27},   // the leader, whatever its class
        {1, 0x40, 0, 90, 1}, // unit 1 of the second block is not the leader
        {5, 0, 3, 90, 22},     {5, 0, 3, 50, 24},
        {5, 0, 3, 10, 26},     {5, 0, 3, 101, 1}, // a rating past 100
        {5, 0, 0, 90, 1},                         // column bits 0
        {5, 1 << 3, 0, 90, 1}, {5, 2 << 3, 0, 35, 11},
        {5, 3 << 3, 0, 5, 21}, {5, (1 << 3) | 0x40, 0, 61, 2}, // the second-block bit is not a column bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unitId << " flags " << int(c.flags) << " class "
                                        << int(c.classId) << " rating " << int(c.rating));
        UNIT_PARAM u;
        InitUnitParam(u);
        u.unitId = c.unitId;
        u.flags = c.flags;
        u.classId = c.classId;
        u.stat10 = c.rating;
        EXPECT_EQ(GetUnitNameColor(&u), c.colour);
    }
}

struct FakeRows {
    static u16 Effect(u16 item) { return item == 0 ? 0 : item / 10; }
    static void EffectIcon(u16 effect, u8* icon, u8* variant) {
        *icon = static_cast<u8>(effect == 9 ? 30 : effect + 10); // effect 9 shows the same icon as status 5
        *variant = 0;
    }
    static void MovementIcon(u8 m, u8* icon, u8* variant) {
        *icon = static_cast<u8>(100 + m);
        *variant = 1;
    }
    static u8 Movement(const UNIT_PARAM&) { return 2; }
};

class StatusIconStripTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& status = w.table(20, 120);
        status.ensureRows(89);
        const struct {
            u32 s;
            u8 sort, icon, variant;
        } rows[] = {{3, 50, 13, 1}, {5, 10, 30, 1}, {8, 30, 18, 2}, {12, 0, 22, 1}, {40, 5, 44, 1}, {88, 60, 98, 1}};
        for (const auto& r : rows) {
            status.setU8(r.s, 114, r.sort);
            status.setU8(r.s, 115, r.icon);
            status.setU8(r.s, 116, r.variant); // the icon's variant + 1, never a hidden mark
        }
        LoadGameData(w);
        TraitIconRows t;
        t.itemEffect = &FakeRows::Effect;
        t.effectIcon = &FakeRows::EffectIcon;
        t.movementIcon = &FakeRows::MovementIcon;
        t.classMovementType = &FakeRows::Movement;
        SetTraitIconRows(t);
        InitUnitParam(unit);
    }
    void TearDown() override {
        SetTraitIconRows(TraitIconRows{});
        GameDataTest::TearDown();
    }
    UNIT_PARAM unit;
};

TEST_F(StatusIconStripTest, StatusesFollowTheSortByteAndSkipHiddenRowsAndTraitIcons) {
    for (u32 s : {3u, 5u, 8u, 12u, 40u, 88u})
        SetStatus(unit, s);
    unit.equipment.itemIds[0] = 52; // effect 5, icon 15
    unit.equipment.itemIds[1] = 55; // effect 5 again: listed once
    unit.equipment.itemIds[2] = 91; // effect 9, icon 30 as status 5
    unit.equipment.itemIds[3] = 31; // effect 3, icon 13: sorted first by its source
    STATUS_ICON_STRIP strip;
    strip.Build(&unit, 0);
    const std::vector<u8> icons(strip.icons, strip.icons + strip.count);
    // Traits by source (3, 5, 9), the movement icon, then statuses 40, 8, 88 (5 and 3 are
    // already trait icons, 12 has no display priority).
    EXPECT_EQ(icons, (std::vector<u8>{13, 15, 30, 102, 44, 18, 98}));
    strip.Build(&unit, 1);
    EXPECT_EQ(strip.count, 4) << "the sortie team list shows traits only";
}

TEST_F(StatusIconStripTest, TheMovementIconFollowsStatusesAndSkills) {
    struct Case {
        std::vector<u32> statuses;
        u16 skill;
        u8 icon;
        i32 source;
    } cases[] = {
        {{}, 0, 102, 2 * 65536}, {{27}, 0, 109, 9 * 65536}, {{}, 186, 108, 186},
        {{}, 185, 107, 185},     {{28}, 186, 107, 185},     {{27, 29}, 0, 110, 10 * 65536},
    };
    for (const Case& c : cases) {
        InitUnitParam(unit);
        for (u32 s : c.statuses)
            SetStatus(unit, s);
        unit.abilities.slots[1].id = c.skill;
        const TRAIT_ICON_LIST list = BuildTraitIconList(&unit);
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.entries[0].icon, c.icon) << c.skill;
        EXPECT_EQ(list.entries[0].source, c.source) << c.skill;
    }
}

TEST(StatusIconTickerTest, WaitsSixtyFramesScrollsThenFadesOverThirty) {
    STATUS_ICON_STRIP strip;
    strip.state = STATUS_ICON_STRIP::Scrolling;
    strip.scrollLength = 20;
    strip.alpha = 0;
    std::vector<u32> alpha;
    for (int f = 1; f <= 60; ++f) {
        strip.Step();
        EXPECT_EQ(strip.scrolled, 0u) << f;
        alpha.push_back(strip.alpha);
    }
    EXPECT_EQ(alpha[0], 8u);
    EXPECT_EQ(alpha[31], 255u);
    for (int f = 61; f <= 80; ++f)
        strip.Step();
    EXPECT_EQ(strip.scrolled, 20u);
    strip.Step();
    EXPECT_EQ(strip.state, STATUS_ICON_STRIP::FadingOut);
    std::vector<u32> fade;
    for (int f = 0; f < 30; ++f) {
        strip.Step();
        fade.push_back(strip.alpha);
    }
    EXPECT_EQ(fade[0], 247u);  // 255 - 255 / 30
    EXPECT_EQ(fade[14], 128u); // 255 - 15 x 255 / 30
    EXPECT_EQ(fade[28], 9u);
    EXPECT_EQ(fade[29], 0u);
    EXPECT_EQ(strip.state, STATUS_ICON_STRIP::Scrolling);
    EXPECT_EQ(strip.scrolled, 0u);
    // A strip whose icons all fit stays still.
    STATUS_ICON_STRIP still;
    for (int f = 0; f < 200; ++f)
        still.Step();
    EXPECT_EQ(still.state, STATUS_ICON_STRIP::Still);
    EXPECT_EQ(still.alpha, 255u);
}

} // namespace
