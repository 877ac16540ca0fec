#pragma once
// The bar of main categories beside an item list (the shop's lists): up to five entries, each
// with a name plate that shows the entry's name next to it, an enabled state and the help that
// a disabled entry gives when it is decided. The owner fills the entries and the callbacks.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class MenuNameWindow;

// One entry, in the owner's array.
struct MenuMainCategoryItemWork {
    i32 id = 0;
    // The menu text whose first text is the entry's name and help, whose second text is the
    // help of a disabled entry decided.
    i32 helpText = -1;
    i32 disabledHelpText = -1;
    i32 spare = 0;
    // The icon table row of the entry's icon.
    u16 iconRow = 0;
    u8 enabled = 1;
};

struct MainCategoryOpenInfo {
    MenuMainCategoryItemWork* items = nullptr;
    u16 count = 0;
    u16 visible = 0;
    i16 x = 0;
    i16 y = 0;
};

class MenuMainCategory final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_main_category_list";
    static constexpr u32 Capacity = 5;
    static constexpr u8 Priority = 81;
    static constexpr int PlateFrames = 90;
    static constexpr int SeHover = 101, SeDecide = 2;

    enum NameUpdateType : int { HidePlates = 0, RefreshPlate = 1, OpenPlate = 2, ClosePlate = 3 };

    static MenuMainCategory* Create(const MainCategoryOpenInfo* info);
    ~MenuMainCategory() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Nothing when info.count exceeds the capacity: the bar keeps its entries.
    void Setup(const MainCategoryOpenInfo& info, bool nameUpdate, bool reset);
    void OnProcessSelect(u32 index, NameUpdateType type);
    void UpdateNamePlates(u32 index, NameUpdateType type);
    void ShowItemHelp(u32 index, bool decided);
    void PlaceNamePlate(u32 index);
    MenuMainCategoryItemWork* GetCurrentItem() const;
    bool HitTest(f32 px, f32 py) const;
    void SetCurrentPlateActive(bool active);
    void ShowCurrentNamePlate();
    void OnItemHover(u32 index);
    void OnItemLeave(u32 index);
    void OnItemDecide(u32 index);
    void SetCursor(i32 index);
    void DecideCurrent();
    // One pad input while the bar holds the focus (padNavigation set).
    void TakePadInput();
    void ResetCursor();
    // The entry holding `id` (the cursor when none does, or for -1), remembered as the cursor
    // the next set-up restores.
    i32 FindIndexById(i32 id);
    // The entry under the pointer, or -1.
    i32 ItemAtPointer(f32 px, f32 py) const;
    // Where each entry lies on screen: the owner's row panes when the bar has no layout of its
    // own, and the bar's body.
    void SetItemRect(u32 index, const Framework::MenuDrawObject::Rect& r);
    void SetBodyRect(const Framework::MenuDrawObject::Rect& r) { body = r; }
    i32 Cursor() const { return cursor; }
    // How far above its entry a plate sits (the owner's windows may cover the entries' side).
    f32 plateLift = 0;
    bool AnyPlateActive() const;
    // Whether the bar draws its entries with a layout of its own.
    bool HasLayout() const { return bodyPane != nullptr; }
    // One frame of the highlights' fade: the chosen entry's fades in, the others' out.
    void StepHighlights();

    // The fade of one entry's lit plate: mode 1 fading in, 2 fading out, other full.
    struct Highlight {
        u8 alpha = 0;
        u8 step = 0;
        u8 mode = 2;
    };
    static constexpr u8 HighlightSteps = 6;
    Highlight highlights[Capacity] = {};

    std::function<void(MenuMainCategoryItemWork*)> selectCallback, decideCallback, cancelCallback, decideExtraCallback,
        messageCallback;

    std::vector<MenuNameWindow*> plates;
    MenuMainCategoryItemWork* entries[Capacity] = {};
    Framework::MenuDrawObject::Rect itemRects[Capacity] = {};
    Framework::MenuDrawObject::Rect body = {};
    u16 count = 0;
    u16 visible = 0;
    i32 cursor = 0;
    i32 remembered = 0;
    i32 selected = -1;
    u8 inactive = 0;
    // An owner without a list of its own for the bar lets it take the pad while it holds the
    // focus: the directions step the cursor, decide and cancel go to their callbacks.
    u8 padNavigation = 0;

private:
    void OnCreate(const MainCategoryOpenInfo* info);
    void CreateNamePlates();
    void DestroyNamePlates();
    void BindLayout();
    void RefreshRows();

    Framework::MenuDrawObject* bodyPane = nullptr;
    Framework::MenuDrawObject* litPanes[Capacity] = {};
    Framework::MenuDrawObject* iconPanes[Capacity] = {};
    Framework::MenuDrawObject* namePanes[Capacity] = {};
};

// The main category bar of an item list, opened with its entries.
MenuMainCategory* CreateMenuMainCategory(const MainCategoryOpenInfo* info);

} // namespace Kivo::Application
