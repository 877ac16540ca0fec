#include "kivo/application/menu/OrganizeEquipSelectDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/menu/LayoutHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeMenuText.h"
#include "kivo/application/menu/OrganizeSort.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/menu/OrganizeStatusEquip.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/shop/ShopUnitLists.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The candidates' ids for the log, as many as the buffer holds.
void CandidateIds(const ItemListEntry* rows, int count, char* text, std::size_t size) {
    std::size_t used = 0;
    text[0] = '\0';
    for (int i = 0; i < count && used + 8 < size; ++i) {
        used += static_cast<std::size_t>(
            std::snprintf(text + used, size - used, "%s%u", i == 0 ? "" : " ", unsigned(rows[i].id)));
    }
}

namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

constexpr i32 SeEquipArms = 12, SeEquipOther = 13, SeRemove = 14, SeClose = 3, SeHover = 101;
constexpr u8 CarriedCategory = 32, MagicCategory = 34;
constexpr u32 TabButtons = 0x40 | 0x80; // the shoulder buttons step the tab bar
constexpr u32 PreviousTabButton = 0x40;
// The list's buttons 0x1000 and 0x2000 (its events 15 and 16) step the category tabs: a fresh
// press wraps past either end, a repeat stops there.
constexpr u32 PreviousCategoryButton = 0x1000, NextCategoryButton = 0x2000;
constexpr u32 ContextMenuButton = 0x400;
constexpr u16 ConditionItem = 535;
constexpr int PlateOpenCountdown = 90;
// The fixed list categories of arms slots 2-6 (slots 0 and 1 take the tab's).
constexpr u8 SlotCategories[7] = {0, 0, 23, 24, 25, 27, 29};

// The five remembered categories, one per kind, for the run.
i16 g_rememberedCategory[5] = {-1, -1, -1, -1, -1};

u8 ItemCategory(u16 id) {
    const DataRow r = GetItemRecord(static_cast<ITEM_ID>(id));
    return r.valid() ? r.U8(2) : 0;
}

bool InUnitSlots(const u16* ids, int n, u16 id) {
    return std::find(ids, ids + n, id) != ids + n;
}

bool ClassMayWear(const UNIT_PARAM& unit, u16 id) {
    const DataRow item = GetItemRecord(static_cast<ITEM_ID>(id));
    if (!item.valid()) {
        return false;
    }
    const u32 bit = g_battleDataManager.classTable().Row(unit.classId).U16(96) % 64u;
    return ((item.U64(88) >> bit) & 1u) != 0;
}

} // namespace

// The bar is kept for the next slot, so it is only parked: hiding it "at once" closes it for good
// (or destroys it when it is not open), and the tree deletes it under the dialog's pointer.
static void HideTabBar(MenuSubCategory* bar) {
    if (bar != nullptr) {
        Framework::MenuWindow::Hide(bar, false);
    }
}

i16 RememberedEquipCategory(u32 kind) {
    return kind < 5 ? g_rememberedCategory[kind] : -1;
}

i16 CategorySlotSpan(u8 category) {
    if (category >= 1 && category <= 20) {
        return 1;
    }
    if (category == 22) {
        return 2;
    }
    if (category == 29) {
        return 5;
    }
    // 23-28 take the data manager's span table, which the sample leaves at one slot each.
    if (category >= 23 && category <= 28) {
        return 1;
    }
    return 0;
}

int BuildArmsRows(const UNIT_PARAM& unit, const u16* ids, int count, bool showAll, ItemListEntry* rows, int capacity) {
    if (ids == nullptr || rows == nullptr || count <= 0) {
        return 0;
    }
    capacity = std::min(capacity, EquipSelectCandidateCap);
    count = std::min(count, EquipSelectCandidateCap);
    // One fixed scratch of the list's size: no allocation per rebuild.
    static ItemListEntry built[EquipSelectCandidateCap];
    BuildItemList(built, ids, count, false, false, 0, false);
    int n = 0;
    for (int i = 0; i < count && n < capacity; ++i) {
        ItemListEntry e = built[i];
        if (e.ownedCount == 0) {
            continue;
        }
        const u16 id = static_cast<u16>(e.id);
        // Abilities share the category bytes of the all-items tab but are worn nowhere.
        if (IsAbilityId(static_cast<ITEM_ID>(id))) {
            continue;
        }
        u32 reasons = 0;
        if (!InUnitSlots(unit.equipment.itemIds, 7, id) && e.inUseCount >= e.ownedCount) {
            reasons |= EquipRowFlag::AllWorn;
        }
        if (id == ConditionItem) {
            // No condition of item 535 is known to the sample: it is never met.
            reasons |= EquipRowFlag::ConditionUnmet;
        }
        if (!ClassMayWear(unit, id)) {
            reasons |= EquipRowFlag::ClassRefused;
        }
        e.flags &= ~(EquipRowFlag::NotSelectable | EquipRowFlag::Greyed);
        if (reasons != 0) {
            if (!showAll) {
                continue;
            }
            e.flags |= reasons | EquipRowFlag::NotSelectable | EquipRowFlag::Greyed;
        }
        const i16 span = CategorySlotSpan(ItemCategory(id));
        std::memcpy(e.listBytes, &span, sizeof span);
        rows[n++] = e;
    }
    return n;
}

int BuildCarriedRows(const UNIT_PARAM& unit, const u16* ids, int count, bool magic, bool showAll, ItemListEntry* rows,
                     int capacity) {
    if (ids == nullptr || rows == nullptr || count <= 0) {
        return 0;
    }
    capacity = std::min(capacity, EquipSelectCandidateCap);
    count = std::min(count, EquipSelectCandidateCap);
    static ItemListEntry built[EquipSelectCandidateCap];
    BuildItemList(built, ids, count, false, false, 0, false);
    const u16* held = magic ? unit.setSpells : unit.linkedIds;
    int n = 0;
    for (int i = 0; i < count && n < capacity; ++i) {
        ItemListEntry e = built[i];
        if (e.ownedCount == 0) {
            continue;
        }
        const u16 id = static_cast<u16>(e.id);
        const u16 heldId = magic ? GetAbilityForItem(id) : id;
        const bool holds = InUnitSlots(held, 4, heldId) || InUnitSlots(held, 4, id);
        e.flags &= ~(EquipRowFlag::NotSelectable | EquipRowFlag::Greyed);
        if (!holds && e.inUseCount >= e.ownedCount) {
            e.flags |= EquipRowFlag::AllWorn | EquipRowFlag::NotSelectable | EquipRowFlag::Greyed;
        }
        if (magic && !showAll && !holds &&
            (e.flags & (EquipRowFlag::AllWorn | EquipRowFlag::ClassRefused)) != 0) {
            continue;
        }
        const i16 span = CategorySlotSpan(ItemCategory(id));
        std::memcpy(e.listBytes, &span, sizeof span);
        rows[n++] = e;
    }
    return n;
}

u16 EquipRefusalMessage(u32 flags, u32 kind) {
    if (flags & EquipRowFlag::ConditionUnmet) return 5094;
    if (flags & EquipRowFlag::ClassRefused) return 5004;
    if (flags & EquipRowFlag::KindOneRefused) return 5003;
    if (flags & EquipRowFlag::KindZeroRefused) return 5002;
    if (flags & EquipRowFlag::Unique) return 5078;
    if (flags & EquipRowFlag::AllWorn) return 5070;
    return kind <= 1 ? 5057 : 5071;
}

u16 EquipResultNotice(u8 code) {
    switch (code & 0x7F) {
    case 1:
        return 1004;
    case 2:
    case 4:
        return 1011;
    case 3:
        return 1005;
    case 5:
        return 1006;
    case 6:
        return 1007;
    case 7:
        return 1008;
    case 8:
        return 1010;
    default:
        return 0;
    }
}

int NearestItemSlotHolding(const u16 ids[4], int slot, u16 id) {
    int best = -1;
    for (int s = 3; s >= 0; --s) {
        if (s == slot || ids[s] != id) {
            continue;
        }
        // Looked at from the top down: a lower slot wins only when strictly nearer.
        if (best < 0 || std::abs(s - slot) < std::abs(best - slot)) {
            best = s;
        }
    }
    return best;
}

int ArmsSlotHolding(const u16 ids[7], int slot, u16 id) {
    for (int s : {3, 2, 1, 0}) {
        if (s != slot && ids[s] == id) {
            return s;
        }
    }
    return -1;
}

const OrgEquipSlctDlgContextMenu::Entry* OrgEquipSlctDlgContextMenu::Entries(int kind, int* count) {
    static constexpr Entry Arms[] = {{270, 0}, {309, 1}, {308, 2}};
    static constexpr Entry Item[] = {{270, 0}};
    // Magic's last item is its name display: row 579, or 580 while the variant is on.
    static constexpr Entry Magic[] = {{270, 0}, {307, 3}, {306, 4}, {579, 5}};
    const Entry* table = kind == 0 ? Arms : kind == 1 ? Item : kind == 3 ? Magic : nullptr;
    if (count != nullptr) {
        *count = kind == 0 ? 3 : kind == 3 ? 4 : kind == 1 ? 1 : 0;
    }
    return table;
}

int OrgEquipSlctDlgContextMenu::SortKindOf(int kind) {
    return kind == 0 ? 2 : kind == 1 ? 6 : kind == 3 ? 7 : -1;
}

bool OrgEquipSlctDlgContextMenu::OpenForKind(u8 menuKind, bool showAll, bool variant, i32 x, i32 y) {
    int count = 0;
    const Entry* entries = Entries(menuKind, &count);
    if (entries == nullptr) {
        return false;
    }
    kind = menuKind;
    pendingSort = 0;
    for (int i = 0; i < count; ++i) {
        Framework::ContextMenuInfo& item = items[i];
        item.Clear();
        item.kind = Framework::ContextMenuInfo::KindCommand;
        item.textId = entries[i].value == 5 && variant ? static_cast<i16>(580) : entries[i].commandRow;
        item.value = entries[i].value;
        item.enabled = 1;
        item.disabledTextId = -1;
        // The choice in force is marked: show-all on its show-all item, else on the other.
        item.mark = i > 0 && entries[i].value <= 4 && ((entries[i].value == 1 || entries[i].value == 3) == showAll) ? 1 : 0;
    }
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    Popup(items, static_cast<i16>(count), x, y);
    nn::diag::LogVerbose(0, "kivo: equipment select: the pop menu opens for kind %u with %d entries (show all %d)",
                         unsigned(menuKind), count, showAll ? 1 : 0);
    return true;
}

bool OrgEquipSlctDlgContextMenu::OnSelect(u16 value) {
    if (value == 0) {
        StartClose(false);
        const int sortKind = SortKindOf(kind);
        if (sortKind >= 0 && OpenPopupWindow7(sortKind) != nullptr) {
            pendingSort = 2;
            nn::diag::LogVerbose(0, "kivo: equipment select: the sort dialog opens (sort kind %d)", sortKind);
        }
        return true;
    }
    StartClose(false);
    if (onResult) {
        onResult(static_cast<u8>(value & 0xFF));
    }
    return true;
}

void OrgEquipSlctDlgContextMenu::OnCancel() {
    StartClose(false);
}

void OrgEquipSlctDlgContextMenu::OnClosed() {
    LetGoOrganizeContextMenu(this);
    if (onResult) {
        onResult(7);
    }
}

bool OrgEquipSlctDlgContextMenu::StepPendingSort() {
    if (pendingSort != 2) {
        return false;
    }
    if (OrganizeSortInstance != nullptr && OrganizeSortInstance->State() != SortDialogModel::Finished) {
        return false;
    }
    switch (kind) {
    case 0:
        SortOwnedItemList(0);
        break;
    case 1:
        SortOwnedItemList(1);
        break;
    case 3:
        SortCategory34List();
        break;
    default:
        SortRowOrderList();
        break;
    }
    if (OrganizeSortInstance != nullptr) {
        ClosePopupWindow7(0);
    }
    pendingSort = 0;
    if (onResult) {
        onResult(0);
    }
    return true;
}

OrganizeEquipSelectDialog* OrganizeEquipSelectDialog::Create() {
    return Framework::NewMenuWindow<OrganizeEquipSelectDialog>();
}

OrganizeEquipSelectDialog::~OrganizeEquipSelectDialog() {
    if (contextMenu != nullptr) {
        contextMenu->onResult = nullptr;
        contextMenu = nullptr;
    }
    DestroyNameWindows();
}

void OrganizeEquipSelectDialog::BindLayout(Framework::MenuListTable* table) {
    frame = FindDrawObject(FrameHash);
    listTable = table;
}

void OrganizeEquipSelectDialog::ApplySlotLayout(int slotKind) {
    u32 anchorHash = 0;
    // Taken unsigned, so a negative kind is "any other".
    const u32 kind = static_cast<u32>(slotKind);
    if (kind == 0) {
        anchorHash = FrameHash;
        itemInfoPlacement = 5;
    } else if (kind <= 4) {
        anchorHash = SlotAnchorHash;
        itemInfoPlacement = 6;
    }
    const Framework::MenuDrawObject* anchor = FindDrawObject(anchorHash);
    const i32 ax = anchor->GetPositionX(), ay = anchor->GetPositionY();
    if (frame != nullptr) {
        frame->SetPositionXRaw(static_cast<f32>(ax));
        frame->SetPositionYRaw(static_cast<f32>(ay));
    }
    if (listTable != nullptr) {
        listTable->cursorOffsetX = static_cast<i16>(ax);
        listTable->cursorOffsetY = static_cast<i16>(ay);
    }
}

namespace {

// The edge sprites cover the cell's width in menu units (a quarter of the layout's) to the next
// power of two; the shade picture is that wide, a texel to a menu unit.
u16 ShadeWidthFor(int listWidth) {
    u16 w = 1;
    while (w < listWidth && w < 1024) {
        w = static_cast<u16>(w * 2);
    }
    return w;
}

// A shade of the frame's colour, solid at the list's edge and clear towards its middle, over
// the list's width; clear past the list's edge.
std::function<u32(int, int)> ShadeTexel(bool top, int listWidth) {
    return [top, listWidth](int x, int y) -> u32 {
        if (x >= listWidth) {
            return 0;
        }
        const u32 rgb = top ? 0x33140Fu : 0x1A0A08u;
        const int fromEdge = top ? y : 15 - y;
        const u32 alpha = static_cast<u32>(160 - fromEdge * 160 / 15);
        return alpha << 24 | rgb;
    };
}

} // namespace

void OrganizeEquipSelectDialog::OnCreate() {
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart)) {
        nn::diag::LogVerbose(1, "kivo: equipment select: no part %d of %s", LayoutPart, LayoutName);
    }
    SetOpenAnimName("");
    SetCloseAnimName("");
    SetPriority(Priority);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        Framework::MenuWindow::AddChild(root->root, this);
    }
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(ListHash));
    BindLayout(listObject != nullptr ? listObject->table : nullptr);
    if (listTable != nullptr) {
        listTable->owner = this;
        listTable->flags &= ~Framework::ListFlag::HandlesInput;
        listTable->flags |= Framework::ListFlag::Sounds;
        // The layout's rows are every row the list can hold (their panes have draw objects from
        // the load); its rectangle shows as many as fit.
        paneRows = listObject->GetItemCount();
        const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
        visibleRows = listTable->itemHeight > 0 ? std::clamp(static_cast<int>(r.h) / listTable->itemHeight, 1, paneRows)
                                                : paneRows;
        // The ends of the shown rows fade into the frame's own colours while rows lie beyond
        // them (the list window's edge passes are on only while the list holds more rows than
        // it shows; see PlaceListWindows).
        const int listWidth = listTable->itemWidth / 4;
        const u16 shadeWidth = ShadeWidthFor(listWidth);
        if (listTable->listWindow != nullptr &&
            Framework::MakeShadeTexture(shades[0], shadeWidth, 16, ShadeTexel(true, listWidth)) &&
            Framework::MakeShadeTexture(shades[1], shadeWidth, 16, ShadeTexel(false, listWidth))) {
            listTable->shadeTextureA = &shades[0];
            listTable->shadeTextureB = &shades[1];
            listTable->flags |= Framework::ListFlag::VerticalShading | Framework::ListFlag::FollowsPane;
        }
    } else {
        nn::diag::LogVerbose(1, "kivo: equipment select: has no list pane; it lists nothing");
    }
    for (MenuNameWindow*& p : plates) {
        p = MenuNameWindow::Create(79, true);
    }
    contextMenu = Framework::NewMenuWindow<OrgEquipSlctDlgContextMenu>();
    if (contextMenu != nullptr) {
        contextMenu->Open(0, nullptr);
        contextMenu->flags |= Flags::FromFactory | Flags::LayoutPointer;
        contextMenu->onResult = [this](u8 value) { OnContextMenuResult(value); };
    }
    // The bar's capacity is the count it is made with: all twenty records.
    tabInfo.items = tabs;
    tabInfo.count = 20;
    for (int i = 0; i < 20; ++i) {
        tabs[i].id = i;
    }
    tabBar = MenuSubCategory::Create(&tabInfo);
    tabInfo.count = 0;
    cursor = FindDrawObject(CursorHash);
    if (cursor != nullptr && !cursor->IsDummy()) {
        const Framework::MenuVec2 p = cursor->GetLocalPosition();
        cursorBaseX = p.x;
        cursorBaseY = p.y;
    }
    mediator = nullptr;
    flags |= Flags::AcceptsInput;
    Framework::MenuWindow::SetEnable(this, false);
    scrollBar = Framework::CreateScrollBar(nullptr, 0);
    if (scrollBar != nullptr) {
        if (!scrollBar->AttachLayout(1, ScrollBarVariant)) {
            nn::diag::LogVerbose(1, "kivo: equipment select: the scroll bar's layout lacks a part");
        }
        Framework::MenuWindow::Open(this, scrollBar, nullptr);
        scrollBar->forceHidden = 1;
        scrollBar->alpha = 0;
    }
}

void OrganizeEquipSelectDialog::PlaceListWindows() {
    if (listTable == nullptr || listObject == nullptr || listTable->listWindow == nullptr) {
        return;
    }
    const f32 h = static_cast<f32>(listTable->itemHeight);
    const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
    Framework::MenuWindow::SetScreenPosition(listTable->listWindow, static_cast<int>(r.x / 4), static_cast<int>(r.y / 4));
    listTable->listWindow->height = h * static_cast<f32>(std::max(visibleRows, 1));
    if (listTable->contentWindow != nullptr) {
        listTable->contentWindow->height = h * static_cast<f32>(rowCount + 1);
    }
    // The edge passes (the shade sprites at both ends, the fades where rows are hidden) only
    // for a list that scrolls.
    if (listTable->shadeTextureA != nullptr && rowCount + 1 > visibleRows) {
        listTable->listWindow->flags |= Framework::MenuWindowFlags::ListEdgeShading;
    } else {
        listTable->listWindow->flags &= ~Framework::MenuWindowFlags::ListEdgeShading;
    }
}

void OrganizeEquipSelectDialog::StepScrollBar() {
    if (scrollBar == nullptr || listTable == nullptr || listObject == nullptr) {
        return;
    }
    scrollBar->forceHidden = closedBit;
    if (closedBit != 0) {
        return;
    }
    // Right of the list, level with its first row; the bar's layout is in layout units, as the
    // list's rows are.
    const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
    Framework::MenuWindow::SetScreenPosition(scrollBar, static_cast<int>(r.x + r.w) + 2, static_cast<int>(r.y));
    const i32 pitch = listTable->itemHeight;
    const i32 view = pitch * std::max(visibleRows, 1), content = pitch * (rowCount + 1);
    if (scrollBar->viewSize != view || scrollBar->contentSize != content) {
        scrollBar->viewSize = view;
        scrollBar->contentSize = content;
        scrollBar->SetTrackLength(static_cast<int>(r.h));
        barRow = -1;
    }
    if (listTable->scrollRow != barRow) {
        barRow = listTable->scrollRow;
        scrollBar->SetScrollPosition(barRow * pitch);
        nn::diag::LogVerbose(1, "kivo: equipment select: the scroll bar shows rows %d-%d of %d (alpha %d)", barRow + 1,
                             std::min(barRow + visibleRows, rowCount + 1), rowCount + 1, scrollBar->alpha);
    }
}

u32 CollectFinishersOfTab(u16* out, u32 max, const UNIT_PARAM& unit, const MenuSubCategoryItemWork* tab) {
    if (tab == nullptr || tab->id == AllItemsSubCategoryId) {
        return CollectHeldArts(out, max, unit);
    }
    // The tab's weapon: the main hand's, else the off hand's, whose category row names the tab.
    const DataTable categories = g_battleDataManager.Table(GameDataWord::itemCategoryTable);
    for (int kind : {0, 7}) {
        const u16 weapon = GetEquipmentIdBySlotKind(unit, kind);
        if (weapon == 0) {
            continue;
        }
        const DataRow record = GetItemRecord(static_cast<ITEM_ID>(weapon));
        if (categories.RowOrFirst(record.U8(2)).U8(CategoryWeaponTypeByte) != tab->id) {
            continue;
        }
        const u32 n = CollectWeaponArts(out, max, record, unit);
        return n != 0 ? n : CollectHeldArts(out, max, unit);
    }
    return CollectHeldArts(out, max, unit);
}

const MenuSubCategoryItemWork* OrganizeEquipSelectDialog::GetSelectedTab() const {
    return tabBar != nullptr && tabCount > 0 ? tabBar->GetSelectedData() : nullptr;
}

u16 OrganizeEquipSelectDialog::CurrentSlotId() const {
    return GetUnitEquipEntryId(open.unit, static_cast<EquipKind>(open.kind), open.slot);
}

Framework::MenuDrawObject* OrganizeEquipSelectDialog::RowChild(int row, u32 hash) const {
    if (listObject == nullptr || row < 0 || row >= listObject->GetItemCount()) {
        return nullptr;
    }
    return listObject->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

void OrganizeEquipSelectDialog::OpenCategoryBar() {
    tabCount = 0;
    if (open.kind == 0 && open.slot <= 1) {
        tabCount = BuildItemSubCategories(tabs, EquipSlotBuilderMode(open.slot),
                                          [](int category) { return HasStockOfCategory(g_army, category); });
    } else if (open.kind == 2 && open.unit != nullptr) {
        tabCount = BuildUnitSkillTabs(tabs, g_army, open.unit->rosterIndex);
    } else if (open.kind == 4 && open.unit != nullptr) {
        tabCount = BuildUnitEquipTabs(tabs, *open.unit);
    }
    if (tabBar == nullptr) {
        return;
    }
    if (tabCount == 0) {
        HideTabBar(tabBar);
        return;
    }
    const Framework::MenuDrawObject* anchor = FindDrawObject(open.kind == 0 ? ArmsBarAnchorHash : OtherBarAnchorHash);
    tabInfo.items = tabs;
    tabInfo.count = static_cast<u16>(tabCount);
    tabInfo.visible = static_cast<i16>(std::min(tabCount, 5));
    tabInfo.x = static_cast<u16>(std::max(anchor->GetPositionX(), 0));
    tabInfo.y = static_cast<u16>(std::max(anchor->GetPositionY(), 0));
    tabInfo.anchor = 0;
    tabBar->Open(tabInfo, true, true);
    const i16 wanted = open.category >= 0 ? open.category : g_rememberedCategory[open.kind];
    int index = wanted > 0 ? FindCategoryTab(wanted) : 0;
    if (index >= tabCount) {
        index = 0;
    }
    tabBar->SetInitialIndexById(tabCount, tabs[index].id);
    Framework::MenuWindow::SetEnable(tabBar, true);
}

int OrganizeEquipSelectDialog::FindCategoryTab(int category) const {
    for (int i = 0; i < 20; ++i) {
        if (tabs[i].id == category) {
            return i;
        }
    }
    return 0;
}

void OrganizeEquipSelectDialog::DestroyNameWindows() {
    for (MenuNameWindow*& p : plates) {
        if (p != nullptr && (p->flags & Flags::ClosedForGood) == 0) {
            Framework::MenuWindow::Destroy(p);
        }
        p = nullptr;
    }
}

void OrganizeEquipSelectDialog::RebuildRows() {
    if (!rows) {
        rows = std::make_unique<ItemListEntry[]>(EquipSelectListRows);
    }
    for (int i = 0; i < EquipSelectListRows; ++i) {
        rows[i] = ItemListEntry{};
    }
    rowCount = 0;
    UNIT_PARAM* unit = open.unit;
    if (unit == nullptr) {
        return;
    }
    static u16 ids[OwnedIdBitCount + 1];
    int n = 0;
    // Room for the candidates and the empty last row in the layout's rows.
    const int cap = paneRows > 0 ? std::clamp(paneRows - 1, 0, EquipSelectCandidateCap) : EquipSelectCandidateCap;
    switch (open.kind) {
    case 0: {
        u8 category = SlotCategories[std::min<int>(open.slot, 6)];
        u64 filter = 0;
        if (open.slot <= 1) {
            const MenuSubCategoryItemWork* tab = tabBar != nullptr && tabCount > 0 ? tabBar->GetSelectedData() : nullptr;
            category = tab != nullptr ? static_cast<u8>(tab->id) : static_cast<u8>(AllItemsSubCategoryId);
            // The all-items tab lists the categories of the other tabs.
            for (int i = 0; i < tabCount; ++i) {
                if (tabs[i].id > 0 && tabs[i].id < 64) {
                    filter |= u64(1) << tabs[i].id;
                }
            }
        }
        n = static_cast<int>(CollectOwnedItems(ids, category, filter, true));
        rowCount = BuildArmsRows(*unit, ids, n, showAll != 0, rows.get(), cap);
        break;
    }
    case 1:
        n = static_cast<int>(CollectOwnedItems(ids, CarriedCategory, 0, true));
        rowCount = BuildCarriedRows(*unit, ids, n, false, false, rows.get(), cap);
        break;
    case 3:
        n = static_cast<int>(CollectOwnedByCategory(g_army, ids, EquipSelectListRows, MagicCategory, false, false));
        rowCount = BuildCarriedRows(*unit, ids, n, true, showAll != 0, rows.get(), cap);
        break;
    case 2: {
        SortOrganizeOrderTable(3);
        const MenuSubCategoryItemWork* tab = GetSelectedTab();
        const u8 skillKind = tab != nullptr ? static_cast<u8>(tab->id) : AllSkillKinds;
        rowCount = BuildUnitSkillItems(rows.get(), cap, skillKind, g_army, unit->rosterIndex);
        break;
    }
    case 4: {
        // The moves come in the order the finishing moves' sort keeps.
        SortOrganizeOrderTable(5);
        u16 arts[EquipSelectCandidateCap];
        n = static_cast<int>(CollectFinishersOfTab(arts, static_cast<u32>(cap), *unit, GetSelectedTab()));
        for (int i = 0; i < n; ++i) {
            rows[i].id = arts[i];
            rows[i].ownedCount = 1;
        }
        rowCount = n;
        break;
    }
    default:
        break;
    }
    if (listTable != nullptr) {
        listTable->SetItemCount(rowCount + 1);
    }
    if (listObject != nullptr) {
        // The pane holds a row for every candidate (never fewer than it shows) and starts at its top.
        listObject->SetVisibleItemCount(1, static_cast<u32>(std::max(rowCount + 1, visibleRows)));
        (void)ClearListScrolls(dynamic_cast<ks::lyt::ListPane*>(listObject->pane));
    }
    PlaceListWindows();
    fill.Reset();
}

void OrganizeEquipSelectDialog::FillRow(int row) {
    if (row < 0 || row > rowCount) {
        return;
    }
    UpdateItem(row);
    const ItemListEntry& e = rows[row];
    const u16 id = static_cast<u16>(e.id);
    const bool last = row == rowCount;
    const bool greyed = (e.flags & EquipRowFlag::Greyed) != 0;
    // The entry's icon and name sit in its own pane group; the empty last row has its own pair.
    if (Framework::MenuDrawObject* icon = RowChild(row, last ? RowIconHash : EntryIconHash)) {
        // Arms and items carry the item-icon overlay, its mark lit for a row that holds one.
        icon->SetUserData(open.kind <= 1 ? DrawItemIconOverlay : nullptr, id != 0 ? FilledRowOverlay : 0);
        if (id != 0 && open.kind <= 1) {
            icon->SetItemIcon(id, true, false, greyed);
        } else if (id != 0 && open.kind == 2) {
            char texture[32];
            std::snprintf(texture, sizeof texture, "icon_skill_%04u", unsigned(id));
            (void)icon->SetTexture(texture);
        }
        icon->SetVisible(id != 0, true);
    }
    const char* name = nullptr;
    if (id != 0) {
        name = open.kind == 4   ? g_battleDataManager.GetActionName(id)
               : open.kind == 2 ? e.labelText
                                : GetItemName(static_cast<ITEM_ID>(id), true, false);
    } else {
        name = GetMenuText(EmptyRowMenuText, 0);
    }
    if (Framework::MenuDrawObject* text = RowChild(row, last ? RowNameHash : EntryNameHash)) {
        Framework::SetDrawObjectText(text, name != nullptr ? name : "");
        text->SetAlpha(greyed ? 110 : 255);
    }
}

int CompareRosterEntry(const ARMY_UNIT_SLOT& slot, u32 entryId) {
    const u32 row = entryId >= 1000 && entryId < 2000 ? entryId - 1000 : entryId;
    if (row >= sizeof slot.availableAbilities * 8) {
        return -1;
    }
    return (slot.availableAbilities[row >> 3] >> (row & 7)) & 1;
}

EquipItemView ComputeEquipItemView(u32 kind, bool last, const ItemListEntry& entry, const UNIT_PARAM* unit,
                                   u8* seenBits, u32 seenBytes, bool cursorHere, u16 inputSource) {
    namespace P = EquipItemPane;
    EquipItemView v;
    v.shown = P::CountGroup;
    v.selected = cursorHere && inputSource == Framework::InputSourcePointer ? 1 : 0;
    if (last) {
        v.shown = P::LastIcon | P::LastName;
        v.nameFontA = 1;
        return v;
    }
    v.shown |= P::Entry;
    const u32 id = entry.id;
    const ARMY_UNIT_SLOT* roster =
        unit != nullptr && unit->rosterIndex >= 0 && unit->rosterIndex < static_cast<int>(ArmyRosterSlots) &&
                g_army.roster[unit->rosterIndex].inUse != 0
            ? &g_army.roster[unit->rosterIndex]
            : nullptr;
    bool fromStock = true; // 5a: what is left in stock; 5b: how many are worn
    bool inUse = false;
    switch (kind) {
    case 0:
        inUse = unit != nullptr && InUnitSlots(unit->equipment.itemIds, 7, static_cast<u16>(id));
        break;
    case 1:
        inUse = unit != nullptr && InUnitSlots(unit->linkedIds, 4, static_cast<u16>(id));
        break;
    case 2: {
        if (roster != nullptr) {
            const int c = CompareRosterEntry(*roster, id);
            if (c == 1) {
                v.shown |= P::LearnedMark;
            } else if (c == 0) {
                v.shown |= P::NewMark;
            }
        }
        const u64 four = unit != nullptr ? LookupFourUnitIds(*unit) : 0;
        for (int i = 0; i < 4 && id != 0; ++i) {
            inUse = inUse || ((four >> (16 * i)) & 0xFFFF) == id;
        }
        fromStock = false;
        break;
    }
    case 3:
        // A spell is in use when one of the unit's spells is of its group.
        inUse = unit != nullptr && id != 0 &&
                MatchesAnyOfFour(unit->setSpells, static_cast<u16>(GetItemTypeId(static_cast<ITEM_ID>(id))));
        // The display flag that swaps the count for the spell's table value is never set here.
        break;
    case 4: {
        const u32 byte = id >> 3;
        if (roster != nullptr && seenBits != nullptr && byte < seenBytes && ((seenBits[byte] >> (id & 7)) & 1) == 0) {
            v.shown |= P::NewMark;
            seenBits[byte] = static_cast<u8>(seenBits[byte] | (1u << (id & 7)));
        }
        for (int i = 0; i < 8 && unit != nullptr && id != 0; ++i) {
            inUse = inUse || static_cast<u32>(unit->heldArts[i]) == id;
        }
        fromStock = false;
        break;
    }
    default:
        return v;
    }
    v.inUse = inUse ? 1 : 0;
    if (inUse) {
        v.shown |= P::InUse;
    }
    v.printed = 1;
    if (fromStock) {
        v.number = static_cast<i32>(entry.ownedCount) - static_cast<i32>(entry.inUseCount);
        v.shown |= P::LeftLabel;
    } else {
        v.number = entry.inUseCount;
        v.shown |= P::WornLabel;
        v.wornFontB = 1;
    }
    return v;
}

namespace {

void TakeTemplateFont(Framework::MenuDrawObject* target, const Framework::MenuDrawObject* source) {
    auto* to = target != nullptr ? dynamic_cast<ks::lyt::TextPane*>(target->pane) : nullptr;
    const auto* from = source != nullptr ? dynamic_cast<const ks::lyt::TextPane*>(source->pane) : nullptr;
    if (to != nullptr && from != nullptr && to->getTextFont() != nullptr && from->getTextFont() != nullptr) {
        to->getTextFont()->takeFontOf(*from->getTextFont());
    }
}

} // namespace

void OrganizeEquipSelectDialog::UpdateItem(int index) {
    if (index < 0 || index > rowCount || !rows) {
        return;
    }
    namespace P = EquipItemPane;
    Framework::MenuDrawObject* panes[12] = {};
    for (int i = 0; i < 12; ++i) {
        panes[i] = RowChild(index, P::Hashes[i]);
    }
    const bool cursorHere = listTable != nullptr && listTable->CurrentIndex() == index;
    const EquipItemView v = ComputeEquipItemView(open.kind, index == rowCount, rows[index], open.unit,
                                                 g_army.selectSeenBits, sizeof g_army.selectSeenBits, cursorHere,
                                                 Framework::g_menuInputState.source);
    for (int i : {0, 1, 2, 3, 4, 6, 7, 10, 11}) {
        if (panes[i] != nullptr && panes[i]->pane != nullptr) {
            const bool shown = (v.shown & (1u << i)) != 0;
            ks::lyt::SetPaneInputEnable(*panes[i]->pane, shown);
            panes[i]->SetVisible(shown, false);
        }
    }
    for (int i : {5, 9}) {
        if (panes[i] != nullptr) {
            panes[i]->SetVisible(true, false);
        }
    }
    if (v.nameFontA != 0) {
        TakeTemplateFont(panes[2], FindDrawObject(FontTemplateAHash));
    }
    if (v.wornFontB != 0) {
        TakeTemplateFont(panes[7], FindDrawObject(FontTemplateBHash));
    }
    if (auto* count = panes[5] != nullptr ? dynamic_cast<ks::lyt::TextPane*>(panes[5]->pane) : nullptr) {
        if (v.printed != 0) {
            count->setNumber(v.number);
        } else {
            count->setText(" ");
        }
    }
    if (auto* button = panes[9] != nullptr ? dynamic_cast<ks::lyt::ButtonPane*>(panes[9]->pane) : nullptr) {
        Framework::MenuButtonDrawObject::SetSelected(*button, v.selected != 0);
        const unsigned long item = static_cast<unsigned long>(index);
        panes[9]->SetDecideCallback([this](unsigned long, unsigned long i) { OnItemDecide(static_cast<int>(i)); },
                                    this, item);
        panes[9]->SetSelectCallback([this](unsigned long, unsigned long i) { OnItemSelect(static_cast<int>(i)); },
                                    this, item);
        button->onLeaveCallback = {[this](unsigned long, unsigned long i) { OnItemLeave(static_cast<int>(i)); },
                                   {reinterpret_cast<unsigned long>(this), item}};
    }
    nn::diag::LogVerbose(1, "kivo: equipment select: item %d shows %s%s%s%s (count %d)", index,
                         index == rowCount ? "the empty row" : "the entry", v.inUse != 0 ? ", in use" : "",
                         (v.shown & P::NewMark) != 0 ? ", new" : "", (v.shown & P::LearnedMark) != 0 ? ", learned" : "",
                         v.printed != 0 ? v.number : -1);
}

void OrganizeEquipSelectDialog::OnItemDecide(int index) {
    if (closedBit == 0 && index >= 0 && index <= rowCount) {
        Decide(index);
    }
}

void OrganizeEquipSelectDialog::OnItemSelect(int index) {
    if (closedBit != 0 || index < 0 || index > rowCount) {
        return;
    }
    if (listTable != nullptr) {
        listTable->SetCursor(index, true);
    }
    OnCursorMove(index);
}

void OrganizeEquipSelectDialog::OnItemLeave(int) {
    if (closedBit == 0) {
        ShowRowHelp(currentRow);
    }
}

void OrganizeEquipSelectDialog::UpdateRows() {
    if (listTable == nullptr || listObject == nullptr) {
        return;
    }
    EquipListView view;
    view.count = rowCount + 1;
    view.perPage = std::max(visibleRows, 1);
    view.top = listTable->GetTopIndex();
    view.firstVisible = view.top;
    view.hasCursor = listTable->CurrentIndex() >= 0;
    fill.FillVisibleRows(view, [this](int row) { FillRow(row); });
    // The panes past the candidates show nothing.
    const int panes = listObject->GetItemCount();
    for (int row = rowCount + 1; row < panes; ++row) {
        for (u32 hash : EquipItemPane::Hashes) {
            if (Framework::MenuDrawObject* o = RowChild(row, hash)) {
                o->SetVisible(false, true);
            }
        }
        for (u32 hash : {EntryIconHash, EntryNameHash}) {
            if (Framework::MenuDrawObject* o = RowChild(row, hash)) {
                o->SetVisible(false, true);
            }
        }
    }
}

void OrganizeEquipSelectDialog::Refresh(bool rebuildRows, bool resetCursor) {
    if (rebuildRows) {
        RebuildRows();
    }
    UpdateEquippedPanel();
    if (listTable != nullptr) {
        int at = resetCursor ? 0 : std::max(currentRow, 0);
        at = std::min(at, rowCount);
        listTable->SetCursor(at, true);
    }
    UpdateRows();
}

void OrganizeEquipSelectDialog::PlaceNamePlate(int row) {
    MenuNameWindow* old = plates[frontPlate];
    frontPlate ^= 1;
    MenuNameWindow* plate = plates[frontPlate];
    MenuNameWindow::PutAway(old);
    if (plate == nullptr || listTable == nullptr || listTable->listWindow == nullptr || row < 0 || row > rowCount) {
        return;
    }
    const u16 id = static_cast<u16>(rows[row].id);
    const char* name = id == 0           ? GetMenuText(EmptyRowMenuText, 0)
                       : open.kind == 4 ? g_battleDataManager.GetActionName(id)
                       : open.kind == 2 ? rows[row].labelText
                                        : GetItemName(static_cast<ITEM_ID>(id), true, false);
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    plate->SetName(name);
    Framework::MenuDrawObject* button = RowChild(row, RowButtonHash);
    if (button == nullptr || button->IsDummy()) {
        return;
    }
    // Above the row's right half, clear of the icon and the counts; the row's rectangle is its
    // place in the unscrolled list, so the rows scrolled past are taken off.
    const Framework::MenuDrawObject::Rect r = button->GetPaneRect(true);
    const f32 x = r.x + 98;
    const f32 y = r.y - 34 - static_cast<f32>(listTable->scrollRow * listTable->itemHeight);
    plate->SetPosition(static_cast<short>(x), static_cast<short>(y), false, false);
    Framework::MenuWindow::SetEnable(plate, true);
    // A plate hidden earlier opens again here (its closed mark tells StartMoveOpen so).
    plate->StartMoveOpen(PlateOpenCountdown);
    plate->closed = 0;
    nn::diag::LogVerbose(1, "kivo: equipment select: plate %u names row %d \"%s\" at (%d, %d)", unsigned(frontPlate),
                         row, name, int(x), int(y));
}

void OrganizeEquipSelectDialog::MoveCursor(int row) {
    if (cursor == nullptr || cursor->IsDummy() || listTable == nullptr) {
        return;
    }
    const int top = listTable->GetTopIndex();
    const f32 h = listTable->itemHeight > 0 ? static_cast<f32>(listTable->itemHeight) : 0.0f;
    cursor->SetPosition(cursorBaseX, cursorBaseY + static_cast<f32>(row - top) * h);
    cursor->SetVisible(row >= 0, true);
}

void OrganizeEquipSelectDialog::SelectById(u32 id) {
    if (id == 0 || !rows) {
        return;
    }
    for (int i = 0; i < EquipSelectListRows; ++i) {
        if (rows[i].id != id) {
            continue;
        }
        nn::diag::LogVerbose(0, "kivo: equipment select: selects id %u on row %d", unsigned(id), i);
        if (listTable != nullptr) {
            listTable->SetCursor(i, true);
        }
        OnCursorMove(i);
        return;
    }
}

void OrganizeEquipSelectDialog::UpdateCandidateIcons(int row) {
    Framework::MenuDrawObject* part = FindDrawObject(EntryIconPartHash);
    BodyCategoryIcon category;
    category.image = FindDrawObject(EntryCategoryHash);
    category.marker = FindDrawObject(EntryCategoryMarkerHash);
    Framework::MenuDrawObject* limit = FindDrawObject(EntryLimitMarkHash);
    for (Framework::MenuDrawObject* o : {part, category.image, category.marker, limit}) {
        if (o != nullptr) {
            o->SetVisible(false, true);
        }
    }
    if (row < 0 || row >= rowCount) {
        return;
    }
    const ItemListEntry& e = rows[row];
    if (open.kind == 0) {
        SetBodyCategoryIcon(category, EquipIconRecord{ItemCategory(static_cast<u16>(e.id)), e.id});
    }
    static constexpr IconPartKind Kinds[5] = {IconPartKind::Item, IconPartKind::ItemAlt, IconPartKind::Skill,
                                              IconPartKind::Spell, IconPartKind::FinishBlow};
    iconParts.unit = open.unit;
    if (part != nullptr && open.kind < 5) {
        part->SetVisible(true, true);
        iconParts.SetIconPart(part, Kinds[open.kind], e.id, (e.flags & EquipRowFlag::Greyed) != 0);
    }
    // Player and guest units are held to the chapter's item level.
    const bool overLimit = open.kind == 0 && IsItemAboveChapterLimit(open.unit, static_cast<u16>(e.id));
    if (limit != nullptr) {
        limit->SetVisible(overLimit, true);
    }
    nn::diag::LogVerbose(1, "kivo: equipment select: the entry panel shows id %u (category %u, limit mark %s)",
                         unsigned(e.id), open.kind == 0 ? unsigned(ItemCategory(static_cast<u16>(e.id))) : 0u,
                         overLimit ? "shown" : "hidden");
}

void OrganizeEquipSelectDialog::UpdateLearnMarks(int row) {
    if ((open.kind != 2 && open.kind != 4) || row < 0 || row >= rowCount || noLearnMarks != 0 || opening != 0) {
        return;
    }
    const UNIT_PARAM* unit = open.unit;
    if (unit == nullptr || unit->rosterIndex < 0 || unit->rosterIndex >= static_cast<int>(ArmyRosterSlots) ||
        g_army.roster[unit->rosterIndex].inUse == 0) {
        return;
    }
    // A finisher's new mark is the finisher list's: the owner clears it there.
    if (open.kind == 4 && mediator != nullptr) {
        mediator->UpdateFinisherPanes(static_cast<i32>(rows[row].id));
    }
    nn::diag::LogVerbose(0, "kivo: equipment select: row %d: the learn marks follow id %u (roster slot %d)", row,
                         unsigned(rows[row].id), int(unit->rosterIndex));
    // The row again, so that its new mark follows what has been seen.
    UpdateItem(row);
}

void OrganizeEquipSelectDialog::OpenContextMenuAtRow(int row) {
    if (contextMenu == nullptr) {
        return;
    }
    i32 x = 0, y = 0;
    if (Framework::MenuDrawObject* button = RowChild(row, RowButtonHash); button != nullptr && !button->IsDummy()) {
        const Framework::MenuDrawObject::Rect r = button->GetPaneRect(true);
        x = static_cast<i32>(r.x + r.w / 2);
        y = static_cast<i32>(r.y);
    }
    (void)contextMenu->OpenForKind(static_cast<u8>(open.kind), showAll != 0, displayVariant != 0, x, y);
}

void OrganizeEquipSelectDialog::OnContextMenuResult(u8 value) {
    nn::diag::LogVerbose(0, "kivo: equipment select: pop menu result %u", unsigned(value));
    switch (value) {
    case 0:
        break;
    case 1:
    case 3:
        showAll = 1;
        break;
    case 2:
    case 4:
        showAll = 0;
        break;
    case 5:
        displayVariant ^= 1;
        break;
    default:
        // Closed: the dialog takes the input back (a cancel leaves the focus below it).
        if (closedBit == 0 && Framework::g_menuInputState.source != Framework::InputSourcePointer &&
            Framework::CurrentFocusStack().focus != this) {
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        }
        return;
    }
    Refresh(true, false);
    char text[160];
    CandidateIds(rows.get(), rowCount, text, sizeof text);
    nn::diag::LogVerbose(0, "kivo: equipment select: lists %d candidates (%s), show all %u", rowCount, text,
                         unsigned(showAll));
}

void OrganizeEquipSelectDialog::ShowRowHelp(int row) {
    const ItemListEntry* e = row >= 0 && row <= rowCount && rows ? &rows[row] : nullptr;
    const char* help = nullptr;
    if (e != nullptr && e->id != 0 && open.kind <= 1) {
        help = GetItemText(nullptr, static_cast<ITEM_ID>(e->id));
    }
    if (help != nullptr && help[0] != '\0') {
        MenuHelp::SetText(this, 0, help, 255, false);
    } else {
        MenuHelp::Release(this);
    }
}

EquippedPanelView ComputeEquippedPanel(u32 kind, u16 held, const ItemListEntry* rows, int count, bool changes) {
    EquippedPanelView v;
    v.id = held;
    if (held == 0) return v;
    for (int i = 0; rows != nullptr && i < count && i < EquipSelectListRows; ++i)
        if (rows[i].id == held) {
            v.row = i;
            break;
        }
    v.shown[0] = 1;
    if (kind != 0) return v;
    v.shown[1] = v.shown[2] = 1;
    v.compare = changes ? 1 : 0;
    return v;
}

bool OrganizeEquipSelectDialog::CandidateChangesUnit(int row) const {
    if (open.kind != 0 || open.unit == nullptr || open.unit->rosterIndex < 0 || row < 0 || row >= rowCount) return false;
    const u16 id = static_cast<u16>(rows[row].id);
    if (id == 0 || id == CurrentSlotId()) return false;
    UNIT_PARAM now = *open.unit;
    UNIT_PARAM with = *open.unit;
    RecalcUnitParam(now);
    if (!EquipItem(with, open.slot, id, true, nullptr)) return false;
    RecalcUnitParam(with);
    return std::memcmp(now.derived, with.derived, sizeof now.derived) != 0;
}

void OrganizeEquipSelectDialog::UpdateEquippedPanel() {
    const EquippedPanelView v =
        ComputeEquippedPanel(open.kind, open.unit != nullptr ? CurrentSlotId() : 0, rows.get(), rowCount,
                             CandidateChangesUnit(currentRow));
    Framework::MenuDrawObject* parts[3];
    for (int k = 0; k < 3; ++k) {
        parts[k] = FindDrawObject(EquippedPartHashes[k]);
        parts[k]->SetVisible(v.shown[k] != 0, true);
    }
    FindDrawObject(EquippedHash)->SetVisible(v.shown[0] != 0, true);
    FindDrawObject(EquippedCompareHash)->SetVisible(v.compare != 0, true);
    if (v.shown[0] == 0) return;
    const char* name = open.kind == 4   ? g_battleDataManager.GetActionName(v.id)
                       : open.kind == 2 ? (v.row >= 0 ? rows[v.row].labelText : nullptr)
                                        : GetItemName(static_cast<ITEM_ID>(v.id), true, false);
    Framework::SetDrawObjectText(parts[0], name != nullptr ? name : "");
    if (v.shown[1] != 0) parts[1]->SetItemIcon(v.id, true, false, false);
    if (v.shown[2] != 0) {
        // The count its row shows: the copies left beside the ones worn.
        char count[16] = "";
        if (v.row >= 0) {
            const EquipItemView row = ComputeEquipItemView(open.kind, false, rows[v.row], open.unit, nullptr, 0, false,
                                                           Framework::g_menuInputState.source);
            if (row.printed != 0) std::snprintf(count, sizeof count, "%d", row.number);
        }
        Framework::SetDrawObjectText(parts[2], count);
    }
    nn::diag::LogVerbose(0, "kivo: equipment select: the equipped panel shows id %u (row %d%s)", unsigned(v.id), v.row,
                         v.compare != 0 ? ", the cursor's candidate changes the unit" : "");
}

void OrganizeEquipSelectDialog::OnCursorMove(int row) {
    if (row == currentRow) {
        return;
    }
    currentRow = row;
    const ItemListEntry* e = row >= 0 && row <= rowCount ? &rows[row] : nullptr;
    SelectListButton(listObject, RowButtonHash, row);
    ShowRowHelp(row);
    PlaceNamePlate(row);
    MoveCursor(row);
    nn::diag::LogVerbose(1, "kivo: equipment select: cursor on row %d (id %u)", row,
                         e != nullptr ? unsigned(e->id) : 0u);
    UpdateCandidateIcons(row);
    UpdateLearnMarks(row);
    UpdateEquippedPanel();
    if (opening == 0 && open.kind == 0 && open.unit != nullptr && e != nullptr && mediator != nullptr) {
        // The parameters as they would be with the row in the slot.
        UNIT_PARAM copy = *open.unit;
        if (e->id == 0 || e->id == CurrentSlotId()) {
            (void)UnequipItem(copy, open.slot, true);
        } else {
            (void)EquipItem(copy, open.slot, static_cast<u16>(e->id), true, nullptr);
        }
        RecalcUnitParam(copy);
        mediator->PreviewParam(open.unit, &copy);
    }
}

void OrganizeEquipSelectDialog::Open(const EquipSelectOpenInfo& info) {
    ApplySlotLayout(static_cast<int>(info.kind));
    open = info;
    // Show-all is the inverse of a saved filter bit (arms bit 7, magic bit 0) whose place in the
    // progress record is not laid out: read as clear, both kinds start showing every row.
    showAll = info.kind == 0 || info.kind == 3 ? 1 : 0;
    opening = 1;
    currentRow = -1;
    OpenCategoryBar();
    RebuildRows();
    const u16 now = CurrentSlotId();
    if (closedBit != 0) {
        closedBit = 0;
        Framework::MenuWindow::SetEnable(this, true);
        if (Framework::g_menuInputState.source != Framework::InputSourcePointer) {
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        }
    }
    char text[160];
    CandidateIds(rows.get(), rowCount, text, sizeof text);
    nn::diag::LogVerbose(1, "kivo: equipment select: opens for kind %u slot %u with %d tabs and %d candidates (%s)",
                         unsigned(info.kind), unsigned(info.slot), tabCount, rowCount, text);
    // The cursor starts on the candidate now in the slot (the empty row when there is none).
    SelectById(now);
    if (currentRow < 0 && listTable != nullptr) {
        listTable->SetCursor(rowCount, true);
    }
    opening = 0;
    if (currentRow < 0) {
        OnCursorMove(rowCount);
    }
    UpdateRows();
}

void OrganizeEquipSelectDialog::SetUnit(UNIT_PARAM* unit) {
    EquipSelectOpenInfo info = open;
    info.unit = unit;
    Open(info);
}

void OrganizeEquipSelectDialog::Unequip() {
    UNIT_PARAM* unit = open.unit;
    const int s = open.slot;
    switch (open.kind) {
    case 0:
        if (s < 7 && unit->equipment.itemIds[s] != 0) {
            (void)UnequipItem(*unit, s, false);
        }
        RevalidateAbilitySlots(unit);
        break;
    case 1:
        ClearSecondEntry(unit, s);
        break;
    case 2:
        ClearAbilitySlot(unit, s);
        break;
    case 3:
        if (s < 4) {
            unit->setSpells[s] = 0;
        }
        break;
    case 4:
        if (s < 8) {
            unit->heldArts[s] = 0;
        }
        break;
    default:
        break;
    }
    if (open.kind == 0 || open.kind == 2 || open.kind == 4) {
        RecalcUnitParam(*unit);
    }
    if (mediator != nullptr) {
        mediator->RefreshUnit();
    }
    Framework::PlayMenuSe(SeRemove);
}

void OrganizeEquipSelectDialog::Decide(int row) {
    UNIT_PARAM* unit = open.unit;
    if (unit == nullptr || row < 0 || row > rowCount) {
        return;
    }
    const ItemListEntry& e = rows[row];
    const u16 id = static_cast<u16>(e.id);
    const u16 current = CurrentSlotId();
    const int s = open.slot;
    const bool currentOrEmpty = id == 0 || (!(open.kind == 0 && s > 6) && id == current);
    if (currentOrEmpty) {
        Unequip();
        nn::diag::LogVerbose(0, "kivo: equipment select: empties slot %d of kind %u", s, unsigned(open.kind));
    } else if ((e.flags & EquipRowFlag::NotSelectable) != 0) {
        const u16 message = EquipRefusalMessage(e.flags, open.kind);
        (void)ShowMenuTextHelp(message, nullptr);
        nn::diag::LogVerbose(0, "kivo: equipment select: row %d refused with message %u", row, unsigned(message));
        return;
    } else {
        switch (open.kind) {
        case 0: {
            if (s <= 1 && id != current && GetStock(g_army.stock, id) == CountEquippedArms(g_army, id)) {
                // The unit wears the last copy itself: that slot takes the decided slot's item.
                const int other = ArmsSlotHolding(unit->equipment.itemIds, s, id);
                if (other >= 0) {
                    (void)EquipItem(*unit, other, current, false, nullptr);
                }
            }
            RemovedItemList removed;
            const u8 code = EquipItem(*unit, s, id, false, &removed);
            if (code != 0) {
                RevalidateAbilitySlots(unit);
                RecalcUnitParam(*unit);
                if (mediator != nullptr) {
                    mediator->RefreshUnit();
                }
                noticeId = EquipResultNotice(code);
                noticeState = noticeId != 0 ? 1 : 0;
            }
            Framework::PlayMenuSe(SeEquipArms);
            nn::diag::LogVerbose(1, "kivo: equipment select: puts %u into slot %d (result 0x%02X)", unsigned(id), s,
                                 unsigned(code));
            break;
        }
        case 1: {
            const u32 stock = GetStock(g_army.stock, id);
            const u32 carried = CountEquipped(g_army, id, false);
            const int other = NearestItemSlotHolding(unit->linkedIds, s, id);
            if (id == current || stock != carried || other < 0) {
                SetSecondEntry(unit, s, id);
            } else {
                std::swap(unit->linkedIds[s], unit->linkedIds[other]);
                std::swap(unit->linkedIdBytes[s], unit->linkedIdBytes[other]);
                std::swap(unit->linkedIdFlags[s], unit->linkedIdFlags[other]);
            }
            break;
        }
        case 2: {
            int other = -1;
            for (int j = 0; j < 4; ++j) {
                if (j != s && unit->abilities.slots[j].id == id) {
                    other = j;
                    break;
                }
            }
            if (other < 0) {
                SetAbilitySlot(unit, s, id);
                RecalcUnitParam(*unit);
            } else {
                std::swap(unit->abilities.slots[s], unit->abilities.slots[other]);
            }
            break;
        }
        case 3: {
            const u16 spell = GetAbilityForItem(id);
            for (int j = 0; j < 4; ++j) {
                if (j != s && (unit->setSpells[j] == spell || unit->setSpells[j] == id)) {
                    unit->setSpells[j] = current;
                    break;
                }
            }
            if (spell != 0) {
                unit->setSpells[s] = spell;
            }
            break;
        }
        case 4:
            for (int j = 0; j < 8; ++j) {
                if (j != s && unit->heldArts[j] == static_cast<i16>(id)) {
                    unit->heldArts[j] = static_cast<i16>(current);
                    break;
                }
            }
            unit->heldArts[s] = static_cast<i16>(id);
            RecalcUnitParam(*unit);
            break;
        default:
            break;
        }
        if (open.kind != 0) {
            if (mediator != nullptr) {
                mediator->RefreshUnit();
            }
            Framework::PlayMenuSe(SeEquipOther);
        }
    }
    const u16* eq = unit->equipment.itemIds;
    nn::diag::LogVerbose(1,
                         "kivo: equipment select: the unit wears %u %u %u %u %u %u %u; equipped counts of 1, 2 and 3: "
                         "%u %u %u",
                         unsigned(eq[0]), unsigned(eq[1]), unsigned(eq[2]), unsigned(eq[3]), unsigned(eq[4]),
                         unsigned(eq[5]), unsigned(eq[6]), GetEquippedCount(g_equippedStock, 1),
                         GetEquippedCount(g_equippedStock, 2), GetEquippedCount(g_equippedStock, 3));
    Refresh(true, false);
}

void OrganizeEquipSelectDialog::Close(bool immediate, bool withSound) {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    if (withSound) {
        Framework::PlayMenuSe(SeClose);
    }
    // Parked at once either way: the bar outlives the dialog's openings.
    (void)immediate;
    HideTabBar(tabBar);
    for (MenuNameWindow* p : plates) {
        MenuNameWindow::PutAway(p);
    }
    MenuHelp::Release(this);
    closedBit = 1;
    Framework::MenuWindow::SetEnable(this, false);
    nn::diag::LogVerbose(1, "kivo: equipment select: closes (kind %u slot %u)", unsigned(open.kind),
                         unsigned(open.slot));
    if (mediator != nullptr) {
        mediator->OnEquipSelectEnd(static_cast<int>(open.kind));
    }
}

bool OrganizeEquipSelectDialog::HitTest(bool listOnly, f32 x, f32 y) const {
    if (closedBit != 0) {
        return false;
    }
    const Framework::MenuDrawObject* area = const_cast<OrganizeEquipSelectDialog*>(this)->FindDrawObject(PointerAreaHash);
    if (area != nullptr && !area->IsDummy()) {
        const Framework::MenuDrawObject::Rect r = area->GetPaneRect(false);
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) {
            return true;
        }
    }
    return !listOnly && tabBar != nullptr && tabBar->HitTest(x, y);
}

void OrganizeEquipSelectDialog::RememberCategory() {
    const MenuSubCategoryItemWork* tab = tabBar != nullptr ? tabBar->GetSelectedData() : nullptr;
    if (tab != nullptr && open.kind < 5) {
        g_rememberedCategory[open.kind] = static_cast<i16>(tab->id);
    }
    currentRow = -1;
    Refresh(true, true);
    nn::diag::LogVerbose(0, "kivo: equipment select: tab %d lists %d candidates", tab != nullptr ? int(tab->id) : -1,
                         rowCount);
}

void OrganizeEquipSelectDialog::TakeInput() {
    if (listTable == nullptr) {
        return;
    }
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    if ((in.trigger & ContextMenuButton) != 0 && currentRow >= 0 && (open.kind == 0 || open.kind == 1 || open.kind == 3)) {
        OpenContextMenuAtRow(currentRow);
        return;
    }
    // Kinds without tabs: the page buttons move on to the slot before or after, wrapping; the
    // list's decide opens the dialog there.
    if ((in.trigger & TabButtons) != 0 && open.kind >= 1 && open.kind <= 4) {
        OrganizeStatusListBase* list = mediator != nullptr ? mediator->GetEquipStatusList(static_cast<int>(open.kind)) : nullptr;
        if (list != nullptr) {
            const int delta = (in.trigger & PreviousTabButton) != 0 ? -1 : 1;
            nn::diag::LogVerbose(0, "kivo: equipment select: moves to the %s slot (kind %u, from slot %u)",
                                 delta < 0 ? "previous" : "next", unsigned(open.kind), unsigned(open.slot));
            list->MoveSelectedRowBy(delta, true);
        }
        return;
    }
    if (((in.trigger | in.repeat) & (PreviousCategoryButton | NextCategoryButton)) != 0 && tabBar != nullptr &&
        tabCount > 1) {
        const bool previous = ((in.trigger | in.repeat) & PreviousCategoryButton) != 0;
        const bool fresh = (in.trigger & (PreviousCategoryButton | NextCategoryButton)) != 0;
        const int at = tabBar->CurrentIndex();
        if (!fresh && (previous ? at <= 0 : at >= tabCount - 1)) return;
        if (previous ? tabBar->SelectPrev() : tabBar->SelectNext()) categoryChanged = 1;
        return;
    }
    if ((in.trigger & TabButtons) != 0 && tabBar != nullptr && tabCount > 1) {
        const bool moved = (in.trigger & PreviousTabButton) != 0 ? tabBar->SelectPrev() : tabBar->SelectNext();
        if (moved) {
            categoryChanged = 1;
        }
        return;
    }
    listTable->TakeInput(in);
}

u64 OrganizeEquipSelectDialog::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Update:
        if (contextMenu != nullptr) {
            (void)contextMenu->StepPendingSort();
        }
        if (categoryChanged != 0) {
            categoryChanged = 0;
            RememberCategory();
        }
        if (noticeState == 1) {
            if (mediator != nullptr) {
                mediator->ShowMessage(noticeId, nullptr);
            }
            nn::diag::LogVerbose(0, "kivo: equipment select: notice %u", unsigned(noticeId));
            noticeState = 0;
        }
        if (closedBit == 0) {
            UpdateRows();
        }
        StepScrollBar();
        break;
    case Id::Input:
        if (closedBit == 0 && Framework::CurrentFocusStack().focus == this) {
            TakeInput();
        }
        break;
    case Id::FocusLost:
        for (MenuNameWindow* p : plates) {
            MenuNameWindow::PutAway(p);
        }
        break;
    case Id::ListEvent:
        switch (msg.param1) {
        case Framework::ListEvent::CursorMoved:
            OnCursorMove(static_cast<int>(static_cast<i64>(msg.param2)));
            break;
        case Framework::ListEvent::Decide:
            Decide(static_cast<int>(static_cast<i64>(msg.param2)));
            break;
        case Framework::ListEvent::Cancel:
            Close(false, false);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
