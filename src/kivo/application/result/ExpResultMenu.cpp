#include "kivo/application/result/ExpResultMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
namespace Flags = Framework::MenuWindowFlags;

namespace {

// Steps of a count: ceiling(amount / rows), at least 1 (a row of 0 counts in one step).
i32 Steps(i32 amount, i32 rows) {
    if (amount <= 0) return 1;
    if (rows <= 0) return amount;
    return std::max<i32>(1, static_cast<i32>((static_cast<i64>(amount) + rows - 1) / rows));
}

i32 DigitCount(i32 v) {
    i32 n = 1;
    for (i64 x = v < 0 ? -static_cast<i64>(v) : v; x >= 10; x /= 10)
        ++n;
    return n;
}

void ShowNumber(MenuDrawObject* object, i32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Framework::SetDrawObjectText(object, text);
}

void StopSound(i32& handle) {
    if (handle >= 0) sonk::StopById(&handle, 0);
    handle = -1;
}

} // namespace

std::string ResultUnitName(const UnitResultRecord& r) {
    if (r.rosterIndex >= 0 && r.rosterIndex < static_cast<i32>(ArmyRosterSlots)) {
        const ARMY_UNIT_SLOT& slot = g_army.roster[r.rosterIndex];
        const size_t n = strnlen(slot.name.text, sizeof(slot.name.text));
        if (n != 0) return std::string(slot.name.text, n);
        if (slot.inUse) return UnitDisplayName(slot.param);
    }
    return r.unit != nullptr ? UnitDisplayName(r.unit->param) : std::string();
}

i32 RollToward(i32 a, i32 b) {
    static constexpr i32 Powers[] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10};
    i64 x = a;
    for (i32 p : Powers)
        if (x - b >= p) x -= p;
    if (x > b) --x;
    return static_cast<i32>(std::max<i64>(x, b));
}

void RollingCounter::Start(i32 from, i32 to) {
    target = to;
    endValue = to;
    if (second != nullptr) {
        gap = to - from;
        digits = from > 0 ? static_cast<i32>(std::floor(std::log10(static_cast<double>(from)))) + 1 : 1;
        step = Steps(gap, ResultTiming(16));
    } else {
        gap = from - to;
        step = Steps(gap, ResultTiming(17));
    }
    if (gap < 0) gap = 0;
    shownGap = gap;
    StopSound();
    if (from != to) sound = Framework::PlaySe(Sound, 0, false, 1.0f);
}

bool RollingCounter::Tick() {
    if (shownGap <= 0) {
        StopSound();
        return true;
    }
    gap = std::max(0, gap - step);
    shownGap = RollToward(shownGap, gap);
    if (second != nullptr) {
        const i32 value = target - shownGap;
        ShowNumber(main, value);
        const i32 d = DigitCount(value);
        if (d != digits) {
            digits = d;
            second->SetPosition(secondBaseX + DigitWidth * static_cast<f32>(d),
                                static_cast<f32>(second->GetPositionY()));
        }
        ShowNumber(second, shownGap);
        if (shownGap == 0) SetShown(second, false);
    } else {
        ShowNumber(main, target + shownGap);
    }
    return false;
}

void RollingCounter::Finish() {
    shownGap = 0;
    gap = 0;
    ShowNumber(main, endValue);
    if (second != nullptr) SetShown(second, false);
}

void RollingCounter::StopSound() {
    BattleResult::StopSound(sound);
}

// ---- the total window ----

TotalExpResultMenu* TotalExpResultMenu::Make(BattleResultManager& owner) {
    return MakeResultWindow<TotalExpResultMenu>(owner);
}

u64 TotalExpResultMenu::Procedure(const Framework::WindowMsg& msg) {
    return RouteResultMsg(*this, msg);
}

void TotalExpResultMenu::PassInput(const Framework::MenuInputState& input) {
    if (IsResultSkipPress(input)) skip = 1;
}

void TotalExpResultMenu::onCreate(BattleResultManager* owner) {
    manager = owner;
    LoadResultLayout(*this, LayoutName, "total");
    frame = FindDrawObject(ResultPaneHash(FramePane));
    total = FindDrawObject(ResultPaneHash(TotalPane));
    second = FindDrawObject(ResultPaneHash(SecondPane));
    pool = FindDrawObject(ResultPaneHash(PoolPane));
    bonus = FindDrawObject(ResultPaneHash(BonusPane));
    second->SetAlpha(0);
    SetShown(pool, false);
    SetShown(bonus, false);
    counter.main = total;
    counter.second = bonus;
    bonusBaseX = static_cast<f32>(total->GetPositionX());
    counter.secondBaseX = bonusBaseX;
    AttachUnderRoot(this);
}

void TotalExpResultMenu::OpenResult() {
    Framework::OpenUnderMenuRoot(this);
}

void TotalExpResultMenu::HideResult() {
    MenuWindow::Hide(this, false);
}

void TotalExpResultMenu::onOpen() {
    state = 0;
    shownTotal = manager != nullptr ? manager->totals.experienceWithoutBonuses : 0;
    ShowNumber(total, shownTotal);
    ShowNumber(second, 0);
    ShowNumber(pool, 0);
    SetActive(true);
}

void TotalExpResultMenu::CrossFade(i32 a, i32 b) {
    crossA = a;
    crossB = b;
    crossFadeRequest = 1;
}

void TotalExpResultMenu::FadeOut() {
    PlayPaneAnim(frame, "MenuFadeOut");
    state = FadeOutState;
}

void TotalExpResultMenu::RefreshNumbers() {
    if (manager == nullptr) return;
    const i32 roster = manager->totals.experienceForRoster;
    ShowNumber(total, roster);
    ShowNumber(second, roster);
    ShowNumber(pool, manager->totals.newPool);
    shownTotal = roster;
}

void TotalExpResultMenu::onUpdate() {
    if (pending >= 0) {
        ShowNumber(total, pending);
        shownTotal = pending;
        pending = -1;
    }
    if (crossFadeRequest) {
        ShowNumber(total, crossA);
        ShowNumber(second, crossB);
        second->SetAlpha(255);
        shownTotal = crossA;
        PlayPaneAnim(total, "CrossFadeBlink");
        PlayPaneAnim(second, "CrossFadeBlink");
        crossFadeDone = 1;
        crossFadeStarted = 1;
        crossFadeRequest = 0;
    }
    if (manager == nullptr) return;
    const ResultTotals& t = manager->totals;
    switch (state) {
    case 0:
        PlayPaneAnim(frame, "MenuFadeIn");
        nn::diag::LogVerbose(1, "kivo: result total window shows %d (bonus %d, pool %d)", t.experienceWithoutBonuses,
                             t.bonusExperience, t.newPool);
        state = 1;
        break;
    case 1:
        if (IsPaneAnimPlaying(frame, "MenuFadeIn")) break;
        skip = 0;
        if (t.bonusExperience != 0) {
            bonus->SetPosition(bonusBaseX + RollingCounter::DigitWidth *
                                                static_cast<f32>(DigitCount(t.experienceWithoutBonuses)),
                               static_cast<f32>(bonus->GetPositionY()));
            ShowNumber(bonus, t.bonusExperience);
            SetShown(bonus, true);
            PlayPaneAnim(bonus, "BonusFadeIn");
            state = 2;
        } else {
            state = 5;
        }
        break;
    case 2:
        if (IsPaneAnimPlaying(bonus, "BonusFadeIn")) break;
        countdown = ResultTiming(11);
        state = 3;
        break;
    case 3:
        if (countdown > 0 && !skip) {
            --countdown;
            break;
        }
        counter.Start(t.experienceWithoutBonuses, t.experienceTotal);
        state = 4;
        break;
    case 4:
        if (skip) {
            counter.Finish();
            SetShown(bonus, false);
        }
        if (counter.Tick()) {
            shownTotal = t.experienceTotal;
            state = 5;
        }
        break;
    case 5:
        skip = 0;
        countdown = ResultTiming(12);
        state = 6;
        break;
    case 6:
        if (countdown > 0 && !skip) {
            --countdown;
            break;
        }
        state = 7;
        break;
    case 7:
        break;
    case 8:
        if (t.firstConversion) {
            ConfirmParam p = DefaultConfirmDescription();
            SetConfirmTexts(&p, GetMenuText(ConfirmMessageText, 0), GetMenuTextOption(ConfirmText), p.priority);
            p.caption = GetMenuText(ConfirmText, 1);
            p.style = 6;
            OpenConfirmWindow(&p);
            state = 9;
        } else {
            state = 10;
        }
        break;
    case 9:
        if (GetConfirmWindowState() == 12) {
            state = 10;
        } else if (GetConfirmWindowState() == 9) {
            CloseConfirmWindow();
        }
        break;
    case 10:
        SetShown(second, false);
        StopPaneAnim(total, "CrossFadeBlink");
        ShowNumber(total, t.newPool);
        total->SetAlpha(255);
        shownTotal = t.newPool;
        countdown = 0;
        skip = 0;
        state = 11;
        break;
    case 11:
        if (countdown < ResultTiming(18) && !skip) {
            ++countdown;
            break;
        }
        ShowNumber(pool, t.newPool);
        SetShown(pool, true);
        PlayPaneAnim(pool, "Exchange");
        state = 12;
        break;
    case 12:
        if (IsPaneAnimPlaying(pool, "Exchange") && !skip) break;
        SetShown(pool, false);
        counter.second = nullptr;
        counter.Start(t.newPool, t.poolAfterConversion);
        state = 13;
        break;
    case 13:
        if (skip) counter.Finish();
        if (counter.Tick()) {
            shownTotal = t.poolAfterConversion;
            state = 14;
        }
        break;
    case 14:
        break;
    case FadeOutState:
        if (IsPaneAnimPlaying(frame, "MenuFadeOut")) break;
        state = Hidden;
        MenuWindow::Hide(this, false);
        break;
    default:
        break;
    }
}

// ---- the unit window ----

ExpResultMenu* ExpResultMenu::Make(BattleResultManager& owner) {
    return MakeResultWindow<ExpResultMenu>(owner);
}

u64 ExpResultMenu::Procedure(const Framework::WindowMsg& msg) {
    return RouteResultMsg(*this, msg);
}

void ExpResultMenu::onDestroy() {
    StopSound(sound);
}

void ExpResultMenu::PassInput(const Framework::MenuInputState& input) {
    if (IsResultSkipPress(input)) skip = 1;
}

TotalExpResultMenu* ExpResultMenu::Total() const {
    return manager != nullptr ? dynamic_cast<TotalExpResultMenu*>(manager->totalExpWindow) : nullptr;
}

MenuDrawObject* ExpResultMenu::Part(i32 row, u32 id) const {
    return ResultRowPart(drawObjects, list, row, id, &Framework::DummyDrawObject());
}

i32 ExpResultMenu::LevelThreshold(i32 level) {
    if (level < 2) return 0;
    const DataTable table = g_battleDataManager.levelTable();
    const i32 count = static_cast<i32>(table.Count());
    if (count <= 0) return 0;
    return static_cast<i32>(table.Row(static_cast<u32>(std::min(level, count + 1) - 2)).U32(0));
}

void ExpResultMenu::SetThresholds(Row& row) const {
    row.thresholdNow = LevelThreshold(row.level);
    row.thresholdNext = LevelThreshold(row.level + 1);
    row.atCap = manager != nullptr && row.level >= manager->levelCap;
}

void ExpResultMenu::onCreate(BattleResultManager* owner) {
    manager = owner;
    LoadResultLayout(*this, LayoutName, "experience");
    frame = FindDrawObject(ResultPaneHash(FramePane));
    guests = FindDrawObject(ResultPaneHash(GuestPane));
    guestCount = FindDrawObject(ResultPaneHash(GuestCountPane));
    list = FindDrawObject(ResultPaneHash(ListPane));
    flags &= ~Flags::CursorOwned;
    table = TakeResultListTable(list, false);
    ShowNumber(guestCount, 0);
    AttachUnderRoot(this);
}

void ExpResultMenu::OpenResult() {
    Framework::OpenUnderMenuRoot(this);
}

void ExpResultMenu::HideResult() {
    MenuWindow::Hide(this, false);
}

void ExpResultMenu::BuildRows() {
    rows.clear();
    if (manager == nullptr) return;
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    const i32 count = std::clamp<i32>(manager->unitResultCount, 0, static_cast<i32>(ResultUnitCapacity));
    const i32 shown = ShowResultRows(list, table, count);
    for (i32 i = 0; i < count; ++i) {
        const UnitResultRecord* r = manager->displayOrder[i];
        if (r == nullptr) continue;
        Row row;
        row.unit = r;
        row.shownExp = r->experienceBefore;
        row.left = std::max(0, r->experienceGained);
        row.level = r->levelBefore;
        row.steps = Steps(row.left, ResultTiming(15));
        row.stagger = ResultTiming(14) * (static_cast<i32>(rows.size()) + 1);
        const i32 n = std::clamp<i32>(r->growth.count, 0, static_cast<i32>(GrowthRecordEntries));
        for (i32 k = 0; k < n; ++k)
            if (r->growth.entries[k].kind == GrowthKindLearned) row.lastLevelUp = k;
        SetThresholds(row);
        rows.push_back(row);
        const i32 index = static_cast<i32>(rows.size()) - 1;
        if (index < shown) lo->CopyItemChildFromTemplate(index, 0);
        Framework::SetDrawObjectText(Part(index, RowNamePane), ResultUnitName(*r).c_str());
        for (u32 id : {RowLevelUpPane, RowLevelUp2Pane, RowLearnPane, RowLearn2Pane})
            SetShown(Part(index, id), false);
        SetShown(Part(index, RowBodyPane), false);
        RefreshRow(index);
    }
}

void ExpResultMenu::RefreshRow(i32 index) {
    Row& row = rows[static_cast<size_t>(index)];
    char text[32];
    std::snprintf(text, sizeof text, "Lv %d", row.level);
    Framework::SetDrawObjectText(Part(index, RowLevelPane), text);
    i32 into = 0;
    if (row.atCap) {
        into = row.thresholdNext - row.thresholdNow;
        row.gauge = 100;
    } else {
        into = std::max(row.shownExp - row.thresholdNow, 0);
        const i32 span = row.thresholdNext - row.thresholdNow;
        row.gauge = span > 0 ? static_cast<i32>(std::min<i64>(100, static_cast<i64>(into) * 100 / span)) : 0;
    }
    ShowNumber(Part(index, RowExpPane), into);
    MenuDrawObject* gauge = Part(index, RowGaugePane);
    SetShown(gauge, row.gauge > 0);
    if (row.gauge > 0) gauge->SetWidth(GaugeWidth * static_cast<f32>(row.gauge) / 100.0f);
}

void ExpResultMenu::onOpen() {
    BuildRows();
    skip = 0;
    done = 0;
    countdown = 0;
    shownGuests = 0;
    finishedAtOnce = 0;
    SetActive(true);
    PlayPaneAnim(frame, "MenuFadeIn");
    nn::diag::LogVerbose(1, "kivo: result experience window opens with %d units and %d guests",
                         static_cast<i32>(rows.size()), manager != nullptr ? manager->experience.guestCount : 0);
    if (manager != nullptr && manager->experience.guestCount != 0) {
        remaining = manager->totals.experienceTotal;
        SetShown(guests, true);
        PlayPaneAnim(guests, "ZombieFadeIn");
        state = Guests;
    } else {
        SetShown(guests, false);
        state = 5;
    }
}

void ExpResultMenu::LevelUpPopup(i32 index, i32 value) {
    Row& row = rows[static_cast<size_t>(index)];
    RefreshRow(index);
    if (!levelUpSoundPlayed) {
        Framework::PlaySe(LevelUpSound, 0, false, 1.0f);
        levelUpSoundPlayed = 1;
    }
    MenuDrawObject* part = Part(index, value != 0 ? RowLevelUp2Pane : RowLevelUpPane);
    SetShown(part, true);
    PlayPaneAnim(part, "Popup");
    nn::diag::LogVerbose(1, "kivo: result experience window: roster %d reaches level %d", row.unit->rosterIndex,
                         row.level);
}

void ExpResultMenu::LearnPopup(i32 index, i32 value, bool withLevel) {
    MenuDrawObject* part = Part(index, value != 0 ? RowLearn2Pane : RowLearnPane);
    SetShown(part, true);
    PlayPaneAnim(part, withLevel ? "PopupLvAndSkill" : "Popup");
}

void ExpResultMenu::WalkGrowth(i32 index, bool& levelUp) {
    Row& row = rows[static_cast<size_t>(index)];
    const GrowthRecord& g = row.unit->growth;
    const i32 n = std::clamp<i32>(g.count, 0, static_cast<i32>(GrowthRecordEntries));
    while (row.nextGrowth < n) {
        const GrowthEntry& e = g.entries[row.nextGrowth];
        if (e.kind == GrowthKindLevel) {
            if (row.shownExp < e.value) return;
        } else if (e.kind == GrowthKindGauge) {
            LearnPopup(index, e.value, levelUp);
        } else if (e.kind == GrowthKindLearned) {
            if (row.nextGrowth == row.lastLevelUp) row.finalShown = 1;
            ++row.level;
            SetThresholds(row);
            LevelUpPopup(index, e.value);
            levelUp = true;
        }
        ++row.nextGrowth;
    }
}

void ExpResultMenu::StepRow(i32 index) {
    Row& row = rows[static_cast<size_t>(index)];
    switch (row.state) {
    case 1:
        if (row.stagger > 0) {
            --row.stagger;
            break;
        }
        row.visible = 1;
        SetShown(Part(index, RowBodyPane), true);
        RefreshRow(index);
        PlayPaneAnim(Part(index, RowBodyPane), "UnitFadeIn");
        row.state = 2;
        break;
    case 2:
        if (IsPaneAnimPlaying(Part(index, RowBodyPane), "UnitFadeIn")) break;
        row.countdown = ResultTiming(20);
        row.state = 3;
        break;
    case 3:
        if (row.countdown > 0 && --row.countdown > 0) break;
        row.state = 4;
        break;
    case 4: {
        bool levelUp = false;
        for (i32 k = 0; k < row.steps; ++k) {
            if (row.left <= 0) {
                row.state = 5;
                break;
            }
            ++row.shownExp;
            --row.left;
            --remaining;
            WalkGrowth(index, levelUp);
        }
        RefreshRow(index);
        break;
    }
    case 5:
        PlayPaneAnim(Part(index, RowBodyPane), "End");
        if (row.term) {
            PlayPaneAnim(Part(index, RowLevelUpPane), "Term");
            PlayPaneAnim(Part(index, RowLearnPane), "Term");
        }
        row.shownExp += row.left;
        // After a skip the total already stands at the new pool.
        if (!finishedAtOnce) remaining -= row.left;
        row.left = 0;
        row.level = row.unit->levelAfter;
        SetThresholds(row);
        RefreshRow(index);
        row.state = 6;
        break;
    case 6:
        if (row.popup >= 0) {
            if (row.popup <= 1) {
                row.popup = -1;
                if (!row.finalShown && row.lastLevelUp >= 0) {
                    row.finalShown = 1;
                    LevelUpPopup(index, row.unit->growth.entries[row.lastLevelUp].value);
                }
            } else {
                --row.popup;
            }
        }
        if (row.capShown != row.atCap && crossFade >= 0) {
            row.capShown = row.atCap;
            RefreshRow(index);
        }
        break;
    default:
        break;
    }
}

void ExpResultMenu::FinishAllRows() {
    finishedAtOnce = 1;
    i32 k = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        if (row.state == 6) continue;
        row.state = 5;
        row.term = 1;
        row.visible = 1;
        SetShown(Part(static_cast<i32>(i), RowBodyPane), true);
        if (!row.finalShown && row.lastLevelUp >= 0) row.popup = ResultTiming(14) * ++k;
    }
}

void ExpResultMenu::onUpdate() {
    if (manager == nullptr) return;
    levelUpSoundPlayed = 0;
    prevRemaining_ = remaining;
    for (size_t i = 0; i < rows.size(); ++i)
        StepRow(static_cast<i32>(i));
    TotalExpResultMenu* total = Total();
    const ResultTotals& t = manager->totals;
    const i32 guestTotal = manager->experience.guestCount;
    switch (state) {
    case Guests:
        if (skip) StopPaneAnim(guests, "ZombieFadeIn");
        if (!skip && IsPaneAnimPlaying(guests, "ZombieFadeIn")) break;
        state = skip ? 4 : 3;
        break;
    case 3:
        countdown = ResultTiming(13);
        state = 4;
        break;
    case 4:
        if (countdown > 0 && !skip) {
            --countdown;
            break;
        }
        if (shownGuests >= guestTotal) {
            state = 5;
            break;
        }
        if (skip) {
            remaining = t.experienceForRoster;
            shownGuests = guestTotal;
        } else {
            ++shownGuests;
            remaining -= manager->experience.perUnitShare;
        }
        if (total != nullptr) total->ShowValue(remaining);
        ShowNumber(guestCount, shownGuests);
        Framework::PlaySe(ShareSound, 0, false, 1.0f);
        state = 3;
        break;
    case 5:
        if (table != nullptr && table->listWindow != nullptr) MenuWindow::SetEnable(table->listWindow, true);
        for (Row& row : rows)
            row.state = 1;
        state = Counting;
        remaining = t.experienceForRoster;
        prevRemaining_ = remaining;
        countedGap = remaining - t.newPool;
        somethingToCount = remaining != t.newPool;
        if (total != nullptr) total->RefreshNumbers();
        break;
    case Counting: {
        bool all = true;
        for (const Row& row : rows)
            if (row.state != 6 || row.popup >= 0) all = false;
        // The rows have already taken their steps this frame: a changed total means counting.
        if (remaining != prevRemaining_ && somethingToCount && sound < 0)
            sound = Framework::PlaySe(RollingCounter::Sound, 0, false, 1.0f);
        const i32 gap = remaining - t.newPool;
        countedGap = RollToward(countedGap, gap);
        if (total != nullptr) total->ShowValue(t.newPool + countedGap);
        if ((gap < 1 && countedGap <= gap && all) || skip) {
            skip = 0;
            remaining = t.newPool;
            if (total != nullptr) total->ShowValue(remaining);
            FinishAllRows();
            StopSound(sound);
            countdown = ResultTiming(18);
            state = Settling;
        }
        break;
    }
    case Settling:
        if (total != nullptr) crossFade = total->crossFadeDone;
        if (countdown > 0) {
            --countdown;
            break;
        }
        if (total != nullptr) total->CrossFade(t.experienceForRoster, t.newPool);
        nn::diag::LogVerbose(1, "kivo: result experience window waits for a press (pool %d)", t.newPool);
        state = WaitPress;
        skip = 0;
        break;
    case WaitPress: {
        if (total != nullptr) crossFade = total->crossFadeDone;
        if (!skip) break;
        skip = 0;
        const bool boost = manager->boostItemWindow != nullptr && manager->boostItemWindow->HasContent();
        if (!boost && manager->learnedSkill == 0) {
            done = 1;
            state = Stays;
            break;
        }
        if (!boost && total != nullptr) total->FadeOut();
        PlayPaneAnim(frame, "MenuFadeOut");
        state = 10;
        break;
    }
    case 10:
        if (IsPaneAnimPlaying(frame, "MenuFadeOut")) break;
        state = 11;
        break;
    case 11:
        if ((flags & Flags::Open) != 0) MenuWindow::Hide(this, false);
        state = 13;
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::BattleResult
