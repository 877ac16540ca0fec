#pragma once
// The result windows of the experience: the total window (the plain total, the bonus rolling in,
// at the end the pool turning into boost items) and the unit window (the guests take their shares
// out of the total, then every unit row counts its experience up while the total counts down,
// with level-up and learning pop-ups). The unit window drives the total window.
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application::BattleResult {

// The name a result row shows: the roster entry's own name, else its unit's default name.
std::string ResultUnitName(const UnitResultRecord& record);

// Rolls a toward b by at most one in every digit (never below b).
i32 RollToward(i32 a, i32 b);

// A number that counts from one value to another; with a second number the gap shows beside it
// and shrinks as the main number grows.
struct RollingCounter {
    static constexpr i32 Sound = 29;
    // Pixels a digit takes, for keeping the second number right after the main number's digits.
    static constexpr f32 DigitWidth = 26.0f;

    Framework::MenuDrawObject* main = nullptr;
    Framework::MenuDrawObject* second = nullptr;
    f32 secondBaseX = 0.0f;
    i32 target = 0;
    i32 gap = 0;
    i32 shownGap = 0;
    i32 step = 1;
    i32 endValue = 0;
    i32 sound = -1;
    i32 digits = 0;

    void Start(i32 from, i32 to);
    // True once the shown gap is 0 (the sound is then stopped).
    bool Tick();
    void Finish();
    void StopSound();
};

class TotalExpResultMenu final : public Framework::MenuWindowWrap, public IBattleResultWindow {
public:
    static constexpr const char* LayoutName = "mn_bt_result_total_exp";
    // Pane ids of the sample layout: the frame group, the total, the second number (the bonus
    // counting in, later the pool), the pool after the exchange and the bonus beside the total.
    static constexpr u32 FramePane = 2, TotalPane = 11, SecondPane = 12, PoolPane = 13, BonusPane = 14;
    static constexpr int ConfirmText = 1095, ConfirmMessageText = 8274;
    enum : i32 { FadeOutState = 15, Hidden = 16 };

    static TotalExpResultMenu* Make(BattleResultManager& manager);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    bool HasContent() const override { return manager != nullptr; }
    bool IsDone() const override { return state == Hidden; }
    void OpenResult() override;
    void HideResult() override;
    void PassInput(const Framework::MenuInputState& input) override;
    i32 GetState() const override { return state; }
    // The boost item window asks for the fade-out by its state: it plays the fade too.
    void SetState(i32 s) override {
        if (s == FadeOutState && state != FadeOutState && state != Hidden)
            FadeOut();
        else
            state = s;
    }

    void onCreate(BattleResultManager* owner);
    void onOpen();
    void onUpdate();
    void onClosed() { SetActive(false); }
    void onDestroy() { counter.StopSound(); }

    void ShowValue(i32 value) { pending = value; }
    void CrossFade(i32 a, i32 b);
    void FadeOut();
    void RefreshNumbers();

    BattleResultManager* manager = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* total = nullptr;
    Framework::MenuDrawObject* second = nullptr;
    Framework::MenuDrawObject* pool = nullptr;
    Framework::MenuDrawObject* bonus = nullptr;
    RollingCounter counter;
    i32 state = 0;
    i32 countdown = 0;
    i32 pending = -1;
    i32 crossA = 0, crossB = 0;
    u8 crossFadeDone = 0;
    f32 bonusBaseX = 0.0f;
    u8 crossFadeRequest = 0;
    u8 crossFadeStarted = 0;
    u8 skip = 0;
    // The value the total number shows (what the screen reads).
    i32 shownTotal = 0;
};

class ExpResultMenu final : public Framework::MenuWindowWrap, public IBattleResultWindow {
public:
    static constexpr const char* LayoutName = "mn_bt_result_exp";
    static constexpr u32 FramePane = 2, GuestPane = 3, GuestCountPane = 4, ListPane = 10;
    // A row's panes: the body (faded in), name, level, experience, gauge, the two level-up and
    // the two learn pop-ups.
    static constexpr u32 RowBodyPane = 20, RowNamePane = 21, RowLevelPane = 22, RowExpPane = 23, RowGaugePane = 24,
                         RowLevelUpPane = 25, RowLevelUp2Pane = 26, RowLearnPane = 27, RowLearn2Pane = 28;
    static constexpr i32 ShareSound = 41, LevelUpSound = 37;
    // The gauge fill's full width in the sample layout.
    static constexpr f32 GaugeWidth = 300.0f;
    enum : i32 { Guests = 2, Counting = 6, Settling = 8, WaitPress = 9, Stays = 12 };

    struct Row {
        i32 shownExp = 0;
        i32 left = 0;
        i32 level = 0;
        i32 nextGrowth = 0;
        i32 lastLevelUp = -1;
        i32 stagger = 0;
        i32 state = 0;
        i32 steps = 1;
        const UnitResultRecord* unit = nullptr;
        i32 thresholdNow = 0;
        i32 thresholdNext = 0;
        i32 popup = -1;
        i32 countdown = 0;
        u8 atCap = 0;
        u8 capShown = 0;
        u8 visible = 0;
        u8 term = 0;
        u8 finalShown = 0;
        i32 gauge = 0; // percent the gauge shows
    };

    static ExpResultMenu* Make(BattleResultManager& manager);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    bool HasContent() const override { return manager != nullptr; }
    bool IsDone() const override { return done != 0; }
    void OpenResult() override;
    void HideResult() override;
    void PassInput(const Framework::MenuInputState& input) override;

    void onCreate(BattleResultManager* owner);
    void onOpen();
    void onUpdate();
    void onClosed() {
        SetActive(false);
        done = 1;
    }
    void onDestroy();
    void BuildRows();
    void FinishAllRows();

    // Experience needed for a level (0 below level 2), from the level table.
    static i32 LevelThreshold(i32 level);

    BattleResultManager* manager = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* guests = nullptr;
    Framework::MenuDrawObject* guestCount = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuListTable* table = nullptr;
    std::vector<Row> rows;
    i32 state = 0;
    i32 shownGuests = 0;
    i32 countdown = 0;
    i32 sound = -1;
    i32 remaining = 0;
    i32 countedGap = 0;
    i32 crossFade = -1;
    u8 done = 0;
    u8 skip = 0;
    u8 somethingToCount = 0;
    u8 finishedAtOnce = 0;
    u8 levelUpSoundPlayed = 0;

private:
    TotalExpResultMenu* Total() const;
    void StepRow(i32 index);
    // Walks the row's growth entries up to its shown experience.
    void WalkGrowth(i32 index, bool& levelUp);
    void LevelUpPopup(i32 index, i32 value);
    void LearnPopup(i32 index, i32 value, bool withLevel);
    void RefreshRow(i32 index);
    void SetThresholds(Row& row) const;
    Framework::MenuDrawObject* Part(i32 row, u32 id) const;
    i32 prevRemaining_ = 0;
};

} // namespace Kivo::Application::BattleResult
