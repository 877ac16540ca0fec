// Context menus over a layout of the test's own (the panes of "mn_command_menu" by their name
// hashes) with a recording owner: the state walk, choices, cancels, disabled items, sub-menu
// placement and input, the open sounds and the row layout.
#include "MenuPaneTestSupport.h"
#include "kivo/framework/MenuContextMenu.h"

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ButtonParam.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/RootParam.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Framework;
namespace Pane = Kivo::Framework::ContextMenuPane;

namespace {

std::vector<int> g_contextMenuSounds;
i32 RecordContextMenuSound(i32 id, f32) {
    g_contextMenuSounds.push_back(id);
    return 1;
}

// The measuring panes' widths.
constexpr f32 MinW = 50, MaxW = 200, Margin = 8, Gap = 4, IconGap = 6, IconW = 24, Pitch = 20, BorderR = 10,
              ArrowGap = 5, ArrowW = 12, NumberGap = 7, NumberW = 150, FrameExtra = 10, ListPitch = 30, FadeFrames = 4;

class MenuContextMenuTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        Kivo::Application::MenuHelp::CreateAll();
        g_menuInputState = MenuInputState{};
        g_contextMenuSounds.clear();
        g_menuSePlayer = RecordContextMenuSound;
        for (int i = 0; i < 20; ++i) {
            ContextMenuInfo& r = rows[i];
            r.label = labels[i % 3];
            r.value = static_cast<u16>(100 + i);
            r.enabled = 1;
            r.decideSound = 1;
        }
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        g_menuInputState = MenuInputState{};
        Kivo::Application::MenuBlockFlags[0] = 0;
        Kivo::Application::MenuBlockFlags[1] = 0;
        BattleCamera() = CameraRecord{};
        Kivo::Application::UseMenuTextFile(nullptr, 0);
        Kivo::Application::MenuHelp::DestroyAll();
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
    static void Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w, f32 h, f32 x = 0,
                    f32 y = 0) {
        (void)menutest::AddHashedPane(parent, type, hash, w, h, x, y);
    }
    // A menu over a layout that carries every measuring pane, the frames and the templates;
    // with `listRows`, also a list pane of that many rows (ListPitch apart) and its cursor;
    // with `fades`, the frame fades in and out (alpha 0 to 1 and back, FadeFrames long).
    MenuContextMenu* Make(int listRows = 0, bool fades = false) {
        Layout l;
        l.root = ks::lyt::RootParam::create(pool.get());
        using T = ks::lyt::PaneType;
        Add(l.root, T::Group, Pane::SafeArea, 480, 270);
        Add(l.root, T::Group, Pane::SafeAreaBattle, 400, 200, 40, 35);
        Add(l.root, T::Group, Pane::MinWidth, MinW, 1);
        Add(l.root, T::Group, Pane::MaxWidth, MaxW, 1);
        Add(l.root, T::Group, Pane::LeftMargin, Margin, 1);
        Add(l.root, T::Group, Pane::LeftGap, Gap, 1);
        Add(l.root, T::Group, Pane::IconGap, IconGap, 1);
        Add(l.root, T::Group, Pane::BorderLeft, Pitch, 1);
        Add(l.root, T::Group, Pane::BorderRight, BorderR, 1);
        Add(l.root, T::Group, Pane::ArrowGap, ArrowGap, 1);
        Add(l.root, T::Group, Pane::NumberGap, NumberGap, 1);
        Add(l.root, T::Group, Pane::FrameExtra, 1, FrameExtra);
        ks::lyt::PaneParamBase* frame = menutest::AddHashedPane(l.root, T::Group, Pane::Frame, 10, 10);
        if (fades)
            for (const auto& [name, key, from] :
                 {std::tuple{"MenuFadeIn", 1, 0.0f}, std::tuple{"MenuFadeOut", 2, 1.0f}}) {
                ks::lyt::PaneAnimation* a = frame->addAnimation(name, key, FadeFrames, 0);
                ks::lyt::AnimationTrack* t = a != nullptr ? frame->findOrCreateTrack(*a, 0, 0, 2) : nullptr;
                EXPECT_NE(t, nullptr);
                if (t == nullptr) continue;
                ks::lyt::setAnimTrackKey(*t, 0, 0.0f, from);
                ks::lyt::setAnimTrackKey(*t, 1, 1.0f, 1.0f - from);
            }
        Add(l.root, T::Group, Pane::Frame2, 10, 10);
        Add(l.root, T::Image, Pane::Icon, IconW, 24);
        Add(l.root, T::Image, Pane::Arrow, ArrowW, 12);
        Add(l.root, T::Text, Pane::Label, 100, 20, 40, 0);
        Add(l.root, T::Text, Pane::SubLabel, 100, 20);
        Add(l.root, T::Image, Pane::Number, NumberW, 20);
        Add(l.root, T::Image, Pane::Marker1, 9, 9);
        Add(l.root, T::Image, Pane::Marker2, 11, 11);
        if (listRows > 0) {
            ks::lyt::PaneParamBase* list =
                menutest::AddHashedPane(l.root, T::List, Pane::List, 150, ListPitch * listRows, 8, 6);
            ks::lyt::PaneParamBase* row = menutest::AddHashedPane(list, T::Group, 0x200u, 150, ListPitch);
            menutest::AddHashedPane(row, T::Button, Pane::RowButton, 150, ListPitch);
            menutest::SetListGrid(list, static_cast<u16>(listRows), 1, 150, ListPitch);
            Add(l.root, T::Image, Pane::ListCursor, 150, ListPitch, 8, 6);
        }
        l.tree = ks::lyt::RootPane::create({l.root, pool.get(), 0});
        l.tree->initializePostConstruction();
        layouts.push_back(l);
        MenuContextMenu* m = CreateContextMenuWindow(0, nullptr);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(BuildDrawObjectsFromPanes(m, l.tree));
        if (auto* label = dynamic_cast<MenuTextDrawObject*>(m->FindDrawObject(Pane::Label))) label->fontIndex = 1;
        m->altOpenSound = 0;
        m->onSelect = [this](i16 v) { selected.push_back(v); };
        m->onCancel = [this] { ++cancels; };
        m->onClosed = [this] { ++closes; };
        return m;
    }
    // A menu never popped up is in no layer's tree, so the menu system's shutdown does not
    // reach it.
    static void Discard(MenuContextMenu* m) {
        if (MenuWindow::DestroyTree(m)) MenuWindow::Delete(m);
    }
    static void Frame(u32 trigger = 0) {
        g_menuInputState.trigger = g_menuInputState.hold = trigger;
        UpdateMenuLayer(0, true, false);
        g_menuInputState.trigger = g_menuInputState.hold = 0;
    }
    // Frames until the menu takes input (its first input only settles its previous state).
    static void OpenFully(MenuContextMenu* m) {
        for (int i = 0; i < 20 && (m->state != MenuContextMenu::Active || m->prevState != MenuContextMenu::Active); ++i)
            Frame();
    }
    static std::string HelpText() {
        char out[Kivo::Application::HelpTextCapacity];
        Kivo::Application::MenuHelp::GetText(out);
        return out;
    }

    const char* labels[3] = {"Items", "Skills", "Wait"};
    ContextMenuInfo rows[20];
    std::vector<Layout> layouts;
    std::vector<i16> selected;
    int cancels = 0, closes = 0;
};

TEST_F(MenuContextMenuTest, APopupWalksItsStatesAndAChoiceClosesIt) {
    MenuContextMenu* m = Make();
    EXPECT_EQ(m->state, MenuContextMenu::Closed);
    m->closeOnSelect = 1;
    m->Popup(rows, 3, 50, 40);
    EXPECT_EQ(m->state, MenuContextMenu::Opening);
    EXPECT_EQ(g_menuSystem.modal.top, m);
    std::vector<int> states{m->state};
    for (int i = 0; i < 4; ++i) {
        Frame();
        if (states.back() != m->state) states.push_back(m->state);
    }
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m->x, 50.0f);
    EXPECT_EQ(m->y, 40.0f);
    Frame(MenuButton::Down);
    EXPECT_EQ(m->list->CurrentIndex(), 1);
    Frame(MenuButton::Decide);
    EXPECT_EQ(selected, (std::vector<i16>{101}));
    // The choice and the close's first step fall in one frame: 3, then 255.
    EXPECT_EQ(m->state, MenuContextMenu::Closed);
    EXPECT_EQ(m->prevState, MenuContextMenu::Closing);
    EXPECT_EQ(closes, 1);
    Frame();
    Frame();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(g_menuSystem.modal.count, 0);

    // closeOnSelect clear: the menu stays unless OnSelect says it closes.
    MenuContextMenu* open = Make();
    open->Popup(rows, 3, 50, 40);
    OpenFully(open);
    Frame(MenuButton::Decide);
    EXPECT_EQ(selected.back(), 100);
    EXPECT_EQ(open->state, MenuContextMenu::Active);
}

TEST_F(MenuContextMenuTest, NoItemsCancelAndShowNothing) {
    MenuContextMenu* m = Make();
    m->Popup(rows, 0, 10, 10);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(m->parent, nullptr) << "never opened";
    EXPECT_EQ(g_menuSystem.modal.count, 0);
    EXPECT_TRUE(g_contextMenuSounds.empty());
}

TEST_F(MenuContextMenuTest, TwentyItemsShowThirteenRowsAndScroll) {
    MenuContextMenu* m = Make();
    m->Popup(rows, 20, 10, 0);
    EXPECT_EQ(m->items.size(), 20u);
    EXPECT_EQ(m->list->itemCount, 20);
    EXPECT_EQ(m->list->VisibleRows(), 13);
    EXPECT_EQ(m->frameObject->h, FrameExtra + 13 * Pitch);
    OpenFully(m);
    for (int i = 0; i < 15; ++i)
        Frame(MenuButton::Down);
    EXPECT_EQ(m->list->CurrentIndex(), 15);
    EXPECT_EQ(m->list->scrollRow, 3);
    EXPECT_EQ(m->list->cursorRow, 12);
}

TEST_F(MenuContextMenuTest, DisabledItemsAreRefusedWithTheirText) {
    const u8 id = 5;
    kivo::tools::MenuDataWriter w;
    auto& texts = w.table(Kivo::Application::MenuTextFirstWord + 8, 16);
    texts.ensureRows(10);
    texts.setLabel(id, 0, "Attack");
    texts.setLabel(id, 8, "Nothing in reach.");
    std::vector<u8> file = w.build();
    file.push_back(0);
    Kivo::Application::UseMenuTextFile(file.data(), file.size() - 1);
    struct Case {
        const char* text;
        i16 textId;
        const char* shown;
    } cases[] = {{"Too heavy.", -1, "Too heavy."}, {nullptr, 8000 + id, "Nothing in reach."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MenuContextMenu* m = Make();
        rows[1].enabled = 0;
        rows[1].disabledText = c.text;
        rows[1].disabledTextId = c.textId;
        m->Popup(rows, 3, 10, 10);
        OpenFully(m);
        g_contextMenuSounds.clear();
        Frame(MenuButton::Down);
        g_contextMenuSounds.clear();
        Frame(MenuButton::Decide);
        EXPECT_TRUE(selected.empty());
        EXPECT_EQ(std::count(g_contextMenuSounds.begin(), g_contextMenuSounds.end(), MenuSe::Decide), 0);
        EXPECT_EQ(HelpText(), c.shown);
        EXPECT_EQ(Kivo::Application::MenuHelp::GetCurrent()->kind, 2u);
        EXPECT_EQ(m->state, MenuContextMenu::Active);
        m->Close();
        Frame();
    }
}

TEST_F(MenuContextMenuTest, SubMenusOpenBesideTheirParentAndEndAtItsRow) {
    MenuContextMenu* parent = Make();
    parent->Popup(rows, 4, 300, 100);
    OpenFully(parent);
    MenuContextMenu* sub = Make();
    sub->parentMenu = parent;
    parent->subWindow = sub;
    g_contextMenuSounds.clear();
    sub->Popup(rows, 3, 250, 100);
    Frame();
    const f32 subW = sub->frameObject->w;
    EXPECT_EQ(sub->x, 300 - subW + MenuContextMenu::SubMenuOverlap);
    EXPECT_EQ(sub->y, 100.0f);
    EXPECT_TRUE(g_contextMenuSounds.empty()) << "sub-menus open silently";

    // Near the bottom a sub-menu ends at its parent row, a top menu at the edge.
    MenuContextMenu* low = Make();
    low->parentMenu = parent;
    low->Popup(rows, 3, 300, 260);
    MenuContextMenu* top = Make();
    top->Popup(rows, 3, 10, 260);
    Frame();
    const f32 h = FrameExtra + 3 * Pitch;
    EXPECT_EQ(low->y, 260 - (h - Pitch));
    EXPECT_EQ(top->y, 270 - h);
}

TEST_F(MenuContextMenuTest, SubMenuCancelsAndTheChain) {
    MenuContextMenu* parent = Make();
    parent->Popup(rows, 4, 10, 10);
    OpenFully(parent);
    int parentCancels = cancels;
    MenuContextMenu* sub = Make();
    int subCancels = 0;
    sub->onCancel = [&] { ++subCancels; };
    sub->parentMenu = parent;
    parent->subWindow = sub;
    sub->Popup(rows, 3, 200, 10);
    OpenFully(sub);
    g_contextMenuSounds.clear();
    Frame(MenuButton::Left);
    EXPECT_EQ(subCancels, 1);
    EXPECT_NE(sub->state, MenuContextMenu::Active);
    EXPECT_EQ(g_contextMenuSounds, (std::vector<int>{MenuSe::Cancel}));
    EXPECT_EQ(parent->state, MenuContextMenu::Active);
    EXPECT_EQ(parent->skipNextInput, 1);
    EXPECT_EQ(g_menuSystem.modal.top, parent);
    // The parent's next input message only clears the mark.
    for (int i = 0; i < 10 && parent->skipNextInput != 0; ++i)
        Frame(MenuButton::Down);
    EXPECT_EQ(parent->skipNextInput, 0);
    EXPECT_EQ(parent->list->CurrentIndex(), 0);
    Frame(MenuButton::Down);
    EXPECT_EQ(parent->list->CurrentIndex(), 1);
    EXPECT_EQ(cancels, parentCancels);

    // A tap outside both closes the chain with sound 3; a tap on the parent only the sub-menu.
    for (bool onParent : {true, false}) {
        SCOPED_TRACE(onParent);
        MenuContextMenu* s = Make();
        s->parentMenu = parent;
        parent->subWindow = s;
        int own = 0;
        s->onCancel = [&] { ++own; };
        s->Popup(rows, 3, 300, 150);
        OpenFully(s);
        const int before = cancels;
        g_contextMenuSounds.clear();
        g_menuInputState.source = InputSourcePointer;
        g_menuInputState.pointer.x = (onParent ? parent->x + 5 : 470) * 4;
        g_menuInputState.pointer.y = (onParent ? parent->y + 5 : 260) * 4;
        g_menuInputState.pointer.trigger = PointerButton::Left;
        s->Procedure(WindowMsg{WindowMsgId::Input});
        g_menuInputState = MenuInputState{};
        EXPECT_EQ(own, 1);
        EXPECT_EQ(g_contextMenuSounds, (std::vector<int>{MenuSe::Cancel}));
        EXPECT_EQ(cancels - before, onParent ? 0 : 1);
        EXPECT_EQ(parent->state, onParent ? MenuContextMenu::Active : MenuContextMenu::Closing);
    }
}

TEST_F(MenuContextMenuTest, CloseOnTheParentDestroysItsSubMenu) {
    MenuContextMenu* parent = Make();
    parent->Popup(rows, 4, 10, 10);
    MenuContextMenu* sub = Make();
    sub->parentMenu = parent;
    parent->subWindow = sub;
    sub->Popup(rows, 3, 200, 10);
    Frame();
    parent->Close();
    EXPECT_EQ(parent->subWindow, nullptr);
    EXPECT_NE(sub->flags & MenuWindowFlags::ClosedForGood, 0u);
    Frame(); // both leave the tree; the sanitizers see nothing left behind
    EXPECT_EQ(g_menuSystem.modal.count, 0);
}

TEST_F(MenuContextMenuTest, OpenSoundsAndTheBattleVariantsWait) {
    struct Case {
        u8 alt;
        int mode;
        bool sub;
        std::vector<int> sounds;
    } cases[] = {
        {0, 0, false, {MenuSe::OpenMenu}}, {1, 0, false, {MenuSe::OpenMenuAlt}}, {0, 1, false, {}}, {0, 0, true, {}}};
    MenuContextMenu* parent = Make();
    for (const Case& c : cases) {
        MenuContextMenu* m = Make();
        m->altOpenSound = c.alt;
        m->holdOnOutside = c.mode;
        if (c.sub) m->parentMenu = parent;
        g_contextMenuSounds.clear();
        m->Popup(rows, 2, 20, 20);
        EXPECT_EQ(g_contextMenuSounds, c.sounds) << int(c.alt) << c.mode << c.sub;
        m->Close();
        Frame();
    }
    MenuContextMenu* battle = Make();
    battle->holdOnOutside = 1;
    Kivo::Application::MenuBlockFlags[0] = 1;
    battle->Popup(rows, 2, 20, 20);
    Frame();
    Frame();
    EXPECT_EQ(battle->state, MenuContextMenu::Opening);
    // A block in word 1 holds it too.
    Kivo::Application::MenuBlockFlags[0] = 0;
    Kivo::Application::MenuBlockFlags[1] = 0x40u;
    Frame();
    EXPECT_EQ(battle->state, MenuContextMenu::Opening);
    Kivo::Application::MenuBlockFlags[1] = 0;
    BattleCamera().active = 1;
    BattleCamera().zoomMode = 4;
    Frame();
    EXPECT_EQ(battle->state, MenuContextMenu::Opening) << "the camera zooms";
    BattleCamera().zoomMode = 0;
    Frame();
    EXPECT_EQ(battle->state, MenuContextMenu::FadingIn);
    EXPECT_EQ(battle->x, 40.0f) << "inside the battle's safe area";
}

f32 LabelWidth(MenuContextMenu* m) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(m->FindDrawObject(Pane::Label));
    return t != nullptr && t->text.state != nullptr ? t->text.state->width : 0.0f;
}

TEST_F(MenuContextMenuTest, RowWidthsFollowTheMeasuringPanesWithinTheLimits) {
    const f32 base = Margin + Gap;
    struct Case {
        const char* what;
        bool icons, numbers, subMenu;
        f32 widest; // without the label
    } cases[] = {
        {"no icon", false, false, false, IconGap + base},
        {"icons", true, false, false, IconGap + IconW + base},
        {"numbers", true, true, false, IconGap + IconW + base + NumberGap + NumberW},
        {"one sub-menu item", true, true, true, IconGap + IconW + base + ArrowGap + ArrowW + NumberGap + NumberW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContextMenuInfo set[3];
        for (int i = 0; i < 3; ++i) {
            set[i].label = Text("Wait");
            set[i].enabled = 1;
            if (c.icons) set[i].SetIconName("com_icon_0001_00");
            if (c.numbers) set[i].number = 7;
        }
        if (c.subMenu) set[2].hasSubMenu = 1;
        MenuContextMenu* m = Make();
        m->createMenuList(set, 3);
        ASSERT_GT(LabelWidth(m), 0.0f) << "the label is measured";
        const f32 content = std::clamp(c.widest + LabelWidth(m), MinW, MaxW);
        EXPECT_EQ(m->frameObject->w, Pitch + BorderR + content);
        EXPECT_EQ(m->FindDrawObject(Pane::Frame2)->w, Pitch + BorderR + content);
        EXPECT_GE(m->frameObject->w, Pitch + BorderR + MinW);
        EXPECT_LE(m->frameObject->w, Pitch + BorderR + MaxW);
        Discard(m);
    }
    // Half alpha and no arrow for a disabled item.
    ContextMenuInfo off;
    off.label = "Wait";
    off.hasSubMenu = 1;
    MenuContextMenu* m = Make();
    m->createMenuList(&off, 1);
    EXPECT_EQ(m->FindDrawObject(Pane::Label)->alpha, 128);
    EXPECT_FALSE(m->FindDrawObject(Pane::Arrow)->IsVisible());
    Discard(m);
}

TEST(ContextMenuInfoTest, ClearedRecordsAndIconNames) {
    ContextMenuInfo r;
    r.textId = 4;
    r.Clear();
    EXPECT_EQ(r.textId, -1);
    EXPECT_EQ(r.helpTextId, -1);
    EXPECT_EQ(r.disabledTextId, -1);
    EXPECT_EQ(r.itemIconId, 0xFFFF);
    EXPECT_EQ(r.number, -1);
    EXPECT_EQ(r.enabled, 0);
    const std::string longName(80, 'x');
    r.SetIconName(longName.c_str());
    EXPECT_EQ(std::strlen(r.iconName), 63u);
    const ContextMenuInfo* battle = BattleCommandInfos();
    EXPECT_EQ(battle[43].kind, ContextMenuInfo::KindCommand);
    EXPECT_EQ(battle[43].enabled, 1);
    EXPECT_EQ(battle[43].decideSound, 1);
    EXPECT_EQ(battle[43].number, -1);
}

} // namespace

namespace {

TEST_F(MenuContextMenuTest, ChainMarksEntryCopiesAndInputSwitch) {
    MenuContextMenu* root = Make();
    MenuContextMenu* middle = Make();
    MenuContextMenu* leaf = Make();
    middle->parentMenu = root;
    leaf->parentMenu = middle;
    // The menus above are marked, the menu itself is not; a root has none to mark.
    leaf->MarkChain(true);
    EXPECT_EQ(root->cancelSeen, 1);
    EXPECT_EQ(middle->cancelSeen, 1);
    EXPECT_EQ(leaf->cancelSeen, 0);
    root->MarkChain(false);
    EXPECT_EQ(root->cancelSeen, 1);
    leaf->MarkChain(false);
    EXPECT_EQ(root->cancelSeen + middle->cancelSeen, 0);

    root->Popup(rows, 3, 10, 10);
    ContextMenuInfo out;
    out.label = "untouched";
    EXPECT_FALSE(root->CopyEntry(&out, 3)) << "an index equal to the count";
    EXPECT_FALSE(root->CopyEntry(&out, -1));
    EXPECT_STREQ(out.label, "untouched");
    ASSERT_TRUE(root->CopyEntry(&out, 1));
    EXPECT_EQ(out.value, rows[1].value);
    EXPECT_STREQ(out.label, rows[1].label);

    OpenFully(root);
    root->SetInputAndActive(false);
    EXPECT_EQ(root->inputEnabled, 0);
    Frame(MenuButton::Down);
    EXPECT_EQ(root->list->CurrentIndex(), 0) << "a menu without input ignores the pad";
    root->SetInputAndActive(true);
    EXPECT_EQ(root->inputEnabled, 1);
    Frame(MenuButton::Down);
    EXPECT_EQ(root->list->CurrentIndex(), 1);
    Discard(middle);
    Discard(leaf);
}

// The layout's own list: its rows set the frame's height, the pad moves its cursor row by row
// and decides, and the list places the pad cursor and its highlight on the cursor row.
TEST_F(MenuContextMenuTest, TheLayoutsListTakesThePadAndPlacesTheCursor) {
    MenuCursor* hand = CreateMenuCursor(nullptr);
    ASSERT_NE(hand, nullptr);
    MenuContextMenu* m = Make(6);
    m->Popup(rows, 4, 50, 40);
    ASSERT_NE(m->list, nullptr);
    ASSERT_NE(m->list->listPane, nullptr) << "the layout's list, not one of the menu's own";
    EXPECT_EQ(m->frameObject->h, FrameExtra + 4 * ListPitch);
    EXPECT_EQ(m->listObject->h, 4 * ListPitch);
    OpenFully(m);
    MenuDrawObject* highlight = m->FindDrawObject(Pane::ListCursor);
    const f32 top = highlight->GetLocalPosition().y;
    Frame(MenuButton::Down);
    Frame(MenuButton::Down);
    EXPECT_EQ(m->list->CurrentIndex(), 2);
    Frame();
    EXPECT_EQ(hand->cursorOwner, m->list->listWindow);
    EXPECT_NE(hand->shown, 0);
    // The hand points at the middle of row 2: the list window's place plus 2.5 rows.
    EXPECT_EQ(hand->requestY, static_cast<i16>(2 * ListPitch + ListPitch / 2));
    EXPECT_EQ(highlight->alpha, 255);
    EXPECT_EQ(highlight->GetLocalPosition().y, top + 2 * ListPitch);
    Frame(MenuButton::Up);
    EXPECT_EQ(m->list->CurrentIndex(), 1);
    Frame(MenuButton::Decide);
    EXPECT_EQ(selected, (std::vector<i16>{101}));
    DestroyMenuCursor();
}

// A menu whose layout's list pane holds three entries, each with its button and mark group.
TEST_F(MenuContextMenuTest, PressedEntriesAndEntryPanesOfTheListPane) {
    Layout l;
    l.root = ks::lyt::RootParam::create(pool.get());
    using T = ks::lyt::PaneType;
    ks::lyt::PaneParamBase* listPane = menutest::AddHashedPane(l.root, T::List, Pane::List, 100, 60);
    ks::lyt::PaneParamBase* row = menutest::AddHashedPane(listPane, T::Group, 0x100u, 100, 20);
    menutest::AddHashedPane(row, T::Button, Pane::RowButton, 100, 20);
    menutest::AddHashedPane(row, T::Group, Pane::MarkGroup, 10, 10);
    menutest::SetListGrid(listPane, 3, 1, 100, 20);
    l.tree = ks::lyt::RootPane::create({l.root, pool.get(), 0});
    l.tree->initializePostConstruction();
    layouts.push_back(l);
    MenuContextMenu* m = CreateContextMenuWindow(0, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(BuildDrawObjectsFromPanes(m, l.tree));
    m->Popup(rows, 3, 10, 10);
    ASSERT_NE(dynamic_cast<MenuListDrawObject*>(m->listObject), nullptr);
    EXPECT_EQ(m->GetPressedEntryIndex(), -1);
    auto entryPane = [&](int row, u32 hash) {
        return static_cast<MenuListDrawObject*>(m->listObject)->FindItemChild(static_cast<u32>(row), hash);
    };
    auto* pressed = static_cast<ks::lyt::ButtonPane*>(entryPane(2, Pane::RowButton));
    ASSERT_NE(pressed, nullptr);
    pressed->moveToState(ks::lyt::ButtonPressed, true);
    EXPECT_EQ(m->GetPressedEntryIndex(), 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(entryPane(i, Pane::MarkGroup)->setResponseEnable(true));
    m->ResetEntryPanes();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entryPane(i, Pane::MarkGroup)->getFlags() & ks::lyt::PaneBase::FlagResponses, 0u) << i;
}

} // namespace

// A tap outside the menu: without holdOnOutside it cancels (with sound 3 unless another menu is
// pending, which only takes the chain down quietly); with it, a pending menu leaves it open.
TEST_F(MenuContextMenuTest, ATapOutsideWaitsForAPendingMenuOnlyWhenTheMenuHoldsOnOutside) {
    struct Case {
        int hold;
        bool pending;
        int cancels;
        std::vector<int> sounds;
        bool staysActive;
    } cases[] = {
        {0, false, 1, {MenuSe::Cancel}, false},
        {0, true, 1, {}, false},
        {1, false, 1, {MenuSe::Cancel}, false},
        {1, true, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold " << c.hold << " pending " << c.pending);
        Kivo::Application::MenuSystemButton* buttons = nullptr;
        if (c.pending) {
            buttons = Kivo::Application::MenuSystemButton::Create();
            ASSERT_NE(buttons, nullptr);
        }
        MenuContextMenu* m = Make();
        m->holdOnOutside = c.hold;
        m->Popup(rows, 3, 60, 60);
        OpenFully(m);
        if (buttons != nullptr) buttons->pressedButton = 0;
        const int before = cancels;
        g_contextMenuSounds.clear();
        g_menuInputState.source = InputSourcePointer;
        g_menuInputState.pointer.x = 470 * 4;
        g_menuInputState.pointer.y = 260 * 4;
        g_menuInputState.pointer.trigger = PointerButton::Left;
        m->Procedure(WindowMsg{WindowMsgId::Input});
        g_menuInputState = MenuInputState{};
        EXPECT_EQ(cancels - before, c.cancels);
        EXPECT_EQ(g_contextMenuSounds, c.sounds);
        EXPECT_EQ(m->state == MenuContextMenu::Active, c.staysActive);
        m->Close();
        Frame();
        if (buttons != nullptr) Kivo::Application::MenuSystemButton::DestroyResident();
    }
}

TEST_F(MenuContextMenuTest, TheListPositionAtTheCloseIsKeptForTheOwner) {
    MenuContextMenu* none = Make();
    EXPECT_EQ(none->GetListPosition().top, 0);
    Discard(none);

    MenuContextMenu* m = Make();
    m->Popup(rows, 20, 10, 0);
    OpenFully(m);
    for (int i = 0; i < 14; ++i)
        Frame(MenuButton::Down);
    ASSERT_EQ(m->list->CurrentIndex(), 14);
    const MenuContextMenu::ListPosition at = m->GetListPosition();
    EXPECT_EQ(at.top, 2) << "thirteen rows shown: row 14 is the last of a view that starts at 2";
    EXPECT_EQ(at.cursor, 14);
    Frame(MenuButton::Cancel);
    EXPECT_EQ(m->prevState, MenuContextMenu::Closing);
    EXPECT_EQ(m->closedTop, 2);
    EXPECT_EQ(m->closedCursor, 14);
    // Opened again there, the menu's list comes back on the same row.
    for (int i = 0; i < 20 && m->state != MenuContextMenu::Closed; ++i)
        Frame();
    m->SetOpenCursor(m->closedCursor, false);
    m->restoreTop = m->closedTop;
    m->Popup(rows, 20, 10, 0);
    OpenFully(m);
    EXPECT_EQ(m->list->CurrentIndex(), 14);
    EXPECT_EQ(m->GetListPosition().top, 2);
}

// Right decides only an item that opens a sub-menu; the close-all request takes down every menu
// but one that holds on outside.
TEST_F(MenuContextMenuTest, RightOpensOnlySubMenusAndTheCloseAllRequestSparesAHoldingMenu) {
    MenuContextMenu* m = Make();
    rows[1].hasSubMenu = 1;
    m->Popup(rows, 3, 60, 60);
    OpenFully(m);
    Frame(MenuButton::Right);
    EXPECT_TRUE(selected.empty()) << "item 0 has no sub-menu";
    Frame(MenuButton::Down);
    Frame(MenuButton::Right);
    EXPECT_EQ(selected, (std::vector<i16>{101}));

    MenuContextMenu* holding = Make();
    holding->holdOnOutside = 1;
    holding->Popup(rows, 3, 200, 60);
    OpenFully(holding);
    const int before = cancels;
    Kivo::Application::g_selectHelpRequest = 1;
    Frame();
    Kivo::Application::g_selectHelpRequest = 0;
    EXPECT_EQ(holding->state, MenuContextMenu::Active);
    EXPECT_EQ(m->state, MenuContextMenu::Closed) << "closed at once, without the fade";
    EXPECT_EQ(cancels - before, 1);
}

// Each item's row button calls back with the menu and its index, after the delay its responder
// now waits.
TEST_F(MenuContextMenuTest, EveryItemButtonCallsBackWithItsIndex) {
    MenuContextMenu* m = Make(6);
    m->Popup(rows, 4, 50, 40);
    auto* lo = dynamic_cast<MenuListDrawObject*>(m->listObject);
    ASSERT_NE(lo, nullptr);
    std::vector<unsigned long> got;
    unsigned long owner = 0;
    const MenuDrawObject::ButtonCallback record = [&](unsigned long o, unsigned long i) {
        owner = o;
        got.push_back(i);
    };
    lo->SetEachItemSelectCallback(record, Pane::RowButton, m, 3.0f);
    const int items = lo->GetItemCount();
    ASSERT_GT(items, 0);
    for (int i = items - 1; i >= 0; --i) {
        ks::lyt::PaneBase* button = lo->FindItemChild(static_cast<u32>(i), Pane::RowButton);
        ASSERT_NE(button, nullptr);
        button->onSelectCallback();
        if (ks::lyt::Responder* r = button->getResponder()) {
            EXPECT_EQ(r->hoverDelay, 3.0f);
        }
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(items));
    for (int i = 0; i < items; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<unsigned long>(items - 1 - i));
    EXPECT_EQ(owner, reinterpret_cast<unsigned long>(m));
}

TEST_F(MenuContextMenuTest, AMenuShownAgainAfterAFadedCloseIsSeen) {
    // The close's fade-out ends held at alpha 0; the next pop-up's fade-in must not stay under it.
    MenuContextMenu* m = Make(0, true);
    ks::lyt::RootPane* tree = layouts.back().tree;
    const ks::lyt::PaneParamBase* frame = m->FindDrawObject(Pane::Frame)->pane->getParam();
    // A menu frame, then the layout's animations step (the draw side does that).
    const auto frames = [&](int n, u32 trigger = 0) {
        for (int i = 0; i < n; ++i) {
            Frame(i == 0 ? trigger : 0);
            ks::lyt::UpdateContext c;
            c.step = 1.0f;
            tree->update(c);
        }
    };
    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(shown);
        m->Popup(rows, 3, 50, 40);
        frames(FadeFrames + 4);
        ASSERT_EQ(m->state, MenuContextMenu::Active);
        EXPECT_FLOAT_EQ(frame->animColor[3], 1.0f);
        frames(FadeFrames + 4, MenuButton::Cancel);
        ASSERT_EQ(m->state, MenuContextMenu::Closed);
        EXPECT_FLOAT_EQ(frame->animColor[3], 0.0f);
    }
    EXPECT_EQ(cancels, 2) << "and the menu shown again took the input";
}

// The pointer is in layout units, as the menu's place and its panes are: a press on a row of a
// menu away from the corner stays in the menu, and only the row under the pointer is hovered.
TEST_F(MenuContextMenuTest, APointerPressOnARowOfAMenuAwayFromTheCornerKeepsTheMenuOpen) {
    MenuContextMenu* m = Make(3);
    m->Popup(rows, 3, 200, 150);
    OpenFully(m);
    ASSERT_EQ(m->x, 200.0f);
    auto* lo = dynamic_cast<MenuListDrawObject*>(m->listObject);
    ASSERT_NE(lo, nullptr);
    ks::lyt::PaneBase* button = lo->FindItemChild(1, Pane::RowButton);
    const MenuDrawObject* row1 = nullptr;
    for (u32 k = 0; m->drawObjects != nullptr && k < m->drawObjects->count; ++k)
        if (m->drawObjects->objects[k] != nullptr && m->drawObjects->objects[k]->pane == button)
            row1 = m->drawObjects->objects[k];
    ASSERT_NE(row1, nullptr);
    const MenuDrawObject::Rect r = row1->GetPaneRect(true);
    ASSERT_GE(r.x, m->x) << "the row lies in the menu, past a quarter of its place";
    ASSERT_GT(r.y, m->y);
    g_menuInputState.source = InputSourcePointer;
    g_menuInputState.pointer.x = r.x + r.w / 2;
    g_menuInputState.pointer.y = r.y + r.h / 2;
    EXPECT_TRUE(m->IsUnderPointer());
    EXPECT_FALSE(m->UpdateItemHover(0));
    EXPECT_TRUE(m->UpdateItemHover(1));
    EXPECT_FALSE(m->UpdateItemHover(2));
    g_menuInputState.pointer.trigger = PointerButton::Left;
    m->Procedure(WindowMsg{WindowMsgId::Input});
    g_menuInputState = MenuInputState{};
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(m->state, MenuContextMenu::Active);
}
