#include "kivo/application/battle/SpoilsList.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
constexpr u32 AbilityFlagColumn = 50;
bool (*g_isFlagSet)(u16) = nullptr;

bool InSet(u64 set, u8 bit) {
    return bit < 64 && ((set >> bit) & 1) != 0;
}
} // namespace

void SpoilsList::ItemListEntry::Merge(ItemListEntry* list, u32& length, u32 capacity, const LootEntry& entry) {
    if (length >= capacity) return;
    const u16 id = SpoilsList::EntryId(entry);
    const u8 quantity = entry.bytes[SpoilsByte::Quantity];
    for (u32 i = 0; i < length; ++i) {
        if (list[i].id != id) continue;
        list[i].quantity = static_cast<u16>(list[i].quantity + quantity);
        return;
    }
    list[length++] = SpoilsList::ItemListEntry{id, quantity, entry.bytes[SpoilsByte::Category]};
}

namespace SpoilsList {

u16 EntryId(const LootEntry& e) {
    return e.Id();
}

void SetFlagSource(bool (*isFlagSet)(u16 flag)) {
    g_isFlagSet = isFlagSet;
}

bool CanCollect(u16 id) {
    if (id == 0) return false;
    if (id < 1000 || id > 1999) return true;
    const u16 flag = g_battleDataManager.abilityTable().Row(id % 1000).U16(AbilityFlagColumn);
    if (flag == 0) return true;
    return g_isFlagSet != nullptr && g_isFlagSet(flag);
}

bool Add(LootTable& list, u16 id, u8 value) {
    if (!CanCollect(id)) return false;
    for (LootEntry& e : list.entries) {
        if (EntryId(e) != 0) continue;
        e = LootEntry{};
        e.bytes[SpoilsByte::IdLow] = static_cast<u8>(id & 0xFF);
        e.bytes[SpoilsByte::IdHigh] = static_cast<u8>(id >> 8);
        e.bytes[SpoilsByte::Category] = value;
        e.bytes[SpoilsByte::Owner] = value;
        e.bytes[SpoilsByte::Quantity] = 1;
        return true;
    }
    return false;
}

u32 CollectForOwner(const LootTable& list, u8 owner, ItemListEntry* out, u32 capacity) {
    u32 length = 0;
    for (const LootEntry& e : list.entries) {
        if (length >= capacity) break;
        if (EntryId(e) == 0 || e.bytes[SpoilsByte::Owner] != owner || e.bytes[SpoilsByte::Collected] == 0) continue;
        ItemListEntry::Merge(out, length, capacity, e);
    }
    return length;
}

u32 TakeMatching(LootTable& list, u64 ownerSet, u64 categorySet, ItemListEntry* out, u32 capacity) {
    u32 length = 0;
    for (LootEntry& e : list.entries) {
        if (length >= capacity) break;
        if (EntryId(e) == 0 || e.bytes[SpoilsByte::Collected] != 0) continue;
        if (!InSet(ownerSet, e.bytes[SpoilsByte::Owner]) || !InSet(categorySet, e.bytes[SpoilsByte::Category]))
            continue;
        ItemListEntry::Merge(out, length, capacity, e);
        e = LootEntry{};
    }
    return length;
}

u64 SavedSize(u32 version) {
    const u64 entry = version > QuantityVersion ? 7 : 6;
    return entry * (version > FullListVersion ? LootEntryCount : OldEntryCount);
}

bool Read(LootTable& list, u32 version, const u8* data, u64 size, u64* used) {
    const u64 need = SavedSize(version);
    if (used != nullptr) *used = 0;
    // A short stream leaves the list as it was.
    if (data == nullptr || size < need) return false;
    list = LootTable{};
    const u32 count = version > FullListVersion ? LootEntryCount : OldEntryCount;
    const bool quantity = version > QuantityVersion;
    const u8 raise = version < RaisedVersion ? 1 : 0;
    const u8* p = data;
    for (u32 i = 0; i < count; ++i) {
        u8* b = list.entries[i].bytes;
        b[SpoilsByte::IdLow] = p[0];
        b[SpoilsByte::IdHigh] = p[1];
        b[SpoilsByte::Category] = static_cast<u8>(p[2] + raise);
        b[SpoilsByte::Owner] = static_cast<u8>(p[3] + raise);
        b[SpoilsByte::FlagA] = p[4] != 0 ? 1 : 0;
        b[SpoilsByte::Collected] = p[5] != 0 ? 1 : 0;
        p += 6;
        if (quantity) b[SpoilsByte::Quantity] = *p++;
    }
    if (used != nullptr) *used = need;
    return true;
}

void Write(const LootTable& list, std::vector<u8>& out) {
    for (const LootEntry& e : list.entries) {
        const u8* b = e.bytes;
        out.insert(out.end(),
                   {b[SpoilsByte::IdLow], b[SpoilsByte::IdHigh], b[SpoilsByte::Category], b[SpoilsByte::Owner],
                    b[SpoilsByte::FlagA], b[SpoilsByte::Collected], b[SpoilsByte::Quantity]});
    }
}

} // namespace SpoilsList

} // namespace Kivo::Application
