// The battle manager's small services for the battle flow, the result and the save.
#include <cstring>

#include "kivo/application/battle/BattleManager.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapSwitches.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "qs/QsEffLibrary.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuLayer.h"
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
    ClearPickedDropItems();
    nn::diag::LogVerbose(1, "kivo: the battle's finished objects leave the map: %u side-2 units, %u map objects", units,
                         objects);
}

void BattleManager::ClearPickedDropItems() {
    if (battles == nullptr) return;
    u32 n = 0;
    for (DROP_ITEM& d : battles[0].dropItems) {
        if (d.inUse == 0 || d.vanishing != 0) continue;
        d.SetInUse(0);
        ++n;
    }
    if (n != 0) nn::diag::LogVerbose(1, "kivo: %u drop items leave the map with the battle", n);
}

namespace {

constexpr u32 EventPhaseWords[7] = {0, 1, 1, 1, 0, 0, 256};
// The stage row's reward value and its five reward-list ids; a reward-list row holds how many
// to draw, then up to three item ids.
constexpr u32 StageRewardValueAt = 42, StageRewardListsAt = 48;
constexpr u32 RewardListTableWord = 69, RewardListCountAt = 0, RewardListItemsAt = 2, RewardListEntries = 3;
constexpr u32 TwelveColumnTableWord = 81;
// The entry record's scene byte: its unit takes the scene step in a scene.
constexpr u32 EntrySceneByte = 180;
constexpr u32 HighlightBit = 0x20, EventPhaseFlags = 0x48;
constexpr u32 AmbienceHighlightBit = 0x4;
constexpr u8 UnitHighlightBit = 0x08;
constexpr u16 VariantSecondBlock = 0x20;

void StartPhase(Battle& b, u32 word) {
    b.phaseWord = word;
    b.phaseSubByte = 0;
    b.phaseSubWord = 0;
    std::memcpy(b.phaseWords, EventPhaseWords, sizeof b.phaseWords);
    UpdateBattleHelpText(b, 0);
}

// The ambience follows the battle's type.
void SyncAmbienceType(const Battle& b) {
    if (b.battleType != g_mapAmbience.type) g_mapAmbience.SetType(b.battleType, false);
}

} // namespace

void Battle::EnterEventPhase(void* object, void* parameter) {
    flowRoot.owner = object;
    flowRoot.step = parameter != nullptr ? 1 : 0;
    StartPhase(*this, 1);
    flags |= EventPhaseFlags;
    SyncAmbienceType(*this);
    int copied = 0;
    for (UNIT& u : units) {
        const i8 r = u.param.rosterIndex;
        if (u.inUse == 0 || r < 0 || r >= static_cast<i8>(ArmyRosterSlots) || (u.param.variantFlags & VariantSecondBlock) != 0)
            continue;
        u.param.blockCHead = g_army.roster[r].param.blockCHead;
        ++copied;
    }
    nn::diag::LogVerbose(1, "battle: the scene takes the battle (event phase; %d units take their members' byte)",
                         copied);
}

int Battle::EndHighlightMode() {
    if ((flags & HighlightBit) == 0) return -1;
    flags &= ~HighlightBit;
    g_mapAmbience.flags &= ~AmbienceHighlightBit;
    const u32 sequence = g_battleFlow.factor >= 0.75f && g_battleFlow.factor <= 1.25f ? 1 : 0;
    for (MAP_OBJECT& m : mapObjects)
        if (m.inUse != 0) m.PlayEffectSequence(sequence);
    fadeIn = 1;
    g_battleFlow.fadeStep = 1.0f / 60.0f;
    g_battleFlow.fadeUpdate = 1;
    for (UNIT& u : units)
        if (u.inUse != 0 && u.param.withdrawn == 0) u.displayFlags = static_cast<u8>(u.displayFlags & ~UnitHighlightBit);
    nn::diag::LogVerbose(1, "battle: record %d leaves its highlight (map objects play sequence %u)", index, sequence);
    return static_cast<int>(sequence);
}

void BattleManager::EnterEventPhase(void* object, void* parameter) {
    if (battles == nullptr) return;
    battles[0].EnterEventPhase(object, parameter);
}

namespace {

// The effects of one active list that `owner` started; a release may unlink its node, so the
// next node is taken first.
template <typename Node> u32 ReleaseEffectsOwnedBy(Node* head, const void* owner) {
    u32 released = 0;
    for (Node* n = head; n != nullptr;) {
        Node* next = n->next;
        if (n->handle != 0 && n->userData == owner) {
            QsEffRelease(n->handle);
            ++released;
        }
        n = next;
    }
    return released;
}

} // namespace

void BattleManager::ReleaseEffectsOf(const Battle* battle) {
    if (battle == nullptr) return;
    const u32 released =
        ReleaseEffectsOwnedBy(g_qsList.activeHead, battle) + ReleaseEffectsOwnedBy(g_qsMagic.activeHead, battle);
    if (released != 0) nn::diag::LogVerbose(1, "kivo: %u effects of record %d let go", released, battle->index);
}

void BattleManager::StartActionPreview(void* object, const PreviewArgs* args, int slot) {
    Battle* b = GetPreviewBattle();
    if (b == nullptr || slot < 0 || slot >= BattleUnitCount) return;
    b->EndHighlightMode();
    ReleaseEffectsOf(b);
    b->flowRoot.owner = object;
    SyncAmbienceType(*b);
    UNIT& u = b->units[slot];
    if (b->previewStarted == 0) {
        LookAtUnit(view, u, false);
        b->cursorFlags = static_cast<u8>(b->cursorFlags & ~0x4u);
    }
    if (args != nullptr) {
        std::memcpy(b->preview.lead, args->lead, sizeof b->preview.lead);
        std::memcpy(b->preview.words, args->words, sizeof b->preview.words);
        std::memcpy(b->preview.values, args->values, sizeof b->preview.values);
    }
    b->actingUnit = b->targetUnit = &u;
    b->actingFlags[2] = 1;
    b->previewStarted = 1;
    b->previewSnapshot[0] = object;
    b->previewSnapshot[1] = &b->flowRoot;
    StartPhase(*b, 19);
    nn::diag::LogVerbose(1, "battle: the preview record shows unit slot %d acting", slot);
}

void BattleManager::EndPreview() {
    if (battles == nullptr) return;
    const Battle& live = battles[0];
    for (u32 y = 0; y < live.MapHeight(); ++y)
        for (u32 x = 0; x < live.MapWidth(); ++x)
            SetCellTileState(static_cast<int>(x), static_cast<int>(y), (live.cellBits[y] >> x) & 1);
    SyncAmbienceType(live);
    g_battleFlow.contextWord = 0;
    RestoreSwitchFlags();
    ReleaseEffectsOf(GetPreviewBattle());
    if (Battle* p = GetPreviewBattle()) p->previewStarted = 0;
}

int BattleManager::UpdateSceneUnits(bool flag) {
    if (battles == nullptr) return 0;
    int n = 0;
    for (UNIT& u : battles[0].units) {
        if (u.inUse == 0 || u.param.withdrawn != 0) continue;
        if (!IsUnitStatus0(u) && !CanTakeTurn(&u)) continue;
        const u8* e = GetUnitEntry(u);
        if (e == nullptr || e[EntrySceneByte] == 0) continue;
        ++n;
    }
    if (n != 0) nn::diag::LogVerbose(1, "kivo: the scene's unit pass (%d): %d units' entries set their scene byte", flag ? 1 : 0, n);
    return n;
}

StageRewards BattleManager::DrawStageRewards(u16 stageId, int level) {
    StageRewards r;
    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
    if (!stage.valid()) return r;
    const int index = level - 1 < 0 ? 0 : level - 1 > 4 ? 4 : level - 1;
    r.list = stage.U16(StageRewardListsAt + 2 * static_cast<u32>(index));
    const DataTable lists = g_battleDataManager.Table(RewardListTableWord);
    const DataRow row = r.list < lists.Count() ? lists.Row(r.list) : DataRow{};
    if (!row.valid()) return r;
    u16 pool[RewardListEntries];
    u32 left = 0;
    for (u32 i = 0; i < RewardListEntries; ++i)
        if (const u16 id = row.U16(RewardListItemsAt + 2 * i); id != 0) pool[left++] = id;
    const u32 want = row.U8(RewardListCountAt);
    while (r.count < want && left > 0 && r.count < std::size(r.items)) {
        const u32 k = BattleRandom(&randomSeed) % left;
        r.items[r.count++] = pool[k];
        pool[k] = pool[--left];
    }
    nn::diag::LogVerbose(1, "kivo: stage %u's rewards at level %d: list %u, %u drawn", unsigned(stageId), level,
                         unsigned(r.list), r.count);
    return r;
}

int BattleManager::GetStageRewardBase() const {
    const BattleSetupRecord& setup = g_battleSetupRecord;
    if (!setup.hasSnapshot) return 0;
    if (battleMode == 1) {
        const DataTable t = g_battleDataManager.Table(TwelveColumnTableWord);
        const i32 row = setup.snapshot.rewardRow;
        const i32 column = static_cast<i8>(setup.snapshot.endCondition);
        if (row < 0 || row >= static_cast<i32>(t.Count()) || column < 1 || column > 12) return 0;
        return 100 * static_cast<int>(t.Row(static_cast<u32>(row)).U32(4 * static_cast<u32>(column - 1)));
    }
    const i32 stage = battles != nullptr ? battles[0].stageId : 0;
    return 100 * static_cast<int>(g_battleDataManager.Table(GameDataWord::stageTable).Row(stage).U16(StageRewardValueAt));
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

bool IsMenuControllerQuiet(const u32* controllerState) {
    constexpr u32 Quiet = 0x02 | Framework::MenuControllerMessageShown;
    return controllerState == nullptr || (*controllerState & Quiet) == Quiet;
}

bool IsMenuControllerQuiet() {
    return IsMenuControllerQuiet(Framework::GetMenuControllerState());
}

} // namespace Kivo::Application
