#pragma once
// The unit list: a one-row strip of unit sprites with a cursor, for the battle's turn order and
// the organize screens' unit choice. An invisible owner window opens and closes the list window
// ("mn_wt_list"), which keeps a unit cursor window over its current item and tells its listener
// where the cursor landed.
#include <vector>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct UnitListEntry;
struct UNIT_PARAM;
class MenuUnitCursor;

class MenuUnitListEventListener {
public:
    virtual ~MenuUnitListEventListener() = default;
    // The cursor landed on item `index` through the player's input.
    virtual void OnUnitListCursor(UNIT_PARAM* unit, int index) = 0;
};

// The list's two page arrows (step back, step forward) and their frames.
struct UnitListPageArrows {
    Framework::MenuDrawObject* previous = nullptr;
    Framework::MenuDrawObject* next = nullptr;
    Framework::MenuDrawObject* previousFrame = nullptr;
    Framework::MenuDrawObject* nextFrame = nullptr;
    u32 state = 0;
};

class MenuUnitListParam : public Framework::MenuWindowWrap {
public:
    // Open types.
    enum : u8 { TypeTurnOrder = 1, TypeSortieGroup = 2, TypeArmy = 3 };
    // The panes of types 1 and 2 (index 0) and of type 3 (index 1).
    struct PaneSet {
        u32 turnArrowA, marker, itemList, header, itemPane, widthAddend, itemButton, turnArrowB;
        u32 previousArrow, nextArrow, previousFrame, nextFrame;
    };
    static constexpr PaneSet Panes[2] = {{0x6796AB42u, 0x61A75BC8u, 0xF75901AEu, 0x2D8CF0B8u, 0x60FB6F5Bu, 0x80B98915u,
                                          0xFE9FFAF8u, 0x802E8645u, 0xDE5A2B56u, 0xE990A509u, 0xAE30DFD9u, 0x7099F4B3u},
                                         {0x62D9BDC7u, 0x16A06B5Eu, 0x7A56619Fu, 0x0A3C9510u, 0x65B479DEu, 0x1EDD1CB6u,
                                          0xFBD0EC7Du, 0x856190C0u, 0xDDE67783u, 0xD74CD06Cu, 0xAD8C830Cu, 0x4E4581D6u}};
    // The list table's scroll style, and the one an arrow's step moves with.
    static constexpr u16 ScrollStyle = 0x0F04, ArrowScrollStyle = 7;
    static constexpr u8 ArrowHoverLock = 4;
    static constexpr u32 TurnBanner = 0x5391394Au;
    static constexpr u32 SortieBanner = 0x7667E2BBu;
    static constexpr u32 NoUnitLabel = 0x88684BB2u;
    static constexpr u32 PageGroup = 0x3D218DD2u;
    static constexpr u32 Numbers[3] = {0x5C663296u, 0xC56F632Cu, 0xC202A735u};
    static constexpr u16 HoveredMark = 0x200; // the entry's flag word
    static constexpr u16 NoUnitFlag = 0x10;
    static constexpr int MaxItems = 16;

    static MenuUnitListParam* Create();
    ~MenuUnitListParam() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void Select(int index, bool jump);
    bool MoveNext();
    bool MovePrev();
    // Both page arrows shown when asked and the list has two entries or more, then UpdateArrows.
    void SetArrowsShown(bool shown);
    // Without wrapping, the previous arrow goes at item 0 and the next one at the last entry.
    void UpdateArrows();
    // An arrow's step (-1 back, 1 forward): the hovered marks cleared, the hover held for four
    // frames, the move made with the arrow's scroll style, and the listener told.
    void StepByArrow(int direction);
    // The arrows of the open step, made anew (the old ones freed).
    void MakeArrows();
    void SetNumbers(i32 a, i32 b, i32 c);
    void SetEntryInfo(const UnitListEntry* entry, i32 c);
    bool IsBusy() const;
    bool IsItemShown(int index) const;
    bool MoveCursorWindow(int durationMs);
    void SyncCursor();
    void NotifyListener();
    void OnItemDecide(int index);
    void InitList(int count);
    // The entry of item `index`; null past the entries.
    const UnitListEntry* Entry(int index) const;
    // The list's current item (-1: none).
    int CursorIndex() const;
    // The open step in the given type: the panes of the type, the items, the numbers and the
    // cursor window.
    void ApplyOpen(int openType);
    // The list's cursor to the first item of `unit`; item 0, with the not-found byte left set,
    // for a null unit or one the list does not hold.
    void ScrollToUnit(const UNIT_PARAM* unit);
    // ScrollToUnit, then the cursor window goes to the item at once on the next step.
    void ShowUnit(const UNIT_PARAM* unit);

    UnitListPageArrows* arrows = nullptr;
    MenuUnitCursor* cursorWindow = nullptr;
    Framework::MenuDrawObject* header = nullptr;
    Framework::MenuDrawObject* itemList = nullptr;
    Framework::MenuDrawObject* marker = nullptr;
    Framework::MenuDrawObject* noUnitLabel = nullptr;
    UnitListEntry* entries = nullptr;
    i32 entryCount = 0;
    i32 visibleTurnList = 0;
    i32 visibleUnitList = 0;
    i32 selected = -1;
    i32 pending = -1;
    i32 moveMs = 0;
    f32 cursorX = -10000000.0f;
    UNIT_PARAM* currentUnit = nullptr;
    u8 type = 0;
    u8 noUnit = 0;
    u8 selectReset = 0;
    u8 created = 0;
    u8 hoverBusy = 0;
    u8 wraps = 0;
    u8 cursorDirty = 0;
    u8 inputEnabled = 1;
    u8 hoverLock = 0;
    u8 notFound = 0;
    u8 arrowsShown = 0;
    MenuUnitListEventListener* listener = nullptr;
    // Set up by the create step; their later meaning belongs to the list's owners.
    u8 listFlags[2] = {0, 1};
    u64 stateWord = 0;

    // The create message's handling: the layout, the kept pane, the two lists' row limits and
    // the cursor window, both put under layer 0's root without input until they open.
    void onCreate();

private:
    void OnLateStep();
    // Each shown item's unit over its sprite bed.
    void DrawSprites(Ov::Graphics::CommandContext& context);
    const PaneSet& Set() const { return Panes[type == TypeArmy ? 1 : 0]; }
    int ItemCount() const;
};

class MenuUnitList : public Framework::MenuWindowWrap {
public:
    static MenuUnitList* CreateDefault();
    ~MenuUnitList() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Opens the owner under the menu root and, for a type other than 0, the list in that type.
    void Open(int openType);
    void OpenList(int openType);
    // The list window (a type of 2 or 3 for the organize screens) opened under the menu root.
    void OpenParamWindow(int mode);
    // The list hidden, kept for the next open.
    void Close();
    bool IsBusy() const;
    // The entries the list shows (the owner's); with `refresh` each entry's sprite starts over
    // (motion 113, or 13 for a unit of status 0 or 2) at a random frame of its motion.
    void SetEntries(UnitListEntry* list, int count, bool refresh);

    MenuUnitListParam* list = nullptr;
    // The list's own draws for the entries' start frames: the battle's rolls stay its own.
    u32 spriteRandom = 0;
};

// The entry's unit sprite at (x, y) (its feet), scaled: the battle unit's body in the entry's own
// motion and frame (the unit's map frame while the entry has none); nothing for an entry without
// a battle unit or for a hidden unit.
void DrawListEntrySprite(const UnitListEntry& entry, Ov::Graphics::CommandContext& context, f32 x, f32 y, f32 scale);
// The entry's sprite state started over for motion 13 (status 0 or 2 units).
void PrepareListEntrySprite(UnitListEntry& entry);

} // namespace Kivo::Application
