#include "kivo/application/result/ItemResultMenu.h"

#include "kivo/application/result/BonusResultMenu.h"
#include "kivo/application/result/ExpResultMenu.h"
#include "kivo/application/result/SkillResultMenu.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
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

namespace {

// The total experience window's state that starts its fade-out.
constexpr i32 TotalFadeOutState = 15;

void SetIcon(ks::lyt::PaneBase* pane, u32 id) {
    if (pane == nullptr) return;
    const char* name = ResultSpecialIconName(id);
    if (name != nullptr) nn::diag::LogVerbose(1, "kivo: result item window: magic %u with the icon %s", id, name);
    if (name == nullptr)
        name = IsAbilityId(static_cast<ITEM_ID>(id)) ? GetSkillIconName(id % 1000u) : GetItemIconNameForId(id);
    // An item without an icon keeps the layout's own picture.
    const i32 texture = FindIconTextureId(name);
    if (texture >= 0) Framework::MenuImageDrawObject::SetTextureSlot(pane, texture, 0);
}

} // namespace

const char* ResultSpecialIconName(u32 id) {
    const ITEM_ID item = static_cast<ITEM_ID>(id);
    if (id == 0 || !IsItemCategory34(item)) return nullptr;
    return GetSpellIconName(GetItemIconId(item) & 0xFFFFu);
}

template <class T> T* ItemResultMenu::Make(BattleResultManager& owner) {
    return MakeResultWindow<T>(owner);
}

u64 ItemResultMenu::Procedure(const Framework::WindowMsg& msg) {
    return RouteResultMsg(*this, msg);
}

void ItemResultMenu::onCreate(BattleResultManager* owner) {
    manager = owner;
    LoadResultLayout(*this, LayoutName, "item");
    frame = FindDrawObject(ResultPaneHash(FramePane));
    message = FindDrawObject(ResultPaneHash(MessagePane));
    list = FindDrawObject(ResultPaneHash(ListPane));
    table = TakeResultListTable(list, true);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    itemCount = CountItems();
    perPage = lo != nullptr ? lo->GetItemCount() : 0;
    pageCount = PageCount(itemCount, perPage);
    page = 0;
    AttachUnderRoot(this);
    FillPage(0);
}

void ItemResultMenu::FillPage(i32 p) {
    anyConverted = 0;
    SetShown(message, false);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo == nullptr || perPage <= 0) return;
    const i32 n = std::max(0, std::min(itemCount, perPage * (p + 1)) - perPage * p);
    if (table != nullptr) table->SetItemCount(n);
    lo->SetVisibleItemCount(1, static_cast<u32>(n));
    auto part = [this](i32 row, u32 id) { return ResultRowPart(drawObjects, list, row, id); };
    for (i32 i = 0; i < n; ++i) {
        const ResultItem item = GetItem(perPage * p + i);
        if (item.converted) anyConverted = 1;
        lo->CopyItemChildFromTemplate(i, 0);
        for (u32 id : {RowNamePane, RowCountPane, RowFramePane})
            SetShown(part(i, id), true);
        const char* name = GetItemName(static_cast<ITEM_ID>(item.id), true, false);
        Framework::SetDrawObjectText(part(i, RowNamePane), name != nullptr ? name : "");
        char digits[4];
        std::snprintf(digits, sizeof digits, item.count < 10 ? "%u" : "%02u", std::min(item.count, 99u));
        Framework::SetDrawObjectText(part(i, RowCountPane), digits);
        BodyCategoryIcon category{part(i, RowCategoryPane), part(i, RowMarkPane)};
        // A layout without the icon part shows the magic's icon in the plain icon.
        MenuDrawObject* iconPart = part(i, RowIconPartPane);
        const bool magic = !iconPart->IsDummy() && ShowMagicIconPart(iconParts, iconPart, category, item.id);
        SetShown(part(i, RowIconPane), !magic);
        if (magic)
            nn::diag::LogVerbose(1, "kivo: result item window row %d: magic %u in its icon part (%s, category %u%s)", i,
                                 item.id, GetSpellIconName(GetItemIconId(static_cast<ITEM_ID>(item.id)) & 0xFFFFu),
                                 unsigned(category.chipNumber), category.markerChip != 0 ? ", marked" : "");
        else
            SetIcon(ResultRowPane(list, i, RowIconPane), item.id);
        nn::diag::LogVerbose(1, "kivo: result item window page %d row %d: item %u x%u%s", p, i, item.id, item.count,
                             item.converted ? " (to the funds)" : "");
    }
}

void ItemResultMenu::OpenResult() {
    done = 0;
    Framework::OpenUnderMenuRoot(this);
}

void ItemResultMenu::HideResult() {
    MenuWindow::Hide(this, false);
}

void ItemResultMenu::onOpen() {
    SetActive(true);
    state = FadingIn;
}

void ItemResultMenu::onClosed() {
    done = 1;
    SetActive(false);
}

void ItemResultMenu::onInput(const Framework::MenuInputState& input) {
    if (state == WaitPress && IsResultSkipPress(input)) state = Pressed;
}

void ItemResultMenu::onUpdate() {
    UpdateStep();
}

void ItemResultMenu::UpdateStep() {
    switch (state) {
    case FadingIn:
        PlayPaneAnim(frame, "MenuFadeIn");
        if (manager == nullptr || manager->resultKind == 0) Framework::PlaySe(OpenSound, 0, false, 1.0f);
        nn::diag::LogVerbose(1, "kivo: result item window shows page %d of %d", page + 1, pageCount);
        state = WaitFadeIn;
        break;
    case WaitFadeIn:
        if (IsPaneAnimPlaying(frame, "MenuFadeIn")) break;
        state = WaitPress;
        if (anyConverted) {
            SetShown(message, true);
            PlayPaneAnim(message, "MsgOpen");
        }
        break;
    case Pressed:
        if (lastPageStays && page == pageCount - 1) {
            state = Finished;
            done = 1;
            break;
        }
        PlayPaneAnim(frame, "MenuFadeOut");
        state = FadingOut;
        break;
    case FadingOut:
        if (IsPaneAnimPlaying(frame, "MenuFadeOut")) break;
        ++page;
        if (page < pageCount) {
            state = FadingIn;
            FillPage(page);
        } else {
            state = Finished;
            MenuWindow::Hide(this, false);
        }
        break;
    default:
        break;
    }
}

void DropItemResultMenu::onOpen() {
    ItemResultMenu::onOpen();
}

i32 DropItemResultMenu::CountItems() const {
    return manager != nullptr ? std::clamp<i32>(manager->itemCount, 0, static_cast<i32>(ResultItemCapacity)) : 0;
}

ResultItem DropItemResultMenu::GetItem(i32 index) const {
    if (manager == nullptr || index < 0 || index >= static_cast<i32>(ResultItemCapacity)) return {};
    const ResultItemEntry& e = manager->items[index];
    return {e.itemId, e.count, manager->IsItemConverted(static_cast<u32>(index))};
}

void ExpBoostItemResultMenu::onOpen() {
    lastPageStays = manager != nullptr && manager->learnedSkill == 0;
    totalFadeStarted_ = 0;
    ItemResultMenu::onOpen();
}

void ExpBoostItemResultMenu::onUpdate() {
    if (state == Pressed && !lastPageStays && totalFadeStarted_ == 0 && manager != nullptr &&
        manager->totalExpWindow != nullptr) {
        manager->totalExpWindow->SetState(TotalFadeOutState);
        totalFadeStarted_ = 1;
    }
    UpdateStep();
}

i32 ExpBoostItemResultMenu::CountItems() const {
    return manager != nullptr ? static_cast<i32>(manager->boostItems.size()) : 0;
}

ResultItem ExpBoostItemResultMenu::GetItem(i32 index) const {
    if (manager == nullptr || index < 0 || index >= static_cast<i32>(manager->boostItems.size())) return {};
    const BoostItemRecord& r = manager->boostItems[static_cast<size_t>(index)];
    return {static_cast<u32>(r.itemId), static_cast<u32>(std::max(r.count, 0)),
            manager->totals.convertedBoostItem != 0};
}

void CreateResultWindows(BattleResultManager& m) {
    m.boostItemWindow = ItemResultMenu::Make<ExpBoostItemResultMenu>(m);
    m.dropItemWindow = ItemResultMenu::Make<DropItemResultMenu>(m);
    m.bonusWindow = BonusResultMenu::Make(m);
    m.expWindow = ExpResultMenu::Make(m);
    m.totalExpWindow = TotalExpResultMenu::Make(m);
    m.skillWindow = SkillResultMenu::Make(m);
}

void ReleaseResultWindows(BattleResultManager& m) {
    for (IBattleResultWindow* w :
         {m.dropItemWindow, m.boostItemWindow, m.bonusWindow, m.expWindow, m.totalExpWindow, m.skillWindow})
        if (auto* window = dynamic_cast<MenuWindow*>(w); window != nullptr) MenuWindow::Destroy(window);
}

void InstallResultWindows() {
    BattleResultManager::createResultWindows = CreateResultWindows;
    BattleResultManager::releaseResultWindows = ReleaseResultWindows;
}

} // namespace Kivo::Application::BattleResult
