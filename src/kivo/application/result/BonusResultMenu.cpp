#include "kivo/application/result/BonusResultMenu.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FormatText.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

using Framework::MenuDrawObject;
using Framework::MenuWindow;

namespace {

i32 Stagger() {
    const auto& s = GetBattleResultStageServices();
    const i32 row = s.timingRow != nullptr ? s.timingRow(29) : 0;
    return row > 0 ? row : BonusResultMenu::DefaultStagger;
}

} // namespace

BonusResultMenu* BonusResultMenu::Make(BattleResultManager& owner) {
    return MakeResultWindow<BonusResultMenu>(owner);
}

u64 BonusResultMenu::Procedure(const Framework::WindowMsg& msg) {
    return RouteResultMsg(*this, msg);
}

bool BonusResultMenu::HasContent() const {
    return manager != nullptr && manager->resultKind == 0 && manager->bonusCount > 0;
}

const ResultBonusEntry* BonusResultMenu::Entry(i32 row) const {
    if (manager == nullptr || row < 0 || row >= std::min<i32>(manager->bonusCount, ResultBonusCapacity)) return nullptr;
    return &manager->bonuses[row];
}

MenuDrawObject* BonusResultMenu::Part(i32 row, u32 id) const {
    return ResultRowPart(drawObjects, list, row, id);
}

void BonusResultMenu::onCreate(BattleResultManager* owner) {
    manager = owner;
    LoadResultLayout(*this, LayoutName, "bonus");
    frame = FindDrawObject(ResultPaneHash(FramePane));
    message = FindDrawObject(ResultPaneHash(MessagePane));
    list = FindDrawObject(ResultPaneHash(ListPane));
    SetShown(message, false);
    table = TakeResultListTable(list, true);
    // The rows past the list's room are counted but not drawn.
    rowCount = manager != nullptr ? std::clamp<i32>(manager->bonusCount, 0, ResultBonusCapacity) : 0;
    ShowResultRows(list, table, rowCount);
    for (i32 i = 0; i < rowCount; ++i)
        FillRow(i, true);
    AttachUnderRoot(this);
    skip = done = 0;
}

void BonusResultMenu::FormatDescription(char* out, int size, const ResultBonusEntry& entry) {
    if (out == nullptr || size <= 0) return;
    out[0] = 0;
    Platform::FormatBonusText(out, size, entry.extra[0], entry.extra[1]);
}

void BonusResultMenu::FillRow(i32 row, bool initial) {
    const ResultBonusEntry* e = Entry(row);
    if (e == nullptr) return;
    char text[1024];
    FormatDescription(text, sizeof text, *e);
    if (initial) nn::diag::LogVerbose(1, "kivo: result bonus window row %d: \"%s\"", row, text);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo != nullptr && row < lo->GetItemCount()) lo->CopyItemChildFromTemplate(row, 0);
    const bool achieved = !initial && e->achieved != 0;
    SetShown(Part(row, RowFramePane), !achieved);
    SetShown(Part(row, RowAchievedPane), achieved);
    Framework::SetDrawObjectText(Part(row, RowTextPane), text);
    char number[16];
    if (e->itemId != 0) {
        SetShown(Part(row, RowIconPane), true);
        const char* name = GetItemName(static_cast<ITEM_ID>(e->itemId), true, false);
        Framework::SetDrawObjectText(Part(row, RowNamePane), name != nullptr ? name : "");
        std::snprintf(number, sizeof number, "%u", static_cast<u32>(e->count));
        if (lo != nullptr) {
            const char* special = ResultSpecialIconName(e->itemId);
            if (special != nullptr && initial)
                nn::diag::LogVerbose(1, "kivo: result bonus window row %d: magic %u with the icon %s", row,
                                     static_cast<u32>(e->itemId), special);
            const i32 texture = FindIconTextureId(special != nullptr ? special : GetItemIconNameForId(e->itemId));
            ks::lyt::PaneBase* icon = lo->FindItemChild(static_cast<u32>(row), ResultPaneHash(RowIconPane));
            if (texture >= 0 && icon != nullptr) Framework::MenuImageDrawObject::SetTextureSlot(icon, texture, 0);
        }
    } else {
        SetShown(Part(row, RowIconPane), false);
        const char* label = GetMenuText(ExperienceLabelText);
        Framework::SetDrawObjectText(Part(row, RowNamePane), label != nullptr && *label ? label : "EXP");
        std::snprintf(number, sizeof number, "%d", e->value);
    }
    Framework::SetDrawObjectText(Part(row, RowCountPane), number);
}

bool BonusResultMenu::startBonusGetAnim(i32 row) {
    const ResultBonusEntry* e = Entry(row);
    if (e == nullptr || e->achieved == 0) return false;
    FillRow(row, false);
    PlayPaneAnim(Part(row, RowAchievedPane), "BonusGet");
    nn::diag::LogVerbose(1, "kivo: result bonus window: row %d achieved (%s %d)", row,
                         e->itemId != 0 ? "item" : "experience", e->itemId != 0 ? e->itemId : e->value);
    return true;
}

void BonusResultMenu::AnimateNext(bool all) {
    for (; nextRow < rowCount; ++nextRow) {
        if (!startBonusGetAnim(nextRow)) continue;
        lastAnimated = nextRow;
        if (!all) {
            ++nextRow;
            countdown = Stagger();
            Framework::PlaySe(GetSound, 0, false, 1.0f);
            return;
        }
    }
    if (all) Framework::PlaySe(GetSound, 0, false, 1.0f);
}

void BonusResultMenu::OpenResult() {
    done = 0;
    state = FadingIn;
    Framework::OpenUnderMenuRoot(this);
}

void BonusResultMenu::HideResult() {
    MenuWindow::Hide(this, false);
}

void BonusResultMenu::onInput(const Framework::MenuInputState& input) {
    if (IsResultSkipPress(input)) skip = 1;
}

void BonusResultMenu::onUpdate() {
    switch (state) {
    case FadingIn:
        PlayPaneAnim(frame, "MenuFadeIn");
        nn::diag::LogVerbose(1, "kivo: result bonus window opens with %d bonuses", rowCount);
        state = WaitFadeIn;
        break;
    case WaitFadeIn:
        if (IsPaneAnimPlaying(frame, "MenuFadeIn")) break;
        countdown = 0;
        nextRow = 0;
        AnimateNext(false);
        state = Animating;
        skip = 0;
        break;
    case Animating:
        if (skip) {
            AnimateNext(true);
        } else if (countdown > 0 && --countdown == 0) {
            AnimateNext(false);
        }
        if (nextRow >= rowCount) {
            state = Waiting;
            skip = 0;
        }
        break;
    case Waiting:
        if (lastAnimated >= 0 && manager != nullptr && manager->convertedBonus != 0 && messageShown == 0 &&
            (skip || !IsPaneAnimPlaying(Part(lastAnimated, RowAchievedPane), "BonusGet"))) {
            SetShown(message, true);
            if (!skip) PlayPaneAnim(message, "MsgOpen");
            messageShown = 1;
        }
        if (skip) state = FadingOut;
        break;
    case FadingOut:
        PlayPaneAnim(frame, "MenuFadeOut");
        state = Closing;
        break;
    case Closing:
        if (IsPaneAnimPlaying(frame, "MenuFadeOut")) break;
        MenuWindow::Hide(this, false);
        state = Closing + 1;
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::BattleResult
