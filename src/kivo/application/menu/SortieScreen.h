#pragma once
// The sortie team screen: before a battle the player picks the units that go out and their
// cells on a 4 x 3 panel, keeps five formation sets, and starts the battle. The top window owns
// the working formation and the map picture; the unit list beside the panel hands units to the
// panel and takes the panel's hand-overs.
#include <memory>

#include "common/Types.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Application {

// ---- The next-menu dispatch the world map runs ----
struct NextMenuState {
    i32 type = 0; // 0 none; 5 the sortie screen
    i32 previous = 0;
    u8 changed = 0;
};
extern NextMenuState g_nextMenu;
void SetNextMenu(i32 type);
// The deferred setter a closing full-screen menu posts (2 back to the map, 1 the battle, 3 the
// screen of the list's result 8).
void PostNextMenuRequest(i32 type);
// From the game frame: a changed next menu of type 5 opens the sortie screen.
void StepNextMenuDispatch();

// ---- The panel's pad rules ----
// The panel's states; the hand-overs (4, 5, 8, 9, 12, 13) are the list's to act on.
namespace SortiePanelState {
constexpr u8 Grid = 2, Held = 3, OfferCell = 4, LeftGrid = 5, Reserved = 7, Start = 8, Leave = 9, Organize = 12,
             ShowStatus = 13, Comment = 14, Inactive = 15, Buttons = 17, Filter0 = 18, Filter1 = 19, Context = 20,
             EntryHeld = 21, Blocked = 22;
}

// What the panel sees of the formation and the list.
struct SortiePanelView {
    SortieFormation* formation = nullptr;
    UnitListEntry* entries = nullptr; // the list's units (roster slot -> entry)
    u32 entryCount = 0;
    u32 shownCount = 0; // entries the list shows
    u8 reservedCount = 0;
    const i8* reservedSlots = nullptr; // the reserved row's roster slots (reservedCount of them)
    bool rotate = false;               // option byte 13: the pad turns with the picture
};

struct SortiePanelPad {
    i16 cursorX = 0, cursorY = 2;
    i16 heldX = -1, heldY = -1;
    u8 state = SortiePanelState::Grid;
    u8 previousState = SortiePanelState::Grid;
    u32 contextMask = 0;
    i8 focusSlot = -1; // the unit handed with state 13
    i8 reservedCursor = 0;
    i8 buttonRow = -1; // the button window's row a hand-over to it asks for (-1 its first row)

    // One frame of pad input (trigger, repeat); answers the sound to play (0 none).
    int TakeInput(const SortiePanelView& v, u32 trigger, u32 repeat);
    // The context-menu mask for the cell under the cursor.
    u32 ContextMaskAt(const SortiePanelView& v) const;
    void HandOver(u8 to) {
        previousState = state;
        state = to;
    }
    // Onto the reserved row from the grid: the last unit whose left leads back to the grid.
    void EnterReservedRow(u8 reservedCount);
    // The pointer's press on cell (column, row): in state 21 `heldEntry` goes there (refused:
    // nothing changes, 0), in state 3 the held cell's unit and this cell's swap, in state 2 the
    // cell is held. Answers the sound (0 none).
    int PressCell(const SortiePanelView& v, i16 column, i16 row, UnitListEntry* heldEntry);
};
// What the pointer is over on the panel's side of the screen.
namespace SortieHover {
constexpr int Nothing = 0, UnitCell = 1, FreeCell = 2, ListEntry = 3, ReservedUnit = 4;
}
// The secondary press's answer: a context-menu mask, or 0 nothing, or one of these.
constexpr i32 SortieTouchCancelHold = -1, SortieTouchLeave = -2;
// By what the pointer is over: `onHeldCell` for a cell, `entryFlags` and `isHeldEntry` for a list
// entry.
i32 TouchContextMask(int hoverKind, u8 state, bool onHeldCell, u16 entryFlags, bool isHeldEntry);
// The reserved row's move for `count` units (1-5) from `index` by direction 0 left, 1 right,
// 2 up, 3 down: a reserved index, 0xFF the grid at (3, 0), 0xFE no move, 0xFC the button
// window's row 2, 0xFD its first row.
u8 ReservedRowTarget(int count, int index, int direction);
// The pad rule of the three buttons beside the panel (level sync, the class and element
// filters). Button 0 is offered only while the level group shows.
struct SortieButtonPad {
    i32 cursor = 1;
    u8 levelShown = 0;
    i32 reservedCount = 0;
    int FirstEnabled() const { return levelShown != 0 ? 0 : 1; }
    // One frame of pad input: answers the report (0 back to the panel, 1 to the reserved row,
    // 2 a button decided, 3 the cursor moved; -1 nothing) with the button in `index`.
    int TakeInput(u32 trigger, u32 repeat, int& index);
};

// The entry that holds a roster slot, or null.
UnitListEntry* FindEntryOfSlot(const SortiePanelView& v, i8 slot);
// Puts an entry into a cell: with a position off the panel, the first free cell in the
// placement order (refused once 12 stand). The entry that left the cell loses its placed flag.
bool SetCellUnit(const SortiePanelView& v, UnitListEntry* entry, i16 column, i16 row);
// The diamond test of a cell: |dx| / (w / 2) + |dy| / (h / 2) < 1 from the cell's centre.
bool IsInCellDiamond(f32 px, f32 py, f32 centreX, f32 centreY, f32 w, f32 h);

// The pointer shape row the panel asks for: 45 nothing, 46 a unit or a list entry, 43 a free
// cell while a unit is held (0 otherwise), 47 a reserved unit during a drag (-1 no request).
int PanelPointerShapeRow(int hoverKind, u8 state, int dragKind);

// The map picture's load: state 0 none, 1 loading, 2 loaded.
struct SortieMapLoad {
    u8 state = 0;
    const void* request = nullptr;
    // The request the load made; null (refused) leaves nothing loading.
    void Started(const void* req) {
        request = req;
        state = req != nullptr ? 1 : 0;
    }
    // Whether a completion may build the texture: only that of the request in flight while
    // loading; a late one finds the load let go.
    bool TakeCompletion(const void* req) {
        if (state != 1 || req == nullptr || req != request) return false;
        request = nullptr;
        return true;
    }
    void Finished(bool built) { state = built ? 2 : 0; }
    // Letting the picture go releases a request still in flight first; answers it (null none).
    const void* Unload() {
        const void* r = request;
        request = nullptr;
        state = 0;
        return r;
    }
};

// ---- The dragged unit ----
// The unit picture that follows the pointer while a list row is dragged (the sortie list and the
// organize unit list); shown only while it holds an entry.
// The map picture's texture from its read bytes: a BTX image, or the menus' "btx" mark before a
// picture pack, whose colours it takes. Null when the bytes make no texture, a header that does
// not fit its data among them.
std::shared_ptr<Ov::Graphics::Texture> SetTextureFromBuffer(const u8* buffer, u32 size);

class AttackTeamDragUnit : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // With an entry the picture shows its unit, offset by `grab` from the pointer; null empties it.
    void SetDragUnit(const UnitListEntry* entry, i16 grabX, i16 grabY);
    // The picture's centre goes to (x, y) plus the grab offset.
    void MoveDragUnitTo(int x, int y);
    const UnitListEntry* entry = nullptr;
    Framework::MenuDrawObject* sprite = nullptr;
    i16 grabX = 0, grabY = 0;
    int placedX = 0x7fffffff, placedY = 0x7fffffff;
};
// Made and opened on menu layer 0 (not as a child); null when no window can be made.
AttackTeamDragUnit* CreateAttackTeamDragUnit();

// ---- The screen ----
extern u8 SortieExitCode;
// The unit the organize screens open on when the panel hands one over (null: the army).
extern UNIT_PARAM* SortieFocusUnit;
// The unit and the panel's cursor cell of the last list-entry drag, kept across the organize
// screens until a reopen takes them up.
extern UNIT_PARAM* SortieHeldUnit;
extern i16 SortieHeldCellX, SortieHeldCellY;
extern u8 SortieMapTextureState; // 0 none, 1 loading, 2 loaded
extern u16 SortieBattleIndex;

class AttackTeamList;
class AttackTeamTop : public Framework::MenuWindowWrap {
public:
    ~AttackTeamTop() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    SortieFormation formation;
    u8 unitCount = 0;
    // The battle's required units, kept off the list for the panel's reserved row.
    i8 reservedSlots[5] = {-1, -1, -1, -1, -1};
    u8 reservedCount = 0;
    u8 state = 0;
    u8 subState = 0;
    i16 timer = 0;
    u8 action = 0;
    u8 returnedFromOrganize = 0;
    u8 commitPending = 0;
    u8 levelSyncOn = 0;
    u32 syncLevel = 0;
    u32 levelMode = 0;
    u8 openPending = 0;
    u8 mode = 0;
    // Opened by the scene opener (scene kind 5): the next menus it asks for are scene kinds.
    u8 sceneOwned = 0;
    u8 limit = 0;
    AttackTeamList* list = nullptr;
    Framework::MenuWindow* background = nullptr;

    // The toggle acts only in the optional level mode; answers level sync's state.
    bool ToggleLevelSync();
    void RefreshLevelSync();
    void StepFormationSet(int step);

private:
    void OnCreate();
    void OnOpen();
    void Step();
    void TakeListResult(u8 result);
    // The list, its panel and status window and the background close for good.
    void DropOwnedWindows();
};
extern AttackTeamTop* SortieTopInstance;

// The world map's way in: opens (or reuses) the screen over `owner` for the battle of the
// current stage; the entry data's guests join first.
AttackTeamTop* OpenSortieScreen(int mode, Framework::MenuWindow* owner);
// The close of the screen the scene opener opened: the next menu of `exitCode` as a scene kind
// (0 drops the queued stage for the map, 2 queues the stage, 3 the title), then the top queued
// call runs.
void PostSortieSceneRequests(u8 exitCode);
// Scene kind 5, the stage's preparations: the screen with no owner; its close hands the game
// to the scene its exit names (the stage queued under it for a battle).
bool OpenSortieScene();
// At the battle's start: the starting step's files and the stage's battle entry data are read
// ahead; `withStageData` adds the step's event data to its map files.
void PrefetchBattleData(bool withStageData);
// From the game frame: opens the screen once its entry data has loaded.
void OpenSortieWhenReady();
// The entry-data callback: guests join, then the screen may open.
void OnSortieEntryLoaded(const u8* records, i32 count);

} // namespace Kivo::Application
