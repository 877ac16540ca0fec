// The battle HUD over the sample content's layouts "mn_bt_main" and "mn_status", read through
// the menu resources: a damage number laid into the digit slots of its list (leading zeros
// hidden, only its own look shown, centred on the shown digits, placed at its anchor and
// stacked by the resident step), and the status panel's pane-role table finding each variant's
// panes.
#include <map>
#include <vector>

#include "../menu/SampleLayoutTestSupport.h"
#include "writers/SpriteAnimWriter.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuListDrawObject;
using Kivo::Framework::MenuWindow;

namespace {

constexpr u32 DigitList = 0x86D1B776u;
constexpr u32 DamageDigit = 0x9840FA03u, HealDigit = 0x0149ABB9u;

class Target : public OBJECT {
public:
    Vec4 GetDisplayPosition() const override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

class HudLayoutTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({{"mn_bt_main", "bt_main.txt"}, {"mn_status", "status.txt"}});
        Kivo::Framework::g_currentCamera = nullptr;
    }
    void TearDown() override {
        DestroyUnitNumPopupManager();
        DestroyNumStatusData();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }

    // The pane of item `item`'s child with that hash.
    static ks::lyt::PaneBase* ItemChild(MenuWindow* w, int item, u32 hash) {
        auto* list = dynamic_cast<MenuListDrawObject*>(w->FindDrawObject(DigitList));
        return list != nullptr ? list->FindItemChild(static_cast<u32>(item), hash) : nullptr;
    }
    static bool Hidden(ks::lyt::PaneBase* p) { return p->getParam()->getData().hidden != 0; }

    Target unit;
};

TEST_F(HudLayoutTest, ADamageNumberFillsTheLastSlotsOfItsDigitListInItsOwnLook) {
    ASSERT_NE(CreateNumStatusData(), nullptr);
    ASSERT_NE(CreateUnitNumPopupManager(), nullptr);
    EXPECT_EQ(GetPopupSlotStep(), -48) << "the stacking step pane's Y";

    PostHudPopupMessage(&unit, 1, 128, 1, 0, 0);
    MenuWindow* w = GetLastOpenedUnitNumPopup();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetLayoutInstance(), nullptr) << "variant 1 of mn_bt_main";
    auto* list = dynamic_cast<MenuListDrawObject*>(w->FindDrawObject(DigitList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 5);
    // 128 on five slots: two hidden leading slots, then 1, 2, 8 in the damage look only.
    for (int i = 0; i < 5; ++i) {
        ks::lyt::PaneBase* damage = ItemChild(w, i, DamageDigit);
        ks::lyt::PaneBase* heal = ItemChild(w, i, HealDigit);
        ASSERT_NE(damage, nullptr);
        ASSERT_NE(heal, nullptr);
        EXPECT_EQ(Hidden(damage), i < 2) << "slot " << i;
        EXPECT_TRUE(Hidden(heal)) << "slot " << i;
    }
    EXPECT_TRUE(w->FindDrawObject(DamageDigit)->pane != nullptr);
    EXPECT_FALSE(w->FindDrawObject(DamageDigit)->IsVisible()) << "the template shows only through the items";
    // Centred on the three shown digits (two 40-pixel slots hidden) at anchor 1 (-100, -170).
    EXPECT_FLOAT_EQ(GetPopupWork(w)->centring, -40.0f);
    EXPECT_FLOAT_EQ(list->pane->getParam()->getData().position[0], -140.0f);
    EXPECT_FLOAT_EQ(list->pane->getParam()->getData().position[1], -170.0f);

    // A second number on the same unit stacks one step up; a heal shows its own look.
    PostHudPopupMessage(&unit, 2, 5, 1, 0, 0);
    MenuWindow* heal = GetLastOpenedUnitNumPopup();
    ASSERT_NE(heal, w);
    EXPECT_EQ(GetPopupWork(heal)->slot, 1);
    EXPECT_EQ(GetPopupWork(heal)->yOffset, -48);
    EXPECT_FALSE(Hidden(ItemChild(heal, 4, HealDigit)));
    EXPECT_TRUE(Hidden(ItemChild(heal, 4, DamageDigit)));
    EXPECT_TRUE(Hidden(ItemChild(heal, 3, HealDigit)));
}

TEST_F(HudLayoutTest, ANumberHoldsItsSlotUntilItsListAnimationEndsThenItIsHidden) {
    // The digit list's own "UnitNumPopup" runs 60 frames; the looks hidden in every slot carry the
    // same animation but never advance it, so they must not keep the number open.
    ASSERT_NE(CreateNumStatusData(), nullptr);
    ASSERT_NE(CreateUnitNumPopupManager(), nullptr);
    PostHudPopupMessage(&unit, 1, 128, 1, 0, 0);
    MenuWindow* w = GetLastOpenedUnitNumPopup();
    ASSERT_NE(w, nullptr);
    ks::lyt::Instance* instance = w->GetLayoutInstance();
    ASSERT_NE(instance, nullptr);
    int hiddenAt = -1;
    for (int frame = 1; frame <= 90 && hiddenAt < 0; ++frame) {
        instance->update(1.0f);
        w->Send(Kivo::Framework::WindowMsgId::Update);
        w->Send(Kivo::Framework::WindowMsgId::DrawPass);
        if (frame < 60) {
            EXPECT_EQ(GetPopupWork(w)->free, 0) << "frame " << frame;
            EXPECT_EQ(GetPopupWork(w)->frame, 0) << "frame " << frame;
        }
        if (GetPopupWork(w)->free != 0) hiddenAt = frame;
    }
    EXPECT_GE(hiddenAt, 60);
    EXPECT_LE(hiddenAt, 61);
    // Placing it moved the layout's root to the unit's place on screen (the HUD centre times 4
    // through the default camera) and kept the root's own size.
    const ks::lyt::PaneParamData& root = instance->getRootPane()->getParam()->getData();
    EXPECT_FLOAT_EQ(w->x, 960.0f);
    EXPECT_FLOAT_EQ(root.position[0], w->x);
    EXPECT_FLOAT_EQ(root.position[1], w->y);
    EXPECT_FLOAT_EQ(root.size[0], 1920.0f);
    EXPECT_FLOAT_EQ(root.size[1], 1080.0f);
    // Its stacking slot is free again for the next number on the unit.
    PostHudPopupMessage(&unit, 1, 7, 1, 0, 0);
    EXPECT_EQ(GetPopupWork(GetLastOpenedUnitNumPopup())->slot, 0);
}

TEST_F(HudLayoutTest, TheStatusPanelFindsEachVariantsPanesThroughItsRoleTable) {
    struct Case {
        u8 panel;
        int role;
        bool found;
    } cases[] = {
        {0, 0, true},   {1, 0, true},  {0, 2, true},   {0, 26, true},  {0, 17, true},
        {1, 17, false}, {0, 74, true}, {1, 79, false}, {0, 61, false}, {1, 61, true},
    };
    for (u8 panel : {0, 1}) {
        MenuSStatus* p = MenuSStatus::Open(panel, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetLayoutInstance(), nullptr) << "variant " << int(panel) << " of mn_status";
        for (const Case& c : cases) {
            if (c.panel != panel) continue;
            EXPECT_EQ(p->Role(c.role)->pane != nullptr, c.found) << "panel " << int(panel) << " role " << c.role;
        }
        // Every page group the variant has is bound.
        EXPECT_NE(p->groups[0], nullptr) << "role 18";
        EXPECT_EQ(p->groups[5] != nullptr, panel == 0) << "role 17";
        EXPECT_NE(dynamic_cast<Kivo::Framework::MenuTextDrawObject*>(p->Role(0)), nullptr) << "HP text";
        MenuWindow::Delete(p);
    }
}

// The unit page over the sample panel: status entries take the icon slots in order (a removed
// status also shows its mark) while the kinds the page does not list show nothing, and the
// element icon shows only for elements 1-8. The object page swaps the unit's groups for its own.
TEST_F(HudLayoutTest, TheUnitPageFillsItsIconSlotsAndElementAndTheObjectPageItsGroups) {
    MenuSStatus* p = MenuSStatus::Open(0, 0);
    ASSERT_NE(p, nullptr);
    auto shown = [p](int role) {
        const MenuDrawObject* o = p->Role(role);
        return o->pane != nullptr && !Hidden(o->pane);
    };
    UNIT_PARAM unit;
    InitUnitParam(unit);
    unit.level = 2;
    unit.pool0 = unit.derived[0] = 10;
    struct Case {
        u32 kinds[3];
        u8 element;
        bool icons[3];
        bool removed[3];
        bool number;
        bool elementIcon;
    } cases[] = {
        {{18, 18, 18}, 4, {true, true, true}, {false, false, false}, false, true},
        {{3, 6, 19}, 0, {true, false, false}, {true, false, false}, false, false},
        {{1, 18, 0}, 9, {true, false, false}, {false, false, false}, true, false},
        {{3, 6, 0}, 8, {false, false, false}, {false, false, false}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kinds[0] << " " << c.kinds[1] << " " << c.kinds[2] << " element "
                                        << int(c.element));
        unit.movementKind = c.element;
        MenuSStatusOpenParam r;
        r.unitParam = &unit;
        r.displayMode = MenuSStatus::WithForecast;
        for (int i = 0; i < 3; ++i)
            r.forecast[i] = {c.kinds[i], 40};
        p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(shown(41 + s), c.icons[s]) << "icon slot " << s;
            EXPECT_EQ(shown(52 + s), c.icons[s]) << "icon frame " << s;
            EXPECT_EQ(shown(49 + s), c.removed[s]) << "removed mark " << s;
        }
        EXPECT_EQ(shown(20), c.number) << "forecast number";
        EXPECT_EQ(shown(12), c.elementIcon) << "element icon";
        EXPECT_TRUE(shown(18));
        EXPECT_FALSE(shown(33));
    }
    // The left battle panel marks the indicator in its kind's variant.
    const struct {
        i8 kind;
        bool variants[3];
    } marks[] = {{2, {false, true, false}}, {1, {true, true, false}}, {0, {false, true, true}}};
    for (const auto& m : marks) {
        MenuSStatusOpenParam r;
        r.unitParam = &unit;
        r.indicator = m.kind;
        p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
        EXPECT_TRUE(shown(8)) << "indicator " << int(m.kind);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(shown(9 + v), m.variants[v]) << "indicator " << int(m.kind) << " variant role " << 9 + v;
    }
    // The object's sprite: its animation in its own set and facing, from the start.
    kivo::tools::SpriteAnimWriter anim;
    anim.addCell({0, {{-8, -8, 16, 16, 0, 0}}});
    for (u32 set = 0; set < 3; ++set)
        for (u32 motion = 0; motion < 4; ++motion) {
            kivo::tools::SpriteAnimMotion m;
            m.length = 12;
            m.commands = {kivo::tools::spriteCommand(0, 0, 0)};
            anim.setMotion(set, motion, m);
        }
    const std::vector<u8> animation = anim.build();
    Target object;
    object.display.SetData(animation.data(), animation.size());
    object.display.SetMotion(2, 0, true);
    for (int i = 0; i < 5; ++i)
        object.display.Step(1);
    object.facing = 1;
    MenuSStatusOpenParam r;
    r.mapObject = &object;
    p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
    for (int role : {18, 19, 25, 32, 24, 17, 56, 44})
        EXPECT_FALSE(shown(role)) << "role " << role;
    for (int role : {33, 34, 35, 40, 72})
        EXPECT_TRUE(shown(role)) << "role " << role;
    EXPECT_EQ(p->objectSprite.data, animation.data());
    EXPECT_EQ(p->objectSprite.set, 2);
    EXPECT_EQ(p->objectSprite.motion, 1) << "the object's facing";
    const u16 tick = p->objectSprite.tick;
    EXPECT_LT(tick, object.display.tick) << "restarted, not the map's tick";
    p->Refresh();
    EXPECT_EQ(p->objectSprite.tick, tick + 1) << "stepped every frame";
    MenuWindow::Delete(p);
}

} // namespace

namespace {

TEST_F(HudLayoutTest, TheSaveLoadErrorNoticeHidesEveryOpenPopup) {
    ASSERT_NE(CreateNumStatusData(), nullptr);
    ASSERT_NE(CreateUnitNumPopupManager(), nullptr);
    PostHudPopupMessage(&unit, 1, 128, 1, 0, 0);
    MenuWindow* first = GetLastOpenedUnitNumPopup();
    PostHudPopupMessage(&unit, 1, 7, 1, 0, 0);
    MenuWindow* second = GetLastOpenedUnitNumPopup();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    for (MenuWindow* w : {first, second})
        ASSERT_NE(w->flags & Kivo::Framework::MenuWindowFlags::Enabled, 0u);
    MenuSaveLoadErrorManager manager;
    manager.pending = 1;
    MenuSaveLoadErrorWindow::Run(&manager);
    EXPECT_EQ(MenuSaveLoadErrorWindow::phase, MenuSaveLoadErrorWindow::NoticeShown);
    for (MenuWindow* w : {first, second})
        EXPECT_EQ(w->flags & Kivo::Framework::MenuWindowFlags::Enabled, 0u) << "the notice hides the pop-ups";
    MenuSaveLoadErrorWindow::phase = MenuSaveLoadErrorWindow::Idle;
    MenuSaveLoadErrorWindow::closed = true;
}

} // namespace

namespace {

using HudLevelSyncTest = HudLayoutTest;

// The sortie list's panel marks what a level sync changes: a level below the level its growth
// reached, equipment held to the chapter's sync value (own or guest units only) and a linked
// slot in use, in that order; the battle panels show no marks.
TEST_F(HudLevelSyncTest, TheSortiePanelListsItsMarksInOrderAndTheBattlePanelsNone) {
    struct Case {
        u8 level, growth, side, flags;
        u16 item, linked;
        u8 linkFlag, chapter;
        std::vector<u8> marks;
    } cases[] = {
        {5, 5, 1, 0, 0, 0, 0, 0, {}},  {3, 5, 1, 0, 0, 0, 0, 0, {0}},        {5, 5, 1, 0, 7, 0, 0, 20, {1}},
        {5, 5, 2, 0, 7, 0, 0, 20, {}}, {5, 5, 2, 0x40, 7, 0, 0, 20, {1}},    {5, 5, 1, 0, 7, 0, 0, 0, {}},
        {5, 5, 1, 0, 0, 9, 0, 0, {}},  {3, 5, 1, 0, 7, 9, 1, 20, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        UNIT_PARAM unit;
        InitUnitParam(unit);
        unit.level = c.level;
        unit.growthLevel = c.growth;
        unit.side = c.side;
        unit.flags = c.flags;
        unit.equipment.itemIds[2] = c.item;
        unit.linkedIds[1] = c.linked;
        unit.linkedIdFlags[1] = c.linkFlag;
        u8 marks[3] = {9, 9, 9};
        const int n = CollectLevelSyncMarks(unit, c.chapter, marks);
        EXPECT_EQ(std::vector<u8>(marks, marks + n), c.marks)
            << "level " << int(c.level) << "/" << int(c.growth) << " side " << int(c.side) << " chapter "
            << int(c.chapter);
    }

    UNIT_PARAM unit;
    InitUnitParam(unit);
    unit.level = 2;
    unit.growthLevel = 4;
    unit.linkedIds[0] = 3;
    unit.linkedIdFlags[0] = 1;
    unit.pool0 = unit.derived[0] = 10;
    MenuSStatusOpenParam r;
    r.unitParam = &unit;
    for (u8 host : {1, 0}) {
        MenuSStatus* p = MenuSStatus::Open(0, host);
        ASSERT_NE(p, nullptr);
        p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
        const MenuDrawObject* list = p->Role(73);
        ASSERT_NE(list->pane, nullptr);
        EXPECT_EQ(!Hidden(list->pane), host == 1) << "host mode " << int(host);
        if (host == 1) {
            ASSERT_EQ(p->levelSyncMarkCount, 2);
            EXPECT_EQ(p->levelSyncMarks[0], 0);
            EXPECT_EQ(p->levelSyncMarks[1], 2);
            const auto* items = dynamic_cast<const MenuListDrawObject*>(list);
            ASSERT_NE(items, nullptr);
            ASSERT_NE(items->table, nullptr);
            EXPECT_EQ(items->table->itemCount, 2);
            // The level comes back to the one its growth reached: its mark goes on the next refresh.
            unit.level = 4;
            p->Refresh();
            EXPECT_EQ(p->levelSyncMarkCount, 1);
            EXPECT_EQ(items->table->itemCount, 1);
            unit.level = 2;
        } else {
            EXPECT_EQ(p->levelSyncMarkCount, 0);
        }
        MenuWindow::Delete(p);
    }
}

} // namespace

namespace {

using HudClassPageTest = HudLayoutTest;

// The class list's panel (host mode 3) shows a class entry on the class group alone; without an
// entry it shows no page at all.
TEST_F(HudClassPageTest, TheClassListPanelShowsTheClassGroupAlone) {
    MenuSStatus* p = MenuSStatus::Open(0, 3);
    ASSERT_NE(p, nullptr);
    auto shown = [p](int role) {
        const MenuDrawObject* o = p->Role(role);
        return o->pane != nullptr && !Hidden(o->pane);
    };
    ClassListEntry entry{};
    entry.classId = 1;
    MenuSStatusOpenParam r;
    r.classRecord = &entry;
    p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
    EXPECT_TRUE(shown(17));
    for (int role : {18, 19, 24, 25, 32, 33, 34, 35, 44, 56, 73})
        EXPECT_FALSE(shown(role)) << "role " << role;
    r.classRecord = nullptr;
    p->Send(Kivo::Framework::WindowMsgId::OpenStarted, reinterpret_cast<u64>(&r));
    for (int role : {24, 33, 34, 35, 44, 56, 19})
        EXPECT_FALSE(shown(role)) << "role " << role;
    MenuWindow::Delete(p);
}

} // namespace
