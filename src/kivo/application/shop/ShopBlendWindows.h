#pragma once
// The blend's own windows: the small choice list asked once a product is picked (blend, blend
// into equipment, view the materials, close) and the quantity window that counts the materials
// and what the missing ones cost.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class ShopPopMenu;

// The resident item information panel's hint: none, the first pane (show) or the second (show
// and second); nothing without the panel.
void SetItemInfoHint(bool show, bool second);

// One choice of the blend select window.
struct BlendSelectChoice {
    i32 textId = 0;
    u8 enabled = 0;
    i32 choice = 0;
};
enum BlendChoice : i32 { BlendChoiceBlend = 0, BlendChoiceEquip = 1, BlendChoiceMaterials = 2, BlendChoiceClose = 3 };

// The choices offered for `item` (blend into equipment only outside 1000-1999), with the equip
// state the second choice was judged by.
u32 BuildBlendSelectChoices(const ShopTables& t, const ARMY& army, u16 item, BlendSelectChoice out[4], i32* equipState);
// The help text a disabled choice shows when decided; 0 for none.
i32 BlendRefusalText(i32 choice, i32 equipState);

class ShopBlendSelectWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 77;
    static constexpr u32 FrameSerial = 1807, ListSerial = 1813, CursorSerial = 1815, TextSerial = 1830,
                         IconSerial = 1840;
    static constexpr f32 RowHeight = 66.0f;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Fill();
    void MoveCursor(i32 to);
    // List events: 3 decided, 4 cancel.
    void ListEvent(u32 event);
    void TakeInput(const Framework::MenuInputState& in);
    // The choice row under the pointer (across the cursor's band), or -1.
    i32 ChoiceAtPointer(f32 px, f32 py);
    // The number the log gives the entry under the pointer: its choice.
    i32 LoggedEntry(i32 row) const { return static_cast<i32>(choices[row].choice); }

    // 0 none, else the decided choice + 1.
    i32 result = 0;
    u16 item = 0;
    BlendSelectChoice choices[4] = {};
    u32 choiceCount = 0;
    i32 equipState = 0;
    i32 cursor = 0;
    f32 frameY = 0;
    u8 open = 0;
};

// The one blend select window, null while none is open; it opens for `item`.
extern ShopBlendSelectWindow* g_shopBlendSelect;
ShopBlendSelectWindow* OpenShopBlendSelect(u16 item);
void CloseShopBlendSelect();

// The units that wear the blend's weapon material, a page of ten at a time; with two or more
// an entry for every one of them leads the list.
class ShopBlendWeaponSelectWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 77;
    static constexpr u32 Items = 12, UnitsPerPage = Items - 2;
    static constexpr i32 EveryUnit = 1000;
    static constexpr u32 FrameSerial = 1719, CursorSerial = 1720, NameSerial = 1740, FaceSerial = 1760,
                         ArrowGroupSerial = 6077, PrevArrowSerial = 6071, NextArrowSerial = 6072, TabSerial = 6110,
                         TabNumberSerial = 6130, TabCurrentSerial = 6150;
    // A tab a page: 105 units make at most eleven pages.
    static constexpr u32 MaxTabs = 11;
    static constexpr f32 ColumnWidth = 380.0f, RowHeight = 64.0f;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The listed units for `item` (its first material outside 1000-1999), the cost state and
    // the first page.
    void Fill();
    void UpdateList();
    void PreviousPage();
    void NextPage();
    // The page of tab `to`; its sound plays even when it is the page shown.
    void SetPage(u32 to);
    // The tabs and arrows: a tab or an arrow under a left click turns the page. True when
    // one did.
    bool TakePagePointer(const Framework::MenuInputState& in);
    void MoveCursor(i32 to);
    // 3 decided, 4 cancel.
    void ListEvent(u32 event);
    void TakeInput(const Framework::MenuInputState& in);
    // The items the current page shows: its units, plus the entry for all and an empty one in
    // front when there are two or more.
    u32 ItemCount() const;
    // The item under the pointer (the empty one beside every holder's entry is none), or -1.
    i32 ItemAtPointer(f32 px, f32 py);
    // The number the log gives the item under the pointer: its place.
    i32 LoggedEntry(i32 at) const { return at; }

    u16 item = 0;
    u16 material = 0;
    i32 chosen = -1;
    u32 costState = 0;
    i16 units[ArmyRosterSlots] = {};
    u32 unitCount = 0;
    u32 page = 0, pageCount = 1;
    u8 multiple = 0;
    i32 result = 0; // 1 decided, 2 cancelled
    i32 cursor = 0;
    u8 open = 0;
};

extern ShopBlendWeaponSelectWindow* g_shopBlendWeaponSelect;
ShopBlendWeaponSelectWindow* OpenShopBlendWeaponSelect(u16 item);
void CloseShopBlendWeaponSelect();

// The blend quantity window's bounds for a result: `first` the minimum (and the fixed count for
// every holder), `unit` -1 none, 1000 every holder, else a roster slot, `material` one more
// free copy of that material when not -1.
struct BlendInputLimits {
    i32 minimum = 1;
    i32 maximum = 0;
    i32 stockLimit = 0;
    i32 quantity = 0;
    bool arrows = true;
};
BlendInputLimits ComputeBlendInputLimits(const ShopTables& t, const ARMY& army, u16 result, i32 first, i32 unit,
                                         i32 material);
// How many times the recipe can be made from free copies alone (999 without a recipe).
i32 GetStockBlendCount(const ARMY& army, u16 id);
// The money the missing materials of `n` blends cost: materials the shop does not sell and the
// unit's own material (`unitMaterial`, none when -1) add nothing.
i64 GetBlendCost(const ShopTables& t, const ARMY& army, u16 id, i32 n, i32 unitMaterial);

class ShopBlendInput : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 76;
    static constexpr u32 MaxMaterials = 4;
    enum Step : u8 { Created = 0, Opened = 1, Done = 2 };
    static constexpr u32 FrameSerial = 1780, AnchorSerial = 1787, TitleSerial = 1781, NameSerial = 1020,
                         StockLabelSerial = 1782, StockSerial = 1783, InUseSerial = 1784, DigitCursorSerial = 1149,
                         DigitSerial = 1150, UpArrowSerial = 1143, DownArrowSerial = 1146, CostLabelSerial = 1680,
                         CostSerial = 1679, MaterialSerial = 1200, DecideButtonSerial = 1790,
                         CancelButtonSerial = 1792, IconPartSerial = 1794;
    // The OK and Back buttons' help lines.
    static constexpr i32 DecideHelp = 7444, CancelHelp = 7445;
    // Material row k, pane j: name 0, free count 1, required 2, not-sold mark 3.
    static u32 MaterialPane(u32 row, u32 pane) { return MaterialSerial + 10 * row + pane; }

    struct Record {
        i32 result = 0;
        i32 first = 1;
        i32 shown = 0;
        i32 unit = -1;
        i32 material = -1;
    };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Create(const Record& r);
    void RefreshArrows();
    void UpdateMaterials(i32 n);
    // 3 decide, 4 cancel, 9 up, 10 down, 11 to maximum, 12 to minimum.
    void ListEvent(u32 event);
    void TakeInput(const Framework::MenuInputState& in);
    // The pointer: the digit under it becomes the cursor digit, a click on a shown arrow steps
    // the quantity, a right click cancels.
    void TakePointer(const Framework::MenuInputState& in);
    // The button under the pointer (0 OK, 1 Back, -1 none): its help line while it is hovered,
    // let go when the pointer leaves it.
    void HoverButton(i8 button);
    // The result's item icon part (or the icon image of an id that draws on one).
    void ShowIcon();

    Record record;
    i32 minimum = 1, maximum = 0, stockLimit = 0, quantity = 0;
    i32 digit = 2;
    u8 step = Created;
    u8 arrows = 0;
    i8 hoveredButton = -1;
    i64 cost = 0;
    // The window's own pop menu, made with it and destroyed at its close; while it is open the
    // window takes no input.
    ShopPopMenu* ownPop = nullptr;
};

// The shopkeeper names what the missing materials cost (3112 when nothing must be bought) and the
// yes/no question opens.
void AskBlendCost(i64 cost);

// The one blend quantity window, null while none is open.
extern ShopBlendInput* g_shopBlendInput;
ShopBlendInput* OpenShopBlendInput(i32 result, i32 first, i32 shown, i32 unit, i32 material);
void CloseShopBlendInput();

} // namespace Kivo::Application
