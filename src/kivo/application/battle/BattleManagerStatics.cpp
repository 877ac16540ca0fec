#include "kivo/application/battle/BattleManagerStatics.h"

#include <cstring>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/save/GameImage.h"

namespace Kivo::Application {

namespace {
constexpr i32 AlphaConstantRow = 63;
// The name text's 56 characters and the byte after them.
constexpr size_t ItemSlotNameTextBytes = 57;
static_assert(ItemSlotNameTextBytes <= sizeof(STORED_NAME::text));
} // namespace

void InitAlphaRecord(AlphaRecord& record) {
    record.flag = 0;
    record.value = 0;
    record.alpha = 255;
}

void ResetAlphaRecord(AlphaRecord& record) {
    InitAlphaRecord(record);
    if (!MenuDataManager::IsLoaded()) return;
    const f32 percent = static_cast<f32>(static_cast<i32>(MenuDataManager::Constant(AlphaConstantRow)));
    record.alpha = static_cast<u8>(static_cast<i32>(percent / 100.0f * 255.0f));
}

void ClearItemSlotNames(CUSTOM_ITEM_SLOT entries[CustomItemSlots]) {
    for (u32 i = 0; i < CustomItemSlots; ++i) {
        STORED_NAME& name = entries[i].name;
        std::memset(name.text, 0, ItemSlotNameTextBytes);
        name.defaultNameId = 0;
        name.languageTag = 0;
    }
}

void ClearBattleSnapshot(BattleSnapshotRecord& record) {
    for (BattleSnapshotRecord::Unit& u : record.units)
        u = BattleSnapshotRecord::Unit{};
    for (BattleSnapshotRecord::Pair& p : record.listA)
        p = BattleSnapshotRecord::Pair{};
    for (BattleSnapshotRecord::Pair& p : record.listB)
        p = BattleSnapshotRecord::Pair{};
    for (BattleSnapshotRecord::Pair& p : record.listC)
        p = BattleSnapshotRecord::Pair{};
    for (BattleSnapshotRecord::Pair& p : record.listD)
        p = BattleSnapshotRecord::Pair{};
    std::memset(record.stock.itemCount, 0, sizeof record.stock.itemCount);
    std::memset(record.stock.spellCount, 0, sizeof record.stock.spellCount);
    std::memset(record.stock.secondBlockOwned, 0, sizeof record.stock.secondBlockOwned);
    std::memset(record.stock.instanceOwned, 0, sizeof record.stock.instanceOwned);
    record.word = 0;
    // Only an item's value goes: its id stays as the snapshot's layout.
    for (auto& entry : record.items)
        for (BattleSnapshotRecord::Item& item : entry)
            item.value = 0;
    record.closing = 0;
}

void ClearSnapshotRing(BattleSnapshotRing& ring) {
    ring.head = 0;
    for (BattleSnapshotRing::Slot& slot : ring.slots) {
        std::memset(slot.flags, 0, sizeof slot.flags);
        slot.word = 0;
        slot.first = -1;
        slot.next = 0;
        slot.second = -1;
        ClearBattleSnapshot(slot.snapshot);
    }
    ring.after = 0;
    ClearBattleSnapshot(ring.spare);
}

void ClearMapAmbience(MapAmbience& record) {
    record = MapAmbience{};
}

void InitBattleManagerStatics() {
    BattleManager& m = g_battleManager;
    m.setUp = 0;
    m.initialized = 0;
    m.battles = nullptr;
    m.current = 0;
    // The colour panel starts as a plain grey panel; the two display records without a set.
    InitDisplayRecord(m.colourPanel);
    m.colourPanel.colors[0] = m.colourPanel.colors[1] = GreyTint;
    for (UnitSpriteAnim& record : m.displayRecords)
        InitDisplayRecord(record);
    m.workBlock = nullptr;
    ClearMapAmbience(g_mapAmbience);
    m.savedState = nullptr;
    m.savedStateSize = 0;
    m.savedStateFlag = 0;
    // The battle's copy of the custom item slots that the saved game carries.
    if (BATTLE_SAVE_PART* battle = GetGameImageState().battle) ClearItemSlotNames(battle->itemSlots);
    m.randomSeed = 0;
    ClearSnapshotRing(m.snapshotRing);
    for (auto& entry : m.route)
        entry[0] = entry[1] = 0;
    // The alpha starts opaque, then takes the menu data's value when that is loaded already.
    InitAlphaRecord(m.alphaRecord);
    ResetAlphaRecord(m.alphaRecord);
}

void InitEntryManagerStatics() {
    ENTRY_MANAGER& e = g_entryManager;
    std::memset(e.records, 0, sizeof e.records);
    e.count = 0;
    std::memset(e.sortieCounts, 0, sizeof e.sortieCounts);
    e.currentStage = nullptr;
    ClearItemSlotNames(e.army.customSlots);
    ClearItemSlotNames(e.stageSnapshot.itemSlots);
}

} // namespace Kivo::Application
