#include "kivo/application/worldmap/WorldmapServices.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"
#include "nn/time/Time.h"

namespace Kivo::Application {

namespace {

// The game data's battle table is its pointer slot 11, read like the status roll's slot 48.
constexpr u32 BattleTableSlot = 11;
constexpr u32 ChanceAt = 217, AlternativeAt = 218;

} // namespace

void ResetSceneStack() {
    DeferredCallStack& s = g_deferredCalls;
    s.top = DeferredCallStack::Size - 1;
    DeferredCall& bottom = s.records[s.top];
    if (bottom.callback != nullptr) bottom.callback(bottom.data);
    s.top = DeferredCallStack::Size;
}

void RefreshStageTimeSeed() {
    if (!nn::time::IsInitialized()) (void)nn::time::Initialize();
    nn::time::PosixTime now{};
    if (nn::time::StandardUserSystemClock::GetCurrentTime(&now).IsFailure()) return;
    const u64 t = static_cast<u64>(now.value);
    g_eventSystemBytes.stageTime[0] = static_cast<u32>(t);
    g_eventSystemBytes.stageTime[1] = static_cast<u32>(t >> 32);
}

int RollStageBattleVariant() {
    return RollStageBattleVariant(g_battleDataManager.Table(BattleTableSlot));
}

int RollStageBattleVariant(const DataTable& battles) {
    const i16 stage = static_cast<i16>(g_eventSystemBytes.currentStage);
    if (stage < 0) return 0;
    const EVENT_PROGRESS_DATA* record = g_eventProgress.FindStep(stage);
    if (record == nullptr || record->battleId == 0) return 0;
    WorldmapBytes::SetWord(WorldmapBytes::StageBattleId, record->battleId);
    const DataRow row = battles.Row(record->battleId);
    const u8 chance = row.U8(ChanceAt);
    const u16 alternative = row.U16(AlternativeAt);
    int variant = 1;
    if (chance != 0 && alternative != 0) {
        u32& seed = g_eventSystemBytes.stageSeed;
        seed = seed * 214013u + 2531011u;
        if (((seed >> 16) & 0x7FFF) % 100 < chance) variant = 2;
    }
    // Kept beside the stage's seed: the flag work's word for it holds the story's stage number.
    g_eventSystemBytes.stageBattleVariant = static_cast<u16>(variant);
    return variant;
}

EquipCheckResult RunEquipmentNotices(ARMY& army, GAME_PROGRESS_RECORD& progress, const SystemSaveData* system,
                                     bool report) {
    constexpr u32 KindFound = 2, KindUnbacked = 3;
    army.equipCheckPending = 0;
    EquipCheckResult result;
    if (system == nullptr || system->options.bytes[SYSTEM_OPTION_DATA::EquipNoticesOff] != 0) return result;
    result.checked = true;
    u8 found[2] = {};
    for (const ROSTER_ORDER_ENTRY& e : progress.work.rosterOrder) {
        if (e.slot < 0 || e.slot >= static_cast<int>(ArmyRosterSlots)) continue;
        ARMY_UNIT_SLOT& unit = army.roster[e.slot];
        if (unit.inUse != 0) CheckEquipStock(army, found, unit);
    }
    result.any = found[0] != 0;
    result.unbacked = found[1] != 0;
    if (!report) return result;
    if (result.any) {
        (void)AddNotice(progress, result.unbacked ? KindUnbacked : KindFound, 0, 0);
    } else {
        bool unbackedShown = false;
        for (int i = 0; i < NoticeCount(progress); ++i)
            unbackedShown = unbackedShown || GetNotice(progress, i).kind == KindUnbacked;
        if (unbackedShown) (void)AddNotice(progress, KindFound, 0, 0);
    }
    return result;
}

} // namespace Kivo::Application
