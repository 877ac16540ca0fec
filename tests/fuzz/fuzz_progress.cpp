// Progress tables: the input is the table; stage runs, steps and every record's condition are
// looked up.
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/FlagScript.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 stage = in.byte();
    // Event data blocks start 16-byte aligned, as the table here does.
    std::vector<u8> table(in.data, in.data + in.size);
    EventProgress& p = g_eventProgress;
    p = EventProgress{};
    p.current = {table.empty() ? nullptr : table.data(), static_cast<u32>(table.size())};
    i32 first = 0, last = 0;
    for (i32 s : {0, 1, static_cast<i32>(stage), -1}) {
        const EVENT_PROGRESS_DATA* r = p.FindStageRun(s, &first, &last);
        if (r && (first > last || last >= p.current.Count())) std::abort();
    }
    for (i32 i = 0; i < p.current.Count(); ++i) {
        const EVENT_PROGRESS_DATA* r = p.current.Record(i);
        if (p.FindStep(r->stepId) == nullptr) std::abort();
        g_flagScriptSystem.currentIndexed = nullptr;
        (void)p.TestStepCondition(*r);
    }
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    return 0;
}
