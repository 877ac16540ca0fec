#include "kivo/application/army/ArmyMembership.h"

#include <cstring>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

LastRemovedUnit g_lastRemovedUnit{};

namespace {

constexpr u16 LeaderId = 1;
constexpr u16 StockClearedUnit = 3;
constexpr u32 StockClearedItem = 535;
constexpr int LeaderAltVariable = 410;
// The state byte, and current and maximum value 1 of the parameters.
constexpr u16 NoStateValue = 0;

u32 U32At(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u16 U16At(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// The name-reroll generator, shared by every generic unit.
u32 g_nameRandom = 1;
u32 NextNameRandom() {
    g_nameRandom = g_nameRandom * 214013u + 2531011u;
    return (g_nameRandom >> 16) & 0xFF;
}

void FillValue1(UNIT_PARAM& p) {
    p.pool0 = p.derived[0];
}
void Revive(UNIT_PARAM& p) {
    if (p.templateMarker == NoStateValue) {
        p.templateMarker = 1;
        FillValue1(p);
    }
}
void SetBothMarks(UNIT_PARAM& p) {
    p.variantFlags = static_cast<u16>(p.variantFlags | EventJoinMark | TemporaryMark);
}
void ClearBothMarks(UNIT_PARAM& p) {
    p.variantFlags = static_cast<u16>(p.variantFlags & ~(EventJoinMark | TemporaryMark));
}
bool IsGeneric(const UNIT_PARAM& p) {
    return (p.flags & UnitFlagSecondBlock) != 0;
}
UNIT* BattleCopy(u16 id) {
    return FindBattleUnitById(id, false);
}
void ChargeAbilities(UNIT_PARAM& p) {
    for (u32 i = 0; i < 4; ++i)
        if (p.abilities.slots[i].id != 0) p.abilities.slots[i].a = 100;
}
u16 LeaderColour() {
    const ARMY_UNIT_SLOT* leader = FindMember(g_army, LeaderId);
    return leader != nullptr ? static_cast<u16>(leader->param.variantFlags & ColourMask) : NoLeaderColour;
}
void SetColour(UNIT_PARAM& p, u16 colour) {
    p.variantFlags = static_cast<u16>((p.variantFlags & ~ColourMask) | (colour & ColourMask));
}
// The unit's parameters from its row, with level growth; false when the row refuses.
bool BuildFromRow(UNIT_PARAM& out, const u8* row, bool forceByte16) {
    u8 copy[UnitDataRowBytes];
    std::memcpy(copy, row, sizeof(copy));
    if (forceByte16) copy[UnitDataColumn::forcedOne] = 1;
    // Names and stat 10 draw from a copy of the battle's state, so the growth draws stay as the
    // row alone decides them.
    u32 drawRandom = g_battleManager.randomSeed;
    const bool built = MakeEntryUnitParam(out, copy, nullptr, nullptr, &drawRandom, &g_battleManager.randomSeed);
    // The generic mark is the row's own byte: a template has no column for it.
    if (built) out.flags = static_cast<u8>(out.flags | (copy[UnitDataColumn::flags] & UnitFlagSecondBlock));
    FillValue1(out);
    return built;
}

} // namespace

UnitDataTable::UnitDataTable(const void* data, u32 size) {
    const auto* p = static_cast<const u8*>(data);
    if (p == nullptr) return;
    if (size < UnitDataHeaderBytes) {
        problem_ = "shorter than its header";
        return;
    }
    if (p[0] != 'x' || p[1] != 'l' || p[2] != 'c') {
        problem_ = "no \"xlc\" mark";
        return;
    }
    const u64 rows = U32At(p + 4), offset = U32At(p + 8), stride = U32At(p + 12);
    if (rows == 0) {
        problem_ = "no rows";
        return;
    }
    if (stride < UnitDataRowBytes || offset < UnitDataHeaderBytes ||
        offset + (rows - 1) * stride + UnitDataRowBytes > size) {
        problem_ = "rows past the table's end";
        return;
    }
    data_ = p;
    rows_ = static_cast<u32>(rows);
    offset_ = static_cast<u32>(offset);
    stride_ = static_cast<u32>(stride);
    problem_ = "";
}

UnitDataTable UnitDataTable::Open(const void* data, u32 size, const char* file) {
    UnitDataTable table(data, size);
    if (!table.Present())
        nn::diag::LogVerbose(0, "kivo: unit data table %s is absent: %s", file != nullptr ? file : "(unnamed)",
                             table.Problem());
    return table;
}

const u8* UnitDataTable::Row(u32 i) const {
    return i < rows_ ? data_ + offset_ + static_cast<u64>(i) * stride_ : nullptr;
}

const u8* FindUnitDataRow(const UnitDataTable& table, u16 id) {
    for (u32 i = 0; i < table.Rows(); ++i)
        if (U16At(table.Row(i) + UnitDataColumn::unitId) == id) return table.Row(i);
    return nullptr;
}

void MarkCharacterJoined(const FlagStore& flags, const UNIT_PARAM& param) {
    if (IsGeneric(param)) return;
    const int n = GetCharacterNumber(param);
    if (n == 0) return;
    SetVariable(flags, CharStateVariable(n), 1);
    SetVariable(flags, CharJoinVariable(n), 0);
}

bool IsNamedCharacter(const UNIT_PARAM& param) {
    return !IsGeneric(param) && GetCharacterNumber(param) != 0;
}

int RejoinArmyMember(UNIT_PARAM& out, ARMY_UNIT_SLOT& member, u16 id, int /*flag*/) {
    UNIT_PARAM& p = member.param;
    Revive(p);
    UNIT* battle = BattleCopy(id);
    if (IsGeneric(p)) {
        SetBothMarks(p);
        if (battle != nullptr) SetBothMarks(battle->param);
        out = p;
        return 1;
    }
    const FlagStore flags = GameFlagWorkStore();
    if (IsCharacterInArmy(flags, p) != 0) {
        if (battle != nullptr) battle->param.variantFlags |= EventJoinMark;
        return 0;
    }
    if (battle != nullptr) SetBothMarks(battle->param);
    SetBothMarks(p);
    FillValue1(p);
    out = p;
    MarkCharacterJoined(flags, p);
    return 1;
}

int JoinUnitFromData(UNIT_PARAM& out, const UnitDataTable& table, u16 id, int flag) {
    g_lastRemovedUnit.valid = 0;
    if (ARMY_UNIT_SLOT* member = FindMember(g_army, id)) return RejoinArmyMember(out, *member, id, flag);
    const u8* row = FindUnitDataRow(table, id);
    if (row == nullptr) return 0;
    UNIT* battle = BattleCopy(id);
    UNIT_PARAM param{};
    if (battle != nullptr)
        param = battle->param;
    else if (!BuildFromRow(param, row, false))
        return 0;
    ChargeAbilities(param);
    // The record names the unit as the battle or its row did (a name number of the name table).
    const STORED_NAME name = GetUnitNameData(param);
    // The join stocks what the unit wears, so that its leave takes back only those copies.
    ARMY_UNIT_SLOT* added = AddMember(g_army, param, &name, AddMemberTakeEquipment);
    if (added == nullptr) return 0;
    if (battle != nullptr) LinkArmyMember(g_battleManager, *added, *battle);
    added->param.variantFlags |= EventJoinMark;
    FillValue1(added->param);
    MarkCharacterJoined(GameFlagWorkStore(), added->param);
    CalcUnitGraphicId(added->param);
    ReadMemberResource(g_army, *added);
    out = added->param;
    return 1;
}

void ClearUnitSideFlags(UNIT_PARAM& param) {
    param.variantFlags = static_cast<u16>(param.variantFlags & ~EventJoinMark);
}

void RemoveUnitItemsFromStocks(ARMY& army, EquippedStock& equipped, UNIT_PARAM& param) {
    auto take = [&](u32 id) {
        if (id == 0) return;
        ConsumeItem(army, id);
        if (id < 1000 || id > 1999) RemoveStockItem(equipped.blocks[0], id);
    };
    for (u16 id : param.equipment.itemIds)
        take(id);
    for (u32 i = 0; i < 4; ++i)
        take(param.abilities.slots[i].id);
    for (u32 i = 0; i < 4; ++i)
        if (param.linkedIdFlags[i] == 0) take(param.linkedIds[i]);
    std::memset(&param.equipment, 0, sizeof(param.equipment));
    for (u32 i = 0; i < 4; ++i)
        param.abilities.slots[i] = UNIT_ABILITY_SLOT{};
    std::memset(param.linkedIds, 0, sizeof(param.linkedIds));
    std::memset(param.linkedIdBytes, 0, sizeof(param.linkedIdBytes));
    std::memset(param.linkedIdFlags, 0, sizeof(param.linkedIdFlags));
}

void StripUnit(UNIT_PARAM& param) {
    for (u16& id : param.equipment.itemIds) {
        if (id != 0) RemoveStockItem(g_equippedStock.blocks[id >= 1000 && id <= 1999 ? 1 : 0], id);
        id = 0;
    }
}

int RemoveArmyUnit(int mode, u16 id, bool alsoBattle, bool markCharacter) {
    g_lastRemovedUnit.valid = 0;
    ARMY_UNIT_SLOT* member = FindMember(g_army, id);
    if (member == nullptr) return 0;
    const FlagStore flags = GameFlagWorkStore();
    if (markCharacter) ReleaseCharacter(flags, member->param);
    UNIT* battle = alsoBattle ? BattleCopy(id) : nullptr;
    if ((member->param.variantFlags & TemporaryMark) != 0) {
        if (battle != nullptr) ClearBothMarks(battle->param);
        return 1;
    }
    if (alsoBattle) {
        if (battle == nullptr) return 0;
        ClearUnitSideFlags(battle->param);
        battle->param.withdrawn = 3;
        return 0;
    }
    if (IsCharacterGone(flags, member->param) != 0) {
        ClearUnitSideFlags(member->param);
        return 1;
    }
    if (mode != 0) {
        RemoveUnitItemsFromStocks(g_army, g_equippedStock, member->param);
    } else {
        g_lastRemovedUnit.slot = *member;
        g_lastRemovedUnit.valid = 1;
        if (id == StockClearedUnit) SetItemCount(g_army, StockClearedItem, 0);
        StripUnit(member->param);
    }
    const UNIT_PARAM gone = member->param;
    if (!ClearUnitSlot(g_army, static_cast<int>(member - g_army.roster))) return 0;
    ReleaseUnitGraphics(gone);
    return 1;
}

void ActivateArmyMember(ARMY_UNIT_SLOT& member) {
    UNIT_PARAM& p = member.param;
    p.side = 1;
    SetColour(p, LeaderColour());
    ClearBothMarks(p);
    g_lastRemovedUnit.valid = 0;
    Revive(p);
}

int PrepareEventUnit(UNIT_PARAM& out, const UnitDataTable& table, u16 id) {
    InitUnitParam(out);
    out.unitId = id;
    if (ARMY_UNIT_SLOT* member = FindMember(g_army, id)) {
        ActivateArmyMember(*member);
        return 1;
    }
    return BuildUnitFromData(out, table, id);
}

void SetEventUnitRef(UNIT_PARAM& param, u16 id) {
    param.side = 1;
    FillValue1(param);
    param.nameId = id;
    param.origin = 2;
}

int BuildUnitFromData(UNIT_PARAM& out, const UnitDataTable& table, u16 id) {
    const u8* row = FindUnitDataRow(table, id);
    if (row == nullptr) {
        g_lastRemovedUnit.valid = 0;
        return -1;
    }
    if (row[UnitDataColumn::restore] != 0 && g_lastRemovedUnit.valid != 0 &&
        GetUnitId(g_lastRemovedUnit.slot.param) == id) {
        out = g_lastRemovedUnit.slot.param;
        SetEventUnitRef(out, id);
        return 0;
    }
    g_lastRemovedUnit.valid = 0;
    if (!BuildFromRow(out, row, false)) InitUnitParam(out);
    return 0;
}

std::string UnitDisplayName(const UNIT_PARAM& param) {
    // The record's name id and origin are a unit reference: an army record's name id is its
    // roster slot, a template's its name number. Outside the army a name id is never a slot.
    UnitRef ref{param.nameId, param.origin, -1};
    if (ref.kind == UnitRefRoster && param.rosterIndex < 0) ref.kind = UnitRefNameNumber;
    const char* text = GetUnitRefName(ref);
    if (text != nullptr && text[0] != '\0') return text;
    // A roster record without a text of its own is named by the number it was made from.
    u16 number = param.nameId;
    if (ref.kind == UnitRefRoster && ref.id < ArmyRosterSlots && g_army.roster[ref.id].inUse != 0)
        number = g_army.roster[ref.id].name.defaultNameId;
    text = GetDefaultUnitName(number);
    if (text != nullptr && text[0] != '\0') return text;
    return "#" + std::to_string(number);
}

int CreateGenericUnit(UNIT_PARAM& out, const UnitDataTable& table, u32 row, int /*flag*/) {
    const u8* r = table.Row(row == 0 ? 0 : row - 1);
    if (r == nullptr) return -1;
    InitUnitParam(out);
    out.unitId = U16At(r + UnitDataColumn::unitId);
    if (IsNamedCharacter(out)) {
        if (ARMY_UNIT_SLOT* member = FindMember(g_army, out.unitId)) {
            member->param.side = 1;
            SetColour(member->param, LeaderColour());
            ClearBothMarks(member->param);
            ActivateArmyMember(*member);
            return 1;
        }
    }
    if (!BuildFromRow(out, r, true)) InitUnitParam(out);
    if (U16At(r + UnitDataColumn::nameRule) != 0) return 0;
    auto clashes = [&] {
        const std::string mine = UnitDisplayName(out);
        for (const ARMY_UNIT_SLOT& m : g_army.roster)
            if (m.inUse != 0 && UnitDisplayName(m.param) == mine) return true;
        return false;
    };
    u32 tries = 0;
    while (clashes()) {
        if (tries++ == GenericNameTries) {
            nn::diag::LogVerbose(0,
                                 "kivo: army: no unique name for the generic unit of row %u after %u tries; keeping %s",
                                 row, GenericNameTries, UnitDisplayName(out).c_str());
            break;
        }
        out.nameId = static_cast<u16>((r[UnitDataColumn::nameIdHigh] << 8) | NextNameRandom());
    }
    return 0;
}

void SetArmyColour(u16 colour) {
    colour &= ColourMask;
    u16 old = 1;
    if (ARMY_UNIT_SLOT* leader = FindMember(g_army, LeaderId)) {
        old = static_cast<u16>(leader->param.variantFlags & ColourMask);
        SetColour(leader->param, colour);
        CalcUnitGraphicId(leader->param);
    }
    for (ARMY_UNIT_SLOT& m : g_army.roster) {
        if (m.inUse == 0 || GetUnitId(m.param) == LeaderId || (m.param.variantFlags & ColourMask) != old) continue;
        SetColour(m.param, colour);
        CalcUnitGraphicId(m.param);
    }
}

namespace {
// The count or owned bit of an id; 0 for ids that hold nothing.
u32 OwnedValue(const ArmyStock& stock, u32 id) {
    if (id < 1000) return id < StockItemSlots ? stock.itemCount[id] : 0;
    if (id < 2000) return stock.spellCount[id - 1000];
    const u32 bit = id % 1000;
    if (id < 3000) return bit < StockInstanceBits ? (stock.instanceOwned[bit >> 3] >> (bit & 7)) & 1 : 0;
    if (id < 4000) return (stock.secondBlockOwned[bit >> 3] >> (bit & 7)) & 1;
    return 0;
}
} // namespace

bool HasStockItem(const ArmyStock& stock, u32 id) {
    return OwnedValue(stock, id) != 0;
}

bool CheckRequiredItems(const StockView& view, const ItemRequirement& requirement) {
    const u32 n = requirement.count < 4 ? requirement.count : 4;
    for (u32 i = 0; i < n; ++i) {
        const u32 id = requirement.pairs[i][0];
        const u32 reserved = view.reserve != nullptr ? GetStock(*view.reserve, id) : 0;
        if (OwnedValue(*view.army, id) < requirement.pairs[i][1] + reserved) return false;
    }
    return true;
}

void CalcUnitGraphicIdSafe(UNIT_PARAM* param) {
    if (param != nullptr) CalcUnitGraphicId(*param);
}

bool UseLeaderAltResource() {
    if (FindMember(g_army, LeaderId) == nullptr) return false;
    const int v = GetVariable(GameFlagWorkStore(), LeaderAltVariable);
    return v == 7 || v == 9;
}

u32 CountArmyUnits(const ARMY& army, bool countedOnly) {
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& slot : army.roster) {
        if (slot.inUse == 0) {
            continue;
        }
        const u8 f = slot.param.flags;
        if (!countedOnly || (f & 0x20u) == 0 || (f & 0x40u) != 0) {
            ++n;
        }
    }
    return n;
}

} // namespace Kivo::Application
