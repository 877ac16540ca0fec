#include "kivo/application/save/GameImage.h"

#include "kivo/application/battle/BattleManager.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/UnitRecordStream.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/SaveDataBase.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "nn/os/Tick.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

GameImageSerialisers g_serialisers;

ARMY_SAVE_PART g_armyPart{};
GAME_PROGRESS_RECORD g_progress{};
BATTLE_SAVE_PART g_battle{};

// Versions at which a stored form changed.
namespace V {
constexpr u32 NameBlocks = 0x81000020, NameIds = 0x81000068;
constexpr u32 FullRoster = 0x81000048, RosterValue2 = 0x81000035, RosterPart256 = 0x81000076,
              RosterParts320 = 0x81000088;
constexpr u32 StockByteCounts = 0x81000022, StockWide = 0x81000031, StockAll1000 = 0x81000044, Stock16 = 0x81000047,
              StockFull = 0x81000066, Item292Kept = 0x81000101;
constexpr u32 ShortInstances = 0x81000023, FullInstances = 0x81000050, Numbers = 0x81000097;
constexpr u32 Value7 = 0x81000043, EntryTables = 0x81000086, SlotsInUse = 0x81000093;
constexpr u32 LongHead = 0x81000049, FullHead = 0x81000100, Lists12Full = 0x81000066, List1Long = 0x81000042,
              List2Long = 0x81000044, Lists45Full = 0x81000032, Lists45Mid = 0x81000013, Table2688Full = 0x81000082,
              ExtraFour = 0x81000012, Formations5 = 0x81000052, Table120 = 0x81000089;
constexpr u32 EntryFree = 0x81000098, EntryFreeMid = 0x81000097, EntryLast = 0x81000069;
constexpr u32 Record80Full = 0x81000061, StoredBlob = 0x81000056;
} // namespace V

constexpr u32 BlockCount = 15; // blocks 0-12, the army extension and the earned challenges
static_assert(EarnedChallengeSize == sizeof BattleManager::earnedChallenges);
constexpr u32 ReservedBlock = 128;

u64 ReadU64(SaveReadCursor& in) {
    u8 b[8];
    in.Read(b, 8);
    return ks::util::loadLE64(b);
}

void WriteU64(SaveWriteStream& out, u64 v) {
    u8 b[8];
    ks::util::storeLE64(b, v);
    out.Write(b, 8);
}

bool Bit(const u8* bits, u32 i) {
    return (bits[i >> 3] >> (i & 7) & 1) != 0;
}

// A name record: text, variant byte, name id.
void WriteName(SaveWriteStream& out, const char* text, u32 textBytes, u32 stored, u8 variant, u16 id) {
    u8 buffer[64] = {};
    std::memcpy(buffer, text, textBytes < stored ? textBytes : stored);
    out.Write(buffer, stored);
    out.U8(variant);
    out.U16(id);
}

// Reads a name record of `version`; `text` has room for `room` bytes, the last kept 0 when
// `terminate` is set.
void ReadName(u32 version, SaveReadCursor& in, char* text, u32 room, u32 stored, u32 legacy, u32 cut, bool terminate,
              u8& variant, u16& id) {
    u8 buffer[64] = {};
    std::memset(text, 0, room);
    if (version < V::NameBlocks) {
        in.Read(buffer, legacy);
        const u32 n = cut < room ? cut : room;
        if (g_serialisers.convertLegacyName != nullptr)
            g_serialisers.convertLegacyName(buffer, legacy, text, n);
        else
            DecodeOldName(buffer, legacy, text, n < room ? n : room - 1);
        variant = u8(GetLanguage() + 1);
        id = 0;
    } else {
        in.Read(buffer, stored);
        std::memcpy(text, buffer, stored < room ? stored : room);
        variant = 0;
        id = 0;
        if (version >= V::NameIds) {
            variant = in.U8();
            id = in.U16();
        }
    }
    if (terminate) text[room - 1] = 0;
}

void WritePairs(SaveWriteStream& out, const SAVE_VALUE_PAIR* pairs, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        out.U8(pairs[i].value);
        out.Zero(3);
        out.U32(pairs[i].word);
    }
}

void ReadPairs(SaveReadCursor& in, SAVE_VALUE_PAIR* pairs, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        pairs[i].value = in.U8();
        in.Skip(3);
        pairs[i].word = in.U32();
    }
}

void WriteU16s(SaveWriteStream& out, const u16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        out.U16(v[i]);
}

void ReadU16s(SaveReadCursor& in, u16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        v[i] = in.U16();
}

// Older stock forms store one count byte per id.
void ReadByteCounts(SaveReadCursor& in, u16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        v[i] = in.U8();
}

void WriteUnit(SaveWriteStream& out, const UNIT_PARAM& param) {
    if (g_serialisers.writeUnitRecord != nullptr)
        g_serialisers.writeUnitRecord(out, param);
    else
        WriteUnitRecord(param, out);
}

void ReadUnit(u32 version, SaveReadCursor& in, UNIT_PARAM& param) {
    if (g_serialisers.readUnitRecord != nullptr)
        g_serialisers.readUnitRecord(version, in, param);
    else
        (void)ReadUnitRecord(param, version, in);
}

void WriteInstances(SaveWriteStream& out, const ITEM_INSTANCES& items, bool full) {
    for (const auto& instance : items.instances)
        if (g_serialisers.writeItemInstance != nullptr)
            g_serialisers.writeItemInstance(out, instance, full);
        else
            out.Write(instance, ItemInstanceSize);
    if (g_serialisers.writeItemInstance != nullptr)
        nn::diag::LogVerbose(1, "kivo: game image: %u item instances written in their record form (%s)",
                             IndividualItemCount, full ? "full" : "kept half");
}

void ReadInstances(u32 version, SaveReadCursor& in, ITEM_INSTANCES& items, bool full) {
    for (auto& instance : items.instances)
        if (g_serialisers.readItemInstance != nullptr)
            g_serialisers.readItemInstance(version, in, instance, full);
        else
            in.Read(instance, ItemInstanceSize);
    if (g_serialisers.readItemInstance != nullptr)
        nn::diag::LogVerbose(1, "kivo: game image: %u item instances read in their record form (%s)",
                             IndividualItemCount, full ? "full" : "kept half");
}

void WriteNumbers(SaveWriteStream& out, const ITEM_INSTANCES& items) {
    for (u32 n : items.numbers)
        out.U32(n);
    out.U32(items.next);
}

void ReadNumbers(SaveReadCursor& in, ITEM_INSTANCES& items) {
    for (u32& n : items.numbers)
        n = in.U32();
    items.next = in.U32();
}

// Older images kept no acquisition numbers: every owned instance gets the next one in id order.
void RebuildNumbers(ITEM_INSTANCES& items, const u8 owned[125]) {
    items.next = 1;
    for (u32 i = 0; i < IndividualItemCount; ++i)
        items.numbers[i] = Bit(owned, i) ? items.next++ : 0;
}

void WriteSlots(SaveWriteStream& out, const CUSTOM_ITEM_SLOT* slots, const ITEM_SLOTS_TAIL& tail) {
    if (g_serialisers.writeItemSlots != nullptr)
        g_serialisers.writeItemSlots(out, slots, tail);
    else
        WriteItemSlots(slots, tail, out);
}

void ReadSlots(u32 version, SaveReadCursor& in, CUSTOM_ITEM_SLOT* slots, ITEM_SLOTS_TAIL& tail) {
    if (g_serialisers.readItemSlots != nullptr)
        g_serialisers.readItemSlots(version, in, slots, tail);
    else if (!ReadItemSlots(slots, tail, version, in)) {
        // A short table leaves no slot of the game in play behind.
        std::memset(static_cast<void*>(slots), 0, sizeof(CUSTOM_ITEM_SLOT) * CustomItemSlots);
        tail = ITEM_SLOTS_TAIL{};
    }
}

void WriteRosterRecord(SaveWriteStream& out, const ARMY_UNIT_SLOT& slot, const ROSTER_SAVE_PART& part) {
    out.U8(slot.inUse);
    WriteName(out, slot.name.text, sizeof slot.name.text, 57, slot.name.languageTag, slot.name.defaultNameId);
    out.Zero(2);
    WriteUnit(out, slot.param);
    out.U32(part.value1);
    WriteBlock128(out, part.part128);
    WriteBlock800(out, part.table);
    out.U32(part.value2);
    WriteBlock256(out, part.part256);
    out.Write(part.part128b, sizeof part.part128b);
    out.Write(part.part192, sizeof part.part192);
}

// Fields an older form does not store are cleared first, so nothing of the game in play
// survives into the loaded one.
void ReadRosterRecord(u32 version, SaveReadCursor& in, ARMY_UNIT_SLOT& slot, ROSTER_SAVE_PART& part) {
    if (version < GameImageVersions::Current) part = ROSTER_SAVE_PART{};
    slot.inUse = in.U8();
    ReadName(version, in, slot.name.text, sizeof slot.name.text, 57, 37, 56, true, slot.name.languageTag,
             slot.name.defaultNameId);
    in.Skip(2);
    // Older records leave fields unstored: they take a new unit's values, not the game in play's.
    InitUnitParam(slot.param);
    ReadUnit(version, in, slot.param);
    part.value1 = in.U32();
    ReadBlock128(version, in, part.part128);
    ReadBlock800(in, part.table);
    if (version < V::RosterValue2) return;
    part.value2 = in.U32();
    if (version >= V::RosterPart256) ReadBlock256(in, part.part256);
    if (version < V::RosterParts320) return;
    in.Read(part.part128b, sizeof part.part128b);
    in.Read(part.part192, sizeof part.part192);
}

void ReadStockImpl(u32 version, SaveReadCursor& in, ArmyStock& stock) {
    if (version >= V::StockFull) {
        ReadU16s(in, stock.itemCount, ArmyItemCounts);
        ReadU16s(in, stock.spellCount, ArmyAbilityCounts);
    } else {
        std::memset(stock.itemCount, 0, sizeof stock.itemCount);
        std::memset(stock.spellCount, 0, sizeof stock.spellCount);
        if (version >= V::Stock16) {
            ReadU16s(in, stock.itemCount, 661);
            ReadU16s(in, stock.spellCount, ArmyAbilityCounts);
        } else {
            ReadByteCounts(in, stock.itemCount, 661);
            const u32 abilities = version >= V::StockAll1000 ? 1000 : version >= V::StockWide ? 632 : 601;
            ReadByteCounts(in, stock.spellCount, abilities);
        }
    }
    if (version >= V::StockByteCounts) {
        in.Read(stock.secondBlockOwned, sizeof stock.secondBlockOwned);
        in.Read(stock.instanceOwned, sizeof stock.instanceOwned);
    } else {
        std::memset(stock.secondBlockOwned, 0, sizeof stock.secondBlockOwned);
        std::memset(stock.instanceOwned, 0, sizeof stock.instanceOwned);
    }
    if (version < V::Item292Kept) stock.itemCount[292] = 0;
}

void ClearEntryManager(ENTRY_MANAGER& entry) {
    entry.resources.ReleaseAll();
    std::memset(static_cast<void*>(&entry.army), 0, sizeof entry.army);
    std::memset(entry.records, 0, sizeof entry.records);
    entry.count = 0;
    entry.stageSnapshot = StageSnapshot{};
}

} // namespace

void WriteArmyStock(SaveWriteStream& out, const ArmyStock& stock) {
    WriteU16s(out, stock.itemCount, ArmyItemCounts);
    WriteU16s(out, stock.spellCount, ArmyAbilityCounts);
    out.Write(stock.secondBlockOwned, sizeof stock.secondBlockOwned);
    out.Write(stock.instanceOwned, sizeof stock.instanceOwned);
}

void ReadArmyStock(u32 version, SaveReadCursor& in, ArmyStock& stock) {
    ReadStockImpl(version, in, stock);
}

void SetGameImageSerialisers(const GameImageSerialisers& serialisers) {
    g_serialisers = serialisers;
}

GameImageState GetGameImageState() {
    return GameImageState{&g_army,
                          &g_armyPart,
                          &g_progress,
                          &g_battle,
                          &g_entryManager,
                          &g_gameProgress,
                          g_battleManager.earnedChallenges};
}

GAME_PROGRESS_RECORD& GetProgressRecord() {
    return g_progress;
}

GAME_DATE GetProgressDate() {
    GAME_DATE d;
    d.dayCount = g_progress.valueA32;
    d.year = g_progress.valueA16;
    d.month = g_progress.valueA8[0];
    d.day = g_progress.valueA8[1];
    return d;
}

void SetProgressDate(const GAME_DATE& date) {
    g_progress.valueA32 = date.dayCount;
    g_progress.valueA16 = date.year;
    g_progress.valueA8[0] = date.month;
    g_progress.valueA8[1] = date.day;
}

static_assert(sizeof(GAME_PROGRESS_RECORD::table68) == ProgressCounterCount * 4);

u32 GetPeriodCounter(int counter) {
    if (counter < 0 || counter >= ProgressCounterCount) return 0;
    u32 v;
    std::memcpy(&v, g_progress.table68 + counter * 4, 4);
    return v;
}

void StepPeriodCounter(int counter, i32 step) {
    if (counter < 0 || counter >= ProgressCounterCount) return;
    const u32 v = GetPeriodCounter(counter) + static_cast<u32>(step);
    std::memcpy(g_progress.table68 + counter * 4, &v, 4);
}

static_assert(ProgressPlayFramesAt + 8 <= sizeof(GAME_PROGRESS_RECORD));

u64 GetProgressPlayFrames() {
    u64 v;
    std::memcpy(&v, reinterpret_cast<const u8*>(&g_progress) + ProgressPlayFramesAt, 8);
    return v;
}

void AdvanceProgressPlayFrames() {
    const u64 v = GetProgressPlayFrames();
    if (v >= ProgressPlayFrameLimit) return;
    const u64 next = v + 1;
    std::memcpy(reinterpret_cast<u8*>(&g_progress) + ProgressPlayFramesAt, &next, 8);
}

void WriteArmyBlock(SaveWriteStream& out, const GameImageState& state) {
    const ARMY& army = *state.army;
    const ARMY_SAVE_PART& part = *state.armyPart;
    out.U32(part.armyWord);
    WriteName(out, army.firstName.text, sizeof army.firstName.text, 49, army.firstName.languageTag,
              army.firstName.defaultNameId);
    WriteName(out, army.secondName.text, sizeof army.secondName.text, 57, army.secondName.languageTag,
              army.secondName.defaultNameId);
    out.U8(part.flagByte);
    out.U8(0);
    for (u32 i = 0; i < ArmyRosterSlots; ++i)
        WriteRosterRecord(out, army.roster[i], part.roster[i]);
    WritePairs(out, part.table80, 80);
    WriteArmyStock(out, army.stock);
    WriteSlots(out, army.customSlots, part.slotsTail);
    out.U32(part.words[0]);
    out.U32(part.words[1]);
    WriteInstances(out, part.items, true);
    WriteNumbers(out, part.items);
    out.Write(part.value7, sizeof part.value7);
    out.U8(0);
    out.Write(army.entryBytesA, sizeof army.entryBytesA);
    out.Write(army.entryBytesB, sizeof army.entryBytesB);
    out.Write(part.slotsInUse, sizeof part.slotsInUse);
}

void ReadArmyBlock(u32 version, SaveReadCursor& in, const GameImageState& state) {
    ARMY& army = *state.army;
    ARMY_SAVE_PART& part = *state.armyPart;
    part.armyWord = in.U32();
    ReadName(version, in, army.firstName.text, sizeof army.firstName.text, 49, 25, 48, false,
             army.firstName.languageTag, army.firstName.defaultNameId);
    ReadName(version, in, army.secondName.text, sizeof army.secondName.text, 57, 37, 56, true,
             army.secondName.languageTag, army.secondName.defaultNameId);
    part.flagByte = in.U8();
    in.Skip(1);
    const u32 roster = version < V::FullRoster ? 55 : ArmyRosterSlots;
    for (u32 i = 0; i < roster; ++i)
        ReadRosterRecord(version, in, army.roster[i], part.roster[i]);
    for (u32 i = roster; i < ArmyRosterSlots; ++i) {
        std::memset(static_cast<void*>(&army.roster[i]), 0, sizeof army.roster[i]);
        part.roster[i] = ROSTER_SAVE_PART{};
    }
    ReadPairs(in, part.table80, 80);
    ReadArmyStock(version, in, army.stock);
    ReadSlots(version, in, army.customSlots, part.slotsTail);
    part.words[0] = in.U32();
    part.words[1] = in.U32();
    if (version >= V::FullInstances)
        ReadInstances(version, in, part.items, true);
    else if (version >= V::ShortInstances)
        ReadInstances(version, in, part.items, false);
    else
        std::memset(part.items.instances, 0, sizeof part.items.instances);
    if (version >= V::Numbers)
        ReadNumbers(in, part.items);
    else
        RebuildNumbers(part.items, army.stock.secondBlockOwned);
    if (version >= V::Value7) {
        in.Read(part.value7, sizeof part.value7);
        in.Skip(1);
    } else {
        std::memset(part.value7, 0, sizeof part.value7);
    }
    if (version >= V::EntryTables) {
        in.Read(army.entryBytesA, sizeof army.entryBytesA);
        in.Read(army.entryBytesB, sizeof army.entryBytesB);
    } else {
        std::memset(army.entryBytesA, 0, sizeof army.entryBytesA);
        std::memset(army.entryBytesB, 0, sizeof army.entryBytesB);
        for (u32 i = 0; i < ArmyRosterSlots; ++i) {
            u8 b160;
            std::memcpy(&b160, reinterpret_cast<const u8*>(&army.roster[i].param) + 160, 1);
            if (army.roster[i].inUse && b160 != 0) army.entryBytesB[i] = b160;
        }
    }
    if (version >= V::SlotsInUse) {
        in.Read(part.slotsInUse, sizeof part.slotsInUse);
    } else {
        std::memset(part.slotsInUse, 0, sizeof part.slotsInUse);
        for (u32 i = 0; i < CustomItemSlots; ++i)
            if (army.customSlots[i].inUse != 0) part.slotsInUse[i >> 3] = u8(part.slotsInUse[i >> 3] | 1u << (i & 7));
    }
    EmptySecondName(army);
}

void EmptySecondName(ARMY& army) {
    std::memset(army.secondName.text, 0, sizeof army.secondName.text);
    army.secondName.defaultNameId = 0;
    army.secondName.languageTag = u8(GetLanguage() + 1);
}

void WriteProgressBlock(SaveWriteStream& out, const GAME_PROGRESS_RECORD& p, const GAME_PROGRESS* sortie) {
    for (const PROGRESS_ENTRY& e : p.entries) {
        WriteU64(out, e.value);
        out.U16(e.word);
        out.Zero(6);
    }
    const ORDER_LISTS& o = p.work.orders;
    out.Write(o.head, sizeof o.head);
    out.U8(0);
    WriteU16s(out, o.list1, ORDER_LISTS::List1Size);
    WriteU16s(out, o.list2, ORDER_LISTS::List2Size);
    WriteU16s(out, o.list3, ORDER_LISTS::List3Size);
    WriteU16s(out, o.list4, ORDER_LISTS::List4Size);
    WriteU16s(out, o.list5, ORDER_LISTS::List5Size);
    out.U32(p.valueA32);
    out.U16(p.valueA16);
    out.Write(p.valueA8, 2);
    out.U16(p.valueA16b);
    out.Zero(3);
    out.Write(p.table512, sizeof p.table512);
    out.Write(p.table68, sizeof p.table68);
    out.Write(p.table2688, sizeof p.table2688);
    WriteU64(out, p.value64);
    out.Write(p.table7040, sizeof p.table7040);
    for (const ROSTER_ORDER_ENTRY& e : p.work.rosterOrder) {
        out.U8(e.value);
        out.U8(u8(e.slot));
    }
    for (u32 k = 0; k < 30; ++k) {
        out.U8(sortie != nullptr ? u8(sortie->sortieSlots[k][0]) : u8(k + 1));
        out.U8(sortie != nullptr ? u8(sortie->sortieSlots[k][1]) : 255);
    }
    for (const auto& formation : p.work.formations)
        for (const FORMATION_CELL& c : formation) {
            out.U8(u8(c.x));
            out.U8(u8(c.y));
            out.U8(u8(c.slot));
            out.U8(c.spare);
        }
    // The current set as a 16-bit word in the two bytes after the sets.
    out.U16(p.work.formationSet);
    out.U32(p.valueB32);
    out.U16(p.valueB16);
    out.Write(p.valueB8, 2);
    out.U32(p.valueB32b);
    out.U8(p.count);
    out.Write(p.table120, sizeof p.table120);
    out.Zero(4);
}

void ReadProgressBlock(u32 version, SaveReadCursor& in, GAME_PROGRESS_RECORD& p, const ARMY& army,
                       GAME_PROGRESS* sortie) {
    for (PROGRESS_ENTRY& e : p.entries) {
        e.value = ReadU64(in);
        e.word = in.U16();
        in.Skip(6);
    }
    ORDER_LISTS& o = p.work.orders;
    const bool old = version < V::FullHead;
    if (old) {
        // Older heads are shorter; what they lack and the lists rebuilt below start empty.
        std::memset(o.head, 0, sizeof o.head);
        std::memset(o.list1, 0, sizeof o.list1);
        std::memset(o.list2, 0, sizeof o.list2);
        std::memset(o.list3, 0, sizeof o.list3);
        // The two 3-byte groups of the oldest heads are not kept.
        if (version < V::LongHead) in.Skip(6);
        in.Read(o.head, 49);
    } else {
        in.Read(o.head, sizeof o.head);
    }
    in.Skip(1);
    if (version >= V::Lists12Full) {
        ReadU16s(in, o.list1, ORDER_LISTS::List1Size);
        ReadU16s(in, o.list2, ORDER_LISTS::List2Size);
    } else {
        ReadU16s(in, o.list1, (version < V::List1Long ? 1322 : 3492) / 2);
        ReadU16s(in, o.list2, (version < V::List2Long ? 1264 : 2000) / 2);
    }
    if (!old) ReadU16s(in, o.list3, ORDER_LISTS::List3Size);
    if (version >= V::Lists45Full) {
        ReadU16s(in, o.list4, ORDER_LISTS::List4Size);
        ReadU16s(in, o.list5, ORDER_LISTS::List5Size);
    } else {
        std::memset(o.list4, 0, sizeof o.list4);
        std::memset(o.list5, 0, sizeof o.list5);
        const bool mid = version >= V::Lists45Mid;
        ReadU16s(in, o.list4, (mid ? 854 : 842) / 2);
        ReadU16s(in, o.list5, (mid ? 1414 : 1402) / 2);
    }
    p.valueA32 = in.U32();
    p.valueA16 = in.U16();
    in.Read(p.valueA8, 2);
    p.valueA16b = in.U16();
    in.Skip(3);
    in.Read(p.table512, sizeof p.table512);
    in.Read(p.table68, sizeof p.table68);
    if (version >= V::Table2688Full) {
        in.Read(p.table2688, sizeof p.table2688);
    } else {
        std::memset(p.table2688, 0, sizeof p.table2688);
        in.Read(p.table2688, 1344);
    }
    if (version == V::ExtraFour) in.Skip(4);
    p.value64 = ReadU64(in);
    in.Read(p.table7040, sizeof p.table7040);
    const int rosterOrder = version < V::FullRoster ? 55 : GAME_PROGRESS_WORK::RosterOrderSize;
    for (int i = 0; i < GAME_PROGRESS_WORK::RosterOrderSize; ++i) {
        ROSTER_ORDER_ENTRY& e = p.work.rosterOrder[i];
        if (i >= rosterOrder) {
            e = ROSTER_ORDER_ENTRY{};
            continue;
        }
        e.value = in.U8();
        e.slot = i8(in.U8());
    }
    for (u32 k = 0; k < 30; ++k) {
        const u8 number = in.U8();
        const u8 slot = in.U8();
        if (sortie == nullptr) continue;
        sortie->sortieSlots[k][0] = i8(number);
        sortie->sortieSlots[k][1] = i8(slot);
    }
    const int formations = version < V::Formations5 ? 1 : GAME_PROGRESS_WORK::FormationCount;
    for (int f = 0; f < GAME_PROGRESS_WORK::FormationCount; ++f)
        for (FORMATION_CELL& c : p.work.formations[f]) {
            if (f >= formations) {
                c = FORMATION_CELL{};
                continue;
            }
            c.x = i8(in.U8());
            c.y = i8(in.U8());
            c.slot = i8(in.U8());
            c.spare = in.U8();
        }
    {
        // An older image kept these bytes 0: set 0. A damaged word is no set past the last.
        const u16 set = in.U16();
        p.work.formationSet = set < GAME_PROGRESS_WORK::FormationCount ? static_cast<u8>(set) : 0;
    }
    p.valueB32 = in.U32();
    p.valueB16 = in.U16();
    in.Read(p.valueB8, 2);
    p.valueB32b = version < V::Formations5 ? 0 : in.U32();
    if (version >= V::Table120) {
        p.count = in.U8();
        in.Read(p.table120, sizeof p.table120);
    } else {
        p.count = 0;
        std::memset(p.table120, 0, sizeof p.table120);
    }
    in.Skip(4);
    if (version <= V::FullHead) {
        // Lists 1-3 follow the stock the army now holds.
        OWNED_ID_BITS owned;
        CollectOwnedIds(army, owned);
        RebuildOwnedIdLists(o, owned);
    }
}

void WriteArmyExtensionBlock(SaveWriteStream& out, const ARMY& army, const GAME_PROGRESS* progress) {
    out.U32(ArmyExtensionVersion::Current);
    out.U32(army.money);
    out.Write(army.knownIds, sizeof army.knownIds);
    out.U32(progress != nullptr ? progress->lifetimeMoney : 0);
    out.U32(progress != nullptr ? progress->lifetimeCount : 0);
    out.U32(progress != nullptr ? progress->fundsSpent : 0);
    const GAME_PROGRESS fresh{};
    const GAME_PROGRESS& p = progress != nullptr ? *progress : fresh;
    for (u32 c : p.battleCounters)
        out.U32(c);
    out.Write(p.deploymentList, sizeof p.deploymentList);
    out.Write(p.mapBattleBits, sizeof p.mapBattleBits);
    out.U32(static_cast<u32>(std::max(army.pointPool, 0)));
    out.Write(army.selectSeenBits, sizeof army.selectSeenBits);
}

void ReadArmyExtensionBlock(SaveReadCursor& in, ARMY& army, GAME_PROGRESS* progress) {
    const u32 version = in.U32();
    if (version < ArmyExtensionVersion::First) {
        in.Fail("army extension without a version");
        ResetArmyExtension(army, progress);
        return;
    }
    // A damaged money word never leaves more than the cap.
    army.money = std::min(in.U32(), ArmyMoneyCap);
    in.Read(army.knownIds, sizeof army.knownIds);
    const u32 lifetimeMoney = in.U32();
    const u32 lifetimeCount = in.U32();
    const u32 fundsSpent = version >= ArmyExtensionVersion::FundsSpent ? in.U32() : 0;
    // An older image has no story records: they start as a new game's.
    GAME_PROGRESS story{};
    if (version >= ArmyExtensionVersion::StoryRecords) {
        for (u32& c : story.battleCounters)
            c = in.U32();
        in.Read(story.deploymentList, sizeof story.deploymentList);
        in.Read(story.mapBattleBits, sizeof story.mapBattleBits);
    }
    // An older image kept no points; a damaged word is never a debt.
    const u32 pool = version >= ArmyExtensionVersion::PointPool ? in.U32() : 0;
    army.pointPool = static_cast<i32>(std::min<u32>(pool, 0x7FFFFFFFu));
    // An older image kept no seen marks: its moves show their new mark once more.
    if (version >= ArmyExtensionVersion::SelectSeen)
        in.Read(army.selectSeenBits, sizeof army.selectSeenBits);
    else
        std::memset(army.selectSeenBits, 0, sizeof army.selectSeenBits);
    if (progress != nullptr) {
        progress->lifetimeMoney = lifetimeMoney;
        progress->lifetimeCount = lifetimeCount;
        progress->fundsSpent = fundsSpent;
        std::memcpy(progress->battleCounters, story.battleCounters, sizeof story.battleCounters);
        std::memcpy(progress->deploymentList, story.deploymentList, sizeof story.deploymentList);
        std::memcpy(progress->mapBattleBits, story.mapBattleBits, sizeof story.mapBattleBits);
    }
}

void WriteEarnedChallengeBlock(SaveWriteStream& out, const u8* bits) {
    out.U32(EarnedChallengeVersion::Current);
    if (bits != nullptr)
        out.Write(bits, EarnedChallengeSize);
    else
        out.Zero(EarnedChallengeSize);
}

void ReadEarnedChallengeBlock(SaveReadCursor& in, u8* bits) {
    u8 read[EarnedChallengeSize] = {};
    if (in.U32() < EarnedChallengeVersion::First) in.Fail("earned challenges without a version");
    if (!in.failed) in.Read(read, sizeof read);
    // Half a bit set is no better than none: a damaged block leaves them all clear.
    if (in.failed) std::memset(read, 0, sizeof read);
    std::memcpy(bits, read, sizeof read);
}

void ResetArmyExtension(ARMY& army, GAME_PROGRESS* progress) {
    army.money = 0;
    army.pointPool = 0;
    std::memset(army.selectSeenBits, 0, sizeof army.selectSeenBits);
    // Whatever the army holds it has obtained.
    OWNED_ID_BITS owned;
    CollectOwnedIds(army, owned);
    std::memcpy(army.knownIds, owned.bytes, sizeof army.knownIds);
    if (progress != nullptr) {
        const GAME_PROGRESS fresh{};
        progress->lifetimeMoney = 0;
        progress->lifetimeCount = 0;
        progress->fundsSpent = 0;
        std::memcpy(progress->battleCounters, fresh.battleCounters, sizeof fresh.battleCounters);
        std::memcpy(progress->deploymentList, fresh.deploymentList, sizeof fresh.deploymentList);
        std::memcpy(progress->mapBattleBits, fresh.mapBattleBits, sizeof fresh.mapBattleBits);
    }
}

namespace {

// The entry record, then the free space that keeps the block's size across versions.
void WriteEntryBlock(SaveWriteStream& out, const GameImageState& s) {
    out.Zero(4);
    if (g_serialisers.writeEntry != nullptr) g_serialisers.writeEntry(out, *s.entry);
    out.Zero(59842);
    out.U32(s.battle->entryValue);
    out.U8(s.battle->entryByte);
    out.U8(s.battle->entryLowByte);
    out.Zero(2);
    out.U32(s.battle->entryLast);
    out.Zero(1012);
}

} // namespace

void ReadEntryBlock(u32 version, SaveReadCursor& in, const GameImageState& s) {
    in.Skip(4);
    if (g_serialisers.readEntry != nullptr) g_serialisers.readEntry(version, in, *s.entry);
    in.Skip(version >= V::EntryFree ? 59842 : version == V::EntryFreeMid ? 60186 : 64190);
    s.battle->entryValue = in.U32();
    s.battle->entryByte = in.U8();
    s.battle->entryLowByte = in.U8();
    if (version < V::EntryLast) {
        s.battle->entryLast = u32(nn::os::GetSystemTick().GetInt64Value());
        return;
    }
    in.Skip(2);
    s.battle->entryLast = in.U32();
}

namespace {

void WriteRecords30(SaveWriteStream& out, const BATTLE_SAVE_PART& b) {
    for (const BATTLE_SAVE_RECORD30& r : b.records30) {
        out.Write(r.a, sizeof r.a);
        out.Write(r.b, sizeof r.b);
        out.U8(r.c);
        out.U8(r.flag ? 1 : 0);
        out.U16(r.value);
    }
}

void ReadRecords30(SaveReadCursor& in, BATTLE_SAVE_PART& b) {
    for (BATTLE_SAVE_RECORD30& r : b.records30) {
        in.Read(r.a, sizeof r.a);
        in.Read(r.b, sizeof r.b);
        r.c = in.U8();
        r.flag = in.U8() != 0 ? 1 : 0;
        r.value = in.U16();
    }
}

void WriteBlock(Kivo::Framework::SaveDataBase& image, SaveWriteStream& out, u32 id, const GameImageState& s) {
    image.BeginChunk(id, out);
    BATTLE_SAVE_PART& b = *s.battle;
    switch (id) {
    case 0:
        WriteArmyBlock(out, s);
        break;
    case 1:
        if (g_serialisers.beforeFlagStore != nullptr) g_serialisers.beforeFlagStore();
        if (g_serialisers.writeFlagStore != nullptr) g_serialisers.writeFlagStore(out);
        break;
    case 2:
        WriteProgressBlock(out, *s.progress, s.gameProgress);
        break;
    case 3:
        if (g_serialisers.writeFortuneRing != nullptr) g_serialisers.writeFortuneRing(out);
        break;
    case 4:
        out.Write(b.packed8, sizeof b.packed8);
        break;
    case 5:
        WriteEntryBlock(out, s);
        break;
    case 6:
        WriteRecords30(out, b);
        break;
    case 7:
        if (g_serialisers.refreshBattleItems != nullptr) g_serialisers.refreshBattleItems(b);
        WriteSlots(out, b.itemSlots, b.itemSlotsTail);
        WriteInstances(out, b.items, false);
        WriteNumbers(out, b.items);
        break;
    case 8:
        WriteVersionedManagerRecord(b.record80, out);
        break;
    case 9:
        out.Write(b.record75, sizeof b.record75);
        break;
    case 10:
        out.Write(s.armyPart->record250, sizeof s.armyPart->record250);
        break;
    case 11: {
        // The battle's restart snapshot.
        const BattleManager& m = g_battleManager;
        const u64 n = m.savedState != nullptr ? m.savedStateSize : 0;
        WriteU64(out, n);
        if (n != 0) out.Write(m.savedState, n);
        break;
    }
    case 12:
        out.U8(b.byte16);
        out.U8(u8(b.value16));
        out.U8(b.flag16);
        out.Write(b.bytes16, sizeof b.bytes16);
        break;
    case ArmyExtensionBlock:
        WriteArmyExtensionBlock(out, *s.army, s.gameProgress);
        break;
    case EarnedChallengeBlock:
        WriteEarnedChallengeBlock(out, s.earnedChallenges);
        break;
    default:
        break;
    }
    image.EndChunk(out);
}

u32 WriteBlocks(Kivo::Framework::SaveDataBase& image, const GameImageState& s, const u32* ids, u32 count,
                bool saved = true) {
    if (!image.Setup("SaveData", Ov::Memory::MS_SAVELOAD, SaveLoad::GameImageCapacity, Ov::Memory::MS_SAVELOAD, 0))
        return 0;
    SaveWriteStream out = image.OpenStream();
    for (u32 i = 0; i < count; ++i)
        WriteBlock(image, out, ids[i], s);
    if (out.failed) return 0;
    image.WriteEndMark();
    // A snapshot is no save: the game still has unsaved changes.
    if (saved) s.progress->work.changed = 0;
    return image.GetUsedSize();
}

} // namespace

u32 WriteGameImage(Kivo::Framework::SaveDataBase& image, const GameImageState& state) {
    static constexpr u32 Order[] = {0, 1, 2, 4, 8, 9, 10, 12, ArmyExtensionBlock, 3, 5, 6, 7, 11, EarnedChallengeBlock};
    return WriteBlocks(image, state, Order, 15);
}

u32 WriteGameImageNoBattle(Kivo::Framework::SaveDataBase& image, const GameImageState& state) {
    static constexpr u32 Order[] = {0, 1, 2, 4, 8, 9, 10, 12, ArmyExtensionBlock, EarnedChallengeBlock};
    return WriteBlocks(image, state, Order, 10);
}

u32 WriteGameStateSnapshot(Kivo::Framework::SaveDataBase& image, const GameImageState& state) {
    static constexpr u32 Order[] = {0, 1, 2, 4, 8, 9, 10, 12, ArmyExtensionBlock};
    return WriteBlocks(image, state, Order, 9, false);
}

u32 WriteGameImage() {
    return WriteGameImage(SaveLoad::GameImage(), GetGameImageState());
}

u32 WriteGameImageNoBattle() {
    return WriteGameImageNoBattle(SaveLoad::GameImage(), GetGameImageState());
}

bool ReadGameImage(const Kivo::Framework::SaveDataBase& image, u32 mask, const GameImageState& s) {
    namespace M = GameImageMask;
    namespace SI = Kivo::Framework::SaveImage;
    const u32 version = image.ImageVersion();
    ClearEntryManager(*s.entry);

    SI::Block blocks[BlockCount];
    bool damaged = false;
    for (u32 id = 0; id < BlockCount; ++id) {
        bool broken = false;
        blocks[id] = SI::Find(image.image, image.capacity, id, &broken);
        damaged = damaged || broken;
    }
    (void)SI::Find(image.image, image.capacity, ReservedBlock);
    // The cursor of a block ends before its trailing guard.
    auto cursor = [&](u32 id) {
        const SI::Block& b = blocks[id];
        return SaveReadCursor(b.payload, b.length >= 4 ? b.length - 4 : 0);
    };
    auto has = [&](u32 id, u32 bits) { return (mask & bits) != 0 && blocks[id].payload != nullptr; };
    BATTLE_SAVE_PART& b = *s.battle;

    bool refresh = false;
    if (has(0, M::Army)) {
        SaveReadCursor in = cursor(0);
        ReadArmyBlock(version, in, s);
        // A unit or item record that ran short or held a bad value damages the image.
        damaged = damaged || in.failed;
        if (g_serialisers.rebuildItemRecords != nullptr) g_serialisers.rebuildItemRecords(*s.army, *s.armyPart);
        refresh = (mask & M::RefreshGraphics) != 0;
        if (blocks[ArmyExtensionBlock].payload != nullptr) {
            SaveReadCursor ext = cursor(ArmyExtensionBlock);
            ReadArmyExtensionBlock(ext, *s.army, s.gameProgress);
            damaged = damaged || ext.failed;
        } else {
            ResetArmyExtension(*s.army, s.gameProgress);
        }
    }
    if (has(7, M::BattleItems)) {
        SaveReadCursor in = cursor(7);
        ReadSlots(version, in, b.itemSlots, b.itemSlotsTail);
        ReadInstances(version, in, b.items, false);
        if (version >= V::Numbers)
            ReadNumbers(in, b.items);
        else
            RebuildNumbers(b.items, s.army->stock.secondBlockOwned);
        damaged = damaged || in.failed;
    }
    if (has(8, M::Record80)) {
        SaveReadCursor in = cursor(8);
        ReadVersionedManagerRecord(b.record80, version, in);
    }
    if (has(9, M::Record75)) {
        SaveReadCursor in = cursor(9);
        in.Read(b.record75, sizeof b.record75);
    }
    if (blocks[10].payload == nullptr) {
        std::memset(s.armyPart->record250, 0, sizeof s.armyPart->record250);
    } else if ((mask & M::Army250) != 0) {
        SaveReadCursor in = cursor(10);
        in.Read(s.armyPart->record250, sizeof s.armyPart->record250);
    }
    if (has(12, M::Record16)) {
        SaveReadCursor in = cursor(12);
        b.byte16 = in.U8();
        b.value16 = i8(in.U8());
        b.flag16 = in.U8() != 0 ? 1 : 0;
        in.Read(b.bytes16, sizeof b.bytes16);
    }
    if (has(2, M::Progress | M::ProgressToo)) {
        SaveReadCursor in = cursor(2);
        ReadProgressBlock(version, in, *s.progress, *s.army, s.gameProgress);
    }
    if ((mask & M::Progress) != 0 && s.earnedChallenges != nullptr) {
        if (blocks[EarnedChallengeBlock].payload != nullptr) {
            SaveReadCursor in = cursor(EarnedChallengeBlock);
            ReadEarnedChallengeBlock(in, s.earnedChallenges);
            damaged = damaged || in.failed;
        } else {
            std::memset(s.earnedChallenges, 0, EarnedChallengeSize);
        }
    }
    bool ringRead = false;
    if (has(3, M::FortuneRing)) {
        SaveReadCursor in = cursor(3);
        if (g_serialisers.resetFortuneRing != nullptr) g_serialisers.resetFortuneRing();
        if (g_serialisers.readFortuneRing != nullptr) g_serialisers.readFortuneRing(version, in);
        ringRead = true;
    }
    if (has(1, M::Flags)) {
        SaveReadCursor in = cursor(1);
        if (g_serialisers.readFlagStore != nullptr) g_serialisers.readFlagStore(version, in);
        if (g_serialisers.resetEventStateAfterLoad != nullptr) g_serialisers.resetEventStateAfterLoad(ringRead);
    }
    if (refresh) RefreshMemberResources(*s.army);
    if (has(4, M::Packed)) {
        SaveReadCursor in = cursor(4);
        in.Read(b.packed8, sizeof b.packed8);
    }
    if (has(5, M::Entry)) {
        SaveReadCursor in = cursor(5);
        ReadEntryBlock(version, in, s);
    }
    if (has(6, M::Records30)) {
        SaveReadCursor in = cursor(6);
        ReadRecords30(in, b);
    }
    if (has(11, M::StoredBlob)) {
        SaveReadCursor in = cursor(11);
        // A length past the block keeps no snapshot; the rest of the image still loads.
        (void)g_battleManager.LoadSavedState(version, in);
    }
    return !damaged;
}

int ReadGameImage(u32 mask) {
    (void)ReadGameImage(SaveLoad::GameImage(), mask, GetGameImageState());
    return 1;
}

void ApplyLoadedGameImage(bool resync) {
    (void)ReadGameImage(GameImageMask::LoadMask);
    if (resync) SaveLoad::resyncActivity();
    // The profile's leading value never falls below what the listed saves carry.
    if (g_systemSaveData != nullptr && g_menuSaveLoadManager != nullptr) {
        const u16 listed = g_menuSaveLoadManager->CurrentSlotInfo().leadingValue;
        if (ks::util::loadLE16(g_systemSaveData->profile) < listed)
            ks::util::storeLE16(g_systemSaveData->profile, listed);
    }
    g_progress.work.changed = 0;
}

void ReadVersionedManagerRecord(u8 (&record)[80], u32 version, SaveReadCursor& in) {
    // Saves before the full form kept only its first 16 bytes (a word and a value).
    if (version < V::Record80Full) {
        std::memset(record, 0, sizeof record);
        in.Read(record, 16);
        return;
    }
    in.Read(record, sizeof record);
}

void AppendBlock80(const u8* source, SaveWriteStream& out) {
    out.Write(source, ManagerRecordBytes);
}

void WriteVersionedManagerRecord(const u8 (&record)[80], SaveWriteStream& out) {
    AppendBlock80(record, out);
}

} // namespace Kivo::Application
