#pragma once
// The resident window that lists the items the player obtains at once (the items taken on the
// battlefield among them): ten rows a page, pages turning after a delay or on a button, and the
// window closing itself after the last page.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

// What the window is opened with.
struct DropItemMenuData {
    static constexpr u32 Capacity = 512;
    i32 count = 0;
    SpoilsList::ItemListEntry entries[Capacity];
    i32 autoFrames = 0; // 0: wait for input
    u8 noFocus = 0;     // the window does not take the focus and turns its pages by itself
};
static_assert(offsetof(DropItemMenuData, entries) == 4 && sizeof(SpoilsList::ItemListEntry) == 6);
static_assert(offsetof(DropItemMenuData, autoFrames) == 3076 && offsetof(DropItemMenuData, noFocus) == 3080);

class DropItemMenu : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr i32 RowsPerPage = 10;
    static constexpr i32 InputDelayFrames = 11;
    static constexpr i32 AutoModeFrames = 60;
    enum : u8 { PageShown = 0, PageClosing = 1, PageOpening = 2 };

    // Makes the resident window once; later calls keep it.
    static DropItemMenu* Create();
    static DropItemMenu* Get();
    // Opens the resident window with the data; nothing without the window.
    static void ShowList(const DropItemMenuData& data);
    // The window's done word: 1 once it has closed, and when there is no window.
    static i32 IsDone();
    static void HideWindow();
    static void DestroyWindow();

    static i32 PageCount(i32 count) { return count <= 0 ? 0 : (count + RowsPerPage - 1) / RowsPerPage; }
    static i32 RowsOnPage(i32 count, i32 page);

    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;
    void FillPage(i32 page);

    Kivo::Framework::MenuDrawObject* captionGroup = nullptr;
    Kivo::Framework::MenuDrawObject* list = nullptr;
    Kivo::Framework::MenuDrawObject* captions[2] = {};
    i32 frameCounter = 0;
    u8 closed = 1;
    DropItemMenuData items;
    u8 soundOn = 1;
    u8 pageCount = 0;
    u8 page = 0;
    u8 pageState = PageShown;
    f32 listBaseHeight = -1.0f;
    EquipIconParts iconParts;

private:
    void OnCreate();
    void OnOpenStart(const DropItemMenuData* data);
    void OnUpdate();
    void OnInput();
    void NextPage(bool sound);
};

} // namespace Kivo::Application
