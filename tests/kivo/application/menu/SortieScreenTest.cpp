#include "kivo/application/menu/SortieScreen.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "kivo/application/core/GameStateSwitch.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/framework/MenuInputState.h"
#include "writers/PictureWriter.h"

using namespace Kivo::Application;
namespace Btn = Kivo::Framework::MenuButton;

namespace {

constexpr u32 StartButton = 0x100, ContextButton = 0x400, RemoveButton = 0x800;

// A panel over four list units (roster slots 0-3); slot 3 must go out.
struct PanelFixture {
    SortieFormation formation;
    UnitListEntry entries[4] = {};
    SortiePanelView view;
    SortiePanelPad pad;
    PanelFixture() {
        formation.ResetCells();
        for (i8 i = 0; i < 4; ++i)
            entries[i].rosterSlot = i;
        entries[3].flags = SortieEntryFlag::Required;
        view.formation = &formation;
        view.entries = entries;
        view.entryCount = 4;
        view.shownCount = 4;
    }
    int Press(u32 trigger) { return pad.TakeInput(view, trigger, 0); }
    int Move(u32 repeat) { return pad.TakeInput(view, 0, repeat); }
    i8 SlotAt(i16 c, i16 r) {
        const SortieCell* cell = formation.FindCellAt(c, r);
        return cell != nullptr ? cell->slot : -1;
    }
};

TEST(SortiePanelTest, ThePadMovesTheCursorAndTheOptionTurnsTheMapping) {
    const struct {
        bool rotate;
        u32 key;
        i16 x, y; // from (1, 1)
    } cases[] = {
        {false, Btn::Right, 2, 1}, {false, Btn::Left, 0, 1}, {false, Btn::Down, 1, 2}, {false, Btn::Up, 1, 0},
        {true, Btn::Down, 2, 1},   {true, Btn::Up, 0, 1},    {true, Btn::Left, 1, 2},  {true, Btn::Right, 1, 0},
    };
    for (const auto& c : cases) {
        PanelFixture p;
        p.view.rotate = c.rotate;
        p.pad.cursorX = p.pad.cursorY = 1;
        EXPECT_EQ(p.Move(c.key), 1);
        EXPECT_EQ(p.pad.cursorX, c.x) << "rotate " << c.rotate << " key " << c.key;
        EXPECT_EQ(p.pad.cursorY, c.y) << "rotate " << c.rotate << " key " << c.key;
    }
}

TEST(SortiePanelTest, TheGridEdgesHandOverOrStay) {
    PanelFixture p;
    p.pad.cursorX = 3;
    p.pad.cursorY = 0;
    EXPECT_EQ(p.Move(Btn::Up), 0) << "up from row 0 without reserved units does nothing";
    EXPECT_EQ(p.pad.state, SortiePanelState::Grid);
    EXPECT_EQ(p.Move(Btn::Right), 1);
    EXPECT_EQ(p.pad.state, SortiePanelState::Buttons) << "right from (3, 0) goes to the button window";
    PanelFixture q;
    q.view.reservedCount = 2;
    q.pad.cursorX = 3;
    q.pad.cursorY = 0;
    EXPECT_EQ(q.Move(Btn::Right), 1);
    EXPECT_EQ(q.pad.state, SortiePanelState::Reserved);
    PanelFixture l;
    l.pad.cursorX = 0;
    EXPECT_EQ(l.Move(Btn::Left), 1);
    EXPECT_EQ(l.pad.state, SortiePanelState::LeftGrid);
    EXPECT_EQ(l.pad.previousState, SortiePanelState::Grid);
}

TEST(SortiePanelTest, TheReservedRowMovesByItsTableAndLeavesToTheGridOrTheButtons) {
    // From the grid's (3, 0) the row is entered on its unit whose left leads back.
    const struct {
        u8 count;
        i8 entered;
    } entries[] = {{1, 0}, {2, 0}, {3, 2}, {4, 3}, {5, 3}};
    for (const auto& c : entries) {
        PanelFixture p;
        p.view.reservedCount = c.count;
        p.pad.cursorX = 3;
        p.pad.cursorY = 0;
        EXPECT_EQ(p.Move(Btn::Up), 1);
        EXPECT_EQ(p.pad.state, SortiePanelState::Reserved);
        EXPECT_EQ(p.pad.reservedCursor, c.entered) << "count " << int(c.count);
    }
    const i8 slots[5] = {3, 1, 0, 2, -1};
    const struct {
        u8 count;
        i8 from;
        u32 key;
        u8 state;
        i8 to; // reservedCursor (Reserved) or the button row (Buttons)
    } moves[] = {
        {5, 1, Btn::Right, SortiePanelState::Reserved, 4}, {5, 4, Btn::Right, SortiePanelState::Reserved, 4}, // no move
        {5, 3, Btn::Left, SortiePanelState::Grid, 0},      {3, 0, Btn::Left, SortiePanelState::Reserved, 2},
        {2, 1, Btn::Up, SortiePanelState::Buttons, 2},     {2, 1, Btn::Down, SortiePanelState::Buttons, -1},
    };
    for (const auto& m : moves) {
        PanelFixture p;
        p.view.reservedCount = m.count;
        p.view.reservedSlots = slots;
        p.pad.state = SortiePanelState::Reserved;
        p.pad.reservedCursor = m.from;
        const int sound = p.Move(m.key);
        EXPECT_EQ(p.pad.state, m.state) << int(m.count) << "/" << int(m.from) << " key " << m.key;
        if (m.state == SortiePanelState::Reserved) {
            EXPECT_EQ(p.pad.reservedCursor, m.to);
        }
        if (m.state == SortiePanelState::Buttons) {
            EXPECT_EQ(p.pad.buttonRow, m.to);
        }
        if (m.state == SortiePanelState::Grid) {
            EXPECT_EQ(p.pad.cursorX, 3);
            EXPECT_EQ(p.pad.cursorY, 0);
        }
        EXPECT_EQ(sound, m.from == 4 && m.key == Btn::Right ? 0 : 1);
    }
    PanelFixture d;
    d.view.reservedCount = 5;
    d.view.reservedSlots = slots;
    d.pad.state = SortiePanelState::Reserved;
    d.pad.reservedCursor = 1;
    EXPECT_EQ(d.Press(Btn::Decide), 2);
    EXPECT_EQ(d.pad.state, SortiePanelState::ShowStatus) << "a decided reserved unit shows its status";
    EXPECT_EQ(d.pad.previousState, SortiePanelState::Reserved);
    EXPECT_EQ(d.pad.focusSlot, 1);
    for (const auto& [cursor, mask] : {std::pair<i8, u32>{0, 0x18}, {4, 0x10}}) {
        PanelFixture c;
        c.view.reservedCount = 5;
        c.view.reservedSlots = slots;
        c.pad.state = SortiePanelState::Reserved;
        c.pad.reservedCursor = cursor;
        EXPECT_EQ(c.Press(ContextButton), 0);
        EXPECT_EQ(c.pad.state, SortiePanelState::Context);
        EXPECT_EQ(c.pad.contextMask, mask) << "reserved index " << int(cursor);
    }
}

TEST(SortiePanelTest, HoldSwapAndOfferTheCell) {
    PanelFixture p;
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[0], 0, 2));
    // Hold (0, 2), move right and decide: the unit moves to the free cell.
    EXPECT_EQ(p.Press(Btn::Decide), 2);
    EXPECT_EQ(p.pad.state, SortiePanelState::Held);
    p.Move(Btn::Right);
    EXPECT_EQ(p.Press(Btn::Decide), 2);
    EXPECT_EQ(p.SlotAt(1, 2), 0);
    EXPECT_EQ(p.SlotAt(0, 2), -1);
    // Two units swap.
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[1], 0, 2));
    p.Press(Btn::Decide);
    p.Move(Btn::Left);
    p.Press(Btn::Decide);
    EXPECT_EQ(p.SlotAt(0, 2), 0);
    EXPECT_EQ(p.SlotAt(1, 2), 1);
    // Deciding the held cell again offers it to the list; with no list entry it is refused.
    p.Press(Btn::Decide);
    p.view.shownCount = 0;
    EXPECT_EQ(p.Press(Btn::Decide), 4);
    EXPECT_EQ(p.pad.state, SortiePanelState::Held) << "the hold stays";
    p.view.shownCount = 4;
    EXPECT_EQ(p.Press(Btn::Decide), 2);
    EXPECT_EQ(p.pad.state, SortiePanelState::OfferCell);
    // Cancel ends a hold; from the grid it asks to leave.
    PanelFixture c;
    c.Press(Btn::Decide);
    EXPECT_EQ(c.Press(Btn::Cancel), 3);
    EXPECT_EQ(c.pad.state, SortiePanelState::Grid);
    c.Press(Btn::Cancel);
    EXPECT_EQ(c.pad.state, SortiePanelState::Leave);
}

TEST(SortiePanelTest, ARequiredUnitIsNeverTakenOut) {
    PanelFixture p;
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[3], 0, 2));
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[1], 1, 2));
    EXPECT_EQ(p.Press(RemoveButton), 2);
    EXPECT_EQ(p.pad.state, SortiePanelState::ShowStatus);
    EXPECT_EQ(p.pad.focusSlot, 3);
    EXPECT_EQ(p.pad.previousState, SortiePanelState::Grid);
    EXPECT_EQ(p.SlotAt(0, 2), 3);
    p.pad.state = SortiePanelState::Grid;
    p.Move(Btn::Right);
    p.Press(RemoveButton);
    EXPECT_EQ(p.SlotAt(1, 2), -1);
    EXPECT_EQ(p.entries[1].flags & SortieEntryFlag::Placed, 0) << "the removed unit's entry is not placed";
    // Offering the cell of a required unit shows its status instead.
    p.pad = SortiePanelPad{};
    p.Press(Btn::Decide);
    p.Press(Btn::Decide);
    EXPECT_EQ(p.pad.state, SortiePanelState::ShowStatus);
}

TEST(SortiePanelTest, TheContextMaskFollowsTheCellAndTheHold) {
    PanelFixture p;
    EXPECT_EQ(p.pad.ContextMaskAt(p.view), 0x10u) << "an empty cell";
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[0], 0, 2));
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[1], 1, 2));
    EXPECT_EQ(p.pad.ContextMaskAt(p.view), 0x1Du) << "a placed unit";
    p.Press(Btn::Decide);
    EXPECT_EQ(p.pad.ContextMaskAt(p.view), 0x1Eu) << "the held cell";
    p.Move(Btn::Right);
    EXPECT_EQ(p.pad.ContextMaskAt(p.view), 0x19u) << "another cell while holding";
    p.Press(ContextButton);
    EXPECT_EQ(p.pad.state, SortiePanelState::Context);
    EXPECT_EQ(p.pad.contextMask, 0x19u);
    EXPECT_EQ(p.Press(Btn::Decide), 0) << "the panel waits while its context menu is open";
    PanelFixture s;
    s.Press(Btn::Decide);
    s.Press(StartButton);
    EXPECT_EQ(s.pad.state, SortiePanelState::Start);
    EXPECT_EQ(s.pad.previousState, SortiePanelState::Grid) << "a hold ends before the start";
}

TEST(SortiePanelTest, AFullPanelRefusesAnotherUnit) {
    PanelFixture p;
    UnitListEntry many[13] = {};
    p.view.entries = many;
    p.view.entryCount = 13;
    for (i8 i = 0; i < 13; ++i)
        many[i].rosterSlot = i;
    for (u32 i = 0; i < 12; ++i)
        ASSERT_TRUE(SetCellUnit(p.view, &many[i], -1, -1)) << i;
    // The free cells were taken in placement order.
    EXPECT_EQ(p.SlotAt(0, 2), 0);
    EXPECT_EQ(p.SlotAt(3, 2), 3);
    EXPECT_EQ(p.SlotAt(0, 1), 4);
    EXPECT_EQ(p.SlotAt(3, 0), 11);
    EXPECT_FALSE(SetCellUnit(p.view, &many[12], -1, -1));
    EXPECT_EQ(many[12].flags & SortieEntryFlag::Placed, 0);
    // A named cell takes the unit and frees the one that stood there.
    EXPECT_TRUE(SetCellUnit(p.view, &many[12], 1, 1));
    EXPECT_EQ(p.SlotAt(1, 1), 12);
    EXPECT_EQ(many[5].flags & SortieEntryFlag::Placed, 0);
}

// The pointer's presses on cells: a free entry held by a press goes to the cell pressed next
// (a full panel refuses it and keeps it held), a held cell swaps with the next one pressed, and
// a press on the held cell only lets it go.
TEST(SortiePanelTest, ThePointersPressPlacesTheHeldEntryHoldsAndSwaps) {
    using namespace SortiePanelState;
    PanelFixture p;
    p.pad.state = EntryHeld;
    EXPECT_EQ(p.pad.PressCell(p.view, 1, 2, &p.entries[0]), 2);
    EXPECT_EQ(p.SlotAt(1, 2), 0);
    EXPECT_EQ(p.pad.state, Grid);
    EXPECT_NE(p.entries[0].flags & SortieEntryFlag::Placed, 0);

    EXPECT_EQ(p.pad.PressCell(p.view, 1, 2, nullptr), 2);
    EXPECT_EQ(p.pad.state, Held);
    EXPECT_EQ(p.pad.PressCell(p.view, 3, 0, nullptr), 2) << "onto a free cell";
    EXPECT_EQ(p.pad.state, Grid);
    EXPECT_EQ(p.SlotAt(3, 0), 0);
    EXPECT_EQ(p.SlotAt(1, 2), -1);
    ASSERT_TRUE(SetCellUnit(p.view, &p.entries[1], 0, 0));
    (void)p.pad.PressCell(p.view, 3, 0, nullptr);
    (void)p.pad.PressCell(p.view, 0, 0, nullptr);
    EXPECT_EQ(p.SlotAt(0, 0), 0);
    EXPECT_EQ(p.SlotAt(3, 0), 1);
    (void)p.pad.PressCell(p.view, 0, 0, nullptr);
    EXPECT_EQ(p.pad.PressCell(p.view, 0, 0, nullptr), 2);
    EXPECT_EQ(p.pad.state, Grid);
    EXPECT_EQ(p.SlotAt(0, 0), 0) << "the held cell pressed again keeps its unit";

    UnitListEntry many[13] = {};
    for (i8 i = 0; i < 13; ++i)
        many[i].rosterSlot = i;
    p.view.entries = many;
    p.view.entryCount = 13;
    p.formation.ResetCells();
    for (u32 i = 0; i < 12; ++i)
        ASSERT_TRUE(SetCellUnit(p.view, &many[i], -1, -1));
    p.pad.state = EntryHeld;
    EXPECT_EQ(p.pad.PressCell(p.view, -1, -1, &many[12]), 0);
    EXPECT_EQ(p.pad.state, EntryHeld);
    p.pad.state = Context;
    EXPECT_EQ(p.pad.PressCell(p.view, 0, 0, nullptr), 0) << "no press while the menu is up";
}

// The secondary press by what the pointer is over and what is held.
TEST(SortiePanelTest, TheSecondaryPressOpensTheMenuOfWhatIsUnderThePointer) {
    using namespace SortiePanelState;
    using H = int;
    const struct {
        H hover;
        u8 state;
        bool onHeld;
        u16 flags;
        bool heldEntry;
        i32 answer;
    } cases[] = {
        {SortieHover::Nothing, Grid, false, 0, false, SortieTouchLeave},
        {SortieHover::Nothing, Held, false, 0, false, SortieTouchCancelHold},
        {SortieHover::Nothing, EntryHeld, false, 0, false, SortieTouchCancelHold},
        {SortieHover::UnitCell, Grid, false, 0, false, 0x1D},
        {SortieHover::UnitCell, Held, true, 0, false, 0x1E},
        {SortieHover::UnitCell, Held, false, 0, false, 0x19},
        {SortieHover::UnitCell, EntryHeld, false, 0, false, 0x19},
        {SortieHover::FreeCell, Grid, false, 0, false, 0},
        {SortieHover::FreeCell, Held, false, 0, false, SortieTouchCancelHold},
        {SortieHover::ListEntry, Grid, false, 0, false, 0x19},
        {SortieHover::ListEntry, EntryHeld, false, 0, true, 0x1A},
        {SortieHover::ListEntry, EntryHeld, false, 0, false, 0x19},
        {SortieHover::ListEntry, Grid, false, SortieEntryFlag::Notice, false, 0},
        {SortieHover::ReservedUnit, Grid, false, 0, false, 0x18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TouchContextMask(c.hover, c.state, c.onHeld, c.flags, c.heldEntry), c.answer)
            << "hover " << c.hover << " state " << int(c.state);
}

TEST(SortiePanelTest, ThePointerHitsACellInsideItsDiamondOnly) {
    EXPECT_TRUE(IsInCellDiamond(100, 50, 100, 50, 200, 100));
    EXPECT_TRUE(IsInCellDiamond(149, 50, 100, 50, 200, 100));
    EXPECT_FALSE(IsInCellDiamond(200, 50, 100, 50, 200, 100)) << "the corner (sum 1) is a miss";
    EXPECT_FALSE(IsInCellDiamond(160, 80, 100, 50, 200, 100)) << "inside the box, outside the diamond";
    EXPECT_FALSE(IsInCellDiamond(100, 50, 100, 50, 0, 100));
    const struct {
        int hover;
        u8 state;
        int drag;
        int row;
    } shapes[] = {{0, 2, 0, 45},  {1, 2, 0, 46}, {3, 2, 0, 46}, {2, 3, 0, 43},
                  {2, 21, 0, 43}, {2, 2, 0, 0},  {4, 2, 1, 47}, {4, 2, 0, -1}};
    for (const auto& s : shapes)
        EXPECT_EQ(PanelPointerShapeRow(s.hover, s.state, s.drag), s.row) << s.hover << " " << int(s.state);
}

// The button column's pad rule: the cursor stays on the offered buttons, and up or down off
// the column reaches the reserved row only while it holds units.
TEST(SortieButtonPadTest, TheCursorKeepsToTheOfferedButtonsAndLeavesByItsEdges) {
    struct Case {
        u8 levelShown;
        i32 reserved, cursor;
        u32 trigger, repeat;
        int report, index, cursorAfter;
    };
    const Case cases[] = {
        {0, 0, 1, 0, Btn::Up, -1, 1, 1}, // without the level group button 0 is not offered
        {1, 0, 1, 0, Btn::Up, 3, 0, 0},  // with it the cursor reaches button 0
        {0, 2, 1, 0, Btn::Up, 1, 1, 1},  // up off the first offered button: the reserved row
        {1, 2, 0, 0, Btn::Up, 1, 0, 0},
        {0, 0, 2, 0, Btn::Down, -1, 2, 2}, // no reserved units: down on the last button stays
        {0, 2, 2, 0, Btn::Down, 1, 2, 2},
        {1, 0, 1, 0, Btn::Down, 3, 2, 2},
        {1, 2, 1, Btn::Left, 0, 0, 1, 1}, // left or cancel: back to the panel
        {1, 0, 2, Btn::Cancel, 0, 0, 2, 2},
        {1, 0, 0, Btn::Decide, 0, 2, 0, 0}, // a decide names the button even when it is refused
        {0, 0, 2, Btn::Decide, 0, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SortieButtonPad pad;
        pad.levelShown = c.levelShown;
        pad.reservedCount = c.reserved;
        pad.cursor = c.cursor;
        int index = -9;
        EXPECT_EQ(pad.TakeInput(c.trigger, c.repeat, index), c.report) << "cursor " << c.cursor;
        EXPECT_EQ(index, c.index) << "cursor " << c.cursor;
        EXPECT_EQ(pad.cursor, c.cursorAfter) << "cursor " << c.cursor;
    }
    EXPECT_EQ(SortieButtonPad{}.FirstEnabled(), 1) << "level mode 0 starts on the class button";
}

TEST(SortieNextMenuTest, ThePostedRequestSetsTheNextMenuWhenItsCallRuns) {
    ClearDeferredCalls();
    g_nextMenu = NextMenuState{};
    SetNextMenu(5);
    EXPECT_EQ(g_nextMenu.changed, 1);
    g_nextMenu.changed = 0;
    PostNextMenuRequest(2);
    EXPECT_EQ(g_nextMenu.type, 5) << "nothing changes before the deferred call runs";
    RunDeferredCall();
    EXPECT_EQ(g_nextMenu.type, 2);
    EXPECT_EQ(g_nextMenu.previous, 5);
    EXPECT_EQ(g_nextMenu.changed, 1);
    ClearDeferredCalls();
    g_nextMenu = NextMenuState{};
}

TEST(SortieNextMenuTest, TheScenesCloseRunsTheStageQueuedUnderItOrLeavesItForItsExit) {
    struct Case {
        u8 exitCode;
        u32 kind, previous, queued; // the scene kind after the close and the calls left
    };
    // The map queued the stage (kind 1) under the screen; a leave drops it for the map, a battle
    // runs it, the second start queues its own, the quit goes to the title.
    const Case cases[] = {{0, 2, 1, 0}, {1, 1, 5, 0}, {2, 1, 5, 1}, {3, 3, 5, 1}};
    for (const Case& c : cases) {
        ClearDeferredCalls();
        g_gameStateSwitch.sceneKind = 5;
        if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) data[0] = 1;
        PostSortieSceneRequests(c.exitCode);
        EXPECT_EQ(g_gameStateSwitch.sceneKind, c.kind) << int(c.exitCode);
        EXPECT_EQ(g_gameStateSwitch.previousSceneKind, c.previous) << int(c.exitCode);
        EXPECT_EQ(DeferredCallStack::Size - g_deferredCalls.top, c.queued) << int(c.exitCode);
    }
    ClearDeferredCalls();
    g_gameStateSwitch = GameStateSwitchState{};
}

TEST(SortieMapLoadTest, AnUnloadReleasesTheRequestInFlightAndItsLateCompletionBuildsNothing) {
    int request = 0, other = 0;
    SortieMapLoad load;
    load.Started(&request);
    EXPECT_EQ(load.state, 1);
    EXPECT_EQ(load.Unload(), &request) << "the request in flight is released first";
    EXPECT_EQ(load.state, 0);
    EXPECT_FALSE(load.TakeCompletion(&request)) << "its late completion builds no texture";
    EXPECT_EQ(load.Unload(), nullptr);

    load.Started(nullptr); // a refused request: nothing loads, no map name window
    EXPECT_EQ(load.state, 0);
    load.Started(&request);
    EXPECT_FALSE(load.TakeCompletion(&other)) << "another request's completion is not this load's";
    EXPECT_TRUE(load.TakeCompletion(&request));
    load.Finished(true);
    EXPECT_EQ(load.state, 2);
    EXPECT_EQ(load.Unload(), nullptr) << "a finished load holds no request";
    load.Started(&request);
    ASSERT_TRUE(load.TakeCompletion(&request));
    load.Finished(false); // a failed read goes back to none
    EXPECT_EQ(load.state, 0);
}

// Render textures of the picture's size, the pixels written into them kept.
class PictureGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription& d) override {
        auto t = std::make_shared<Ov::Graphics::Texture>();
        t->width = d.width;
        t->height = d.height;
        return t;
    }
    void WriteTexturePixels(const std::shared_ptr<Ov::Graphics::Texture>&, const Ov::Graphics::ImageRecord& image) override {
        const auto* p = static_cast<const u8*>(image.external);
        written.assign(p, p + image.externalSize);
    }
    std::vector<u8> written;
};

// The content's map picture is the menus' "btx" mark before a picture pack of one 8-bit image.
TEST(SortieMapPictureTest, OnlyBytesWhoseHeadersFitTheirDataMakeATexture) {
    kivo::test::DeviceScope scope;
    PictureGraphics graphics;
    kivo::tools::PictureImage image;
    image.width = 8;
    image.height = 4;
    image.bitsPerPixel = 8;
    image.pixels.assign(32, 3);
    kivo::tools::ImageRecordSpec spec;
    spec.image = image;
    spec.palettes = {{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080}};
    const kivo::tools::Bytes whole = kivo::tools::btxBlock(
        kivo::tools::picturePack(kivo::tools::kPackKindPicture, {kivo::tools::imageRecord(spec)}));
    ASSERT_GT(whole.size(), 64u);
    const struct {
        const char* what;
        u32 size;
        bool made;
    } cases[] = {
        {"the whole picture", static_cast<u32>(whole.size()), true},
        {"cut to 24 bytes: the pack's offsets point past the data", 24, false},
        {"cut before its image's pixels", 64, false},
        {"the mark alone", 4, false},
        {"shorter than the mark", 3, false},
    };
    for (const auto& c : cases) {
        kivo::tools::Bytes bytes(whole.begin(), whole.begin() + c.size);
        const std::shared_ptr<Ov::Graphics::Texture> t = SetTextureFromBuffer(bytes.data(), c.size);
        EXPECT_EQ(t != nullptr, c.made) << c.what;
        if (t != nullptr) {
            EXPECT_EQ(t->width, 8u) << c.what;
            EXPECT_EQ(t->height, 4u) << c.what;
            ASSERT_EQ(graphics.written.size(), 8u * 4 * 4);
            EXPECT_EQ(graphics.written[0], 0x80) << "a pane draws the palette's colour, not the index";
            EXPECT_EQ(graphics.written[3], 0xFF);
        }
    }
    EXPECT_EQ(SetTextureFromBuffer(nullptr, 40), nullptr);
}

} // namespace
