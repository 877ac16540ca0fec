#include "kivo/application/menu/OrganizeItemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/unit/UnitBattleRules.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/application/shop/UpgradeWindows.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

OrganizeItemInfo* g_itemInfo = nullptr;

constexpr u64 Bit(u32 n) {
    return u64(1) << n;
}

// The panes by role: the organize layout's serials, then the shop layout's.
constexpr u32 PaneSerials[2][OrganizeItemInfo::RoleCount] = {
    {1230, 1231, 1236, 1237, 1246, 1242, 1243, 1244, 1954, 1944, 1250, 1251, 1255, 1256,
     1258, 1257, 1268, 1247, 1248, 1249, 1970, 1971, 1972, 1973, 1974, 1975, 1976, 1977,
     1978, 1979, 1980, 1981, 1982, 1983},
    {2230, 2231, 2236, 2237, 2246, 2242, 2243, 2244, 1954, 1944, 2250, 2251, 2255, 2256,
     2258, 2257, 2268, 2247, 2248, 2249, 2270, 2271, 2272, 2273, 2274, 2275, 2276, 2277,
     2278, 2279, 2280, 2281, 2282, 2283},
};
constexpr u32 PageNameHash = 0xECE4D035u;   // 1235, in a page selector item
constexpr u32 PageButtonHash = 0x05877500u; // 1233, in a page selector item
constexpr u32 ClassNameHash = 0xE5529C1Eu;  // 1239, in a class list item
constexpr u32 ClassMarkHash = 0xD3CFB27Du;  // 1240

u32 HashSerial(u32 serial) {
    // A layout's own pane: the name hash of its serial's path.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", serial);
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) {
        crc ^= static_cast<u8>(digits[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

int CompareClassOrder(const void* a, const void* b) {
    return static_cast<int>(static_cast<const ItemInfoClassEntry*>(a)->order) -
           static_cast<int>(static_cast<const ItemInfoClassEntry*>(b)->order);
}

const char* ClassName(int classId) {
    const char* label = g_battleDataManager.GetRowText(classId, 0);
    if (label == nullptr) {
        return "";
    }
    const char* text = g_textManager != nullptr ? g_textManager->GetText(label) : label;
    return text != nullptr ? text : "";
}

} // namespace

u16 BuildItemInfoClassEntries(ItemInfoClassEntry out[ItemInfoClassCapacity], i8* selected) {
    const PROGRESS_ENTRY* records = GetProgressRecord().entries;
    u16 n = 0;
    for (int c = 1; c <= ItemInfoClassCapacity; ++c) {
        const DataRow row = g_battleDataManager.classTable().Row(static_cast<u32>(c));
        if (!row.valid()) {
            continue;
        }
        const PROGRESS_ENTRY& r = records[c];
        const bool special = row.U8(88) != 0 || (r.value & Bit(36)) != 0;
        if ((r.value & (special ? ~u64(0xFFFF) : u64(0xFFFF))) == 0) {
            continue;
        }
        ItemInfoClassEntry& e = out[n++];
        e.stateA = static_cast<u8>(r.word & 0xFF);
        e.stateB = c == 21 || c == 60 ? e.stateA : static_cast<u8>(r.word >> 8);
        e.classId = static_cast<i16>(c);
        e.order = row.U8(168);
        bool selectable = false;
        if (c == 59) {
            selectable = false;
        } else if (c == 60) {
            selectable = true;
        } else {
            const bool ordinary = !special;
            const bool b0 = ordinary && (r.value & Bit(0)) != 0;
            const bool b1 = ordinary && (r.value & Bit(1)) != 0;
            if (b0 && !b1) {
                selectable = false;
            } else if (c == 21 || (b1 && !b0)) {
                selectable = true;
            } else {
                selectable = (r.value & Bit(37)) != 0;
            }
        }
        e.selectable = selectable ? 1 : 0;
    }
    if (n >= 2) {
        u8 temporary[sizeof(ItemInfoClassEntry)];
        QuickSortWork work{};
        work.temporary = temporary;
        QuickSort(work, out, sizeof(ItemInfoClassEntry), n, CompareClassOrder);
    }
    if (n >= 1 && selected != nullptr && *selected < 0) {
        for (u16 i = 0; i < n; ++i) {
            if (g_battleDataManager.classTable().Row(static_cast<u32>(out[i].classId)).U8(0) == 2) {
                *selected = static_cast<i8>(i);
                break;
            }
        }
    }
    return n;
}

ItemInfoLayout GetItemInfoLayout(i32 mode) {
    if (mode == 0) {
        return {OrganizeItemInfo::OrganizeLayoutName, 1, 83};
    }
    return {OrganizeItemInfo::ShopLayoutName, 2, 78};
}

namespace {

// Page types in tab order by kind (1-6); -1 ends a row. The first table serves the organize
// screens and the shop's list, the second the shop's fifth mode.
constexpr i8 PageTables[2][7][8] = {
    {{-1}, {0, 1, 3, 4, 5, -1}, {0, 1, 2, 3, 4, 5, -1}, {1, 5, -1}, {1, 3, 4, 5, -1}, {1, 3, 4, 5, -1}, {1, 5, -1}},
    {{-1},
     {6, 0, 1, 3, 4, 5, -1},
     {6, 0, 1, 2, 3, 4, 5, -1},
     {6, 1, 5, -1},
     {6, 1, 3, 4, 5, -1},
     {6, 1, 3, 4, -1},
     {6, 1, 5, -1}},
};

} // namespace

ItemInfoPages BuildItemInfoPages(int kind, int variant, int classCount, int classCapacity, int holders,
                                 int holdersPerPage) {
    ItemInfoPages out;
    if (kind < 1 || kind > 6) {
        return out;
    }
    const int holderPages =
        holdersPerPage <= 0 ? 1 : (holders <= holdersPerPage ? 1 : (holders + holdersPerPage - 1) / holdersPerPage);
    for (const i8* t = PageTables[variant == 2 ? 1 : 0][kind]; *t >= 0 && out.count < ItemInfoMaxPages; ++t) {
        if (*t == 4 && classCount <= classCapacity) {
            continue;
        }
        out.types[out.count++] = *t;
        if (*t == 5 && out.firstUnitPage < 0) {
            out.firstUnitPage = out.count - 1;
            for (int k = 1; k < holderPages && out.count < ItemInfoMaxPages; ++k) {
                out.types[out.count++] = 5;
            }
        }
    }
    return out;
}

ItemInfoRange ComputeItemInfoRange(int shape, int reach, int inner, int height) {
    ItemInfoRange r;
    const auto atLeast1 = [](int v) { return static_cast<i16>(v < 1 ? 1 : v); };
    bool withHeight = false;
    switch (shape) {
    case 1:
    case 2:
    case 10:
    case 13:
    case 15:
    case 16:
        if (inner == 0) {
            r.main = atLeast1(reach - 1);
        } else if (inner < reach - 1) {
            r.inner = static_cast<i16>(inner);
            r.dash = true;
            r.main = static_cast<i16>(reach - 1);
        } else {
            r.main = static_cast<i16>(inner);
        }
        withHeight = true;
        break;
    case 4:
    case 5:
        r.main = atLeast1(reach - 1);
        withHeight = true;
        break;
    case 6:
    case 8:
        r.main = atLeast1(reach);
        withHeight = true;
        break;
    case 9:
        break;
    case 11:
        r.main = atLeast1(reach);
        break;
    case 12:
    case 14:
        r.fourthFrame = false;
        break;
    default:
        r.noRange = true;
        break;
    }
    if (withHeight) {
        r.height = static_cast<i16>(height == 0 ? 1 : height);
    }
    return r;
}

void ReadItemInfoBonusRows(const u8* record, ItemInfoBonusRow out[3]) {
    // Attack type, element, race: {kind + 1, value} byte pairs.
    static constexpr u32 At[3] = {39, 57, 46};
    for (int i = 0; i < 3; ++i) {
        out[i] = ItemInfoBonusRow{};
        out[i].type = static_cast<i8>(i == 0 ? 0 : (i == 1 ? 1 : 2));
        if (record[At[i]] != 0) {
            out[i].kind = static_cast<i16>(record[At[i]] - 1);
            out[i].value = static_cast<i8>(record[At[i] + 1]);
        }
    }
}

ItemInfoNumberLook GetItemInfoStatLook(const ItemInfoStatRow& row) {
    ItemInfoNumberLook look;
    if (row.value == 0) {
        return look;
    }
    look.number = true;
    look.shown = std::abs(static_cast<i32>(row.value));
    look.colourRow = row.mark ? 4 : (row.value < row.compared ? 3 : 0);
    return look;
}

i32 ArmyItemInfoLimit(u16 baseId, u32 recordByte) {
    if (baseId == 0 || !FindUpgradeRow(baseId).valid()) {
        return -1;
    }
    return UpgradeParamCap(baseId, recordByte);
}

u16 GetItemInfoBaseItem(u16 id) {
    const ITEM_INSTANCES* upgrades = id >= 3000 && id <= 3999 ? ArmyUpgrades() : nullptr;
    return upgrades != nullptr ? GetUpgradeRecord(*upgrades, id - 3000u).words[0] : 0;
}

namespace {
bool AtLimit(i32 value, u16 base, ItemInfoLimit limit, u32 byte) {
    if (base == 0 || limit == nullptr) {
        return false;
    }
    const i32 cap = limit(base, byte);
    return cap >= 0 && value >= cap;
}
} // namespace

ItemInfoMainRows BuildItemInfoMainRows(const u8* record, u16 base, ItemInfoLimit limit) {
    ItemInfoMainRows rows;
    ReadItemInfoBonusRows(record, rows.bonus);
    // Only weapons take the upgrade marks.
    const bool marked = record[2] >= 1 && record[2] <= 20;
    static constexpr u32 ValueBytes[3] = {40, 58, 47};
    for (int i = 0; i < 3; ++i) {
        rows.bonus[i].mark =
            marked && rows.bonus[i].kind >= 0 && AtLimit(rows.bonus[i].value, base, limit, ValueBytes[i]);
    }
    for (int r = 0; r < 8; ++r) {
        rows.first[r].value = static_cast<i8>(record[29 + r]);
    }
    static constexpr u32 SecondBytes[5] = {25, 26, 27, 28, 37};
    for (int r = 0; r < 5; ++r) {
        const bool unsignedRow = r < 2;
        rows.second[r].value =
            unsignedRow ? static_cast<i16>(record[SecondBytes[r]]) : static_cast<i16>(static_cast<i8>(record[SecondBytes[r]]));
        // The first two values never count as fallen.
        rows.second[r].compared = unsignedRow ? rows.second[r].value : 0;
    }
    rows.extra.value = static_cast<i8>(record[38]);
    rows.cost = record[24];
    return rows;
}

void ApplyItemInfoUnitValues(ItemInfoMainRows& rows, const u8* record, const i8* unitBonus, const u8* viewBytes,
                             const u8* viewCapped) {
    if (unitBonus != nullptr)
        for (int r = 0; r < 8; ++r)
            rows.first[r].value = unitBonus[2 + r];
    if (viewBytes == nullptr || viewCapped == nullptr) return;
    for (int r = 0; r < 8; ++r) {
        rows.first[r].value = static_cast<i8>(viewBytes[29 + r]);
        rows.first[r].mark = viewCapped[2 + r] != 0;
    }
    for (int r = 0; r < 2; ++r) {
        rows.second[r].value = viewBytes[25 + r];
        rows.second[r].compared = rows.second[r].value;
        rows.second[r].mark = record[25 + r] != 0;
    }
    for (int r = 2; r < 4; ++r) {
        rows.second[r].value = static_cast<i8>(viewBytes[25 + r]);
        rows.second[r].mark = false;
    }
    rows.second[4].value = static_cast<i8>(viewBytes[37]);
    rows.second[4].mark = viewCapped[10] != 0;
}

ItemInfoModifierLook GetItemInfoModifierLook(i16 value, bool mark) {
    ItemInfoModifierLook look;
    if (value == 0) {
        return look;
    }
    look.iconAlpha = 255;
    look.placeholder = false;
    look.number = !mark;
    look.markedNumber = mark;
    look.negative = value < 0;
    look.shown = value;
    return look;
}

ItemInfoModifiers BuildItemInfoModifiers(const u8* record, u16 base, ItemInfoLimit limit) {
    ItemInfoModifiers m;
    const auto fill = [&](ItemInfoModifierCell* cells, u32 count, u32 first) {
        for (u32 c = 0; c < count; ++c) {
            cells[c].value = static_cast<i8>(record[first + c]);
            cells[c].mark = AtLimit(cells[c].value, base, limit, first + c);
        }
    };
    fill(m.race, 9, 48);
    fill(m.element, 8, 59);
    fill(m.attack, 3, 41);
    return m;
}

ItemInfoEntryText GetItemInfoEntryText(int kind, int id) {
    ItemInfoEntryText e;
    const auto orEmpty = [](const char* t) { return t != nullptr ? t : ""; };
    if (id <= 0 || (kind == 4 && id == 2048)) {
        return e;
    }
    switch (kind) {
    case 1:
    case 2:
    case 3:
        e.name = orEmpty(GetItemName(static_cast<ITEM_ID>(id), true, false));
        e.text = orEmpty(GetItemText(nullptr, static_cast<ITEM_ID>(id)));
        break;
    case 4:
        e.name = orEmpty(g_battleDataManager.GetAbilityName(static_cast<u16>(id)));
        e.text = orEmpty(g_battleDataManager.GetAbilityHelp(static_cast<u16>(id)));
        break;
    case 5:
    case 6:
        // The spells are the ability ids of the magic list; the finishing moves actions.
        e.name =
            orEmpty(IsAbilityId(static_cast<ITEM_ID>(id)) ? GetItemName(static_cast<ITEM_ID>(id), true, false)
                                                          : g_battleDataManager.GetActionName(static_cast<u16>(id)));
        e.text = orEmpty(g_battleDataManager.GetActionText2(static_cast<u16>(id)));
        break;
    default:
        break;
    }
    return e;
}

namespace {
constexpr u32 SkillTableEntry = 13;
// The skill row's panel flag; the bonus table's rows of the skill level cap and the points a
// level needs.
constexpr u32 SkillPanelByte = 7, SkillBonusTableWord = 57, SkillLevelCapRow = 25, SkillPointsRow = 26;
} // namespace

ItemInfoActionFigures GetItemInfoActionFigures(int kind, int id) {
    ItemInfoActionFigures f;
    if ((kind != 4 && kind != 5 && kind != 6) || id <= 0 || (kind == 4 && id == 2048)) {
        return f;
    }
    const DataTable abilities = g_battleDataManager.abilityTable();
    u16 action = static_cast<u16>(id);
    if (kind == 5 && IsAbilityId(static_cast<ITEM_ID>(id))) {
        action = abilities.Row(id - 1000).U16(4);
    }
    if (kind == 4) {
        const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
        action = id < skills.Count() ? skills.Row(id).U16(4) : 0;
        // A skill without an action still has its panel: empty figures.
        f.valid = true;
        if (action == 0) {
            return f;
        }
    }
    if (action == 0) {
        return f;
    }
    const DataRow row = g_battleDataManager.Table(GameDataWord::actionTable).Row(action);
    f.valid = true;
    f.action = action;
    f.cost = row.U8(3);
    f.labelValue = row.U8(7);
    f.labelNumber = row.U16(8);
    for (u32 i = 0; i < 4; ++i) {
        f.range[i] = row.U8(13 + i);
    }
    f.element = row.U8(61);
    if (kind == 4) {
        return f;
    }
    if (kind == 6) {
        f.number = row.U8(130);
        // The skill the finishing move belongs to: the first skill row of its group.
        if (const u8 group = row.U8(2); group != 0) {
            const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
            const i32 n = std::min(skills.Count(), 800);
            for (i32 r = 0; r < n; ++r) {
                if (skills.Row(r).U8(6) == group) {
                    f.skill = static_cast<u16>(r);
                    break;
                }
            }
        }
        return f;
    }
    for (u32 s = 0; s < ArmyRosterSlots; ++s) {
        const ARMY_UNIT_SLOT& slot = g_army.roster[s];
        if (slot.inUse == 0) {
            continue;
        }
        for (const u16 spell : slot.param.setSpells) {
            if (IsAbilityId(static_cast<ITEM_ID>(spell)) && abilities.Row(spell - 1000).U16(4) == action) {
                ++f.carriers;
                break;
            }
        }
    }
    // The first ability row naming the action teaches it; its stock is what the army owns.
    const i32 count = std::min(abilities.Count(), 1000);
    for (i32 r = 1; r < count; ++r) {
        if (abilities.Row(r).U16(4) == action) {
            f.teachingStock = GetStock(g_army.stock, static_cast<u32>(1000 + r));
            break;
        }
    }
    return f;
}

ItemInfoSkillGauge GetItemInfoSkillGauge(i32 level, i32 experience, i32 cap, i32 requirement) {
    ItemInfoSkillGauge g;
    if (experience > 0) {
        const i64 gauge = requirement > 0 ? static_cast<i64>(experience) * 100 / requirement : 100;
        g.gauge = static_cast<u8>(std::clamp<i64>(gauge, 1, 100));
        g.whole = static_cast<u32>(experience / 100);
        const i32 rest = experience % 100;
        g.tenths = static_cast<u8>(rest == 0 ? 0 : std::min((rest + 9) / 10, 9));
    }
    if (level >= cap) {
        g.gauge = 100;
        g.tenths = 0;
    }
    g.full = g.gauge == 100;
    return g;
}

bool ItemInfoClassWears(u64 mask, u16 classRow96) {
    return ((mask >> (classRow96 & 63u)) & 1u) != 0;
}

namespace {

constexpr u32 ClassByActionGroupWord = 53;
constexpr u32 SkillRestrictionByte = 101, SkillColumnBase = 16, ClassSkillColumnByte = 83, ClassActionColumnByte = 81,
              ActionGroupByte = 144;

} // namespace

bool CanClassLearnSkill(u16 classId, u8 characterRestriction, u16 skillId) {
    const DataRow skill = g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(skillId);
    const u8 own = skill.U8(SkillRestrictionByte);
    if (characterRestriction != 0 && own != 0 && own != characterRestriction) return false;
    const u8 column = g_battleDataManager.classTable().Row(classId).U8(ClassSkillColumnByte);
    const u8 value = skill.U8(SkillColumnBase + column);
    return value != 0 && value != 0xFF;
}

bool ItemInfoClassCasts(u16 classId, u16 abilityId) {
    const u16 action = g_battleDataManager.abilityTable().Row(abilityId % 1000u).U16(4);
    const u16 group = g_battleDataManager.Table(GameDataWord::actionTable).Row(action).U16(ActionGroupByte);
    const u8 column = g_battleDataManager.classTable().Row(classId).U8(ClassActionColumnByte);
    const u8 value = g_battleDataManager.Table(ClassByActionGroupWord).Row(group).U8(column);
    return value >= 1 && value <= 254;
}

bool ItemInfoHasDetails(int kind, int id, int variant, int abilityCategory) {
    if (kind == 0 || (kind != 7 && id < 1) || (kind == 4 && id == 2048)) {
        return false;
    }
    const bool consumable =
        abilityCategory == 33 || abilityCategory == 35 || abilityCategory == 36 || abilityCategory == 37;
    return !(kind == 3 && variant != 2 && consumable);
}

u32 OrganizeItemInfo::PaneHash(i32 mode, Role role) {
    return role >= 0 && role < RoleCount ? HashSerial(PaneSerials[mode == 0 ? 0 : 1][role]) : 0;
}

OrganizeItemInfo* OrganizeItemInfo::Instance() {
    return g_itemInfo;
}

OrganizeItemInfo* OrganizeItemInfo::Create(i32 createMode) {
    if (g_itemInfo != nullptr) {
        return g_itemInfo;
    }
    auto* w = Framework::NewMenuWindow<OrganizeItemInfo>();
    if (w == nullptr) {
        return nullptr;
    }
    g_itemInfo = w;
    Framework::MenuWindowArg arg{};
    arg.param1 = static_cast<u64>(static_cast<i64>(createMode));
    w->Open(0, &arg);
    return w;
}

OrganizeItemInfo::~OrganizeItemInfo() {
    if (g_itemInfo == this) {
        g_itemInfo = nullptr;
    }
}

void OrganizeItemInfo::BindDrawObjects() {
    for (int r = 0; r < RoleCount; ++r) {
        panes[r] = FindDrawObject(PaneHash(mode, static_cast<Role>(r)));
    }
    pageList = dynamic_cast<Framework::MenuListDrawObject*>(panes[PageList]);
    mainList = dynamic_cast<Framework::MenuListDrawObject*>(panes[MainList]);
    // The markers and the tab start hidden.
    for (Role r : {MarkerA, MarkerB, TabPane}) {
        if (panes[r] != nullptr) {
            panes[r]->SetVisible(false, true);
        }
    }
}

void OrganizeItemInfo::InitDetailLists() {
    for (int i = 0; i < 2; ++i) {
        auto* list = dynamic_cast<Framework::MenuListDrawObject*>(panes[DetailListA + i]);
        details[i] = DetailList{};
        details[i].table = list != nullptr ? list->table : nullptr;
    }
}

void OrganizeItemInfo::BuildClassList() {
    classCount = BuildItemInfoClassEntries(classEntries, &selectedClass);
}

void OrganizeItemInfo::OnPageSelect(int to) {
    if (to == page) {
        return;
    }
    (void)TurnTo(to);
}

bool OrganizeItemInfo::PageTurnsRefused() const {
    const int category =
        kind == 3 ? g_battleDataManager.abilityTable().Row(static_cast<u32>(id - 1000 < 0 ? 0 : id - 1000)).U8(2) : 0;
    return pages.count < 2 || lastMessage == 7 || !ItemInfoHasDetails(kind, id, mode, category);
}

bool OrganizeItemInfo::TurnTo(int to) {
    if (PageTurnsRefused() || to < 0 || to >= pages.count) {
        return false;
    }
    const bool changed = to != page;
    page = static_cast<i8>(to);
    UpdateInfo(pages.types[to]);
    pageShown = static_cast<u8>(to);
    if (pages.types[to] == 3 || pages.types[to] == 4) {
        refreshDelay = 1;
    }
    if (changed) {
        rememberedPage = static_cast<u8>(to);
        Framework::PlayMenuSe(SePageTurn, 1.0f);
        nn::diag::LogVerbose(0, "kivo: item information: page %d of %d (type %d)", to, pages.count,
                             int(pages.types[to]));
    }
    return changed;
}

bool OrganizeItemInfo::PrevPage() {
    return TurnTo(page <= 0 ? pages.count - 1 : page - 1);
}

bool OrganizeItemInfo::NextPage() {
    return TurnTo(page + 1 >= pages.count ? 0 : page + 1);
}

void OrganizeItemInfo::InvokeCloseCallback() {
    if (closeCallback) {
        closeCallback();
    }
}

void OrganizeItemInfo::SetActive(bool active) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    if (active && (w->flags & Flags::Enabled) == 0) {
        Framework::MenuWindow::SetEnable(w, true);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
            (void)Framework::MenuWindow::Open(root->root, w, nullptr);
        }
    }
    w->flags = active ? (w->flags | Flags::Active) : (w->flags & ~Flags::Active);
    Framework::MenuWindow::SetInputEnable(w, active);
}

void OrganizeItemInfo::ShowMarker(bool a, bool b) {
    for (Role r : {MarkerA, MarkerB}) {
        if (panes[r] != nullptr) {
            panes[r]->SetVisible(false, true);
        }
    }
    if (!a) {
        return;
    }
    if (Framework::MenuDrawObject* m = panes[b ? MarkerB : MarkerA]) {
        m->SetVisible(true, true);
    }
}

void OrganizeItemInfo::SetItem(int newKind, int newId, const UNIT_PARAM* shownUnit) {
    const bool changed = newKind != kind || newId != id || shownUnit != unit;
    unit = shownUnit;
    kind = newKind;
    id = newId;
    if (panes[InfoPane] != nullptr) {
        panes[InfoPane]->SetVisible(kind != 0, true);
    }
    // The army's units that hold the entry (only for an entry of the army's own side).
    holderCount = 0;
    if (kind >= 1 && kind <= 6 && (unit == nullptr || unit->side == 1)) {
        for (u32 s = 0; s < ArmyRosterSlots && holderCount < ArmyRosterSlotsForInfo; ++s) {
            const ARMY_UNIT_SLOT& slot = g_army.roster[s];
            if (slot.inUse == 0) {
                continue;
            }
            if (kind == 6) {
                // A unit holds the move once, however many of its slots carry it.
                for (const auto held : slot.param.heldArts) {
                    if (held != 0 && static_cast<int>(held) == id) {
                        holders[holderCount++] = static_cast<i16>(s);
                        break;
                    }
                }
                continue;
            }
            if (kind == 3 || kind == 4 || kind == 5) {
                // The carried entries once each; the skills and spells once for every slot that
                // holds one (the skills the unit's skill list shows).
                u16 ids[4];
                for (int k = 0; k < 4; ++k) {
                    ids[k] = kind == 3 ? slot.param.linkedIds[k]
                                       : (kind == 4 ? slot.param.abilities.slots[k].id : slot.param.setSpells[k]);
                }
                for (int k = 0; k < 4 && holderCount < ArmyRosterSlotsForInfo; ++k) {
                    if (ids[k] != 0 && ids[k] == id) {
                        holders[holderCount++] = static_cast<i16>(s);
                        if (kind == 3) {
                            break;
                        }
                    }
                }
                continue;
            }
            for (u16 item : slot.param.equipment.itemIds) {
                if (item != 0 && item == id) {
                    holders[holderCount++] = static_cast<i16>(s);
                    break;
                }
            }
        }
    }
    BuildClassList();
    const int capacity = static_cast<int>(mainItemCount);
    pages = kind == 7 ? ItemInfoPages{} : BuildItemInfoPages(kind, mode, classCount, capacity, holderCount, capacity);
    if (panes[PageList] != nullptr) {
        panes[PageList]->SetVisible(pages.count >= 2, true);
    }
    AdjustButtonGuideWidth();
    if (pageList != nullptr && pageList->table != nullptr) {
        pageList->table->SetItemCount(pages.count);
    }
    page = static_cast<i8>(pages.count == 0 ? 0 : (rememberedPage < pages.count ? rememberedPage : pages.count - 1));
    pageShown = static_cast<u8>(page);
    char list[3 * ItemInfoMaxPages + 1] = {};
    for (int i = 0, at = 0; i < pages.count; ++i) {
        at += std::snprintf(list + at, sizeof list - static_cast<std::size_t>(at), "%s%d", i == 0 ? "" : " ",
                            int(pages.types[i]));
    }
    if (changed) {
        nn::diag::LogVerbose(1, "kivo: item information: shows kind %d id %d with %d pages (%s), %d holders", kind, id,
                             pages.count, list, holderCount);
    }
    RefreshTabs();
    if (lastMessage == 6) {
        UpdateDetailFlag();
    }
}

namespace {
// The pages' rows: the main page's from serial 1400 (the shop's 2400), the modifier page's from
// 1700 (2700). Offsets of the main page:
constexpr u32 BonusHeading = 0;
constexpr u32 BonusRow = 10;      // + 10 r: frame, icon, number, marked number, negative, placeholder, mark
constexpr u32 FirstStatRow = 40;  // + 2 r: placeholder, number
constexpr u32 SecondStatRow = 60; // + 2 r
constexpr u32 ExtraRow = 70;      // placeholder, number
constexpr u32 CostPanes = 72;     // three panes, the third the number
constexpr u32 RangePanes = 80;    // four base panes, the first number, the inner number, the
                                  // separator, the third-figure pane and number, two no-range panes
// The modifier page: race cells from 0, element cells from 60, attack-type cells from 110, six
// panes each: icon, number, marked number, mark, negative marker, placeholder.
constexpr u32 ModifierGroups[3] = {0, 60, 110};
constexpr u32 ModifierCellPanes = 6;
constexpr const char* BonusIconFormats[3] = {"org_icon00_attack_type_%04d_00", "org_icon00_element_%04d_00",
                                             "org_icon00_race_%04d_00"};

void Show(Framework::MenuDrawObject* o, bool on) {
    if (o != nullptr) o->SetVisible(on, true);
}

void SetNumberText(Framework::MenuDrawObject* o, i64 value) {
    if (o == nullptr) return;
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    Framework::SetDrawObjectText(o, text);
}

u32 ColourRow(u8 row) {
    if (row == 0) return 0xFFFFFFFFu;
    const u32 rgba = MenuDataManager::Section(MenuColourTableWord).Row(row).U32(0);
    // Without the row: row 3 a fallen value's red, row 4 the limit's gold.
    return rgba != 0 ? rgba : (row == 3 ? 0xFF5050FFu : 0xFFC83CFFu);
}

void SetColour(Framework::MenuDrawObject* o, u8 row) {
    if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(o); t != nullptr) t->color = ColourRow(row);
}

void MarkValue(Framework::MenuDrawObject* o, u16 word, i64 value) {
    if (o == nullptr) return;
    o->SetValueWord(word);
    o->SetValue64(value);
}
} // namespace

Framework::MenuDrawObject* OrganizeItemInfo::RowPane(u32 offset, bool modifier) {
    const u32 base = (mode == 0 ? 1400u : 2400u) + (modifier ? 300u : 0u);
    return FindDrawObject(HashSerial(base + offset));
}

void OrganizeItemInfo::DrawRangeFigure(int shape, int reach, int inner, int third) {
    const ItemInfoRange r = ComputeItemInfoRange(shape, reach, inner, third);
    for (u32 k = 0; k < 4; ++k) {
        Show(RowPane(RangePanes + k), k < 3 || r.fourthFrame);
    }
    Framework::MenuDrawObject* main = RowPane(RangePanes + 4);
    Framework::MenuDrawObject* innerNumber = RowPane(RangePanes + 5);
    Show(main, r.main >= 0);
    if (r.main >= 0) SetNumberText(main, r.main);
    Show(innerNumber, r.inner >= 0);
    if (r.inner >= 0) SetNumberText(innerNumber, r.inner);
    Show(RowPane(RangePanes + 6), r.dash);
    Show(RowPane(RangePanes + 7), r.height >= 0);
    Show(RowPane(RangePanes + 8), r.height >= 0);
    if (r.height >= 0) SetNumberText(RowPane(RangePanes + 8), r.height);
    Show(RowPane(RangePanes + 9), r.noRange);
    Show(RowPane(RangePanes + 10), r.noRange);
}

void OrganizeItemInfo::DrawItemMain(const u8* record) {
    const u16 base = GetItemInfoBaseItem(static_cast<u16>(id));
    ItemInfoMainRows rows = BuildItemInfoMainRows(record, base, ArmyItemInfoLimit);
    if (unit != nullptr) {
        // The unit's own bonuses of the item, and the chapter's item view when the item is above
        // the chapter's item level.
        const ItemRecords* records = GetItemRecords();
        i8 bonus[EquipBonusBytes];
        GetEquipBonusLimits(records, bonus, nullptr, static_cast<u16>(id), unit->growthLevel, unit->level);
        const u8 chapterLevel = GetChapterTableByte();
        const bool over = IsItemAboveChapterLimit(records, unit, static_cast<u16>(id), chapterLevel);
        const ItemInfo view = over ? MakeItemInfo(records, static_cast<u16>(id), chapterLevel) : ItemInfo{};
        ApplyItemInfoUnitValues(rows, record, bonus, over ? view.effective.bytes : nullptr,
                                over ? view.bonusCapped : nullptr);
    }
    const char* name = GetItemName(static_cast<ITEM_ID>(id), true, false);
    SetPageText(MainName, name != nullptr ? name : "");
    MarkValue(panes[MainName], 26, record[2]);
    Show(RowPane(BonusHeading), true);
    char icon[48];
    for (u32 r = 0; r < 3; ++r) {
        const ItemInfoBonusRow& b = rows.bonus[r];
        const u32 at = BonusRow + 10 * r;
        Framework::MenuDrawObject* frame = RowPane(at);
        Framework::MenuDrawObject* iconPane = RowPane(at + 1);
        Framework::MenuDrawObject* number = RowPane(at + 2);
        Framework::MenuDrawObject* marked = RowPane(at + 3);
        Show(RowPane(at + 6), b.mark);
        if (b.lit()) {
            if (frame != nullptr) frame->SetPatternOff(true);
            Show(RowPane(at + 5), false);
            std::snprintf(icon, sizeof icon, BonusIconFormats[b.type], int(b.kind));
            if (iconPane != nullptr) (void)iconPane->SetTexture(icon);
            Show(iconPane, true);
            MarkValue(iconPane, static_cast<u16>(32 + r), b.kind + 2);
            if (b.value != 0) {
                SetNumberText(number, std::abs(int(b.value)));
                SetNumberText(marked, std::abs(int(b.value)));
            }
            Show(number, b.value != 0 && !b.mark);
            Show(marked, b.value != 0 && b.mark);
            Show(RowPane(at + 4), b.value < 0);
        } else {
            Show(RowPane(at + 5), true);
            for (u32 k : {1u, 2u, 3u, 4u}) Show(RowPane(at + k), false);
            if (frame != nullptr) frame->SetPatternOff(false);
            MarkValue(frame, static_cast<u16>(32 + r), 1);
        }
    }
    const auto statRow = [&](u32 at, const ItemInfoStatRow& row) {
        const ItemInfoNumberLook look = GetItemInfoStatLook(row);
        Show(RowPane(at), !look.number);
        Framework::MenuDrawObject* number = RowPane(at + 1);
        Show(number, look.number);
        if (look.number) {
            SetNumberText(number, look.shown);
            SetColour(number, look.colourRow);
        }
    };
    for (u32 r = 0; r < 8; ++r) statRow(FirstStatRow + 2 * r, rows.first[r]);
    for (u32 r = 0; r < 5; ++r) statRow(SecondStatRow + 2 * r, rows.second[r]);
    statRow(ExtraRow, rows.extra);
    for (u32 k = 0; k < 3; ++k) Show(RowPane(CostPanes + k), rows.cost != 0);
    if (rows.cost != 0) SetNumberText(RowPane(CostPanes + 2), rows.cost);
    DrawRangeFigure(record[10], record[7], record[8], record[9]);
    const ItemInfoRange range = ComputeItemInfoRange(record[10], record[7], record[8], record[9]);
    char figure[40];
    if (range.noRange || range.main < 0) {
        std::snprintf(figure, sizeof figure, "no range");
    } else {
        std::snprintf(figure, sizeof figure, "range %d-%d height %d",
                      range.inner < 0 ? int(range.main) : int(range.inner), int(range.main), int(range.height));
    }
    std::string bonus;
    for (const ItemInfoBonusRow& b : rows.bonus) {
        if (b.lit()) {
            std::snprintf(icon, sizeof icon, BonusIconFormats[b.type], int(b.kind));
            bonus += " ";
            bonus += icon;
            bonus += b.value < 0 ? " " : " +";
            bonus += std::to_string(b.value);
            if (b.mark) bonus += "*";
        }
    }
    nn::diag::LogVerbose(
        1, "kivo: item information: main page: %d bonus rows lit, parameters %d %d %d %d %d %d %d %d, %s",
        int(rows.bonus[0].lit()) + int(rows.bonus[1].lit()) + int(rows.bonus[2].lit()), int(rows.first[0].value),
        int(rows.first[1].value), int(rows.first[2].value), int(rows.first[3].value), int(rows.first[4].value),
        int(rows.first[5].value), int(rows.first[6].value), int(rows.first[7].value), figure);
    if (!bonus.empty()) {
        nn::diag::LogVerbose(0, "kivo: item information: the bonus rows show%s", bonus.c_str());
    }
}

void OrganizeItemInfo::DrawModifiers(const u8* record) {
    const ItemInfoModifiers m = BuildItemInfoModifiers(record, GetItemInfoBaseItem(static_cast<u16>(id)),
                                                       ArmyItemInfoLimit);
    struct Group {
        const ItemInfoModifierCell* cells;
        u32 count;
        const char* format;
        u16 word;
    };
    const Group groups[3] = {{m.race, 9, BonusIconFormats[2], 58},
                             {m.element, 8, BonusIconFormats[1], 57},
                             {m.attack, 3, BonusIconFormats[0], 56}};
    char icon[48];
    std::string text;
    for (u32 g = 0; g < 3; ++g) {
        for (u32 c = 0; c < groups[g].count; ++c) {
            const ItemInfoModifierCell& cell = groups[g].cells[c];
            const ItemInfoModifierLook look = GetItemInfoModifierLook(cell.value, cell.mark);
            const u32 at = ModifierGroups[g] + ModifierCellPanes * c;
            Framework::MenuDrawObject* iconPane = RowPane(at, true);
            std::snprintf(icon, sizeof icon, groups[g].format, int(c));
            if (iconPane != nullptr) {
                (void)iconPane->SetTexture(icon);
                iconPane->SetAlpha(look.iconAlpha);
            }
            Show(iconPane, true);
            MarkValue(iconPane, groups[g].word, c + 2);
            if (look.number || look.markedNumber) {
                SetNumberText(RowPane(at + 1, true), std::abs(look.shown));
                SetNumberText(RowPane(at + 2, true), std::abs(look.shown));
            }
            Show(RowPane(at + 1, true), look.number);
            Show(RowPane(at + 2, true), look.markedNumber);
            Show(RowPane(at + 3, true), cell.mark);
            Show(RowPane(at + 4, true), look.negative);
            Show(RowPane(at + 5, true), look.placeholder);
            text += c == 0 ? (g == 0 ? "" : "; ") : " ";
            text += look.placeholder ? "-" : std::to_string(look.shown) + (cell.mark ? "*" : "");
        }
    }
    nn::diag::LogVerbose(0, "kivo: item information: the modifier page shows races, elements, attack types: %s",
                         text.c_str());
}

void OrganizeItemInfo::DrawClassPage(i8 pageType) {
    if (mainList == nullptr) {
        return;
    }
    mainList->SetVisible(true, true);
    if (kind == 4 && id == 2048) {
        mainList->SetVisible(false, true);
        return;
    }
    const int capacity = mainList->GetItemCount();
    const int split = selectedClass >= 0 ? selectedClass : 0;
    const int first = pageType == 4 ? split : 0;
    const int last = pageType == 4 ? classCount : (classCount > capacity ? split : classCount);
    const u64 mask = (kind == 1 || kind == 2) ? GetItemRecord(static_cast<ITEM_ID>(id)).U64(88) : ~u64(0);
    char names[200];
    std::size_t used = 0;
    names[0] = '\0';
    for (int i = 0; i < capacity; ++i) {
        const int r = first + i;
        const bool listed = r < last;
        const ItemInfoClassEntry* e = listed ? &classEntries[r] : nullptr;
        const u16 wearRow = listed ? g_battleDataManager.classTable().Row(static_cast<u32>(e->classId)).U16(96) : 0;
        // Items by the classes that wear them, spells by who casts them, skills by who learns
        // them (no character carries a restriction in this data).
        bool passes = true;
        if (listed && (kind == 1 || kind == 2)) passes = ItemInfoClassWears(mask, wearRow);
        if (listed && kind == 5) passes = ItemInfoClassCasts(e->classId, static_cast<u16>(id));
        if (listed && kind == 4) passes = CanClassLearnSkill(e->classId, 0, static_cast<u16>(id));
        const bool greyed = listed && !passes;
        if (Framework::MenuDrawObject* text =
                mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassNameHash)) {
            Framework::SetDrawObjectText(text, listed ? ClassName(e->classId) : "");
            text->SetAlpha(greyed ? 127 : 255);
        }
        // The marker follows the class of the unit shown.
        if (Framework::MenuDrawObject* mark =
                mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassMarkHash)) {
            mark->SetVisible(listed && unit != nullptr && e->classId == unit->classId, true);
        }
        if (listed && used + 40 < sizeof names) {
            used += static_cast<std::size_t>(std::snprintf(names + used, sizeof names - used, "%s%d%s",
                                                           i == 0 ? "" : " ", int(e->classId), greyed ? "x" : ""));
        }
    }
    nn::diag::LogVerbose(0, "kivo: item information: the class page lists %d of %u classes (%s), marked class %d",
                         last - first, unsigned(classCount), names, unit != nullptr ? int(unit->classId) : -1);
}

void OrganizeItemInfo::DrawHolders() {
    if (mainList == nullptr) {
        return;
    }
    mainList->SetVisible(true, true);
    const int capacity = mainList->GetItemCount();
    const int from = (page - (pages.firstUnitPage < 0 ? 0 : pages.firstUnitPage)) * capacity;
    char names[200];
    std::size_t used = 0;
    names[0] = '\0';
    for (int i = 0; i < capacity; ++i) {
        const int h = from + i;
        const bool listed = h >= 0 && h < holderCount;
        const std::string name = listed ? UnitDisplayName(g_army.roster[holders[h]].param) : std::string();
        if (Framework::MenuDrawObject* text =
                mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassNameHash)) {
            Framework::SetDrawObjectText(text, name.c_str());
            text->SetAlpha(255);
        }
        if (Framework::MenuDrawObject* mark =
                mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassMarkHash)) {
            mark->SetVisible(false, true);
        }
        if (listed && used + 40 < sizeof names) {
            used += static_cast<std::size_t>(
                std::snprintf(names + used, sizeof names - used, "%s%d", i == 0 ? "" : " ", int(holders[h])));
        }
    }
    nn::diag::LogVerbose(0, "kivo: item information: the holders page lists roster slots (%s)", names);
}

const char* OrganizeItemInfo::SkillPanelText(int id) {
    skillPanel[0] = '\0';
    const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
    if (unit == nullptr || id <= 0 || id >= skills.Count() || skills.Row(id).U8(SkillPanelByte) == 0) {
        nn::diag::LogVerbose(0, "kivo: item information: skill %d shows no skill panel", id);
        return skillPanel;
    }
    i32 level = 0, experience = 0;
    for (const UNIT_ABILITY_SLOT& s : unit->abilities.slots) {
        if (s.id == id) {
            level = s.a;
            experience = s.c;
            break;
        }
    }
    const DataTable bonus = g_battleDataManager.Table(SkillBonusTableWord);
    const i32 maximum = bonus.Row(SkillLevelCapRow).I32(0);
    const ItemInfoSkillGauge g = GetItemInfoSkillGauge(level, experience, maximum, bonus.Row(SkillPointsRow).I32(0));
    if (g.full) {
        std::snprintf(skillPanel, sizeof skillPanel, "Lv %d  %u%%", int(level), unsigned(g.gauge));
    } else {
        std::snprintf(skillPanel, sizeof skillPanel, "Lv %d  %u%%  %u.%u", int(level), unsigned(g.gauge),
                      unsigned(g.whole), unsigned(g.tenths));
    }
    nn::diag::LogVerbose(0, "kivo: item information: skill %d panel: level %d, gauge %u%s", id, int(level),
                         unsigned(g.gauge), g.full ? " (full)" : "");
    return skillPanel;
}

void OrganizeItemInfo::OnInputDeviceChanged(const Framework::WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    AdjustButtonGuideWidth();
}

void OrganizeItemInfo::AdjustButtonGuideWidth() {
    const bool shown = pages.count >= 2;
    const bool pointer = Framework::g_menuInputState.source == Framework::InputSourcePointer;
    if (panes[ButtonGuide] != nullptr) {
        panes[ButtonGuide]->SetVisible(shown, true);
    }
    if (panes[GuidePad] != nullptr) {
        panes[GuidePad]->SetVisible(shown && !pointer, true);
    }
    if (panes[GuidePointer] != nullptr) {
        panes[GuidePointer]->SetVisible(shown && pointer, true);
    }
    // The guide takes the width of the variant it shows.
    const Role variant = pointer ? GuidePointer : GuidePad;
    if (panes[ButtonGuide] != nullptr && !panes[ButtonGuide]->IsDummy() && panes[variant] != nullptr &&
        !panes[variant]->IsDummy()) {
        panes[ButtonGuide]->SetWidth(panes[variant]->w);
    }
    const u8 now = shown ? (pointer ? 2 : 1) : 0;
    if (now != guideShown) {
        guideShown = now;
        nn::diag::LogVerbose(1, "kivo: item information: the button guide %s",
                             now == 0   ? "hides"
                             : now == 1 ? "shows the page keys of the pad"
                                        : "shows the page button of the pointer");
    }
}

void OrganizeItemInfo::SetPageText(Role role, const char* text) {
    if (panes[role] != nullptr) {
        Framework::SetDrawObjectText(panes[role], text);
    }
}

namespace {
constexpr i32 ShopFixedLayoutId = 8;
} // namespace

int GetItemInfoType(u16 id) {
    // Items, custom items and abilities keep their category at byte 2 of their record.
    const u8 category = GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
    if (category >= 1 && category <= 21) {
        return category == 6 || category == 9 || category == 13 ? 0 : 1;
    }
    if (category >= 22 && category <= 29) return 2;
    if (category == 34) return 5;
    if (category == 32 || category == 33 || (category >= 35 && category <= 37)) return 3;
    return 0;
}

ItemRequirement GetRequirementRecord(u16 id) {
    ItemRequirement r{};
    u16 recipe[4] = {};
    GetBlendRecipe(id, recipe);
    RecipeMaterial materials[4];
    r.count = CollectRecipeMaterials(materials, recipe);
    for (u32 k = 0; k < r.count && k < 4; ++k) {
        r.pairs[k][0] = materials[k].id;
        r.pairs[k][1] = materials[k].amount;
    }
    return r;
}

bool IsShopObtainable(u16 id) {
    return IsSoldInShop(CurrentShopTables(), id);
}

u32 BuildItemInfoMaterialRows(const ItemRequirement& requirement, bool (*obtainable)(u16), ItemInfoMaterialRow out[4]) {
    const u32 n = std::min<u32>(requirement.count, 4);
    for (u32 k = 0; k < n; ++k) {
        ItemInfoMaterialRow& row = out[k];
        row = ItemInfoMaterialRow{};
        row.id = requirement.pairs[k][0];
        row.required = requirement.pairs[k][1];
        // What units have in use is not free for a blend.
        row.owned = GetFreeCount(g_army, row.id);
        row.reserved = std::max<i32>(static_cast<i32>(GetStock(g_army.stock, row.id)) - row.owned, 0);
        row.notSold = obtainable == nullptr || !obtainable(row.id);
        const u16 linked = GetItemAttr120(static_cast<ITEM_ID>(row.id));
        row.linkedOwned = linked != 0 && GetStock(g_army.stock, linked) != 0;
        row.dimmed = row.owned < static_cast<i32>(row.required) && row.notSold;
    }
    return n;
}

void OrganizeItemInfo::ShowMaterials() {
    const ItemRequirement requirement = GetRequirementRecord(static_cast<u16>(id));
    ItemInfoMaterialRow rows[4];
    const u32 n = BuildItemInfoMaterialRows(requirement, IsShopObtainable, rows);
    // The header names the linked id; an entry without one names itself.
    const u16 linked = GetItemAttr120(static_cast<ITEM_ID>(id));
    const char* header = GetItemName(static_cast<ITEM_ID>(linked != 0 ? linked : id), true, false);
    SetPageText(MaterialsHeader, header != nullptr ? header : "");
    char list[256] = "";
    int at = 0;
    for (u32 k = 0; k < 4; ++k) {
        Framework::MenuDrawObject* text = panes[MaterialRow0 + k];
        Framework::MenuDrawObject* plate = panes[MaterialPlate0 + k];
        Framework::MenuDrawObject* icon = panes[MaterialIcon0 + k];
        const bool used = k < n;
        if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(icon); image != nullptr && used)
            image->SetTextureId(FindIconTextureId(GetItemIconNameForId(rows[k].id)));
        for (Framework::MenuDrawObject* o : {text, plate, icon}) {
            if (o != nullptr) {
                o->SetVisible(used, true);
                o->SetAlpha(used && rows[k].dimmed ? 128 : 255);
            }
        }
        if (!used) continue;
        const ItemInfoMaterialRow& r = rows[k];
        const char* name = GetItemName(static_cast<ITEM_ID>(r.id), true, false);
        char line[128];
        std::snprintf(line, sizeof line, "%s  %d / %u%s%s%s", name != nullptr ? name : "", int(r.owned),
                      unsigned(r.required), r.reserved > 0 ? "  (in use)" : "", r.notSold ? "  (not sold)" : "",
                      r.linkedOwned ? "  +" : "");
        SetPageText(static_cast<Role>(MaterialRow0 + k), line);
        if (at < static_cast<int>(sizeof list)) {
            at += std::snprintf(list + at, sizeof list - static_cast<std::size_t>(at), " %u (%d of %u%s%s)",
                                unsigned(r.id), int(r.owned), unsigned(r.required), r.notSold ? ", not sold" : "",
                                r.dimmed ? ", dimmed" : "");
        }
    }
    nn::diag::LogVerbose(0, "kivo: item information: the materials page of %d lists %u materials:%s", int(id),
                         unsigned(n), list);
}

void OrganizeItemInfo::UpdateInfo(i8 pageType) {
    // Every page's panes start hidden; the page shows its own.
    for (Role r : {MainPage, DetailsPage, ModifierPage, MaterialsPage}) {
        if (panes[r] != nullptr) {
            panes[r]->SetVisible(false, true);
        }
    }
    if (mainList != nullptr) {
        mainList->SetVisible(false, true);
    }
    if (kind == 7 || kind == 0 || pages.count == 0) {
        return;
    }
    u8 record[ItemRecordBytes] = {};
    if (kind == 1 || kind == 2) {
        GetItemRecord(static_cast<ITEM_ID>(id)).CopyTo(record, sizeof record);
    }
    Role shown = RoleCount;
    switch (pageType) {
    case 0:
        if (kind == 1 || kind == 2) {
            DrawItemMain(record);
            shown = MainPage;
        }
        break;
    case 1: {
        // Items show their description under their name; the other kinds their own texts.
        const ItemInfoEntryText e = GetItemInfoEntryText(kind, id);
        SetPageText(DetailsName, e.name);
        SetPageText(InfoText, e.text);
        if (kind == 1 || kind == 2) {
            nn::diag::LogVerbose(0, "kivo: item information: the details page shows the description");
        } else {
            nn::diag::LogVerbose(0, "kivo: item information: the details page of kind %d names \"%s\"", kind, e.name);
        }
        const ItemInfoActionFigures f = GetItemInfoActionFigures(kind, id);
        char figures[96] = "";
        if (f.valid) {
            // Cost, the label's number (when it has a label), range (shape, reach, inner reach,
            // third), element, then the spell's taught copies or the finishing move's number.
            char label[16] = "-";
            if (f.labelValue != 0) {
                std::snprintf(label, sizeof label, "%u", unsigned(f.labelNumber));
            }
            // Spells end with the army's taught copies and carriers, finishing moves with their
            // number and skill; skills with their action's figures alone.
            char tail[48] = "";
            char logTail[64] = "";
            if (kind == 5) {
                std::snprintf(tail, sizeof tail, "  %u  %u", unsigned(f.teachingStock), unsigned(f.carriers));
                std::snprintf(logTail, sizeof logTail, ", taught by %u, carried by %u", unsigned(f.teachingStock),
                              unsigned(f.carriers));
            } else if (kind == 6) {
                std::snprintf(tail, sizeof tail, "  %u  %s", unsigned(f.number),
                              f.skill != 0 ? GetItemInfoEntryText(4, f.skill).name : "-");
                std::snprintf(logTail, sizeof logTail, ", number %u, skill %u", unsigned(f.number), unsigned(f.skill));
            }
            std::snprintf(figures, sizeof figures, "%u  %s  %u %u-%u %u  %u%s", unsigned(f.cost), label,
                          unsigned(f.range[0]), unsigned(f.range[2]), unsigned(f.range[1]), unsigned(f.range[3]),
                          unsigned(f.element), tail);
            nn::diag::LogVerbose(
                0, "kivo: item information: action %u: cost %u, label %u (%u), range %u %u %u %u, element %u%s",
                unsigned(f.action), unsigned(f.cost), unsigned(f.labelValue), unsigned(f.labelNumber),
                unsigned(f.range[0]), unsigned(f.range[1]), unsigned(f.range[2]), unsigned(f.range[3]),
                unsigned(f.element), logTail);
        }
        SetPageText(DetailFigures, figures);
        SetPageText(SkillPanel, kind == 4 ? SkillPanelText(id) : "");
        shown = DetailsPage;
        break;
    }
    case 2:
        DrawModifiers(record);
        shown = ModifierPage;
        break;
    case 3:
    case 4:
        DrawClassPage(pageType);
        return;
    case 5:
        DrawHolders();
        return;
    case 6:
        ShowMaterials();
        shown = MaterialsPage;
        break;
    default:
        break;
    }
    if (shown != RoleCount && panes[shown] != nullptr) {
        panes[shown]->SetVisible(true, true);
    }
}

void OrganizeItemInfo::RefreshTabs() {
    // Every tab past the entry's pages goes blank: the count is the list built for it.
    if (pageList != nullptr) {
        for (int i = 0; i < pageList->GetItemCount(); ++i) {
            const bool used = i < pages.count;
            if (Framework::MenuDrawObject* t =
                    pageList->FindItemChildObject(drawObjects, static_cast<u32>(i), PageNameHash)) {
                char number[12];
                std::snprintf(number, sizeof number, "%d", i + 1);
                Framework::SetDrawObjectText(t, used ? number : "");
            }
            if (Framework::MenuDrawObject* b =
                    pageList->FindItemChildObject(drawObjects, static_cast<u32>(i), PageButtonHash)) {
                b->SetVisible(used, true);
            }
        }
    }
    UpdateInfo(pages.count > 0 ? pages.types[page] : 0);
}

void OrganizeItemInfo::OnCreate(i32 createMode) {
    selection = 255;
    page = 0;
    pageShown = 0;
    rememberedPage = 0;
    kind = 0;
    id = -1;
    mode = createMode;
    const ItemInfoLayout layout = GetItemInfoLayout(mode);
    // The shop's pack is a fixed layout, found by its id rather than by name.
    i32 layoutId = Framework::GetLayoutIdByName(layout.name);
    if (layoutId < 0 && mode != 0) layoutId = ShopFixedLayoutId;
    if (!LoadLayout(layoutId, layout.index)) {
        nn::diag::LogVerbose(1, "kivo: item information: no part %d of %s", layout.index, layout.name);
    }
    SetOpenAnimName("");
    SetCloseAnimName("");
    BindDrawObjects();
    InitDetailLists();
    mainItemCount = mainList != nullptr ? static_cast<u32>(mainList->GetItemCount()) : 0;
    BuildClassList();
    if (pageList != nullptr && pageList->table != nullptr) {
        pageList->table->flags &= ~(0x2u | 0x1u);
        pageList->SetEachItemSelectCallback(
            [this](unsigned long, unsigned long item) { OnPageSelect(static_cast<int>(item)); }, 0x05877500u, this,
            0.0f);
    }
    if (panes[CloseButton] != nullptr) {
        panes[CloseButton]->SetDecideCallback([this](unsigned long, unsigned long) { InvokeCloseCallback(); }, this, 0);
    }
    RefreshTabs();
    baseX = x;
    baseY = y;
    Place(0);
    SetPriority(layout.priority);
    flags &= ~Flags::CursorOwned;
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        Framework::MenuWindow::AddChild(root->root, this);
    }
    nn::diag::LogVerbose(1, "kivo: item information: made for mode %d (%s part %d, priority %u, %u classes)", int(mode),
                         layout.name, layout.index, unsigned(layout.priority), unsigned(classCount));
}

void OrganizeItemInfo::TakeInput() {
    // The pointer's middle button turns forward; on the pad the modifier with left or right
    // turns (plain left and right belong to the lists below).
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    if (in.source == Framework::InputSourcePointer) {
        if ((in.pointer.trigger & Framework::PointerButton::Middle) != 0) {
            (void)NextPage();
        }
    } else if ((in.hold & Framework::MenuButton::Modifier) != 0) {
        if ((in.trigger & Framework::MenuButton::Left) != 0) {
            (void)PrevPage();
        } else if ((in.trigger & Framework::MenuButton::Right) != 0) {
            (void)NextPage();
        }
    }
}

u64 OrganizeItemInfo::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate(static_cast<i32>(static_cast<i64>(msg.param1)));
        break;
    case Id::Update: {
        Framework::MenuDrawObject* info = panes[InfoPane];
        if (info != nullptr && !info->IsDummy() &&
            Framework::g_menuInputState.source == Framework::InputSourcePointer) {
            const Framework::MenuDrawObject::Rect r = info->GetPaneRect(false);
            const f32 x = Framework::g_menuInputState.pointer.x, y = Framework::g_menuInputState.pointer.y;
            const bool inside = x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
            if (inside && !pointerInside) {
                pointerInside = true;
            } else if (!inside && pointerInside) {
                pointerInside = false;
            }
        }
        if (refreshDelay != 0 && --refreshDelay == 0 && mainList != nullptr && mainList->pane != nullptr) {
            mainList->pane->invalidateTransform();
        }
        break;
    }
    case Id::OpenStarted:
        flags |= Flags::AcceptsInput;
        Framework::AddInputWindow(this);
        if (panes[TabPane] != nullptr) {
            panes[TabPane]->SetVisible(false, true);
        }
        lastMessage = 6;
        RefreshTabs();
        break;
    case Id::CloseStarted:
        flags &= ~Flags::AcceptsInput;
        Framework::RemoveInputWindow(this);
        lastMessage = 7;
        break;
    case Id::Input:
        if ((flags & Flags::AcceptsInput) != 0) {
            TakeInput();
        }
        break;
    default:
        break;
    }
    return 0;
}

namespace {

bool Inside(const Framework::MenuDrawObject* o, f32 x, f32 y) {
    if (o == nullptr || o->IsDummy()) {
        return false;
    }
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(true);
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

} // namespace

void OrganizeItemInfo::UpdateDetailFlag() {
    const int category =
        kind == 3 ? g_battleDataManager.abilityTable().Row(static_cast<u32>(id - 1000 < 0 ? 0 : id - 1000)).U8(2) : 0;
    detailFlag = ItemInfoHasDetails(kind, id, mode, category);
    if (panes[InfoPane] != nullptr) {
        panes[InfoPane]->SetVisible(detailFlag, true);
    }
}

void OrganizeItemInfo::Place(int preset) {
    // Presets 11 and 12 are fixed places beside the lists; the others are locator panes.
    if (preset == 11 || preset == 12) {
        Framework::MenuWindow::SetScreenPosition(this, preset == 11 ? -700 : -620, -2);
        return;
    }
    u32 anchorHash = 0, locatorHash = 0;
    if (mode == 0) {
        anchorHash = AnchorHash;
        locatorHash = preset >= 0 && preset <= 10 ? PresetHashes[preset] : 0;
    } else if (preset == 2 || preset == 3) {
        anchorHash = ShopAnchorHash;
        locatorHash = ShopPresetHashes[preset - 2];
    }
    Framework::MenuDrawObject* anchor = locatorHash != 0 ? FindDrawObject(anchorHash) : nullptr;
    Framework::MenuDrawObject* locator = locatorHash != 0 ? FindDrawObject(locatorHash) : nullptr;
    if (anchor == nullptr || locator == nullptr || anchor->IsDummy() || locator->IsDummy()) {
        return;
    }
    const Framework::MenuDrawObject::Rect a = anchor->GetPaneRect(true);
    const Framework::MenuDrawObject::Rect l = locator->GetPaneRect(true);
    Framework::MenuWindow::SetScreenPosition(this, static_cast<int>(baseX + l.x - a.x),
                                             static_cast<int>(baseY + l.y - a.y));
}

void OrganizeItemInfo::ShowItem(int newKind, int newId, int preset, const UNIT_PARAM* shownUnit) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    w->Place(preset);
    if (w->inactive || (w->flags & Flags::Open) == 0) {
        w->inactive = false;
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
            (void)Framework::MenuWindow::Open(root->root, w, nullptr);
        }
        nn::diag::LogVerbose(1, "kivo: item information: opens at (%d, %d) for preset %d", int(w->x), int(w->y),
                             preset);
    }
    w->SetItem(newKind, newId, shownUnit);
}

void OrganizeItemInfo::Refresh(int newKind, int newId, const UNIT_PARAM* shownUnit) {
    if (g_itemInfo != nullptr) {
        g_itemInfo->SetItem(newKind, newId, shownUnit);
    }
}

void OrganizeItemInfo::Close(bool playSound) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    if (!w->inactive) {
        nn::diag::LogVerbose(1, "kivo: item information: closes%s", playSound ? " (sound 3)" : "");
    }
    w->inactive = true;
    (void)Framework::MenuWindow::SoftClose(w, false);
    if (playSound) {
        Framework::PlayMenuSe(3, 1.0f);
    }
}

void OrganizeItemInfo::Destroy() {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    g_itemInfo = nullptr;
    Framework::MenuWindow::Destroy(w);
}

void OrganizeItemInfo::MoveTo(f32 toX, f32 toY) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    Framework::MenuWindow::SetScreenPosition(w, static_cast<int>(w->baseX), static_cast<int>(w->baseY));
    Framework::MenuDrawObject* anchor = w->FindDrawObject(ShopAnchorHash);
    if (anchor == nullptr || anchor->IsDummy()) {
        return;
    }
    const Framework::MenuDrawObject::Rect a = anchor->GetPaneRect(true);
    Framework::MenuWindow::SetScreenPosition(w, static_cast<int>(w->baseX + toX - a.x),
                                             static_cast<int>(w->baseY + toY - a.y));
}

void OrganizeItemInfo::SetPositionPreset(int preset) {
    if (g_itemInfo != nullptr) {
        g_itemInfo->Place(preset);
    }
}

bool OrganizeItemInfo::HitTestWindow(f32 px, f32 py) {
    return g_itemInfo != nullptr && !g_itemInfo->inactive && Inside(g_itemInfo->panes[InfoPane], px, py);
}

bool OrganizeItemInfo::HitTestButton(f32 px, f32 py) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr || w->inactive || !w->detailFlag) {
        return false;
    }
    Framework::MenuDrawObject* b = w->panes[CloseButton];
    return b != nullptr && b->IsVisible() && Inside(b, px, py);
}

void OrganizeItemInfo::SetSubPanelVisible(bool visible) {
    if (g_itemInfo != nullptr && g_itemInfo->panes[TabPane] != nullptr) {
        g_itemInfo->panes[TabPane]->SetVisible(visible, true);
    }
}

void OrganizeItemInfo::SetUnitListScrollable(bool scrollable) {
    if (g_itemInfo != nullptr) {
        g_itemInfo->unitListScrollable = scrollable;
    }
}

bool OrganizeItemInfo::HasDetails() {
    return g_itemInfo != nullptr && g_itemInfo->detailFlag;
}

bool OrganizeItemInfo::GetPosition(f32* px, f32* py) {
    if (g_itemInfo == nullptr) {
        return false;
    }
    *px = g_itemInfo->x;
    *py = g_itemInfo->y;
    return true;
}

} // namespace Kivo::Application
