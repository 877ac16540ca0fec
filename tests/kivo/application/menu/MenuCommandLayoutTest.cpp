// Command menus over a layout of the test's own (the panes of "mn_command" by their name
// hashes: the templates, a list of four rows with a button, a cursor group, an icon, a name and
// a second text, and the title box's panes with their slide animations): row animations by
// row, the title slide written into the animations, row looks, sounds, the metadata hide.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/util/LittleEndian.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

std::vector<int> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

constexpr u32 TitleRoot = 0xD137D16Eu, TitlePlate = 0x2B3F81C9u, TitleName = 0x5C38B15Fu, TitleIcon = 0x483E80D4u;
constexpr i32 OpenKey = 1, CloseKey = 2, TitleOpenKey = 3, TitleCloseKey = 4;
constexpr f32 RowH = 20, NameX = 30;

class Owner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == CommandEventMsg) codes.push_back(static_cast<u32>(msg.param1));
        return 0;
    }
    std::vector<u32> codes;
};

class CommandLayoutTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        MenuHelp::CreateAll();
        g_menuInputState = MenuInputState{};
        g_sounds.clear();
        g_menuSePlayer = RecordSound;
        owner.Open(0, nullptr);
        for (ContextMenuInfo& r : rows) {
            r.enabled = 1;
            r.label = "Row";
        }
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        g_menuInputState = MenuInputState{};
        g_menuCommandTable = {};
        g_menuIconTable = {};
        UseMenuTextFile(nullptr, 0);
        MenuHelp::DestroyAll();
        ShutdownMenuSystem();
        for (Layout& l : layouts) {
            l.tree->finalize();
            ks::lyt::RootPane::destroy(l.tree);
            ks::lyt::RootParam::destroy(l.root);
        }
        TaggedTextTest::TearDown();
    }

    struct Layout {
        ks::lyt::RootParam* root;
        ks::lyt::RootPane* tree;
    };
    static ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w, f32 h,
                                       f32 x = 0) {
        return menutest::AddHashedPane(parent, type, hash, w, h, x);
    }
    static void AddAnim(ks::lyt::PaneParamBase* b, const char* name, i32 key, f32 length, u32 keys = 0) {
        ks::lyt::PaneAnimation* a = b->addAnimation(name, key, length, 0);
        ASSERT_NE(a, nullptr);
        if (keys != 0) {
            ASSERT_NE(b->findOrCreateTrack(*a, MenuMainCommandItem::SlideTrack, 0, keys), nullptr);
        }
    }
    ks::lyt::RootPane* Build(ks::lyt::RootParam* root) {
        ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        layouts.push_back({root, tree});
        return tree;
    }
    static void UseFont(MenuWindowWrap* w) {
        for (u32 i = 0; w->drawObjects != nullptr && i < w->drawObjects->count; ++i)
            if (auto* t = dynamic_cast<MenuTextDrawObject*>(w->drawObjects->objects[i])) t->fontIndex = 1;
    }

    // A menu of `count` rows over the four-row layout.
    MenuCommand* Make(u16 count = 4, MenuCommand* parent = nullptr, u32 style = 0) {
        MenuCommandOpenInfo info;
        info.styleFlags = style;
        info.owner = &owner;
        info.rows = rows;
        info.rowCount = count;
        MenuCommand* m = CreateMenuCommand(&info);
        EXPECT_NE(m, nullptr);
        using T = ks::lyt::PaneType;
        ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
        Add(root, T::Image, MenuCommand::IconTemplateHash, 24, 24);
        Add(root, T::Text, MenuCommand::NameTemplateHash, 100, RowH, NameX);
        Add(root, T::Text, MenuCommand::SecondTemplateHash, 60, RowH);
        ks::lyt::PaneParamBase* list = Add(root, T::List, MenuCommand::ListHash, 200, 4 * RowH);
        menutest::SetListGrid(list, 4, 1, 200, RowH);
        {
            ks::lyt::PaneParamBase* item = Add(list, T::Group, 0x1000u, 200, RowH);
            ks::lyt::PaneParamBase* button = Add(item, T::Button, MenuCommand::RowButtonHash, 200, RowH);
            AddAnim(button, "CommandOpen", OpenKey, 10);
            AddAnim(button, "CommandClose", CloseKey, 6);
            Add(item, T::Group, MenuCommand::RowCursorHash, 200, RowH);
            Add(item, T::Image, MenuCommand::IconTemplateHash, 24, 24);
            Add(item, T::Text, MenuCommand::NameTemplateHash, 100, RowH, NameX);
            Add(item, T::Text, MenuCommand::SecondTemplateHash, 60, RowH);
        }
        EXPECT_TRUE(BuildDrawObjectsFromPanes(m, Build(root)));
        UseFont(m);
        m->parentMenu = parent;
        m->BindLayout();
        m->RebuildList();

        ks::lyt::RootParam* titleRoot = ks::lyt::RootParam::create(pool.get());
        ks::lyt::PaneParamBase* group = Add(titleRoot, T::Group, TitleRoot, 200, RowH);
        AddAnim(group, "TitleOpen", TitleOpenKey, 8, 2);
        AddAnim(group, "TitleClose", TitleCloseKey, 5, 4);
        Add(group, T::Group, TitlePlate, 100, RowH);
        Add(group, T::Text, TitleName, 100, RowH, NameX);
        Add(group, T::Image, TitleIcon, 24, 24);
        EXPECT_NE(m->title, nullptr);
        EXPECT_TRUE(BuildDrawObjectsFromPanes(m->title, Build(titleRoot)));
        UseFont(m->title);
        m->title->Procedure(WindowMsg{Id::Create, 0, 0, 0});
        return m;
    }
    static void Frame() { UpdateMenuLayer(0, true, false); }
    static f32 AnimStart(ks::lyt::PaneBase* pane, i32 key) {
        const ks::lyt::PaneAnimEntry* e = pane != nullptr ? pane->animState.findByKey(key) : nullptr;
        return e != nullptr ? e->elapsed : 1e9f;
    }
    // The slide values of the title box's animation.
    static std::vector<f32> SlideKeys(MenuMainCommandItem* title, const char* name) {
        std::vector<f32> out;
        for (const ks::lyt::PaneAnimation* a = title->root->pane->getParam()->getFirstAnimation(); a != nullptr;
             a = a->next) {
            if (std::strcmp(a->getName(), name) != 0) continue;
            for (const ks::lyt::AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next)
                for (u32 k = 0; k < t->keyCount; ++k)
                    out.push_back(ks::util::loadLEF32(t->keys + 16 * k + 8));
        }
        return out;
    }

    Owner owner;
    ContextMenuInfo rows[4];
    std::vector<Layout> layouts;
};

TEST_F(CommandLayoutTest, RowsOpenAndCloseOneAfterAnother) {
    MenuCommand* parent = Make();
    MenuCommand* child = Make(4, parent);
    EXPECT_EQ(child->openFrames, 10);
    EXPECT_EQ(child->closeFrames, 6);
    EXPECT_FLOAT_EQ(child->rowHeight, RowH);
    child->Open(false, false);
    // A sub-menu's rows start one step later: the title row sits above them.
    for (int r = 0; r < 4; ++r)
        EXPECT_FLOAT_EQ(AnimStart(child->RowPane(r, MenuCommand::RowButtonHash), OpenKey), -8.0f * (r + 1)) << r;
    EXPECT_FLOAT_EQ(AnimStart(child->RowPane(3, MenuCommand::RowButtonHash), OpenKey), -32.0f);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(child->list->pane->animState, "CommandOpen"));
    child->CloseCommand(0, true, false);
    for (int r = 0; r < 4; ++r)
        EXPECT_FLOAT_EQ(AnimStart(child->RowPane(r, MenuCommand::RowButtonHash), CloseKey), -4.0f * r) << r;
    parent->Open(false, false);
    EXPECT_FLOAT_EQ(AnimStart(parent->RowPane(3, MenuCommand::RowButtonHash), OpenKey), -24.0f);

    // Without staggering every row starts with the list.
    MenuCommand* flat = Make();
    flat->info.staggeredAnims = 0;
    flat->Open(false, false);
    EXPECT_FLOAT_EQ(AnimStart(flat->RowPane(3, MenuCommand::RowButtonHash), OpenKey), 0.0f);
}

TEST_F(CommandLayoutTest, TheTitleSlideIsWrittenAndTheBoxHidesAfterItsClose) {
    MenuCommand* parent = Make();
    MenuCommand* child = Make(3, parent);
    child->cursorRow = 2;
    child->UpdateTitle(true);
    // (row 2 + 1) x row height into keys 0 and 1 of the open, key 2 and the last of the close.
    EXPECT_EQ(SlideKeys(child->title, "TitleOpen"), (std::vector<f32>{60, 60}));
    EXPECT_EQ(SlideKeys(child->title, "TitleClose"), (std::vector<f32>{0, 0, 60, 60}));
    EXPECT_EQ(child->title->active, 1);
    EXPECT_EQ(child->subMenu, 1);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(child->title->root->pane->animState, "TitleOpen"));

    child->Open(false, false);
    EXPECT_EQ(child->titleClosePending, 1);
    Frame();
    EXPECT_EQ(child->title->shown, 1) << "hidden before its close ended";
    ks::lyt::updatePaneAnimState(child->title->root->pane->animState, 10.0f, 0.0f);
    Frame();
    EXPECT_EQ(child->titleClosePending, 0);
    EXPECT_EQ(child->title->shown, 0);
    EXPECT_EQ(child->title->active, 0);
}

TEST_F(CommandLayoutTest, RowsTakeTheirIconsNamesAndSecondTexts) {
    kivo::tools::MenuDataWriter w;
    auto& texts = w.table(MenuTextFirstWord + 8, 16);
    texts.ensureRows(10);
    texts.setLabel(1, 0, "Attack");
    texts.setLabel(6, 0, "x2");
    w.setCommandTable({{8001, 1, 0, 0}, {8001, 1, 8006, 0}});
    w.setIconTable({{3, false}, {5, true}});
    std::vector<u8> file = w.build();
    file.push_back(0);
    UseMenuTextFile(file.data(), file.size() - 1);
    UseMenuCommandData(file.data(), file.size() - 1);
    rows[0].kind = rows[1].kind = ContextMenuInfo::KindCommand;
    rows[0].textId = 0;
    rows[1].textId = 1;
    rows[1].enabled = 0; // greyed
    MenuCommand* m = Make(3);
    m->SetItemFromMenuData(0, 0);
    m->SetItemFromMenuData(1, 1);
    m->SetItemFromMenuData(2, 7); // no such command row: the row's group takes no input
    m->RebuildList();
    EXPECT_EQ(m->RowObject(0, MenuCommand::IconTemplateHash)->alpha, 255);
    EXPECT_EQ(m->RowObject(1, MenuCommand::IconTemplateHash)->alpha, 160);
    EXPECT_FALSE(m->RowObject(0, MenuCommand::SecondTemplateHash)->IsVisible());
    EXPECT_TRUE(m->RowObject(1, MenuCommand::SecondTemplateHash)->IsVisible());
    // "com_icon_0005_00_sqr" is not among the loaded textures: the empty chip.
    auto* icon = dynamic_cast<MenuImageDrawObject*>(m->RowObject(1, MenuCommand::IconTemplateHash));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->textureId, -1);
    const f32 nameWidth = GetDrawObjectTextWidth(m->RowObject(0, MenuCommand::NameTemplateHash));
    EXPECT_GT(nameWidth, 0.0f);
    EXPECT_FLOAT_EQ(m->RowObject(0, MenuCommand::RowCursorHash)->w, 2 * nameWidth + NameX);
    EXPECT_EQ(m->RowPane(2, MenuCommand::RowCursorHash)->getFlags() & ks::lyt::PaneBase::FlagResponses, 0u);
    // The title box shows the command under the cursor.
    m->cursorRow = 1;
    m->UpdateTitle(true);
    EXPECT_FLOAT_EQ(GetDrawObjectTextWidth(m->title->name), nameWidth);
}

TEST_F(CommandLayoutTest, RowsPastTheCountAreHiddenAndCallbacksDecide) {
    MenuCommand* m = Make(2);
    ASSERT_NE(m->table, nullptr);
    EXPECT_EQ(m->table->itemCount, 2);
    EXPECT_FLOAT_EQ(m->list->h, 2 * RowH);
    for (int r = 0; r < 4; ++r) {
        ks::lyt::PaneBase* item = dynamic_cast<ks::lyt::ListPane*>(m->list->pane)->getItem(static_cast<u32>(r));
        EXPECT_EQ((item->getFlags() & ks::lyt::PaneBase::FlagVisible) != 0, r < 2) << r;
    }
    m->Open(false, false);
    owner.codes.clear();
    // A pointer on row 1, then its decide.
    g_menuInputState.source = InputSourcePointer;
    m->RowPane(1, MenuCommand::RowButtonHash)->onSelectCallback();
    m->RowPane(1, MenuCommand::RowButtonHash)->onDecideCallback();
    EXPECT_EQ(owner.codes, (std::vector<u32>{1, 15, 2}));
    EXPECT_EQ(m->cursorRow, 1);
    EXPECT_EQ(m->live, 0);
    EXPECT_EQ(g_sounds, (std::vector<int>{101, 2}));
}

// The rows are items of the list's grid; the grid shrinks to the rows, and the items it keeps
// past them are never updated. The open animation starts on all of them, yet ends with the rows
// shown, and the pad decides the row under the cursor from then on.
TEST_F(CommandLayoutTest, GridRowsTakeThePadOnceTheirOpenEnds) {
    for (const u16 count : {u16(4), u16(2), u16(1)}) {
        SCOPED_TRACE(count);
        MenuCommand* m = Make(count);
        auto* grid = dynamic_cast<ks::lyt::ListPane*>(m->list->pane);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->getItemCount(), 4u);
        EXPECT_EQ(grid->getDrawListCount(), count);
        auto* tree = dynamic_cast<ks::lyt::RootPane*>(m->drawObjects->root);
        ASSERT_NE(tree, nullptr);
        m->Open(false, false);
        ASSERT_NE(m->table, nullptr);
        m->table->SetCursorImmediate(count - 1, false);
        owner.codes.clear();
        const auto pad = [&] {
            g_menuInputState.trigger = MenuButton::Decide;
            m->Procedure(WindowMsg{Id::Input, 0, 0, 0});
            g_menuInputState.trigger = 0;
        };
        pad();
        EXPECT_TRUE(owner.codes.empty()) << "decided while the rows open";
        // The last row starts its open (10 frames) 8 frames later than the one above it.
        for (int f = 0; f < 10 + 8 * count; ++f) {
            ks::lyt::UpdateContext c;
            tree->update(c);
        }
        EXPECT_FALSE(ks::lyt::isPaneAnimPlaying(m->list->pane->animState, "CommandOpen"));
        pad();
        ASSERT_FALSE(owner.codes.empty()) << "the pad took no row";
        EXPECT_EQ(owner.codes.back(), static_cast<u32>(CommandCode::Decide));
        EXPECT_EQ(m->cursorRow, count - 1);
        m->CloseCommand(0, true, true);
    }
}

TEST_F(CommandLayoutTest, SoundsFollowTheInputDevice) {
    MenuCommand* parent = Make();
    parent->Open(false, true);
    EXPECT_EQ(g_sounds, (std::vector<int>{26}));
    // A disabled row buzzes only under the pointer; the owner hears code 14 either way.
    rows[1].enabled = 0;
    g_sounds.clear();
    owner.codes.clear();
    EXPECT_EQ(parent->TryDecide(1), static_cast<u32>(DecideRefuse));
    g_menuInputState.source = InputSourcePointer;
    EXPECT_EQ(parent->TryDecide(1), static_cast<u32>(DecideRefuse));
    EXPECT_EQ(g_sounds, (std::vector<int>{4}));
    EXPECT_EQ(owner.codes, (std::vector<u32>{14, 14}));
    g_menuInputState = MenuInputState{};
    // A cancelled sub-menu reopens its parent without its open sound.
    MenuCommand* child = Make(3, parent);
    child->Open(false, false);
    g_sounds.clear();
    EXPECT_EQ(child->Cancel(), 0u);
    EXPECT_EQ(parent->live, 1);
    EXPECT_EQ(CurrentFocusStack().focus, parent);
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(CommandLayoutTest, MetadataIdHidesTaggedPanesInRowsAndWindow) {
    MenuCommand* m = Make();
    m->RowObject(0, MenuCommand::SecondTemplateHash)->SetUserId(1002);
    m->RowObject(2, MenuCommand::SecondTemplateHash)->SetUserId(1002);
    m->secondTemplate->SetUserId(1002);
    for (int r = 0; r < 4; ++r)
        m->RowObject(r, MenuCommand::SecondTemplateHash)->SetVisible(true, true);
    m->SetTaggedDrawObjectsVisible(false, 1002);
    EXPECT_FALSE(m->RowObject(0, MenuCommand::SecondTemplateHash)->IsVisible());
    EXPECT_TRUE(m->RowObject(1, MenuCommand::SecondTemplateHash)->IsVisible());
    EXPECT_FALSE(m->RowObject(2, MenuCommand::SecondTemplateHash)->IsVisible());
    EXPECT_FALSE(m->secondTemplate->IsVisible());
    m->SetTaggedDrawObjectsVisible(true, 1002);
    EXPECT_TRUE(m->RowObject(2, MenuCommand::SecondTemplateHash)->IsVisible());
}

TEST_F(CommandLayoutTest, AMenuShiftedDownTakesItsLayoutAlong) {
    const auto rootAt = [](MenuCommand* m) {
        const ks::lyt::PaneParamData& d = m->drawObjects->root->getParam()->getData();
        return std::vector<f32>{d.position[0], d.position[1]};
    };
    MenuCommand* parent = Make();
    MenuCommand* child = Make(3, parent, CommandStyle::ShiftDown);
    child->x = 30;
    child->savedY = 100;
    child->Open(false, false);
    EXPECT_FLOAT_EQ(child->y, 100 + RowH);
    EXPECT_EQ(rootAt(child), (std::vector<f32>{30, 100 + RowH}));
    // The title box of a sub-menu pushes its parent down by a row.
    parent->x = 12;
    parent->savedY = 40;
    child->cursorRow = 1;
    child->UpdateTitle(true);
    EXPECT_FLOAT_EQ(parent->y, 40 + RowH);
    EXPECT_EQ(rootAt(parent), (std::vector<f32>{12, 40 + RowH}));
}

} // namespace
