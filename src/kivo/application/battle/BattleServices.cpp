// The battle manager's small services for the battle flow, the result and the save.
#include <cstring>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/SaveDataBase.h"
#include "ov/memory/Memory.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 SavedStateTag = 0x81000056u;
constexpr u8 TakenWearBit = 1;

bool BitSet(const u8* bits, u32 n, u32 bytes) {
    return (n >> 3) < bytes && ((bits[n >> 3] >> (n & 7)) & 1) != 0;
}

u32 CollectItems(const LootTable& loot, const u8* bits, u32 bytes, SpoilsList::ItemListEntry* out, u32 max) {
    u32 n = 0;
    for (const LootEntry& e : loot.entries) {
        if (e.bytes[SpoilsByte::IdLow] == 0 && e.bytes[SpoilsByte::IdHigh] == 0) continue;
        if (e.bytes[SpoilsByte::Collected] == 0) continue;
        if (bits != nullptr && BitSet(bits, e.bytes[SpoilsByte::Category], bytes)) continue;
        SpoilsList::ItemListEntry::Merge(out, n, max, e);
    }
    return n;
}

} // namespace

BattleStateJob* BattleManager::CreateApplyOptionJob(u32 bit) {
    if (bit == 0 || (optionJobMask & bit) == bit) return nullptr;
    const u32 fresh = bit & ~optionJobMask;
    optionJobMask |= fresh;
    nn::diag::LogVerbose(1, "kivo: battle option job for bits %u (pending %u)", fresh, optionJobMask);
    return BattleJobs::MakeApplyBattleOptionJob(GetCurrentBattle(), fresh);
}

void BattleManager::ClearFinishedObjects() {
    if (battles == nullptr) return;
    Battle& b = battles[0];
    u32 units = 0, objects = 0;
    for (UNIT& u : b.units) {
        if (u.inUse == 0 || u.param.withdrawn != 0 || u.param.side != 2) continue;
        u.inUse = 0;
        ++units;
    }
    for (MAP_OBJECT& m : b.mapObjects) {
        if (m.inUse == 0 || m.expired == 0) continue;
        m.inUse = 0;
        ++objects;
    }
    nn::diag::LogVerbose(1, "kivo: the battle's finished objects leave the map: %u side-2 units, %u map objects", units,
                         objects);
}

u32 BattleManager::CollectOpenItems(SpoilsList::ItemListEntry* out, u32 max) const {
    if (battles == nullptr || out == nullptr) return 0;
    return CollectItems(battles[0].loot, nullptr, 0, out, max);
}

u32 BattleManager::CollectUnsetItems(SpoilsList::ItemListEntry* out, u32 max) const {
    if (battles == nullptr || out == nullptr) return 0;
    const BattleSideRecord& side = battles[0].sides[1];
    return CollectItems(battles[0].loot, side.rosterBits, sizeof side.rosterBits, out, max);
}

void BattleManager::RemoveTakenEquipment() {
    if (battles == nullptr) return;
    for (UNIT& u : battles[0].units) {
        UNIT_EQUIPMENT_RECORD& e = u.param.equipment;
        for (u32 slot = 0; slot < 7; ++slot) {
            if ((e.second[slot] & TakenWearBit) == 0) continue;
            e.itemIds[slot] = 0;
            e.first[slot] = 0;
            e.second[slot] = 0;
        }
    }
}

BattleManager::ResultTotalsRecord BattleManager::GetResultTotals(const ResultValue* entries, u32 n) const {
    ResultTotalsRecord r;
    if (battles == nullptr) return r;
    const Battle& b = battles[0];
    r.units = battles[0].units;
    for (u32 i = 0; entries != nullptr && i < n; ++i)
        if (entries[i].flag != 0) r.sum += entries[i].value;
    // The sum goes into the low word only: a wrap does not carry into the high word.
    const u32 low = static_cast<u32>(b.result) + r.sum;
    r.baseValue = (b.result & 0xFFFFFFFF00000000ull) | low;
    r.extra = GetClampedVariable2178(GameFlagWorkStore());
    return r;
}

bool BattleManager::LoadSavedState(u32 tag, SaveReadCursor& in) {
    if (tag < SavedStateTag) return true;
    if (savedState != nullptr) {
        Ov::Memory::Free(savedState);
        savedState = nullptr;
    }
    savedStateSize = 0;
    if (!in.Need(8)) return false;
    u64 n = 0;
    for (int i = 0; i < 8; ++i)
        n |= static_cast<u64>(in.U8()) << (8 * i);
    // A length past the section's bytes, or one no 32-bit size holds, keeps no snapshot.
    if (n > in.Remaining() || n > 0xFFFFFFFFull) {
        nn::diag::LogVerbose(0, "kivo: save: the battle's saved state announces %llu bytes, %llu are left; none is kept",
                             static_cast<unsigned long long>(n), static_cast<unsigned long long>(in.Remaining()));
        in.Skip(in.Remaining());
        return false;
    }
    if (n != 0) {
        savedState = Ov::Memory::Allocate(n, 16, Ov::Memory::MS_BATTLE, "Application/Battle/BattleManager", 2372);
        if (savedState == nullptr) {
            in.Skip(n);
            return false;
        }
        in.Read(savedState, n);
    }
    savedStateSize = n;
    if (n != 0) nn::diag::LogVerbose(1, "kivo: save: the battle's restart snapshot read (%llu bytes)",
                                     static_cast<unsigned long long>(n));
    return true;
}

namespace {
// A restored game leaves the entry data and block 10 as the battle has them.
constexpr u32 ApplyLoadedStateMask = GameImageMask::LoadMask & ~(GameImageMask::Entry | GameImageMask::Army250 |
                                                                  GameImageMask::StoredBlob);
} // namespace

bool BattleManager::TakeSnapshot() {
    if (savedState != nullptr) {
        Ov::Memory::Free(savedState);
        savedState = nullptr;
    }
    savedStateSize = 0;
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    const u32 n = WriteGameStateSnapshot(image, GetGameImageState());
    if (n == 0) {
        nn::diag::LogVerbose(0, "kivo: the battle's restart snapshot could not be made");
        return false;
    }
    savedState = Ov::Memory::Allocate(n, 16, Ov::Memory::MS_BATTLE, "Application/Battle/BattleManager", 2372);
    if (savedState == nullptr) return false;
    std::memcpy(savedState, image.image, n);
    savedStateSize = n;
    nn::diag::LogVerbose(1, "kivo: battle restart snapshot taken (%u bytes)", n);
    return true;
}

bool BattleManager::RestoreSnapshot() {
    if (savedState == nullptr || savedStateSize == 0) return false;
    // The image takes the bytes over and frees them when it goes.
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    image.Adopt(savedState, savedStateSize);
    savedState = nullptr;
    savedStateSize = 0;
    const bool whole = ReadGameImage(image, ApplyLoadedStateMask, GetGameImageState());
    nn::diag::LogVerbose(1, "kivo: battle restart snapshot restored%s", whole ? "" : " (damaged)");
    return true;
}

} // namespace Kivo::Application
