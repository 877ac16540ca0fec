// Command menus with a recording owner window: the event codes it hears through message
// 0x101C, its answers, disabled rows, sub-menus, the row animation delays and the title box.
#include "kivo/application/menu/MenuCommand.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;
namespace Id = Kivo::Framework::WindowMsgId;
namespace Button = Kivo::Framework::MenuButton;

namespace {

class RecordingOwner : public Kivo::Framework::MenuWindowWrap {
public:
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override {
        if (msg.id != CommandEventMsg) return 0;
        codes.push_back(static_cast<u32>(msg.param1));
        if (msg.param1 == CommandCode::Decide) return decideAnswer;
        if (msg.param1 == CommandCode::Cancel) return cancelAnswer;
        return 0;
    }
    std::vector<u32> codes;
    u64 decideAnswer = DecideClose;
    u64 cancelAnswer = 0;
};

class MenuCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        // The list hears of its cursor's moves from the menu cursor.
        Kivo::Framework::CreateMenuCursor(nullptr);
        owner.Open(0, nullptr);
        for (int i = 0; i < 4; ++i) {
            rows[i].value = static_cast<u16>(i);
            rows[i].enabled = 1;
        }
        rows[1].enabled = 0;
        Kivo::Framework::g_menuInputState = {};
    }
    void TearDown() override {
        UseMenuTextFile(nullptr, 0);
        g_menuCommandTable = {};
        g_menuIconTable = {};
        Kivo::Framework::g_menuInputState = {};
        Kivo::Framework::DestroyMenuCursor();
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    MenuCommand* Make(u32 style = 0, u16 count = 4) {
        MenuCommandOpenInfo info;
        info.styleFlags = style;
        info.owner = &owner;
        info.rows = rows;
        info.rowCount = count;
        info.displayedRows = count;
        MenuCommand* m = CreateMenuCommand(&info);
        EXPECT_NE(m, nullptr);
        m->rowHeight = 20;
        return m;
    }
    // Frames until the menu cursor has reached the row.
    static void Settle() {
        for (int i = 0; i < 12; ++i)
            Frame();
    }
    static void Frame(u32 trigger = 0, i32 decideKind = 0) {
        Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
        in = {};
        in.trigger = in.hold = trigger;
        in.decideKind = decideKind;
        Kivo::Framework::UpdateMenuLayer(0, true, false);
        in = {};
    }

    kivo::test::RegisteredPool pool{2u << 20, "command menu test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    RecordingOwner owner;
    ContextMenuInfo rows[4];
};

TEST_F(MenuCommandTest, CodesReachTheOwnerInOrder) {
    MenuCommand* m = Make();
    m->Open(false, true);
    EXPECT_EQ(m->live, 1);
    Frame();
    Frame(Button::Down); // onto the disabled row
    Settle();
    Frame(Button::Down);
    Settle();
    EXPECT_EQ(m->cursorRow, 2);
    m->Send(Id::ListEvent, 5, 0);
    m->Send(Id::ListEvent, 6, 1);
    m->Send(Id::ListEvent, 13, 0);
    m->Send(Id::ListEvent, 14, 1);
    m->OnItemSelect(3);
    Kivo::Framework::g_menuInputState.source = Kivo::Framework::InputSourcePointer;
    m->OnListLeave();
    Kivo::Framework::g_menuInputState = {};
    Frame(Button::Decide, Kivo::Framework::DecideDecide);
    EXPECT_EQ(owner.codes, (std::vector<u32>{1, 1, 4, 7, 8, 11, 1, 15, 1, 16, 2}));
    EXPECT_EQ(m->live, 0); // answer 0: accepted and closed
    EXPECT_EQ(m->cursorRow, 3);
}

TEST_F(MenuCommandTest, DecideAnswersAndCancelRefusal) {
    struct Case {
        u64 answer;
        u8 live;
        u32 result;
    };
    const Case cases[] = {{DecideClose, 0, 0}, {DecideRefuse, 1, 1}, {DecideSelectKeep, 1, 2}, {DecideKeep, 1, 3}};
    for (const Case& c : cases) {
        MenuCommand* m = Make();
        m->Open(false, false);
        owner.decideAnswer = c.answer;
        EXPECT_EQ(m->TryDecide(2), c.result);
        EXPECT_EQ(m->live, c.live) << c.answer;
        Kivo::Framework::MenuWindow::Destroy(m);
        Frame();
    }
    MenuCommand* m = Make();
    m->Open(false, false);
    owner.codes.clear();
    owner.cancelAnswer = 1;
    EXPECT_EQ(m->Cancel(), 1u);
    EXPECT_EQ(m->live, 1);
    owner.cancelAnswer = 0;
    EXPECT_EQ(m->Cancel(), 0u);
    EXPECT_EQ(m->live, 0);
    EXPECT_EQ(owner.codes, (std::vector<u32>{3, 3}));
}

TEST_F(MenuCommandTest, DisabledRowsAreNeverDecided) {
    MenuCommand* m = Make();
    m->Open(false, false);
    rows[1].disabledTextId = 5;
    owner.codes.clear();
    EXPECT_EQ(m->TryDecide(1), static_cast<u32>(DecideRefuse));
    EXPECT_EQ(owner.codes, (std::vector<u32>{14}));
    EXPECT_EQ(m->live, 1);
}

TEST_F(MenuCommandTest, InputWindowModeRefusesTheCancel) {
    MenuCommand* m = Make(CommandStyle::InputWindow);
    m->Open(false, false);
    owner.codes.clear();
    EXPECT_EQ(m->Cancel(), 1u);
    EXPECT_TRUE(owner.codes.empty());
    EXPECT_EQ(m->live, 1);
}

TEST_F(MenuCommandTest, CancelledSubMenuReopensItsParent) {
    MenuCommand* parent = Make();
    parent->Open(false, false);
    owner.decideAnswer = DecideKeep;
    EXPECT_EQ(parent->TryDecide(2), static_cast<u32>(DecideKeep));
    MenuCommand* child = Make(0, 3);
    child->parentMenu = parent;
    child->Open(false, false);
    EXPECT_EQ(Kivo::Framework::CurrentFocusStack().focus, child);
    Frame(); // the open transition
    Frame(Button::Cancel, Kivo::Framework::DecideCancel);
    EXPECT_EQ(child->live, 0);
    EXPECT_EQ(parent->live, 1);
    EXPECT_EQ(Kivo::Framework::CurrentFocusStack().focus, parent);
}

TEST_F(MenuCommandTest, TheSlowOpenIsTakenOnce) {
    MenuCommand* slow = Make(CommandStyle::SlowOpen);
    EXPECT_STREQ(slow->TakeOpenAnimName(), "CommandOpenSlow");
    EXPECT_STREQ(slow->TakeOpenAnimName(), "CommandOpen");
    slow->slowOpenRequest = 1;
    slow->Open(false, false);
    EXPECT_EQ(slow->slowOpenRequest, 0);
    MenuCommand* plain = Make();
    EXPECT_STREQ(plain->TakeOpenAnimName(), "CommandOpen");
    EXPECT_EQ(plain->slowOpenRequest, 1);
}

} // namespace

namespace {

static_assert(kivo::tools::MenuDataWriter::kCommandTableWord == MenuCommandTableWord);
static_assert(kivo::tools::MenuDataWriter::kIconTableWord == MenuIconTableWord);

TEST(MenuCommandData, TablesAreReadFromTheMenuDataWithinTheFile) {
    kivo::tools::MenuDataWriter w;
    w.setCommandTable({{8001, 1, 0, 0}, {8002, 2, 8006, 8007}, {8003, 3, 0, 0}});
    w.setIconTable({{4, false}, {12, true}, {30, false}, {31, true}});
    std::vector<u8> file = w.build();
    UseMenuCommandData(file.data(), file.size());
    ASSERT_EQ(g_menuCommandTable.count, 3u);
    MenuCommandRow row;
    ASSERT_TRUE(GetMenuCommandRow(1, row));
    EXPECT_EQ(row.nameTextId, 8002);
    EXPECT_EQ(row.iconRow, 2);
    EXPECT_EQ(row.padSubLabel, 8006);
    EXPECT_EQ(row.pointerSubLabel, 8007);
    EXPECT_FALSE(GetMenuCommandRow(3, row));
    EXPECT_FALSE(GetMenuCommandRow(-1, row));
    EXPECT_STREQ(GetIconPartsName(1), "com_icon_0012_00_sqr");
    EXPECT_STREQ(GetIconPartsName(2), "com_icon_0030_00");

    // A file cut inside the icon table (the last section) keeps only its whole rows.
    file.resize(file.size() - 3);
    UseMenuCommandData(file.data(), file.size());
    EXPECT_EQ(g_menuCommandTable.count, 3u);
    EXPECT_EQ(g_menuIconTable.count, 3u);
    EXPECT_STREQ(GetIconPartsName(3), "com_icon_0003_00"); // outside: the argument itself

    // Rows of six bytes read the missing pointer-mode word as 0; a section offset past the
    // end leaves its table empty.
    kivo::tools::MenuDataWriter narrow;
    auto& t = narrow.table(MenuCommandTableWord, 6);
    t.ensureRows(2);
    t.setU16(1, 0, 8004);
    t.setU16(1, 4, 8009);
    std::vector<u8> six = narrow.build();
    const u32 bad = static_cast<u32>(six.size() + 64);
    std::memcpy(six.data() + 4 * MenuIconTableWord, &bad, 4);
    UseMenuCommandData(six.data(), six.size());
    ASSERT_TRUE(GetMenuCommandRow(1, row));
    EXPECT_EQ(row.nameTextId, 8004);
    EXPECT_EQ(row.padSubLabel, 8009);
    EXPECT_EQ(row.pointerSubLabel, 0);
    EXPECT_EQ(g_menuIconTable.rows, nullptr);

    UseMenuCommandData(nullptr, 0);
    EXPECT_EQ(g_menuCommandTable.rows, nullptr);
    EXPECT_EQ(g_menuIconTable.count, 0u);
}

} // namespace
