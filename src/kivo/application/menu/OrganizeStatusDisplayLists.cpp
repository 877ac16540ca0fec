#include "kivo/application/menu/OrganizeStatusDisplayLists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ImagePane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;

constexpr u8 ListPriority = 89;
constexpr u32 CardTextBase = 3672, StatusTextBase = 3195, SpecialConditionText = 3669;
constexpr u8 SpecialConditionFlag = 0x20;
constexpr u32 StatusCount = 89;
// The status table's byte that keeps a status off the lists and its signed display order.
constexpr u32 StatusHiddenByte = 1, StatusOrderAt = 110, StatusSmallIconByte = 99;
constexpr u32 TraitTableWord = 41, TraitTextAt = 44;
constexpr u8 ItemCategoryByte = 2;
constexpr u8 FirstWeaponCategory = 1, LastWeaponCategory = 20;
constexpr i32 SpecialIcon = 86, TraitIcon = 87;

constexpr OrganizeStatusDisplayList::Panes BuffCardPanes{1, 0x7E578002u, 0x4C694DE9u, 0xABD160EEu, 0x8E27BB1Fu};
constexpr OrganizeStatusDisplayList::Panes ArmsSkillPanes{2, 0x21BB6BAFu, 0xFD64D02Cu, 0x25188827u, 0x172EEAA5u};
constexpr OrganizeStatusDisplayList::Panes ConditionPanes{3, 0x6464D062u, 0x3E0FF4C0u, 0x8CCC4E94u, 0xDED2B2B7u};
constexpr u32 SkillFramePane = 0xB8B23A15u;

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr && !o->IsDummy()) o->SetVisible(shown, true);
}

bool PointerMode() {
    return Framework::g_menuInputState.source == Framework::InputSourcePointer;
}

u8 WeaponCategory(u16 itemId) {
    if (itemId == 0) return 0;
    const DataRow item = GetItemRecord(static_cast<ITEM_ID>(itemId));
    const u8 c = item.valid() ? item.U8(ItemCategoryByte) : 0;
    return c >= FirstWeaponCategory && c <= LastWeaponCategory ? c : 0;
}

struct OrderedCode {
    i32 order;
    u32 code;
};

int CompareOrderedCodes(const void* a, const void* b) {
    const auto& x = *static_cast<const OrderedCode*>(a);
    const auto& y = *static_cast<const OrderedCode*>(b);
    if (x.order != y.order) return x.order < y.order ? -1 : 1;
    // Equal orders keep the status numbers' order: qsort alone would leave them to chance.
    return x.code < y.code ? -1 : (x.code > y.code ? 1 : 0);
}

template <class T> T* MakeList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps, int entry) {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->mediator = mediator;
    w->jumps = jumps;
    w->slotKind = -1;
    w->panelInfo = &GetOrganizePanelInfo(entry);
    return w;
}

} // namespace

int ReadCardRing(const UNIT_RING& ring, i16 out[BuffCardCapacity]) {
    for (int i = 0; i < BuffCardCapacity; ++i)
        out[i] = NoCard;
    int n = 0;
    const u32 tail = ring.tail % 5u;
    for (u32 i = ring.head % 5u; i != tail && n < BuffCardCapacity; i = (i + 1) % 5u)
        out[n++] = static_cast<i16>(ring.entries[i]);
    return n;
}

CardAtlasCell GetCardAtlasCell(i32 card) {
    const u32 cell = static_cast<u32>(((card + 2) % 256 + 256) % 256);
    return {cell % 8u, cell / 8u};
}

ArmsSkillRecord BuildArmsSkillRecord(const UNIT_PARAM& unit) {
    ArmsSkillRecord r;
    const u8 main = WeaponCategory(unit.equipment.itemIds[0]);
    const u8 off = WeaponCategory(unit.equipment.itemIds[1]);
    for (u8 c : {main, off}) {
        if (c == 0 || (r.count > 0 && r.rows[0].abilityId == c)) continue;
        // A category the ability table lacks names nothing.
        if (!g_battleDataManager.abilityKindTable().Row(c).valid()) continue;
        r.rows[r.count++] = ArmsSkillRow{c, 0, 0};
    }
    return r;
}

int CollectConditionCodes(const UNIT_PARAM& unit, u32 out[ConditionCapacity], u8 traits[4]) {
    std::memset(traits, 0, 4);
    OrderedCode ordered[ConditionCapacity];
    int n = 0;
    if ((unit.flags & SpecialConditionFlag) != 0) ordered[n++] = {-1, ConditionCode::Special};
    const DataTable table = g_battleDataManager.statusTable();
    for (u32 s = 0; s < StatusCount; ++s) {
        const bool taken = unit.HasStatusBit(s) || (s == 1 && unit.templateMarker == 0);
        if (!taken) continue;
        const DataRow row = table.Row(s);
        if (row.U8(StatusHiddenByte) != 0) continue;
        ordered[n++] = {row.I16(StatusOrderAt), s};
    }
    if (n > 1) std::qsort(ordered, static_cast<size_t>(n), sizeof ordered[0], &CompareOrderedCodes);
    for (int i = 0; i < n; ++i)
        out[i] = ordered[i].code;
    if (unit.traits[0] != 0 || unit.traits[1] != 0 || unit.traits[2] != 0 || unit.traits[3] != 0) {
        std::memcpy(traits, unit.traits, 4);
        for (u32 i = 0; i < 4; ++i)
            if (traits[i] != 0) out[n++] = ConditionCode::FirstTrait + i;
    }
    return n;
}

GameTextPair GetConditionTexts(u32 code, const u8 traits[4]) {
    if (code < StatusCount) return g_battleDataManager.GetTextPair(static_cast<int>(StatusTextBase + code));
    if (code == ConditionCode::Special) return g_battleDataManager.GetTextPair(static_cast<int>(SpecialConditionText));
    if (code >= ConditionCode::FirstTrait && code < ConditionCode::FirstTrait + 4) {
        const u8 trait = traits[code - ConditionCode::FirstTrait];
        const DataRow row = g_battleDataManager.Table(TraitTableWord).Row(trait);
        if (!row.valid()) return {};
        return g_battleDataManager.GetTextPair(row.U16(TraitTextAt));
    }
    return {};
}

i32 GetConditionIconNumber(u32 code) {
    if (code == ConditionCode::Special) return SpecialIcon;
    if (code >= ConditionCode::FirstTrait && code < ConditionCode::FirstTrait + 4) return TraitIcon;
    if (code >= StatusCount) return -1;
    return g_battleDataManager.statusTable().Row(code).U8(StatusSmallIconByte);
}

// The shared part.

bool OrganizeStatusDisplayList::IsValidIndex(int row) const {
    return listTable != nullptr && row >= 0 && row < listTable->itemCount;
}

Framework::MenuDrawObject* OrganizeStatusDisplayList::RowChild(int row, u32 hash) const {
    if (listObject == nullptr || row < 0 || row >= listObject->GetItemCount()) return nullptr;
    return listObject->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

bool OrganizeStatusDisplayList::BindDisplayPanes(const Panes& panes, u32 originHash) {
    PrepareUnitDetailPart(this, panes.part, ListPriority);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(panes.list));
    itemButtonHash = panes.itemButton;
    listButton = FindDrawObject(panes.listButton);
    highlightFrame = FindDrawObject(panes.highlight);
    SetListTable(listObject != nullptr ? listObject->table : nullptr);
    if (listTable == nullptr) {
        nn::diag::LogVerbose(1, "kivo: status list %d: has no list pane; it shows nothing", int(panelNumber));
        return false;
    }
    layoutRows = listObject->GetItemCount();
    // One name plate per row the layout holds; the rows shown follow the unit.
    listTable->SetItemCount(layoutRows);
    Framework::MenuDrawObject* origin = FindDrawObject(originHash);
    if (origin != nullptr && !origin->IsDummy()) {
        const Framework::MenuVec2 p = origin->GetLocalPosition();
        listTable->SetItemOffsets(static_cast<i16>(-p.x), static_cast<i16>(-p.y));
    }
    return true;
}

void OrganizeStatusDisplayList::ShowHelp(const char* text) {
    if (text != nullptr && text[0] != '\0') {
        MenuHelp::SetText(this, 0, text, 255, true);
        nn::diag::LogVerbose(1, "kivo: status list %d: row %d help \"%s\"", int(panelNumber), CursorRow(), text);
        return;
    }
    MenuHelp::Release(this);
}

void OrganizeStatusDisplayList::ShowRows(int count) {
    if (listTable == nullptr) return;
    listTable->SetItemCount(count);
    if (listObject == nullptr) return;
    const int columns = std::max<int>(listTable->columnCount, 1);
    if (columns > 1) {
        listObject->SetVisibleItemCount(static_cast<u32>(std::min(count, columns)),
                                        static_cast<u32>((count + columns - 1) / columns));
    } else {
        listObject->SetVisibleItemCount(1, static_cast<u32>(count));
    }
}

// Buff cards.

u64 OrganizeStatusBuffCardList::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        if (BindDisplayPanes(BuffCardPanes, BuffCardPanes.listButton)) cardList = listObject;
        OnCreateBase();
        SetCards(nullptr);
        return 0;
    }
    return OrganizeStatusListBase::Procedure(msg);
}

bool OrganizeStatusBuffCardList::HasEntries() const {
    return listTable != nullptr && listTable->itemCount > 0;
}

void OrganizeStatusBuffCardList::SetCards(UnitListEntry* shown) {
    entry = shown;
    for (i16& c : cards)
        c = NoCard;
    cardCount = 0;
    if (shown != nullptr && shown->unit != nullptr) cardCount = static_cast<u8>(ReadCardRing(shown->unit->ring, cards));
    ShowRows(cardCount);
    if (listTable != nullptr) {
        // The cursor only moves into range here: a list without the focus opens no plate.
        const u32 quiet = listTable->flags & Framework::ListFlag::EventsSuppressed;
        listTable->flags |= Framework::ListFlag::EventsSuppressed;
        const int cursor = CursorRow();
        if (cardCount == 0) {
            listTable->SetCursor(0, true);
        } else if (cursor >= cardCount) {
            listTable->SetCursor(cardCount - 1, true);
        }
        listTable->flags = (listTable->flags & ~Framework::ListFlag::EventsSuppressed) | quiet;
    }
    for (int row = 0; row < layoutRows; ++row)
        (void)DrawRow(row);
    if (shown != nullptr && shown->unit != nullptr)
        nn::diag::LogVerbose(1, "kivo: status list 7: shows %u buff cards: %d %d %d %d", unsigned(cardCount),
                             int(cards[0]), int(cards[1]), int(cards[2]), int(cards[3]));
}

int OrganizeStatusBuffCardList::DrawRow(int row) {
    if (entry == nullptr || entry->unit == nullptr) {
        Show(cardList, false);
        return 0;
    }
    Show(cardList, cardCount > 0);
    if (cardCount == 0 || row < 0 || row >= cardCount) return 1;
    Show(RowChild(row, itemButtonHash), true);
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(RowChild(row, CardImagePane));
    Framework::MenuResourceManager* menu = Framework::g_menuResourceManager;
    const MenuDynamicTexture* atlas = GetDynamicTexture(CardTexture);
    if (image == nullptr || menu == nullptr || atlas == nullptr || atlas->GetWidth() < 8 || atlas->GetHeight() == 0) {
        nn::diag::LogVerbose(1, "kivo: status list 7: no card atlas for row %d", row);
        return 1;
    }
    image->SetTextureSlot(&menu->SlotAt(CardTexture));
    // The cells are square, eight to a line of the atlas.
    const f32 side = static_cast<f32>(atlas->GetWidth() / 8u);
    const CardAtlasCell cell = GetCardAtlasCell(cards[row]);
    const f32 w = static_cast<f32>(atlas->GetWidth()), h = static_cast<f32>(atlas->GetHeight());
    const f32 leftTop[2] = {static_cast<f32>(cell.column) * side / w, static_cast<f32>(cell.line) * side / h};
    const f32 rightBottom[2] = {leftTop[0] + side / w, leftTop[1] + side / h};
    if (auto* pane = dynamic_cast<ks::lyt::ImagePane*>(image->pane)) pane->setUvRect(leftTop, rightBottom);
    Show(image, true);
    return 1;
}

const char* OrganizeStatusBuffCardList::GetNamePlateText() const {
    const int row = CursorRow();
    if (row < 0 || row >= cardCount || cards[row] == NoCard) return nullptr;
    return g_battleDataManager.GetTextPair(static_cast<int>(CardTextBase) + cards[row]).first;
}

void OrganizeStatusBuffCardList::UpdateHelpText() {
    const int row = CursorRow();
    const char* text = row >= 0 && row < cardCount && cards[row] != NoCard
                           ? g_battleDataManager.GetTextPair(static_cast<int>(CardTextBase) + cards[row]).second
                           : nullptr;
    ShowHelp(text);
}

// Arms skills.

OrganizeStatusArmsSkillList::OrganizeStatusArmsSkillList() {
    scroll = ScrollRecord{};
}

u64 OrganizeStatusArmsSkillList::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        if (BindDisplayPanes(ArmsSkillPanes, ArmsSkillPanes.listButton)) {
            scroll.table = listTable;
            scroll.columns = listTable->columnCount;
            scroll.position = 0;
            listTable->flags |= Framework::ListFlag::ClipLifted;
        }
        skillFrame = FindDrawObject(SkillFramePane);
        OnCreateBase();
        ShowRows(0);
        return 0;
    }
    return OrganizeStatusListBase::Procedure(msg);
}

void OrganizeStatusArmsSkillList::Refresh(UNIT_PARAM* shown) {
    unit = shown;
    record = shown != nullptr ? BuildArmsSkillRecord(*shown) : ArmsSkillRecord{};
    ShowRows(record.count);
    for (int row = 0; row < record.count; ++row) {
        Framework::MenuDrawObject* icon = RowChild(row, SkillFramePane);
        const ArmsSkillRow& r = record.rows[row];
        if (icon != nullptr && r.abilityId != 0) {
            char name[32];
            std::snprintf(name, sizeof name, "icon_skill_%04u", unsigned(r.abilityId));
            (void)icon->SetTexture(name);
        }
        Show(icon, r.abilityId != 0);
    }
    if (!PointerMode() && HoldsInput() && listTable != nullptr && record.count > 0 && CursorRow() >= record.count)
        listTable->SetCursor(record.count - 1, true);
    if (shown != nullptr)
        nn::diag::LogVerbose(1, "kivo: status list 8: shows %d arms skills (first ability %u)", int(record.count),
                             unsigned(record.count > 0 ? record.rows[0].abilityId : 0));
}

const ArmsSkillRow* OrganizeStatusArmsSkillList::CursorEntry() const {
    const int row = CursorRow();
    if (record.count <= 0 || row < 0 || row >= record.count) return nullptr;
    return &record.rows[row];
}

const char* OrganizeStatusArmsSkillList::GetNamePlateText() const {
    const ArmsSkillRow* e = CursorEntry();
    if (e == nullptr || e->abilityId == 0) return nullptr;
    return g_battleDataManager.GetAbilityName(e->abilityId);
}

void OrganizeStatusArmsSkillList::UpdateHelpText() {
    if (!PointerMode() && !HoldsInput()) return;
    const ArmsSkillRow* e = CursorEntry();
    ShowHelp(e != nullptr && e->abilityId != 0 ? g_battleDataManager.GetAbilityHelp(e->abilityId) : nullptr);
}

// Conditions.

u64 OrganizeStatusCondition::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        panelNumber = 6;
        const bool bound = BindDisplayPanes(ConditionPanes, AnchorPane);
        OnCreateBase();
        active = 0;
        if (bound) {
            empty = 1;
            codeCount = 1;
            RebuildRows();
        }
        return 0;
    }
    if (msg.id == Id::ListEvent && msg.param1 == Framework::ListEvent::CursorMoved) UpdateHelpText();
    return OrganizeStatusListBase::Procedure(msg);
}

void OrganizeStatusCondition::SetUnit(UNIT_PARAM* shown) {
    if (shown == nullptr) return;
    unit = shown;
    codes[0] = 0;
    empty = 1;
    const int n = CollectConditionCodes(*shown, codes, traits);
    codeCount = static_cast<u32>(n);
    if (n > 0) empty = 0;
    // An empty list still shows its one row.
    if (codeCount == 0) codeCount = 1;
    RebuildRows();
    RebuildNamePlates();
    if (!PointerMode() && HoldsInput()) UpdateHelpText();
    char text[96] = "";
    std::size_t at = 0;
    for (u32 i = 0; empty == 0 && i < codeCount && at < sizeof text; ++i) {
        const int w = std::snprintf(text + at, sizeof text - at, "%s%u", i == 0 ? "" : " ", unsigned(codes[i]));
        if (w < 0) break;
        at += static_cast<std::size_t>(w);
    }
    nn::diag::LogVerbose(1, "kivo: status list 6: shows %s", empty != 0 ? "no condition" : text);
}

void OrganizeStatusCondition::RebuildRows() {
    ShowRows(static_cast<int>(codeCount));
    for (u32 row = 0; row < codeCount && static_cast<int>(row) < layoutRows; ++row) {
        Framework::MenuDrawObject* icon = RowChild(static_cast<int>(row), IconPane);
        const i32 number = empty != 0 ? -1 : GetConditionIconNumber(codes[row]);
        if (icon != nullptr && number >= 0) (void)icon->SetTexture(MakeStatusIconNameS(static_cast<u32>(number)));
        Show(icon, number >= 0);
    }
}

const char* OrganizeStatusCondition::GetNamePlateText() const {
    const int row = CursorRow();
    if (empty != 0 || row < 0 || static_cast<u32>(row) >= codeCount) return nullptr;
    return GetConditionTexts(codes[row], traits).first;
}

void OrganizeStatusCondition::UpdateHelpText() {
    const int row = CursorRow();
    if (row < 0) {
        ShowHelp(nullptr);
        return;
    }
    if (empty != 0) {
        ShowHelp(GetMenuText(EmptyText, 0));
        return;
    }
    ShowHelp(static_cast<u32>(row) < codeCount ? GetConditionTexts(codes[row], traits).second : nullptr);
}

void OrganizeStatusCondition::OnItemSelect(int row) {
    if (empty != 0) return;
    OrganizeStatusListBase::OnItemSelect(row);
}

OrganizeStatusBuffCardList* CreateBuffCardList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps) {
    OrganizeStatusBuffCardList* w = MakeList<OrganizeStatusBuffCardList>(mediator, jumps, 6);
    if (w != nullptr) w->panelNumber = 7;
    return w;
}

OrganizeStatusArmsSkillList* CreateArmsSkillList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps) {
    OrganizeStatusArmsSkillList* w = MakeList<OrganizeStatusArmsSkillList>(mediator, jumps, 7);
    if (w != nullptr) w->panelNumber = 8;
    return w;
}

OrganizeStatusCondition* CreateConditionList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps) {
    return MakeList<OrganizeStatusCondition>(mediator, jumps, 5);
}

} // namespace Kivo::Application
