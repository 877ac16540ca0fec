#include "kivo/application/event/FlagScript.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ReputationValues.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/save/GameImage.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

FlagScriptSystem g_flagScriptSystem;
u8 g_worldByteChanged = 0;
u8 g_worldMapSelection = 0;

namespace {

// Header byte of the system data that locates the location table {u16 value, byte key}.
constexpr u32 LocationTableAt = 4;

u16 Le16(const u8* p) {
    return u16(p[0] | p[1] << 8);
}
u32 Le32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

i32 CompareEq(i32 l, i32 r) {
    return l == r;
}
i32 CompareNe(i32 l, i32 r) {
    return l != r;
}
i32 CompareLt(i32 l, i32 r) {
    return l < r;
}
i32 CompareLe(i32 l, i32 r) {
    return l <= r;
}
i32 CompareGt(i32 l, i32 r) {
    return l > r;
}
i32 CompareGe(i32 l, i32 r) {
    return l >= r;
}
constexpr FlagCompareFn kCompare[6] = {CompareEq, CompareNe, CompareLt, CompareLe, CompareGt, CompareGe};

FlagStore Store() {
    return GameFlagWorkStore();
}

// The second variable area's descriptor of `id` (common event block 4); 0 outside the table.
VariableDescriptor SecondAreaDescriptor(int id) {
    const DataTable t = g_eventDataManager.CommonTable(4);
    if (id < 0 || id >= t.Count()) return 0;
    return t.Row(id).U32(0);
}

int ReadSecondArea(int id) {
    const VariableDescriptor d = SecondAreaDescriptor(id);
    const u32 kind = d & 0xF;
    if (kind < 1 || kind > 3) return 0;
    return ReadShortVariableAt(Store(), d);
}

void WriteSecondArea(int id, int value) {
    const VariableDescriptor d = SecondAreaDescriptor(id);
    const u32 kind = d & 0xF;
    if (kind < 1 || kind > 3) return;
    WriteShortVariableAt(Store(), d, value);
}

int ScriptBit(u32 n) {
    if (n >= 128) return 0;
    return Store().bytes[TriggerBitsAt + n / 8] >> (n % 8) & 1;
}

int SystemFlag(u32 n) {
    return g_systemSaveData != nullptr && g_systemSaveData->SystemFlag(static_cast<int>(n)) ? 1 : 0;
}

// Sets the comparison's result and stops the sequence.
int Compared(FlagScriptContext& c, u8 kind, i32 left, i32 right) {
    c.value = static_cast<u32>(FlagCompare(kind, left, right));
    return 2;
}

int OpNop(FlagScriptContext&, const u8*, i32) {
    return 1;
}

int OpSetVariable(FlagScriptContext&, const u8* o, i32) {
    SetVariable(Store(), Le16(o), o[2]);
    return 1;
}

int OpSetScriptBit(FlagScriptContext&, const u8* o, i32) {
    const u32 n = Le16(o);
    if (n >= 128) return 1;
    u8& b = Store().bytes[TriggerBitsAt + n / 8];
    b = u8(o[2] != 0 ? b | 1 << (n % 8) : b & ~(1 << (n % 8)));
    return 1;
}

int OpSetLocation(FlagScriptContext&, const u8* o, i32) {
    using namespace StoryField;
    SetByte(PreviousLocationNumber, Byte(LocationNumber));
    SetByte(LocationNumber, o[0]);
    SetWord(LocationCode, 0);
    const u16 v = LookUpLocationValue(o[0]);
    SetWord(LocationValue0, v);
    SetWord(LocationValue1, v);
    return 1;
}

int OpClearVariableGroup(FlagScriptContext&, const u8* o, i32) {
    const u32 bit = o[0];
    if (bit >= 16) return 1;
    const DataTable t = g_eventDataManager.CommonTable(3);
    for (int row = 1; row < t.Count(); ++row) {
        const VariableDescriptor d = t.Row(row).U32(0);
        if (d >> (16 + bit) & 1) WriteVariableAt(Store(), d, 0);
    }
    return 1;
}

int OpSetLocationCode(FlagScriptContext&, const u8* o, i32) {
    using namespace StoryField;
    SetByte(LocationNumber, 0);
    SetWord(PreviousLocationCode, Word(LocationCode));
    SetWord(LocationCode, Le16(o));
    return 1;
}

int OpPushScriptWord(FlagScriptContext&, const u8* o, i32) {
    using namespace StoryField;
    const u8 count = Byte(ScriptWordCount);
    if (count >= ScriptWordCapacity) return 1;
    SetWord(ScriptWords + 2 * count, Le16(o));
    SetByte(ScriptWordCount, u8(count + 1));
    return 1;
}

int OpSetWorldByteA(FlagScriptContext&, const u8* o, i32) {
    StoryField::SetByte(StoryField::WorldByteA, o[0]);
    g_worldByteChanged = 1;
    return 1;
}

int OpSetWorldByteB(FlagScriptContext&, const u8* o, i32) {
    StoryField::SetByte(StoryField::WorldByteB, o[0]);
    g_worldByteChanged = 1;
    return 1;
}

int OpSetWorldByteC(FlagScriptContext&, const u8* o, i32) {
    StoryField::SetByte(StoryField::WorldByteC, o[0]);
    return 1;
}

int OpSetLocalVariable(FlagScriptContext&, const u8* o, i32) {
    WriteSecondArea(Le16(o), o[2]);
    return 1;
}

int OpClearLocalVariables(FlagScriptContext&, const u8*, i32) {
    StoryField::SetWord(StoryField::LocalWord, 0);
    std::memset(Store().bytes + ShortBitsAt, 0, FlagStoreSize - ShortBitsAt);
    return 1;
}

int OpSetSystemFlag(FlagScriptContext&, const u8* o, i32) {
    const u32 n = Le16(o);
    if (n >= 128 || g_systemSaveData == nullptr) return 1;
    SetFlagBit(g_systemSaveData->systemFlags, n, o[2] != 0 ? 1 : 0);
    return 1;
}

int OpRaiseVariable(FlagScriptContext&, const u8* o, i32) {
    const int id = Le16(o);
    if (GetVariable(Store(), id) < o[2]) SetVariable(Store(), id, o[2]);
    return 1;
}

int OpAddReputation(FlagScriptContext&, const u8* o, i32) {
    AddReputation(o[0], static_cast<i8>(o[1]));
    return 1;
}
int OpCompareReputation(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], static_cast<i8>(GetReputation(o[1])), o[2]);
}

int OpCompareVariable(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[2], GetVariable(Store(), Le16(o)), o[3]);
}
int OpCompareScriptBit(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[2], ScriptBit(Le16(o)), o[3]);
}
int OpCompareLocation(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], StoryField::Byte(StoryField::LocationNumber), o[1]);
}
int OpCompareLocationCode(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], StoryField::Word(StoryField::LocationCode), Le16(o + 1));
}
int OpCompareLocalVariable(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[2], ReadSecondArea(Le16(o)), o[3]);
}
int OpCompareWorldByteD(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], StoryField::Byte(StoryField::WorldByteD), o[1]);
}
int OpCompareWorldSelection(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], o[1], g_worldMapSelection);
}
int OpCompareWorldByteE(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], StoryField::Byte(StoryField::WorldByteE), o[1]);
}
int OpCompareSystemFlag(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[2], SystemFlag(Le16(o)), o[3]);
}
int OpCompareOne(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], 1, o[1]);
}

int OpAllOf(FlagScriptContext& c, const u8* o, i32 size) {
    i32 v[255];
    const int n = o[0];
    FlagScriptEvaluate(c, size, n, v);
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += v[i];
    if (sum == n) c.value = 1;
    return 1;
}

// The combining opcodes 97-113: the count their operand must carry, and their rule over the
// sub-expression values.
int RequiredCount(u16 op) {
    static constexpr u8 kCounts[17] = {4, 5, 5, 3, 8, 8, 2, 3, 7, 8, 13, 11, 7, 7, 9, 9, 8};
    return kCounts[op - 97];
}

bool AllNonZero(const i32* v, int from, int to) {
    for (int i = from; i < to; ++i)
        if (v[i] == 0) return false;
    return true;
}
bool AnyNonZero(const i32* v, int from, int to) {
    for (int i = from; i < to; ++i)
        if (v[i] != 0) return true;
    return false;
}
bool SumIs(const i32* v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i];
    return s == n;
}

bool CombineRule(u16 op, const i32* v) {
    switch (op) {
    case 97:
        return v[0] && (v[1] || v[2]) && v[3];
    case 98:
        return v[0] && v[1] && (v[2] || v[3]) && v[4];
    case 99:
        return v[0] && v[1] && v[2] && (v[3] || v[4]);
    case 100:
        return v[0] && (v[1] || v[2]);
    case 101:
        return (v[0] && v[1]) || (v[2] && v[3]) || (v[4] && v[5]) || (v[6] && v[7]);
    case 102:
        return (v[0] || v[1]) && (v[2] || v[3]) && (v[4] || v[5]) && (v[6] || v[7]);
    case 103:
        return v[0] || v[1];
    case 104:
        return v[0] || v[1] || v[2];
    case 105:
        return SumIs(v, 4) && AnyNonZero(v, 4, 7);
    case 106:
        return SumIs(v, 6) && AnyNonZero(v, 6, 8);
    case 107:
        return SumIs(v, 11) && AnyNonZero(v, 11, 13);
    case 108:
        return SumIs(v, 9) && AnyNonZero(v, 9, 11);
    case 109:
        return SumIs(v, 3) && AnyNonZero(v, 3, 7);
    case 110:
        return SumIs(v, 5) && AnyNonZero(v, 5, 7);
    case 111:
        return SumIs(v, 6) && AnyNonZero(v, 6, 8) && v[8];
    case 112:
        return AllNonZero(v, 0, 7) && AnyNonZero(v, 7, 9);
    case 113:
        return AllNonZero(v, 0, 4) && AnyNonZero(v, 4, 8);
    default:
        return false;
    }
}

template <u16 Op> int OpCombine(FlagScriptContext& c, const u8* o, i32 size) {
    const int n = RequiredCount(Op);
    if (o[0] != n) return 2;
    i32 v[13] = {};
    FlagScriptEvaluate(c, size, n, v);
    if (CombineRule(Op, v)) c.value = 1;
    return 1;
}

// --- units and the army ---

UNIT* BattleUnit(u16 id) {
    return FindBattleUnitById(id, true);
}

ARMY_UNIT_SLOT* RosterMember(u16 id) {
    for (ARMY_UNIT_SLOT& slot : g_army.roster)
        if (slot.inUse != 0 && GetUnitId(slot.param) == id) return &slot;
    return nullptr;
}

// A gauge of 0 (and a stat 11 of 0) enters a comparison as -1.
i32 AsCompared(i32 v) {
    return v == 0 ? -1 : v;
}

int OpAddFunds(FlagScriptContext&, const u8* o, i32) {
    const i32 n = static_cast<i32>(Le32(o));
    const u32 before = g_army.money;
    const u32 after = AddFunds(g_army, g_gameProgress, n);
    nn::diag::LogVerbose(1, "event: flag script funds %u -> %u (%d asked)", before, after, n);
    return 1;
}

int OpSetUnitStat11(FlagScriptContext&, const u8* o, i32) {
    const u16 id = Le16(o);
    if (ARMY_UNIT_SLOT* m = RosterMember(id)) m->param.stat11 = o[2];
    if (UNIT* u = BattleUnit(id)) u->param.stat11 = o[2];
    return 1;
}

int OpGiveItem(FlagScriptContext&, const u8* o, i32) {
    const u16 id = Le16(o);
    const u32 sold = g_army.AddItem(ITEM_ID(id));
    nn::diag::LogVerbose(1, "event: flag script gives item %u (%u held%s)", unsigned(id), GetStock(g_army.stock, id),
                         sold != 0 ? ", a copy over the cap sold" : "");
    return 1;
}

// The leader's graphic variant, and every member who wore the leader's old one.
int OpSetLeaderVariant(FlagScriptContext&, const u8* o, i32) {
    constexpr u16 VariantBits = 0x1F;
    const u16 v = static_cast<u16>(o[0] & VariantBits);
    const ARMY_UNIT_SLOT* leader = RosterMember(1);
    const u16 old = leader != nullptr ? static_cast<u16>(leader->param.variantFlags & VariantBits) : 1;
    for (ARMY_UNIT_SLOT& m : g_army.roster) {
        if (m.inUse == 0 || (&m != leader && (m.param.variantFlags & VariantBits) != old)) continue;
        m.param.variantFlags = static_cast<u16>((m.param.variantFlags & ~VariantBits) | v);
        CalcUnitGraphicId(m.param);
    }
    return 1;
}

// Unit id in operand bytes 0-1, the class in byte 2 (the layout of opcodes 15 and 17).
int OpChangeMemberClass(FlagScriptContext&, const u8* o, i32) {
    ARMY_UNIT_SLOT* m = RosterMember(Le16(o));
    if (m == nullptr || m->param.classId == o[2]) return 1;
    m->param.classId = o[2];
    CalcUnitGraphicId(m->param);
    ResetUnitBattleState(m->param);
    nn::diag::LogVerbose(0, "event: flag script changes unit %u to class %u (graphic %u)", unsigned(Le16(o)),
                         unsigned(o[2]), unsigned(m->param.graphicId));
    return 1;
}

int OpTakeItem(FlagScriptContext&, const u8* o, i32) {
    const u16 id = Le16(o);
    // Abilities stay: taking one also takes it from a member's slot, and no slot says which of
    // them may lose it.
    if (id == 0 || IsAbilityId(ITEM_ID(id))) return 1;
    RemoveOneItem(g_army, id);
    // A single-copy item (record byte 80) is taken off the members who wear more than the stock
    // now holds.
    const DataRow record = GetItemRecord(ITEM_ID(id));
    if (record.valid() && record.U8(80) != 0) ReleaseSurplusEquipment(g_army, id);
    nn::diag::LogVerbose(1, "event: flag script takes item %u (%u held)", unsigned(id), GetStock(g_army.stock, id));
    return 1;
}

// Bit 7 of the battle unit's flag word (the word whose low five bits are its variant).
int OpSetUnitFlag80(FlagScriptContext&, const u8* o, i32) {
    if (UNIT* u = BattleUnit(Le16(o))) u->param.variantFlags = static_cast<u16>(u->param.variantFlags | 0x80);
    return 1;
}

// A notice for the menus, once. Kind 0 waits for a system option no record names, so it is
// never posted.
void PostNotice(u32 kind, u32 first, u32 second) {
    if (kind == 0) return;
    if (AddNotice(GetProgressRecord(), kind, first, second))
        nn::diag::LogVerbose(0, "event: flag script posts notice {%u, %u, %u}", kind, first, second);
}

int OpRaiseVariable1131(FlagScriptContext&, const u8* o, i32) {
    if (ReadGameFlag1131(Store(), 1) < o[0]) PostNotice(6, 0, 0);
    RaiseVariable1131(Store(), 1, o[0]);
    return 1;
}

int OpRaiseVariable2178(FlagScriptContext&, const u8* o, i32) {
    const int old = GetClampedVariable2178(Store());
    RaiseVariable2178(Store(), o[0]);
    if (old < o[0]) PostNotice(0, static_cast<u32>(old), o[0]);
    return 1;
}

// Entries 0-99 are announced the first time they open and then read 2; the others read 1.
void SetEntryOpened(int i) {
    if (i < 0) return;
    if (i <= 99) {
        if (GetVariable(Store(), 1702 + i) == 0) PostNotice(4, static_cast<u32>(i + 1), 0);
        SetVariable(Store(), 1702 + i, 2);
    } else {
        SetVariable(Store(), i < 170 ? 1916 + i : 3526 + i, 1);
    }
    nn::diag::LogVerbose(0, "event: flag script opens entry %d", i);
}

int OpOpenEntry(FlagScriptContext&, const u8* o, i32) {
    SetEntryOpened(std::max<int>(o[0], 1) - 1);
    return 1;
}

int OpRaiseVariable2180(FlagScriptContext&, const u8* o, i32) {
    RaiseVariable2180(Store(), o[0]);
    return 1;
}

int OpSetUnitSide(FlagScriptContext&, const u8* o, i32) {
    if (UNIT* u = BattleUnit(Le16(o))) u->param.side = o[2];
    return 1;
}

// The unit whose turn it is: the live battle's turn keeps it in the acting-unit pointer.
int OpCompareCurrentUnit(FlagScriptContext& c, const u8* o, i32) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr || b->actingUnit == nullptr) return 2;
    return Compared(c, o[0], GetUnitId(b->actingUnit->param), Le16(o + 1));
}

int AbleSide2Count() {
    const Battle* b = GetCurrentBattle();
    return b != nullptr ? CountAbleUnits(b->units, 1u << 2) : 0;
}

int OpCompareAbleSide2Count(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], AbleSide2Count(), o[1]);
}

// 53 and 54: the side-2 units able to act, the given unit left out when it is one of them.
template <bool AtMost> int OpAbleSide2Count(FlagScriptContext& c, const u8* o, i32) {
    int n = AbleSide2Count();
    if (const UNIT* u = BattleUnit(Le16(o + 2)); u != nullptr && IsUnitAbleToAct(u)) --n;
    c.value = AtMost ? n <= o[0] : n >= o[0];
    return 2;
}

// Gauge 1 is the hit points, gauge 2 the magic points, each with its maximum.
i32 Gauge(const UNIT& u, int g) {
    return AsCompared(g == 1 ? u.param.pool0 : u.param.pool1);
}
i32 GaugeMax(const UNIT& u, int g) {
    return static_cast<i16>(u.param.derived[g == 1 ? 0 : 1]);
}

// 55-58, 60, 61: one gauge of the unit at operand 2 against operand 0, or against that percent
// of its maximum.
template <int G, bool AtMost, bool Percent> int OpGauge(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = BattleUnit(Le16(o + 2));
    if (u == nullptr) return 2;
    const i32 limit = Percent ? GaugeMax(*u, G) * o[0] / 100 : o[0];
    c.value = AtMost ? Gauge(*u, G) <= limit : Gauge(*u, G) >= limit;
    return 2;
}

int OpGauge1PercentBetween(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = BattleUnit(Le16(o + 3));
    if (u == nullptr) return 2;
    const i32 v = Gauge(*u, 1), max = GaugeMax(*u, 1);
    c.value = v >= max * o[0] / 100 && v <= max * o[1] / 100;
    return 2;
}

int OpCompareLeaderUnequipped(FlagScriptContext& c, const u8* o, i32) {
    const ARMY_UNIT_SLOT* m = RosterMember(1);
    if (m == nullptr) return 2;
    bool bare = true;
    for (u16 id : m->param.equipment.itemIds)
        bare = bare && id == 0;
    return Compared(c, o[0], bare ? 1 : 0, o[1]);
}

int OpCompareSoloTeam(FlagScriptContext& c, const u8* o, i32) {
    const GAME_PROGRESS_WORK& work = GetProgressRecord().work;
    const bool solo = IsSoloTeam(Store(), work);
    nn::diag::LogVerbose(0, "event: flag script finds the sortie team of set %d holding %u unit(s): solo %d",
                         GetFormationSet(work), CountSortieTeamUnits(work), solo ? 1 : 0);
    return Compared(c, o[0], solo ? 1 : 0, o[1]);
}

int OpCompareTrioTeam(FlagScriptContext& c, const u8* o, i32) {
    const GAME_PROGRESS_WORK& work = GetProgressRecord().work;
    const bool trio = IsTrioTeam(Store(), work);
    nn::diag::LogVerbose(0, "event: flag script finds the sortie team of set %d holding %u unit(s): trio %d",
                         GetFormationSet(work), CountSortieTeamUnits(work), trio ? 1 : 0);
    return Compared(c, o[0], trio ? 1 : 0, o[1]);
}

// The unit on the cell of row `r` of the map-point table (common block 2, x at byte 12, y at 13).
const UNIT* PointUnit(u8 r) {
    const DataRow row = g_eventDataManager.CommonTable(2).Row(r);
    if (!row.valid()) return nullptr;
    return FindActiveUnitAtCell(row.U8(12), row.U8(13));
}

int OpPointUnitOnSide1(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = PointUnit(o[1]);
    c.value = u != nullptr && u->param.side == 1;
    return 2;
}

int OpPointUnitIs(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = PointUnit(o[3]);
    c.value = u != nullptr && GetUnitId(u->param) == (o[1] << 8 | o[0]);
    return 2;
}

int OpPointUnitEntryIs(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = PointUnit(o[2]);
    const u8* entry = u != nullptr ? GetUnitEntry(*u) : nullptr;
    c.value = entry != nullptr && entry[4] == o[0];
    return 2;
}

template <bool AtLeast> int OpMemberStat11(FlagScriptContext& c, const u8* o, i32) {
    const ARMY_UNIT_SLOT* m = RosterMember(Le16(o + 2));
    if (m == nullptr) return 2;
    const i32 v = AsCompared(m->param.stat11);
    c.value = AtLeast ? v >= o[0] : v <= o[0];
    return 2;
}

int OpCompareHasItem(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], HasItem(g_army, Le16(o + 1)) ? 1 : 0, 1);
}

int OpCompareMemberPresent(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], 1, RosterMember(Le16(o + 1)) != nullptr ? 1 : 0);
}

// The progress record's statistics counters are the period counters it saves: they stop at
// their largest value instead of wrapping.
constexpr int ElapsedDaysCounter = 14;

void AddSaturating(int counter, u32 n) {
    const u32 room = 0xFFFFFFFFu - GetPeriodCounter(counter);
    StepPeriodCounter(counter, static_cast<i32>(std::min<u32>({n, room, 0x7FFFFFFFu})));
}

// A counter in the signed comparisons: held to the largest signed value so that its order
// against a 16-bit operand stays right.
i32 Statistic(int counter) {
    return static_cast<i32>(std::min<u32>(GetPeriodCounter(counter), 0x7FFFFFFFu));
}

int OpAdvanceDays(FlagScriptContext&, const u8* o, i32) {
    GAME_DATE date = GetProgressDate();
    AddDaysToDate(&date, o[0]);
    SetProgressDate(date);
    AddSaturating(ElapsedDaysCounter, o[0]);
    nn::diag::LogVerbose(0, "event: flag script lets %u day(s) pass (day count %u, elapsed days %u)", unsigned(o[0]),
                         date.dayCount, GetPeriodCounter(ElapsedDaysCounter));
    return 1;
}

// The battle's own army loses one copy unless the item is never used up.
int OpConsumeBattleItem(FlagScriptContext&, const u8* o, i32) {
    const u16 id = Le16(o);
    Battle* battles = g_battleManager.GetBattles();
    if (id == 0 || battles == nullptr) return 1;
    ConsumeItem(battles[0].army, id);
    nn::diag::LogVerbose(0, "event: flag script uses up item %u of the battle's army (%u left)", unsigned(id),
                         GetStock(battles[0].army.stock, id));
    return 1;
}

// 66 and 67: whether the battle unit is still standing (its state byte 11).
template <bool AtLeast> int OpUnitState11(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = BattleUnit(Le16(o + 2));
    if (u == nullptr) return 2;
    const i32 standing = u->param.templateMarker != 0 ? 1 : 0;
    c.value = AtLeast ? standing >= o[0] : standing <= o[0];
    return 2;
}

template <int Counter> int OpCompareStatistic(FlagScriptContext& c, const u8* o, i32) {
    return Compared(c, o[0], Statistic(Counter), Le16(o + 1));
}

// Counter 0 is the least of counters 0-2 (ties count).
int OpCompareStatistic0Least(FlagScriptContext& c, const u8* o, i32) {
    const u32 c0 = GetPeriodCounter(0);
    const bool least = c0 <= GetPeriodCounter(1) && c0 <= GetPeriodCounter(2);
    return Compared(c, o[0], o[1], least ? 1 : 0);
}

// A unit's group is bits 3-4 of its flag byte (1-3, the column selector its generation reads) and
// its tag bits 0-2.
constexpr u8 GroupMask = 0x18, TagMask = 0x07;
u8 GroupOf(const UNIT_PARAM& p) {
    return static_cast<u8>((p.flags & GroupMask) >> 3);
}
void SetGroup(UNIT_PARAM& p, u8 g) {
    p.flags = static_cast<u8>((p.flags & ~GroupMask) | (g << 3 & GroupMask));
}
void SetTag(UNIT_PARAM& p, u8 t) {
    p.flags = static_cast<u8>((p.flags & ~TagMask) | (t & TagMask));
}

// Stat 11 of the first record's side-1 units of group g; with `roster` also of the roster
// members of group g that those units come from.
void AddStatToGroup(u8 g, i32 d, bool roster) {
    Battle* battles = g_battleManager.GetBattles();
    if (battles == nullptr) return;
    i8 indexes[BattleUnitCount];
    int n = 0, units = 0, members = 0;
    for (UNIT& u : battles[0].units) {
        if (!IsUnitActive(&u) || u.param.side != 1) continue;
        indexes[n++] = u.param.rosterIndex;
        if (GroupOf(u.param) == g) AddStat(u.param, 11, d), ++units;
    }
    if (roster)
        for (int i = 0; i < n; ++i) {
            if (indexes[i] < 0 || indexes[i] >= static_cast<int>(std::size(g_army.roster))) continue;
            ARMY_UNIT_SLOT& m = g_army.roster[indexes[i]];
            if (m.inUse != 0 && GroupOf(m.param) == g) AddStat(m.param, 11, d), ++members;
        }
    nn::diag::LogVerbose(0, "event: flag script adds %d to stat 11 of group %u: %d battle unit(s), %d member(s)", d,
                         unsigned(g), units, members);
}

void AddStatToRosterGroup(u8 g, i32 d) {
    int members = 0;
    for (ARMY_UNIT_SLOT& m : g_army.roster)
        if (m.inUse != 0 && GroupOf(m.param) == g) AddStat(m.param, 11, d), ++members;
    nn::diag::LogVerbose(0, "event: flag script adds %d to stat 11 of group %u's %d member(s)", d, unsigned(g),
                         members);
}

// 7-9: the fighters of the group; 10-12: its battle units, then its whole roster.
template <u8 G> int OpAddStatGroup(FlagScriptContext&, const u8* o, i32) {
    AddStatToGroup(G, static_cast<i8>(o[0]), true);
    return 1;
}
template <u8 G> int OpAddStatGroupAll(FlagScriptContext&, const u8* o, i32) {
    AddStatToGroup(G, static_cast<i8>(o[0]), false);
    AddStatToRosterGroup(G, static_cast<i8>(o[0]));
    return 1;
}

void LogUnitMark(const char* what, u16 id, unsigned v, bool member, bool unit) {
    nn::diag::LogVerbose(0, "event: flag script sets unit %u's %s to %u (%s member, %s battle unit)", unsigned(id),
                         what, v, member ? "its" : "no", unit ? "its" : "no");
}

int OpSetLeaderGroup(FlagScriptContext&, const u8* o, i32) {
    const u8 g = static_cast<u8>(o[0] == 0 ? 1 : o[0] == 1 ? 2 : 3);
    ARMY_UNIT_SLOT* m = RosterMember(1);
    UNIT* u = BattleUnit(1);
    if (m != nullptr) SetGroup(m->param, g);
    if (u != nullptr) SetGroup(u->param, g);
    LogUnitMark("group", 1, g, m != nullptr, u != nullptr);
    return 1;
}

void SetUnitTagOf(u16 id, u8 v) {
    ARMY_UNIT_SLOT* m = RosterMember(id);
    UNIT* u = BattleUnit(id);
    if (m != nullptr) SetTag(m->param, v);
    if (u != nullptr) SetTag(u->param, v);
    LogUnitMark("tag", id, v & TagMask, m != nullptr, u != nullptr);
}

int OpSetUnitTag(FlagScriptContext&, const u8* o, i32) {
    SetUnitTagOf(Le16(o), o[2]);
    return 1;
}

int OpSetLeaderTag(FlagScriptContext&, const u8* o, i32) {
    SetUnitTagOf(1, o[0]);
    return 1;
}

int OpAddStatByTag(FlagScriptContext&, const u8* o, i32) {
    int members = 0;
    for (ARMY_UNIT_SLOT& m : g_army.roster)
        if (m.inUse != 0 && (m.param.flags & TagMask) == o[0]) AddStat(m.param, 11, static_cast<i8>(o[1])), ++members;
    nn::diag::LogVerbose(0, "event: flag script adds %d to stat 11 of the %d member(s) of tag %u",
                         static_cast<i8>(o[1]), members, unsigned(o[0]));
    return 1;
}

int OpSetUnitScriptByte(FlagScriptContext&, const u8* o, i32) {
    UNIT* u = BattleUnit(Le16(o));
    if (u != nullptr) u->scriptByte = o[2];
    nn::diag::LogVerbose(0, "event: flag script sets unit %u's script byte to %u%s", unsigned(Le16(o)), unsigned(o[2]),
                         u != nullptr ? "" : " (no battle unit)");
    return 1;
}

// 75 and 76: whether the unit its first (second) link ties it to stands on side 1; a unit of the
// second block (flag bit 5) is no such unit.
template <int Link> int OpLinkOnSide1(FlagScriptContext& c, const u8* o, i32) {
    const UNIT* u = BattleUnit(Le16(o + 1));
    if (u == nullptr) return 2;
    c.value = 0;
    const UNIT* linked = u->links[Link] >= 0 ? FindUnitByLinkIndex(u->links[Link]) : nullptr;
    if (linked != nullptr && (linked->param.variantFlags & 0x20) == 0) c.value = linked->param.side == 1 ? 1 : 0;
    nn::diag::LogVerbose(0, "event: flag script finds unit %u's link %d (%d) %s: %d", unsigned(Le16(o + 1)), Link,
                         int(u->links[Link]), linked != nullptr ? "on the field" : "without a unit", c.value);
    return 2;
}

#define KIVO_NOP(bytes)                                                                                                \
    { bytes, OpNop, "Nop" }

const FlagOpcodeEntry kOpcodes[FlagScriptOpcodeCount] = {
    KIVO_NOP(0),
    {3, OpSetVariable, "SetVariable"},
    {3, OpSetScriptBit, "SetScriptBit"},
    {2, OpAddReputation, "AddReputation"},
    {1, OpSetLocation, "SetLocation"},
    {4, OpAddFunds, "AddFunds"},
    {1, OpAdvanceDays, "AdvanceDays"},
    {1, OpAddStatGroup<1>, "AddStatGroup1"},
    {1, OpAddStatGroup<3>, "AddStatGroup3"},
    {1, OpAddStatGroup<2>, "AddStatGroup2"},
    {1, OpAddStatGroupAll<1>, "AddStatGroup1All"},
    {1, OpAddStatGroupAll<3>, "AddStatGroup3All"},
    {1, OpAddStatGroupAll<2>, "AddStatGroup2All"},
    {1, OpSetLeaderGroup, "SetLeaderGroup"},
    {1, OpClearVariableGroup, "ClearVariableGroup"},
    {3, OpSetUnitTag, "SetUnitTag"},
    {2, OpAddStatByTag, "AddStatByTag"},
    {3, OpSetUnitStat11, "SetUnitStat11"},
    {2, OpSetLocationCode, "SetLocationCode"},
    {1, OpSetLeaderTag, "SetLeaderTag"},
    {2, OpGiveItem, "GiveItem"},
    {4, OpSetUnitScriptByte, "SetUnitScriptByte"},
    {2, OpPushScriptWord, "PushScriptWord"},
    {1, OpSetWorldByteA, "SetWorldByteA"},
    {2, OpNop, "Nop2"},
    {1, OpSetWorldByteB, "SetWorldByteB"},
    {1, OpSetLeaderVariant, "SetLeaderVariant"},
    {3, OpSetUnitSide, "SetUnitSide"},
    {1, OpSetWorldByteC, "SetWorldByteC"},
    {3, OpSetLocalVariable, "SetLocalVariable"},
    {0, OpClearLocalVariables, "ClearLocalVariables"},
    {3, OpChangeMemberClass, "ChangeMemberClass"},
    {2, OpTakeItem, "TakeItem"},
    {1, OpOpenEntry, "OpenEntry"},
    {1, OpRaiseVariable1131, "RaiseVariable1131"},
    {2, OpSetUnitFlag80, "SetUnitFlag80"},
    {2, OpConsumeBattleItem, "ConsumeBattleItem"},
    {1, OpRaiseVariable2178, "RaiseVariable2178"},
    {1, OpRaiseVariable2180, "RaiseVariable2180"},
    {3, OpSetSystemFlag, "SetSystemFlag"},
    {3, OpRaiseVariable, "RaiseVariable"},
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    {4, OpCompareVariable, "CompareVariable"},
    {4, OpCompareScriptBit, "CompareScriptBit"},
    {2, OpCompareLocation, "CompareLocation"},
    {3, OpCompareCurrentUnit, "CompareCurrentUnit"},
    {2, OpCompareAbleSide2Count, "CompareAbleSide2Count"},
    {4, OpAbleSide2Count<true>, "AbleSide2CountAtMost"},
    {4, OpAbleSide2Count<false>, "AbleSide2CountAtLeast"},
    {4, OpGauge<1, true, false>, "Gauge1AtMost"},
    {4, OpGauge<1, true, true>, "Gauge1PercentAtMost"},
    {4, OpGauge<2, true, false>, "Gauge2AtMost"},
    {4, OpGauge<2, true, true>, "Gauge2PercentAtMost"},
    {5, OpGauge1PercentBetween, "Gauge1PercentBetween"},
    {4, OpGauge<1, false, false>, "Gauge1AtLeast"},
    {4, OpGauge<1, false, true>, "Gauge1PercentAtLeast"},
    {3, OpCompareLocationCode, "CompareLocationCode"},
    {2, OpCompareSoloTeam, "CompareSoloTeam"},
    {2, OpCompareLeaderUnequipped, "CompareLeaderUnequipped"},
    {2, OpPointUnitOnSide1, "PointUnitOnSide1"},
    {4, OpUnitState11<true>, "UnitState11AtLeast"},
    {4, OpUnitState11<false>, "UnitState11AtMost"},
    {4, OpPointUnitIs, "PointUnitIs"},
    {4, OpCompareLocalVariable, "CompareLocalVariable"},
    {2, OpCompareWorldByteD, "CompareWorldByteD"},
    {3, OpPointUnitEntryIs, "PointUnitEntryIs"},
    {3, OpCompareReputation, "CompareReputation"},
    {4, OpMemberStat11<true>, "MemberStat11AtLeast"},
    {4, OpMemberStat11<false>, "MemberStat11AtMost"},
    {3, OpLinkOnSide1<0>, "FirstLinkOnSide1"},
    {3, OpLinkOnSide1<1>, "SecondLinkOnSide1"},
    {2, OpCompareTrioTeam, "CompareTrioTeam"},
    {3, OpCompareHasItem, "CompareHasItem"},
    {2, OpCompareWorldSelection, "CompareWorldSelection"},
    {3, OpCompareStatistic<4>, "CompareStatistic4"},
    {3, OpCompareStatistic<3>, "CompareStatistic3"},
    {2, OpCompareStatistic0Least, "CompareStatistic0Least"},
    {3, OpCompareMemberPresent, "CompareMemberPresent"},
    {2, OpCompareWorldByteE, "CompareWorldByteE"},
    {4, OpCompareSystemFlag, "CompareSystemFlag"},
    {2, OpCompareOne, "CompareOne"},
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    KIVO_NOP(0),
    {1, OpAllOf, "AllOf"},
    {1, OpCombine<97>, "AllOf4Mixed"},
    {1, OpCombine<98>, "AllOf5MixedA"},
    {1, OpCombine<99>, "AllOf5MixedB"},
    {1, OpCombine<100>, "FirstAndAnyOf2"},
    {1, OpCombine<101>, "AnyPairOf8"},
    {1, OpCombine<102>, "EveryPairOf8"},
    {1, OpCombine<103>, "AnyOf2"},
    {1, OpCombine<104>, "AnyOf3"},
    {1, OpCombine<105>, "All4Any3"},
    {1, OpCombine<106>, "All6Any2"},
    {1, OpCombine<107>, "All11Any2"},
    {1, OpCombine<108>, "All9Any2"},
    {1, OpCombine<109>, "All3Any4"},
    {1, OpCombine<110>, "All5Any2"},
    {1, OpCombine<111>, "All6Any2Last"},
    {1, OpCombine<112>, "All7Any2"},
    {1, OpCombine<113>, "All4Any4"},
};

#undef KIVO_NOP

// Whether `bytes` bytes from `at` lie inside the bound block.
bool Fits(const FlagScriptContext& c, i64 at, i64 bytes) {
    return c.data != nullptr && at >= 0 && bytes >= 0 && at + bytes <= static_cast<i64>(c.size);
}

} // namespace

i32 FlagCompare(u32 kind, i32 left, i32 right) {
    return kind < 6 ? kCompare[kind](left, right) : 0;
}

u16 FlagScriptContext::EntryCount() const {
    return data != nullptr && size >= 6 ? Le16(data + 4) : 0;
}

void FlagScriptContext::ClearState() {
    value = 0;
    std::memset(filterKeys, 0, sizeof filterKeys);
    std::memset(hitKeys, 0, sizeof hitKeys);
    filterCount = hitCount = 0;
    skipMode = inSubExpression = 0;
}

void FlagScriptContext::Unbind() {
    data = nullptr;
    position = 0;
    entryOffsets = nullptr;
    currentEntry = 0;
    size = 0;
    ClearState();
}

namespace {

// Every offset of an entry table must name a byte inside the block.
bool OffsetsFit(const u8* block, u32 size, u32 offsetsAt, u32 count) {
    if (static_cast<u64>(offsetsAt) + 4ull * count > size) return false;
    for (u32 i = 0; i < count; ++i)
        if (Le32(block + offsetsAt + 4 * i) >= size) return false;
    return true;
}

} // namespace

bool BindKeyedContext(FlagScriptContext& c, const u8* block, u32 size) {
    c.Unbind();
    if (block == nullptr || size < 8) return false;
    const u32 n = Le16(block + 4);
    const u32 offsetsAt = 8 + 2 * ((n + 1) & ~1u);
    if (!OffsetsFit(block, size, offsetsAt, n)) return false;
    c.data = block;
    c.size = size;
    c.entryOffsets = block + offsetsAt;
    return true;
}

bool BindIndexedContext(FlagScriptContext& c, const u8* block, u32 size) {
    c.Unbind();
    if (block == nullptr || size < 8) return false;
    const u32 n = Le16(block + 4);
    if (!OffsetsFit(block, size, 8, n)) return false;
    c.data = block;
    c.size = size;
    c.entryOffsets = block + 8;
    return true;
}

FlagScriptSystem::FlagScriptSystem() {
    for (int i = 0; i < 6; ++i)
        compare[i] = kCompare[i];
}

void FlagScriptSystem::Reset() {
    for (FlagScriptContext& c : contexts)
        c.Unbind();
    currentKeyed = currentIndexed = nullptr;
}

void FlagScriptSystem::BindPair(int pair, const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize) {
    if (keyed != nullptr && !BindKeyedContext(Keyed(pair), keyed, keyedSize))
        nn::diag::LogVerbose(0, "event: flag script pair %d: the keyed block (%u bytes) does not fit; left unbound",
                             pair, keyedSize);
    if (indexed != nullptr && !BindIndexedContext(Indexed(pair), indexed, indexedSize))
        nn::diag::LogVerbose(0, "event: flag script pair %d: the indexed block (%u bytes) does not fit; left unbound",
                             pair, indexedSize);
}

void FlagScriptSystem::BindPair0(const u8* k, u32 ks, const u8* i, u32 is) {
    BindPair(0, k, ks, i, is);
}
void FlagScriptSystem::BindPair1(const u8* k, u32 ks, const u8* i, u32 is) {
    BindPair(1, k, ks, i, is);
}
void FlagScriptSystem::BindPair2(const u8* k, u32 ks, const u8* i, u32 is) {
    BindPair(2, k, ks, i, is);
}
void FlagScriptSystem::BindPair3(const u8* k, u32 ks, const u8* i, u32 is) {
    BindPair(3, k, ks, i, is);
}

const FlagOpcodeEntry* FlagScriptOpcodeTable(u16 opcode) {
    return opcode < FlagScriptOpcodeCount ? &kOpcodes[opcode] : nullptr;
}

u32 FlagScriptStep(FlagScriptContext& c, u32 mode) {
    c.skipMode = u8(mode & 1);
    c.value = 0;
    for (;;) {
        // A read past the block ends the sequence where it stands.
        if (!Fits(c, c.position, 2)) return c.value;
        const u16 op = Le16(c.data + c.position);
        if (op == FlagScriptEnd) {
            c.position += 2;
            return c.value;
        }
        const FlagOpcodeEntry* e = FlagScriptOpcodeTable(op);
        if (e == nullptr) return c.value;
        const i32 size = static_cast<i32>(e->operandBytes) + 2;
        if (!Fits(c, c.position, size)) return c.value;
        if (c.skipMode && c.inSubExpression) {
            c.position += size;
            return c.value;
        }
        const int r = e->handler(c, c.data + c.position + 2, size);
        c.position += size;
        if (r == 2) return c.value;
    }
}

void FlagScriptEvaluate(FlagScriptContext& c, i32 skip, i32 count, i32* values) {
    c.inSubExpression = 1;
    c.position += skip;
    for (i32 i = 0; i < count; ++i) {
        values[i] = static_cast<i32>(FlagScriptStep(c, c.skipMode));
        c.value = 0;
    }
    c.position -= skip;
    c.inSubExpression = 0;
}

u32 FlagScriptRunEntry(FlagScriptContext& c, u16 key) {
    if (c.data == nullptr) return 0;
    const u32 n = c.EntryCount();
    for (u32 i = 0; i < n; ++i) {
        if (Le16(c.data + 8 + 2 * i) != key) continue;
        c.position = static_cast<i32>(Le32(c.entryOffsets + 4 * i));
        return FlagScriptStep(c, 0);
    }
    return 0;
}

i32 FlagScriptRunIndexed(FlagScriptContext& c, i32 index, i32 key) {
    c.hitCount = 0;
    if (index < 0 || c.data == nullptr || index >= c.EntryCount()) return 0;
    const i64 entry = Le32(c.entryOffsets + 4 * index);
    if (!Fits(c, entry, 2)) return 0;
    const u32 cases = Le16(c.data + entry);
    if (cases == 0) return 0;
    c.currentEntry = index;
    c.position = static_cast<i32>(entry + 2);
    i32 hits = 0;
    for (u32 i = 0; i < cases; ++i) {
        if (!Fits(c, c.position, 2)) break;
        const i16 caseKey = static_cast<i16>(Le16(c.data + c.position));
        c.position += 2;
        bool evaluate = false;
        if (key != -1) {
            evaluate = caseKey == key;
        } else if (c.filterCount == 0) {
            evaluate = true;
        } else if (c.filterCount > 0) {
            const int n = c.filterCount < FlagScriptListSize ? c.filterCount : FlagScriptListSize;
            for (int f = 0; f < n && !evaluate; ++f)
                evaluate = c.filterKeys[f] == caseKey;
        }
        if (!evaluate) {
            FlagScriptStep(c, 1);
            continue;
        }
        if (FlagScriptStep(c, 0) == 0) continue;
        ++hits;
        if (c.hitCount < FlagScriptListSize) c.hitKeys[c.hitCount++] = caseKey;
    }
    return hits;
}

u16 LookUpLocationValue(u8 n) {
    const DataTable t = g_systemData.SubTable(LocationTableAt);
    for (int row = 0; row < t.Count(); ++row) {
        const DataRow r = t.Row(row);
        if (!r.valid()) break;
        if (r.U8(2) == n) return r.U16(0);
    }
    return 0;
}

} // namespace Kivo::Application
