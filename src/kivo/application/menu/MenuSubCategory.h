#pragma once
// The icon tab bar above a list window: one tab per sub-category, the tabs' name plates, switching
// by the shoulder buttons (driven by the owner) or by pointer, and the bar's focus look.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

class MenuNameWindow;

// One tab, in the owner's array; the bar reads id, icon row and name and writes only the two
// remembered list positions.
struct MenuSubCategoryItemWork {
    i32 id = 0;
    u16 ownerValue = 0;
    u16 iconRow = 0;
    u8 ownerData[8] = {};
    const char* name = nullptr;
    i16 rememberedTop = 0;
    i16 rememberedCursor = 0;
    u8 ownerTail[4] = {};
};

struct SubCategoryOpenInfo {
    MenuSubCategoryItemWork* items = nullptr;
    u16 count = 0;
    i16 visible = 0;
    u16 x = 0;
    u16 y = 0;
    // 3 x horizontal (0 left, 1 centre, 2 right) + vertical; above 8 acts as 0.
    u8 anchor = 0;
    u8 openAnimation = 0;
};

class MenuSubCategory final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_sub_category_list";
    static constexpr u32 ListHash = 0xA41E1A3Cu;
    static constexpr u32 TabButtonHash = 0x9145BCA7u;
    static constexpr u32 IconTemplateHash = 0xE6428C31u;
    static constexpr u32 MarginHash = 0xD3192AAAu;
    static constexpr u32 FrameAHash = 0xC0B42170u;
    static constexpr u32 FrameBHash = 0xCA021BEBu;
    static constexpr u32 ContainerHash = 0x5ED0B4D3u;
    static constexpr u32 SwitchMarkHashes[2] = {0x3D174B86u, 0xDDC2A298u};
    static constexpr u32 PlateAnchorHash = 0x962878BEu;
    static constexpr int PlateFrames = 90;
    static constexpr u8 Priority = 82;
    static constexpr int SeHover = 101, SePush = 2, SeSwitch = 21;

    enum NameUpdateType : int { HideNames = 0, ShowName = 1, OpenName = 2 };

    // Made at the menu root with its input off; `info` fixes the capacity.
    static MenuSubCategory* Create(const SubCategoryOpenInfo* info);
    ~MenuSubCategory() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Nothing when info.count exceeds the capacity: the previous entries stay.
    void Open(const SubCategoryOpenInfo& info, bool reset, bool showName);
    void OnProcessSelect(int index, int type);
    bool SelectNext();
    bool SelectPrev();
    void SelectIndex(int count);
    void SetInitialIndexById(int count, int id);
    void ResetSelection();
    void SetActive(bool active, bool withName);
    void SetCurrentNameActive(bool active);
    // Frame A's screen rectangle, left and top inclusive; false while the bar is closed.
    bool HitTest(f32 px, f32 py) const;
    MenuSubCategoryItemWork* GetSelectedData() const;
    // The panes of the window's draw objects found again, and the list's cursor bound to them.
    void BindLayout();
    // The list's cursor; -1 without one.
    int CurrentIndex() const;

    // Pointer callbacks of the tab buttons (ignored while inactive).
    void OnItemHover(int index);
    void OnItemPush(int index);
    void OnItemLeave();

    std::function<void(MenuSubCategoryItemWork*)> selectCallback;

    Framework::MenuListTable* table = nullptr;
    Framework::MenuListDrawObject* listObject = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* iconTemplate = nullptr;
    Framework::MenuDrawObject* margin = nullptr;
    Framework::MenuDrawObject* frameA = nullptr;
    Framework::MenuDrawObject* frameB = nullptr;
    Framework::MenuDrawObject* container = nullptr;
    Framework::MenuDrawObject* switchMarks[2] = {};
    Framework::MenuDrawObject* plateAnchor = nullptr;
    std::vector<MenuNameWindow*> plates;
    std::vector<MenuSubCategoryItemWork*> tabs;
    MenuSubCategoryItemWork* items = nullptr;
    i32 anchor = 0;
    i16 capacity = 0;
    i16 count = 0;
    i16 visible = 0;
    u8 openAnimation = 0;
    u8 inactive = 0;
    // The owner's input lock: the tabs do not switch.
    u8 locked = 0;
    i32 initialIndex = 0;
    i32 selectedIndex = -1;
    // Frame B's laid-out x, kept for the mirrored anchors.
    f32 frameBLayoutX = 0;
    f32 frameBOffsetX = 0;

private:
    void OnCreate(const SubCategoryOpenInfo* info);
    void OnDestroy();
    void UpdateLayout();
    void UpdateNamePlates(int index, int type);
    void SetTabsSelected(int index);
    void SetTabsEnabled(bool enabled);
    void SetCursor(int index);
    void InstallCallbacks();
    void ApplyAnchor(int code);
    bool AnyPlateShown() const;
    bool Locked() const;
    f32 ItemWidth() const;
    f32 ItemHeight() const;
};

} // namespace Kivo::Application
