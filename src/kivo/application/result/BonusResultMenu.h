#pragma once
// The result window of the clear bonuses: one row a bonus (an item with its count, or an amount
// of experience), first all in the not-yet-achieved look; then, one after another, each achieved
// row turns to the achieved look. A bonus item that went to the funds shows the notice at the end.
#include "common/Types.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application::BattleResult {

class BonusResultMenu final : public Framework::MenuWindowWrap, public IBattleResultWindow {
public:
    static constexpr const char* LayoutName = "mn_bt_result_bonus";
    // Pane ids of the sample layout: the row's plain and achieved frames, its icon, name, count
    // and the bonus description.
    static constexpr u32 FramePane = 2, MessagePane = 3, ListPane = 10;
    static constexpr u32 RowNamePane = 12, RowIconPane = 13, RowCountPane = 14, RowFramePane = 15, RowAchievedPane = 16,
                         RowTextPane = 17;
    static constexpr i32 GetSound = 64;
    // Frames between two rows turning achieved when the timing row gives none.
    static constexpr i32 DefaultStagger = 20;
    static constexpr i32 ExperienceLabelText = 358;
    enum : i32 { FadingIn = 0, WaitFadeIn = 1, Waiting = 2, Animating = 3, FadingOut = 4, Closing = 5 };

    static BonusResultMenu* Make(BattleResultManager& manager);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Nothing to show for a stage that was not cleared or an empty bonus list.
    bool HasContent() const override;
    bool IsDone() const override { return done != 0; }
    void OpenResult() override;
    void HideResult() override;
    void PassInput(const Framework::MenuInputState& input) override { onInput(input); }

    void onCreate(BattleResultManager* owner);
    void onInput(const Framework::MenuInputState& input);
    void onUpdate();
    void onOpen() { SetActive(true); }
    void onClosed() {
        done = 1;
        SetActive(false);
    }
    void onDestroy() {}
    // The row's description, look, icon, name and count; `initial` shows every row not achieved.
    void FillRow(i32 row, bool initial);
    // The achieved look and "BonusGet" on the row; false (nothing) for a row not achieved.
    bool startBonusGetAnim(i32 row);
    // The description of a bonus entry (its kind byte; the second byte names the argument row).
    static void FormatDescription(char* out, int size, const ResultBonusEntry& entry);

    BattleResultManager* manager = nullptr;
    Framework::MenuListTable* table = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* message = nullptr;
    i32 state = FadingIn;
    i32 rowCount = 0;
    i32 countdown = 0;
    i32 nextRow = 0;
    i32 lastAnimated = -1;
    u8 skip = 0;
    u8 done = 0;
    u8 messageShown = 0;

private:
    // From `nextRow` on: animates the next achieved row (every one left with skip set).
    void AnimateNext(bool all);
    const ResultBonusEntry* Entry(i32 row) const;
    Framework::MenuDrawObject* Part(i32 row, u32 id) const;
};

} // namespace Kivo::Application::BattleResult
