#pragma once
// The item information window beside the organize lists (and in the shop): a page selector, the
// information text of what the list's cursor names, and the army's class list. One resident
// window; it takes input only between its open and its close.
#include <functional>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

constexpr int ItemInfoClassCapacity = 79;

struct ItemInfoClassEntry {
    u8 stateA = 0;
    u8 stateB = 0;
    i16 classId = 0;
    u8 order = 0;
    u8 selectable = 0;
};

// The classes 1-79 the progress record lists, each with its look bytes, its order byte (168 of
// the class row) and whether it may be chosen; sorted by order. With a negative `selected` the
// first entry whose class row starts with 2 becomes selected. Answers the count.
u16 BuildItemInfoClassEntries(ItemInfoClassEntry out[ItemInfoClassCapacity], i8* selected);

struct ItemInfoLayout {
    const char* name;
    int index;
    u8 priority;
};
// Mode 0 the organize screens' layout, any other the shop's.
ItemInfoLayout GetItemInfoLayout(i32 mode);

class OrganizeItemInfo : public Framework::MenuWindowWrap {
public:
    static constexpr const char* OrganizeLayoutName = "mn_organize_unit_detail_lists";
    static constexpr const char* ShopLayoutName = "mn_shop2";
    static constexpr u32 MarkerAHash = 0xC1ECA8C4u;
    static constexpr u32 MarkerBHash = 0xD8F79985u;
    static constexpr u16 SePageTurn = 25;
    static constexpr int PageCount = 2;
    // The information kinds of the pages: the cursor item's text, the class list.
    enum PageKind : i8 { PageText = 0, PageClasses = 1 };
    // Panes by role; the organize column first, the shop's second.
    enum Role : int {
        InfoPane,
        PageList,
        InfoText,
        MainList,
        DetailListA,
        DetailListB,
        TabPane,
        CloseButton,
        MarkerA,
        MarkerB,
        RoleCount
    };
    static u32 PaneHash(i32 mode, Role role);

    // The resident window in `mode`, made once; later calls answer it.
    static OrganizeItemInfo* Create(i32 mode);
    static OrganizeItemInfo* Instance();
    ~OrganizeItemInfo() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void BindDrawObjects();
    void InitDetailLists();
    void BuildClassList();
    void OnPageSelect(int page);
    void InvokeCloseCallback();
    // Re-activates and opens the resident window (true) or only clears its active flag.
    static void SetActive(bool active);
    void ShowMarker(bool a, bool b);
    // The page's contents: the text of the item last asked for, or the class names in order.
    void UpdateInfo(i8 kind);
    // The item the organize lists' cursor names, shown on the text page.
    void SetItemText(const char* name, const char* text);

    struct DetailList {
        Framework::MenuListTable* table = nullptr;
        i32 selection = -1, hover = -1, scroll = -1;
        u8 state[26] = {};
    };

    i32 mode = 0;
    Framework::MenuDrawObject* panes[RoleCount] = {};
    Framework::MenuListDrawObject* pageList = nullptr;
    Framework::MenuListDrawObject* mainList = nullptr;
    DetailList details[2];
    ItemInfoClassEntry classEntries[ItemInfoClassCapacity] = {};
    u16 classCount = 0;
    i8 selectedClass = -1;
    i8 page = 0;
    i8 pageKinds[PageCount] = {PageText, PageClasses};
    u8 pageShown = 0;
    u8 selection = 255;
    u8 refreshDelay = 0;
    bool pointerInside = false;
    i32 lastMessage = 0;
    u32 mainItemCount = 0;
    std::function<void()> closeCallback;

private:
    void OnCreate(i32 createMode);
    void TakeInput();
    void Refresh();
    char itemName[64] = {};
    char itemText[256] = {};
};

} // namespace Kivo::Application
