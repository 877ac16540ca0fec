// The status shown over a unit and its motion: the fixed motions of statuses 4, 5, 10 and 15
// whatever their rows say, the icon motion of a row with byte 14; the top status by display
// priority (the lower id on a tie, none without a motion or a priority); and the statuses that
// end with the battle.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../data/GameDataFixture.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/hud/StatusMotion.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/framework/MenuResourceManager.h"
#include "writers/BtxWriter.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "ov/graphics/CommandContext.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;

namespace {

void Set(UNIT_STATUS_RECORD& s, int status) {
    s.bytes[status >> 3] = static_cast<u8>(s.bytes[status >> 3] | (1u << (status & 7)));
}
bool IsSet(const UNIT_STATUS_RECORD& s, int status) {
    return ((s.bytes[status >> 3] >> (status & 7)) & 1) != 0;
}

// Rows: 20 and 30 show the icon motion at priority 5; 12 has priority 3 but no motion; 40 has
// the motion but no priority; 4 has priority 9 and byte 14 clear. 20 and 4 end with the battle.
// 30's icon is number 7; 2 keeps its turns in byte counter 0.
class StatusMotionTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& status = w.table(20, 120);
        status.ensureRows(89);
        const struct {
            u32 s;
            u8 priority, motion, endsWithBattle;
        } rows[] = {{20, 5, 1, 1}, {30, 5, 1, 0}, {12, 3, 0, 0}, {40, 0, 1, 0}, {4, 9, 0, 1}};
        for (const auto& r : rows) {
            status.setU8(r.s, 114, r.priority);
            status.setU8(r.s, 14, r.motion);
            status.setU8(r.s, 9, r.endsWithBattle);
        }
        status.setU8(30, 115, 7);
        status.setU8(2, 0, 1);
        status.setU8(2, 1, 0);
        LoadGameData(w);
    }
};

// A status sprite whose sets 4 and 11 each show cell 0, then cell 1 from tick 20.
struct StatusSprite {
    std::vector<u8> bytes;
    ObjectDisplay sprite;
    StatusSprite() {
        kivo::tools::SpriteAnimWriter w;
        w.addCell(kivo::tools::SpriteAnimCell{0, {{-8, -16, 16, 16, 0, 0}}});
        w.addCell(kivo::tools::SpriteAnimCell{0, {{-8, -17, 16, 16, 0, 0}}});
        kivo::tools::SpriteAnimMotion m;
        m.length = 40;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        m.commands.push_back(kivo::tools::spriteCommand(20, 0, 1));
        w.setMotion(4, 0, m);
        w.setMotion(11, 0, m);
        bytes = w.build();
        sprite.SetData(bytes.data(), bytes.size());
    }
};

TEST_F(StatusMotionTest, FixedMotionsComeBeforeTheRowsIconMotion) {
    const struct {
        i32 status, motion;
    } cases[] = {{4, 11}, {5, 1}, {10, 12}, {15, 8}, {20, 4}, {12, -1}, {-1, -1}, {89, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetStatusMotion(c.status), c.motion) << "status " << c.status;
}

TEST_F(StatusMotionTest, TheTopStatusHasTheSmallestPriorityAndTheLowerIdOnATie) {
    const struct {
        std::vector<int> set;
        i32 top;
    } cases[] = {
        {{30, 20}, 20}, // equal priorities: the lower id
        {{30, 12}, 30}, // 12 has no motion
        {{40}, -1},     // no priority
        {{4, 30}, 30},  // 4 moves with its own motion but shows after priority 5
        {{}, -1},
    };
    for (const auto& c : cases) {
        UNIT_STATUS_RECORD s{};
        for (int id : c.set)
            Set(s, id);
        EXPECT_EQ(GetTopStatus(s), c.top) << "first " << (c.set.empty() ? -1 : c.set[0]);
    }
}

TEST_F(StatusMotionTest, OnlyTheStatusesMarkedForItEndWithTheBattle) {
    UNIT_STATUS_RECORD s{};
    for (int id : {4, 20, 30})
        Set(s, id);
    EXPECT_EQ(ClearEndOfBattleStatuses(s, nullptr), 2);
    EXPECT_FALSE(IsSet(s, 4));
    EXPECT_FALSE(IsSet(s, 20));
    EXPECT_TRUE(IsSet(s, 30));
    EXPECT_EQ(ClearEndOfBattleStatuses(s, nullptr), 0);
}

TEST_F(StatusMotionTest, TheStatusSpritePlaysTheTopStatussMotionUntilItChanges) {
    StatusSprite f;
    UNIT_STATUS_RECORD s{};
    Set(s, 30);
    u8 top = 0;
    for (int frame = 0; frame < 25; ++frame)
        top = ApplyStatusMotion(s, f.sprite);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(f.sprite.set, 4);
    EXPECT_NE(f.sprite.bits & StatusSpriteShown, 0);
    EXPECT_EQ(f.sprite.cell, 1) << "the motion runs on, not restarted every frame";

    // Status 4 alone: its own motion (set 11), from its start.
    UNIT_STATUS_RECORD sleeping{};
    Set(sleeping, 4);
    EXPECT_EQ(ApplyStatusMotion(sleeping, f.sprite), 4);
    EXPECT_EQ(f.sprite.set, 11);
    EXPECT_EQ(f.sprite.cell, 0);

    // Nothing to show: 255, and the sprite no longer shows a status.
    UNIT_STATUS_RECORD none{};
    Set(none, 12);
    EXPECT_EQ(ApplyStatusMotion(none, f.sprite), NoShownStatus);
    EXPECT_EQ(f.sprite.bits & StatusSpriteShown, 0);
    Ov::Graphics::CommandContext context;
    UNIT unit;
    EXPECT_EQ(DrawStatusIcon3D(unit, context, f.sprite, NoShownStatus, Vec4{}), 0u);
    EXPECT_EQ(DrawStatusIcon3D(unit, context, f.sprite, 12, Vec4{}), 0u);
    EXPECT_EQ(DrawStatusIcon3D(unit, context, f.sprite, 30, Vec4{}), 0u) << "the sprite shows no status";
    EXPECT_EQ(context.CountCommands(), 0u);
}

// The menus' form draws the same frame on screen from the shared overlay sheet (texture-pack
// slot 5), raised by the status's pixels; nothing without a shown status or the sheet.
TEST_F(StatusMotionTest, InMenusTheStatusFrameIsARaisedScreenSprite) {
    kivo::test::DeviceScope scope;
    auto menu = std::make_unique<Kivo::Framework::MenuResourceManager>();
    Kivo::Framework::g_menuResourceManager = menu.get();
    StatusSprite f;
    UNIT_STATUS_RECORD sleeping{};
    Set(sleeping, 4);
    ASSERT_EQ(ApplyStatusMotion(sleeping, f.sprite), 4);
    UNIT unit;
    {
        kivo::test::RecordedList none;
        EXPECT_EQ(DrawStatusIcon(unit, none.list, f.sprite, 4, 50, 100), 0u) << "no overlay sheet";
        EXPECT_EQ(none.list.CountCommands(), 0u);
    }
    const kivo::tools::Bytes sheet =
        kivo::tools::btxFromRgba("bt_sprite_overlay", 32, 32, kivo::tools::Bytes(32 * 32 * 4, 90));
    ASSERT_TRUE(LoadTexturePack(menu->SlotAt(OverlaySpriteTexture), sheet.data(), sheet.size(), nullptr, -1));
    const struct {
        i32 status;
        u32 parts;
    } cases[] = {{NoShownStatus, 0}, {12, 0}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        kivo::test::RecordedList d;
        EXPECT_EQ(DrawStatusIcon(unit, d.list, f.sprite, c.status, 50, 100), c.parts);
        if (c.parts == 0) {
            EXPECT_EQ(d.list.CountCommands(), 0u);
            continue;
        }
        const void* bound = nullptr;
        const f32* corners = nullptr;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x08 && r.I32(0) == 0) bound = reinterpret_cast<const void*>(r.U64(4));
            if (r.opcode == 0x09) corners = reinterpret_cast<const f32*>(r.U64(0));
        }
        EXPECT_EQ(bound, GetDynamicTexture(OverlaySpriteTexture)->texture.get());
        ASSERT_NE(corners, nullptr);
        // Corner one {u, v, x, y, z}: the part (-8, -16) at (50, 100) raised 20 for a sleeper; the
        // margin reaches no further up or left than the sheet's first texel.
        EXPECT_FLOAT_EQ(corners[1], 50 - 8);
        EXPECT_FLOAT_EQ(corners[2], 100 - 20 - 16);
    }
    // A sprite that shows no status draws nothing.
    f.sprite.bits = 0;
    kivo::test::RecordedList hidden;
    EXPECT_EQ(DrawStatusIcon(unit, hidden.list, f.sprite, 4, 50, 100), 0u);
    Kivo::Framework::g_menuResourceManager = nullptr;
}

TEST_F(StatusMotionTest, TheIconIsTheRowsNumberOrTheTurnsACountdownHasLeft) {
    const struct {
        i32 status;
        u8 turns;
        bool shown;
        u32 icon;
        i32 raise;
    } cases[] = {
        {30, 0, true, 7, 30},                      // the row's icon byte
        {2, 1, true, 2, 20},                       // three minus the turns left
        {2, 3, true, 0, 20},  {2, 5, true, 0, 20}, // four or more: icon 0
        {2, 0, false, 0, 0},                       // no turns left: no icon
        {-1, 0, false, 0, 0}, {89, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        UNIT unit;
        unit.param.status.bytes[12] = c.turns;
        u32 icon = 99;
        i32 raise = 0;
        ASSERT_EQ(GetStatusIconOf(unit, c.status, &icon, &raise), c.shown) << c.status << " " << int(c.turns);
        if (c.shown) {
            EXPECT_EQ(icon, c.icon) << c.status << " " << int(c.turns);
            EXPECT_EQ(raise, c.raise) << c.status;
        }
    }
}

} // namespace
