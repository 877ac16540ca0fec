#include "kivo/application/army/ArmySample.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/army/ItemListEntry.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 SampleCopies = 3;
constexpr i32 SampleFunds = 5000;
constexpr i32 SampleCost = 1200;
constexpr u32 LoggedRows = 8;

bool JoinTemplateHero() {
    const Title::TitleCommon* title = Title::TitleCommon::Get();
    const u8* hero = title != nullptr && title->HasData() ? title->HeroTemplate() : nullptr;
    if (hero == nullptr) {
        nn::diag::LogVerbose(0, "kivo: army sample: no title data with a hero template; the army has no hero");
        return false;
    }
    UNIT_PARAM param{};
    const u8 level = 1;
    u32 random = 1;
    if (!CreateUnitParamFromRow(param, hero, title->Templates().stride, nullptr, &level, &random, nullptr) ||
        FindMember(g_army, GetUnitId(param)) != nullptr)
        return false;
    return AddMember(g_army, param, nullptr, AddMemberTakeEquipment) != nullptr;
}

constexpr u32 SampleArmyLastItem = 7;

// Every row of a table (ids first .. first + rows - 1, at most `last`) that has a row of its
// own, a few copies each.
void StockRows(const DataTable& table, u32 first, u32 last) {
    const i32 rows = table.RowsInside() ? table.Count() : 0;
    // Item row 0 is no item; ability row 0 is ability 1000.
    for (i32 r = first == 0 ? 1 : 0; r < rows && first + static_cast<u32>(r) <= last; ++r)
        SetItemCount(g_army, first + static_cast<u32>(r), SampleCopies);
}

void LogItemRows(const ORDER_LISTS& lists) {
    std::vector<u16> ids;
    for (u32 k = 0; k < GeneralOwnedIds && lists.list1[k] != 0; ++k)
        ids.push_back(lists.list1[k]);
    // Listed from highest id down, so that the sort visibly puts them back in acquisition order.
    std::vector<u16> sorted(ids.rbegin(), ids.rend());
    SortItemIds(lists, 0, sorted.data(), static_cast<int>(sorted.size()));
    std::vector<ItemListEntry> rows(sorted.size());
    BuildItemList(rows.data(), sorted.data(), static_cast<i32>(sorted.size()), false, false, 0, false);
    for (u32 i = 0; i < rows.size() && i < LoggedRows; ++i) {
        const char* name = GetItemName(static_cast<ITEM_ID>(rows[i].id), true, false);
        nn::diag::LogVerbose(
            1, "kivo: army sample: item row %u: id %u \"%s\", %u owned, %u in use, price %u, flags %#x", i, rows[i].id,
            name != nullptr ? name : "", rows[i].ownedCount, rows[i].inUseCount, rows[i].price, rows[i].flags);
    }
    nn::diag::LogVerbose(1, "kivo: army sample: %u item rows in acquisition order%s", static_cast<u32>(rows.size()),
                         sorted == ids ? "" : " (the sort disagrees with the list)");
}

void LogUnitList() {
    auto entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
    const u32 count = BuildArmyUnitList(entries.get());
    for (u32 i = 0; i < count; ++i) {
        const UnitListEntry& e = entries[i];
        nn::diag::LogVerbose(
            1,
            "kivo: army sample: list entry %u: number %u, roster slot %d, unit %u, class %u, level %u, "
            "palette %u, motion %u",
            i, e.number, e.rosterSlot, GetUnitId(*e.unit), e.unit->classId, e.unit->level,
            SelectPaletteVariant(*e.unit), e.motion);
    }
    nn::diag::LogVerbose(1, "kivo: army sample: %u units listed in roster order", count);

    // The sort dialog's choice for the army list: highest level first, then by number.
    ORDER_LISTS& orders = GetProgressRecord().work.orders;
    u8 savedOrder[10];
    std::memcpy(savedOrder, orders.head, sizeof savedOrder);
    MoveSortCriterion(orders, 0, 1, 0);
    const bool unsorted = SortArmyUnitList(entries.get(), count);
    g_gameProgress.options = static_cast<u8>(g_gameProgress.options | ProgressOptionSortArmyList);
    const bool one = SortArmyUnitList(entries.get(), 1);
    const bool sorted = SortArmyUnitList(entries.get(), count);
    std::string order;
    for (const ROSTER_ORDER_ENTRY& e : GetProgressRecord().work.rosterOrder) {
        if (e.slot < 0 || e.slot >= static_cast<int>(ArmyRosterSlots) || g_army.roster[e.slot].inUse == 0) continue;
        const UNIT_PARAM& p = g_army.roster[e.slot].param;
        order += " " + std::to_string(GetUnitId(p)) + "/" + std::to_string(p.level) + "#" + std::to_string(e.value);
    }
    nn::diag::LogVerbose(1,
                         "kivo: army sample: sort without the option %d, of one entry %d, by level %d; roster order "
                         "(unit/level#number):%s",
                         unsorted, one, sorted, order.c_str());
    g_gameProgress.options = static_cast<u8>(g_gameProgress.options & ~ProgressOptionSortArmyList);
    std::memcpy(orders.head, savedOrder, sizeof savedOrder);
}

// The roster as sortie records (no battle yet): listed in record order, greyed in mode 5, and
// one record dropped again.
void LogSortieList() {
    g_unitMarkerList.Clear();
    for (ARMY_UNIT_SLOT& m : g_army.roster)
        if (m.inUse != 0) g_unitMarkerList.Add(UnitMarkerEntry{&m.param, nullptr, m.param.rosterIndex}, false);
    auto entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
    for (u8 mode : {0, 5}) {
        SetUnitListMode(mode);
        const u32 count = BuildSortieUnitList(entries.get());
        std::string rows;
        for (u32 i = 0; i < count; ++i)
            rows += " " + std::to_string(entries[i].number) + (entries[i].flags & UnitEntryUnavailable ? "g" : "");
        nn::diag::LogVerbose(1, "kivo: army sample: sortie list in mode %u: %u entries (number, g greyed):%s", mode,
                             count, rows.c_str());
    }
    SetUnitListMode(0);
    UNIT_PARAM* first = g_unitMarkerList.entries[0].param;
    RemoveSortieRecord(first);
    nn::diag::LogVerbose(1, "kivo: army sample: sortie record of roster slot 0 dropped: %d records, found again %d",
                         g_unitMarkerList.count, FindSortieRecordByParam(first) != nullptr);
    g_unitMarkerList.Clear();
}

void LogClassList() {
    PrepareOrganize(0);
    ClassListEntry entries[ClassRecords];
    const u32 count = BuildClassListEntries(entries);
    for (u32 i = 0; i < count; ++i) {
        const ClassListEntry& e = entries[i];
        nn::diag::LogVerbose(1,
                             "kivo: army sample: class entry %u: class %u, %u units, %u looks (shown %d%s), item count "
                             "%d, level %u parameters %d %d %d",
                             i, e.classId, e.unitCount, e.variantCount, e.shownVariant, e.shownNew ? ", new" : "",
                             e.itemCount, e.level, e.params[0], e.params[1], e.params[2]);
    }
    nn::diag::LogVerbose(
        1, "kivo: army sample: organize prepared: %u equipped copies, %u class entries",
        [] {
            u32 n = 0;
            for (u32 id = 0; id < StockItemSlots; ++id)
                n += g_equippedStock.blocks[0].itemCount[id];
            return n;
        }(),
        count);
}

// The sample stage's unit data table: a story unit joins, leaves and comes back from the copy
// the army kept, and two generic units of one row take names unique in the army.
constexpr int SampleChapter = 1;
constexpr u16 SampleStage = 1;
constexpr int SampleUnitBlock = 1;
constexpr u16 SampleJoiner = 2;
constexpr u32 SampleGenericRow = 2;

void LogMember(const char* what, const UNIT_PARAM& p) {
    nn::diag::LogVerbose(1, "kivo: army sample: %s unit %u (%s), class %u, level %u, colour %u, marks %#x", what,
                         GetUnitId(p), UnitDisplayName(p).c_str(), p.classId, p.level, p.variantFlags & ColourMask,
                         p.variantFlags & (EventJoinMark | TemporaryMark));
}

void RunMembershipSample() {
    EVENT_PROGRESS_DATA stage{};
    stage.stageNumber = SampleStage;
    g_eventDataManager.LoadStage(&stage, SampleChapter, false);
    i32 size = 0;
    const void* block = g_eventDataManager.GetStageBlock(7, SampleUnitBlock, &size);
    const UnitDataTable table =
        UnitDataTable::Open(block, size > 0 ? static_cast<u32>(size) : 0, "of stage 1 (file 901/1, block 1)");
    nn::diag::LogVerbose(1, "kivo: army sample: unit data table with %u rows", table.Rows());
    UNIT_PARAM out{};
    const int joined = JoinUnitFromData(out, table, SampleJoiner, 0);
    if (joined == 1) LogMember("joined from the unit data:", out);
    const int removed = RemoveArmyUnit(0, SampleJoiner, false, true);
    nn::diag::LogVerbose(1, "kivo: army sample: unit %u leaves (%d), its copy kept: %u", SampleJoiner, removed,
                         g_lastRemovedUnit.valid);
    UNIT_PARAM back{};
    if (BuildUnitFromData(back, table, SampleJoiner) == 0) {
        LogMember(back.origin == 2 ? "built back from the kept copy:" : "built anew from its row:", back);
        const STORED_NAME name = g_lastRemovedUnit.valid != 0 ? g_lastRemovedUnit.slot.name : STORED_NAME{};
        if (AddMember(g_army, back, &name, AddMemberTakeEquipment) == nullptr)
            nn::diag::LogVerbose(0, "kivo: army sample: no free slot");
    }
    const int again = JoinUnitFromData(out, table, SampleJoiner, 0);
    u32 slots = 0;
    for (const ARMY_UNIT_SLOT& m : g_army.roster)
        slots += m.inUse != 0 && GetUnitId(m.param) == SampleJoiner ? 1 : 0;
    nn::diag::LogVerbose(1, "kivo: army sample: joining unit %u again gives %d; it holds %u roster slot(s)",
                         SampleJoiner, again, slots);
    for (int k = 0; k < 2; ++k) {
        UNIT_PARAM generic{};
        if (CreateGenericUnit(generic, table, SampleGenericRow, 0) != 0) break;
        LogMember("generic unit of row 2:", generic);
        AddMember(g_army, generic, nullptr, AddMemberTakeEquipment);
    }
    g_eventDataManager.UnloadStage();
}

void LogEquipment(const char* what, const ARMY_UNIT_SLOT& m) {
    const u16* e = m.param.equipment.itemIds;
    nn::diag::LogVerbose(1, "kivo: army sample: %s unit %u wears %u %u %u %u %u %u %u", what, GetUnitId(m.param), e[0],
                         e[1], e[2], e[3], e[4], e[5], e[6]);
}

// Every member equips itself from what the members before it left free; then the first one
// takes everything off, and the first stocked weapon leaves every unit.
// The copies the roster wears and the equipped tally's count of them, which must agree.
void LogWorn(const char* when) {
    u32 worn = 0, tally = 0;
    for (u32 id = 1; id <= ItemTableLastId; ++id) {
        worn += CountEquippedArms(g_army, id);
        tally += GetEquippedCount(g_equippedStock, id);
    }
    nn::diag::LogVerbose(1, "kivo: army sample: %s: %u copies worn, the tally counts %u", when, worn, tally);
}

void RunEquipmentSample() {
    // The members joined with what their templates gave them; the tally starts from them.
    RecountEquippedItems(false);
    for (ARMY_UNIT_SLOT& m : g_army.roster) {
        if (m.inUse == 0) continue;
        nn::diag::LogVerbose(
            1, "kivo: army sample: unit %u: select line %u (special %u), class change line %u, check %u",
            GetUnitId(m.param), GetUnitSelectTextId(&m.param, false), GetUnitSelectTextId(&m.param, true),
            GetUnitClassChangeTextId(&m.param), CheckUnitUsable(&m.param));
        if (AutoEquipUnit(&m.param) == 1) LogEquipment("auto-equipped:", m);
    }
    UNIT_PARAM outside = g_army.roster[0].param;
    nn::diag::LogVerbose(1, "kivo: army sample: unequipping a copy outside the roster gives %u",
                         UnequipAll(&outside, false));
    LogWorn("auto-equipped");
    nn::diag::LogVerbose(1, "kivo: army sample: roster slot 0 unequips: %u",
                         UnequipAll(&g_army.roster[0].param, false));
    LogWorn("unequipped");
    for (u32 k = 0; k < GeneralOwnedIds && ObtainedIdLists().list1[k] != 0; ++k) {
        const u16 id = ObtainedIdLists().list1[k];
        if (CountEquippedArms(g_army, id) == 0) continue;
        const u32 before = CountEquippedArms(g_army, id);
        const bool changed = RemoveItemFromAllUnits(id);
        nn::diag::LogVerbose(1, "kivo: army sample: id %u leaves every unit (%s): worn %u, then %u", id,
                             changed ? "changed" : "unchanged", before, CountEquippedArms(g_army, id));
        break;
    }
    LogWorn("removed");
    if (AutoEquipUnit(&g_army.roster[0].param) == 1) LogEquipment("auto-equipped again:", g_army.roster[0]);
    LogWorn("equipped again");
}

// A battle's points buy reward items by grade; the leader falls and is revived; the roster
// recovers as after a battle.
void RunRewardSample() {
    struct Exchange {
        u8 grade;
        i32 pool;
    };
    static constexpr Exchange Exchanges[] = {{0, 250}, {1, 250}, {3, 300}};
    for (const Exchange& x : Exchanges) {
        g_army.pointPool = x.pool;
        ExchangeResult got;
        u32 total = 0;
        const bool given = ExchangePoints(g_army, got, total, x.grade);
        nn::diag::LogVerbose(
            1, "kivo: army sample: grade %u with %d points: %s, %u of id %u, %u in money, %d points left", x.grade,
            x.pool, given ? "exchanged" : "nothing", got.count, got.id, total, g_army.pointPool);
    }
    g_army.pointPool = 0;
    nn::diag::LogVerbose(1, "kivo: army sample: one more ember stone acquired for %u in money",
                         AcquireItemMoney(g_army, 5));
    ARMY_UNIT_SLOT* leader = FindMember(g_army, 1);
    if (leader == nullptr) return;
    leader->param.templateMarker = 0;
    leader->param.pool0 = 0;
    ReviveLeader(g_army);
    nn::diag::LogVerbose(1, "kivo: army sample: the leader revived: state %u, hit points %u of %u",
                         leader->param.templateMarker, leader->param.pool0, leader->param.derived[0]);
    u32 points[ArmyRosterSlots] = {};
    for (u32 i = 0; i < ArmyRosterSlots; ++i)
        points[i] = g_army.roster[i].inUse != 0 ? 30 : 0;
    const u32 unplaced = AwardUnitPoints(g_army, nullptr, points, 5);
    nn::diag::LogVerbose(1, "kivo: army sample: 30 points awarded to each member: %u did not fit, the leader holds %u",
                         unplaced, leader->points);
    u32 random = 1;
    RerollRandomStats(g_army, random);
    nn::diag::LogVerbose(1, "kivo: army sample: random stats rolled again: the leader's is %u", leader->param.stat10);
    RecoverAfterBattle(g_army);
    u32 full = 0, members = 0;
    for (const ARMY_UNIT_SLOT& m : g_army.roster) {
        if (m.inUse == 0) continue;
        ++members;
        full += m.param.pool0 == m.param.derived[0] ? 1 : 0;
    }
    nn::diag::LogVerbose(1, "kivo: army sample: recovered after a battle: %u of %u members at full hit points", full,
                         members);
}

// A sortie's level sync and slot marks, class levels and the skills they reach, a member taking
// another's skill state, the union name as shown, magic and items used on members, and the
// members' lines and checks.
void RunRosterSteps();

// The steps change levels, skills, stock and the formation; the screens that share the sample
// army get it back as it was.
void RunRosterSample() {
    const auto army = std::make_unique<ARMY>(g_army);
    const auto part = std::make_unique<ARMY_SAVE_PART>(*GetGameImageState().armyPart);
    const auto progress = std::make_unique<GAME_PROGRESS_RECORD>(GetProgressRecord());
    const GAME_PROGRESS armyProgress = g_gameProgress;
    const auto equipped = std::make_unique<EquippedStock>(g_equippedStock);
    RunRosterSteps();
    g_army = *army;
    *GetGameImageState().armyPart = *part;
    GetProgressRecord() = *progress;
    g_gameProgress = armyProgress;
    g_equippedStock = *equipped;
}

void RunRosterSteps() {
    ARMY_UNIT_SLOT* leader = FindMember(g_army, 1);
    if (leader == nullptr) return;
    const int slot = leader->param.rosterIndex;
    // The most experienced member shows the sync.
    ARMY_UNIT_SLOT* high = leader;
    for (ARMY_UNIT_SLOT& m : g_army.roster)
        if (m.inUse != 0 && m.param.level > high->param.level) high = &m;
    const u8 own = high->param.level;
    ApplyLevelSync(g_army, 2);
    nn::diag::LogVerbose(1, "kivo: army sample: level sync 2: unit %u at level %d of %u (flag %u), hit points %u of %u",
                         GetUnitId(high->param), GetEffectiveLevel(high->param), own, high->param.levelSync,
                         high->param.pool0, high->param.derived[0]);
    RestoreOwnLevels(g_army);
    nn::diag::LogVerbose(1, "kivo: army sample: own levels back: unit %u at level %d (flag %u), hit points %u of %u",
                         GetUnitId(high->param), GetEffectiveLevel(high->param), high->param.levelSync,
                         high->param.pool0, high->param.derived[0]);
    g_army.entryBytesB[slot] = 7;
    ResetSlotMarks(g_army);
    const u8 cleared = leader->param.slotMark;
    RestoreSlotMarks(g_army);
    nn::diag::LogVerbose(1, "kivo: army sample: slot marks reset to %u and restored to %u", cleared,
                         leader->param.slotMark);
    // A skill a member's class opens at a class level the member does not hold yet: usable once
    // the class level is raised.
    const DataTable skills = g_battleDataManager.abilityKindTable();
    bool shown = false;
    for (u32 s = 0; s < ArmyRosterSlots && !shown; ++s) {
        const ARMY_UNIT_SLOT& m = g_army.roster[s];
        const u8 column = g_battleDataManager.classTable().RowOrFirst(m.param.classId).U8(83);
        if (m.inUse == 0 || column == 0) continue;
        for (i32 row = 1; skills.RowsInside() && row < skills.Count() && !shown; ++row) {
            const u8 need = skills.Row(row).U8(16u + column);
            if (need == 0 || need == 255 || skills.Row(row).U8(94) != 0) continue;
            const int member = static_cast<int>(s);
            const bool before = CanUnitUseSkill(g_army, member, static_cast<u16>(row), nullptr);
            SetClassLevel(g_army, member, m.param.classId, need);
            nn::diag::LogVerbose(1, "kivo: army sample: unit %u, skill %d at class level %u: usable %d, then %d",
                                 GetUnitId(m.param), row, need, before ? 1 : 0,
                                 CanUnitUseSkill(g_army, member, static_cast<u16>(row), nullptr) ? 1 : 0);
            SetClassLevel(g_army, member, m.param.classId, 0);
            shown = true;
        }
    }
    // The leader takes over a member's skill state.
    for (u32 other = 0; other < ArmyRosterSlots; ++other) {
        ARMY_UNIT_SLOT& m = g_army.roster[other];
        if (m.inUse == 0 || static_cast<int>(other) == slot) continue;
        // The member has learned skill 2 (as a battle teaches it).
        constexpr u16 skill = 2;
        SetLearnedBit(RosterProgress(static_cast<int>(other))->part128, skill);
        const bool before = CanLeaderUseSkill(g_army, skill, nullptr);
        m.points = leader->points + 40;
        InheritMemberProgress(g_army, slot, static_cast<int>(other));
        nn::diag::LogVerbose(1,
                             "kivo: army sample: the leader inherits roster slot %u: points %u, skill %u usable %d "
                             "then %d, by unit %u %d",
                             other, leader->points, skill, before ? 1 : 0,
                             CanLeaderUseSkill(g_army, skill, nullptr) ? 1 : 0, GetUnitId(m.param),
                             CanUnitUseSkill(g_army, static_cast<int>(other), skill, nullptr) ? 1 : 0);
        break;
    }
    nn::diag::LogVerbose(1, "kivo: army sample: union name shown \"%s\"", GetUnionNameText(g_army));
    AutoAssignMagic(g_army, slot);
    u32 magic = 0;
    for (u16 id : leader->param.setSpells)
        magic += id != 0 ? 1 : 0;
    nn::diag::LogVerbose(1, "kivo: army sample: magic chosen for the leader: %u (first %u)", magic,
                         leader->param.setSpells[0]);
    // The sample's consumable with an effect: 40 points towards the leader's level.
    constexpr u16 Charm = 1003;
    const u32 copies = GetStock(g_army.stock, Charm);
    const bool used = UseConsumable(g_army, &leader->param, slot, 0, Charm);
    nn::diag::LogVerbose(1, "kivo: army sample: consumable %u used on the leader: %d, %u copies then %u", Charm,
                         used ? 1 : 0, copies, GetStock(g_army.stock, Charm));
    AbilityItemEffect effect;
    const u8 level = leader->param.level;
    const bool held = UseItemOnRosterUnit(g_army, effect, slot, 5, Charm);
    nn::diag::LogVerbose(1,
                         "kivo: army sample: ability item %u on the leader: held %d, kind %u, applied %d, level %u "
                         "then %u, %u copies left",
                         Charm, held ? 1 : 0, effect.kind, effect.applied ? 1 : 0, level, leader->param.level,
                         GetStock(g_army.stock, Charm));
    u32 random = 1;
    nn::diag::LogVerbose(
        1, "kivo: army sample: the leader's lines %u and %u, leader-like %d, ability 1147 check %u, %u related units",
        GetUnitCommentTextId(&leader->param, &random), GetUnitCommentTextId2(&leader->param, false),
        IsUnitLeaderLike(&leader->param) ? 1 : 0, CheckAbility1147Action(&leader->param, nullptr),
        BuildSameGroupUnitList(nullptr, &leader->param, true));
    leader->param.heldArts[0] = 12;
    const u8* arts = MarkUnitArtsKnown(&leader->param);
    nn::diag::LogVerbose(1, "kivo: army sample: the leader's art 12 is known: %d",
                         arts != nullptr && ((arts[1] >> 4) & 1) != 0 ? 1 : 0);
    leader->param.heldArts[0] = 0;
    // The leader alone in formation set 1, the current set: a solo team once script bit 31 says
    // who stands in it.
    GAME_PROGRESS_WORK& work = GetProgressRecord().work;
    const FORMATION_CELL kept = work.formations[1][0];
    const int keptSet = GetFormationSet(work);
    work.formations[1][0] = {1, 1, static_cast<i8>(slot), 0};
    SetFormationSet(work, 1);
    const bool alone = IsSoloTeam();
    const FlagStore store = GameFlagWorkStore();
    u8* bit31 = store.bytes != nullptr ? &store.bytes[TriggerBitsAt + 3] : nullptr;
    const u8 keptBits = bit31 != nullptr ? *bit31 : 0;
    if (bit31 != nullptr) *bit31 = static_cast<u8>(keptBits | 0x80);
    nn::diag::LogVerbose(1, "kivo: army sample: formation set %d holds %u unit(s): solo %d, with script bit 31 %d",
                         GetFormationSet(work), CountSortieTeamUnits(work), alone ? 1 : 0, IsSoloTeam() ? 1 : 0);
    if (bit31 != nullptr) *bit31 = keptBits;
    work.formations[1][0] = kept;
    SetFormationSet(work, keptSet);
    u8 classes[ClassRecords];
    nn::diag::LogVerbose(1, "kivo: army sample: %u classes to change to, class 2's item %u",
                         FillClassChangeRows(classes), GetClassItemId(2));
}

} // namespace

bool RunArmySample() {
    const bool joined = JoinTemplateHero();
    // The items the menu samples are written over; later rows (the upgrade's vest) are the
    // story's own.
    StockRows(g_battleDataManager.itemTable(), 0, SampleArmyLastItem);
    StockRows(g_battleDataManager.abilityTable(), 1000, 1999);
    AddFunds(g_army, g_gameProgress, SampleFunds);
    AddFunds(g_army, g_gameProgress, -SampleCost);
    // One copy of the last stocked item with a spare goes back for money.
    for (u32 k = GeneralOwnedIds; k-- > 0;) {
        const u16 id = ObtainedIdLists().list1[k];
        if (id == 0 || SellableCount(g_army, id) < 2) continue;
        const u32 before = g_army.money;
        if (SellItems(g_army, g_gameProgress, id, 1))
            nn::diag::LogVerbose(1, "kivo: army sample: sold 1 of id %u for %u", id, g_army.money - before);
        break;
    }
    RunMembershipSample();
    RunEquipmentSample();
    RunRewardSample();
    RunRosterSample();
    for (u32 slot : {0u, 1u}) {
        const STORED_NAME name = GetMemberNameData(g_army, slot);
        nn::diag::LogVerbose(1, "kivo: army sample: name data of roster slot %u: \"%s\", name id %u, variant %u", slot,
                             name.text, name.defaultNameId, name.languageTag);
    }
    // The lists draw every member's unit: their graphics come in as a game start reads them.
    ReadAll(g_army, false);
    u32 read = 0;
    for (const ARMY_UNIT_SLOT& e : g_army.roster)
        read += e.inUse != 0 && g_unitGraphicTable != nullptr && g_unitGraphicTable->Contains(GetRecordUnitGraphic(e.param));
    nn::diag::LogVerbose(1, "kivo: army sample: unit graphics of %u roster units resident", read);
    LogArmySummary(g_army, "sample");
    LogItemRows(ObtainedIdLists());
    LogUnitList();
    LogSortieList();
    LogClassList();
    return joined;
}

} // namespace Kivo::Application
