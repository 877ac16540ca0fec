#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/MenuNameInput.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuUnitList.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Application;

namespace {

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 0;
}

std::vector<i32> Commands(u8 mode, bool releaseFlag, bool charmFlag) {
    UnitDetailCommandRow rows[UnitDetailCommandCapacity];
    const int n = BuildUnitDetailCommands(mode, releaseFlag, charmFlag, rows);
    std::vector<i32> out;
    for (int i = 0; i < n; ++i)
        out.push_back(rows[i].command);
    return out;
}

// Each list mode has its own commands in display order; the class change and release go while
// the release flag is clear outside modes 6, 7 and 9, the charms while the charm flag is set.
TEST(UnitDetailCommandsTest, EachModeListsItsCommandsLessTheRemovedOnes) {
    const struct {
        u8 mode;
        bool releaseFlag, charmFlag;
        std::vector<i32> commands;
    } cases[] = {
        {0, true, false, {1, 2, 3, 4, 6, 7, 8, 5, 11, 9, 15}},
        {0, false, false, {1, 2, 3, 4, 6, 7, 5, 11, 15}},
        {10, true, true, {1, 2, 3, 4, 6, 7, 8, 5, 9, 15}},
        {5, false, false, {12, 1, 2, 3, 4, 6, 7}},
        {8, false, false, {14, 1, 2, 3, 4, 6, 7, 15}},
        {9, false, false, {9, 1, 2, 3, 4, 6, 7, 15}},
        {6, true, false, {}},
        {7, false, false, {}},
        {2, false, false, {1, 2, 3, 4, 6, 7, 15}},
        {200, true, false, {1, 2, 3, 4, 6, 7, 15}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Commands(c.mode, c.releaseFlag, c.charmFlag), c.commands)
            << "mode " << int(c.mode) << " flags " << c.releaseFlag << c.charmFlag;
    // The texts come from each command's menu-data row.
    UnitDetailCommandRow rows[UnitDetailCommandCapacity];
    ASSERT_EQ(BuildUnitDetailCommands(8, false, false, rows), 8);
    EXPECT_EQ(rows[0].menuRow, 97);
    EXPECT_EQ(rows[7].menuRow, 510);
}

class OrganizeUnitDetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (u32 i = 0; i < 3; ++i) {
            InitUnitParam(units[i]);
            units[i].unitId = static_cast<u16>(i + 1);
            list[i].unit = &units[i];
            list[i].rosterSlot = static_cast<i8>(i);
        }
        detail = &window.emplace();
        detail->CopyEntries(list, 3);
        g_sounds.clear();
        // The flows read their answers from the confirm window; an earlier test may have left one.
        DestroyConfirmWindow();
        Kivo::Framework::g_menuSePlayer = RecordSound;
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        OrganizeLastUnit = nullptr;
        // A finished visit starts the organize fade's closing.
        OrganizeFade::CloseNow();
        // A flow left asking: its dialog goes now, with the dimming it holds, not in a later
        // test's frame.
        DestroyConfirmWindow();
        if (Kivo::Framework::MenuLayerRoot* r = Kivo::Framework::GetMenuRootWindow(0);
            r != nullptr && r->root != nullptr)
            Kivo::Framework::MenuWindow::RemoveClosedChildren(r->root);
    }

    UNIT_PARAM units[3] = {};
    UnitListEntry list[3] = {};
    std::optional<OrganizeUnitDetail> window;
    OrganizeUnitDetail* detail = nullptr;
};

// Leaving by cancel ends the visit by the list mode: refused in the presentation and admission
// modes, the chosen unit kept in modes 3, 4 and 10, back to the whole army in mode 9.
TEST_F(OrganizeUnitDetailTest, BackGivesTheResultOfItsModeAndRefusesInModesFiveToSeven) {
    const struct {
        u8 mode;
        i8 phase;
        bool keepsUnit;
    } cases[] = {{0, 3, false}, {2, 3, false}, {3, 4, true},  {4, 4, true},  {10, 4, true},
                 {9, 5, false}, {5, 1, false}, {6, 1, false}, {7, 1, false}, {8, 3, false}};
    for (const auto& c : cases) {
        detail->mode = c.mode;
        detail->phase = OrganizeUnitDetail::Running;
        detail->cursor = 1;
        OrganizeLastUnit = nullptr;
        EXPECT_TRUE(detail->Back(false));
        EXPECT_EQ(detail->phase, c.phase) << "mode " << int(c.mode);
        EXPECT_EQ(OrganizeLastUnit, c.keepsUnit ? &units[1] : nullptr) << "mode " << int(c.mode);
        EXPECT_EQ(detail->CanGoBack(), c.mode < 5 || c.mode > 7) << "mode " << int(c.mode);
    }
}

// The screen gets every input after the focus: its own cancel goes back unless a list or the
// item menu took that cancel in the same frame, and a later frame's cancel is its own again.
TEST_F(OrganizeUnitDetailTest, TheScreensOwnCancelGoesBackUnlessAWindowOfItTookItThisFrame) {
    Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    const Kivo::Framework::MenuInputState saved = in;
    u32& frame = Kivo::Framework::g_menuSystem.currentFrame;
    const u32 savedFrame = frame;
    detail->mode = 0;
    detail->phase = OrganizeUnitDetail::Running;
    in.source = Kivo::Framework::InputSourcePad;
    in.trigger = Kivo::Framework::MenuButton::Cancel;
    frame = 40;
    detail->NoteCancelTaken();
    detail->OnInput();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::Running);
    detail->NoteCancelTaken();
    frame = 41;
    detail->OnInput();
    EXPECT_EQ(detail->phase, 3);
    // Without the cancel, or in a mode that may not leave, nothing happens.
    detail->phase = OrganizeUnitDetail::Running;
    detail->finishing = 0;
    in.trigger = Kivo::Framework::MenuButton::Decide;
    detail->OnInput();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::Running);
    detail->mode = 6;
    in.trigger = Kivo::Framework::MenuButton::Cancel;
    detail->OnInput();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::Running);
    in = saved;
    frame = savedFrame;
}

// A list of 255 entries is held to 105; each copy keeps only its unit, slots, the flag 0x10 and
// its battle values, and loses its order number.
TEST_F(OrganizeUnitDetailTest, TheCopyOfTheListHoldsAtMost105EntriesWithTheirSevenFields) {
    std::vector<UnitListEntry> many(255);
    for (u32 i = 0; i < many.size(); ++i) {
        many[i].unit = &units[i % 3];
        many[i].index = static_cast<u8>(i);
        many[i].rosterSlot = static_cast<i8>(i % 100);
        many[i].flags = 0xFFFF;
        many[i].battleSlot = 7;
        many[i].spareHalf = 0x1234;
        many[i].mark = 9;
        many[i].number = 42;
    }
    detail->CopyEntries(many.data(), 255);
    EXPECT_EQ(detail->entryCount, UnitDetailEntryCapacity);
    const UnitListEntry& e = detail->entries[104];
    EXPECT_EQ(e.unit, &units[104 % 3]);
    EXPECT_EQ(e.index, 104);
    EXPECT_EQ(e.rosterSlot, 4);
    EXPECT_EQ(e.flags, 0x10);
    EXPECT_EQ(e.battleSlot, 7);
    EXPECT_EQ(e.spareHalf, 0x1234);
    EXPECT_EQ(e.mark, 9);
    EXPECT_EQ(e.number, 0);
}

// Codes 8 and 9 stop at the ends of the list; 10 and 11 go round when the list wraps, and show
// the same unit again when it does not. Each switch plays sound 48.
TEST_F(OrganizeUnitDetailTest, SwitchingUnitsStopsAtTheEndsUnlessTheListWraps) {
    const struct {
        i16 from;
        bool next;
        i32 code;
        u8 wraps;
        i16 to;
        bool sound;
    } cases[] = {
        {0, false, 8, 1, 0, false}, {0, false, 10, 1, 2, true}, {0, false, 10, 0, 0, true}, {2, true, 9, 1, 2, false},
        {2, true, 11, 1, 0, true},  {1, true, 9, 1, 2, true},   {1, false, 8, 1, 0, true},
    };
    for (const auto& c : cases) {
        detail->cursor = c.from;
        detail->listWraps = c.wraps;
        g_sounds.clear();
        if (c.next)
            detail->SelectNextUnit(c.code);
        else
            detail->SelectPreviousUnit(c.code);
        EXPECT_EQ(detail->cursor, c.to) << "from " << c.from << " code " << c.code;
        EXPECT_EQ(detail->CurrentUnit(), &units[c.to]);
        EXPECT_EQ(g_sounds == std::vector<i32>{48}, c.sound) << "from " << c.from << " code " << c.code;
    }
    // One entry: the list refuses to move.
    detail->CopyEntries(list, 1);
    detail->cursor = 0;
    g_sounds.clear();
    detail->SelectNextUnit(11);
    detail->SelectPreviousUnit(10);
    EXPECT_EQ(detail->cursor, 0);
    EXPECT_TRUE(g_sounds.empty());
}

} // namespace

namespace {

// The context menu and the command window leave the class change and release out while the
// release flag is clear (except in modes 6, 7 and 9) and the charms while the charm flag is set.
TEST(UnitDetailContextTest, ExclusionsFollowTheModeAndBothFlags) {
    const struct {
        u8 mode;
        bool releaseFlag, charmFlag;
        std::vector<u8> removed;
    } cases[] = {
        {0, false, false, {8, 9}}, {0, true, false, {}},         {9, false, false, {}},  {6, false, true, {11}},
        {7, false, false, {}},     {2, false, true, {8, 9, 11}}, {10, true, true, {11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildContextExclusions(c.mode, c.releaseFlag, c.charmFlag), c.removed)
            << "mode " << int(c.mode) << " flags " << c.releaseFlag << c.charmFlag;
    // Each mode shows its command set; the sets hold the modes' command tables.
    const struct {
        u8 mode;
        int set, rows;
    } sets[] = {{0, 0, 11}, {10, 0, 11}, {2, 1, 7}, {5, 2, 7}, {9, 3, 8}, {8, 4, 8}, {6, 5, 0}, {7, 5, 0}};
    for (const auto& s : sets) {
        EXPECT_EQ(UnitDetailContextSet(s.mode), s.set) << "mode " << int(s.mode);
        EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(s.set).count, s.rows) << "set " << s.set;
        UnitDetailCommandRow rows[UnitDetailCommandCapacity];
        EXPECT_EQ(BuildUnitDetailCommands(s.mode, true, false, rows), s.rows) << "mode " << int(s.mode);
    }
    EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(6).rows, nullptr);
    EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(-1).count, 0);
}

// A set the table does not hold, or one with every command removed, opens nothing; a choice
// without an on-select function leaves the menu open.
TEST(UnitDetailContextTest, AMissingSetOpensNothingAndAChoiceNeedsItsFunction) {
    std::optional<OrganizeUnitDetailContextMenu> menu;
    menu.emplace();
    EXPECT_FALSE(menu->OpenForContext(7, {}, 100, 100));
    EXPECT_FALSE(menu->OpenForContext(5, {}, 100, 100));
    EXPECT_EQ(menu->itemCount, 0);
    EXPECT_FALSE(menu->OnSelect(15));
    std::vector<u8> chosen;
    menu->onSelect = [&chosen](u8 id) { chosen.push_back(id); };
    menu->busy = 1;
    (void)menu->OnSelect(0x10F);
    EXPECT_EQ(chosen, std::vector<u8>{15}) << "the low byte of the value";
}

} // namespace

namespace {

// The army is the flows' to change: each test starts from an empty one and gives it back.
struct ArmyGuard {
    std::unique_ptr<ARMY> saved = std::make_unique<ARMY>(g_army);
    ArmyGuard() { std::memset(static_cast<void*>(&g_army), 0, sizeof g_army); }
    ~ArmyGuard() { g_army = *saved; }
};

ARMY_UNIT_SLOT& UseSlot(int slot, u16 unitId, u8 flags = 0) {
    ARMY_UNIT_SLOT& s = g_army.roster[slot];
    s.inUse = 1;
    InitUnitParam(s.param);
    s.param.unitId = unitId;
    s.param.flags = flags;
    return s;
}

// One step of a flow with no confirm window up: a menu system that earlier tests started makes
// real windows, which would keep the flow waiting for a player.
template <class Update> bool Answered(Update update) {
    DestroyConfirmWindow();
    return update();
}

// Steps a flow until it ends; the number of steps, or -1 past the limit.
template <class Step> int StepsUntilEnd(Step step, int limit = 400) {
    for (int i = 1; i <= limit; ++i)
        if (step()) return i;
    return -1;
}

// Without a confirm window every question reads the stored answer at once and every notice is
// closed: the flows run on the answers the test stores.
TEST_F(OrganizeUnitDetailTest, AdmittingIntoAFullArmyShowsItsNoticeAndLeavesWithFive) {
    ArmyGuard army;
    // 99 members count; a unit that stays with flag 0x20 does not, unless it has 0x40 too.
    for (int i = 0; i < 99; ++i)
        UseSlot(i, static_cast<u16>(100 + i));
    UseSlot(99, 300, 0x20);
    EXPECT_EQ(CountCountedMembers(), 99);
    detail->state = UnitDetailCommand::Admit;
    detail->StartUnitChoice(&units[0]);
    EXPECT_EQ(detail->flowState, 11);
    detail->storedCursor = 0;
    EXPECT_FALSE(Answered([this] { return detail->UpdateUnitChoice(); }));
    EXPECT_EQ(detail->flowState, 7) << "99 members: there is room, notice 1014";
    EXPECT_EQ(g_sounds, std::vector<i32>{40});

    UseSlot(99, 300, 0x60);
    EXPECT_EQ(CountCountedMembers(), 100);
    detail->phase = OrganizeUnitDetail::Running;
    detail->state = UnitDetailCommand::Admit;
    detail->StartUnitChoice(&units[0]);
    detail->storedCursor = 0;
    EXPECT_FALSE(Answered([this] { return detail->UpdateUnitChoice(); }));
    EXPECT_EQ(detail->flowState, 6) << "notice 1030";
    EXPECT_TRUE(Answered([this] { return detail->UpdateUnitChoice(); }));
    EXPECT_EQ(detail->flowResult, 1);
    detail->EndFlow();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::FinishedArmy);
}

// In list mode 9 the unit chosen to make room leaves the army and the unit presented joins it in
// the same flow; sounds 41 (the release) and 40 (the admission) play in that order.
TEST_F(OrganizeUnitDetailTest, TheReleaseFlowOfModeNineAdmitsTheShownUnitInPlace) {
    ArmyGuard army;
    ARMY_UNIT_SLOT& leaving = UseSlot(4, 20);
    UNIT_PARAM newcomer;
    InitUnitParam(newcomer);
    newcomer.unitId = 21;
    UnitListEntry shown[2] = {};
    shown[0].unit = &newcomer;
    shown[1].unit = &leaving.param;
    detail->CopyEntries(shown, 2);
    detail->cursor = 0;
    detail->mode = 9;
    detail->state = UnitDetailCommand::Release;
    detail->StartUnitConfirm(&leaving.param);
    ASSERT_EQ(detail->flowState, 1);
    g_sounds.clear();
    // Yes to both questions.
    const int steps = StepsUntilEnd([this] {
        if (detail->flowState == 1 || detail->flowState == 4) detail->storedCursor = 0;
        return Answered([this] { return detail->UpdateUnitConfirm(); });
    });
    ASSERT_GT(steps, 0);
    EXPECT_EQ(detail->flowResult, 2);
    EXPECT_EQ(g_army.roster[4].inUse, 0) << "the released unit's slot is free";
    ARMY_UNIT_SLOT* joined = FindMember(g_army, 21);
    ASSERT_NE(joined, nullptr) << "the shown unit joined";
    EXPECT_EQ(g_sounds, (std::vector<i32>{41, 40}));
}

// A name typed longer than the unit's name text is cut at a character boundary inside it; the
// record's default name id after the text is left alone.
TEST(UnitDetailRenameTest, ALongNameIsCutInsideTheNameTextAtACharacterBoundary) {
    const struct {
        const char* name;
        std::size_t capacity;
        const char* kept;
    } cases[] = {
        {"Wren", 8, "Wren"},
        {"Abcdefgh", 8, "Abcdefg"},
        // "é" is two bytes: the cut falls inside it, so it goes whole.
        {"Abcdef\xC3\xA9xyz", 8, "Abcdef"},
        {"Abcde\xC3\xA9xyz", 8, "Abcde\xC3\xA9"},
        {"", 8, ""},
    };
    for (const auto& c : cases) {
        char text[16];
        std::memset(text, 'Q', sizeof text);
        CopyUnitNameText(text, c.capacity, c.name);
        EXPECT_STREQ(text, c.kept) << c.name;
        EXPECT_EQ(text[c.capacity], 'Q') << "nothing past the name text: " << c.name;
    }
    STORED_NAME record{};
    record.defaultNameId = 0x1234;
    record.languageTag = 3;
    const std::string longName(200, 'n');
    CopyUnitNameText(record.text, sizeof record.text, longName.c_str());
    EXPECT_EQ(std::strlen(record.text), sizeof record.text - 1);
    EXPECT_EQ(record.defaultNameId, 0x1234);
    EXPECT_EQ(record.languageTag, 3);
}

// The choice's third answer renames the unit through the name entry, which types over the unit's
// name, and asks again; a cancelled entry keeps the name the unit had, whatever was typed.
TEST_F(OrganizeUnitDetailTest, RenamingWritesTheEnteredNameAndAsksTheChoiceAgain) {
    ArmyGuard army;
    // The resident entry controller, standing open: the flow's requests only set it up.
    ASSERT_EQ(g_menuNameInput, nullptr);
    MenuNameInput controller;
    controller.flags |= Kivo::Framework::MenuWindowFlags::Open;
    controller.closed = 0;
    g_menuNameInput = &controller;
    MenuNameInput* entry = &controller;
    ARMY_UNIT_SLOT& member = UseSlot(2, 30);
    std::snprintf(member.name.text, sizeof member.name.text, "Old");
    member.name.defaultNameId = 77;
    const struct {
        const char* typed;
        bool cancelled;
    } cases[] = {
        {"A very long new name that does not fit in the name text of a unit", false},
        {"Typed then cancelled", true},
        {"Wren", false},
    };
    for (const auto& c : cases) {
        detail->state = UnitDetailCommand::Admit;
        detail->StartUnitChoice(&member.param);
        detail->storedCursor = 2;
        const std::string before = member.name.text;
        ASSERT_FALSE(Answered([this] { return detail->UpdateUnitChoice(); }));
        ASSERT_EQ(detail->flowState, 14);
        int steps = 0;
        // Nothing runs the fade here: each step finds it gone.
        while (detail->renameState == 0 && steps++ < 10) {
            OrganizeFade::CloseNow();
            (void)Answered([this] { return detail->UpdateUnitChoice(); });
        }
        ASSERT_EQ(detail->renameState, 1) << c.typed << " flow " << int(detail->flowState);
        ASSERT_EQ(entry->mode, MenuNameInput::UnitName);
        ASSERT_EQ(entry->destination, detail->nameBuffer) << "the entry writes the screen's buffer";
        EXPECT_STREQ(entry->initialText, before.c_str()) << "it starts from the unit's name";
        // The player is still typing: the flow waits.
        entry->closed = 0;
        entry->done = 0;
        (void)Answered([this] { return detail->UpdateUnitChoice(); });
        EXPECT_EQ(detail->renameState, 1);
        EXPECT_EQ(std::string(member.name.text), before);
        std::snprintf(entry->destination, sizeof detail->nameBuffer, "%s", c.typed);
        entry->done = 1;
        entry->cancelled = c.cancelled ? 1 : 0;
        while (detail->flowState == 14 && steps++ < 20) {
            OrganizeFade::CloseNow();
            (void)Answered([this] { return detail->UpdateUnitChoice(); });
        }
        EXPECT_EQ(detail->flowState, 11) << "the choice is asked again";
        const std::size_t fits = std::min(sizeof detail->nameBuffer, sizeof member.name.text) - 1;
        EXPECT_EQ(std::string(member.name.text), c.cancelled ? before : std::string(c.typed).substr(0, fits)) << c.typed;
        EXPECT_EQ(member.name.defaultNameId, 77);
        EXPECT_EQ(member.param.unitId, 30);
        detail->storedCursor = -1;
        EXPECT_TRUE(Answered([this] { return detail->UpdateUnitChoice(); }));
    }
    g_menuNameInput = nullptr;
}

// The presentation of mode 7 plays sound 59, goes on once the sound has stopped and reaches the
// release flow's first notice within a bounded number of frames, with no sound output at all.
TEST_F(OrganizeUnitDetailTest, ThePresentationReachesItsReleaseNoticeWithoutASoundOutput) {
    ArmyGuard army;
    ARMY_UNIT_SLOT& member = UseSlot(0, 40);
    list[0].unit = &member.param;
    detail->CopyEntries(list, 1);
    detail->mode = 7;
    detail->phase = OrganizeUnitDetail::Presenting;
    detail->presentationState = 0;
    detail->StartPresentationEffect();
    EXPECT_EQ(g_sounds, std::vector<i32>{59});
    int frames = 0;
    while (detail->presentationState != 4 && frames++ < 400) {
        DestroyConfirmWindow();
        detail->UpdatePresentation();
        detail->UpdatePresentationEffect();
    }
    EXPECT_EQ(detail->presentationState, 4);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(detail->flowState, 5) << "the unit's line of the release flow";
}

// A visit starts by its mode: the presentation modes on their release command, modal, with the
// opening sound; mode 5 on its admission, waiting first for its notice when asked; the others
// on the first command.
TEST_F(OrganizeUnitDetailTest, AReopenStartsEachModeOnItsOwnCommand) {
    const struct {
        u8 mode;
        bool confirm;
        i16 tab;
        i8 phase;
        bool sound;
    } cases[] = {
        {0, true, 1, OrganizeUnitDetail::Running, false},
        {9, true, 1, OrganizeUnitDetail::Running, false},
        {5, false, UnitDetailCommand::Admit, OrganizeUnitDetail::Running, false},
        {5, true, UnitDetailCommand::Admit, OrganizeUnitDetail::WaitingNotice, false},
        {6, false, UnitDetailCommand::Release, OrganizeUnitDetail::Presenting, true},
        {7, true, UnitDetailCommand::Release, OrganizeUnitDetail::Presenting, true},
    };
    for (const auto& c : cases) {
        DestroyConfirmWindow();
        g_sounds.clear();
        detail->mode = c.mode;
        detail->phase = OrganizeUnitDetail::Running;
        detail->currentTab = 0;
        detail->Reopen(c.confirm);
        EXPECT_EQ(detail->currentTab, c.tab) << "mode " << int(c.mode);
        EXPECT_EQ(detail->phase, c.phase) << "mode " << int(c.mode);
        EXPECT_EQ(!g_sounds.empty() && g_sounds.front() == 59, c.sound) << "mode " << int(c.mode);
        Kivo::Framework::RemoveModalWindow(Kivo::Framework::g_menuSystem.modal, detail);
    }
    DestroyConfirmWindow();
}

// A fake participant of the focus jumps; every call goes to one shared log.
struct FakeJump : IOrganizeFocusJump {
    std::vector<std::string>* log = nullptr;
    int id = 0;
    bool can = true;
    void FocusJumpOut() override { log->push_back("out " + std::to_string(id)); }
    void FocusJumpIn(const FocusJumpInfo& t, UNIT_PARAM*) override {
        log->push_back("in " + std::to_string(t.participant) + "/" + std::to_string(t.cell));
    }
    bool CanFocusJump() const override { return can; }
};

struct FakeObserver : IFocusJumpObserver {
    std::vector<std::string>* log = nullptr;
    void OnFocusJump(const FocusJumpInfo& t, const FocusJumpRequest& r) override {
        log->push_back("observer " + std::to_string(r.participant) + ">" + std::to_string(t.participant));
    }
};

class FocusJumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < FocusJumpParticipants; ++i) {
            fakes[i].log = &log;
            fakes[i].id = i;
            jumps.participants[i] = &fakes[i];
        }
        observer.log = &log;
        jumps.observer = &observer;
        Kivo::Framework::g_menuSePlayer = [](i32 id, f32) {
            g_sounds.push_back(id);
            return 0;
        };
        g_sounds.clear();
    }
    void TearDown() override { Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe; }
    // Where a jump lands: participant/cell, "none" without a target.
    std::string Land(i32 from, u8 cell, i32 direction) {
        const FocusJumpInfo* t = jumps.FindJumpTarget(FocusJumpRequest{from, cell, direction});
        return t == nullptr ? "none" : std::to_string(t->participant) + "/" + std::to_string(t->cell);
    }

    std::vector<std::string> log;
    FakeJump fakes[FocusJumpParticipants];
    FakeObserver observer;
    OrganizeUnitDetailFocusJumpMediator jumps;
};

TEST_F(FocusJumpTest, TheTableSendsEachJumpToItsFirstTargetThatMayTakeTheFocus) {
    int rows = 0;
    (void)FocusJumpTable(&rows);
    EXPECT_EQ(rows, 324);
    using D = std::vector<int>;
    const struct {
        i32 from;
        u8 cell;
        i32 direction;
        D refusing;
        const char* to;
    } cases[] = {
        {0, 0, FocusJumpDirection::Right, {}, "1/0"},      {0, 0, FocusJumpDirection::Left, {}, "none"},
        {1, 1, FocusJumpDirection::Right, {}, "6/0"},      {1, 1, FocusJumpDirection::Right, {6}, "2/0"},
        {1, 3, FocusJumpDirection::Right, {6, 2}, "none"}, {1, 9, FocusJumpDirection::Left, {}, "0/0"},
        {1, 0, FocusJumpDirection::Up, {7}, "8/0"},        {2, 0, FocusJumpDirection::Left, {}, "6/4"},
        {2, 0, FocusJumpDirection::Left, {6}, "1/1"},      {2, 2, FocusJumpDirection::Down, {}, "3/2"},
        {2, 3, FocusJumpDirection::Up, {8}, "7/0"},        {3, 0, FocusJumpDirection::Left, {}, "1/5"},
        {4, 3, FocusJumpDirection::Down, {}, "5/3"},       {5, 4, FocusJumpDirection::Left, {}, "1/9"},
        {5, 1, FocusJumpDirection::Left, {}, "none"},      {7, 2, FocusJumpDirection::Down, {1}, "2/0"},
        {7, 0, FocusJumpDirection::Up, {}, "none"},        {8, 1, FocusJumpDirection::Left, {}, "7/2"},
        {8, 3, FocusJumpDirection::Left, {7}, "1/0"},      {8, 0, FocusJumpDirection::Up, {}, "none"},
        {6, 25, FocusJumpDirection::Left, {}, "1/1"},      {6, 29, FocusJumpDirection::Right, {}, "2/0"},
        {6, 30, FocusJumpDirection::Right, {}, "none"},    {6, 4, FocusJumpDirection::Up, {}, "7/0"},
        {6, 5, FocusJumpDirection::Up, {}, "none"},        {6, 0, FocusJumpDirection::Down, {}, "none"},
    };
    for (const auto& c : cases) {
        for (FakeJump& f : fakes)
            f.can = true;
        for (int r : c.refusing)
            fakes[r].can = false;
        EXPECT_EQ(Land(c.from, c.cell, c.direction), c.to)
            << "from " << c.from << " cell " << int(c.cell) << " direction " << c.direction;
    }
}

TEST_F(FocusJumpTest, AJumpBackReturnsToWhereTheLastJumpStarted) {
    jumps.RequestJump(FocusJumpRequest{6, 7, FocusJumpDirection::Right});
    EXPECT_EQ(Land(2, 0, FocusJumpDirection::Left), "6/7");
    // Condition cell 20 is no target of the jump left, so the first row is taken.
    jumps.RequestJump(FocusJumpRequest{6, 20, FocusJumpDirection::Right});
    EXPECT_EQ(Land(2, 0, FocusJumpDirection::Left), "6/4");
    // A new unit forgets the last jump.
    jumps.RequestJump(FocusJumpRequest{6, 7, FocusJumpDirection::Right});
    jumps.SetUnit(nullptr);
    EXPECT_EQ(jumps.lastRequest.participant, 10);
    EXPECT_EQ(jumps.lastRequest.cell, 0);
    EXPECT_EQ(jumps.lastRequest.direction, 0);
    EXPECT_EQ(Land(2, 0, FocusJumpDirection::Left), "6/4");
}

TEST_F(FocusJumpTest, AJumpLeavesThenEntersThenSoundsThenTellsTheObserver) {
    jumps.RequestJump(FocusJumpRequest{0, 0, FocusJumpDirection::Right});
    EXPECT_EQ(log, (std::vector<std::string>{"out 0", "in 1/0", "observer 0>1"}));
    EXPECT_EQ(g_sounds, std::vector<i32>{1});
    EXPECT_EQ(jumps.lastRequest.participant, 0);
    // No target, or a missing participant: nothing at all.
    log.clear();
    g_sounds.clear();
    jumps.RequestJump(FocusJumpRequest{7, 0, FocusJumpDirection::Up});
    jumps.participants[3] = nullptr;
    jumps.RequestJump(FocusJumpRequest{3, 0, FocusJumpDirection::Left});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(jumps.lastRequest.participant, 0);
}

} // namespace

namespace {

// The mediator: a unit that may not be edited is taken over (phase 9, the screen waits for its
// line); the system button with no dialog open leaves as cancel does; choosing keeps the unit.
TEST_F(OrganizeUnitDetailTest, TheMediatorTakesOverAFixedUnitAndLeavesByTheSystemButton) {
    OrganizeUnitDetailMenuMediator mediator(detail);
    units[1].flags = 0x20;
    detail->phase = OrganizeUnitDetail::Running;
    EXPECT_FALSE(mediator.SelectUnitForAction(&units[0], false, false));
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::Running);
    EXPECT_EQ(detail->targetUnit, nullptr);
    EXPECT_TRUE(mediator.SelectUnitForAction(&units[1], false, false));
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::WaitingTakeOver);
    EXPECT_EQ(detail->targetUnit, &units[1]);

    detail->mode = 0;
    detail->phase = OrganizeUnitDetail::Running;
    mediator.OnSystemButtonNotice();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::FinishedList);

    detail->phase = OrganizeUnitDetail::Running;
    detail->cursor = 2;
    mediator.ChooseCurrentUnit();
    EXPECT_EQ(detail->phase, OrganizeUnitDetail::FinishedChosen);
    EXPECT_EQ(OrganizeLastUnit, &units[2]);

    // A unit change through the unit list plays 48 and shows the unit.
    g_sounds.clear();
    mediator.OnUnitListCursor(&units[0], 0);
    EXPECT_EQ(g_sounds, std::vector<i32>{48});
    // A unit picked on the strip becomes the screen's own entry.
    mediator.OnUnitListCursor(&units[1], 1);
    EXPECT_EQ(detail->cursor, 1);
    EXPECT_EQ(detail->CurrentUnit(), &units[1]);
}

// The strip's cursor finds the unit's item; a unit it does not hold, or none, puts it on item 0
// with the not-found byte set.
TEST_F(OrganizeUnitDetailTest, TheUnitStripScrollsToTheUnitOrToItsFirstItem) {
    MenuUnitListParam strip;
    strip.entries = list;
    strip.entryCount = 3;
    UNIT_PARAM stranger;
    InitUnitParam(stranger);
    const struct {
        const UNIT_PARAM* unit;
        int item;
        u8 notFound;
    } cases[] = {{&units[2], 2, 0}, {&units[0], 0, 0}, {&stranger, 0, 1}, {nullptr, 0, 1}};
    for (const auto& c : cases) {
        strip.selected = -1;
        strip.ScrollToUnit(c.unit);
        EXPECT_EQ(strip.selected, c.item);
        EXPECT_EQ(strip.notFound, c.notFound);
    }
    // An entry without a unit is never the unit's item.
    list[1].unit = nullptr;
    strip.ScrollToUnit(nullptr);
    EXPECT_EQ(strip.selected, 0);
    EXPECT_EQ(strip.notFound, 1);
    // Without its cursor window the strip has nothing to move at once.
    strip.cursorDirty = 0;
    strip.ShowUnit(&units[2]);
    EXPECT_EQ(strip.selected, 2);
    EXPECT_EQ(strip.cursorDirty, 0);
}

// The pointer's navigation mark over a dialog: the plain mark unless the pointer is inside a
// list dialog, the list mark over a list's row, nothing inside a list dialog off its rows.
TEST_F(OrganizeUnitDetailTest, TheNavigationMarkFollowsTheDialogAndTheListUnderThePointer) {
    const struct {
        bool areaDialog, inside, onList;
        i32 row;
    } cases[] = {
        {false, true, false, -1},  {false, true, true, 13},  {true, true, false, 10}, {true, true, true, 10},
        {false, false, false, 10}, {false, false, true, 13}, {true, false, true, 13},
    };
    for (const auto& c : cases) {
        detail->navigationRow = -1;
        detail->UpdateNavigationHint(c.areaDialog, c.inside, c.onList);
        EXPECT_EQ(detail->navigationRow, c.row) << c.areaDialog << c.inside << c.onList;
    }
}

// A screen without the organize top's strip (list mode 5, or no top) pages through nothing on
// it and forgets nothing when the strip goes.
TEST_F(OrganizeUnitDetailTest, WithoutTheTopsStripTheScreenAttachesNothing) {
    detail->mode = 0;
    detail->AttachUnitList(&units[0]);
    EXPECT_EQ(detail->unitList, nullptr);
    detail->DetachUnitList();
    EXPECT_EQ(detail->unitList, nullptr);
    // Without its command window the restore changes nothing.
    detail->returnCode = 0;
    detail->RestoreTabList(false);
    EXPECT_EQ(detail->returnCode, 0);
}

} // namespace

namespace {

// A command the unit may not use explains itself: the item bag, the class change by its reason,
// the charms; the other commands say nothing.
TEST(UnitDetailHelpTest, ADisabledCommandShowsWhyItIsNotForTheUnit) {
    UNIT_PARAM unit;
    InitUnitParam(unit);
    const struct {
        i32 command;
        i32 text;
    } cases[] = {{UnitDetailCommand::ItemMenu, 5080},
                 {UnitDetailCommand::Charms, 5114},
                 {UnitDetailCommand::Arms, 0},
                 {UnitDetailCommand::Release, 0},
                 {UnitDetailCommand::Leave, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UnitDetailHelpText(c.command, &unit), c.text) << "command " << c.command;
    EXPECT_EQ(UnitDetailHelpText(UnitDetailCommand::ClassChange, &unit), static_cast<i32>(CheckUnitUsable(&unit)));
    EXPECT_EQ(UnitDetailHelpText(UnitDetailCommand::ClassChange, nullptr), 0);
    // The item use names why the unit may not use it; a unit outside the roster gets 5064.
    const char* argument = "stale";
    EXPECT_EQ(UnitDetailHelpText(UnitDetailCommand::ItemUse, &unit, &argument), 5064);
    EXPECT_EQ(argument, nullptr);
    EXPECT_EQ(UnitDetailHelpText(UnitDetailCommand::ItemUse, nullptr, &argument), 0);
    unit.templateMarker = 1;
    EXPECT_EQ(UnitDetailHelpText(UnitDetailCommand::ItemUse, &unit), 5062);
}

} // namespace
