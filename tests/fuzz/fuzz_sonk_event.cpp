// Sound event records of any content: the start list run as a one-shot and as a sustained
// event, then the stop list, each for a few update steps. Nothing else of the engine runs, so
// the actions that post commands or find banks fail quietly.
#include <cstddef>
#include <cstdint>

#include "sonk/event/EventManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sonk::EventDefinition definition;
    definition.record = sonk::DataRecord(data, static_cast<u32>(size));
    definition.name = sonk::EventRecordView(definition.record).Name();
    for (i32 state : {sonk::kEventOneShot, sonk::kEventSustained, sonk::kEventStopping}) {
        sonk::EventInstance instance;
        instance.definition = &definition;
        instance.state = state;
        if (sonk::EventManager::Run(&instance, 0.0f) != 0) continue;
        for (int step = 0; step < 8 && instance.state != sonk::kEventFinished; ++step)
            if (sonk::EventManager::Run(&instance, 0.25f) != 0) break;
    }
    return 0;
}
