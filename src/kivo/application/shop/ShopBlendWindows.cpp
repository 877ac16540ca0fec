#include "kivo/application/shop/ShopBlendWindows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int ShopLayout = 8, BlendInputEntry = 11, BlendWeaponEntry = 12, BlendSelectEntry = 13;
constexpr i32 MostBlends = 999;
constexpr u8 BlendInputMode = 71;
constexpr i32 StepSound = 1, MaxMinSound = 24, PageSound = 25;
constexpr i32 ChoiceTexts[4] = {7491, 7492, 7493, 7494};
constexpr const char* ChoiceIcons[4] = {"select_normal", "select_equip", "select_material", "select_close"};
constexpr i32 CannotBlendText = 5109, NoMaterialsText = 5113;
// The sample's text 8011 names a battle command; consumables say "Owned" as other items do.
constexpr i32 ConsumableStockText = 8406, StockText = 8406, ShownCountText = 8478, InUseText = 8094;
constexpr i32 DigitSteps[3] = {100, 10, 1};
constexpr f32 DigitWidth = 56.0f;

bool IsConsumableId(u16 id) {
    return id >= 1000 && id <= 1999;
}

bool IsConsumableCategory(u8 category) {
    return category == 33 || category == 35 || category == 36 || category == 37;
}

u32 RecipeOf(u16 id, RecipeMaterial m[4]) {
    u16 recipe[4];
    GetBlendRecipe(id, recipe);
    return CollectRecipeMaterials(m, recipe);
}

Framework::MenuDrawObject* Pane(Framework::MenuWindow* w, u32 serial) {
    return ShopPaneBySerial(w, serial);
}

// The messages the blend's two choice windows take alike, after their own part of the create and
// the open: the modal list while open, the pad's input, the help line that goes with the close
// and the slot that forgets the window when it is destroyed.
template <class W> void TakeChoiceWindowStep(W& w, W*& slot, u32 id) {
    switch (id) {
    case Framework::WindowMsgId::OpenStarted:
        Framework::PushModalWindow(Framework::g_menuSystem.modal, &w);
        w.open = 1;
        break;
    case Framework::WindowMsgId::Input:
        w.TakeInput(*Framework::GetMenuInputState());
        break;
    case Framework::WindowMsgId::CloseStarted:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, &w);
        MenuHelp::Release(&w);
        w.open = 0;
        break;
    case Framework::WindowMsgId::Destroy:
        if (slot == &w) {
            slot = nullptr;
        }
        break;
    default:
        break;
    }
}

// Takes the input the blend's two choice windows share: under the pointer the entry `at` names
// becomes the cursor entry, a left click decides it and a right click cancels the window; then
// the decide and cancel buttons. True when the input was taken.
template <class W, class At>
bool TakeChoiceButtons(W& w, const Framework::MenuInputState& in, At at, const char* what, const char* window) {
    using namespace Framework::MenuButton;
    if (in.source == Framework::InputSourcePointer) {
        if ((in.pointer.trigger & Framework::PointerButton::Right) != 0) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
            w.ListEvent(4);
            return true;
        }
        const i32 entry = at(in.pointer.x, in.pointer.y);
        if (entry >= 0 && entry != w.cursor) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
            w.MoveCursor(entry);
            nn::diag::LogVerbose(0, "kivo: shop: the pointer is over %s %d of the %s window", what,
                                 static_cast<int>(w.LoggedEntry(entry)), window);
        }
        if (entry >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
            w.ListEvent(3);
            return true;
        }
    }
    if ((in.trigger & Cancel) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        w.ListEvent(4);
        return true;
    }
    if ((in.trigger & Decide) != 0) {
        w.ListEvent(3);
        return true;
    }
    return false;
}

} // namespace

void SetItemInfoHint(bool show, bool second) {
    if (OrganizeItemInfo* info = OrganizeItemInfo::Instance()) {
        info->ShowMarker(show, second);
    }
}

// --- the choices ---

u32 BuildBlendSelectChoices(const ShopTables& t, const ARMY& army, u16 item, BlendSelectChoice out[4],
                            i32* equipState) {
    u32 n = 0;
    i32 state = 0;
    out[n++] = BlendSelectChoice{ChoiceTexts[0], static_cast<u8>(CanBlendItem(t, army, item) ? 1 : 0), 0};
    if (!IsConsumableId(item)) {
        state = GetBlendEquipState(t, army, item);
        out[n++] = BlendSelectChoice{ChoiceTexts[1], static_cast<u8>(state == 0 ? 1 : 0), 1};
    }
    out[n++] = BlendSelectChoice{ChoiceTexts[2], static_cast<u8>(HasLinkedMaterial(army, item) ? 1 : 0), 2};
    out[n++] = BlendSelectChoice{ChoiceTexts[3], 1, 3};
    if (equipState != nullptr) {
        *equipState = state;
    }
    return n;
}

i32 BlendRefusalText(i32 choice, i32 equipState) {
    switch (choice) {
    case BlendChoiceBlend:
        return CannotBlendText;
    case BlendChoiceEquip:
        switch (equipState) {
        case 2:
        case 3:
            return 5110;
        case 4:
            return 5127;
        case 5:
            return 5112;
        case 6:
            return 5111;
        default:
            return 0;
        }
    case BlendChoiceMaterials:
        return NoMaterialsText;
    default:
        return 0;
    }
}

// --- the blend select window ---

u64 ShopBlendSelectWindow::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        (void)LoadLayout(ShopLayout, BlendSelectEntry);
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable;
        item = 0;
        equipState = 0;
        Framework::MenuDrawObject* frame = Pane(this, FrameSerial);
        frameY = frame->y;
    } else if (msg.id == Framework::WindowMsgId::OpenStarted) {
        Fill();
    }
    TakeChoiceWindowStep(*this, g_shopBlendSelect, msg.id);
    return 0;
}

void ShopBlendSelectWindow::Fill() {
    result = 0;
    choiceCount = BuildBlendSelectChoices(CurrentShopTables(), g_army, item, choices, &equipState);
    // Three choices: the frame rises by the row it does not need.
    Framework::MenuDrawObject* frame = Pane(this, FrameSerial);
    frame->SetPosition(frame->x, choiceCount < 4 ? frameY - RowHeight : frameY);
    char shown[128] = {};
    int at = 0;
    for (u32 r = 0; r < 4; ++r) {
        Framework::MenuDrawObject* text = Pane(this, TextSerial + r);
        Framework::MenuDrawObject* icon = Pane(this, IconSerial + r);
        const bool here = r < choiceCount;
        text->SetVisible(here, true);
        icon->SetVisible(here, true);
        if (!here) {
            continue;
        }
        const u8 alpha = choices[r].enabled != 0 ? 255 : 127;
        Framework::SetDrawObjectText(text, GetMenuText(choices[r].textId));
        text->SetAlpha(alpha);
        (void)icon->SetTexture(ChoiceIcons[choices[r].choice]);
        icon->SetAlpha(alpha);
        at += std::snprintf(shown + at, sizeof shown - static_cast<size_t>(at), "%s%d%s", r == 0 ? "" : ", ",
                            static_cast<int>(choices[r].choice), choices[r].enabled != 0 ? "" : " (disabled)");
    }
    cursor = 0;
    MoveCursor(0);
    nn::diag::LogVerbose(0, "kivo: shop: the blend select window opens for %u with %u choices (%s), equip state %d",
                         unsigned(item), unsigned(choiceCount), shown, static_cast<int>(equipState));
}

void ShopBlendSelectWindow::MoveCursor(i32 to) {
    if (choiceCount == 0) {
        return;
    }
    cursor = std::clamp(to, 0, static_cast<i32>(choiceCount) - 1);
    Framework::MenuDrawObject* mark = Pane(this, CursorSerial);
    const Framework::MenuDrawObject* text = Pane(this, TextSerial + static_cast<u32>(cursor));
    mark->SetPosition(mark->x, text->y);
    MenuHelp::SetText(this, 0, GetMenuText(choices[cursor].textId, 1), 255, false);
}

void ShopBlendSelectWindow::ListEvent(u32 event) {
    if (event == 4) {
        result = 4;
        nn::diag::LogVerbose(0, "kivo: shop: the blend select window is cancelled");
        return;
    }
    if (event != 3 || cursor < 0 || cursor >= static_cast<i32>(choiceCount)) {
        return;
    }
    const BlendSelectChoice& c = choices[cursor];
    if (c.enabled != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        result = c.choice + 1;
        nn::diag::LogVerbose(0, "kivo: shop: the blend select window decides choice %d", static_cast<int>(c.choice));
        return;
    }
    (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
    const i32 text = BlendRefusalText(c.choice, equipState);
    if (text != 0) {
        MenuHelp::SetText(this, 0, GetMenuText(text, 1), 255, false);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the blend select window refuses choice %d (help %d)",
                         static_cast<int>(c.choice), static_cast<int>(text));
}

i32 ShopBlendSelectWindow::ChoiceAtPointer(f32 px, f32 py) {
    if (choiceCount == 0) {
        return -1;
    }
    const Framework::MenuDrawObject* mark = Pane(this, CursorSerial);
    const Framework::MenuDrawObject* at = Pane(this, TextSerial + static_cast<u32>(cursor));
    if (mark == nullptr || at == nullptr || mark->IsDummy()) {
        return -1;
    }
    const Framework::MenuDrawObject::Rect band = mark->GetPaneRect(false);
    if (px < band.x || px >= band.x + band.w) {
        return -1;
    }
    // The band stands on the cursor's row; each row's band lies as far from it as its text.
    const f32 cursorY = at->GetPaneRect(false).y;
    for (u32 r = 0; r < choiceCount; ++r) {
        const Framework::MenuDrawObject* text = Pane(this, TextSerial + r);
        if (text == nullptr) {
            continue;
        }
        const f32 top = band.y + (text->GetPaneRect(false).y - cursorY);
        if (py >= top && py < top + band.h) {
            return static_cast<i32>(r);
        }
    }
    return -1;
}

void ShopBlendSelectWindow::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (open == 0 || result != 0) {
        return;
    }
    RequestPointerShape(ShopGuideRow, 0);
    if (TakeChoiceButtons(*this, in, [this](f32 x, f32 y) { return ChoiceAtPointer(x, y); }, "choice",
                          "blend select")) {
        return;
    }
    const u32 pressed = in.trigger | in.repeat;
    if ((pressed & (Up | Down)) != 0 && choiceCount > 0) {
        const i32 n = static_cast<i32>(choiceCount);
        const i32 to = (cursor + ((pressed & Down) != 0 ? 1 : n - 1)) % n;
        (void)Framework::PlayMenuSe(StepSound);
        MoveCursor(to);
    }
}

ShopBlendSelectWindow* g_shopBlendSelect = nullptr;

ShopBlendSelectWindow* OpenShopBlendSelect(u16 item) {
    CloseShopBlendSelect();
    ShopBlendSelectWindow* w = MakeShopDialog(g_shopBlendSelect, 0);
    if (w == nullptr) {
        return nullptr;
    }
    w->item = item;
    Framework::OpenUnderMenuRoot(w);
    return w;
}

void CloseShopBlendSelect() {
    CloseShopDialog(g_shopBlendSelect, true);
}

// --- the blend weapon window ---

ShopBlendWeaponSelectWindow* g_shopBlendWeaponSelect = nullptr;

namespace {
constexpr i32 EveryUnitText = 8477;
constexpr i32 CostRefusals[4] = {0, 3121, 3120, 3122};
constexpr u8 RefusedAlpha = 127;
} // namespace

u32 ShopBlendWeaponSelectWindow::ItemCount() const {
    const u32 shown = std::min<u32>(UnitsPerPage, unitCount - std::min(unitCount, page * UnitsPerPage));
    return multiple != 0 ? shown + 2 : shown;
}

void ShopBlendWeaponSelectWindow::Fill() {
    chosen = -1;
    result = 0;
    RecipeMaterial m[4];
    const u32 n = RecipeOf(item, m);
    material = 0;
    for (u32 k = 0; k < n && material == 0; ++k) {
        if (!IsConsumableId(m[k].id)) {
            material = m[k].id;
        }
    }
    unitCount = 0;
    for (u32 r = 0; r < ArmyRosterSlots && material != 0; ++r) {
        const ARMY_UNIT_SLOT& slot = g_army.roster[r];
        if (slot.inUse == 0) {
            continue;
        }
        for (u16 id : slot.param.equipment.itemIds) {
            if (id == material) {
                units[unitCount++] = static_cast<i16>(r);
                break;
            }
        }
    }
    multiple = unitCount >= 2 ? 1 : 0;
    costState =
        multiple != 0 ? CheckBlendCost(CurrentShopTables(), g_army, item, material, static_cast<i32>(unitCount)) : 0;
    page = 0;
    pageCount = std::max<u32>(1, (unitCount + UnitsPerPage - 1) / UnitsPerPage);
    UpdateList();
    nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window lists %u unit(s) wearing %u for %u%s, cost state %u",
                         unsigned(unitCount), unsigned(material), unsigned(item),
                         multiple != 0 ? " (and every one of them)" : "", unsigned(costState));
}

void ShopBlendWeaponSelectWindow::UpdateList() {
    const u32 count = ItemCount();
    std::string faces;
    for (u32 i = 0; i < Items; ++i) {
        Framework::MenuDrawObject* name = Pane(this, NameSerial + i);
        Framework::MenuDrawObject* face = Pane(this, FaceSerial + i);
        const bool here = i < count && !(multiple != 0 && i == 1);
        name->SetVisible(here, true);
        face->SetVisible(false, true);
        if (!here) {
            continue;
        }
        // Every holder shows the picture of many units; a unit its own face.
        const char* faceName = "multiple_units";
        u8 alpha = 255;
        if (multiple != 0 && i == 0) {
            Framework::SetDrawObjectText(name, GetMenuText(EveryUnitText));
            alpha = costState != 0 ? RefusedAlpha : 255;
        } else {
            const UNIT_PARAM& u = g_army.roster[units[page * UnitsPerPage + i - (multiple != 0 ? 2 : 0)]].param;
            Framework::SetDrawObjectText(name, UnitDisplayName(u).c_str());
            faceName = g_battleDataManager.GetGraphicRow(u.graphicId).faceName;
        }
        name->SetAlpha(alpha);
        const bool shown = face->pane != nullptr && Framework::SelectTextureByName(face->pane, faceName);
        face->SetVisible(shown, true);
        face->SetAlpha(alpha);
        faces += faces.empty() ? "" : ", ";
        faces += faceName != nullptr ? faceName : "(none)";
        faces += shown ? "" : " (not found)";
    }
    // A tab a page, the current one's number lit; the arrows only with more than one page.
    for (u32 k = 0; k < MaxTabs; ++k) {
        const bool tab = k < pageCount;
        Pane(this, TabSerial + k)->SetVisible(tab, true);
        Pane(this, TabNumberSerial + k)->SetVisible(tab && k != page, true);
        Pane(this, TabCurrentSerial + k)->SetVisible(tab && k == page, true);
    }
    Pane(this, ArrowGroupSerial)->SetVisible(pageCount > 1, true);
    MoveCursor(std::min<i32>(cursor, static_cast<i32>(count) - 1));
    nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window shows page %u of %u (faces: %s)", unsigned(page + 1),
                         unsigned(pageCount), faces.c_str());
}

void ShopBlendWeaponSelectWindow::SetPage(u32 to) {
    if (to >= pageCount) {
        return;
    }
    const u32 was = page;
    page = to;
    if (page != was) {
        UpdateList();
    }
    (void)Framework::PlayMenuSe(PageSound);
}

bool ShopBlendWeaponSelectWindow::TakePagePointer(const Framework::MenuInputState& in) {
    if (in.source != Framework::InputSourcePointer || (in.pointer.trigger & Framework::PointerButton::Left) == 0) {
        return false;
    }
    const auto hit = [&](u32 serial) {
        const Framework::MenuDrawObject* pane = Pane(this, serial);
        if (pane == nullptr || pane->IsDummy() || !pane->IsVisible()) {
            return false;
        }
        const Framework::MenuDrawObject::Rect r = pane->GetPaneRect(false);
        return in.pointer.x >= r.x && in.pointer.x < r.x + r.w && in.pointer.y >= r.y && in.pointer.y < r.y + r.h;
    };
    for (u32 k = 0; k < MaxTabs && k < pageCount; ++k) {
        if (hit(TabSerial + k)) {
            nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window: tab %u is clicked", unsigned(k + 1));
            SetPage(k);
            return true;
        }
    }
    if (pageCount > 1 && hit(PrevArrowSerial)) {
        nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window: the previous page's arrow is clicked");
        PreviousPage();
        return true;
    }
    if (pageCount > 1 && hit(NextArrowSerial)) {
        nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window: the next page's arrow is clicked");
        NextPage();
        return true;
    }
    return false;
}

void ShopBlendWeaponSelectWindow::PreviousPage() {
    const u32 was = page;
    page = page == 0 ? pageCount - 1 : page - 1;
    if (page != was) {
        UpdateList();
    }
    (void)Framework::PlayMenuSe(PageSound);
}

void ShopBlendWeaponSelectWindow::NextPage() {
    const u32 was = page;
    page = page + 1 >= pageCount ? 0 : page + 1;
    if (page != was) {
        UpdateList();
    }
    (void)Framework::PlayMenuSe(PageSound);
}

void ShopBlendWeaponSelectWindow::MoveCursor(i32 to) {
    const i32 count = static_cast<i32>(ItemCount());
    if (count <= 0) {
        cursor = 0;
        return;
    }
    cursor = std::clamp(to, 0, count - 1);
    Framework::MenuDrawObject* mark = Pane(this, CursorSerial);
    const Framework::MenuDrawObject* first = Pane(this, NameSerial);
    mark->SetPosition(first->x - 20.0f + ColumnWidth * static_cast<f32>(cursor % 2),
                      first->y + RowHeight * static_cast<f32>(cursor / 2));
}

void ShopBlendWeaponSelectWindow::ListEvent(u32 event) {
    if (event == 4) {
        result = 2;
        nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window is cancelled");
        return;
    }
    if (event != 3 || cursor < 0 || cursor >= static_cast<i32>(ItemCount())) {
        return;
    }
    if (multiple != 0 && cursor == 0) {
        if (costState != 0) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
            MenuHelp::SetText(this, 0, GetMenuText(CostRefusals[costState & 3], 1), 255, false);
            nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window refuses every holder (cost state %u)",
                                 unsigned(costState));
            return;
        }
        chosen = EveryUnit;
    } else if (multiple != 0 && cursor == 1) {
        return;
    } else {
        chosen = units[page * UnitsPerPage + static_cast<u32>(cursor) - (multiple != 0 ? 2u : 0u)];
    }
    (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
    result = 1;
    nn::diag::LogVerbose(0, "kivo: shop: the blend weapon window decides %s%d",
                         chosen == EveryUnit ? "every holder: " : "roster slot ", static_cast<int>(chosen));
}

i32 ShopBlendWeaponSelectWindow::ItemAtPointer(f32 px, f32 py) {
    const Framework::MenuDrawObject* mark = Pane(this, CursorSerial);
    if (mark == nullptr || mark->IsDummy()) {
        return -1;
    }
    // The cursor's cell stands where the cursor is; the others a column or a row away.
    const Framework::MenuDrawObject::Rect band = mark->GetPaneRect(false);
    const i32 count = static_cast<i32>(ItemCount());
    for (i32 k = 0; k < count; ++k) {
        if (multiple != 0 && k == 1) {
            continue;
        }
        const f32 left = band.x + ColumnWidth * static_cast<f32>(k % 2 - cursor % 2);
        const f32 top = band.y + RowHeight * static_cast<f32>(k / 2 - cursor / 2);
        if (px >= left && px < left + band.w && py >= top && py < top + band.h) {
            return k;
        }
    }
    return -1;
}

void ShopBlendWeaponSelectWindow::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (open == 0 || result != 0) {
        return;
    }
    RequestPointerShape(ShopGuideRow, 0);
    if (TakePagePointer(in)) {
        return;
    }
    if (TakeChoiceButtons(*this, in, [this](f32 x, f32 y) { return ItemAtPointer(x, y); }, "item",
                          "blend weapon")) {
        return;
    }
    if ((in.trigger & 0x40u) != 0) {
        PreviousPage();
    } else if ((in.trigger & 0x80u) != 0) {
        NextPage();
    }
    const u32 pressed = in.trigger | in.repeat;
    i32 to = cursor;
    if ((pressed & Up) != 0) to -= 2;
    if ((pressed & Down) != 0) to += 2;
    if ((pressed & Left) != 0) to -= 1;
    if ((pressed & Right) != 0) to += 1;
    // The empty item beside every holder's entry is passed over.
    if (multiple != 0 && to == 1) {
        to = to > cursor ? 2 : 0;
    }
    if (to != cursor && to >= 0 && to < static_cast<i32>(ItemCount())) {
        (void)Framework::PlayMenuSe(StepSound);
        MoveCursor(to);
    }
}

u64 ShopBlendWeaponSelectWindow::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        (void)LoadLayout(ShopLayout, BlendWeaponEntry);
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable;
    } else if (msg.id == Framework::WindowMsgId::OpenStarted) {
        cursor = 0;
        Fill();
    }
    TakeChoiceWindowStep(*this, g_shopBlendWeaponSelect, msg.id);
    return 0;
}

ShopBlendWeaponSelectWindow* OpenShopBlendWeaponSelect(u16 item) {
    CloseShopBlendWeaponSelect();
    ShopBlendWeaponSelectWindow* w = MakeShopDialog(g_shopBlendWeaponSelect, 0);
    if (w == nullptr) {
        return nullptr;
    }
    w->item = item;
    Framework::OpenUnderMenuRoot(w);
    return w;
}

void CloseShopBlendWeaponSelect() {
    CloseShopDialog(g_shopBlendWeaponSelect, true);
}

// --- the blend rules of the quantity window ---

i32 GetStockBlendCount(const ARMY& army, u16 id) {
    RecipeMaterial m[4];
    const u32 n = RecipeOf(id, m);
    if (n == 0) {
        return MostBlends;
    }
    i32 most = MostBlends;
    for (u32 k = 0; k < n; ++k) {
        if (m[k].amount != 0) {
            most = std::min(most, GetFreeCount(army, m[k].id) / m[k].amount);
        }
    }
    return std::max(most, 0);
}

i64 GetBlendCost(const ShopTables& t, const ARMY& army, u16 id, i32 n, i32 unitMaterial) {
    RecipeMaterial m[4];
    const u32 count = RecipeOf(id, m);
    i64 cost = 0;
    for (u32 k = 0; k < count; ++k) {
        if ((unitMaterial >= 0 && m[k].id == static_cast<u16>(unitMaterial)) || !IsSoldInShop(t, m[k].id)) {
            continue;
        }
        const i64 missing = static_cast<i64>(n) * m[k].amount - GetFreeCount(army, m[k].id);
        if (missing > 0) {
            cost += missing * GetItemBuyPrice(m[k].id);
        }
    }
    return cost;
}

BlendInputLimits ComputeBlendInputLimits(const ShopTables& t, const ARMY& army, u16 result, i32 first, i32 unit,
                                         i32 material) {
    BlendInputLimits l;
    l.minimum = first;
    l.maximum = CountAffordableBlends(t, army, result, material);
    l.stockLimit = GetStockBlendCount(army, result);
    l.minimum = std::min(l.minimum, l.maximum);
    l.maximum = std::min(l.maximum, MostBlends - static_cast<i32>(GetStock(army.stock, result)));
    l.arrows = true;
    if (unit == 1000) {
        l.minimum = l.maximum = l.stockLimit = first;
        l.arrows = false;
    } else if (unit >= 0) {
        l.maximum = l.stockLimit = 1;
        l.arrows = false;
    }
    if (l.maximum < 2) {
        l.arrows = false;
    }
    l.stockLimit = std::min(l.stockLimit, l.maximum);
    l.quantity = l.minimum;
    return l;
}

// --- the blend quantity window ---

ShopBlendInput* g_shopBlendInput = nullptr;

namespace {
bool blendInputModePushed = false;

void ReleaseBlendInputMode() {
    if (blendInputModePushed && InputModeStack::Count() != 0) {
        InputModeStack::Pop();
    }
    blendInputModePushed = false;
}
} // namespace

void ShopBlendInput::Create(const Record& r) {
    (void)LoadLayout(ShopLayout, BlendInputEntry);
    SetPriority(Priority);
    flags |= Framework::MenuWindowFlags::InputCapable;
    DestroyOwnPop(ownPop);
    ownPop = Framework::NewMenuWindow<ShopPopMenu>();
    if (ownPop != nullptr) {
        ownPop->Open(0, nullptr);
        ownPop->flags |= Framework::MenuWindowFlags::FromFactory;
        nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window makes its own pop menu");
    }
    record = r;
    cost = 0;
    step = Created;
    digit = 2;
    const u16 id = static_cast<u16>(r.result);
    const BlendInputLimits l = ComputeBlendInputLimits(CurrentShopTables(), g_army, id, r.first, r.unit, r.material);
    minimum = l.minimum;
    maximum = l.maximum;
    stockLimit = l.stockLimit;
    quantity = l.quantity;
    arrows = l.arrows ? 1 : 0;
    Framework::SetDrawObjectText(Pane(this, NameSerial), GetItemName(static_cast<ITEM_ID>(id), true, false));
    const i32 stock = static_cast<i32>(GetStock(g_army.stock, id));
    const bool consumable = IsConsumableCategory(GetItemRecord(static_cast<ITEM_ID>(id)).U8(2));
    Framework::MenuDrawObject* inUse = Pane(this, InUseSerial);
    char text[64];
    if (r.shown >= 1) {
        Framework::SetDrawObjectText(Pane(this, StockLabelSerial), GetMenuText(ShownCountText));
        std::snprintf(text, sizeof text, "%d", static_cast<int>(r.shown));
        Framework::SetDrawObjectText(inUse, text);
        inUse->SetVisible(true, true);
    } else {
        Framework::SetDrawObjectText(Pane(this, StockLabelSerial),
                                     GetMenuText(consumable ? ConsumableStockText : StockText));
        inUse->SetVisible(!consumable, true);
        if (!consumable) {
            std::snprintf(text, sizeof text, "%s %d", GetMenuText(InUseText), stock - GetFreeCount(g_army, id));
            Framework::SetDrawObjectText(inUse, text);
        }
    }
    SetShopNumber(Pane(this, StockSerial), stock);
    hoveredButton = -1;
    ShowIcon();
    RefreshArrows();
    UpdateMaterials(quantity);
    nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window opens for %d: %d to %d (%d from stock), %s",
                         static_cast<int>(id), static_cast<int>(minimum), static_cast<int>(maximum),
                         static_cast<int>(stockLimit), arrows != 0 ? "arrows on" : "arrows off");
}

void ShopBlendInput::RefreshArrows() {
    if (quantity < 0) {
        return;
    }
    const i32 q = quantity;
    const i32 digits[3] = {q / 100 % 10, q / 10 % 10, q % 10};
    for (u32 d = 0; d < 3; ++d) {
        SetShopNumber(Pane(this, DigitSerial + d), digits[d]);
    }
    Framework::MenuDrawObject* mark = Pane(this, DigitCursorSerial);
    const Framework::MenuDrawObject* first = Pane(this, DigitSerial);
    const f32 x = first->x + DigitWidth * static_cast<f32>(digit);
    mark->SetVisible(arrows != 0, true);
    mark->SetPosition(x, mark->y);
    Framework::MenuDrawObject* up = Pane(this, UpArrowSerial);
    Framework::MenuDrawObject* down = Pane(this, DownArrowSerial);
    up->SetPosition(x, up->y);
    down->SetPosition(x, down->y);
    up->SetVisible(arrows != 0 && quantity < maximum, true);
    down->SetVisible(arrows != 0 && quantity > minimum, true);
}

void ShopBlendInput::UpdateMaterials(i32 n) {
    RecipeMaterial m[4];
    const u32 count = RecipeOf(static_cast<u16>(record.result), m);
    const ShopTables t = CurrentShopTables();
    i32 unitMaterial = -1;
    for (u32 k = 0; k < MaxMaterials; ++k) {
        const bool here = k < count;
        for (u32 j = 0; j < 4; ++j) {
            Pane(this, MaterialPane(k, j))->SetVisible(here, true);
        }
        if (!here) {
            continue;
        }
        Pane(this, MaterialPane(k, 3))->SetVisible(!IsSoldInShop(t, m[k].id), true);
        Framework::SetDrawObjectText(Pane(this, MaterialPane(k, 0)),
                                     GetItemName(static_cast<ITEM_ID>(m[k].id), true, false));
        if (record.unit >= 0 && !IsAbilityId(static_cast<ITEM_ID>(m[k].id)) &&
            record.material == static_cast<i32>(m[k].id)) {
            // The unit's worn material: who wears it instead of the counts; it is not bought.
            unitMaterial = m[k].id;
            Framework::SetDrawObjectText(
                Pane(this, MaterialPane(k, 1)),
                record.unit == ShopBlendWeaponSelectWindow::EveryUnit
                    ? GetMenuText(8477)
                    : UnitDisplayName(g_army.roster[record.unit % ArmyRosterSlots].param).c_str());
            Pane(this, MaterialPane(k, 2))->SetVisible(false, true);
            continue;
        }
        SetShopNumber(Pane(this, MaterialPane(k, 1)), GetFreeCount(g_army, m[k].id));
        SetShopNumber(Pane(this, MaterialPane(k, 2)), static_cast<i64>(m[k].amount) * std::max(n, 0));
    }
    cost = GetBlendCost(t, g_army, static_cast<u16>(record.result), std::max(n, 0), unitMaterial);
    SetShopNumber(Pane(this, CostSerial), cost);
}

void ShopBlendInput::ListEvent(u32 event) {
    switch (event) {
    case 2:
        RefreshArrows();
        return;
    case 3:
        if (quantity != 0) {
            step = Done;
            nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window decides %d (cost %lld)",
                                 static_cast<int>(quantity), static_cast<long long>(cost));
        }
        return;
    case 4:
        quantity = -1;
        step = Done;
        nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window is cancelled");
        return;
    case 9:
    case 10: {
        const bool up = event == 9;
        if (up ? quantity < maximum : quantity > minimum) {
            (void)Framework::PlayMenuSe(StepSound);
        }
        const i32 s = DigitSteps[std::clamp(digit, 0, 2)];
        quantity = up ? std::min(quantity + s, maximum) : std::max(quantity - s, minimum);
        break;
    }
    case 11:
        if (quantity != maximum) {
            (void)Framework::PlayMenuSe(MaxMinSound);
        }
        quantity = quantity >= stockLimit ? maximum : stockLimit;
        break;
    case 12:
        if (quantity != minimum) {
            (void)Framework::PlayMenuSe(MaxMinSound);
        }
        quantity = minimum;
        break;
    default:
        return;
    }
    RefreshArrows();
    UpdateMaterials(quantity);
}

void ShopBlendInput::ShowIcon() {
    Framework::MenuDrawObject* part = Pane(this, IconPartSerial);
    const ShopQuantityIcon chosen = ChooseShopQuantityIcon(record.result);
    // The blend's results are items and consumables: an id that draws on an icon image has no
    // place here and shows none.
    part->SetVisible(!chosen.onImage, true);
    bool found = false;
    if (!chosen.onImage) {
        part->SetItemIcon(static_cast<u16>(record.result), true, false, false);
        auto* icon = dynamic_cast<Framework::MenuImageDrawObject*>(part->FindChild("icon"));
        found = icon != nullptr && chosen.name != nullptr && icon->LoadTexture(chosen.name);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window shows the item icon part %s%s",
                         chosen.name != nullptr ? chosen.name : "(none)", found ? "" : " (not found)");
}

void ShopBlendInput::HoverButton(i8 button) {
    if (button == hoveredButton) {
        return;
    }
    const i8 before = hoveredButton;
    hoveredButton = button;
    const char* names[2] = {"OK", "Back"};
    if (button >= 0) {
        const i32 text = button == 1 ? CancelHelp : DecideHelp;
        (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
        MenuHelp::SetText(this, 0, GetMenuText(text, 1), 255, false);
        nn::diag::LogVerbose(0, "kivo: shop: the %s button of the blend quantity window shows help %d \"%s\"",
                             names[button], static_cast<int>(text), GetMenuText(text, 1));
    } else if (before >= 0 && Framework::ReleaseMenuFocusOwner(this)) {
        nn::diag::LogVerbose(0, "kivo: shop: the %s button of the blend quantity window lets its help go: the shared "
                                "menu-input owner is released",
                             names[before]);
    }
}

void ShopBlendInput::TakePointer(const Framework::MenuInputState& in) {
    if ((in.pointer.trigger & Framework::PointerButton::Right) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        ListEvent(4);
        return;
    }
    const auto inside = [&](const Framework::MenuDrawObject* pane) {
        if (pane == nullptr || pane->IsDummy()) {
            return false;
        }
        const Framework::MenuDrawObject::Rect r = pane->GetPaneRect(false);
        return in.pointer.x >= r.x && in.pointer.x < r.x + r.w && in.pointer.y >= r.y && in.pointer.y < r.y + r.h;
    };
    i8 over = -1;
    for (i8 b = 0; b < 2; ++b) {
        if (inside(Pane(this, b == 0 ? DecideButtonSerial : CancelButtonSerial))) {
            over = b;
        }
    }
    HoverButton(over);
    if (over >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
        (void)Framework::PlayMenuSe(over == 1 ? Framework::MenuSe::Cancel : Framework::MenuSe::Decide);
        nn::diag::LogVerbose(0, "kivo: shop: the %s button of the blend quantity window is clicked",
                             over == 1 ? "Back" : "OK");
        // The clicked button's help goes with the answer.
        HoverButton(-1);
        ListEvent(over == 1 ? 4 : 3);
        return;
    }
    if (arrows == 0) {
        return;
    }
    for (i32 d = 0; d < 3; ++d) {
        if (d != digit && inside(Pane(this, DigitSerial + static_cast<u32>(d)))) {
            digit = d;
            (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
            RefreshArrows();
            nn::diag::LogVerbose(0, "kivo: shop: the pointer is over digit %d of the blend quantity window",
                                 static_cast<int>(d));
            break;
        }
    }
    if ((in.pointer.trigger & Framework::PointerButton::Left) == 0) {
        return;
    }
    const Framework::MenuDrawObject* up = Pane(this, UpArrowSerial);
    const Framework::MenuDrawObject* down = Pane(this, DownArrowSerial);
    if (up != nullptr && up->IsVisible() && inside(up)) {
        ListEvent(9);
    } else if (down != nullptr && down->IsVisible() && inside(down)) {
        ListEvent(10);
    }
}

void ShopBlendInput::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (step != Opened) {
        return;
    }
    if (ownPop != nullptr && ownPop->state != Framework::MenuContextMenu::Closed) {
        return;
    }
    RequestPointerShape(ShopGuideRow, 0);
    if (in.source == Framework::InputSourcePointer) {
        TakePointer(in);
        if (step != Opened) {
            return;
        }
    }
    if ((in.trigger & Cancel) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        ListEvent(4);
        return;
    }
    if ((in.trigger & Decide) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        ListEvent(3);
        return;
    }
    TakeQuantityCountKeys(*this, in.trigger | in.repeat);
}

u64 ShopBlendInput::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        if (msg.param1 != 0) {
            Create(*reinterpret_cast<const Record*>(msg.param1));
        }
        break;
    case Framework::WindowMsgId::OpenStarted:
        step = Opened;
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        break;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        break;
    case Framework::WindowMsgId::CloseStarted:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        arrows = 0;
        // A hovered button's help goes with the window.
        if (hoveredButton >= 0) {
            hoveredButton = -1;
            (void)Framework::ReleaseMenuFocusOwner(this);
        }
        if (ownPop != nullptr) {
            DestroyOwnPop(ownPop);
            nn::diag::LogVerbose(0, "kivo: shop: the blend quantity window closes: its own pop menu is destroyed");
        }
        break;
    case Framework::WindowMsgId::Destroy:
        DestroyOwnPop(ownPop);
        if (g_shopBlendInput == this) {
            g_shopBlendInput = nullptr;
            ReleaseBlendInputMode();
        }
        break;
    default:
        break;
    }
    return 0;
}

void AskBlendCost(i64 cost) {
    constexpr i32 FreeBlendLine = 3112, CostLine = 3178;
    const i32 line = cost != 0 ? CostLine : FreeBlendLine;
    // The cost line names the cost; the free line has no number.
    const i32 number = static_cast<i32>(std::clamp<i64>(cost, 0, ArmyMoneyCap));
    if (g_currentShopMenu != nullptr) {
        if (cost != 0) {
            g_currentShopMenu->ShowLine(line, true, number);
        } else {
            g_currentShopMenu->ShowLine(line, true);
        }
    }
    ConfirmParam p = DefaultConfirmDescription();
    p.argInt[0] = number;
    SetShopQuestion(p, line);
    OpenConfirmWindow(&p);
}

ShopBlendInput* OpenShopBlendInput(i32 result, i32 first, i32 shown, i32 unit, i32 material) {
    CloseShopBlendInput();
    static ShopBlendInput::Record record;
    record = ShopBlendInput::Record{result, first, shown, unit, material};
    ShopBlendInput* w = MakeShopDialog(g_shopBlendInput, reinterpret_cast<u64>(&record));
    if (w == nullptr) {
        return nullptr;
    }
    InputModeStack::Push(BlendInputMode);
    blendInputModePushed = true;
    Framework::OpenUnderMenuRoot(w);
    return w;
}

void CloseShopBlendInput() {
    if (g_shopBlendInput == nullptr) {
        return;
    }
    ReleaseBlendInputMode();
    CloseShopDialog(g_shopBlendInput, false);
}

} // namespace Kivo::Application
