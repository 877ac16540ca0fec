#include "kivo/application/worldmap/WorldmapEvents.h"

#include <cstring>

#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryProgress.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The chapter's table and flag-script pair 0 are the story's base: a scenario mode's table
// that was current goes.
constexpr int ChapterScriptPair = 0;

const ProgressTable& UseBaseTable() {
    EventProgress& p = g_eventProgress;
    p.current = p.chapter;
    g_flagScriptSystem.SelectPair(ChapterScriptPair);
    return p.current;
}

const EVENT_PROGRESS_DATA* FindKeyed(const ProgressTable& t, i32 id) {
    if (id < 0) return nullptr;
    for (i32 i = 0; i < t.Count(); ++i)
        if (t.Record(i)->branchCase == id) return t.Record(i);
    return nullptr;
}

void RunRecordScript(const EVENT_PROGRESS_DATA& r) {
    FlagScriptContext* c = g_flagScriptSystem.currentKeyed;
    if (r.advanceEntry != 0 && c != nullptr && c->Bound()) FlagScriptRunEntry(*c, r.advanceEntry);
}

// The record's flag word is the event system's reward roll of the step.
void ApplyFlagWord(const EVENT_PROGRESS_DATA& r) {
    if (r.battleId != 0) RollChapterReward(r.battleId);
}

// The first record of step `step` whose condition holds (a step without a condition holds).
const EVENT_PROGRESS_DATA* FindNextInChain(const ProgressTable& t, u16 step) {
    if (step == 0) return nullptr;
    for (i32 i = 0; i < t.Count(); ++i) {
        const EVENT_PROGRESS_DATA* r = t.Record(i);
        if (r->stepId == step && (r->conditionType == 0 || g_eventProgress.TestStepCondition(*r))) return r;
    }
    return nullptr;
}

bool GroupWaitsOnTheMap(const ProgressTable& t, u16 step) {
    for (i32 i = 0; i < t.Count(); ++i) {
        const EVENT_PROGRESS_DATA* r = t.Record(i);
        u16 word = 0;
        std::memcpy(&word, reinterpret_cast<const u8*>(r) + 24, 2);
        if (r->stepId == step && word != 0) return true;
    }
    return false;
}

} // namespace

u8 LookupWorldmapEvent(i32 id) {
    const ProgressTable& t = UseBaseTable();
    const EVENT_PROGRESS_DATA* r = FindKeyed(t, id);
    if (r == nullptr) return 0;
    g_eventSystemBytes.currentStage = r->stepId;
    RunRecordScript(*r);
    if (r->actionType != 0) g_eventProgress.BeginStepAction(*r);
    return r->transitionRequest;
}

bool RunEventById(i32 id) {
    if (FindKeyed(UseBaseTable(), id) == nullptr) {
        nn::diag::LogVerbose(0, "kivo: world map: no story record starts event %d", id);
        return false;
    }
    const u8 kind = LookupWorldmapEvent(id);
    nn::diag::LogVerbose(1, "kivo: world map: event %d starts on stage %u (kind %u)", id,
                         static_cast<unsigned>(g_eventSystemBytes.currentStage), kind);
    return true;
}

// Kinds 2 and 5 run their script and the records their next steps chain to; kind 0 follows
// the chain of steps whose conditions hold up to a record of another kind, whose event byte
// and whose group's waiting words give the outputs. A chain never runs longer than the table,
// so a loop in the records ends.
WorldmapEventChoice SelectWorldmapEvent(i32 id, u8* event, u8* mapReady) {
    WorldmapEventChoice out;
    const ProgressTable& t = UseBaseTable();
    const EVENT_PROGRESS_DATA* r = FindKeyed(t, id);
    if (r == nullptr) return out;
    g_eventSystemBytes.currentStage = r->stepId;
    ApplyFlagWord(*r);
    out.kind = r->transitionRequest;
    nn::diag::LogVerbose(1, "kivo: world map: event %d is step %u, kind %u", id, r->stepId, out.kind);
    const i32 limit = t.Count();
    if (out.kind == 2 || out.kind == 5) {
        if (r->advanceEntry == 0) return out;
        RunRecordScript(*r);
        const EVENT_PROGRESS_DATA* c = r;
        for (i32 n = 0; n < limit && (c = FindNextInChain(t, c->nextStepId)) != nullptr; ++n) {
            RunRecordScript(*c);
            ApplyFlagWord(*c);
        }
        return out;
    }
    const EVENT_PROGRESS_DATA* last = r;
    for (i32 n = 0; n < limit && last->transitionRequest == 0; ++n) {
        const EVENT_PROGRESS_DATA* c = FindNextInChain(t, last->nextStepId);
        if (c == nullptr) break;
        RunRecordScript(*c);
        last = c;
    }
    ApplyFlagWord(*last);
    const u8 e = last->continueInStage;
    if (event != nullptr) *event = e;
    if (mapReady != nullptr) {
        *mapReady = 0;
        if (e == 0) {
            if (GroupWaitsOnTheMap(t, last->stepId))
                ApplyFlagWord(*last);
            else
                *mapReady = 1;
        }
        out.group = last->stepId;
    }
    nn::diag::LogVerbose(0, "kivo: world map: event %d's chain ends on step %u (event %u)", id, last->stepId, e);
    return out;
}

} // namespace Kivo::Application
