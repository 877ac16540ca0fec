#pragma once
// The result windows that list items page by page: the items the battle gave and the experience
// boost items the pool turned into. A page fades in, waits for a press and fades out; a page
// holding an item that went to the funds shows the notice part.
#include "common/Types.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application::BattleResult {

struct ResultItem {
    u32 id = 0;
    u32 count = 0;
    bool converted = false; // turned into money: the stock had no room
};

class ItemResultMenu : public Framework::MenuWindowWrap, public IBattleResultWindow {
public:
    static constexpr const char* LayoutName = "mn_bt_result_item";
    // Pane ids of the sample layout.
    static constexpr u32 FramePane = 2, MessagePane = 3, ListPane = 10;
    static constexpr u32 RowNamePane = 12, RowIconPane = 13, RowCountPane = 14, RowFramePane = 15;
    // A magic's icon part, its category image and the mark shown instead of that image.
    static constexpr u32 RowIconPartPane = 16, RowCategoryPane = 17, RowMarkPane = 18;
    static constexpr i32 OpenSound = 40;
    enum : i32 { FadingIn = 0, WaitFadeIn = 1, WaitPress = 2, Pressed = 3, FadingOut = 4, Finished = 5 };

    // Made and sent its create message with the manager; null without menu memory.
    template <class T> static T* Make(BattleResultManager& manager);

    static i32 PageCount(i32 items, i32 perPage) {
        return items <= 0 || perPage <= 0 ? 0 : (items + perPage - 1) / perPage;
    }

    u64 Procedure(const Framework::WindowMsg& msg) override;

    bool HasContent() const override { return pageCount > 0; }
    bool IsDone() const override { return done != 0; }
    void OpenResult() override;
    void HideResult() override;
    void PassInput(const Framework::MenuInputState& input) override { onInput(input); }

    virtual void onCreate(BattleResultManager* owner);
    virtual void onOpen();
    virtual void onClosed();
    void onDestroy() {}
    virtual void onInput(const Framework::MenuInputState& input);
    virtual void onUpdate();
    virtual i32 CountItems() const = 0;
    virtual ResultItem GetItem(i32 index) const = 0;

    void FillPage(i32 p);

    BattleResultManager* manager = nullptr;
    Framework::MenuListTable* table = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* message = nullptr;
    i32 state = FadingIn;
    i32 itemCount = 0;
    i32 pageCount = 0;
    i32 page = 0;
    i32 perPage = 0;
    u8 done = 0;
    u8 lastPageStays = 0;
    u8 anyConverted = 0;
    EquipIconParts iconParts;

protected:
    // The common step of a state; the boost window adds its own before it.
    void UpdateStep();
};

// The items the battle gave (the evaluation stage).
class DropItemResultMenu final : public ItemResultMenu {
public:
    void onOpen() override;
    i32 CountItems() const override;
    ResultItem GetItem(i32 index) const override;
};

// The boost items the experience pool turned into (the experience stage).
class ExpBoostItemResultMenu final : public ItemResultMenu {
public:
    void onOpen() override;
    void onUpdate() override;
    i32 CountItems() const override;
    ResultItem GetItem(i32 index) const override;

private:
    u8 totalFadeStarted_ = 0;
};

// The manager's window maker and release: the item windows made with it (the windows not built
// yet stay absent, and the stages skip them).
void CreateResultWindows(BattleResultManager& manager);
void ReleaseResultWindows(BattleResultManager& manager);
void InstallResultWindows();

} // namespace Kivo::Application::BattleResult
