#pragma once
// The equipment select dialog of the unit detail screen: every candidate for one slot of the
// shown unit, a tab bar of categories for the slots that have them, a name plate beside the
// cursor, and on decide the choice written straight into the unit (slots exchanged when the
// candidate sits in another slot of the same unit).
#include <functional>
#include <memory>

#include "common/Types.h"
#include "kivo/application/army/ItemListEntry.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuScrollBarType2.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

class IOrganizeUnitDetailMenuMediator;
class MenuNameWindow;
struct UNIT_PARAM;
struct ARMY_UNIT_SLOT;

struct EquipSelectOpenInfo {
    u8 slot = 0;
    u32 kind = 0; // 0 arms, 1 item, 2 skill, 3 magic, 4 finisher
    i16 category = -1; // -1: the category remembered for the kind
    UNIT_PARAM* unit = nullptr;
    u64 spare = 0;
};

namespace EquipRowFlag {
inline constexpr u32 NotSelectable = 0x1, Greyed = 0x2, Unique = 0x80, ClassRefused = 0x200, KindOneRefused = 0x400,
                     KindZeroRefused = 0x800, AllWorn = 0x1000, ConditionUnmet = 0x200000;
}

// Room for the candidates and the empty last row: no row index reaches EquipSelectListRows.
inline constexpr int EquipSelectCandidateCap = EquipSelectListRows - 1;

// The arms candidates of `slot` out of the owned `ids`: a row with a reason (every copy worn by
// others, the class mask, the unit kind's restriction, item 535's condition) is greyed and not
// selectable, and listed only with `showAll`. Answers the rows written (at most `capacity`).
int BuildArmsRows(const UNIT_PARAM& unit, const u16* ids, int count, bool showAll, ItemListEntry* rows, int capacity);
// Carried items (or spells with `magic`): rows with owned copies; one every copy of which others
// carry is greyed (0x1003). Spells the class may not use go without `showAll`.
int BuildCarriedRows(const UNIT_PARAM& unit, const u16* ids, int count, bool magic, bool showAll, ItemListEntry* rows,
                     int capacity);
// The slot span of an item category: 1-20 one slot, 22 two, 29 five, others none.
i16 CategorySlotSpan(u8 category);

// The help message a refused row shows, by its first reason (else by kind).
u16 EquipRefusalMessage(u32 flags, u32 kind);
// The notice of an equipment change result (low 7 bits 1-8); 0 for none.
u16 EquipResultNotice(u8 code);
// The other slot of `ids` (0-3) holding `id` that is nearest to `slot`, looked at from 3 down to
// 0, a tie going to the higher slot; -1 for none.
int NearestItemSlotHolding(const u16 ids[4], int slot, u16 id);
// Arms: the slot among 3, 2, 1, 0 (skipping `slot`) that holds `id`; -1 for none.
int ArmsSlotHolding(const u16 ids[7], int slot, u16 id);

// Byte 6 of an item category row: the weapon type whose finishing-move tab it answers to.
inline constexpr u32 CategoryWeaponTypeByte = 6;
// The finishing moves a tab lists: the all tab (or none) the unit's whole list; a category tab
// the moves of the main-hand (else off-hand) weapon whose category row names the tab, the whole
// list when no weapon does or its moves are none.
u32 CollectFinishersOfTab(u16* out, u32 max, const UNIT_PARAM& unit, const MenuSubCategoryItemWork* tab);

// What a list item of the dialog shows: its panes P0-P11 by their roles, the number the count
// pane prints and the template font each text takes.
namespace EquipItemPane {
inline constexpr u32 Hashes[12] = {0xB12EF924u, 0x5B8BD4E9u, 0xC5EF414Au, 0xC629C9B2u, 0xBB5E3DF7u, 0x26FC20ACu,
                                   0xB898B50Fu, 0x4290E5A8u, 0xCF9F8599u, 0xC2828553u, 0x70A6872Au, 0xEEC21289u};
// The panes the refresh shows and hides (P5's number only when `printed`).
inline constexpr u32 Entry = 1u << 0, LastIcon = 1u << 1, LastName = 1u << 2, InUse = 1u << 3, CountGroup = 1u << 4,
                     LeftLabel = 1u << 6, WornLabel = 1u << 7, NewMark = 1u << 10, LearnedMark = 1u << 11;
} // namespace EquipItemPane

struct EquipItemView {
    u32 shown = 0; // EquipItemPane bits
    u8 printed = 0;
    i32 number = 0;
    u8 inUse = 0;
    // P2 takes template text A's font, P7 template text B's.
    u8 nameFontA = 0;
    u8 wornFontB = 0;
    // The item button shows the selected state.
    u8 selected = 0;
};

// The refresh of one list item: `last` is the empty last row; `unit` the unit being equipped;
// `seenBits` the army's bits of the entry ids whose new mark has shown (kind 4 sets the entry's
// bit when it shows the mark); `cursorHere` the list cursor is on the item.
EquipItemView ComputeEquipItemView(u32 kind, bool last, const ItemListEntry& entry, const UNIT_PARAM* unit,
                                   u8* seenBits, u32 seenBytes, bool cursorHere, u16 inputSource);
// The equipped panel: what the unit holds in the dialog's place. Kind 0 with an item shows
// all three parts (name, icon, count) from the first row of that id; another kind shows the
// name part alone for a held entry; nothing held hides the panel. `compare` asks for the mark
// that the cursor's candidate would change the unit.
struct EquippedPanelView {
    u8 shown[3] = {};
    i32 row = -1; // the row the parts come from; -1 for none
    u16 id = 0;
    u8 compare = 0;
};
EquippedPanelView ComputeEquippedPanel(u32 kind, u16 held, const ItemListEntry* rows, int count, bool changes);

// The roster comparison of a skill entry: 1 when the ability row has been available to the
// roster unit, 0 when not, -1 for an entry outside the ability rows.
int CompareRosterEntry(const ARMY_UNIT_SLOT& slot, u32 entryId);

// The dialog's pop menu: the sort, and for arms and magic whether every row shows or only the
// ones that may be chosen (magic also its name display). A choice reports its value, the sort
// reports 0 once the sort dialog it opens is done, and the close reports 7.
class OrgEquipSlctDlgContextMenu : public Framework::MenuContextMenu {
public:
    struct Entry {
        i16 commandRow;
        u8 value;
    };
    // The entries of menu kind 0 (arms), 1 (items) and 3 (magic); none for another kind.
    static const Entry* Entries(int kind, int* count);
    // The sort dialog's kind for the menu kind: 2, 6 or 7; -1 for none.
    static int SortKindOf(int kind);

    bool OpenForKind(u8 menuKind, bool showAll, bool variant, i32 x, i32 y);
    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;
    // While a sort is pending: once its dialog is finished or gone, the list of the menu kind is
    // sorted, the dialog closed and 0 reported. True when it did.
    bool StepPendingSort();

    u8 kind = 0;
    u8 pendingSort = 0; // 2 while the sort dialog is up
    std::function<void(u8)> onResult;
    Framework::ContextMenuInfo items[4];
};

class OrganizeEquipSelectDialog : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_organize_unit_detail_lists";
    static constexpr int LayoutPart = 3;
    static constexpr u32 FrameHash = 0xE47FE16Du;
    static constexpr u32 SlotAnchorHash = 0x53B9BE43u;
    static constexpr u32 PointerAreaHash = 0x80DE135Eu;
    static constexpr u32 ListHash = 0x24A1F817u;
    static constexpr u32 CursorHash = 0x07A1B7BCu;
    static constexpr u32 RowButtonHash = 0xC2828553u;
    // The type-2 scroll bar of the common windows (layout 1).
    static constexpr int ScrollBarVariant = 15;
    // The item-icon overlay's value for a row that holds an id.
    static constexpr u64 FilledRowOverlay = 718;
    static constexpr u32 RowIconHash = 0x5B8BD4E9u;
    static constexpr u32 RowNameHash = 0xC5EF414Au;
    static constexpr u32 RowCountHash = 0x4290E5A8u;
    static constexpr u32 ArmsBarAnchorHash = 0x7D76B0D7u;
    static constexpr u32 OtherBarAnchorHash = 0x7A35EBF4u;
    // The selected-entry panel: the cursor row's icon part, its body-category image and marker,
    // and the chapter-limit mark.
    static constexpr u32 EntryIconPartHash = 0x0C1BFDE1u;
    static constexpr u32 EntryCategoryHash = 0x72AA815Cu;
    static constexpr u32 EntryCategoryMarkerHash = 0x05ADB1CAu;
    static constexpr u32 EntryLimitMarkHash = 0xC02ECFF9u;
    // The entry's own icon and name inside P0, and the two texts whose fonts the rows take.
    static constexpr u32 EntryIconHash = 0x94D822D5u;
    static constexpr u32 EntryNameHash = 0xE3DF1243u;
    static constexpr u32 FontTemplateAHash = 0x002BCB88u;
    static constexpr u32 FontTemplateBHash = 0x99229A32u;
    // The equipped panel below the list: its group, the three parts (name, icon, count) and the
    // comparison mark.
    static constexpr u32 EquippedHash = 0x00B09F01u;
    static constexpr u32 EquippedPartHashes[3] = {0x99B9CEBBu, 0x07DD5B18u, 0x70DA6B8Eu};
    static constexpr u32 EquippedCompareHash = 0xE9D33A34u;
    static constexpr u8 Priority = 83;

    static OrganizeEquipSelectDialog* Create();
    ~OrganizeEquipSelectDialog() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // After the layout load: the frame by its pane hash, the list table given by the owner.
    void BindLayout(Framework::MenuListTable* table);

    // Before a slot is stored: slot kind 0 puts the frame back at its own place, kinds 1-4 at
    // the slot anchor (item information placement 5 or 6); other kinds anchor at hash 0 and keep
    // the placement. The list's cursor follows the frame.
    void ApplySlotLayout(int slotKind);

    void Open(const EquipSelectOpenInfo& info);
    void SetUnit(UNIT_PARAM* unit);
    void Refresh(bool rebuildRows, bool resetCursor);
    void Close(bool immediate, bool withSound);
    bool HitTest(bool listOnly, f32 x, f32 y) const;
    void Decide(int row);
    // The first row of `id` takes the cursor, the list scrolled to it; id 0 or an id not
    // listed changes nothing.
    void SelectById(u32 id);
    // Rebinds list item `index`: the entry or the empty-row panes, the in-use mark, the count,
    // the new mark and the item button's callbacks.
    void UpdateItem(int index);
    bool IsClosed() const { return closedBit != 0; }
    int RowCount() const { return rowCount; }
    const ItemListEntry& Row(int row) const { return rows[row]; }
    // The candidate list of the open slot, rows and tabs.
    void RebuildRows();
    void RememberCategory();
    // The first of the twenty tab records whose category is `category`; 0 for none.
    int FindCategoryTab(int category) const;
    // The tab bar's selected record; null without a bar.
    const MenuSubCategoryItemWork* GetSelectedTab() const;
    // Both name plates destroyed (the screen's teardown).
    void DestroyNameWindows();

    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuListTable* listTable = nullptr;
    Framework::MenuListDrawObject* listObject = nullptr;
    // The third argument the dialog gives the item information window when it shows an item.
    u8 itemInfoPlacement = 1;
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    EquipSelectOpenInfo open{};
    u8 showAll = 0;
    u8 opening = 0;
    u8 categoryChanged = 0;
    u8 noticeState = 0;
    // Set by an owner whose rows carry no learn marks.
    u8 noLearnMarks = 0;
    u16 noticeId = 0;
    i32 currentRow = -1;
    // The two name plates that take turns beside the cursor row.
    MenuNameWindow* plates[2] = {};

private:
    void OnCreate();
    void OnCursorMove(int row);
    // The list cursor over row `row` of the page.
    void MoveCursor(int row);
    void Unequip();
    void FillRow(int row);
    void OnItemDecide(int index);
    void OnItemSelect(int index);
    void OnItemLeave(int index);
    void ShowRowHelp(int row);
    void OnContextMenuResult(u8 value);
    void OpenContextMenuAtRow(int row);
    void UpdateRows();
    void PlaceNamePlate(int row);
    // The selected-entry panel for the cursor row: nothing on the empty last row.
    void UpdateCandidateIcons(int row);
    // Skill and finisher rows of a roster unit: the row's learn state and its new marks.
    void UpdateLearnMarks(int row);
    // The panel of the entry held in the open place; the comparison mark follows the cursor row.
    void UpdateEquippedPanel();
    // Whether the cursor's candidate in the slot would change the unit's parameters.
    bool CandidateChangesUnit(int row) const;
    void OpenCategoryBar();
    void TakeInput();
    u16 CurrentSlotId() const;
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
    // The list's windows over the pane: the shown rows and the whole content, in layout units.
    void PlaceListWindows();
    // The bar follows the view, the content and the scroll; it fades out while the dialog is closed.
    void StepScrollBar();

    std::unique_ptr<ItemListEntry[]> rows;
    int rowCount = 0;
    EquipListFill fill;
    OrgEquipSlctDlgContextMenu* contextMenu = nullptr;
    // Magic's name display, switched by its pop menu (not saved).
    u8 displayVariant = 0;
    u8 frontPlate = 0;
    u8 closedBit = 1;
    MenuSubCategory* tabBar = nullptr;
    MenuSubCategoryItemWork tabs[20] = {};
    SubCategoryOpenInfo tabInfo{};
    int tabCount = 0;
    int visibleRows = 0;
    // The type-2 bar beside the list, the list's two edge shades and the row the bar shows.
    Framework::MenuScrollBarType2* scrollBar = nullptr;
    Framework::ChipTexture shades[2];
    i32 barRow = -1;
    // The rows the layout's list holds (the shown rows are visibleRows).
    int paneRows = 0;
    Framework::MenuDrawObject* cursor = nullptr;
    EquipIconParts iconParts;
    f32 cursorBaseX = 0, cursorBaseY = 0;
};

// The category each kind's dialog opened on last (not saved).
i16 RememberedEquipCategory(u32 kind);

} // namespace Kivo::Application
