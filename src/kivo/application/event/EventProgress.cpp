#include "kivo/application/event/EventProgress.h"

#include <cstdint>
#include <cstring>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/ReputationValues.h"
#include "kivo/application/event/SceneTransition.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

EventProgress g_eventProgress;
EventFlow g_eventFlow;

i32 ProgressTable::Count() const {
    // Records are read in place: a table that is not at an even address holds none.
    if (data == nullptr || size < ProgressTableHeader ||
        reinterpret_cast<std::uintptr_t>(data) % alignof(EVENT_PROGRESS_DATA) != 0)
        return 0;
    const i32 stored = static_cast<i16>(data[6] | data[7] << 8);
    if (stored <= 0) return 0;
    const i32 room = static_cast<i32>((size - ProgressTableHeader) / sizeof(EVENT_PROGRESS_DATA));
    return stored < room ? stored : room;
}

const EVENT_PROGRESS_DATA* ProgressTable::Record(i32 index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return reinterpret_cast<const EVENT_PROGRESS_DATA*>(data + ProgressTableHeader +
                                                        sizeof(EVENT_PROGRESS_DATA) * static_cast<u32>(index));
}

namespace {

ProgressTable TableOf(EventBlock b) { return {b.data, b.size}; }

} // namespace

const EVENT_PROGRESS_DATA* EventProgress::FindStep(i32 stepId) const {
    if (stepId < 0) return nullptr;
    for (i32 i = 0; i < current.Count(); ++i) {
        const EVENT_PROGRESS_DATA* r = current.Record(i);
        if (r->stepId == stepId) return r;
    }
    return nullptr;
}

const EVENT_PROGRESS_DATA* EventProgress::FindStageRun(i32 stage, i32* first, i32* last) const {
    *first = *last = 0;
    if (stage < 0 || !current) return nullptr;
    const EVENT_PROGRESS_DATA* found = nullptr;
    const i32 count = current.Count();
    for (i32 i = 0; i < count; ++i) {
        const EVENT_PROGRESS_DATA* r = current.Record(i);
        if (r->stageNumber == stage) {
            if (found == nullptr) {
                found = r;
                *first = i;
            }
        } else if (found != nullptr) {
            *last = i - 1;
            return found;
        }
    }
    if (found != nullptr) *last = count - 1;
    return found;
}

bool EventProgress::TestStepCondition(const EVENT_PROGRESS_DATA& r) {
    const FlagStore store = GameFlagWorkStore();
    i32 v = 0;
    switch (r.conditionType) {
    case 1:
        if (g_eventFlow.onWorldMap) {
            v = GetVariable(store, r.conditionSubject);
            g_eventFlow.lastWorldMapValue = v;
        } else {
            SetVariable(store, r.conditionSubject, g_eventFlow.lastWorldMapValue);
            v = g_eventFlow.lastWorldMapValue;
        }
        break;
    case 2: v = GetVariable(store, r.conditionSubject); break;
    case 3:
        v = r.conditionSubject < 128 ? store.bytes[TriggerBitsAt + (r.conditionSubject >> 3)] >> (r.conditionSubject & 7) & 1
                                     : 0;
        break;
    case 4:
        if (g_flagScriptSystem.currentIndexed == nullptr) return false;
        v = FlagScriptRunIndexed(*g_flagScriptSystem.currentIndexed, r.conditionSubject, -1);
        break;
    case 5:
        if (!g_eventFlow.onWorldMap) return false;
        v = g_worldMapSelection;
        break;
    case 6: v = GetConditionalValue(r.conditionSubject); break;
    case 7: v = g_systemSaveData != nullptr && g_systemSaveData->SystemFlag(r.conditionSubject) ? 1 : 0; break;
    default:
        if (r.transitionRequest == 0) return false;
        pendingTransition = r.transitionRequest;
        return true;
    }
    return FlagCompare(r.conditionCompare, v, r.conditionOperand) != 0;
}

void EventProgress::SelectScenarioTable() {
    using namespace StoryField;
    if (Byte(ScenarioModeB)) {
        current = modeB;
        g_flagScriptSystem.SelectPair(3);
    } else if (Byte(ScenarioModeA)) {
        current = modeA;
        g_flagScriptSystem.SelectPair(2);
    } else {
        current = chapter;
        g_flagScriptSystem.SelectPair(0);
    }
}

void EventProgress::RestoreStepPosition(int battleCount, u16 stage, bool resume) {
    using namespace StoryField;
    if (resume) {
        SelectScenarioTable();
    } else {
        current = chapter;
        g_flagScriptSystem.SelectPair(0);
    }
    i32 first = 0, last = 0;
    if (FindStageRun(stage, &first, &last) == nullptr) return;
    if (!resume) {
        int battles = 0;
        for (i32 i = first; i <= last; ++i) {
            const EVENT_PROGRESS_DATA* r = current.Record(i);
            if (r->actionType != 6 || ++battles != battleCount) continue;
            g_eventFlow.pendingChapter = Byte(Chapter);
            g_eventFlow.pendingStepId = r->stepId;
            SetWord(StageNumber, stage);
            SetByte(MusicCue, 0);
            return;
        }
        SetByte(StageBattleCount, 0);
        return;
    }
    for (i32 i = first; i <= last; ++i)
        if (current.Record(i)->stepId == Word(ResumeStepId)) return;
    const u16 step = current.Record(first)->stepId;
    SetWord(ResumeStepId, step);
    g_eventFlow.pendingStepId = step;
}

void RestoreEventState(bool resume) {
    using namespace StoryField;
    EventFlow& f = g_eventFlow;
    f.resumed = resume ? 1 : 0;
    f.worldMapReturn = Byte(WorldMapReturn);
    f.pendingChapter = Byte(Chapter);
    f.pendingStepId = resume ? Word(ResumeStepId) : Word(StepId);
    f.replay = 0;
    const int battles = Byte(StageBattleCount);
    const u16 stage = Word(StageNumber);
    SetByte(Chapter, 0);
    SetWord(StepId, 0);
    ChangeChapter(f.pendingChapter);
    g_eventProgress.RestoreStepPosition(battles, stage, resume);
    nn::diag::LogVerbose(1, "event: story restored: pending chapter %d, step %d (stage %u, world-map return %u)",
                         f.pendingChapter, f.pendingStepId, stage, f.worldMapReturn);
}

void ResetEventProgress() {
    g_eventProgress = EventProgress{};
    g_eventFlow = EventFlow{};
    g_eventSkip = EventSkipState{};
    ResetMapObjectLayer();
    // A clear or stage change of the game left behind does not run on into the next.
    g_sceneClear = SceneClear{};
    g_stageChangeState = 0;
    ResetReputation();
    g_eventProgress.modeA = TableOf(g_eventDataManager.CommonBlock(10));
    g_eventProgress.modeB = TableOf(g_eventDataManager.CommonBlock(15));
}

bool RequestStageEventData(bool prefetchOnly) {
    EventFlow& f = g_eventFlow;
    const EVENT_PROGRESS_DATA* r = f.pendingStepId >= 0 ? g_eventProgress.FindStep(f.pendingStepId) : nullptr;
    const int chapter = GetCurrentChapter();
    if (prefetchOnly)
        return r != nullptr && chapter != 0 && Kivo::Platform::g_fileSystem != nullptr &&
               Kivo::Platform::g_fileSystem->Prefetch(static_cast<u16>(EventDataFileId + chapter), r->stageNumber);
    f.stageLoadRequests = 0;
    if (r == nullptr) return false;
    g_eventDataManager.LoadStage(r, chapter, true);
    ++f.stageLoadRequests;
    return true;
}

void RequestMapBackground(u16 mapId, u8 parameter) {
    BgManager::RequestLoad(mapId, parameter);
    nn::diag::LogVerbose(1, "event: map %u (parameter %u) requested from the map background", mapId, parameter);
}

int LoadCurrentStageMap(bool prefetchOnly) {
    EventFlow& f = g_eventFlow;
    const EVENT_PROGRESS_DATA* r = f.pendingStepId >= 0 ? g_eventProgress.FindStep(f.pendingStepId) : nullptr;
    if (prefetchOnly)
        return r != nullptr && r->mapId != 0 ? Kivo::Platform::PrefetchEntryFiles(r->mapId, r->mapParameter) : 0;
    f.mapLoadRequests = 0;
    if (r == nullptr || r->mapId == 0) return 0;
    RequestMapBackground(r->mapId, r->mapParameter);
    ++f.mapLoadRequests;
    ++g_bgLoadState.pendingLoads;
    return 1;
}

bool IsBgLoadDone() {
    EventFlow& f = g_eventFlow;
    if (f.mapLoadRequests == 0) return true;
    if (BgManager::LoadUpdate() != BgManager::LoadDone) return false;
    f.mapLoadFinished = 1;
    f.mapLoadRequests = 0;
    g_bgLoadState.pendingLoads = 0;
    return true;
}

void SaveFlagSnapshot(u8* snapshot) {
    if (snapshot == nullptr) return;
    const u8* work = StoryField::WorkBytes();
    std::memcpy(snapshot, work, 1344);
    snapshot[1344] = work[StoryField::WorldByteA];
    snapshot[1345] = work[StoryField::WorldByteB];
    snapshot[1346] = work[StoryField::WorldByteC];
}

void RestoreFlagSnapshot(const u8* snapshot) {
    if (snapshot == nullptr) return;
    const FlagStore live = GameFlagWorkStore();
    const FlagStore saved{const_cast<u8*>(snapshot), FlagStoreSize};
    const DataTable t = g_eventDataManager.CommonTable(3);
    for (i32 row = 1; row < t.Count(); ++row) {
        const VariableDescriptor d = t.Row(row).U32(0);
        if (d & (1u << 30)) continue;
        WriteVariableAt(live, d, ReadVariableAt(saved, d));
    }
    u8* work = StoryField::WorkBytes();
    std::memcpy(work + TriggerBitsAt, snapshot + TriggerBitsAt, 1344 - TriggerBitsAt);
    work[StoryField::WorldByteA] = snapshot[1344];
    work[StoryField::WorldByteB] = snapshot[1345];
    work[StoryField::WorldByteC] = snapshot[1346];
}

} // namespace Kivo::Application
